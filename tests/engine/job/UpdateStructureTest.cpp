// What an update adds around the stamped pages: the trailer pointing back to
// the old section with the provenance entry, and no other object of the
// input written again; when it adds pages, a new page tree over every page
// with leaves of ten and the catalog naming it; and the five letters of a
// temporary copy's name.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/TempFileName.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/images/ImageSlots.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ReadAll;

constexpr std::int32_t kPages = 25;
constexpr std::int32_t kFirstPageObject = 10;  // pages are objects 10..34
constexpr std::int32_t kInfoObject = 3;

// The last page has a /Parent unless lastWithoutParent (readers that walk
// the tree from its root do not need one).
std::string TwentyFivePages(bool lastWithoutParent = false) {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::int32_t i = 0; i < kPages; ++i) kids += std::to_string(kFirstPageObject + i) + " 0 R ";
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 25 /MediaBox [0 0 200 200] >>");
  pdf.Object(kInfoObject, "<< /Title (Twenty-five) >>");
  pdf.Stream(4, "", "0 0 m 100 100 l S");
  for (std::int32_t i = 0; i < kPages; ++i) {
    const bool parent = !lastWithoutParent || i + 1 < kPages;
    pdf.Object(kFirstPageObject + i, std::string("<< /Type /Page ") +
                                         (parent ? "/Parent 2 0 R " : "") + "/Contents 4 0 R >>");
  }
  pdf.EndSection("/Root 1 0 R /Info 3 0 R");
  return pdf.Bytes();
}

// `count` pages (objects 10 on) drawing one content stream (object 4), all
// under the root node, which holds a media box and `rootEntries`; with
// `objects` besides.
std::string PagesUnderTheRoot(std::int32_t count, const std::string& rootEntries,
                              const std::vector<std::pair<std::int32_t, std::string>>& objects) {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::int32_t i = 0; i < count; ++i) kids += std::to_string(10 + i) + " 0 R ";
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 200 200] " + rootEntries + " >>");
  pdf.Stream(4, "", "0 0 m 100 100 l S");
  for (const auto& [number, text] : objects) pdf.Object(number, text);
  for (std::int32_t i = 0; i < count; ++i) {
    pdf.Object(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  }
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// Stamps a small filled square on the first page of the file at path.
testing::AssertionResult StampFirstPage(const std::string& path) {
  StampJob job;
  if (job.Open(path.c_str(), nullptr, nullptr) != kStampJobOpened) {
    return testing::AssertionFailure() << path << " does not open";
  }
  const bool stamped = job.StampPage(1, [](PdfWriter& writer) {
    pdfw_rect(&writer, 10, 10, 20, 20);
    pdfw_fill_stroke(&writer);
    return true;
  });
  if (!stamped) return testing::AssertionFailure() << "page 1 was not stamped";
  if (!job.Close()) return testing::AssertionFailure() << "the job did not close";
  return testing::AssertionSuccess();
}

TEST(UpdateStructureTest, AStampedPageAndTheTrailer) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = TwentyFivePages();
  const std::string path = folder.Write("pages.pdf", input);
  std::int64_t oldStartXref = 0;
  std::int32_t base = 0;
  {
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    oldStartXref = job.Document()->Table()->StartXrefOffset();
    base = job.Document()->Table()->Last();
    ASSERT_TRUE(job.StampPage(kPages, [](PdfWriter& writer) {
      pdfw_rect(&writer, 10, 10, 20, 20);
      pdfw_fill_stroke(&writer);
      return true;
    }));
    ASSERT_TRUE(job.Close());
  }
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = kPages}));
  const std::string output = ReadAll(path);
  ASSERT_EQ(output.compare(0, input.size(), input), 0);

  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                       nullptr);
  ASSERT_TRUE(document.Ok());
  const CrossRefTable& table = *document.Table();
  const PdfDict& trailer = *table.Trailer().GetDict();
  EXPECT_EQ(trailer.Lookup("Prev").GetInt64(), oldStartXref);
  EXPECT_EQ(trailer.Lookup("Size").GetInt64(), table.Last() + 1);
  const std::string provenance =
      "/Dovazid " + pdfw_provenance_value(static_cast<std::int64_t>(input.size()));
  EXPECT_NE(output.find(provenance, input.size()), std::string::npos);

  // Of the input's objects only the stamped page and Info are written
  // again, under their own numbers: the catalog and the page tree stay, and
  // the stamped page under its own parent.
  std::set<std::int32_t> rewritten;
  for (std::int32_t number = 1; number <= base; ++number) {
    const CrossRefEntry entry = table.Entry(number);
    if (entry.offset >= static_cast<std::int64_t>(input.size())) rewritten.insert(number);
  }
  EXPECT_EQ(rewritten, (std::set<std::int32_t>{kInfoObject, kFirstPageObject + kPages - 1}));
  EXPECT_EQ(table.Fetch(1, 0, 0).GetDict()->LookupRaw("Pages").GetRefNum(), 2);
  for (const std::int32_t page : {1, kPages}) {
    EXPECT_EQ(document.Catalog()->PageDictAt(page).GetDict()->LookupRaw("Parent").GetRefNum(), 2);
  }
  EXPECT_EQ(output.find("/Type /Pages", input.size()), std::string::npos);
}

// Stamps the last of the 25 pages of input and adds a page after them: a
// new tree over the 26 pages, every page under its leaf.
void ExpectANewTreeOverTheAddedPage(const std::string& input) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = folder.Write("pages.pdf", input);
  std::int32_t base = 0;
  {
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    base = job.Document()->Table()->Last();
    ASSERT_TRUE(job.StampPage(kPages, [](PdfWriter& writer) {
      pdfw_rect(&writer, 10, 10, 20, 20);
      pdfw_fill_stroke(&writer);
      return true;
    }));
    StampList blank;
    ASSERT_EQ(job.ApplyStamps(&blank, 2, 0), 1);
    ASSERT_TRUE(job.Close());
  }
  constexpr std::int32_t kAll = kPages + 1;
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = kAll}));
  ASSERT_EQ(ReadAll(path).compare(0, input.size(), input), 0);

  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                       nullptr);
  ASSERT_TRUE(document.Ok());
  const CrossRefTable& table = *document.Table();
  EXPECT_GE(table.Entry(1).offset, static_cast<std::int64_t>(input.size()));
  // The new tree: a root over three leaves of 10, 10 and 6 pages.
  const PdfObject pages = table.Fetch(1, 0, 0).GetDict()->LookupRaw("Pages");
  ASSERT_TRUE(pages.IsRef());
  EXPECT_GT(pages.GetRefNum(), base);
  const PdfObject root = pages.Resolve(&table, 0);
  ASSERT_TRUE(root.IsDict());
  EXPECT_EQ(root.GetDict()->Lookup("Count").GetInt64(), kAll);
  EXPECT_FALSE(root.GetDict()->Lookup("Parent").IsDict());
  const PdfObject kids = root.GetDict()->Lookup("Kids");
  ASSERT_TRUE(kids.IsArray());
  ASSERT_EQ(kids.GetArray()->Count(), 3);
  const std::int64_t counts[] = {10, 10, 6};
  for (std::int32_t i = 0; i < 3; ++i) {
    const PdfObject leaf = kids.GetArray()->Get(i);
    ASSERT_TRUE(leaf.IsDict());
    EXPECT_EQ(leaf.GetDict()->Lookup("Count").GetInt64(), counts[i]);
    EXPECT_EQ(leaf.GetDict()->Lookup("Kids").GetArray()->Count(), counts[i]);
    for (std::int32_t kid = 0; kid < counts[i]; ++kid) {
      const std::int32_t page = 10 * i + kid + 1;
      const PdfObject parent = document.Catalog()->PageDictAt(page).GetDict()->LookupRaw("Parent");
      EXPECT_EQ(parent.GetRefNum(), kids.GetArray()->ItemAt(i).GetRefNum()) << "page " << page;
      // What the old root gave, each page holds itself.
      EXPECT_TRUE(document.Catalog()->PageDictAt(page).GetDict()->Lookup("MediaBox").IsArray());
    }
  }
}

// An update that adds a page writes a new tree over every page, with
// leaves of ten, and the catalog again naming it; every page, the stamped
// one too, is written again under its leaf, also a stamped page that had
// no /Parent.
TEST(UpdateStructureTest, AnAddedPageBringsANewPageTreeAndCatalog) {
  for (const bool lastWithoutParent : {false, true}) {
    SCOPED_TRACE(lastWithoutParent ? "the stamped page has no /Parent" : "every page has one");
    ExpectANewTreeOverTheAddedPage(TwentyFivePages(lastWithoutParent));
  }
}

// A page without a media box of its own is written with the one it
// inherits, its numbers as the page-tree node that holds it writes them;
// a box the reader had to put in order, or none at all, from its values.
TEST(UpdateStructureTest, InheritedMediaBoxKeepsTheNodesNumbers) {
  struct Case {
    const char* root;    // entries of the root node
    const char* middle;  // entries of the node between root and page
    const char* written;
  };
  const Case cases[] = {
      {"/MediaBox [0 0 200 200]", "", "/MediaBox [ 0 0 200 200 ] "},
      {"/MediaBox [0 0 595.5 842]", "", "/MediaBox [ 0 0 595.5 842 ] "},
      {"/MediaBox [0.0 -10 200 200.25]", "", "/MediaBox [ 0.0 -10 200 200.25 ] "},
      {"/MediaBox [0 0 200 200]", "/MediaBox [0 0 100 150]", "/MediaBox [ 0 0 100 150 ] "},
      {"/MediaBox 7 0 R", "", "/MediaBox [ 0 0 300 300 ] "},
      {"/MediaBox [200 200 0 0]", "", "/MediaBox [ 0.0 0.0 200.0 200.0 ] "},
      {"", "", "/MediaBox [ 0.0 0.0 612.0 792.0 ] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.middle);
    TestPdfBuilder pdf;
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, std::string("<< /Type /Pages /Kids [5 0 R] /Count 1 ") + c.root + " >>");
    pdf.Stream(4, "", "0 0 m 100 100 l S");
    pdf.Object(
        5, std::string("<< /Type /Pages /Parent 2 0 R /Kids [6 0 R] /Count 1 ") + c.middle + " >>");
    pdf.Object(6, "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>");
    pdf.Object(7, "[0 0 300 300]");
    pdf.EndSection("/Root 1 0 R");
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string input = pdf.Bytes();
    const std::string path = folder.Write("box.pdf", input);
    ASSERT_TRUE(StampFirstPage(path));
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
    const std::string update = ReadAll(path).substr(input.size());
    const std::size_t page = update.find("6 0 obj ");
    ASSERT_NE(page, std::string::npos);
    const std::string pageText = update.substr(page, update.find("endobj", page) - page);
    EXPECT_NE(pageText.find(c.written), std::string::npos) << pageText;
  }
}

// A media box held far up a deep chain of nodes still keeps the node's
// numbers: the walk up the parents reaches it. The page stays at the end of
// that chain, deeper than mutool follows, in the stamped file as in the
// input.
TEST(UpdateStructureTest, InheritedMediaBoxFromFarUpADeepTree) {
  constexpr std::int32_t kNodes = 100;  // objects 100..199, each under the one before
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [100 0 R] /Count 1 /MediaBox [0 0 200 200] >>");
  pdf.Stream(4, "", "0 0 m 100 100 l S");
  for (std::int32_t i = 0; i < kNodes; ++i) {
    const std::int32_t number = 100 + i;
    const std::string parent = i == 0 ? "2" : std::to_string(number - 1);
    const std::string kid = i + 1 == kNodes ? "6" : std::to_string(number + 1);
    pdf.Object(number,
               "<< /Type /Pages /Parent " + parent + " 0 R /Kids [" + kid + " 0 R] /Count 1 >>");
  }
  pdf.Object(6, "<< /Type /Page /Parent 199 0 R /Contents 4 0 R >>");
  pdf.EndSection("/Root 1 0 R");
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = pdf.Bytes();
  const std::string path = folder.Write("deep.pdf", input);
  constexpr const char* kTooDeep = "too much recursion in tree (parents)";
  int status = -1;
  ASSERT_NE(RunCommand("mutool draw -o /dev/null '" + path + "'", &status).find(kTooDeep),
            std::string::npos);
  ASSERT_TRUE(StampFirstPage(path));
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1, .mutoolError = kTooDeep}));
  const std::string update = ReadAll(path).substr(input.size());
  std::size_t page = update.find("6 0 obj ");
  while (page != std::string::npos && page > 0 &&
         std::isdigit(static_cast<unsigned char>(update[page - 1]))) {
    page = update.find("6 0 obj ", page + 1);  // not 106 or 206
  }
  ASSERT_NE(page, std::string::npos);
  const std::string pageText = update.substr(page, update.find("endobj", page) - page);
  EXPECT_NE(pageText.find("/MediaBox [ 0 0 200 200 ] "), std::string::npos) << pageText;
}

// Pages written one after another take what they inherit from their own
// node, even when the page before took something else from another: two
// pages under the root, one under a middle node with a box and resources
// of its own, and one under the root again. In an encrypted file the strings
// of shared resources are encrypted for each page that holds them.
TEST(UpdateStructureTest, EachPageTakesWhatItsOwnNodeGives) {
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2,
             "<< /Type /Pages /Kids [10 0 R 13 0 R 5 0 R 12 0 R] /Count 4 /MediaBox [0 0 200 200] "
             "/Resources << /Font << /F1 8 0 R >> /Properties << /P (from the root) >> >> >>");
  pdf.Stream(4, "", "0 0 m 100 100 l S");
  pdf.Object(5,
             "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R] /Count 1 /MediaBox [0 0 100 150] "
             "/Resources << /ExtGState << /G 9 0 R >> /Properties << /P (from the middle) >> >> "
             ">>");
  pdf.Object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Object(9, "<< /Type /ExtGState >>");
  pdf.Object(10, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  pdf.Object(11, "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>");
  pdf.Object(12, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  pdf.Object(13, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  pdf.EndSection("/Root 1 0 R");
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string plain = folder.Write("plain.pdf", pdf.Bytes());
  const std::string encrypted = (folder / "aes.pdf").string();
  int status = -1;
  const std::string made = RunCommand(
      "qpdf --encrypt user owner 128 --use-aes=y -- '" + plain + "' '" + encrypted + "'", &status);
  ASSERT_EQ(status, 0) << made;

  struct Expected {
    PdfBox box;
    const char* property;
    const char* resource;  // a resource type the page holds
  };
  const Expected fromRoot{{0, 0, 200, 200}, "from the root", "Font"};
  const Expected fromMiddle{{0, 0, 100, 150}, "from the middle", "ExtGState"};
  for (const char* password : {static_cast<const char*>(nullptr), "user"}) {
    const std::string path = password == nullptr ? plain : encrypted;
    SCOPED_TRACE(path);
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), password, password), kStampJobOpened);
      for (std::int32_t page = 1; page <= 4; ++page) {
        ASSERT_TRUE(job.StampPage(page, [](PdfWriter& writer) {
          pdfw_rect(&writer, 10, 10, 20, 20);
          pdfw_fill_stroke(&writer);
          return true;
        }));
      }
      ASSERT_TRUE(job.Close());
    }
    ASSERT_TRUE(CheckWrittenPdf(path, {.password = password, .pages = 4}));
    const EngineString given(password != nullptr ? password : "");
    PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()),
                         password != nullptr ? &given : nullptr,
                         password != nullptr ? &given : nullptr);
    ASSERT_TRUE(document.Ok());
    const Expected* expected[] = {&fromRoot, &fromRoot, &fromMiddle, &fromRoot};
    for (std::int32_t page = 1; page <= 4; ++page) {
      SCOPED_TRACE(page);
      const Expected& want = *expected[page - 1];
      EXPECT_EQ(document.Catalog()->PageAt(page)->Attributes().media_box, want.box);
      const PdfObject own = document.Catalog()->PageDictAt(page).GetDict()->Lookup("Resources");
      ASSERT_TRUE(own.IsDict());
      EXPECT_TRUE(own.GetDict()->Lookup(want.resource).IsDict());
      const PdfObject property = own.GetDict()->Lookup("Properties").GetDict()->Lookup("P");
      ASSERT_TRUE(property.IsString());
      EXPECT_EQ(property.GetString()->View(), want.property);
    }
  }
}

// Pages that start from the same resources but draw with other fonts,
// images or none get what they drew, whatever the page before got; merged
// into an indirect font or image dictionary, every font and image of every
// page reaches it.
TEST(UpdateStructureTest, EachPageGetsTheResourcesItDrewWith) {
  struct Draw {
    const char* font;  // nullptr: no text
    bool image;
  };
  const Draw draws[] = {{"Helvetica", false}, {"Helvetica", false}, {nullptr, false},
                        {"Helvetica", true},  {"Courier", false},   {"Courier", false}};
  const auto pageCount = static_cast<std::int32_t>(std::size(draws));
  struct Case {
    const char* what;
    const char* resources;
    bool indirect;
  };
  const Case cases[] = {
      {"inline dictionaries", "<< /Font << /F1 8 0 R >> /ProcSet [/PDF] >>", false},
      {"indirect dictionaries", "<< /Font 6 0 R /XObject 7 0 R /ProcSet [/PDF] >>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string path = folder.Write(
        "uses.pdf",
        PagesUnderTheRoot(pageCount, std::string("/Resources ") + c.resources,
                          {{6, "<< /F1 8 0 R >>"},
                           {7, "<< >>"},
                           {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}}));
    std::map<std::string, std::string> names;  // font or "image" -> resource name
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      for (std::int32_t page = 1; page <= pageCount; ++page) {
        const Draw& draw = draws[page - 1];
        ASSERT_TRUE(job.StampPage(page, [&](PdfWriter& writer) {
          PdfWriter* ctx = &writer;
          const std::string prefix(pdfw_resource_prefix(ctx));
          pdfw_rect(ctx, 10, 10, 20, 20);
          pdfw_fill_stroke(ctx);
          if (draw.font != nullptr) {
            const std::int32_t font = pdfw_load_font(ctx, draw.font, "winansi", 0);
            if (font < 0) return false;
            names[draw.font] = "F" + prefix + std::to_string(font);
            pdfw_setfont(ctx, font, 12);
            pdfw_show_xy(ctx, "Stamped", 20, 60);
          }
          if (draw.image) {
            const std::string logo = std::string(TV_FIXTURES_DIR) + "/dct/baseline-420.jpg";
            const std::int32_t image = pdfw_open_image(ctx, "jpeg", logo.c_str(), "", 0);
            if (image < 0) return false;
            names["image"] =
                "I" + prefix + std::to_string(pdfw_image_slot(ctx, image)->xobjectEntry);
            pdfw_place_image(ctx, image, 50, 10, 0.1f);
            pdfw_close_image(ctx, image);
          }
          return true;
        }));
      }
      ASSERT_TRUE(job.Close());
    }
    ASSERT_TRUE(CheckWrittenPdf(path, {.pages = pageCount}));
    PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                         nullptr);
    ASSERT_TRUE(document.Ok());
    for (std::int32_t page = 1; page <= pageCount; ++page) {
      SCOPED_TRACE(page);
      const Draw& draw = draws[page - 1];
      const PdfObject own = document.Catalog()->PageDictAt(page).GetDict()->Lookup("Resources");
      ASSERT_TRUE(own.IsDict());
      const PdfObject fonts = own.GetDict()->Lookup("Font");
      const PdfObject images = own.GetDict()->Lookup("XObject");
      ASSERT_TRUE(fonts.IsDict());
      EXPECT_TRUE(fonts.GetDict()->Lookup("F1").IsDict());
      const PdfObject procSets = own.GetDict()->Lookup("ProcSet");
      ASSERT_TRUE(procSets.IsArray());
      bool text = false;
      for (std::int32_t i = 0; i < procSets.GetArray()->Count(); ++i) {
        text = text || procSets.GetArray()->ItemAt(i).IsName("Text");
      }
      EXPECT_EQ(text, draw.font != nullptr);
      if (c.indirect) {
        // One dictionary for every page, holding what all of them drew.
        for (const auto& [font, name] : names) {
          if (font == "image") continue;
          EXPECT_TRUE(fonts.GetDict()->Lookup(name).IsDict()) << font;
        }
        ASSERT_TRUE(images.IsDict());
        EXPECT_TRUE(images.GetDict()->Lookup(names["image"]).IsStream());
        continue;
      }
      for (const auto& [font, name] : names) {
        if (font == "image") continue;
        EXPECT_EQ(fonts.GetDict()->Lookup(name).IsDict(), draw.font != nullptr && font == draw.font)
            << font;
      }
      EXPECT_EQ(images.IsDict(), draw.image);
    }
  }
}

// An /XObject entry that names an object the input does not hold reads as
// null: every page that draws an image gets a dictionary of its own images
// in its place, and shows them.
TEST(UpdateStructureTest, AnXObjectEntryNamingNoObjectGivesWayToThePagesImages) {
  constexpr std::int32_t kImagePages = 3;
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = folder.Write(
      "missing.pdf", PagesUnderTheRoot(kImagePages, "/Resources << /XObject 99 0 R >>", {}));
  const ReportLog reports;
  {
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    for (std::int32_t page = 1; page <= kImagePages; ++page) {
      ASSERT_TRUE(job.StampPage(page, [](PdfWriter& writer) {
        const std::string logo = std::string(TV_FIXTURES_DIR) + "/dct/baseline-420.jpg";
        const std::int32_t image = pdfw_open_image(&writer, "jpeg", logo.c_str(), "", 0);
        if (image < 0) return false;
        pdfw_place_image(&writer, image, 50, 10, 0.1f);
        pdfw_close_image(&writer, image);
        return true;
      }));
    }
    EXPECT_TRUE(job.Close());
  }
  EXPECT_EQ(reports.Count("the page's XObject dictionary {0:d} cannot be read"), 0);
  ASSERT_TRUE(CheckWrittenPdf(path, {.pages = kImagePages}));
  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                       nullptr);
  ASSERT_TRUE(document.Ok());
  for (std::int32_t page = 1; page <= kImagePages; ++page) {
    const PdfObject resources = document.Catalog()->PageDictAt(page).GetDict()->Lookup("Resources");
    ASSERT_TRUE(resources.IsDict());
    const PdfObject images = resources.GetDict()->Lookup("XObject");
    ASSERT_TRUE(images.IsDict()) << "page " << page;
    EXPECT_EQ(images.GetDict()->Count(), 1);
    EXPECT_TRUE(images.GetDict()->ValueAt(0).Resolve(document.Table(), 0).IsStream());
  }
}

TEST(UpdateStructureTest, TemporaryNameLetters) {
  struct Row {
    std::uint64_t milliseconds;
    const char* letters;
  };
  // Five digits from the last backwards, each a letter of the alphabet at
  // (character code mod 26); a missing digit counts as a zero byte.
  const Row rows[] = {
      {1234567, "TUVXP"},
      {42, "XXXWX"},
      {(std::uint64_t{1} << 32) + 5, "XXXXV"},  // the tick count has 32 bits
      {99999, "QQQQQ"},
  };
  for (const Row& row : rows) {
    const platform::FixedClock clock(row.milliseconds, {});
    EXPECT_EQ(MakeTempFileName(clock), row.letters) << row.milliseconds;
  }
}

}  // namespace
}  // namespace tv
