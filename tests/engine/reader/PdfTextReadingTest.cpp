#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfTextReading.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {
namespace {

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;
constexpr std::size_t kNowhere = PdfTextReading::kNowhere;

std::string Dumped(const PdfObject& object) {
  std::string text;
  object.DumpTo(text);
  return text;
}

// The value the reader's parser reads from the text.
PdfObject Parsed(std::string_view text) {
  ObjectParser parser(
      nullptr,
      std::make_unique<ObjectLexer>(
          nullptr, MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                0, static_cast<std::int64_t>(text.size()),
                                                PdfObject::MakeNull())),
      false);
  return parser.GetObject();
}

// "key=value;" for each entry of the dictionary, each value as the text
// holds it.
std::string Entries(std::string_view text, const PdfTextReading& reading, Index dict) {
  std::string entries;
  for (Index entry = reading.FirstIn(dict); entry != kNone; entry = reading.NextIn(dict, entry)) {
    const PdfTextReading::Value& value = reading[entry];
    entries +=
        value.name + "=" + std::string(text.substr(value.begin, value.end - value.begin)) + ";";
  }
  return entries;
}

// One value of every kind: where it stands, and what the reader makes of
// it. A reference is "n g R" as the parser takes it, comments and leading
// zeros included; "R" glued to more is no reference.
TEST(PdfTextReadingTest, AValueIsWhereAndWhatTheParserReads) {
  struct Case {
    std::string text;
    std::size_t begin;
    std::size_t end;
    std::string dumped;
    bool closed = true;
  };
  const Case cases[] = {
      {"  -12.5 0 R", 2, 7, "-12.5"},
      {"012 0 R", 0, 7, "12 0 R"},
      {"+7 0 R/Next", 0, 6, "7 0 R"},
      {"6 0 % c\nR]", 0, 9, "6 0 R"},
      {"11 %x\r0 R", 0, 9, "11 0 R"},
      {"5 0Rx", 0, 1, "5"},
      {"5 0 obj", 0, 1, "5"},
      {"(a \\) b) x", 0, 8, "(a ) b)"},
      {std::string("(a\0b)", 5), 0, 5, std::string("(a\0b)", 5)},
      {"<48 65 6>", 0, 9, "(He`)"},
      {"% first\n/Name(x)", 8, 13, "/Name"},
      {"[1 % ] in a comment\n 2]", 0, 23, "[1 2]"},
      {"<< /A << /B [1 (]) <5D>] >> /C (>>) >>x", 0, 38, "<< /A << /B [1 (]) (])] >> /C (>>) >>"},
      {"(open", 0, 5, "(open)", false},
      {"[1 2", 0, 4, "[1 2]", false},
      // A stray close where a value should stand ends the dictionary; a key
      // right before its ">>" takes that ">>" for its value.
      {"<< /A ) /B 1 >>", 0, 7, "<< >>", false},
      {"<< /A >>", 0, 8, "<< /A >> >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PdfTextReading reading = PdfTextReading::OfValue(c.text);
    ASSERT_EQ(reading.Root(), 0);
    EXPECT_EQ(reading[0].begin, c.begin);
    EXPECT_EQ(reading[0].end, c.end);
    EXPECT_EQ(Dumped(reading[0].object), c.dumped);
    EXPECT_EQ(Dumped(reading[0].object), Dumped(Parsed(c.text)));
    EXPECT_EQ(reading.ReadsWhole(0), c.closed);
  }
  EXPECT_TRUE(PdfTextReading::OfValue("  % nothing but a comment").Empty());
}

// A dictionary's entries, key by key as the reader reads them: values are
// whole (a reference is one), a token that is no name where a key should
// stand is passed over alone, comments are white space, keys are compared
// with their escapes resolved, and the first of two equal keys is found.
TEST(PdfTextReadingTest, ADictionaryIsReadKeyByKey) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<< /A 1 0 R /B [/C (x)] /D << /E /F >> >>", "A=1 0 R;B=[/C (x)];D=<< /E /F >>;"},
      {"<</A/B/C(/D)>>", "A=/B;C=(/D);"},
      {"<< 12 (s) /A 1 [ /B 2 >>", "A=1;B=2;"},
      {"<< /A % /B 2\n 3 >>", "A=3;"},
      {"<< /A#42 0 R >>", "AB=0;"},
      {"<< /Contents 6 0 % c\nR /Resources 007 0 R >>", "Contents=6 0 % c\nR;Resources=007 0 R;"},
  };
  for (const auto& [text, entries] : cases) {
    const PdfTextReading reading = PdfTextReading::OfValue(text);
    EXPECT_EQ(Entries(text, reading, reading.Root()), entries) << text;
  }
  const std::string_view text = "<< /xobject 1 /Note /XObject /X#4Fbject 2 /XObject 3 >>";
  const PdfTextReading reading = PdfTextReading::OfValue(text);
  const Index found = reading.Find(0, "XObject");
  ASSERT_NE(found, kNone);
  EXPECT_EQ(text.substr(reading[found].key, reading[found].keyEnd - reading[found].key),
            "/X#4Fbject");
  EXPECT_EQ(Dumped(reading[found].object), "2");
  EXPECT_EQ(reading.Find(0, "Xobject"), kNone);
  EXPECT_EQ(reading.FindNonNull(PdfTextReading::OfValue("<< /R null >>").Root(), "R"), kNone);
}

// An object's text: its header, comments after "obj" as white space, and
// what follows its value, read as whole tokens: a name holding "stream" or
// "endobj" is a name.
TEST(PdfTextReadingTest, AnObjectIsItsHeaderItsValueAndWhatFollows) {
  using Follower = PdfTextReading::Follower;
  struct Case {
    std::string_view text;
    std::string dumped;  // empty: no header
    Follower follower = Follower::kNothing;
    std::size_t followerAt = kNowhere;
  };
  const Case cases[] = {
      {"1 0 obj % <</Pages 3 0 R>>\n<< /Type /Catalog /Pages 4 0 R >> endobj",
       "<< /Type /Catalog /Pages 4 0 R >>", Follower::kEndobj, 61},
      {"5 0 obj << /Length 3 /Upstream /Appendobject >> stream\nabc\nendstream endobj",
       "<< /Length 3 /Upstream /Appendobject >>", Follower::kStream, 48},
      {"7 0 obj [1 2] 8 0 obj", "[1 2]", Follower::kOther, 14},
      {"007 0 obj\r%x\r(t)endobj", "(t)", Follower::kEndobj, 16},
      {"9 0 obj << /A 1", "<< /A 1 >>", Follower::kNothing, 15},
      {"5 0 ob << >>", ""},
      {"<< /A 1 >>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const PdfTextReading reading = PdfTextReading::OfObject(c.text);
    EXPECT_EQ(reading.HasHeader(), !c.dumped.empty());
    if (c.dumped.empty()) {
      EXPECT_TRUE(reading.Empty());
      continue;
    }
    ASSERT_EQ(reading.Root(), 0);
    EXPECT_EQ(Dumped(reading[0].object), c.dumped);
    EXPECT_EQ(reading.After(), c.follower);
    EXPECT_EQ(reading.FollowerAt(), c.followerAt);
  }
  EXPECT_EQ(PdfTextReading::OfObject("12 3 obj 1").ObjectGeneration(), 3);
  EXPECT_TRUE(PdfTextReading::Of("12 0 obj << >> endobj").HasHeader());
  EXPECT_FALSE(PdfTextReading::Of("<< /A 12 0 R >>").HasHeader());
}

// Values nest as deep as the parser nests them, and no deeper: past its
// limit, brackets are read as the parser reads them, one token each, and
// the entries after them are found as the parser finds them.
TEST(PdfTextReadingTest, ValuesNestAsDeepAsTheParserNestsThem) {
  for (const int depth : {65, ObjectParser::kMaxNesting, ObjectParser::kMaxNesting + 20}) {
    const std::string text = "<< /A " + std::string(static_cast<std::size_t>(depth), '[') +
                             std::string(static_cast<std::size_t>(depth), ']') + " /B 2 >>";
    const PdfTextReading reading = PdfTextReading::OfValue(text);
    EXPECT_EQ(Dumped(reading[0].object), Dumped(Parsed(text))) << depth;
    const Index b = reading.Find(0, "B");
    ASSERT_NE(b, kNone) << depth;
    EXPECT_EQ(Dumped(reading[b].object), "2");
    EXPECT_TRUE(reading.ReadsWhole(0));
  }
}

// Edits keep the reading in step: what follows an edit moves, what an edit
// replaced is no longer found, and entries taken in are found as the
// others.
TEST(PdfTextReadingTest, EditsMoveWhatFollowsThem) {
  std::string text = "<< /A [1 2] /B 3 >>";
  PdfTextReading reading = PdfTextReading::OfValue(text);
  const Index a = reading.Find(0, "A");
  text.replace(reading[a].begin, 5, "[9 9 9]");
  reading.Shift(reading[a].begin, 5, 7);
  EXPECT_EQ(reading.FirstIn(a), kNone);
  EXPECT_EQ(text.substr(reading[a].begin, reading[a].end - reading[a].begin), "[9 9 9]");
  const Index b = reading.Find(0, "B");
  EXPECT_EQ(text.substr(reading[b].key, reading[b].end - reading[b].key), "/B 3");
  EXPECT_EQ(reading.DictionaryClose(0), text.size() - 2);

  const std::string entries = " /C << /D 4 >> ";
  const std::size_t at = reading.DictionaryClose(0);
  text.insert(at, entries);
  reading.Shift(at, 0, entries.size());
  reading.Graft(0, at, PdfTextReading::OfValue("<<" + entries + ">>"), 2);
  const Index c = reading.Find(0, "C");
  ASSERT_NE(c, kNone);
  EXPECT_EQ(text.substr(reading[c].begin, reading[c].end - reading[c].begin), "<< /D 4 >>");
  const Index d = reading.Find(c, "D");
  ASSERT_NE(d, kNone);
  EXPECT_EQ(text.substr(reading[d].begin, 1), "4");
  EXPECT_EQ(reading.DictionaryClose(0), text.size() - 2);

  const PdfTextReading piece = reading.Extract(c);
  const std::string_view inner = std::string_view(text).substr(reading[c].begin);
  EXPECT_EQ(Entries(inner, piece, piece.Root()), "D=4;");
}

}  // namespace
}  // namespace tv
