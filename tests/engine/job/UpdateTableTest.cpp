// Stamping files through the update of a parsed document: every row is
// stamped on its first page and on all its pages with one fixed drawing (an
// underlay box, and an overlay of a box, a line of text and a picture). The
// result must open in our reader with the same passwords, pass qpdf and
// mutool, keep the input as a byte prefix, and hold the new streams around
// the old content in their order: "q", underlays, the old content, "Q",
// overlays, an empty last stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/images/ImageSlots.h"
#include "tests/engine/job/UpdateInputs.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ReadAll;

constexpr char kUnderlayMark[] = "0.8 g";

// What the fixed drawing put into the resources of the last page it drew.
struct DrawnNames {
  std::string font;
  std::string image;
};

// The fixed drawing of every row.
bool DrawFixedStamp(PdfWriter& writer, DrawnNames& names) {
  PdfWriter* ctx = &writer;
  const std::int32_t font = pdfw_load_font(ctx, "Helvetica", "winansi", 0);
  const std::string logo = std::string(TV_FIXTURES_DIR) + "/dct/baseline-420.jpg";
  const std::int32_t image = pdfw_open_image(ctx, "jpeg", logo.c_str(), "", 0);
  if (font < 0 || image < 0) return false;
  names.font = "F" + std::string(pdfw_resource_prefix(ctx)) + std::to_string(font);
  names.image = "I" + std::string(pdfw_resource_prefix(ctx)) +
                std::to_string(pdfw_image_slot(ctx, image)->xobjectEntry);
  // Overlay, in the stream the page update left open.
  pdfw_set_rgb_color(ctx, kColorFill, 1, 0, 0);
  pdfw_rect(ctx, 10, 10, 30, 20);
  pdfw_fill_stroke(ctx);
  pdfw_setfont(ctx, font, 12);
  pdfw_show_xy(ctx, "Stamped (1)", 20, 60);
  pdfw_place_image(ctx, image, 50, 10, 0.1f);
  pdfw_close_image(ctx, image);
  pdfw_add_weblink(ctx, 10, 10, 40, 30, "https://example.org/stamped");
  // Underlay, in a stream of its own placed before the old content.
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);
  const std::size_t streams = pdfw_content_stream_count(ctx);
  pdfw_set_stream_layer(ctx, streams - 1, streams, 1);
  pdfw_set_gray_color(ctx, kColorFill, 0.8f);
  pdfw_rect(ctx, 0, 0, 40, 40);
  pdfw_fill_stroke(ctx);
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);  // the last stream, empty
  return true;
}

struct ContentRef {
  std::int32_t number = 0;
  std::int32_t generation = 0;
  bool operator==(const ContentRef&) const = default;
};

// The references a page's /Contents names, an indirect array's included.
std::vector<ContentRef> ContentRefs(const PdfDocument& document, std::int32_t page) {
  std::vector<ContentRef> refs;
  const PdfObject dict = document.Catalog()->PageDictAt(page);
  if (!dict.IsDict()) return refs;
  PdfObject contents = dict.GetDict()->LookupRaw("Contents");
  if (contents.IsRef()) {
    const PdfObject resolved = contents.Resolve(document.Table(), 0);
    if (!resolved.IsArray()) return {{contents.GetRefNum(), contents.GetRefGen()}};
    contents = resolved;
  }
  if (!contents.IsArray()) return refs;
  for (std::int32_t i = 0; i < contents.GetArray()->Count(); ++i) {
    const PdfObject& item = contents.GetArray()->ItemAt(i);
    if (item.IsRef()) refs.push_back({item.GetRefNum(), item.GetRefGen()});
  }
  return refs;
}

std::string Decoded(const PdfDocument& document, const ContentRef& ref) {
  const PdfObject stream = document.Table()->Fetch(ref.number, ref.generation, 0);
  if (!stream.IsStream()) return "<no stream>";
  DataStream* data = stream.GetStream();
  data->Reset();
  std::string text;
  for (int c; (c = data->GetChar()) != -1;) text += static_cast<char>(c);
  data->Close();
  return text;
}

// The annotations of a page: its /Annots array's elements, resolved.
std::vector<PdfObject> Annotations(const PdfDocument& document, std::int32_t page) {
  std::vector<PdfObject> annots;
  const PdfObject dict = document.Catalog()->PageDictAt(page);
  if (!dict.IsDict()) return annots;
  const PdfObject array = dict.GetDict()->Lookup("Annots");
  if (!array.IsArray()) return annots;
  for (std::int32_t i = 0; i < array.GetArray()->Count(); ++i) {
    annots.push_back(array.GetArray()->Get(i));
  }
  return annots;
}

// The Info entries as text: strings by their bytes, names by name.
std::map<std::string, std::string> InfoEntries(const PdfDocument& document) {
  std::map<std::string, std::string> entries;
  const PdfObject info = document.Table()->Trailer().GetDict()->Lookup("Info");
  if (!info.IsDict()) return entries;
  const PdfDict& dict = *info.GetDict();
  for (std::int32_t i = 0; i < dict.Count(); ++i) {
    const PdfObject value = dict.GetValue(i);
    if (value.IsString()) entries[std::string(dict.GetKey(i))] = std::string(value.GetString()->View());
    if (value.IsName()) entries[std::string(dict.GetKey(i))] = std::string("/") + value.GetName();
  }
  return entries;
}

bool HasKey(const PdfObject& dict, const char* key) {
  return dict.IsDict() && dict.GetDict()->Find(key) != nullptr;
}

struct Opened {
  explicit Opened(const std::string& path, const char* password)
      : owner(password != nullptr ? password : ""),
        document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()),
                 password != nullptr ? &owner : nullptr, password != nullptr ? &owner : nullptr) {}
  EngineString owner;
  PdfDocument document;
};

void CheckStampedPage(const PdfDocument& output, std::int32_t page,
                      const std::vector<ContentRef>& old, std::size_t oldAnnotations,
                      const DrawnNames& names) {
  SCOPED_TRACE("page " + std::to_string(page));
  // The overlay may take more than one stream: opening a picture on a page
  // ends the stream it interrupts.
  const std::vector<ContentRef> refs = ContentRefs(output, page);
  ASSERT_GE(refs.size(), old.size() + 5);
  EXPECT_EQ(Decoded(output, refs[0]), "q ");
  EXPECT_NE(Decoded(output, refs[1]).find(kUnderlayMark), std::string::npos);
  EXPECT_EQ(std::vector<ContentRef>(refs.begin() + 2, refs.begin() + 2 + old.size()), old);
  EXPECT_EQ(Decoded(output, refs[old.size() + 2]), "\nQ ");
  std::string overlay;
  for (std::size_t i = old.size() + 3; i + 1 < refs.size(); ++i)
    overlay += Decoded(output, refs[i]);
  EXPECT_NE(overlay.find("(Stamped \\(1\\))Tj"), std::string::npos) << overlay;
  EXPECT_NE(overlay.find("/" + names.image + " Do"), std::string::npos) << overlay;
  EXPECT_EQ(overlay.find(kUnderlayMark), std::string::npos) << overlay;
  EXPECT_EQ(Decoded(output, refs.back()), "");
  const PdfObject& resources = output.Catalog()->PageAt(page)->Attributes().resources;
  ASSERT_TRUE(resources.IsDict());
  EXPECT_TRUE(HasKey(resources.GetDict()->Lookup("Font"), names.font.c_str()));
  EXPECT_TRUE(HasKey(resources.GetDict()->Lookup("XObject"), names.image.c_str()));
  const std::vector<PdfObject> annots = Annotations(output, page);
  ASSERT_EQ(annots.size(), oldAnnotations + 1);
  ASSERT_TRUE(annots.back().IsDict());
  EXPECT_TRUE(annots.back().GetDict()->Lookup("Subtype").IsName("Link"));
}

struct UpdateRow {
  const char* name;
  std::string input;  // the file's bytes
  const char* password = nullptr;
};

std::string Fixture(const std::string& name) {
  return ReadAll(std::string(TV_FIXTURES_DIR) + "/" + name);
}

std::vector<UpdateRow> Rows() {
  return {
      {"page_tree_levels", Fixture("pdf/page-tree-levels.pdf")},
      {"incremental", Fixture("pdf/incremental.pdf")},
      {"hybrid", Fixture("pdf/hybrid.pdf")},
      {"stream_over_classic", Fixture("pdf/stream-over-classic.pdf")},
      {"contents_absent", test::ContentsVariants("")},
      {"contents_reference", test::ContentsVariants("/Contents 4 0 R")},
      {"contents_array", test::ContentsVariants("/Contents [4 0 R 6 0 R]")},
      {"contents_indirect_array", test::ContentsVariants("/Contents 7 0 R")},
      {"contents_null", test::ContentsVariants("/Contents null")},
      {"shared_indirect_resources", test::SharedIndirectResources()},
      {"generation_2", test::GenerationTwo()},
      {"direct_annotations", test::DirectAnnotations()},
      {"utf16_info", test::Utf16Info()},
      {"no_info", test::WithoutInfo()},
      {"page_inserted_at_2", test::PageInsertedAtTwo()},
      {"rc4_40", Fixture("encrypted/rc4-40.pdf"), "user"},
      {"rc4_128", Fixture("encrypted/rc4-128.pdf"), "user"},
      {"aes_128", Fixture("encrypted/aes-128.pdf"), "user"},
      {"aes_256_r5", Fixture("encrypted/aes-256-r5.pdf"), "user"},
  };
}

class UpdateTableTest : public ::testing::TestWithParam<UpdateRow> {};

void StampAndCheck(const UpdateRow& row, bool allPages) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = folder.Write(std::string(row.name) + ".pdf", row.input);

  std::int32_t pages = 0;
  std::vector<std::vector<ContentRef>> old;
  std::vector<std::size_t> oldAnnotations;
  std::map<std::string, std::string> oldInfo;
  {
    Opened input(path, row.password);
    ASSERT_TRUE(input.document.Ok());
    pages = input.document.PageCount();
    for (std::int32_t page = 1; page <= pages; ++page) {
      old.push_back(ContentRefs(input.document, page));
      oldAnnotations.push_back(Annotations(input.document, page).size());
    }
    oldInfo = InfoEntries(input.document);
  }

  DrawnNames names;
  {
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), row.password, row.password), kStampJobOpened);
    ASSERT_EQ(job.GetPageCount(), pages);
    for (std::int32_t page = 1; page <= (allPages ? pages : 1); ++page) {
      ASSERT_TRUE(job.StampPage(page, [&](PdfWriter& w) { return DrawFixedStamp(w, names); }));
    }
    ASSERT_TRUE(job.Close());
  }

  EXPECT_TRUE(CheckWrittenPdf(path, {.password = row.password, .pages = pages}));
  const std::string output = ReadAll(path);
  ASSERT_GT(output.size(), row.input.size());
  EXPECT_EQ(output.compare(0, row.input.size(), row.input), 0) << "the input is not kept";

  Opened stamped(path, row.password);
  ASSERT_TRUE(stamped.document.Ok());
  for (std::int32_t page = 1; page <= pages; ++page) {
    const auto index = static_cast<std::size_t>(page - 1);
    if (allPages || page == 1) {
      CheckStampedPage(stamped.document, page, old[index], oldAnnotations[index], names);
    } else {
      EXPECT_EQ(ContentRefs(stamped.document, page), old[index]);
    }
  }
  // Info keeps every entry as it was but the date of this change; one the
  // input did not have gets a producer and a creation date.
  std::map<std::string, std::string> info = InfoEntries(stamped.document);
  EXPECT_TRUE(info["ModDate"].starts_with("D:")) << info["ModDate"];
  info.erase("ModDate");
  oldInfo.erase("ModDate");
  if (oldInfo.empty()) {
    EXPECT_TRUE(info.contains("Producer"));
    EXPECT_TRUE(info.contains("CreationDate"));
  } else {
    for (const auto& [key, value] : oldInfo) EXPECT_EQ(info[key], value) << key;
  }
}

TEST_P(UpdateTableTest, FirstPageStamped) { StampAndCheck(GetParam(), false); }

TEST_P(UpdateTableTest, EveryPageStamped) { StampAndCheck(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Inputs, UpdateTableTest, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<UpdateRow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tv
