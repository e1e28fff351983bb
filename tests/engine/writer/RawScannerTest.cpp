// The raw scanner: searches that stop at "endobj", number readers, bracket
// matching, key values (also through the parsed file), and the sliding window
// over a file, numbers straddling a refill included.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/reader/PdfTextCursor.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/RawScanner.h"
#include "tests/engine/writer/ContextTestSupport.h"

namespace tv {
namespace {

using testing::WriterFixture;

// An entry is found by its key alone: a name that is a value, a name inside
// a value or a string, and a key of another case are not it.
TEST(RawTextTest, AnEntryIsFoundByItsKeyExactly) {
  struct Case {
    std::string text;
    const char* key;
    std::string value;  // the value found; "-" for none
  };
  const Case cases[] = {
      {"5 0 obj <</Type /XObject /XObject <</I0 3 0 R>> >> endobj", "/XObject", "<</I0 3 0 R>>"},
      {"<< /Note /Contents /Contents 4 0 R >>", "/Contents", "4 0 R"},
      {"<< /xobject << >> >>", "/XObject", "-"},
      {"<< /X#4Fbject 7 0 R >>", "/XObject", "7 0 R"},
      {"<< /A << /Font 1 >> /B [/Font] /C (/Font 2) >>", "/Font", "-"},
      {"<< /Note (endobj >>) % /Font 3\n /Font 9 0 R >>", "/Font", "9 0 R"},
      {"<< /Font 1 0 R /Font 2 0 R >>", "/Font", "1 0 R"},  // the first, as the reader takes it
      {"<< /Font >>", "/Font", ""},
      {"<< /LENGTH 12 /Length 3 >>", "/Length", "3"},
      {"<< /A [1 >> /Font 2 >>", "/Font", "-"},  // nothing after a value that does not end
      {"5 0 obj <</Other 1>> endobj <</Resources 7 0 R>>", "/Resources", "-"},
  };
  for (const Case& c : cases) {
    const std::optional<PdfTextEntry> entry = pdfw_find_entry(c.text, c.key);
    const std::string found =
        entry ? c.text.substr(entry->value, entry->end - entry->value) : std::string("-");
    EXPECT_EQ(found, c.value) << c.text;
  }
}

// An object's "endobj" is one outside its strings and comments, found the
// same however its text comes in; in a stream's data any "endobj" ends it.
// An object whose own does not come within its extent (up to the next
// object) ends at the first "endobj" its open string or comment holds.
TEST(RawTextTest, TheObjectEndIsNoEndobjInsideAStringOrComment) {
  struct Case {
    std::string text;
    std::size_t extent;
    std::size_t end;
  };
  const std::size_t all = std::string::npos;
  const Case cases[] = {
      {"3 0 obj << /Note (endobj) >> endobj", all, 29},
      {"3 0 obj << /Note (a (endobj) \\) endobj) >> ENDOBJ", all, 43},
      {"3 0 obj << /Note (a \\) b) >> endobj", all, 29},
      {"3 0 obj << % endobj\n/Type /Page >> endobj", all, 35},
      {"3 0 obj << /Note <656e646f626a> /Hex <endobj> >> endobj", all, 49},
      {"4 0 obj << /Length 9 >>\nstream\n(endobj\nendstream endobj", all, 32},
      // A string that never closes, or closes in the next object.
      {"3 0 obj << /Note (endobj >> endobj", all, 18},
      {"3 0 obj << /Note (endobj >> endobj 4 0 obj (x)) >> endobj", 35, 18},
      {"3 0 obj << /Note (endobj >> endobj 4 0 obj (x)) >> endobj", all, 51},
      {"3 0 obj << /Note (endobj) >> endobj", 35, 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ObjectEndSearch(c.extent).Find(c.text, true), c.end) << c.text;
    ObjectEndSearch pieces(c.extent);
    std::size_t found = all;
    for (std::size_t size = 1; size <= c.text.size() && found == all; ++size) {
      found = pieces.Find(std::string_view(c.text).substr(0, size), size == c.text.size());
    }
    EXPECT_EQ(found, c.end) << c.text;
    EXPECT_EQ(pdfw_copy_object_text(c.text, 0, c.extent), c.text.substr(0, c.end + 6)) << c.text;
  }
}

TEST(RawTextTest, ScanUntilReportsWordStopWordOrEnd) {
  const std::string text = "abc /Pages 3 0 R endobj";
  std::size_t pos = 0;
  EXPECT_EQ(pdfw_scan_until(text, pos, "/pages", "endobj"), 0);
  EXPECT_EQ(pos, 4u);
  pos = 0;
  EXPECT_EQ(pdfw_scan_until(text, pos, "/Kids", "endobj"), -2);
  pos = 0;
  EXPECT_EQ(pdfw_scan_until(text, pos, "/Kids", "nothing"), -1);
}

TEST(RawTextTest, NumbersLoseTheirSignAndSkipFractions) {
  struct Case {
    std::string text;
    std::int64_t value;
    std::string rest;
  };
  const Case cases[] = {
      {"-12 x", 12, " x"},
      {"/W 3.75 y", 3, " y"},
      {"none", 0, ""},
      {"99999999999999999999999 z", 999999999999999999, " z"},  // capped, still skipped
  };
  for (const auto& c : cases) {
    std::size_t pos = 0;
    EXPECT_EQ(pdfw_text_number(c.text, pos), c.value) << c.text;
    EXPECT_EQ(c.text.substr(pos), c.rest);
  }
}

TEST(RawTextTest, SpacesAndDelimiters) {
  const std::string text = "  \r\n/Name/Next";
  std::size_t pos = 0;
  pdfw_text_skip_space(text, pos);
  EXPECT_EQ(pos, 4u);
  ++pos;
  pdfw_text_to_delimiter(text, pos);
  EXPECT_EQ(text.substr(pos), "/Next");
  pos = text.size() + 3;  // past the end: left alone
  pdfw_text_skip_space(text, pos);
  pdfw_text_to_delimiter(text, pos);
  EXPECT_EQ(pos, text.size() + 3);
}

TEST(RawTextTest, TokensEndAtEveryPdfDelimiterAndWhiteSpace) {
  for (const std::string& rest : std::initializer_list<std::string>{
           "(x)", ")", "%c", "{", "}", "<", ">", "[", "]", "/N", std::string(1, '\0'), "\f"}) {
    const std::string text = "null" + rest;
    std::size_t pos = 0;
    pdfw_text_to_delimiter(text, pos);
    EXPECT_EQ(pos, 4u) << rest;
  }
  const std::string spaced = std::string("\0\t\f 7", 5);
  std::size_t pos = 0;
  pdfw_text_skip_space(spaced, pos);
  EXPECT_EQ(spaced.substr(pos), "7");
}

TEST(RawTextTest, BracketsMatchTheOuterPair) {
  std::size_t end = 0;
  const std::string dict = "<</A <</B 1>> /C [1 2] >> trailing";
  ASSERT_EQ(pdfw_match_brackets(dict, "<<", ">>", end), 1);
  EXPECT_EQ(dict.substr(0, end), "<</A <</B 1>> /C [1 2] >>");
  const std::string array = "[ [1] [2 [3]] ] x";
  ASSERT_EQ(pdfw_match_brackets(array, "[", "]", end), 1);
  EXPECT_EQ(array.substr(end), " x");
  EXPECT_EQ(pdfw_match_brackets("<</A <</B>>", "<<", ">>", end), 0);  // never closed
  EXPECT_EQ(pdfw_match_brackets("plain", "<<", ">>", end), 1);        // nothing opened
  EXPECT_EQ(end, 5u);
}

TEST(RawTextTest, CopyObjectTextThroughEndobj) {
  const std::string text = "junk 4 0 obj <<>> endobj 5 0 obj";
  EXPECT_EQ(pdfw_copy_object_text(text, 5), "4 0 obj <<>> endobj");
  EXPECT_EQ(pdfw_copy_object_text("4 0 obj <<>>", 0), "4 0 obj <<>>");  // no endobj: to the end
  std::size_t length = 12;
  // "endobj" lies beyond the 12 bytes after the cursor: they are copied.
  EXPECT_EQ(pdfw_copy_object_text_bounded(text, 5, length), "4 0 obj <<>>");
  EXPECT_EQ(length, 12u);
  length = 40;
  EXPECT_EQ(pdfw_copy_object_text_bounded(text, 5, length), "4 0 obj <<>> endobj");
}

// The numbers an object text's references name: strings, names and
// comments hold none, a string that never closes ends the search, and a
// dictionary's brackets are no hex string.
TEST(RawTextTest, ReferenceNumbers) {
  struct Row {
    const char* text;
    std::vector<std::int64_t> numbers;
  };
  const Row rows[] = {
      {"3 0 obj\n<< /A 5 0 R /B [6 0 R 7 1 R] >>\nendobj", {5, 6, 7}},
      {"<</A 13 0 R/B<</C 14 0 R>>>>", {13, 14}},
      {"<< /S (8 0 R) /H <9 0 R> /N /10 % 11 0 R\n 12 0 R >>", {12}},
      {"<< /Zero 0 0 R /Sign -4 0 R /Twice 4 0 0 R >>", {}},
      {"<< /A (open 14 0 R >> 15 0 R", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(pdfw_text_reference_numbers(row.text), row.numbers);
  }
}

// Where a value ends and whether it closes in its object ("endobj" last):
// a NUL ends any value but a string, so a dictionary or array holding one
// does not close; a string holds it, and one that never closes runs on.
TEST(RawTextTest, ValueEndsAndValuesThatCloseInTheirObject) {
  struct Row {
    std::string text;  // the value at 0, then "endobj"
    std::size_t end;   // npos: no end
    bool closes;
  };
  constexpr std::size_t kNone = std::string_view::npos;
  using namespace std::string_literals;
  const Row rows[] = {
      {"[1 2] 3 endobj", 5, true},
      {"<< /A [1] >> endobj", 12, true},
      {"12\0 3 endobj"s, 2, true},
      {"\0 12 endobj"s, 1, true},
      {"[1 \0 2] endobj"s, kNone, false},
      {"<< /A 1 \0 >> endobj"s, kNone, false},
      {"(a\0b) endobj"s, 5, true},
      {"[1 2 endobj", kNone, false},
      {"(open endobj", 5, false},
      {"(x) endobj", 3, true},
      // Only brackets of the value's own kind end it; readers pair both
      // kinds, so one left open, or closed by the other kind, runs on.
      {"<< /A [1 >> endobj", 11, false},
      {"[1 << /A 2 ] >> endobj", 12, false},
      {"<< /A [1 << /B (]) >> 2] >> endobj", 27, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(pdfw_text_value_end(row.text, 0), row.end);
    EXPECT_EQ(pdfw_value_closes_in_object(row.text, 0), row.closes);
  }
}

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

TEST_F(RawWindowTest, KeyValueDirectOrThroughAReference) {
  testing::EndAsRawUpdate(ctx);  // the road that reads its input through the window
  file.bytes = "%PDF-1.4\n7 0 obj <</Font <</F1 9 0 R>> >> endobj 8 0 obj";
  pdfw_set_parsed_offset(ctx, 7, 9);
  std::string out;
  ASSERT_EQ(pdfw_scan_key_value(ctx, "3 0 obj <</Resources 7 0 R>> endobj", out, "/Resources"), 1);
  EXPECT_EQ(out, "7 0 obj <</Font <</F1 9 0 R>> >> endobj");
  ASSERT_EQ(pdfw_scan_key_value(ctx, "<</Resources <</A [1]>> >>", out, "/Resources"), 1);
  EXPECT_EQ(out, "<</A [1]>>");
  ASSERT_EQ(pdfw_scan_key_value(ctx, "<</Kids [1 0 R [2]] >>", out, "/Kids"), 1);
  EXPECT_EQ(out, "[1 0 R [2]]");
  EXPECT_EQ(pdfw_scan_key_value(ctx, "<</Other 1>> endobj /Resources 7 0 R", out, "/Resources"), 0);
  // A reference to an object the parsed file does not have.
  EXPECT_EQ(pdfw_scan_key_value(ctx, "<</Resources 99999 0 R>>", out, "/Resources"), 0);
}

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
    if (c.stray == kRefused) {
      EXPECT_EQ(PdfTextCursor(c.text).SkipValue(), c.skipped) << c.text;  // the same rules
    }
    if (c.rest.empty()) continue;
    std::string rest;
    while (pdfw_scan_peek(ctx, window) >= 0) rest += window.block[window.pos++];
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST_F(RawWindowTest, LoadObjectSeeksToItsOffset) {
  file.bytes = "%PDF-1.4\n2 0 obj (two) endobj";
  pdfw_set_parsed_offset(ctx, 2, 9);
  ScanWindow window;
  ASSERT_TRUE(pdfw_scan_load_object(ctx, window, 2));
  EXPECT_EQ(window.Loaded(), "2 0 obj (two) endobj");
  ASSERT_TRUE(pdfw_scan_load(ctx, window, 0));
  EXPECT_EQ(window.count, file.bytes.size());
  EXPECT_FALSE(pdfw_scan_load_object(ctx, window, 3));        // offset unknown
  EXPECT_FALSE(pdfw_scan_load_object(ctx, window, 1 << 30));  // beyond the table
}

}  // namespace
}  // namespace tv
