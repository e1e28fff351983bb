#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/ObjectLexer.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/streams/SourceStream.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::Bytes;
using test::MemoryStream;

// Every token of the text, each as it dumps, and the messages reported.
struct Scan {
  std::vector<std::string> tokens;
  std::vector<std::string> reports;
};

// With positions, each token is followed by where the lexer stands after it.
Scan ScanStream(StreamPtr stream, bool positions = false) {
  Scan scan;
  ScopedEngineErrorObserver observer(
      [&](const EngineErrorRecord& record) { scan.reports.emplace_back(record.message); });
  ObjectLexer lexer(nullptr, std::move(stream));
  for (PdfObject token = lexer.GetToken(); !token.IsEof(); token = lexer.GetToken()) {
    std::string dumped = std::string(token.TypeName()) + ":";
    if (token.IsString()) {
      dumped += token.GetString()->View();
    } else {
      token.DumpTo(dumped);
    }
    if (positions) dumped += "@" + std::to_string(lexer.Position());
    scan.tokens.push_back(dumped);
  }
  return scan;
}

Scan ScanAll(const std::string& text) { return ScanStream(MemoryStream(text)); }

struct Case {
  const char* input;
  std::vector<std::string> tokens;
  std::vector<std::string> reports;
};

TEST(ObjectLexerTest, Tokens) {
  const std::vector<Case> cases = {
      // literal strings
      {"(a(b)c)", {"string:a(b)c"}, {}},
      {"(a\\)b)", {"string:a)b"}, {}},
      {"(ab\\\ncd)", {"string:abcd"}, {}},
      {"(ab\\\r\ncd)", {"string:abcd"}, {}},
      {"(\\101\\60x)", {"string:A0x"}, {}},
      {"(\\777\\n\\t\\q)", {"string:\xFF\n\tq"}, {}},
      {"(open", {"string:open"}, {"Unterminated string"}},
      // hexadecimal strings
      {"<48 65 6C6C 6F>", {"string:Hello"}, {}},
      {"<414>", {"string:A@"}, {}},
      {"<4G>", {"string:@"}, {"Illegal character <{0:02x}> in hex string"}},
      {"<41", {"string:A"}, {"Unterminated hex string"}},
      // names
      {"/A#42C", {"name:/ABC"}, {}},
      // A '#' without two hexadecimal digits stays in the name, and white
      // space or a delimiter after it still ends the name.
      {"/A#4 ", {"name:/A#4"}, {"Illegal digit in hex char in name"}},
      {"/A#4 x", {"name:/A#4", "cmd:x"}, {"Illegal digit in hex char in name"}},
      {"/Im#1 7 0 R",
       {"name:/Im#1", "integer:7", "integer:0", "cmd:R"},
       {"Illegal digit in hex char in name"}},
      {"/A#4/B", {"name:/A#4", "name:/B"}, {"Illegal digit in hex char in name"}},
      {"/A#4]", {"name:/A#4", "cmd:]"}, {"Illegal digit in hex char in name"}},
      {"/A#", {"name:/A#"}, {}},
      {"/A# 1", {"name:/A#", "integer:1"}, {}},
      {"/A#>>", {"name:/A#", "cmd:>>"}, {}},
      {"/A##41", {"name:/A#A"}, {}},
      {"/A#4G", {"name:/A#4G"}, {"Illegal digit in hex char in name"}},
      {"/A#ZZ", {"name:/A#ZZ"}, {}},
      {"/ ", {"name:/"}, {}},
      {"/a/b", {"name:/a", "name:/b"}, {}},
      // numbers
      {"12 -3.5 .5 5. - 4294967297",
       {"integer:12", "real:-3.5", "real:0.5", "real:5", "integer:0", "integer:1"},
       {}},
      {"1.2-3", {"real:1.23"}, {"Badly formatted number"}},
      {"1e5", {"integer:1", "cmd:e5"}, {}},
      // A sign starts a number, "+" as "-" does; a sign with no digit after
      // it is 0, and a second sign starts the next number.
      {"+90 +1.0 +1 -0 +.5 +5.", {"integer:90", "real:1", "integer:1", "integer:0",
                                  "real:0.5", "real:5"}, {}},
      {"+ ++1 +-1 -+1", {"integer:0", "integer:0", "integer:1", "integer:0", "integer:-1",
                         "integer:0", "integer:1"}, {}},
      {"[+1 -2]/W+3", {"cmd:[", "integer:1", "integer:-2", "cmd:]", "name:/W+3"}, {}},
      // keywords and delimiters
      {"true false null obj", {"boolean:true", "boolean:false", "null:null", "cmd:obj"}, {}},
      {"<<[]>>", {"cmd:<<", "cmd:[", "cmd:]", "cmd:>>"}, {}},
      {"> x", {"error:<error>", "cmd:x"}, {"Illegal character '>'"}},
      {") { }",
       {"error:<error>", "error:<error>", "error:<error>"},
       {"Illegal character '{0:c}'", "Illegal character '{0:c}'", "Illegal character '{0:c}'"}},
      // comments and white space
      {"1 % foo", {"integer:1"}, {}},
      {"%a\r2%b\n3", {"integer:2", "integer:3"}, {}},
  };
  for (const Case& c : cases) {
    const Scan scan = ScanAll(c.input);
    EXPECT_EQ(scan.tokens, c.tokens) << c.input;
    EXPECT_EQ(scan.reports, c.reports) << c.input;
  }
  // NUL is white space, which a C-string case cannot show.
  EXPECT_EQ(ScanAll(std::string("\0\t\f4", 4)).tokens, std::vector<std::string>{"integer:4"});
}

TEST(ObjectLexerTest, IntegersKeepSixtyFourBitsForOffsets) {
  // File offsets pass 32 bits; the 32-bit value still wraps as before.
  struct Wide {
    const char* text;
    std::int64_t wide;
    std::int32_t narrow;
  };
  const Wide cases[] = {
      {"2147483648", 2147483648, -2147483647 - 1},
      {"4294967297", 4294967297, 1},
      {"-6442450944", -6442450944, -2147483647 - 1},
      {"9223372036854775807", 9223372036854775807, -1},
  };
  for (const Wide& c : cases) {
    ObjectLexer lexer(nullptr, MemoryStream(c.text));
    const PdfObject token = lexer.GetToken();
    ASSERT_TRUE(token.IsInt()) << c.text;
    EXPECT_EQ(token.GetInt64(), c.wide) << c.text;
    EXPECT_EQ(token.GetInt(), c.narrow) << c.text;
  }
}

TEST(ObjectLexerTest, LongTokens) {
  const std::string letters(200, 'k');
  const Scan scan = ScanAll(letters);
  ASSERT_EQ(scan.tokens.size(), 2u);
  EXPECT_EQ(scan.tokens[0], "cmd:" + std::string(127, 'k'));
  EXPECT_EQ(scan.tokens[1], "cmd:" + std::string(72, 'k'));
  EXPECT_EQ(scan.reports, std::vector<std::string>{"Command token too long"});
  // Strings and names have no length limit.
  const std::string long_text(1000, 's');
  EXPECT_EQ(ScanAll("(" + long_text + ")").tokens[0], "string:" + long_text);
  EXPECT_EQ(ScanAll("/" + long_text).tokens[0], "name:/" + long_text);
}

// Tokens lying whole in a stream's buffer are cut there in place; the rest
// are read byte by byte. Both ways must give the same tokens, reports and
// positions, also for a token that the buffer's end cuts in two.
TEST(ObjectLexerTest, TokensCutInTheBufferMatchTheByteWiseReading) {
  const std::string text =
      "12 0 obj\n<< /Type /Page /Kids [5 0 R -7 --3 -] /N#61me /A#4 x /Z\x80\xff"
      "/Len 4294967297 /R 3.25 -.5 5. 1.2-3 +5 ++1 + +.5 true false null>> endobj "
      "<414> (a\\)b) %comment\r\n/ /a/b <<>>[] > ) 12abc " +
      std::string(127, 'k') + " " + std::string(128, 'm') + std::string("\0\t", 2) + std::string(300, 'n') +
      " /" + std::string(300, 'q') + " stream\r\nxref";
  // A stream keeping no buffer of its own is read byte by byte only.
  const auto byte_wise = [](const std::string& bytes) {
    StreamPtr source = MemoryStream(bytes);
    StreamPtr unbuffered = MakeStream<SubDataStream>(source.get(), PdfObject::MakeNull(), false, 0);
    Scan scan = ScanStream(std::move(unbuffered), true);
    return scan;
  };
  const Scan expected = byte_wise(text);
  ASSERT_GT(expected.tokens.size(), 40u);
  const Scan in_memory = ScanStream(MemoryStream(text), true);
  EXPECT_EQ(in_memory.tokens, expected.tokens);
  EXPECT_EQ(in_memory.reports, expected.reports);
  // A file is read in buffer loads: shifting the text moves every token
  // across a load's end once.
  for (std::size_t shift = 0; shift < FileDataStream::kBufferSize; ++shift) {
    const std::string shifted = std::string(shift, ' ') + text;
    test::TempFile file(shifted);
    const Scan from_file = ScanStream(
        MakeStream<FileDataStream>(file.File(), 0, false, 0, PdfObject::MakeNull()), true);
    const Scan reference = byte_wise(shifted);
    EXPECT_EQ(from_file.tokens, reference.tokens) << "shift " << shift;
    EXPECT_EQ(from_file.reports, reference.reports) << "shift " << shift;
  }
}

TEST(ObjectLexerTest, StreamsOfAnArrayReadAsOne) {
  PdfObject streams = PdfObject::MakeArray(nullptr);
  for (const char* part : {"1 0 0 1 0 0 cm", "Q (a", "b) 12", "3"}) {
    streams.GetArray()->Add(PdfObject::HoldStream(MemoryStream(part).release()));
  }
  // Not a stream: skipped.
  streams.GetArray()->Add(PdfObject::MakeInt(4));
  ObjectLexer lexer(nullptr, streams);
  std::vector<std::string> tokens;
  for (PdfObject token = lexer.GetToken(); !token.IsEof(); token = lexer.GetToken()) {
    std::string dumped;
    if (token.IsString()) {
      dumped = token.GetString()->View();
    } else {
      token.DumpTo(dumped);
    }
    tokens.push_back(dumped);
  }
  // Keywords and numbers end with their stream; strings go on into the next.
  EXPECT_EQ(tokens,
            (std::vector<std::string>{"1", "0", "0", "1", "0", "0", "cm", "Q", "ab", "12", "3"}));
  EXPECT_EQ(lexer.CurrentStream(), nullptr);
  EXPECT_EQ(lexer.Position(), -1);
  EXPECT_EQ(lexer.GetChar(), -1);
}

TEST(ObjectLexerTest, SkipLineAndCharacters) {
  ObjectLexer lexer(nullptr, MemoryStream("stream\r\nDATA\rx\ny"));
  EXPECT_TRUE(lexer.GetToken().IsCommand("stream"));
  lexer.SkipLine();
  EXPECT_EQ(lexer.Position(), 8);
  EXPECT_EQ(lexer.PeekChar(), 'D');
  lexer.SkipLine();
  EXPECT_EQ(lexer.GetChar(), 'x');
  lexer.SkipLine();
  EXPECT_EQ(lexer.GetChar(), 'y');
  lexer.SkipLine();
  EXPECT_EQ(lexer.GetChar(), -1);
  EXPECT_TRUE(IsPdfWhiteSpace(0));
  EXPECT_FALSE(IsPdfWhiteSpace(11));
  EXPECT_FALSE(IsPdfWhiteSpace(-1));
  EXPECT_FALSE(IsPdfWhiteSpace(256 + ' '));
}

}  // namespace
}  // namespace tv
