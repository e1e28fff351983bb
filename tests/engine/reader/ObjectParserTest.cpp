/*
 * Tests ObjectParser, which builds whole objects (references, arrays, dictionaries and stream
 * objects) from the tokens of an ObjectLexer reading a stream. The helpers wrap a stream in a
 * lexer and parser, then record each object as it dumps along with the messages reported during
 * the parse. The cases cover recovery from malformed input, the nesting bound, stream objects and
 * their Length, filters, ranges inside a file and sub-ranges. They also cover parsing with streams
 * disallowed, inline image data and strings decrypted by RC4.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherPrimitives.h"
#include "engine/reader/streams/SourceStream.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::MemoryStream;
using test::ReadAllByBlock;

struct Parsed {
  std::vector<std::string> objects;  // each object as it dumps
  std::vector<std::string> reports;
};

// The parser owns the lexer, and the lexer owns the stream. With allow_streams false, a dictionary
// followed by "stream" comes back as the dictionary and then a separate "stream" command.
std::unique_ptr<ObjectParser> ParserOver(StreamPtr stream, bool allow_streams = true) {
  return std::make_unique<ObjectParser>(
      nullptr, std::make_unique<ObjectLexer>(nullptr, std::move(stream)), allow_streams);
}

// The observer lives only for this call, so it records the reports of this parse and of no other.
// The simple_only flag is passed to every GetObject call.
Parsed ParseAll(const std::string& text, bool simple_only = false) {
  Parsed parsed;
  ScopedEngineErrorObserver observer(
      [&](const EngineErrorRecord& record) { parsed.reports.emplace_back(record.message); });
  auto parser = ParserOver(MemoryStream(text));
  // Parsing stops at the first end-of-file object; error objects are still dumped and counted.
  for (PdfObject object = parser->GetObject(simple_only); !object.IsEof();
       object = parser->GetObject(simple_only)) {
    std::string dumped;
    object.DumpTo(dumped);
    parsed.objects.push_back(dumped);
  }
  return parsed;
}

struct Case {
  const char* input;
  std::vector<std::string> objects;
  std::vector<std::string> reports;
};

// A reference needs two integers followed by R, so "1 0 S" and "1 R" come back token by token. In
// "<< /A >>" the ">>" is taken as the value of /A, so the dictionary never closes and end of file
// is reported. A non-name key such as 5 is dropped with its value. An illegal ")" ends the
// dictionary early and leaves ">>" on its own.
TEST(ObjectParserTest, Objects) {
  const std::vector<Case> cases = {
      {"1 0 R", {"1 0 R"}, {}},
      {"1 0 S", {"1", "0", "S"}, {}},
      {"1 R", {"1", "R"}, {}},
      {"[1 2 0 R (x) /N]", {"[1 2 0 R (x) /N]"}, {}},
      {"<< /A 1 /B [true null] /C << /D 2.5 >> >>",
       {"<< /A 1 /B [true null] /C << /D 2.5 >> >>"},
       {}},
      {"[1 2", {"[1 2]"}, {"End of file inside array"}},
      {"<< /A >>", {"<< /A >> >>"}, {"End of file inside dictionary"}},
      {"<< 5 /A 1 >>", {"<< /A 1 >>"}, {"Dictionary key must be a name object"}},
      {"<< /A ) >>", {"<< >>", ">>"}, {"Illegal character '{0:c}'"}},
      {"] x", {"]", "x"}, {}},
  };
  for (const Case& c : cases) {
    const Parsed parsed = ParseAll(c.input);
    EXPECT_EQ(parsed.objects, c.objects) << c.input;
    EXPECT_EQ(parsed.reports, c.reports) << c.input;
  }
  // Simple-only reads single tokens.
  EXPECT_EQ(ParseAll("[1 2 0 R]", true).objects,
            (std::vector<std::string>{"[", "1", "2 0 R", "]"}));
}

// Keys, names and keywords of every length (shared texts, texts kept in the
// value, texts in blocks of their own), escapes resolved, outlive the parser
// and the bytes they were read from.
TEST(ObjectParserTest, ParsedTextsOutliveTheParse) {
  // The text lengths sit on either side of kLongestInlineText, and 300 is far past it, so each way
  // of storing a text is used.
  const std::string inline_longest(PdfObject::kLongestInlineText, 'k');
  const std::string past_inline(PdfObject::kLongestInlineText + 1, 'm');
  const std::string long_key(300, 'l');
  const std::string long_keyword = "endstream" + std::string(PdfObject::kLongestInlineText, 'x');
  std::string text = "[<< /Type /Page /" + inline_longest + " /" + past_inline + " /" + long_key +
                     " /A#42#43 /N#00X /N#00X /N#00X 1 >> /" + past_inline + " endobj /" +
                     long_key + " " + long_keyword + "]";
  // The parser, its lexer and the stream over the text's bytes are all destroyed when the block
  // ends. The text is then overwritten with '#', so any parsed text that still pointed into them
  // would fail the checks below.
  PdfObject array;
  {
    auto parser = ParserOver(MakeStream<MemoryDataStream>(
        reinterpret_cast<const std::uint8_t*>(text.data()), 0,
        static_cast<std::int64_t>(text.size()), PdfObject::MakeNull()));
    array = parser->GetObject();
  }
  std::fill(text.begin(), text.end(), '#');
  ASSERT_TRUE(array.IsArray());
  const PdfArray& items = *array.GetArray();
  ASSERT_EQ(items.Count(), 5);
  const PdfDict& dict = *items.ItemAt(0).GetDict();
  // Each /N#00X reads as the name N, as these keys show, so the last three names and the 1 give
  // the pairs N→N and N→1.
  const std::vector<std::string_view> keys = {"Type", inline_longest, long_key, "N", "N"};
  ASSERT_EQ(dict.Count(), static_cast<std::int32_t>(keys.size()));
  for (std::int32_t i = 0; i < dict.Count(); ++i) EXPECT_EQ(dict.GetKey(i), keys[i]) << i;
  EXPECT_TRUE(dict.IsOfType("Page"));
  EXPECT_TRUE(dict.Lookup(inline_longest).IsName(past_inline));
  EXPECT_TRUE(dict.Lookup(long_key).IsName("ABC"));
  EXPECT_EQ(dict.Find("N"), &dict.ValueAt(3));  // the first of two equal keys
  EXPECT_TRUE(dict.ValueAt(3).IsName("N"));
  // past_inline appears only as a value, and /A#42#43 resolves to ABC, so neither text is a key.
  EXPECT_EQ(dict.Find(past_inline), nullptr);
  EXPECT_EQ(dict.Find("A"), nullptr);
  EXPECT_TRUE(items.ItemAt(1).IsName(past_inline));
  EXPECT_TRUE(items.ItemAt(2).IsCommand("endobj"));
  EXPECT_TRUE(items.ItemAt(3).IsName(long_key));
  EXPECT_TRUE(items.ItemAt(4).IsCommand(long_keyword));
}

TEST(ObjectParserTest, NestingIsBounded) {
  const int levels = ObjectParser::kMaxNesting + 1;
  const std::string text = std::string(levels, '[') + std::string(levels, ']');
  auto parser = ParserOver(MemoryStream(text));
  PdfObject outer = parser->GetObject();
  // 500 arrays; the innermost "[" comes back as a command inside the deepest.
  const PdfObject* level = &outer;
  // Goes down kMaxNesting - 1 levels through the first item of each array, reaching the deepest
  // array.
  for (int depth = 1; depth < ObjectParser::kMaxNesting; ++depth) {
    ASSERT_TRUE(level->IsArray()) << depth;
    ASSERT_GE(level->GetArray()->Count(), 1) << depth;
    level = &level->GetArray()->ItemAt(0);
  }
  ASSERT_TRUE(level->IsArray());
  EXPECT_TRUE(level->GetArray()->ItemAt(0).IsCommand("["));
  // Far deeper hostile nesting parses without exhausting the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, '<');
  auto deep_parser = ParserOver(MemoryStream(deep));
  EXPECT_TRUE(deep_parser->GetObject().IsArray());
}

// A stream object over the text, read through a parser with streams allowed.
PdfObject ParseStream(const std::string& text, std::vector<std::string>* reports = nullptr) {
  // Reports are kept only when a vector is given. The observer covers only the parse, not later
  // reads of the stream's data.
  ScopedEngineErrorObserver observer([&](const EngineErrorRecord& record) {
    if (reports != nullptr) reports->emplace_back(record.message);
  });
  auto parser = ParserOver(MemoryStream(text));
  return parser->GetObject();
}

// A failed parse yields a marker text, so the comparison fails instead of the test dereferencing a
// non-stream.
std::string StreamData(const PdfObject& object) {
  return object.IsStream() ? ReadAllByBlock(*object.GetStream()) : "<not a stream>";
}

TEST(ObjectParserTest, StreamObjects) {
  const std::string tail = "\nendstream\nendobj\n";
  // Length 10 covers exactly the ten digits that follow "stream\r\n".
  EXPECT_EQ(StreamData(ParseStream("<< /Length 10 >> stream\r\n0123456789" + tail)), "0123456789");
  EXPECT_EQ(StreamData(ParseStream("<< /Length 0 >>\nstream\nendstream")), "");

  // No endstream after the data: 5000 more bytes (cut at the data's end).
  std::vector<std::string> reports;
  // The body is 6000 bytes, more than Length 10 plus the 5000-byte slack, so the data is cut by
  // the slack: 10 + 5000 = 5010.
  std::string body;
  while (body.size() < 6000) body += "b ";
  const PdfObject long_one = ParseStream("<< /Length 10 >>\nstream\n" + body, &reports);
  EXPECT_EQ(StreamData(long_one).size(), 5010u);
  EXPECT_EQ(reports, std::vector<std::string>{"Missing 'endstream'"});

  // Length that is not an integer: the object is an error.
  reports.clear();
  // A real Length, even one of integral value, is rejected in the same way as a missing Length.
  EXPECT_TRUE(ParseStream("<< /Length 1.0 >>\nstream\nx" + tail, &reports).IsError());
  EXPECT_TRUE(ParseStream("<< >>\nstream\nx" + tail, &reports).IsError());
  EXPECT_EQ(reports, (std::vector<std::string>{"Bad 'Length' attribute in stream",
                                               "Bad 'Length' attribute in stream"}));
}

// Length -5 is taken as 0, so endstream is not found and the slack takes the remaining 13 bytes,
// "abc\nendstream".
TEST(ObjectParserTest, HostileLengthsAreClamped) {
  // Negative: treated as 0, so endstream is missing and the slack applies.
  EXPECT_EQ(StreamData(ParseStream("<< /Length -5 >>\nstream\nabc\nendstream")), "abc\nendstream");
  // Huge: reading stops at the end of the data, nothing overflows.
  EXPECT_EQ(StreamData(ParseStream("<< /Length 2147483647 >>\nstream\nabc")), "abc");
}

TEST(ObjectParserTest, StreamsGetTheirFilters) {
  // Length 7 covers "414243>". The abbreviated filter name AHx still gives the ASCII hex kind, and
  // the dictionary keeps its Length.
  const std::string data = "<< /Length 7 /Filter /AHx >>\nstream\n414243>\nendstream";
  const PdfObject object = ParseStream(data);
  ASSERT_TRUE(object.IsStream());
  EXPECT_EQ(object.GetStream()->GetKind(), kStreamAsciiHex);
  EXPECT_EQ(StreamData(object), "ABC");
  PdfDict* dict = object.GetStream()->GetStreamDict();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->Lookup("Length").GetInt(), 7);

  // The 64-byte buffer is large enough for the compressed form of 5 bytes. compress writes the
  // size it used into size, and the text is shrunk to that size.
  std::string compressed(64, '\0');
  uLongf size = compressed.size();
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>("flate"), 5);
  compressed.resize(size);
  const std::string flate = "<< /Length " + std::to_string(size) +
                            " /Filter /FlateDecode >>\nstream\n" + compressed + "\nendstream";
  EXPECT_EQ(StreamData(ParseStream(flate)), "flate");
}

TEST(ObjectParserTest, StreamObjectsOfAFileReadTheirRangeInPlace) {
  const std::string head = "%PDF-1.4\n";
  const std::string object = "4 0 obj\n<< /Length 5 >>\nstream\nhello\nendstream\nendobj\n";
  // The second object declares Length 2 but has no endstream, and the file ends after its six data
  // bytes.
  const std::string broken = "5 0 obj\n<< /Length 2 >>\nstream\nabcdef";
  test::TempFile file(head + object + broken);
  auto whole = MakeStream<FileDataStream>(file.File(), 0, false, 0, PdfObject::MakeNull());
  StreamPtr range =
      whole->OpenRange(static_cast<std::int64_t>(head.size()), false, 0, PdfObject::MakeNull());
  auto parser = ParserOver(std::move(range));
  // In simple-only mode "4", "0" and "obj" come back one token each.
  EXPECT_EQ(parser->GetObject(true).GetInt(), 4);
  EXPECT_EQ(parser->GetObject(true).GetInt(), 0);
  EXPECT_TRUE(parser->GetObject(true).IsCommand("obj"));
  const PdfObject stream = parser->GetObject();
  EXPECT_TRUE(parser->GetObject().IsCommand("endobj"));
  EXPECT_EQ(StreamData(stream), "hello");
  // The offset is in the whole file, not in the range: the header's 9 bytes plus the position of
  // "hello" in the object.
  EXPECT_EQ(stream.GetStream()->GetBottomStream()->StartOffset(),
            static_cast<std::int64_t>(head.size() + object.find("hello")));
  // Without endstream the range grows by 5000 bytes and ends with the file.
  for (int i = 0; i < 3; ++i) parser->GetObject(true);
  EXPECT_EQ(StreamData(parser->GetObject()), "abcdef");
}

TEST(ObjectParserTest, StreamInsideASubRangeFailsCleanly) {
  // Objects of an object stream are read through a sub-range, which has no
  // range of its own to open for a stream's data.
  auto source = MemoryStream("<< /Length 3 >>\nstream\nabc\nendstream");
  source->Reset();
  auto sub = MakeStream<SubDataStream>(source.get(), PdfObject::MakeNull(), false, 0);
  auto parser = ParserOver(std::move(sub));
  // The stream object cannot open its data, so the result is an error object rather than a stream.
  EXPECT_TRUE(parser->GetObject().IsError());
}

TEST(ObjectParserTest, StreamsNotAllowed) {
  auto parser = ParserOver(MemoryStream("<< /Length 3 >>\nstream\nabc\nendstream"), false);
  EXPECT_TRUE(parser->GetObject().IsDict());
  EXPECT_TRUE(parser->GetObject().IsCommand("stream"));
}

TEST(ObjectParserTest, InlineImageDataIsLeftToTheCaller) {
  // The parser does not read past ID, so the two image bytes are still there for the lexer's
  // GetChar.
  auto parser = ParserOver(MemoryStream("BI /W 1 ID \x01\x02 EI Q"));
  EXPECT_TRUE(parser->GetObject().IsCommand("BI"));
  EXPECT_TRUE(parser->GetObject().IsName("W"));
  EXPECT_TRUE(parser->GetObject().IsInt());
  EXPECT_TRUE(parser->GetObject().IsCommand("ID"));
  // The caller reads the image bytes from the lexer's stream itself.
  EXPECT_EQ(parser->Lexer().GetChar(), 1);
  EXPECT_EQ(parser->Lexer().GetChar(), 2);
  EXPECT_TRUE(parser->GetObject().IsCommand("EI"));
  EXPECT_TRUE(parser->GetObject().IsCommand("Q"));
  EXPECT_TRUE(parser->GetObject().IsEof());
}

TEST(ObjectParserTest, EncryptedStringsGoThroughTheCipherStream) {
  // RC4 under the key of object 12 generation 0: the first 10 bytes of MD5
  // of the 5 file key bytes and 0C 00 00 00 00.
  const std::uint8_t key[5] = {1, 2, 3, 4, 5};
  // The material is the five file key bytes followed by the object number 12 as 0C and the
  // generation 0 bytes.
  const std::uint8_t material[10] = {1, 2, 3, 4, 5, 0x0C, 0, 0, 0, 0};
  const Md5DigestBytes digest = Md5Digest(material);
  Rc4State rc4;
  // Only the first 10 digest bytes form the key: 5 file key bytes plus 5, as the comment above
  // gives.
  Rc4SetKey(rc4, {digest.data(), 10});
  std::string secret = "secret";
  Rc4Crypt(rc4, reinterpret_cast<const std::uint8_t*>(secret.data()),
           reinterpret_cast<std::uint8_t*>(secret.data()), secret.size());
  // The ciphertext is written as a hex string, so its arbitrary bytes cannot end or escape a
  // literal string.
  std::string hex = "<";
  for (const unsigned char c : secret) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  hex += "> (x)";
  auto parser = ParserOver(MemoryStream(hex));
  // The key and the numbers for object 12 are passed with this call only. The next GetObject
  // passes none, so (x) is read unchanged.
  const PdfObject decrypted = parser->GetObject(false, key, 0, 5, 12, 0, 0);
  ASSERT_TRUE(decrypted.IsString());
  EXPECT_EQ(decrypted.GetString()->View(), "secret");
  EXPECT_EQ(parser->GetObject().GetString()->View(), "x");
}

}  // namespace
}  // namespace tv
