// Turns a custom page text such as "1,3,8-10,15-" into page numbers within
// a document's page count. Pieces are separated by commas (a run of commas
// is one separator); each piece is a page "N", a range "N-M", "-M" (from
// page 1) or "N-" (to the last page). Numbers beyond the page count mean the
// last page and 0 means page 1; a reversed range selects nothing. Pages come
// out in the order of the text, each range ascending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::app {

class PageRangeParser {
 public:
  // With duplicates kept, a text that expands to more entries than this is
  // refused (without them, a text never gives more than the page count).
  static constexpr std::size_t kMaxKeptEntries = std::size_t{1} << 24;

  static constexpr const char* kEmptyMessage = "Invalid custom pages range!";

  // Parses the text against the page count (at least 1 for any page to come
  // out). Without keepDuplicates a page that occurs again is left out at
  // its later places. False, with Message() set, for an empty text or a
  // piece that is not one of the forms above.
  bool Parse(std::string_view text, std::int32_t pageCount, bool keepDuplicates = false);
  // The number of pages Next() hands out.
  std::int32_t GetCount() const { return static_cast<std::int32_t>(pages_.size()); }
  // The next page, 0 when there is none left.
  std::int32_t Next();
  // Why the last Parse failed.
  const std::string& Message() const { return message_; }

  // Whether the text would parse against any page count; the message
  // Parse would give otherwise.
  static std::optional<std::string> SyntaxError(std::string_view text);

  // The syntax message for a piece (as trimmed) or for a text without any.
  static std::string SyntaxMessage(std::string_view piece);

 private:
  // A piece as numbers read from the text, before clamping: 0 stands for
  // "from page 1" and kToLast for "to the last page".
  struct Token {
    std::int32_t first = 0;
    std::int32_t last = 0;
  };
  static constexpr std::int32_t kToLast = -1;

  // The pieces of the text, or the failure message.
  static bool Tokenize(std::string_view text, std::vector<Token>& tokens, std::string& message);
  static std::optional<Token> ParseToken(std::string_view piece);

  std::vector<std::int32_t> pages_;
  std::size_t position_ = 0;
  std::string message_;
};

}  // namespace tv::app
