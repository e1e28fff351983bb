#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "engine/reader/PdfTextCursor.h"

namespace tv {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Where the blanks before a token end.
TEST(PdfTextCursorTest, BlanksAreWhiteSpaceAndComments) {
  struct Case {
    std::string text;
    std::size_t whiteEnd;   // SkipWhiteSpace
    std::size_t blanksEnd;  // SkipBlanks
  };
  const Case cases[] = {
      {std::string("\0\t\n\f\r x", 7), 6, 6},     // NUL and form feed are white space
      {"\v1", 0, 0},                              // C's vertical tab is not
      {"  % a comment\r\n/Name", 2, 15},          // a comment runs to its line end
      {"%one\n%two\rx", 0, 10},                   // comment after comment
      {"% to the end", 0, 12},                    // a comment that ends the text
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    PdfTextCursor white(c.text);
    white.SkipWhiteSpace();
    EXPECT_EQ(white.Pos(), c.whiteEnd) << c.text;
    PdfTextCursor blanks(c.text);
    blanks.SkipBlanks();
    EXPECT_EQ(blanks.Pos(), c.blanksEnd) << c.text;
  }
}

// Every delimiter ends a name, a number and a keyword; white space does too.
TEST(PdfTextCursorTest, RegularBytesEndAtEveryDelimiterAndWhiteSpace) {
  for (const char stop : std::string_view("()<>[]{}/%\0\t\n\f\r ", 16)) {
    const std::string text = std::string("/Ab#20c") + stop + "x";
    PdfTextCursor name(text);
    EXPECT_EQ(name.NameText(), "Ab#20c") << int{stop};
    EXPECT_EQ(name.Pos(), 7u);
    PdfTextCursor number(text, 1);
    number.SkipRegular();
    EXPECT_EQ(number.Pos(), 7u) << int{stop};
  }
}

TEST(PdfTextCursorTest, NamesResolveHexEscapesOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/A#20B", "A B"},     {"/A#2", "A#2"},      {"/A#2G", "A#2G"},  {"/#41#62", "Ab"},
      {"/A##41", "A#A"},     {"/F#00x", std::string_view("F\0x", 3)}, {"/", ""},
      {"/Type/Page", "Type"}, {"/\x80\xff", "\x80\xff"},
  };
  for (const auto& [text, name] : cases) {
    PdfTextCursor cursor(text);
    EXPECT_EQ(cursor.Name(), name) << text;
  }
}

// SkipValue: where one value ends, or that the text holds no whole value.
TEST(PdfTextCursorTest, SkipValueStepsOverOneWholeValue) {
  struct Case {
    std::string_view text;
    std::size_t end;  // kNone: no value
  };
  const Case cases[] = {
      {"  -12.5 0 R", 7},                        // numbers, signed and with a dot
      {"+.5]", 3},
      {"true/False", 4},
      {"/Name(x)", 5},
      {"(a (nested) b) 1", 14},                  // nested parentheses
      {"(a \\) b \\( c) 1", 13},                 // escaped ones
      {"(\\\\)x", 4},                            // an escaped backslash before the close
      {"<48 65\n6C 6>1", 12},                    // hex string: white space, odd length
      {"<< /A << /B [1 (]) <5D>] >> /C (>>) >>x", 38},  // nesting, brackets in strings
      {"[1 % ] in a comment\n 2]", 23},          // comments inside
      {"[[[]]]", 6},
      {"<<>>", 4},
      {"(unterminated", kNone},
      {"(a (b)", kNone},
      {"<4142", kNone},
      {"<< /A 1", kNone},
      {"[1 2", kNone},
      {"<< /A ) >>", kNone},                     // a stray close where a value starts
      {"]", kNone}, {">", kNone}, {")", kNone}, {"{", kNone}, {"}", kNone},
      {"   ", kNone}, {"", kNone},
  };
  for (const Case& c : cases) {
    PdfTextCursor cursor(c.text);
    const bool skipped = cursor.SkipValue();
    EXPECT_EQ(skipped, c.end != kNone) << c.text;
    if (skipped) {
      EXPECT_EQ(cursor.Pos(), c.end) << c.text;
    }
  }
}

TEST(PdfTextCursorTest, SkipValueRefusesNestingBeyondItsDepth) {
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  PdfTextCursor unlimited(deep);
  EXPECT_TRUE(unlimited.SkipValue(100));
  PdfTextCursor limited(deep);
  EXPECT_FALSE(limited.SkipValue());
  PdfTextCursor exact(deep);
  EXPECT_TRUE(exact.SkipValue(69));
}

TEST(PdfTextCursorTest, ReferencesAreNumberGenerationAndR) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"12 0 R", 6},  {"12\n0\rR/Next", 6}, {"5 0 R]", 5},   {"5  65535  R", 11},
      {"0 0 R", kNone},                     // no object 0
      {"5 0R", kNone},   {"5 0 obj", kNone}, {"-5 0 R", kNone}, {"5 R", kNone},
      {"5 0 ", kNone},   {"5", kNone},       {"", kNone},
  };
  for (const auto& [text, end] : cases) {
    PdfTextCursor cursor(text);
    EXPECT_EQ(cursor.SkipReference(), end != kNone) << text;
    EXPECT_EQ(cursor.Pos(), end != kNone ? end : 0) << text;  // stays when there is none
  }
}

// ValueEnd: bracketed values count their own brackets only, strings are
// whole, a reference is one value, and anything else is one token.
TEST(PdfTextCursorTest, ValueEndOfEveryKind) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    std::size_t end;
  };
  const Case cases[] = {
      {"/Contents [1 0 R 2 0 R] /X 1", 10, 23},
      {"/R << /A (>>) /B <00>>> /C", 3, 23},  // ">>" in a string, a hex string before ">>"
      {"<< /A [1 ] >>", 0, 13},
      {"[ << /A ] >> ]", 0, 9},               // only the array's own brackets count
      {"<< % >>\n>>", 0, 10},                 // nor those in a comment
      {"[(])]", 0, 5},
      {"(a ) b)c", 0, 4},
      {"(a \\) b)c", 0, 8},
      {"(a (b) c)/N", 0, 9},
      {"<41 42>/N", 0, 7},
      {"7 0 R/N", 0, 5},
      {"7 0 obj", 0, 1},
      {"/Name(x)", 0, 5},
      {"-1.5]", 0, 4},
      {"true", 0, 4},                         // a value at the end of the text
      {")x", 0, 2},                           // its first byte, whatever it is
      {"[1 2", 0, kNone},
      {"<< /A 1 >", 0, kNone},
      {"(open", 0, kNone},
      {"<41", 0, kNone},
      {"x", 1, kNone},
  };
  for (const Case& c : cases) {
    const PdfTextCursor cursor(c.text, c.pos);
    EXPECT_EQ(cursor.ValueEnd(), c.end) << c.text;
    EXPECT_EQ(cursor.Pos(), c.pos);
  }
}

// A dictionary's entries, key by key as the reader parses them: values are
// stepped over whole, a reference is one value, a token that is no name
// where a key should stand is stepped over alone, and comments are blanks.
TEST(PdfTextCursorTest, ADictionaryIsWalkedKeyByKey) {
  struct Case {
    std::string_view text;
    std::string entries;  // "key=value;" for each entry read
    std::size_t end;      // just past the dictionary's ">>"; kNone: the walk does not reach it
  };
  const Case cases[] = {
      {"<< /A 1 0 R /B [/C (x)] /D << /E /F >> >> tail", "A=1 0 R;B=[/C (x)];D=<< /E /F >>;", 41},
      {"<</A/B/C(/D)>>", "A=/B;C=(/D);", 14},
      {"<< 12 (s) /A 1 [ /B 2 >>", "A=1;B=2;", 24},  // stray tokens, one at a time
      {"<< /A % /B 2\n 3 /C >>", "A=3;C=;", 21},
      {"<< /A#42 0 R >>", "AB=0;", 15},  // no reference: "R" stands where a key should
      {"<< /A (open >>", "A=?;", kNone},
      {"<< /A [1 >> /B 2 >>", "A=?;", kNone},
      {"<< /A 1", "A=1;", kNone},
      {"[ /A 1 ]", "", kNone},
  };
  for (const Case& c : cases) {
    PdfTextDictionary dictionary(c.text, 0);
    std::string entries;
    std::string name;
    while (const std::optional<PdfTextEntry> entry = dictionary.Next(&name)) {
      entries += name + "=";
      entries += entry->end == kNone
                     ? std::string("?")
                     : std::string(c.text.substr(entry->value, entry->end - entry->value));
      entries += ";";
    }
    EXPECT_EQ(entries, c.entries) << c.text;
    EXPECT_EQ(dictionary.Closed(), c.end != kNone) << c.text;
    if (dictionary.Closed()) {
      EXPECT_EQ(dictionary.Pos(), c.end) << c.text;
    }
  }
}

// The first key of that name, byte for byte once its escapes are resolved.
TEST(PdfTextCursorTest, AKeyIsFoundByItsNameAlone) {
  const std::string_view text = "<< /xobject 1 /Note /XObject /X#4Fbject 2 /XObject 3 >>";
  const std::optional<PdfTextEntry> entry = PdfTextDictionary(text, 0).Find("XObject");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(text.substr(entry->key, 11), "/X#4Fbject ");
  EXPECT_EQ(text.substr(entry->value, entry->end - entry->value), "2");
  EXPECT_FALSE(PdfTextDictionary(text, 0).Find("Xobject").has_value());
}

}  // namespace
}  // namespace tv
