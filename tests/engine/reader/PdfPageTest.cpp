#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "tests/engine/reader/DocumentTestFiles.h"

namespace tv {
namespace {

// The attributes of the one page of a tree whose root has root_entries and
// whose page has page_entries.
PageAttributes PageWith(const std::string& root_entries, const std::string& page_entries) {
  const auto doc = test::OpenBytes(test::BuildPdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] " + root_entries + " >>",
       "<< /Type /Page /Parent 2 0 R " + page_entries + " >>"}));
  EXPECT_TRUE(doc->Ok());
  EXPECT_EQ(doc->PageCount(), 1);
  return doc->Catalog()->PageAt(1)->Attributes();
}

TEST(PageAttributesTest, BoxesAreReadOrderedAndIgnoredWhenMalformed) {
  struct Case {
    const char* media_box;
    PdfBox expected;
  };
  const PdfBox inherited{0, 0, 300, 200};
  const Case cases[] = {
      {"[0 0 612 792]", {0, 0, 612, 792}},
      {"[612 792 0 0]", {0, 0, 612, 792}},  // corners swapped
      {"[1.5 -2 10 20.25]", {1.5, -2, 10, 20.25}},
      {"[0 0 612]", inherited},        // three numbers
      {"[0 0 /A 792]", inherited},     // a name among them
      {"[0 0 612 792 5]", inherited},  // five
      {"(0 0 612 792)", inherited},    // not an array
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.media_box);
    const PageAttributes page =
        PageWith("/MediaBox [0 0 300 200]", std::string("/MediaBox ") + c.media_box);
    EXPECT_EQ(page.media_box, c.expected);
    EXPECT_EQ(page.crop_box, c.expected);
    EXPECT_EQ(page.ArtBox(), c.expected);
    EXPECT_EQ(page.has_crop_box, 0);
  }
  // Nothing anywhere: the root's letter size for every box.
  const PageAttributes plain = PageWith("", "");
  const PdfBox letter{0, 0, 612, 792};
  for (const PdfBox& box :
       {plain.media_box, plain.crop_box, plain.BleedBox(), plain.TrimBox(), plain.ArtBox()}) {
    EXPECT_EQ(box, letter);
  }
}

TEST(PageAttributesTest, RotationIsBroughtIntoZeroTo359) {
  struct Case {
    const char* rotate;
    std::int32_t expected;
  };
  const Case cases[] = {
      {"-90", 270},  {"450", 90},          {"45", 45},
      {"90.0", 180},  // a real keeps the root's 180
      {"360", 0},    {"-2147483648", 232}, {"2147483647", 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotate);
    EXPECT_EQ(PageWith("/Rotate 180", std::string("/Rotate ") + c.rotate).rotation, c.expected);
  }
}

// Beside the rotation it reads, a page keeps the /Rotate entry it takes,
// its own or the nearest node's that does not read as null, as that node
// holds it: a real, a negative or a name too.
TEST(PageAttributesTest, TheRotateEntryIsTheNearestOneThatDoesNotReadAsNull) {
  struct Case {
    const char* root;
    const char* page;
    PdfObject expected;
  };
  const Case cases[] = {
      {"/Rotate 270.0", "", PdfObject::MakeReal(270)},
      {"/Rotate -90", "", PdfObject::MakeInt(-90)},
      {"/Rotate 180", "/Rotate 90.0", PdfObject::MakeReal(90)},
      {"/Rotate 180", "/Rotate null", PdfObject::MakeInt(180)},
      {"/Rotate 180", "/Rotate 9 0 R", PdfObject::MakeInt(180)},  // names nothing
      {"/Rotate /Up", "", PdfObject::MakeName("Up")},
      {"", "", PdfObject::MakeNull()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.page);
    const PdfObject entry = PageWith(c.root, c.page).rotate_entry;
    EXPECT_EQ(entry.Type(), c.expected.Type());
    if (entry.IsNum()) {
      EXPECT_EQ(entry.GetNum(), c.expected.GetNum());
    }
    if (entry.IsName()) {
      EXPECT_STREQ(entry.GetName(), c.expected.GetName());
    }
  }
}

TEST(PageAttributesTest, BoxesAreClippedToTheMediaBox) {
  struct Case {
    const char* crop_box;
    PdfBox expected;
  };
  const Case cases[] = {
      {"[10 10 90 90]", {10, 10, 90, 90}},          // inside
      {"[-50 -50 500 500]", {0, 0, 100, 100}},      // larger
      {"[200 200 300 300]", {100, 100, 100, 100}},  // outside: collapses on the edge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.crop_box);
    const PageAttributes page =
        PageWith("", std::string("/MediaBox [0 0 100 100] /CropBox ") + c.crop_box);
    EXPECT_EQ(page.crop_box, c.expected);
    EXPECT_EQ(page.has_crop_box, 1);
    EXPECT_EQ(page.BleedBox(), c.expected);
  }
  PdfBox box{-5, 5, 50, 500};
  PageAttributes::ClipBox(box, PdfBox{0, 0, 40, 40});
  EXPECT_EQ(box, (PdfBox{0, 5, 40, 40}));
}

TEST(PageAttributesTest, ResourcesAndCropBoxesAreInherited) {
  // An inherited CropBox stays when the page brings only its MediaBox.
  const PageAttributes cropped = PageWith("/CropBox [5 5 50 50]", "/MediaBox [0 0 100 100]");
  EXPECT_EQ(cropped.crop_box, (PdfBox{5, 5, 50, 50}));
  EXPECT_EQ(cropped.has_crop_box, 1);

  const PageAttributes inherited = PageWith("/Resources << /Font << >> >>", "");
  ASSERT_TRUE(inherited.resources.IsDict());
  EXPECT_TRUE(inherited.resources.GetDict()->Lookup("Font").IsDict());
  const PageAttributes number = PageWith("/Resources << /Font << >> >>", "/Resources 5");
  EXPECT_TRUE(number.resources.IsDict());
  const PageAttributes own = PageWith("/Resources << /Font << >> >>", "/Resources << >>");
  ASSERT_TRUE(own.resources.IsDict());
  EXPECT_EQ(own.resources.GetDict()->Count(), 0);

  // Own entries are not inherited.
  const PageAttributes group = PageWith("/Group << /S /Transparency >>", "");
  EXPECT_TRUE(group.Group().IsNull());
  EXPECT_TRUE(PageWith("", "/Group << /S /Transparency >>").Group().IsDict());
}

TEST(PageAttributesTest, OwnBoxesAndEntriesAreTheNodesOwnAndSurviveCopies) {
  // Boxes of the page's own are read, ordered and clipped on their own;
  // the ones it lacks follow its clipped CropBox. Not inherited either.
  const PageAttributes page =
      PageWith("/TrimBox [1 1 2 2] /PieceInfo << >>",
               "/MediaBox [0 0 100 100] /CropBox [10 10 200 90] /BleedBox [90 -5 5 95] "
               "/ArtBox [20 20 30 30] /LastModified (D:2020) /SeparationInfo << >>");
  const PdfBox crop{10, 10, 100, 90};
  EXPECT_EQ(page.crop_box, crop);
  EXPECT_EQ(page.BleedBox(), (PdfBox{5, 0, 90, 95}));
  EXPECT_EQ(page.TrimBox(), crop);
  EXPECT_EQ(page.ArtBox(), (PdfBox{20, 20, 30, 30}));
  EXPECT_TRUE(page.LastModified().IsString());
  EXPECT_TRUE(page.SeparationInfo().IsDict());
  EXPECT_TRUE(page.PieceInfo().IsNull());
  for (const PdfObject* absent : {&page.BoxColorInfo(), &page.Group(), &page.Metadata()}) {
    EXPECT_TRUE(absent->IsNull());
  }

  // Copies are whole and independent of the original.
  PageAttributes copy = page;
  PageAttributes assigned;
  assigned = copy;
  copy = PageAttributes();
  EXPECT_EQ(copy.BleedBox(), (PdfBox{0, 0, 50, 50}));
  EXPECT_TRUE(copy.LastModified().IsNull());
  EXPECT_EQ(assigned.BleedBox(), page.BleedBox());
  EXPECT_EQ(assigned.ArtBox(), page.ArtBox());
  EXPECT_TRUE(assigned.LastModified().IsString());
}

TEST(PageAttributesTest, AnEmptyPageIsFiftyByFifty) {
  PdfPage page(nullptr, 7);
  const PdfBox fifty{0, 0, 50, 50};
  EXPECT_EQ(page.Attributes().media_box, fifty);
  EXPECT_EQ(page.Attributes().crop_box, fifty);
  EXPECT_EQ(page.Attributes().ArtBox(), fifty);
  EXPECT_EQ(page.Attributes().rotation, 0);
  EXPECT_TRUE(page.Attributes().resources.IsNull());
  EXPECT_TRUE(page.Contents().IsNull());
  EXPECT_TRUE(page.HasUsableContent());
  EXPECT_EQ(page.Number(), 7);
}

}  // namespace
}  // namespace tv
