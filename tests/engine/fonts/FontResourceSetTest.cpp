// Font resource sets: one slot per entry, unusable entries dropped, ids of
// direct dictionaries, lookups by tag; and the fonts of the fixture PDF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fonts/CompositeFont.h"
#include "engine/fonts/FontResourceSet.h"
#include "engine/fonts/SimpleFont.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfPage.h"
#include "tests/engine/fonts/FontDocuments.h"

namespace tv {
namespace {

using Values = std::vector<std::uint32_t>;

// OpenFontDocument puts the page's Font dictionary at object 4. Passing FontObjectRef{4, 0} gives
// the set a reference, which it uses when it invents ids for direct font dictionaries.
class FontResourceSetTest : public test::FontTest {
 protected:
  // The set of the page's Font dictionary (object 4), reached by reference.
  static std::unique_ptr<FontResourceSet> SetOf(const PdfDocument& doc) {
    const PdfObject fonts = test::Fetch(doc, 4);
    return std::make_unique<FontResourceSet>(doc.Table(), FontObjectRef{4, 0}, *fonts.GetDict());
  }
};

// Five entries give five slots in order. F1 is a reference to Helvetica, F2 an integer, F3 a
// direct dictionary, F4 a Type 0 font and F5 a string. Only F1 and F3 are usable, and F2 and F5
// make the two reports of entries that are not dictionaries.
TEST_F(FontResourceSetTest, UnusableEntriesLeaveEmptySlots) {
  const auto doc = test::OpenFontDocument(
      "<< /F1 5 0 R /F2 5 /F3 << /Subtype /Type1 /BaseFont /Courier >> /F4 6 0 R /F5 7 0 R >>",
      {"<< /Subtype /Type1 /BaseFont /Helvetica >>",
       "<< /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 /CIDSystemInfo"
       " << /Registry (Adobe) /Ordering (Identity) >> >>] >>",
       "(not a font)"});
  // The log is created before the set is built so that it is live while the fonts are constructed
  // and report.
  ReportLog log;
  const auto set = SetOf(*doc);
  ASSERT_EQ(set->FontCount(), 5);
  EXPECT_NE(set->FontAt(0), nullptr);
  EXPECT_EQ(set->FontAt(1), nullptr);
  EXPECT_NE(set->FontAt(2), nullptr);
  EXPECT_EQ(set->FontAt(3), nullptr);  // a Type 0 font without Encoding
  EXPECT_EQ(set->FontAt(4), nullptr);
  EXPECT_EQ(log.Count("font resource is not a dictionary"), 2);
  EXPECT_EQ(log.Count("Missing Encoding entry in Type 0 font"), 1);
  // Lookups return null for a tag whose slot is unusable, for an absent tag, and for "F", a prefix
  // of real tags. A match needs the whole tag.
  EXPECT_EQ(set->FindByTag("F4"), nullptr);
  EXPECT_EQ(set->FindByTag("F2"), nullptr);
  EXPECT_EQ(set->FindByTag("F"), nullptr);
  ASSERT_NE(set->FindByTag("F3"), nullptr);
  EXPECT_EQ(set->FindByTag("F3")->Name()->View(), "Courier");
}

// A font reached by reference takes that reference as its id. A direct dictionary gets an invented
// id of generation 2: its number is 100004 when the set has the Font dictionary reference 4, and
// 999999 when the set has none.
TEST_F(FontResourceSetTest, IdsAreTheReferenceOrInventedForDirectDictionaries) {
  const std::string fonts = "<< /F1 5 0 R /F2 5 /F3 << /Subtype /Type1 /BaseFont /Courier >> >>";
  const auto doc = test::OpenFontDocument(fonts, {"<< /Subtype /Type1 /BaseFont /Helvetica >>"});
  const auto byReference = SetOf(*doc);
  EXPECT_EQ(byReference->FindByTag("F1")->Id(), (FontObjectRef{5, 0}));
  EXPECT_EQ(byReference->FindByTag("F3")->Id(), (FontObjectRef{2, 100004}));
  const PdfObject dict = test::Fetch(*doc, 4);
  const FontResourceSet direct(doc->Table(), std::nullopt, *dict.GetDict());
  EXPECT_EQ(direct.FindByTag("F3")->Id(), (FontObjectRef{2, 999999}));
}

// The dictionary repeats the key F1. The first entry, object 5 (Helvetica), is the one found, yet
// the count stays 4, so the repeated key still takes a slot.
TEST_F(FontResourceSetTest, TheFirstFontOfATagWins) {
  const auto doc = test::OpenFontDocument(
      "<< /F1 5 0 R /F1 6 0 R /F2 6 0 R /F3 5 0 R >>",
      {"<< /Subtype /Type1 /BaseFont /Helvetica >>", "<< /Subtype /Type1 /BaseFont /Courier >>"});
  const auto set = SetOf(*doc);
  EXPECT_EQ(set->FindByTag("F1")->Name()->View(), "Helvetica");
  EXPECT_EQ(set->FontCount(), 4);
  // A font named twice is one font dictionary under two tags.
  const PdfFont* again = set->FindByTag("F3");
  ASSERT_NE(again, nullptr);
  // F3 and F1 both refer to object 5 but are separate font objects. Each keeps its own tag, while
  // they share the id {5, 0} and decode the same widths.
  EXPECT_NE(again, set->FindByTag("F1"));
  EXPECT_EQ(again->Tag().View(), "F3");
  EXPECT_EQ(again->Id(), (FontObjectRef{5, 0}));
  EXPECT_EQ(test::DecodeAt(*again, "A").dx, test::DecodeAt(*set->FindByTag("F1"), "A").dx);
}

// An empty Font dictionary gives zero slots, and a lookup on it returns null.
TEST_F(FontResourceSetTest, AnEmptyFontDictionaryFindsNothing) {
  const auto doc = test::OpenFontDocument("<< >>", {});
  const auto set = SetOf(*doc);
  EXPECT_EQ(set->FontCount(), 0);
  EXPECT_EQ(set->FindByTag("F1"), nullptr);
}

// The Font entry of page 1's resources must be an indirect reference, because its object number
// becomes the set's reference. Building the set logs exactly one unusable entry.
TEST_F(FontResourceSetTest, TheFontsOfTheFixtureDocument) {
  const auto doc = test::OpenFixture("pdf/fonts.pdf");
  ASSERT_TRUE(doc->Ok());
  const PdfObject resources =
      doc->Catalog()->PageAt(1)->Attributes().resources.Resolve(doc->Table(), 0);
  const PdfObject fontsRef = resources.GetDict()->LookupRaw("Font");
  ASSERT_TRUE(fontsRef.IsRef());
  const PdfObject fonts = fontsRef.Resolve(doc->Table(), 0);
  ReportLog log;
  const FontResourceSet set(doc->Table(), FontObjectRef{fontsRef.GetRefNum(), 0}, *fonts.GetDict());
  EXPECT_EQ(log.Messages(), std::vector<std::string>{"font resource is not a dictionary"});

  // F1 is a simple font with an embedded CFF program, whose embedded name and widths come from
  // that program.
  const auto* cff = dynamic_cast<const SimpleFont*>(set.FindByTag("F1"));
  ASSERT_NE(cff, nullptr);
  EXPECT_EQ(cff->Type(), kFontType1C);
  EXPECT_EQ(cff->EmbeddedName()->View(), "TestCharset0");
  EXPECT_DOUBLE_EQ(cff->Width('B'), 0.65);
  EXPECT_EQ(test::DecodeAt(*cff, "B").unicode, Values{'b'});  // /uni0062
  EXPECT_EQ(test::DecodeAt(*cff, "\xC8").unicode, Values{});  // Alpha.alt

  const auto* cid = dynamic_cast<const CompositeFont*>(set.FindByTag("F2"));
  ASSERT_NE(cid, nullptr);
  EXPECT_EQ(cid->Type(), kFontCidType0C);
  // A two-byte code on the CID font can decode to several Unicode values: code 2 gives B and C.
  const test::Decoded second = test::DecodeAt(*cid, std::string("\x00\x02", 2));
  EXPECT_EQ(second.unicode, (Values{'B', 'C'}));
  EXPECT_DOUBLE_EQ(second.dx, 0.6);
  EXPECT_DOUBLE_EQ(test::DecodeAt(*cid, std::string("\x00\x29", 2)).dx, 0.7);
  EXPECT_EQ(test::DecodeAt(*cid, std::string("\x00\x29", 2)).unicode, Values{'b'});

  const PdfFont* alias = set.FindByTag("F3");
  ASSERT_NE(alias, nullptr);
  // F3 is a direct dictionary, so its id is invented with generation 2 rather than taken from a
  // reference.
  EXPECT_EQ(alias->Id(), (FontObjectRef{2, 100005}));
  EXPECT_DOUBLE_EQ(test::DecodeAt(*alias, "A").dx, 0.722);

  const auto* type3 = dynamic_cast<const SimpleFont*>(set.FindByTag("F4"));
  ASSERT_NE(type3, nullptr);
  EXPECT_EQ(type3->Type(), kFontType3);
  // A Type 3 glyph is a content stream looked up by its character code.
  EXPECT_TRUE(type3->GetCharProc('A').IsStream());
  EXPECT_DOUBLE_EQ(type3->Width('A'), 1.0);

  const PdfFont* vertical = set.FindByTag("F5");
  ASSERT_NE(vertical, nullptr);
  // In writing mode 1 the advance runs along dy and is negative, and each glyph carries a position
  // vector (ox, oy). Code 0x28 gets an advance of -0.9 and ox 0.5, while code 7 gets -1.0; both
  // share oy 0.88.
  EXPECT_EQ(vertical->GetWritingMode(), 1);
  const test::Decoded forty = test::DecodeAt(*vertical, std::string("\x00\x28", 2));
  EXPECT_DOUBLE_EQ(forty.dy, -0.9);
  EXPECT_DOUBLE_EQ(forty.ox, 0.5);
  EXPECT_DOUBLE_EQ(forty.oy, 0.88);
  const test::Decoded other = test::DecodeAt(*vertical, std::string("\x00\x07", 2));
  EXPECT_DOUBLE_EQ(other.dy, -1.0);
  EXPECT_DOUBLE_EQ(other.oy, 0.88);

  EXPECT_EQ(set.FindByTag("Bad"), nullptr);
}

}  // namespace
}  // namespace tv
