// Font objects as the writer prints them, and the /Font entries of new and
// existing page resources.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/reader/FilePaths.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/ObjectText.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/TextFontAccess.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/SharedFontObjects.h"
#include "tests/engine/writer/ContentTestSupport.h"

namespace tv {
namespace {

using testing::WriterFixture;

class FontResourceTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
    prefix = pdfw_resource_prefix(ctx);
  }
  void TearDown() override {
    testing::ReleaseInputFile(ctx);
    WriterFixture::TearDown();
  }
  std::int32_t Load(const char* name, const char* keyword = "host") {
    const std::int32_t handle = pdfw_load_font(ctx, name, keyword, 0);
    EXPECT_GE(handle, 0) << name;
    return handle;
  }
  void Use(std::int32_t handle) { pdfw_font_slot_mark_used(ctx, handle); }
  // "/F<prefix><handle> <object> 0 R "
  std::string Ref(std::int32_t handle, std::int32_t object) {
    return "/F" + prefix + std::to_string(handle) + " " + std::to_string(object) + " 0 R ";
  }
  // Makes `text` the input file of a raw update, each "N 0 obj" at its offset.
  void UseInputFile(const std::string& text) {
    input.reset(std::tmpfile());
    std::fwrite(text.data(), 1, text.size(), input.get());
    testing::ReadInputFrom(ctx, input.get(), pdfw_file_read, pdfw_file_seek);
    testing::EndAsRawUpdate(ctx);
    for (std::size_t at = text.find(" 0 obj"); at != std::string::npos;
         at = text.find(" 0 obj", at + 1)) {
      std::size_t start = at;
      while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
      pdfw_set_parsed_offset(ctx,
                             static_cast<std::int32_t>(std::stoul(text.substr(start, at - start))),
                             static_cast<std::int64_t>(start));
    }
  }

  std::string prefix;
  FilePtr input;
};

TEST_F(FontResourceTest, Base14FontsInTheShortForm) {
  Load("Helvetica");
  Load("Symbol", "builtin");
  pdfw_write_fonts(ctx);
  EXPECT_EQ(
      Output(),
      "1 0 obj  <</Type /Font /Subtype /Type1 /Encoding /WinAnsiEncoding /BaseFont /Helvetica "
      ">> endobj "
      "2 0 obj  <</Type /Font /Subtype /Type1 /BaseFont /Symbol >> endobj ");
}

TEST_F(FontResourceTest, ObjectNumbersCarryTheBase) {
  testing::NumberObjectsAfter(ctx, 100);
  Load("Courier", "host");
  Use(0);
  EXPECT_EQ(pdfw_write_font_resources(ctx), 1);
  pdfw_write_fonts(ctx);
  EXPECT_EQ(Output(), "/Font <<" + Ref(0, 101) +
                          ">> 101 0 obj  <</Type /Font /Subtype /Type1 /Encoding "
                          "/WinAnsiEncoding /BaseFont /Courier >> endobj ");
}

// A name outside the standard fourteen is written in full: widths, encoding
// and a descriptor (macroman has a PDF name; no program is embedded).
TEST_F(FontResourceTest, FullFormWithWidthsAndDescriptor) {
  const std::int32_t handle = Load("Times-Italic", "host");
  WriterFontSlot& slot = testing::FontSlotRow(ctx, handle);
  slot.name = "Times Italic(x)";
  slot.encoding = 1;
  pdfw_write_type1_font(ctx, handle);
  std::string widths = "/Widths[ ";
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column) {
      widths += " " + std::to_string(slot.widths[row * 16 + column]);
    }
    widths += " ";
  }
  widths += "]  ";
  EXPECT_EQ(Output(),
            "1 0 obj  <</Type /Font /Subtype /Type1 /FirstChar 0 /LastChar 255 " + widths +
                "/Encoding /MacRomanEncoding /BaseFont /Times#20Italic#28x#29 /FontDescriptor 2 "
                "0 R >> endobj "
                "2 0 obj  <</Type /FontDescriptor /Ascent 683 /CapHeight 653 /Descent -217 /Flags "
                "96 /FontBBox[-169 -217 1010 883] /FontName /Times#20Italic#28x#29 /ItalicAngle "
                "-15 /StemV 76 /StemH 32 /XHeight 441 >> endobj ");
}

TEST_F(FontResourceTest, DescriptorOmitsMissingStemHAndXHeight) {
  WriterFontSlot slot;
  pdfw_init_font_slot(ctx, slot);
  slot.name = "#CB#CE#CC#E5";
  slot.kind = kFontKindTrueType;
  slot.flags = 4;
  pdfw_write_font_descriptor(ctx, slot, 5, 6);
  EXPECT_EQ(Output(),
            "5 0 obj  <</Type /FontDescriptor /Ascent 800 /CapHeight 700 /Descent -200 /Flags 4 "
            "/FontBBox[-50 -200 1000 900] /FontName /#23CB#23CE#23CC#23E5 /ItalicAngle 0 "
            "/StemV 0 /FontFile2 6 0 R >> endobj ");
}

TEST_F(FontResourceTest, CidFontWithItsDescendantAndDescriptor) {
  Load("HeiseiMin-W3", "UniJIS-UCS2-H");
  pdfw_write_fonts(ctx);
  EXPECT_EQ(Output(),
            "1 0 obj  <</Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3-UniJIS-UCS2-H "
            "/Encoding /UniJIS-UCS2-H /DescendantFonts[2 0 R] >> endobj "
            "2 0 obj  <</Type /Font /Subtype /CIDFontType0 /BaseFont /HeiseiMin-W3 "
            "/FontDescriptor 3 0 R "
            "/CIDSystemInfo<</Registry(Adobe)/Ordering(Japan1)/Supplement 2>> >> endobj "
            "3 0 obj  <</Type /FontDescriptor /Ascent 723 /CapHeight 709 /Descent -241 /Flags 6 "
            "/FontBBox[-123 -257 1001 910] /FontName /HeiseiMin-W3 /ItalicAngle 0 /StemV 69 "
            "/XHeight 450 >> endobj ");
}

// The name a stamp asks for is outside text: a blank or a delimiter in it
// must not end the name and spill into the dictionary.
TEST_F(FontResourceTest, CidFontNamesAreEscaped) {
  Load("My Font(1)/x", "UniJIS-UCS2-H");
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  EXPECT_NE(out.find("/BaseFont /My#20Font#281#29#2Fx-UniJIS-UCS2-H /Encoding /UniJIS-UCS2-H "),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("/CIDFontType0 /BaseFont /My#20Font#281#29#2Fx /FontDescriptor"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("/FontName /My#20Font#281#29#2Fx "), std::string::npos) << out;
}

TEST_F(FontResourceTest, CidFontInAnEncryptedDocumentHasHexStrings) {
  testing::EncryptWithZeroKey(ctx, kWriterCryptRc4, 5);
  Load("STSong-Light", "UniGB-UCS2-H");
  pdfw_write_fonts(ctx);
  const std::string out = Output();
  EXPECT_NE(out.find("/CIDSystemInfo<</Registry<"), std::string::npos) << out;
  EXPECT_NE(out.find(">/Ordering<"), std::string::npos) << out;
  EXPECT_NE(out.find(">/Supplement 0>> "), std::string::npos) << out;
  EXPECT_EQ(out.find("(Adobe)"), std::string::npos) << out;
}

TEST_F(FontResourceTest, NewPageResourcesNameTheUsedFontsOnce) {
  Load("Courier");
  Load("Helvetica");
  Load("Times-Roman");
  EXPECT_EQ(pdfw_write_font_resources(ctx), 0);
  Use(2);
  Use(0);
  EXPECT_EQ(pdfw_write_font_resources(ctx), 1);
  EXPECT_EQ(Output(), "/Font <<" + Ref(0, 1) + Ref(2, 3) + ">> ");
  // The marks are consumed: the next page names only what it uses.
  EXPECT_EQ(pdfw_write_font_resources(ctx), 0);
}

// Existing resources as text: the page's own /Font key only, found token by token.
TEST_F(FontResourceTest, MergingIntoDirectResources) {
  struct Case {
    const char* what;
    std::string text;
    std::string merged;  // "@" stands for the references
  };
  const Case cases[] = {
      {"inline font dictionary: the fonts join it after its entries",
       "<</Font <</F1 5 0 R>> /ProcSet [/PDF /Text]>>",
       "<</Font <</F1 5 0 R@>> /ProcSet [/PDF /Text]>>"},
      {"no /Font: a new entry right after the opening", "<< /XObject << /Im1 4 0 R >> >>",
       "<</Font << @ >>  /XObject << /Im1 4 0 R >> >>"},
      {"a comment inside the font dictionary's reference is white space",
       "<</Font <</F1 5 % five\n0 R>> >>", "<</Font <</F1 5 % five\n0 R@>> >>"},
      {"/FontFile and /Fonts are other keys", "<</Fonts 3 /FontFile <</Font 1>> >>",
       "<</Font << @ >> /Fonts 3 /FontFile <</Font 1>> >>"},
      {"a /Font inside a nested dictionary is not the page's",
       "<</XObject <</X <</Font <<>> >> >> /Font<</F0 9 0 R /F9 <</Type/Font>> >>>>",
       "<</XObject <</X <</Font <<>> >> >> /Font<</F0 9 0 R /F9 <</Type/Font>> @>>>>"},
      {"strings and comments may hold the key or brackets",
       "<</Name (/Font << \\) >>) % /Font <<\n /Font <</F1 2 0 R>>>>",
       "<</Name (/Font << \\) >>) % /Font <<\n /Font <</F1 2 0 R@>>>>"},
      {"a name written with an escape is the same key", "<</Fo#6Et<</A 1 0 R>>>>",
       "<</Fo#6Et<</A 1 0 R@>>>>"},
      {"the resources of an object", "7 0 obj <</Font<<>>>> endobj",
       "7 0 obj <</Font<<@>>>> endobj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load("Courier");
    Load("Helvetica");
    Use(0);
    Use(1);
    std::string text = c.text;
    EXPECT_EQ(pdfw_merge_font_resources(ctx, text), 1);
    std::string expected = c.merged;
    expected.replace(expected.find('@'), 1, Ref(0, 1) + Ref(1, 2));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(pdfw_font_table(ctx).slots[0].usedOnPage, 0);
  }
}

TEST_F(FontResourceTest, MergingLeavesTextAloneWithoutFontsOrWhenMalformed) {
  Load("Courier");
  std::string text = "<</Font <</F1 5 0 R>>>>";
  EXPECT_EQ(pdfw_merge_font_resources(ctx, text), 0);
  EXPECT_EQ(text, "<</Font <</F1 5 0 R>>>>");
  // A key right before ">>" takes it for its value, as the reader reads
  // it: the dictionary then runs on.
  for (const char* bad : {"<</Font <</F1 5 0 R>>", "/Resources 12", "<</Font (open>>",
                          "<</A [1 >> /Font <<>> >>", "<</XObject 12 /Font>>"}) {
    SCOPED_TRACE(bad);
    Use(0);
    Reports reports;
    std::string damaged = bad;
    EXPECT_EQ(pdfw_merge_font_resources(ctx, damaged), -1);
    EXPECT_EQ(damaged, bad);
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
  }
  EXPECT_EQ(Output(), "");
}

// The /Font entry is found by its key alone, as the reader reads the
// resources; a value that names no dictionary (a null, a reference to no
// object, anything else) gives way to a dictionary of the page's fonts.
TEST_F(FontResourceTest, TheFontEntryIsFoundByItsKeyAndAValueNamingNoDictionaryGivesWay) {
  Load("Courier");
  const std::string fonts = "<< /F" + prefix + "0 1 0 R  >> ";
  const std::pair<const char*, std::string> cases[] = {
      {"<</Type /Font /Font <</F1 5 0 R>> >>",
       "<</Type /Font /Font <</F1 5 0 R/F" + prefix + "0 1 0 R >> >>"},
      {"<< /font <<>> >>", "<</Font << /F" + prefix + "0 1 0 R  >>  /font <<>> >>"},
      {"<< /Note (/Font) /Font null >>", "<< /Note (/Font) /Font " + fonts + " >>"},
      {"<</Font 999 0 R>>", "<</Font " + fonts + ">>"},
      {"<</Font [1 2]>>", "<</Font " + fonts + ">>"},
      {"<< 12 /Font <<>> >>", "<< 12 /Font <</F" + prefix + "0 1 0 R >> >>"},
  };
  for (const auto& [given, merged] : cases) {
    SCOPED_TRACE(given);
    Use(0);
    Reports reports;
    std::string text = given;
    EXPECT_EQ(pdfw_merge_font_resources(ctx, text), 1);
    EXPECT_EQ(text, merged);
    EXPECT_TRUE(reports.codes.empty());
  }
}

// Values nest as deep as the reader nests them: the merge reads them to
// their end, beyond the reader's depth as the reader does.
TEST_F(FontResourceTest, ResourcesAreReadAsDeepAsTheReaderReadsThem) {
  Load("Courier");
  for (const std::size_t depth : {std::size_t{65}, std::size_t{200}, std::size_t{600}}) {
    SCOPED_TRACE(depth);
    Use(0);
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    std::string text = "<</Font <</A " + nested + ">>>>";
    EXPECT_EQ(pdfw_merge_font_resources(ctx, text), 1);
    EXPECT_EQ(text, "<</Font <</A " + nested + Ref(0, 1) + ">>>>");
  }
}

// An indirect /Font dictionary is recorded, not written at once: the end of
// the update writes it once under its own number, with the fonts of every
// page that added to it; the page's text does not change.
TEST_F(FontResourceTest, MergingIntoAnIndirectFontDictionary) {
  UseInputFile(
      "%PDF-1.4\n"
      "4 0 obj\n<< /FontFile 3 0 R /F1 6 0 R >>\nendobj\n"
      "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n");
  testing::NumberObjectsAfter(ctx, 10);
  Load("Courier");
  Load("Helvetica");
  const std::string resources = "<< /Font 4 0 R /ProcSet [/PDF] >>";
  std::string text = resources;
  Use(0);
  EXPECT_EQ(pdfw_merge_font_resources(ctx, text), 1);
  EXPECT_EQ(text, resources);
  Use(1);
  EXPECT_EQ(pdfw_merge_font_resources(ctx, text), 1);
  Use(0);
  EXPECT_EQ(pdfw_merge_font_resources(ctx, text), 1);
  EXPECT_EQ(Output(), "");
  EXPECT_TRUE(testing::RewrittenObjects(ctx).empty());

  pdfw_write_font_merges(ctx);
  EXPECT_EQ(Output(),
            "4 0 obj\n<< /FontFile 3 0 R /F1 6 0 R " + Ref(0, 11) + Ref(1, 12) + ">>\nendobj ");
  EXPECT_EQ(testing::RewrittenObjects(ctx), std::vector<std::int32_t>{4});  // listed once
  EXPECT_EQ(pdfw_parsed_offset(ctx, 4), kHeaderLength);
  pdfw_write_font_merges(ctx);  // written once
  EXPECT_EQ(Output(), "");
}

// A font dictionary the input does not hold is refused, and the text stays.
// An indirect font dictionary that is there but cannot be read refuses the
// merge: the page's own fonts would be lost.
TEST_F(FontResourceTest, AnUnreadableIndirectFontDictionaryIsRefused) {
  UseInputFile("%PDF-1.4\n5 0 obj\n<< >>\nendobj\n9 0 obj\n[1 2]\nendobj\n");
  Load("Courier");
  Use(0);
  std::string text = "<< /Font 9 0 R >>";
  Reports reports;
  EXPECT_EQ(pdfw_merge_font_resources(ctx, text), -1);
  EXPECT_EQ(text, "<< /Font 9 0 R >>");
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
}

// Inherited resources: the page has none of its own, so the caller merges
// the parent's and gives the result to the page.
TEST_F(FontResourceTest, MergingInheritedResources) {
  UseInputFile(
      "%PDF-1.4\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 5 0 R >> >> "
      ">>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n");
  Load("Times-Bold");
  Use(0);
  const std::optional<EditedText> parent = pdfw_input_object_loader(ctx)(2);
  ASSERT_TRUE(parent.has_value());
  const EditedText::Index value = parent->Find(parent->Dictionary(), "Resources");
  ASSERT_NE(value, EditedText::kNone);
  std::string inherited(parent->ValueText(value));
  EXPECT_EQ(pdfw_merge_font_resources(ctx, inherited), 1);
  EXPECT_EQ(inherited, "<< /Font << /F1 5 0 R " + Ref(0, 1) + ">> >>");
}

// Pages that give the same resources and use the same fonts get the last
// merge again without a new read: every step must come out as a merge
// that remembers nothing gives it, and consume the marks all the same.
TEST_F(FontResourceTest, ARepeatedMergeGivesWhatAFreshMergeGives) {
  UseInputFile("%PDF-1.4\n4 0 obj\n<< /F1 6 0 R >>\nendobj\n");
  Load("Courier");
  Load("Helvetica");
  struct Step {
    const char* what;
    std::string text;
    std::vector<std::int32_t> used;
    std::int32_t objectBase = 0;
  };
  const std::string inherited = "<< /Font << /F1 4 0 R >> /ProcSet [ /PDF /Text ] >> ";
  const Step steps[] = {
      {"first page", inherited, {0}},
      {"the same again", inherited, {0}},
      {"another font", inherited, {1}},
      {"both fonts", inherited, {0, 1}},
      {"the same fonts, other resources", "<< /ProcSet [ /PDF ] >> ", {0, 1}},
      {"the same resources, a font that is there already",
       "<< /Font << /F" + prefix + "0 1 0 R >> >> ",
       {0}},
      {"the same text under another object base",
       "<< /Font << /F" + prefix + "0 1 0 R >> >> ",
       {0},
       10},
      {"an indirect font dictionary", "<< /Font 4 0 R >> ", {1}},
      {"the indirect one again", "<< /Font 4 0 R >> ", {1}},
      {"back to the first", inherited, {0}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    testing::NumberObjectsAfter(ctx, step.objectBase);
    std::string fresh = step.text;
    for (std::int32_t handle : step.used) Use(handle);
    const int freshResult = testing::MergeWithoutMemo(ctx, fresh);

    std::string text = step.text;
    for (std::int32_t handle : step.used) Use(handle);
    EXPECT_EQ(pdfw_merge_font_resources(ctx, text), freshResult);
    EXPECT_EQ(text, fresh);
    for (std::int32_t handle : {0, 1}) {
      EXPECT_EQ(pdfw_font_table(ctx).slots[static_cast<std::size_t>(handle)].usedOnPage, 0);
    }
  }
  // The indirect dictionary was recorded with the font of its pages.
  ASSERT_EQ(pdfw_font_merges(ctx).count(4), 1U);
  EXPECT_EQ(pdfw_font_merges(ctx).at(4).handles, std::vector<std::int32_t>{1});
}

TEST_F(FontResourceTest, AppendingReferencesToTheFirstDictionary) {
  Load("Courier");
  Use(0);
  std::string text = "9 0 obj << /A << /B 1 >> >> endobj";
  EXPECT_EQ(pdfw_append_font_refs(ctx, text), 1);
  EXPECT_EQ(text, "9 0 obj << /A << /B 1 >> " + Ref(0, 1) + ">> endobj");
  std::string broken = "9 0 obj << /A";
  EXPECT_EQ(pdfw_append_font_refs(ctx, broken), -1);
}

TEST_F(FontResourceTest, TextIsConvertedToTheFontsCodePage) {
  const std::int32_t helvetica = Load("Helvetica");
  const std::int32_t japanese = Load("HeiseiMin-W3", "90ms-RKSJ-H");
  const std::int32_t unicode = Load("HeiseiMin-W3", "UniJIS-UCS2-H");
  const std::int32_t jis = Load("HeiseiMin-W3", "H");
  EXPECT_EQ(pdfw_text_to_font_codes(ctx, helvetica, "\xE2\x82\xAC\xC3\xA9"), "\x80\xE9");
  EXPECT_EQ(pdfw_text_to_font_codes(ctx, japanese, "\xE6\x97\xA5"), "\x93\xFA");
  EXPECT_EQ(pdfw_text_to_font_codes(ctx, unicode, "A\xE6\x97\xA5"), std::string("\0A\x65\xE5", 4));
  Reports reports;
  EXPECT_EQ(pdfw_text_to_font_codes(ctx, helvetica, "\xE6\x97\xA5"), std::nullopt);
  EXPECT_EQ(pdfw_text_to_font_codes(ctx, jis, "A"), std::nullopt);
  EXPECT_EQ(pdfw_text_to_font_codes(ctx, unicode, "\xF0\x9F\x98\x80"), std::nullopt);  // U+1F600
  EXPECT_EQ(pdfw_text_to_font_codes(ctx, 99, "A"), std::nullopt);
  EXPECT_EQ(reports.codes, std::vector<int>(4, kWriterErrArgument));
}

}  // namespace
}  // namespace tv
