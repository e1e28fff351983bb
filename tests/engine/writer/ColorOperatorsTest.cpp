// Fill and stroke colours: device operators written only when the colour
// changes, range checks, document-scope storage, and the colour-space and
// pattern resources of a page.
#include <gtest/gtest.h>

#include <functional>

#include "ContentTestSupport.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/GraphicsOperators.h"

namespace tv {
namespace {

using testing::ContentFixture;

// Every test starts with a page open, so colour calls write content operators here.
class ColorTest : public ContentFixture {
 protected:
  void SetUp() override {
    ContentFixture::SetUp();
    OpenPage();
  }
};

TEST_F(ColorTest, OperatorsAreWrittenOnlyForAChange) {
  struct Case {
    const char* what;
    std::function<void(PdfWriter*)> calls;
    const char* expected;
  };
  // Output() returns only what was written since its previous call, so each case is compared
  // against its own text alone.
  const Case cases[] = {
      {"fill gray 0 is the default",
       [](PdfWriter* c) { pdfw_setcolor(c, "fill", "gray", 0, 0, 0, 0); }, ""},
      {"fill red twice",
       [](PdfWriter* c) {
         // The second call matches the colour already in force and writes nothing.
         pdfw_setcolor(c, "fill", "rgb", 1, 0, 0, 0);
         pdfw_setcolor(c, "fill", "rgb", 1, 0, 0, 0);
       },
       "1 0 0 rg "},
      {"an RGB gray is written as gray, fill first",
       [](PdfWriter* c) { pdfw_setcolor(c, "both", "rgb", 0.5f, 0.5f, 0.5f, 0); }, "0.5 g 0.5 G "},
      {"stroke CMYK",
       [](PdfWriter* c) { pdfw_setcolor(c, "stroke", "cmyk", 0.1f, 0.2f, 0.3f, 0.4f); },
       "0.1 0.2 0.3 0.4 K "},
      {"both change only where they differ",
       [](PdfWriter* c) {
         // Stroke is already blue, so "both" writes only the fill operator.
         pdfw_setcolor(c, "stroke", "rgb", 0, 0, 1, 0);
         pdfw_setcolor(c, "both", "rgb", 0, 0, 1, 0);
       },
       "0 0 1 RG 0 0 1 rg "},
      {"gray and RGB of the same value differ in space",
       [](PdfWriter* c) {
         // All-zero CMYK and gray 0 are different spaces, so the gray is written even though gray
         // 0 is the default fill.
         pdfw_setcolor(c, "fill", "cmyk", 0, 0, 0, 0);
         pdfw_setcolor(c, "fill", "gray", 0, 0, 0, 0);
       },
       "0 0 0 0 k 0 g "},
      {"1.00001 is accepted",
       [](PdfWriter* c) { pdfw_setcolor(c, "fill", "rgb", 1.00001f, 0, 0, 0); }, "1 0 0 rg "},
      {"1.00002 is refused",
       [](PdfWriter* c) { pdfw_setcolor(c, "fill", "rgb", 1.00002f, 0, 0, 0); }, ""},
      {"CMYK out of range is ignored",
       [](PdfWriter* c) { pdfw_setcolor(c, "fill", "cmyk", 2, 0, 0, 0); }, ""},
      {"an unknown target changes nothing",
       [](PdfWriter* c) { pdfw_setcolor(c, "Fill", "rgb", 1, 0, 0, 0); }, ""},
  };
  for (const Case& c : cases) {
    // Resets the colour state before each case, so a colour set by an earlier case cannot suppress
    // an operator in a later one.
    pdfw_begin_page_state(ctx);
    c.calls(ctx);
    EXPECT_EQ(Output(), c.expected) << c.what;
  }
}

TEST_F(ColorTest, ErrorsCarryTheirCodes) {
  struct Case {
    const char* what;
    std::function<void(PdfWriter*)> calls;
    int code;
  };
  // The spot and pattern cases fail because this fixture has added no rows; ColorTableTest adds
  // them.
  const Case cases[] = {
      {"gray above range", [](PdfWriter* c) { pdfw_setcolor(c, "fill", "gray", 1.5f, 0, 0, 0); },
       kWriterErrRange},
      {"RGB above range", [](PdfWriter* c) { pdfw_setcolor(c, "fill", "rgb", 1.00002f, 0, 0, 0); },
       kWriterErrRange},
      {"negative gray", [](PdfWriter* c) { pdfw_setcolor(c, "fill", "gray", -0.1f, 0, 0, 0); },
       kWriterErrRange},
      {"unknown target", [](PdfWriter* c) { pdfw_setcolor(c, "all", "gray", 0.5f, 0, 0, 0); },
       kWriterErrArgument},
      {"null target", [](PdfWriter* c) { pdfw_setcolor(c, nullptr, "gray", 0.5f, 0, 0, 0); },
       kWriterErrArgument},
      {"null space", [](PdfWriter* c) { pdfw_setcolor(c, "fill", nullptr, 0, 0, 0, 0); },
       kWriterErrArgument},
      {"empty space", [](PdfWriter* c) { pdfw_setcolor(c, "fill", "", 0, 0, 0, 0); },
       kWriterErrArgument},
      {"unknown space", [](PdfWriter* c) { pdfw_setcolor(c, "fill", "RGB", 0, 0, 0, 0); },
       kWriterErrArgument},
      {"spot colour: the table is empty",
       [](PdfWriter* c) { pdfw_setcolor(c, "fill", "spot", 0, 0.5f, 0, 0); }, kWriterErrArgument},
      {"pattern: the table is empty",
       [](PdfWriter* c) { pdfw_setcolor(c, "fill", "pattern", 0, 0, 0, 0); }, kWriterErrArgument},
      {"a huge spot index",
       [](PdfWriter* c) { pdfw_setcolor(c, "fill", "spot", 3e30f, 0.5f, 0, 0); },
       kWriterErrArgument},
  };
  for (const Case& c : cases) {
    pdfw_begin_page_state(ctx);
    Reports reports;
    c.calls(ctx);
    // Each bad call reports exactly one code, writes nothing and leaves the fill at its default
    // value.
    EXPECT_EQ(reports.codes, std::vector<int>{c.code}) << c.what;
    EXPECT_EQ(Output(), "") << c.what;
    EXPECT_EQ(pdfw_level(ctx).color.fill, WriterColor{}) << c.what;
  }
}

TEST_F(ColorTest, AColourInForceBelowASaveIsNotWrittenAgain) {
  pdfw_setcolor(ctx, "stroke", "rgb", 0.2f, 0.4f, 0.6f, 0);
  // The save carries the RGB stroke into the new level, so setting the same colour inside writes
  // nothing.
  pdfw_save(ctx);
  pdfw_setcolor(ctx, "stroke", "rgb", 0.2f, 0.4f, 0.6f, 0);
  pdfw_setcolor(ctx, "stroke", "gray", 1, 0, 0, 0);
  // After the restore, the outer level's RGB is in force again, so the last call writes nothing.
  pdfw_restore(ctx);
  pdfw_setcolor(ctx, "stroke", "rgb", 0.2f, 0.4f, 0.6f, 0);
  EXPECT_EQ(Output(), "0.2 0.4 0.6 RG q 1 G Q ");
}

TEST_F(ColorTest, DocumentScopeStoresWithoutWritingAndAPageResetsIt) {
  // In document scope the colour is stored in the level, but no operator is written.
  pdfw_set_scope(ctx, kScopeDocument);
  pdfw_setcolor(ctx, "fill", "rgb", 1, 0, 0, 0);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(pdfw_level(ctx).color.fill.space, kColorRgb);
  pdfw_set_scope(ctx, kScopePage);
  // Starting the page state clears the stored colour, so the same red is written this time.
  pdfw_begin_page_state(ctx);
  EXPECT_EQ(pdfw_level(ctx).color.fill, WriterColor{});
  pdfw_setcolor(ctx, "fill", "rgb", 1, 0, 0, 0);
  EXPECT_EQ(Output(), "1 0 0 rg ");
}

TEST_F(ColorTest, ColourSpaceNames) {
  EXPECT_STREQ(pdfw_colorspace_name(kColorGray), "DeviceGray");
  EXPECT_STREQ(pdfw_colorspace_name(kColorCmyk), "DeviceCMYK");
  EXPECT_STREQ(pdfw_colorspace_name(kColorSeparation), "Separation");
  // An unknown space number gets the name Invalid_CS rather than a failure.
  EXPECT_STREQ(pdfw_colorspace_name(42), "Invalid_CS");
}

// With no row marked as used, neither the resource writers nor the merges add anything, and the
// text stays as given.
TEST_F(ColorTest, APageWithoutUsedRowsGetsNoResourceEntries) {
  pdfw_write_colorspace_resources(ctx);
  pdfw_write_pattern_resources(ctx);
  std::string resources = "<</Font <</F1 5 0 R>> >>";
  pdfw_merge_colorspace_resources(ctx, resources);
  pdfw_merge_pattern_resources(ctx, resources);
  pdfw_write_colorspaces(ctx);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(resources, "<</Font <</F1 5 0 R>> >>");
}

// Rows that the writer's interface cannot create, put in by hand: the page
// resources and the merge into existing resource texts.
class ColorTableTest : public ColorTest {
 protected:
  // On the fresh page, the space becomes object 1 and the pattern object 2; those numbers appear
  // in the expected texts below.
  void AddRows() {
    WriterColorSpace space;
    space.objectNumber = pdfw_alloc_object(ctx);
    space.name = "Gold Ink";
    // Spot colour 0 is a tint of this RGB base.
    space.base = WriterColor{kColorRgb, {1, 0.8f, 0, 0}};
    testing::AddColorSpaceRow(ctx, space);
    WriterPattern pattern;
    pattern.objectNumber = pdfw_alloc_object(ctx);
    testing::AddPatternRow(ctx, pattern);
  }
};

TEST_F(ColorTableTest, UsedRowsAreListedOnceInThePageResources) {
  AddRows();
  // Spot index 0 with tint 0.5 and pattern 0 mark both rows as used. Prefix() supplies the text
  // between CS or P and the row number in each resource name.
  pdfw_setcolor(ctx, "fill", "spot", 0, 0.5f, 0, 0);
  pdfw_setcolor(ctx, "stroke", "pattern", 0, 0, 0, 0);
  const std::string p = Prefix();
  EXPECT_EQ(Output(), "/CS" + p + "0 cs 0.5 sc /Pattern CS /P" + p + "0 SCN ");
  pdfw_write_colorspace_resources(ctx);
  pdfw_write_pattern_resources(ctx);
  EXPECT_EQ(Output(), "/ColorSpace <</CS" + p + "0 1 0 R >> /Pattern <</P" + p + "0 2 0 R >> ");
  pdfw_write_colorspace_resources(ctx);  // the marks were cleared
  EXPECT_EQ(Output(), "");
  pdfw_write_colorspaces(ctx);
  // The blank in the name is written as #20. The type 2 function runs from C0 at tint 0 to the
  // base colour, C1, at tint 1.
  EXPECT_EQ(Output(),
            "1 0 obj [/Separation /Gold#20Ink /DeviceRGB <</FunctionType 2 /Domain [0 1] /N 1 "
            "/C0 [1 1 1 ] /C1 [1 0.8 0 ]>>] endobj ");
}

TEST_F(ColorTableTest, MergingIntoAnInlineDictionaryOrANewEntry) {
  AddRows();
  const std::string p = Prefix();
  // The row is marked before each merge, because a merge adds only marked rows.
  testing::MarkColorSpaceUsed(ctx, 0);
  std::string inlineText = "<</ColorSpace <</CS0 9 0 R>> /Font <<>> >>";
  // The new entry goes inside the existing ColorSpace dictionary, after CS0 and just before that
  // dictionary's closing brackets.
  pdfw_merge_colorspace_resources(ctx, inlineText);
  EXPECT_EQ(inlineText, "<</ColorSpace <</CS0 9 0 R/CS" + p + "0 1 0 R >> /Font <<>> >>");
  testing::MarkColorSpaceUsed(ctx, 0);
  std::string null = "<</ColorSpace null /Font <<>> >>";
  // A null value is replaced by a reference to a new object 3 that holds the entries, and that
  // object is written at once.
  pdfw_merge_colorspace_resources(ctx, null);
  EXPECT_EQ(null, "<</ColorSpace 3 0 R /Font <<>> >>");
  EXPECT_EQ(Output(), "3 0 obj <</CS" + p + "0 1 0 R >> endobj ");
  testing::MarkPatternUsed(ctx, 0);
  std::string without = "<< /Font <<>> >>";
  // With no Pattern key, the entry is inserted right after the opening brackets and no object is
  // written.
  pdfw_merge_pattern_resources(ctx, without);
  EXPECT_EQ(without, "<< /Pattern <</P" + p + "0 2 0 R >>  /Font <<>> >>");
  EXPECT_EQ(Output(), "");
}

// The key is one of the resource dictionary's own: the same name deeper in
// (a colour space array, an inline shading) is a value, not the entry.
TEST_F(ColorTableTest, OnlyATopLevelKeyIsTheEntryToMergeInto) {
  AddRows();
  const std::string p = Prefix();
  testing::MarkPatternUsed(ctx, 0);
  std::string patternSpace = "<< /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>";
  // /Pattern appears only as an element of a colour space array, so a new top-level Pattern entry
  // is inserted.
  pdfw_merge_pattern_resources(ctx, patternSpace);
  EXPECT_EQ(patternSpace,
            "<< /Pattern <</P" + p + "0 2 0 R >>  /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> >>");
  testing::MarkColorSpaceUsed(ctx, 0);
  std::string shading = "<</Shading <</Sh0 <</ShadingType 2 /ColorSpace /DeviceRGB>> >> >>";
  // /ColorSpace appears only inside the shading dictionary, so a top-level entry is added in
  // front.
  pdfw_merge_colorspace_resources(ctx, shading);
  EXPECT_EQ(shading, "<< /ColorSpace <</CS" + p +
                         "0 1 0 R >> /Shading <</Sh0 <</ShadingType 2 /ColorSpace /DeviceRGB>> >> >>");
  // Nor is a name that is a value, or a key of another case.
  testing::MarkColorSpaceUsed(ctx, 0);
  std::string named = "<</Note /ColorSpace /colorspace <<>> /ColorSpace <<>> >>";
  // The first /ColorSpace is the value of /Note and /colorspace differs in case, so only the third
  // name is merged into.
  pdfw_merge_colorspace_resources(ctx, named);
  EXPECT_EQ(named, "<</Note /ColorSpace /colorspace <<>> /ColorSpace <</CS" + p + "0 1 0 R >> >>");
  // A name inside a string is no key either; the real entry after it is found.
  testing::MarkColorSpaceUsed(ctx, 0);
  std::string later = "<</Properties <</P0 <</T (/ColorSpace <<)>> >> /ColorSpace <<>> >>";
  // Parentheses mark a string, and its contents are skipped while scanning for keys.
  pdfw_merge_colorspace_resources(ctx, later);
  EXPECT_EQ(later, "<</Properties <</P0 <</T (/ColorSpace <<)>> >> /ColorSpace <</CS" + p +
                       "0 1 0 R >> >>");
  EXPECT_EQ(Output(), "");
}

// A reference to no object reads as null: a copy of the entries alone
// takes its place.
TEST_F(ColorTableTest, AReferenceToNoObjectIsReplacedByACopyWithTheEntries) {
  AddRows();
  testing::MarkColorSpaceUsed(ctx, 0);
  std::string text = "<</ColorSpace 12 0 R /Font <<>> >>";
  Reports reports;
  // Object 12 resolves to nothing, so the entry is replaced as it is for null, with no error
  // reported.
  EXPECT_TRUE(pdfw_merge_colorspace_resources(ctx, text));  // no parsed file holds object 12
  EXPECT_TRUE(reports.codes.empty());
  EXPECT_EQ(text, "<</ColorSpace 3 0 R /Font <<>> >>");
  EXPECT_EQ(Output(), "3 0 obj <</CS" + Prefix() + "0 1 0 R >> endobj ");
}

// An object that is there but holds no dictionary refuses the merge: a
// copy of the entries alone would lose the page's own colour spaces.
TEST_F(ColorTableTest, AnObjectWithoutADictionaryRefusesTheMerge) {
  AddRows();
  testing::MarkColorSpaceUsed(ctx, 0);
  const std::string input = "%PDF-1.4\n12 0 obj\n[/DeviceRGB]\nendobj\n";
  const FilePtr file(std::tmpfile());
  std::fwrite(input.data(), 1, input.size(), file.get());
  testing::ReadInputFrom(ctx, file.get(), pdfw_file_read, pdfw_file_seek);
  testing::EndAsRawUpdate(ctx);
  // The header %PDF-1.4 and its newline take 9 bytes, so object 12 begins at byte offset 9.
  pdfw_set_parsed_offset(ctx, 12, 9);
  const std::string given = "<</ColorSpace 12 0 R /Font <<>> >>";
  std::string text = given;
  Reports reports;
  // An array where a dictionary is expected makes the merge fail with the I/O code and leaves both
  // the text and the output untouched.
  EXPECT_FALSE(pdfw_merge_colorspace_resources(ctx, text));
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
  EXPECT_EQ(text, given);
  EXPECT_EQ(Output(), "");
  // Detaches the input before the file is closed at the end of the scope.
  testing::ReadInputFrom(ctx, nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace tv
