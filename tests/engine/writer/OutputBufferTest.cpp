// The output layer: the writer's number formatter, strings and names, the
// growing buffer, flushing, and deflated stream bodies.
#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include "WriterTestSupport.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/WriterParameters.h"
#include "tests/engine/writer/ContextTestSupport.h"

namespace tv {
namespace {

using testing::WriterFixture;

std::string Real(PdfWriter* ctx, double value) {
  char text[64];
  char* end = pdfw_format_real(ctx, text, value);
  return {text, end};
}

class FormatterTest : public WriterFixture {};

TEST_F(FormatterTest, RealsFollowTheWritersOwnRules) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.5, "1.5"},           {0.25, "0.25"},       {12.00007, "12.0001"}, {2.99996, "3"},
      {-0.00002, "0"},        {0.00004, "0"},       {40000.7, "40001"},    {-12.5, "-12.5"},
      {0.0123, "0.0123"},     {0.000014, "0"},      {0.000015, "0"},       {0.00007, "0.0001"},
      {32767.99999, "32768"},  // the rounded fraction carries into the integer part
      {32768.4, "32768"},     {-40000.5, "-40001"}, {100, "100"},          {-0.00006, "-0.0001"},
      {7.10, "7.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Real(ctx, c.value), c.text) << c.value;

  pdfw_set_value(ctx, "floatdigits", 6);
  EXPECT_EQ(Real(ctx, 0.1234567), "0.123457");
}

TEST_F(FormatterTest, HugeRealsAreReportedAndClamped) {
  Reports reports;
  EXPECT_EQ(Real(ctx, 3e9), "2147483647");
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
}

TEST_F(FormatterTest, IntegersHonourWidthFillAndRadix) {
  struct Case {
    std::int64_t value;
    int width;
    char fill;
    int radix;
    const char* text;
  };
  const Case cases[] = {
      {1234, 10, '0', 10, "0000001234"},
      {0, 5, '0', 10, "00000"},
      {0, 5, ' ', 10, "00000"},  // zero is zeros whatever the fill
      {0, 0, ' ', 10, "0"},
      {-42, 5, ' ', 10, "-   42"},  // the sign does not count
      {255, 0, ' ', 16, "FF"},
      {-1, 0, ' ', 16, "FFFFFFFF"},
      {5000000000LL, 10, '0', 10, "5000000000"},
      {INT64_MAX, 0, ' ', 10, "9223372036854775807"},
      {INT64_MIN, 0, ' ', 10, "-9223372036854775808"},
      {-1, 0, ' ', 10, "-1"},
  };
  for (const auto& c : cases) {
    char text[40];
    char* end = pdfw_format_int(text, c.value, c.width, c.fill, c.radix);
    EXPECT_EQ(std::string(text, end), c.text) << c.value;
  }
}

TEST_F(FormatterTest, DirectivesOfTheFormatter) {
  OpenInMemory();
  Reports reports;
  pdfw_printf(ctx, "%d|%05ld|%X|%lX|%f|%s|%c|%%", -7, 42, 255, 171, 0.5, "txt", 'q');
  EXPECT_EQ(Output(), "-7|00042|FF|AB|0.5|txt|q|%");
  EXPECT_TRUE(reports.codes.empty());
  // "%d" is 32-bit; "%ld" keeps 64-bit offsets whole.
  pdfw_printf(ctx, "%d %010ld", 4294967297LL, 4294967297LL);
  EXPECT_EQ(Output(), "1 4294967297");
  // Unknown directives are reported and skipped; "l" with another letter eats its argument.
  pdfw_printf(ctx, "a%qb%lzc%d%", 9, 8);
  EXPECT_EQ(Output(), "abc8");
  EXPECT_EQ(reports.codes, (std::vector<int>{kWriterErrInternal, kWriterErrInternal}));
}

TEST_F(FormatterTest, OneFormattedWriteIsCutAt1023Bytes) {
  OpenInMemory();
  const std::string longText(3000, 'x');
  pdfw_printf(ctx, "%s%d", longText.c_str(), 5);
  EXPECT_EQ(Output().size(), 1023u);
}

// Items are written in place while they surely fit and cut at the limit
// otherwise: the same text either way.
TEST_F(FormatterTest, ItemsNearTheCutAreWrittenWholeOrCut) {
  OpenInMemory();
  for (std::size_t prefix = 960; prefix <= 1023; ++prefix) {
    const std::string text(prefix, 'x');
    pdfw_printf(ctx, "%s%ld|%f|%c%%", text.c_str(), -1234567890123LL, 12.5, 'q');
    EXPECT_EQ(Output(), (text + "-1234567890123|12.5|q%").substr(0, 1023)) << prefix;
  }
}

TEST_F(FormatterTest, NumbersDoNotDependOnTheProcessLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE locale";
  OpenInMemory();
  pdfw_printf(ctx, "%f %d", 1.25, 1000000);
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(Output(), "1.25 1000000");
}

class StringsTest : public WriterFixture {};

TEST_F(StringsTest, LiteralsNamesAndTexts) {
  OpenInMemory();
  const std::string literal = "a(b)c\\\r\n";
  pdfw_put_literal(ctx, reinterpret_cast<const std::uint8_t*>(literal.data()), literal.size());
  EXPECT_EQ(Output(), "(a\\(b\\)c\\\\\\r\\n)");

  const std::string name = "A B#\xE9(x)/%";
  pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
  EXPECT_EQ(Output(), "A#20B#23#E9#28x#29#2F#25");

  pdfw_put_text(ctx, "Title");
  EXPECT_EQ(Output(), "(Title)");
  // A UTF-16 text keeps its FE FF prefix and drops its two terminating zeros.
  const char utf16[] = "\xFE\xFF\x00\x41\x00\x00";
  EXPECT_EQ(pdfw_text_size(utf16), 6u);
  EXPECT_EQ(pdfw_utf16_length(utf16), 4u);
  pdfw_put_text(ctx, utf16);
  EXPECT_EQ(Output(), std::string("(\xFE\xFF\x00\x41)", 6));
  EXPECT_EQ(pdfw_text_size("abc"), 4u);
  EXPECT_EQ(pdfw_text_size(""), 1u);

  auto copy = pdfw_strdup(ctx, utf16);
  ASSERT_TRUE(copy);
  EXPECT_EQ(std::memcmp(copy.get(), utf16, 7), 0);
  EXPECT_FALSE(pdfw_strdup(ctx, nullptr));
}

class BufferTest : public WriterFixture {};

TEST_F(BufferTest, GrowsByDoublingAndCountsEveryByte) {
  OpenInMemory();
  const std::vector<std::uint8_t> data(70000, 'z');
  EXPECT_EQ(pdfw_write(ctx, data.data(), data.size()), data.size());
  EXPECT_EQ(pdfw_output_capacity(ctx), 131072u);
  EXPECT_EQ(pdfw_tell(ctx), kHeaderLength + 70000);  // the header was taken, and counts
  EXPECT_EQ(pdfw_write(nullptr, data.data(), 1), 0u);
}

TEST_F(BufferTest, PiecesAcrossTheBufferEndArriveWholeAndInOrder) {
  OpenInMemory();
  Output();
  std::string written;
  for (std::size_t i = 0; written.size() < 3 * kOutputInitialSize; ++i) {
    const std::string piece(i % 97, static_cast<char>('a' + i % 26));
    pdfw_puts(ctx, piece);
    written += piece;
  }
  EXPECT_EQ(Output(), written);
}

TEST_F(BufferTest, InMemoryOutputStaysUntilFetchedAndDeletingUnfetchedIsReported) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  EXPECT_EQ(pdfw_has_unfetched_output(ctx), 1);
  Reports reports;
  pdfw_delete(ctx);
  ctx = nullptr;
  // A document still open, and output never fetched.
  EXPECT_EQ(reports.codes, (std::vector<int>{kWriterErrNesting, kWriterErrNesting}));
}

// The write callback of a file that fills up after a few bytes.
std::size_t ShortWrite(PdfWriter*, const void*, std::size_t count) { return count / 2; }

TEST_F(BufferTest, AShortWriteIsReportedAndTheOutputDropped) {
  OpenInMemory();
  testing::WriteThrough(ctx, ShortWrite);
  pdfw_puts(ctx, "0123456789");
  Reports reports;
  pdfw_flush(ctx);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
  pdfw_puts(ctx, "more");  // must not touch the released storage
  pdfw_flush(ctx);
  testing::WriteThrough(ctx, nullptr);
}

TEST_F(BufferTest, DeflatedBodiesInflateToWhatWasWritten) {
  OpenInMemory();
  std::string plain;
  for (int i = 0; i < 5000; ++i) plain += std::to_string(i * 7919 % 1000) + " 0 m ";
  pdfw_compress_begin(ctx, 1, 0);
  // In pieces, as content operators are written.
  for (std::size_t at = 0; at < plain.size(); at += 777)
    pdfw_puts(ctx, std::string_view(plain).substr(at, 777));
  pdfw_compress_end(ctx);
  const std::string body = Output();
  EXPECT_LT(body.size(), plain.size());
  std::string inflated(plain.size() + 16, '\0');
  uLongf length = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                       reinterpret_cast<const Bytef*>(body.data()), body.size()),
            Z_OK);
  inflated.resize(length);
  EXPECT_EQ(inflated, plain);
}

TEST_F(BufferTest, IntegersWrittenDirectlyReadAsTheFormatterWritesThem) {
  OpenInMemory();
  for (const std::int64_t value :
       {std::int64_t{0}, std::int64_t{7}, std::int64_t{-42}, std::int64_t{99999},
        std::int64_t{4294967296}, std::int64_t{-9000000000}}) {
    pdfw_printf(ctx, "obj %ld R|%05ld n|%010ld\r", value, value, value);
    const std::string formatted = Output();
    pdfw_put_int(ctx, value, " R|", 0, ' ', "obj ");
    pdfw_put_int(ctx, value, " n|", 5, '0');
    pdfw_put_int(ctx, value, "\r", 10, '0');
    EXPECT_EQ(Output(), formatted) << value;
  }
}

// An integer is made in the buffer when it surely fits; at the buffer's
// end, in a held body, or with a head too long to keep whole it takes the
// long way. The bytes are the same.
TEST_F(BufferTest, IntegersAtTheBufferEndInBodiesAndCutReadTheSame) {
  OpenInMemory();
  // Written in place from 38 free bytes on; below, the buffer grows first.
  for (const std::size_t room : {48, 39, 38, 37, 0}) {
    const std::string filler(pdfw_output_room(ctx) - room, '.');
    pdfw_puts(ctx, filler);
    pdfw_put_int(ctx, -1234567, " R", 10, '0', "obj ");
    EXPECT_EQ(Output(), filler + "obj -0001234567 R") << room;
  }
  pdfw_compress_begin(ctx, 1, 0);
  pdfw_put_int(ctx, 4227, " 0 obj ");
  pdfw_compress_end(ctx);
  const std::string body = Output();
  std::string inflated(64, '\0');
  uLongf length = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                       reinterpret_cast<const Bytef*>(body.data()), body.size()),
            Z_OK);
  EXPECT_EQ(inflated.substr(0, length), "4227 0 obj ");
  // One integer write is cut at the formatter's 1024 bytes.
  const std::string head(2000, 'h');
  pdfw_put_int(ctx, 5, std::string(2000, 't'), 0, ' ', head);
  const std::string cut = Output();
  ASSERT_EQ(cut.size(), 1024u);
  EXPECT_EQ(cut.substr(988, 4), "hhhh");
  EXPECT_EQ(cut.substr(992, 3), "5tt");
}

TEST_F(BufferTest, CompressionLevelZeroWritesBodiesAsTheyAre) {
  pdfw_set_value(ctx, "compress", 0);
  OpenInMemory();
  pdfw_compress_begin(ctx, 1, 0);
  pdfw_puts(ctx, "0 0 m 10 10 l S ");
  pdfw_compress_end(ctx);
  EXPECT_EQ(Output(), "0 0 m 10 10 l S ");
}

}  // namespace
}  // namespace tv
