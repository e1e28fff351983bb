// The raw scanner's sliding window over a file, numbers straddling a refill
// included, and the raw road's reading of an object from its offset.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/RawUpdate.h"
#include "tests/engine/writer/ContextTestSupport.h"

namespace tv {
namespace {

using testing::WriterFixture;

TEST(RawTextTest, LetterDigits) {
  char out[32] = "unchanged";
  EXPECT_EQ(pdfw_letter_digits(0, out), 0);
  EXPECT_STREQ(out, "unchanged");
  EXPECT_EQ(pdfw_letter_digits(1024, out), 1);
  EXPECT_STREQ(out, "(bace)");
  EXPECT_EQ(pdfw_letter_digits(12345, out), 1);
  EXPECT_STREQ(out, "(bcdef)");
}

// A "file" in memory behind the context's read and seek callbacks.
struct MemoryFile {
  std::string bytes;
  std::size_t position = 0;
};
MemoryFile* g_file = nullptr;

std::size_t ReadMemory(PdfWriter*, void* out, std::size_t count) {
  const std::size_t n = std::min(count, g_file->bytes.size() - g_file->position);
  std::memcpy(out, g_file->bytes.data() + g_file->position, n);
  g_file->position += n;
  return n;
}

int SeekMemory(PdfWriter*, std::int64_t offset, int whence) {
  const std::int64_t base = whence == 2   ? static_cast<std::int64_t>(g_file->bytes.size())
                            : whence == 1 ? static_cast<std::int64_t>(g_file->position)
                                          : 0;
  if (base + offset < 0 || base + offset > static_cast<std::int64_t>(g_file->bytes.size()))
    return 0;
  g_file->position = static_cast<std::size_t>(base + offset);
  return 1;
}

class RawWindowTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
    g_file = &file;
    testing::ReadInputFrom(ctx, nullptr, ReadMemory, SeekMemory);
  }
  void TearDown() override {
    testing::ReadInputFrom(ctx, nullptr, nullptr, nullptr);
    g_file = nullptr;
    WriterFixture::TearDown();
  }
  MemoryFile file;
};

TEST_F(RawWindowTest, WindowSlidesThroughTheFileAndNumbersStraddleRefills) {
  // A small window, so that refills happen inside numbers.
  ScanWindow window(8);
  file.bytes = "xref 0 7 0000000000 65535 f -123456789 end";
  EXPECT_EQ(pdfw_scan_int(ctx, window), 0);
  EXPECT_EQ(pdfw_scan_int(ctx, window), 7);
  EXPECT_EQ(pdfw_scan_int(ctx, window), 0);
  EXPECT_EQ(pdfw_scan_int(ctx, window), 65535);
  EXPECT_EQ(pdfw_scan_to_byte(ctx, window, 'f'), true);
  EXPECT_EQ(pdfw_scan_int(ctx, window), 123456789);
  EXPECT_EQ(pdfw_scan_skip_space(ctx, window), 'e');
  EXPECT_EQ(pdfw_scan_to_either(ctx, window, 'q', 'd'), 1);
  EXPECT_TRUE(pdfw_scan_advance(ctx, window));
  EXPECT_FALSE(pdfw_scan_advance(ctx, window));  // the end of the file
  EXPECT_EQ(pdfw_scan_int(ctx, window), 0);
  EXPECT_EQ(pdfw_scan_skip_space(ctx, window), -1);
}

TEST_F(RawWindowTest, CountGluedToTheFirstRowLeavesTheOffsetToRead) {
  for (std::size_t size : {kScanWindowSize, std::size_t{6}}) {
    ScanWindow window(size);
    file.bytes = "1 70000012345 00000 n";
    file.position = 0;
    EXPECT_EQ(pdfw_scan_int(ctx, window), 1);
    EXPECT_EQ(pdfw_scan_count(ctx, window), 7) << size;
    EXPECT_EQ(pdfw_scan_int(ctx, window), 12345) << size;
    EXPECT_EQ(pdfw_scan_to_delimiter(ctx, window), ' ');
  }
}

TEST_F(RawWindowTest, TokensStraddleRefills) {
  // Every window size from one byte up, so that each token is cut by a
  // refill somewhere: comments, names, strings with escapes and nesting,
  // hex strings and nested values.
  file.bytes =
      "  % a comment\n% and another\r/Name#20x (a\\)b(c)d) <41 42>"
      "<< /K [1 (]) <</N 2>>] %>>\n/L /M >> (x) end";
  for (std::size_t size = 1; size <= 40; ++size) {
    ScanWindow window(size);
    file.position = 0;
    bool kept = false;
    ASSERT_EQ(pdfw_scan_skip_blanks(ctx, window), '/') << size;
    EXPECT_EQ(pdfw_scan_name(ctx, window, 64), "Name#20x") << size;
    ASSERT_EQ(pdfw_scan_skip_blanks(ctx, window), '(') << size;
    EXPECT_EQ(pdfw_scan_string_text(ctx, window, 64, kept), "a\\)b(c)d") << size;
    EXPECT_TRUE(kept);
    ASSERT_EQ(pdfw_scan_skip_blanks(ctx, window), '<') << size;
    EXPECT_EQ(pdfw_scan_string_text(ctx, window, 3, kept), "41 ") << size;
    EXPECT_FALSE(kept);  // longer than asked for, read over all the same
    EXPECT_TRUE(pdfw_scan_skip_value(ctx, window)) << size;
    EXPECT_TRUE(pdfw_scan_skip_value(ctx, window)) << size;
    EXPECT_EQ(pdfw_scan_skip_blanks(ctx, window), 'e') << size;
    EXPECT_FALSE(pdfw_scan_skip_value(ctx, window) && pdfw_scan_skip_value(ctx, window));
  }
}

// Values skipped through a small window follow the cursor's rules; asked
// to, the skip reads a stray delimiter over as a value of its own, at any
// depth, while brackets still pair by kind and nest no deeper.
TEST_F(RawWindowTest, ValuesFollowTheCursorsRules) {
  constexpr StrayDelimiter kRefused = StrayDelimiter::kRefused;
  constexpr StrayDelimiter kReadOver = StrayDelimiter::kReadOver;
  struct Case {
    std::string text;
    StrayDelimiter stray;
    bool skipped;
    std::string rest;
  };
  const Case cases[] = {
      {"<< /A [1 2] >> rest", kRefused, true, " rest"},
      {"[ (a) <b> /c ] rest", kRefused, true, " rest"},
      {"] rest", kRefused, false, "] rest"},                // a stray closing bracket
      {"[ 1 >> ] rest", kRefused, false, ">> ] rest"},      // the other kind inside an array
      {"<< /A 1 ] >> rest", kRefused, false, "] >> rest"},  // likewise inside a dictionary
      {"<< /A (open", kRefused, false, ""},                 // the file ends first
      {std::string(64, '[') + std::string(64, ']') + " rest", kRefused, true, " rest"},
      {std::string(66, '[') + std::string(66, ']'), kRefused, false, ""},  // too deep
      {"] rest", kReadOver, true, " rest"},
      {"> > rest", kReadOver, true, " > rest"},  // one byte only
      {"{ rest", kReadOver, true, " rest"},
      {"[ 1 >> } ) ] rest", kReadOver, true, " rest"},
      {"<< /A 1 ] > >> rest", kReadOver, true, " rest"},
      {"[ << /A ] >> ] rest", kReadOver, true, " rest"},
      {std::string(66, '[') + " ) " + std::string(66, ']'), kReadOver, false, ""},
  };
  for (const auto& c : cases) {
    ScanWindow window(7);
    file.bytes = c.text;
    file.position = 0;
    EXPECT_EQ(pdfw_scan_skip_value(ctx, window, c.stray), c.skipped) << c.text;
    if (c.rest.empty()) continue;
    std::string rest;
    while (pdfw_scan_peek(ctx, window) >= 0) rest += window.block[window.pos++];
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// An object is read as the reader reads it, its text running through the
// "endobj" after its value: one inside a string, a comment or a name is
// none, a comment after "obj" is white space, and in a stream's data any
// "endobj" ends it. One whose value runs on past where the next object
// begins is given as far as its first "endobj", its value left open;
// nothing without any "endobj", or without its header.
TEST_F(RawWindowTest, AnObjectIsReadThroughTheEndobjAfterItsValue) {
  using namespace std::string_literals;
  testing::EndAsRawUpdate(ctx);
  struct Case {
    std::string object;
    std::string text;  // "-": nothing
    bool whole = true;
  };
  const std::string longString = "(" + std::string(5000, 'x') + ")";
  const Case cases[] = {
      {"3 0 obj << /Note (endobj) >> endobj", ""},
      {"3 0 obj << /Note (a (endobj) \\) endobj) >> endobj", ""},
      {"3 0 obj << % endobj\n/Type /Page >> endobj", ""},
      {"3 0 obj << /Hex <656e646f626a> /Upstream /Appendobject >> endobj", ""},
      {"3 0 obj % <</Kids [4 0 R]>>\n<< /Type /Page >>\nendobj", ""},
      {"3 0 obj << /Note (a\0b) >> endobj"s, ""},
      {"3 0 obj << /Long " + longString + " >> endobj", ""},
      {"3 0 obj << >> junk endobj", ""},
      {"3 0 obj << /Length 9 >>\nstream\n(endobj\nendstream endobj",
       "3 0 obj << /Length 9 >>\nstream\n(endobj"},
      {"3 0 obj << /Note (endobj >> endobj", "3 0 obj << /Note (endobj", false},
      {"3 0 obj << /A 1 >>", "-"},
      {"3 0 ob << >> endobj", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    file.bytes = "%PDF-1.4\n" + c.object + "\n";
    pdfw_set_parsed_offset(ctx, 3, 9);
    const std::optional<EditedText> object = pdfw_raw_load_object(ctx, 3);
    if (c.text == "-") {
      EXPECT_FALSE(object.has_value());
      continue;
    }
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->Text(), c.text.empty() ? c.object : c.text);
    EXPECT_EQ(object->Reading().ReadsWhole(object->Reading().Root()), c.whole);
  }
  EXPECT_FALSE(pdfw_raw_load_object(ctx, 4).has_value());        // offset unknown
  EXPECT_FALSE(pdfw_raw_load_object(ctx, 1 << 30).has_value());  // beyond the table
}

// A string that closes only in the next object: read on as far as the
// file goes, the object would take that object in; its text ends before
// the next object begins, its value left open.
TEST_F(RawWindowTest, AnObjectEndsBeforeTheNextOneBegins) {
  testing::EndAsRawUpdate(ctx);
  const std::string first = "3 0 obj << /Note (endobj >> endobj\n";
  file.bytes = "%PDF-1.4\n" + first + "4 0 obj (x)) >> endobj\n";
  pdfw_set_parsed_offset(ctx, 3, 9);
  // Without the table's word of where the next object begins, the object
  // is read on as the reader reads it.
  std::optional<EditedText> object = pdfw_raw_load_object(ctx, 3);
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->Text(), file.bytes.substr(9, file.bytes.size() - 10));
  EXPECT_TRUE(object->Reading().ReadsWhole(object->Reading().Root()));
  const auto second = static_cast<std::int64_t>(9 + first.size());
  pdfw_set_parsed_offset(ctx, 4, second);
  testing::PlaceObjects(ctx, static_cast<std::int64_t>(file.bytes.size()), {9, second});
  object = pdfw_raw_load_object(ctx, 3);
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->Text(), "3 0 obj << /Note (endobj");
  EXPECT_FALSE(object->Reading().ReadsWhole(object->Reading().Root()));
}

}  // namespace
}  // namespace tv
