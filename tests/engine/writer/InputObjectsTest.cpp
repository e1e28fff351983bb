// The bookkeeping of an input file's objects that an update writes again:
// offsets and generations by number, and the list of rewritten numbers,
// each once, that the update's cross-reference section names; and how the
// roads read those objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/ParsedUpdate.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::WriterFixture;

class InputObjectsTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    pdfw_reset_document(ctx);
  }

  // The listed numbers, up to the first free row.
  std::vector<std::int32_t> Listed() const {
    const std::vector<std::int32_t>& list = pdfw_update_target(ctx).rewrittenObjects;
    return {list.begin(), std::find(list.begin(), list.end(), -1)};
  }
};

TEST_F(InputObjectsTest, ModesRecordAndList) {
  pdfw_set_parsed_object(ctx, 5, 100, 2, kParsedRecordFirst);
  EXPECT_EQ(pdfw_parsed_offset(ctx, 5), 100);
  EXPECT_EQ(pdfw_parsed_generation(ctx, 5), 2);
  // The first record stays: the newest section is read first.
  pdfw_set_parsed_object(ctx, 5, 200, 3, kParsedRecordFirst);
  EXPECT_EQ(pdfw_parsed_offset(ctx, 5), 100);
  EXPECT_EQ(pdfw_parsed_generation(ctx, 5), 2);
  EXPECT_TRUE(Listed().empty());

  // Rewritten: the new offset, the generation kept when none is given.
  pdfw_set_parsed_object(ctx, 5, 300, -1, kParsedRewritten);
  EXPECT_EQ(pdfw_parsed_offset(ctx, 5), 300);
  EXPECT_EQ(pdfw_parsed_generation(ctx, 5), 2);
  EXPECT_EQ(pdfw_parsed_generation(ctx, 5), 2);
  pdfw_set_parsed_object(ctx, 5, 400, -1, kParsedRewritten);
  EXPECT_EQ(pdfw_parsed_offset(ctx, 5), 400);

  // Listed only: nothing recorded.
  pdfw_set_parsed_object(ctx, 9, 500, 0, kParsedListOnly);
  EXPECT_EQ(pdfw_parsed_offset(ctx, 9), -1);
  EXPECT_EQ(pdfw_parsed_generation(ctx, 9), 0);
  pdfw_set_parsed_object(ctx, -1, 600, 0, kParsedRewritten);  // ignored
  EXPECT_EQ(Listed(), (std::vector<std::int32_t>{5, 9}));
}

TEST_F(InputObjectsTest, TablesGrowToAMultipleOfTheirCapacity) {
  const std::size_t capacity = pdfw_parsed_rows(ctx);
  const auto number = static_cast<std::int32_t>(3 * capacity + 7);
  pdfw_set_parsed_object(ctx, number, 42, 1, kParsedRecordFirst);
  ASSERT_EQ(pdfw_parsed_rows(ctx), 4 * capacity + 1);
  EXPECT_EQ(pdfw_parsed_offset(ctx, number), 42);
  EXPECT_EQ(pdfw_parsed_generation(ctx, number), 1);
  // The rows added are free.
  std::size_t free = 0;
  for (std::size_t row = 0; row < pdfw_parsed_rows(ctx); ++row) {
    if (pdfw_parsed_offset(ctx, static_cast<std::int32_t>(row)) == -1) ++free;
  }
  EXPECT_EQ(free, 4 * capacity);
  EXPECT_EQ(pdfw_parsed_generation(ctx, number + 1000000), 0);
}

TEST_F(InputObjectsTest, TheListHoldsEveryNumberOnceAndDoublesWhenFull) {
  const std::size_t rows = pdfw_update_target(ctx).rewrittenObjects.size();
  std::vector<std::int32_t> expected;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(rows) + 3; ++i) {
    pdfw_add_unique_id(ctx, 1000 - i);
    pdfw_add_unique_id(ctx, 1000 - i);  // again: not listed twice
    pdfw_add_unique_id(ctx, 1000);
    expected.push_back(1000 - i);
  }
  EXPECT_EQ(Listed(), expected);
  EXPECT_EQ(pdfw_update_target(ctx).rewrittenObjects.size(), 2 * rows);
  // A document begun anew starts an empty list.
  pdfw_reset_document(ctx);
  EXPECT_TRUE(Listed().empty());
  pdfw_add_unique_id(ctx, 1000);
  EXPECT_EQ(Listed(), (std::vector<std::int32_t>{1000}));
}

// Shared code reads the input's objects through the context's road: a raw
// update through the raw scanner, the text as the file holds it; the update
// of a parsed document through the reader, under a header of the object's
// own number; a new document has no input and reads nothing, even where a
// raw scan would find the object.
TEST_F(InputObjectsTest, EachRoadReadsTheInputObjectsItsOwnWay) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  testing::InputUpdate input(
      (folder / "input.pdf").string(),
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /F1 5 0 R >>"});
  input.Begin(ctx);
  const std::optional<EditedText> raw4 = pdfw_input_object_loader(ctx)(4);
  ASSERT_TRUE(raw4.has_value());
  EXPECT_EQ(raw4->Text(), "4 0 obj\n<< /F1 5 0 R >>\nendobj");
  EXPECT_FALSE(pdfw_input_object_loader(ctx)(9).has_value());  // no such object
  WriterRoad* const raw = ctx->road;
  ctx->road = nullptr;  // a new document's road
  EXPECT_FALSE(pdfw_input_object_loader(ctx)(4).has_value());
  ctx->road = raw;
  input.Finish(ctx);
  ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 1}));

  const auto document = testing::OpenWritten(input.Path());
  PdfWriter* parsed = pdfw_open_parsed(*document, nullptr);
  ASSERT_NE(parsed, nullptr);
  const std::optional<EditedText> object = pdfw_input_object_loader(parsed)(4);
  ASSERT_TRUE(object.has_value());
  const std::string& text = object->Text();
  EXPECT_TRUE(text.starts_with("4 0 obj ")) << text;
  EXPECT_NE(text.find("/F1 5 0 R"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("endobj ")) << text;
  EXPECT_FALSE(pdfw_input_object_loader(parsed)(9).has_value());
  EXPECT_EQ(pdfw_finish_update(parsed, *document), 1);
}

}  // namespace
}  // namespace tv
