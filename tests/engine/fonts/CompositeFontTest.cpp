// Composite fonts: descendant and collection, CMaps, Unicode maps, W and W2
// metrics and CIDToGIDMap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/CompositeFont.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "tests/engine/fonts/FontDocuments.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

using test::StreamObject;
using Values = std::vector<std::uint32_t>;

// A Type 0 font over one descendant (object 6), with extra entries for each.
std::string Type0(const std::string& entries = "/Encoding /Identity-H") {
  // Dictionary of object 5, with its descendant at object 6. The default entries give it the
  // two-byte Identity-H CMap, and passing "" leaves the Encoding out altogether.
  return "<< /Subtype /Type0 /DescendantFonts [6 0 R] " + entries + " >>";
}
// CIDFontType0 descendant. The collection argument supplies both the Registry value and the
// Ordering entry, so a caller can swap in another ordering or break the CIDSystemInfo dictionary
// on purpose.
std::string Descendant(const std::string& entries = "",
                       const std::string& collection = "(Adobe) /Ordering (Identity)") {
  return "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry " + collection +
         " /Supplement 0 >> " + entries + " >>";
}

// docs_ and fonts_ keep every document and font built by a test alive until the fixture ends, so
// the references that Build, WithDescendant and Construct return stay valid across the test body.
class CompositeFontTest : public test::FontTest {
 protected:
  // Places font as object 5 and each of more as objects 6, 7 and so on. It then classifies the
  // font through PdfFont::Create, as any page resource would be.
  const CompositeFont& Build(const std::string& font, const std::vector<std::string>& more) {
    std::vector<std::string> objects = {font};
    objects.insert(objects.end(), more.begin(), more.end());
    docs_.push_back(test::OpenFontDocument("<< /F1 5 0 R >>", objects));
    fonts_.push_back(FontOf(*docs_.back(), 5));
    // The cast checks that classification chose a composite font for the dictionary.
    const auto* composite = dynamic_cast<const CompositeFont*>(fonts_.back().get());
    EXPECT_NE(composite, nullptr);
    return *composite;
  }
  // A usable font of a descendant's entries.
  const CompositeFont& WithDescendant(const std::string& entries,
                                      const std::string& fontEntries = "/Encoding /Identity-H") {
    const CompositeFont& font = Build(Type0(fontEntries), {Descendant(entries)});
    EXPECT_TRUE(font.Ok());
    return font;
  }
  // A composite font built directly from the dictionary, whatever its
  // classification would be.
  const CompositeFont& Construct(const std::string& font, const std::vector<std::string>& more) {
    std::vector<std::string> objects = {font};
    objects.insert(objects.end(), more.begin(), more.end());
    docs_.push_back(test::OpenFontDocument("<< /F1 5 0 R >>", objects));
    const PdfObject dict = test::Fetch(*docs_.back(), 5);
    fonts_.push_back(std::make_unique<CompositeFont>(
        docs_.back()->Table(), "F1", FontObjectRef{5, 0}, std::nullopt, kFontCidType0,
        FontObjectRef{}, *dict.GetDict()));
    return static_cast<const CompositeFont&>(*fonts_.back());
  }
  // Writes the CID as two big-endian bytes, matching Identity-H's two bytes per code. For example
  // 258 gives "\x01\x02", and 65535 gives "\xFF\xFF".
  static test::Decoded Cid(const CompositeFont& font, int cid) {
    return test::DecodeAt(font, std::string{static_cast<char>(cid >> 8), static_cast<char>(cid)});
  }

 private:
  // Declared before fonts_, so the language destroys the documents after the fonts.
  std::vector<std::unique_ptr<PdfDocument>> docs_;
  std::vector<std::unique_ptr<PdfFont>> fonts_;
};

// Widths are in thousandths of text space (500 gives 0.5), and a CID that no W entry covers takes
// DW, which is 1.0 unless given. A bad array is reported once, however many faults it holds: "/DW
// 600 /W [/x 1 [200] 9]" skips /x, still applies 1 [200] and drops the lone 9, with one report. In
// the overlap case CID 15 lies in 10–20 at 300 and then in 15–15 at 900; the later entry wins. "-1
// [700 800]" gives CID 0xFFFFFFFF 0.7, and the next CID wraps to 0 at 0.8. A DW of 1000.5 still
// gives exactly 1.0.
TEST_F(CompositeFontTest, WidthFormsWithTheDefaultWidth) {
  struct Case {
    const char* entries;
    std::vector<std::pair<int, double>> widths;  // CID, horizontal advance
    int reports;
  };
  const std::vector<Case> cases = {
      {"/W [1 [500 600] 10 20 300]", {{1, 0.5}, {2, 0.6}, {3, 1.0}, {10, 0.3}, {20, 0.3}}, 0},
      {"/W [1 [500 /x 600]]", {{1, 0.5}, {2, 0.6}, {3, 1.0}}, 1},
      {"/DW 800 /W [5 7]", {{5, 0.8}, {7, 0.8}}, 1},
      {"/W [100 [250] 1 [300]]", {{100, 0.25}, {1, 0.3}, {50, 1.0}}, 0},
      {"/DW 1000.5 /W [3 3 /x 4 4 400]", {{3, 1.0}, {4, 0.4}}, 1},
      {"/DW 600 /W [/x 1 [200] 9]", {{1, 0.2}, {9, 0.6}}, 1},
      {"/W [10 20 300 15 15 900]", {{15, 0.9}, {12, 0.3}, {21, 1.0}}, 0},  // overlap kept
      {"/W [-1 [700 800]]", {{0, 0.8}, {65535, 1.0}}, 0},  // CIDs wrap as 32-bit values
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    ReportLog log;
    const CompositeFont& font = WithDescendant(c.entries);
    for (const auto& [cid, width] : c.widths) {
      const test::Decoded decoded = Cid(font, cid);
      EXPECT_EQ(decoded.code, static_cast<std::uint32_t>(cid));
      EXPECT_DOUBLE_EQ(decoded.dx, width) << cid;
      EXPECT_EQ(decoded.dy, 0);
    }
    EXPECT_EQ(static_cast<int>(log.Messages().size()), c.reports) << log.Messages().front();
  }
}

TEST_F(CompositeFontTest, VerticalFormsWithDW2) {
  struct Case {
    const char* entries;
    int cid;
    double height, vx, vy;
    int reports;
  };
  const char* three = "/W2 [10 20 -900 400 800  30 40 -700 300 700  50 60 -500 200 600]";
  const std::vector<Case> cases = {
      {three, 35, -0.7, 0.3, 0.7, 0},
      {three, 45, -1.0, 0.5, 0.88, 0},  // defaults: DW / 2
      {three, 60, -0.5, 0.2, 0.6, 0},
      {"/DW 600 /DW2 [700 -800]", 1, -0.8, 0.3, 0.7, 0},
      {"/DW2 [880 -1000 500]", 1, -1.0, 0.5, 0.88, 0},  // not two elements: ignored
      {"/DW2 [/x -500]", 1, -0.5, 0.5, 0.88, 0},
      {"/W2 [5 [-600 100 200 -700 /x 300 -800]]", 5, -0.6, 0.1, 0.2, 2},
      {"/W2 [5 [-600 100 200 -700 /x 300 -800]]", 6, -1.0, 0.5, 0.88, 2},
      {"/W2 [5 6 -600 100]", 5, -1.0, 0.5, 0.88, 3},
      {"/W2 [5 6 -600 /x 100 7 [-300 1 2]]", 7, -0.3, 0.001, 0.002, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.entries) + " CID " + std::to_string(c.cid));
    ReportLog log;
    // Identity-V sets writing mode 1, so each advance goes into dy and dx stays 0.
    const CompositeFont& font = WithDescendant(c.entries, "/Encoding /Identity-V");
    EXPECT_EQ(font.GetWritingMode(), 1);
    const test::Decoded decoded = Cid(font, c.cid);
    EXPECT_EQ(decoded.dx, 0);
    EXPECT_DOUBLE_EQ(decoded.dy, c.height);
    EXPECT_DOUBLE_EQ(decoded.ox, c.vx);
    EXPECT_DOUBLE_EQ(decoded.oy, c.vy);
    EXPECT_EQ(static_cast<int>(log.Messages().size()), c.reports);
  }
}

// Object 7 is the inner list, and the outer array pairs a start CID with a reference to that list
// 2,100 times. That asks for 2,100 × 2,048 widths, far past kMaxMetricsItems. The ranges kept must
// end between 90% and 100% of the bound, with the array reported only once.
TEST_F(CompositeFontTest, MetricsArraysAreReadWithinTheirItemBound) {
  // One inner list of 2,048 widths (large enough to be parsed once) named by
  // a reference 2,100 times: past the bound the array is reported once and
  // the rest ignored.
  std::string widths;
  for (int i = 0; i < 2048; ++i) widths += "500 ";
  std::string outer = "[";
  // Starts step by 2,048, so each run begins where the previous one ends and no two overlap.
  for (int i = 0; i < 2100; ++i) outer += std::to_string(i * 2048) + " 7 0 R ";
  outer += "]";
  ReportLog log;
  const CompositeFont& font = Build(Type0(), {Descendant("/W " + outer), "[" + widths + "]"});
  ASSERT_TRUE(font.Ok());
  EXPECT_EQ(log.Count("Bad widths array in Type 0 font"), 1);
  EXPECT_LT(font.WidthRanges().size(), static_cast<std::size_t>(CompositeFont::kMaxMetricsItems));
  EXPECT_GT(font.WidthRanges().size(),
            static_cast<std::size_t>(CompositeFont::kMaxMetricsItems) * 9 / 10);
  // CID 100 falls in the first run, which was read before the bound was reached.
  EXPECT_DOUBLE_EQ(Cid(font, 100).dx, 0.5);
}

TEST_F(CompositeFontTest, CMapsByNameAndFromStreams) {
  // Identity-H: two bytes a code, the code is the CID.
  const CompositeFont& horizontal = WithDescendant("/W [258 [400]]");
  // The third byte is left unread. The code 0x0102 = 258 is the CID and takes W [258 [400]],
  // giving 0.4.
  const test::Decoded decoded = test::DecodeAt(horizontal, "\x01\x02\x03");
  EXPECT_EQ(decoded.used, 2);
  EXPECT_EQ(decoded.code, 258u);
  EXPECT_DOUBLE_EQ(decoded.dx, 0.4);
  EXPECT_EQ(horizontal.GetWritingMode(), 0);
  EXPECT_EQ(horizontal.Collection()->View(), "Adobe-Identity");
  // One byte left: CID 0 from one byte, never more than the text holds.
  EXPECT_EQ(test::DecodeAt(horizontal, "\x05").used, 1);
  EXPECT_EQ(test::DecodeAt(horizontal, "").used, 0);

  // One-byte codespace. Bytes 0x20–0x7E map to CIDs starting at 1, so 'A' (0x41) becomes 0x41 −
  // 0x20 + 1 = 34. Byte 0x80 maps to CID 500.
  const std::string cmap =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "/CMapName /Test-Embedded def /WMode 0 def\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "1 begincidrange <20> <7E> 1 endcidrange\n"
      "1 begincidchar <80> 500 endcidchar\n"
      "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  // Encoding 7 0 R names the Flate-compressed CMap stream. The code comes back as CID 34 rather
  // than the byte 0x41, and W gives it 0.25; CID 500 gets 0.9.
  const CompositeFont& embedded =
      Build(Type0("/Encoding 7 0 R"),
            {Descendant("/W [34 [250] 500 [900]]"), test::FlateStreamObject("/Type /CMap", cmap)});
  ASSERT_TRUE(embedded.Ok());
  const test::Decoded a = test::DecodeAt(embedded, "AB");
  EXPECT_EQ(a.used, 1);
  EXPECT_EQ(a.code, 34u);
  EXPECT_DOUBLE_EQ(a.dx, 0.25);
  EXPECT_DOUBLE_EQ(test::DecodeAt(embedded, "\x80").dx, 0.9);

  ReportLog log;
  // An unknown CMap name makes the font unusable and is reported once.
  EXPECT_FALSE(Build(Type0("/Encoding /No-Such-CMap"), {Descendant()}).Ok());
  EXPECT_EQ(log.Count("Unknown CMap '{0:t}' for character collection '{1:t}'"), 1);
}

// Each case pairs the one report it expects with objects 5 and 6. In the first two,
// DescendantFonts is a bare reference, first to an empty array and then to a dictionary, and both
// get the same message. "[1 2]" holds no descendant dictionary. CIDSystemInfo is given as a name,
// Registry is a name rather than a string, Encoding is missing, and Encoding is a number.
TEST_F(CompositeFontTest, FontsThatCannotBeReadAreNotUsable) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"Missing or empty DescendantFonts entry in Type 0 font",
       {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 6 0 R >>", "[]"}},
      {"Missing or empty DescendantFonts entry in Type 0 font",
       {"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts 6 0 R >>", Descendant()}},
      {"Bad descendant font in Type 0 font", {Type0(), "[1 2]"}},
      {"Missing CIDSystemInfo dictionary in Type 0 descendant font",
       {Type0(), "<< /Subtype /CIDFontType0 /CIDSystemInfo /Adobe >>"}},
      {"Invalid CIDSystemInfo dictionary in Type 0 descendant font",
       {Type0(), Descendant("", "/Adobe /Ordering (Identity)")}},
      {"Missing Encoding entry in Type 0 font", {Type0(""), Descendant()}},
      {"Invalid Encoding in Type 0 font", {Type0("/Encoding 12"), Descendant()}},
  };
  for (const auto& [message, objects] : cases) {
    SCOPED_TRACE(message);
    ReportLog log;
    const CompositeFont& font = Construct(objects[0], {objects.begin() + 1, objects.end()});
    EXPECT_FALSE(font.Ok());
    EXPECT_EQ(log.Count(message), 1);
    // A font that stopped early decodes nothing and never reads past the text.
    const test::Decoded decoded = test::DecodeAt(font, "\x01\x02");
    EXPECT_EQ(decoded.used, 1);
    EXPECT_EQ(decoded.code, 0u);
    EXPECT_EQ(font.GetWritingMode(), 0);
  }
}

// The descendant reference points back at object 5 itself, and the CIDSystemInfo, FontDescriptor
// and W entries all sit in that one dictionary. The FontFile3 stream's CIDFontType0C subtype sets
// the type, and W [1 [300]] gives CID 1 0.3.
TEST_F(CompositeFontTest, ADescendantThatIsItsOwnType0FontIsReadOnce) {
  // Object 5 names itself as its descendant, with a CID-keyed program.
  const std::string cff =
      test::AsString(test::ReadFileBytes(test::FontFixturePath("cid-fdselect0.cff")));
  const CompositeFont& font = Build(
      "<< /Subtype /Type0 /DescendantFonts [5 0 R] /Encoding /Identity-H"
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>"
      " /FontDescriptor << /FontFile3 6 0 R >> /W [1 [300]] >>",
      {StreamObject("/Subtype /CIDFontType0C", cff)});
  EXPECT_TRUE(font.Ok());
  EXPECT_EQ(font.Type(), kFontCidType0C);
  EXPECT_DOUBLE_EQ(Cid(font, 1).dx, 0.3);
}

TEST_F(CompositeFontTest, CidToGidMapsOfTrueTypeDescendantsOnly) {
  // Five bytes read as big-endian 16-bit GIDs: 00 05 gives 5 and 01 02 gives 0x0102. The odd
  // trailing byte is dropped.
  const std::string map = StreamObject("", std::string("\x00\x05\x01\x02\x07", 5));
  const CompositeFont& trueType =
      Build(Type0(), {"<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe)"
                      " /Ordering (Identity) >> /CIDToGIDMap 7 0 R >>",
                      map});
  EXPECT_EQ(trueType.Type(), kFontCidType2);
  EXPECT_EQ(std::vector<std::uint16_t>(trueType.CidToGid().begin(), trueType.CidToGid().end()),
            (std::vector<std::uint16_t>{5, 0x0102}));
  // The same map under a CIDFontType0 descendant is not read.
  const CompositeFont& type0 = Build(Type0(), {Descendant("/CIDToGIDMap 7 0 R"), map});
  EXPECT_TRUE(type0.CidToGid().empty());

  ReportLog log;
  // An Identity name, no entry and an array all leave the map empty and the font usable. Only the
  // array is reported, which is why the log holds exactly one message after the loop.
  for (const char* entry : {"/CIDToGIDMap /Identity", "", "/CIDToGIDMap [1 2]"}) {
    const CompositeFont& font =
        Build(Type0(), {"<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry (Adobe)"
                        " /Ordering (Identity) >> " +
                        std::string(entry) + " >>"});
    EXPECT_TRUE(font.Ok());
    EXPECT_TRUE(font.CidToGid().empty());
  }
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"Invalid CIDToGIDMap entry in CID font"});
}

TEST_F(CompositeFontTest, UnicodeFromToUnicodeByCodeElseFromTheCollectionByCid) {
  // Line n of the file gives CID n's value: CID 1 is 0x0041, and CID 3 is 0x3042.
  const std::string cidToUnicode = WriteFile("japan1.txt", "0000\n0041\n0042\n3042\n");
  Configure("cidToUnicode Adobe-Japan1 " + cidToUnicode + "\n");
  // A ToUnicode stream: keyed by the character code.
  const std::string cmap = "begincmap 1 beginbfchar <0001> <00660066> endbfchar endcmap";
  const CompositeFont& byCode =
      Build(Type0("/Encoding /Identity-H /ToUnicode 7 0 R"),
            {Descendant("", "(Adobe) /Ordering (Japan1)"), StreamObject("", cmap)});
  EXPECT_TRUE(byCode.ToUnicodeByCode());
  EXPECT_EQ(Cid(byCode, 1).unicode, (Values{'f', 'f'}));
  // CID 2 has no ToUnicode entry and comes back empty, although the collection map has 0x42 for
  // it. A ToUnicode map replaces the collection's map rather than adding to it.
  EXPECT_EQ(Cid(byCode, 2).unicode, Values{});
  // None: the collection's map, keyed by CID.
  const CompositeFont& byCid = WithDescendant("", "/Encoding /Identity-H");
  EXPECT_EQ(Cid(byCid, 3).unicode, Values{3});  // Adobe-Identity: the identity map
  const CompositeFont& japan = Build(Type0(), {Descendant("", "(Adobe) /Ordering (Japan1)")});
  EXPECT_FALSE(japan.ToUnicodeByCode());
  EXPECT_EQ(Cid(japan, 3).unicode, Values{0x3042});
  // CID 9 lies past the end of the file's lines.
  EXPECT_EQ(Cid(japan, 9).unicode, Values{});
  const CompositeFont& ucs = Build(Type0(), {Descendant("", "(Adobe) /Ordering (UCS)")});
  EXPECT_EQ(Cid(ucs, 0x263A).unicode, Values{0x263A});

  // An unknown collection is reported and the font stays usable.
  ReportLog log;
  const CompositeFont& korea = Build(Type0(), {Descendant("", "(Adobe) /Ordering (Korea1)")});
  EXPECT_TRUE(korea.Ok());
  EXPECT_EQ(log.Count("Unknown character collection '{0:t}'"), 1);
  EXPECT_EQ(korea.ToUnicode(), nullptr);
  EXPECT_EQ(Cid(korea, 7).unicode, Values{});
  // Unless unknown names map to themselves: then every CID is its own value.
  Configure("mapUnknownCharNames yes\n");
  EXPECT_EQ(Cid(Build(Type0(), {Descendant("", "(Adobe) /Ordering (Korea1)")}), 7).unicode,
            Values{7});
}

TEST_F(CompositeFontTest, UnicodeToUnicodeRemapsACopyOfTheCachedCollectionMap) {
  const std::string cidToUnicode = WriteFile("japan1.txt", "0000\n0041\n0042\n");
  // Maps U+0041 to 'a' followed by U+0301.
  const std::string remap = WriteFile("remap.txt", "0041 0061 0301\n");
  Configure("cidToUnicode Adobe-Japan1 " + cidToUnicode + "\nunicodeToUnicode Remapped " + remap +
            "\n");
  const CompositeFont& remapped = Build(Type0("/Encoding /Identity-H /BaseFont /Remapped-Font"),
                                        {Descendant("", "(Adobe) /Ordering (Japan1)")});
  // CID 1 gives 'A' from the collection file, which the remap turns into 'a', U+0301.
  EXPECT_EQ(Cid(remapped, 1).unicode, (Values{'a', 0x301}));
  EXPECT_EQ(Cid(remapped, 2).unicode, Values{'B'});  // not in the remap file
  // The cached map is as it was, for the settings and for every other font.
  SharedRef<CodeToUnicodeMap> cached(
      CurrentEngineSettings()->LoadCidToUnicode(EngineString("Adobe-Japan1")));
  ASSERT_NE(cached, nullptr);
  EXPECT_NE(cached.get(), remapped.ToUnicode());
  std::uint32_t value = 0;
  EXPECT_EQ(cached->Lookup(1, &value, 1), 1);
  EXPECT_EQ(value, static_cast<std::uint32_t>('A'));
  const CompositeFont& plain = Build(Type0("/Encoding /Identity-H /BaseFont /Plain"),
                                     {Descendant("", "(Adobe) /Ordering (Japan1)")});
  // A font with no matching remap uses the cached map itself.
  EXPECT_EQ(plain.ToUnicode(), cached.get());
  EXPECT_EQ(Cid(plain, 1).unicode, Values{'A'});

  // Without any other map the unicodeToUnicode map itself serves.
  const CompositeFont& only = Build(Type0("/Encoding /Identity-H /BaseFont /Remapped-Only"),
                                    {Descendant("", "(Adobe) /Ordering (Korea1)")});
  EXPECT_EQ(Cid(only, 0x41).unicode, (Values{'a', 0x301}));
}

}  // namespace
}  // namespace tv
