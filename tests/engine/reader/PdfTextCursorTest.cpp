#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/reader/PdfTextCursor.h"

namespace tv {
namespace {

// White space ends at the first other byte; a comment runs to its line end.
TEST(PdfTextCursorTest, WhiteSpaceAndComments) {
  struct Case {
    std::string text;
    std::size_t whiteEnd;  // SkipWhiteSpace from 0
  };
  const Case cases[] = {
      {std::string("\0\t\n\f\r x", 7), 6},  // NUL and form feed are white space
      {"\v1", 0},                           // C's vertical tab is not
      {"  % a comment\r\n/Name", 2},
      {"", 0},
  };
  for (const Case& c : cases) {
    PdfTextCursor white(c.text);
    white.SkipWhiteSpace();
    EXPECT_EQ(white.Pos(), c.whiteEnd) << c.text;
  }
  PdfTextCursor comment("% a comment\r\n/Name");
  comment.SkipComment();
  EXPECT_EQ(comment.Pos(), 11u);
}

// Every delimiter ends a name, a number and a keyword; white space does too.
TEST(PdfTextCursorTest, RegularBytesEndAtEveryDelimiterAndWhiteSpace) {
  for (const char stop : std::string_view("()<>[]{}/%\0\t\n\f\r ", 16)) {
    const std::string text = std::string("/Ab#20c") + stop + "x";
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

}  // namespace
}  // namespace tv
