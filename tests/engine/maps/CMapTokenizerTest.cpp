/*
 * Tests CMapTokenizer by feeding text through a byte-source lambda and collecting tokens until
 * NextToken returns false. A table of cases covers comments, escaped and nested strings, hex
 * strings, delimiters and white space, and further tests cover cutting long tokens and ending on
 * bad or null sources.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/maps/CMapTokenizer.h"

namespace tv {
namespace {

// Byte source over a text that keeps answering -1 at its end.
CMapGetCharFunc Bytes(const std::string& text) {
  // The position is captured by value and the lambda is mutable, so each call advances it; the
  // unsigned char cast keeps high bytes at 128 to 255, so only the end yields -1.
  return [text, pos = std::size_t{0}]() mutable {
    return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1;
  };
}

std::vector<std::string> Tokens(const std::string& text, std::int32_t size = 256) {
  CMapTokenizer tokenizer(Bytes(text));
  std::vector<std::string> tokens;
  std::vector<char> buffer(static_cast<std::size_t>(size));
  std::int32_t length = -1;
  while (tokenizer.NextToken(buffer.data(), size, length)) {
    EXPECT_EQ(static_cast<std::size_t>(length), std::string(buffer.data()).size());
    tokens.emplace_back(buffer.data(), static_cast<std::size_t>(length));
  }
  // The final false call must leave an empty token, which the tests check as length 0 and a
  // leading NUL.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(buffer[0], '\0');
  return tokens;
}

using List = std::vector<std::string>;

TEST(CMapTokenizerTest, Cases) {
  struct Row {
    std::string text;
    List tokens;
  };
  const Row rows[] = {
      {"", {}},
      {"% comment\r/WMode 1 def", {"/WMode", "1", "def"}},
      {"x % comment to the end", {"x"}},
      {"(a\\)b) x", {"(a\\)b)", "x"}},
      {"(a\\\\)b)", {"(a\\\\)b)"}},  // ")" right after a backslash never ends the string
      {"(a(b)c)", {"(a(b)", "c", ")"}},
      {"<00 0F>", {"<000F>"}},
      {"<00 0F", {"<000F"}},
      {"<<x>>", {"<<x>", ">"}},
      {"[1 2]", {"[", "1", "2", "]"}},
      {"/Registry/Ordering", {"/Registry", "/Ordering"}},
      {"{x}", {"{x", "}"}},
      {"a\x0B\x80\xFF b", {"a\x0B\x80\xFF", "b"}},  // VT and high bytes are regular
      {std::string("a\0b", 3), {"a", "b"}},         // NUL is white space
  };
  for (const Row& row : rows) EXPECT_EQ(Tokens(row.text), row.tokens) << row.text;
}

TEST(CMapTokenizerTest, LongTokensAreCutAndFullyConsumed) {
  const List tokens = Tokens(std::string(300, 'a') + " b");
  ASSERT_EQ(tokens.size(), 2u);
  // One of the 256 buffer bytes goes to the terminator, so 300 letters are cut to 255 and the
  // other 45 are skipped.
  EXPECT_EQ(tokens[0], std::string(255, 'a'));
  EXPECT_EQ(tokens[1], "b");
  EXPECT_EQ(Tokens("(" + std::string(400, 'x') + ") y")[1], "y");
  // A buffer of size 2 holds one character plus NUL, so "abc" gives "a" and "bc" is consumed
  // rather than starting a new token.
  EXPECT_EQ(Tokens("abc", 2), (List{"a"}));
}

TEST(CMapTokenizerTest, BadSourcesEndTheInput) {
  int calls = 0;
  // A source that answers out of range once, then would go on.
  CMapTokenizer tokenizer([&calls] { return ++calls == 2 ? 999 : 'a'; });
  char buffer[8];
  std::int32_t length = 0;
  ASSERT_TRUE(tokenizer.NextToken(buffer, 8, length));
  EXPECT_STREQ(buffer, "a");
  CMapTokenizer empty(nullptr);
  EXPECT_FALSE(empty.NextToken(buffer, 8, length));
}

}  // namespace
}  // namespace tv
