/*
 * Turns a page range text such as "1,3,8-10,15-" into page numbers for a document of a given page
 * count. Tokenize splits the text at commas, trims spaces and has ParseToken turn each piece into
 * a first/last pair. Parse clamps the pairs to 1..pageCount and lists their pages either all in
 * text order or each once via AppendNewPages; Next then hands them out one at a time. SyntaxError
 * checks the text alone, with no page count.
 */
#include "app/PageRangeParser.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <map>

namespace tv::app {

namespace {

constexpr std::int32_t kMaxNumber = std::numeric_limits<std::int32_t>::max();

bool IsAllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a number; one beyond the int range stays at its largest value
// (it is clamped to the page count anyway).
std::int32_t SaturatedNumber(std::string_view digits) {
  // Held in 64 bits and capped each step, so value * 10 + 9 never overflows; "99999999999" gives
  // 2147483647.
  std::int64_t value = 0;
  for (const char c : digits) {
    value = std::min<std::int64_t>(value * 10 + (c - '0'), kMaxNumber);
  }
  return static_cast<std::int32_t>(value);
}

// Only the space character is trimmed; tabs stay and make the piece wrong.
std::string_view TrimSpaces(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Appends the pages of first..last that no earlier range gave, in
// ascending order. covered holds the ranges given so far as disjoint
// start -> end pairs, so a text of many overlapping ranges costs no more
// than the pages it yields.
void AppendNewPages(std::map<std::int32_t, std::int32_t>& covered, std::int32_t first,
                    std::int32_t last, std::vector<std::int32_t>& pages) {
  auto emit = [&pages](std::int64_t from, std::int64_t to) {
    for (std::int64_t p = from; p <= to; ++p) pages.push_back(static_cast<std::int32_t>(p));
  };
  std::int64_t next = first;
  std::int32_t merged_first = first;
  std::int32_t merged_last = last;
  // A range starting before first may still reach it, so the entry before is checked too: with
  // covered {3->5, 8->10} and 4..9, the walk starts at 3->5.
  auto it = covered.upper_bound(first);
  if (it != covered.begin() && std::prev(it)->second >= first) it = std::prev(it);
  // Each covered range meeting first..last is skipped over and merged: in the example 6 and 7 are
  // emitted, next ends at 11, and one entry 3->10 replaces both.
  while (it != covered.end() && it->first <= last) {
    if (it->first > next) emit(next, it->first - 1);
    // In 64 bits because a range may end at the largest int.
    next = std::max<std::int64_t>(next, std::int64_t{it->second} + 1);
    merged_first = std::min(merged_first, it->first);
    merged_last = std::max(merged_last, it->second);
    it = covered.erase(it);
  }
  if (next <= last) emit(next, last);
  covered.emplace(merged_first, merged_last);
}

}  // namespace

std::string PageRangeParser::SyntaxMessage(std::string_view piece) {
  std::string message = "Analysis syntax error,near by '";
  message.append(piece);
  message += '\'';
  return message;
}

// "7" gives 7..7, "-5" gives 0..5, "7-" gives 7..kToLast and "3-8" gives 3..8; a reversed "8-3"
// parses but yields no page, and "1-2-3" is refused.
std::optional<PageRangeParser::Token> PageRangeParser::ParseToken(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  if (IsAllDigits(piece)) {
    const std::int32_t page = SaturatedNumber(piece);
    return Token{page, page};
  }
  const auto dash = piece.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view before = piece.substr(0, dash);
  const std::string_view after = piece.substr(dash + 1);
  if (before.empty()) {
    if (!IsAllDigits(after)) return std::nullopt;
    return Token{0, SaturatedNumber(after)};
  }
  if (!IsAllDigits(before)) return std::nullopt;
  if (after.empty()) return Token{SaturatedNumber(before), kToLast};
  if (!IsAllDigits(after)) return std::nullopt;
  return Token{SaturatedNumber(before), SaturatedNumber(after)};
}

bool PageRangeParser::Tokenize(std::string_view text, std::vector<Token>& tokens,
                               std::string& message) {
  if (text.empty()) {
    message = kEmptyMessage;
    return false;
  }
  std::size_t start = 0;
  // Running to size() itself reads the piece after the last comma; with no comma left, find's npos
  // is cut to the text's end.
  while (start <= text.size()) {
    const auto comma = std::min(text.find(',', start), text.size());
    const std::string_view raw = text.substr(start, comma - start);
    start = comma + 1;
    if (raw.empty()) continue;  // a run of commas is one separator
    const std::string_view piece = TrimSpaces(raw);
    const auto token = ParseToken(piece);
    if (!token) {
      message = SyntaxMessage(piece);
      return false;
    }
    tokens.push_back(*token);
  }
  // A text of commas only gives no token and is reported whole.
  if (tokens.empty()) {
    message = SyntaxMessage(text);
    return false;
  }
  return true;
}

std::optional<std::string> PageRangeParser::SyntaxError(std::string_view text) {
  std::vector<Token> tokens;
  std::string message;
  if (Tokenize(text, tokens, message)) return std::nullopt;
  return message;
}

bool PageRangeParser::Parse(std::string_view text, std::int32_t pageCount, bool keepDuplicates) {
  // Cleared first, so a failed parse leaves no pages and Next returns 0.
  pages_.clear();
  position_ = 0;
  message_.clear();
  std::vector<Token> tokens;
  if (!Tokenize(text, tokens, message_)) return false;
  if (pageCount < 1) return true;  // no page to choose from

  // Pages below 1 become 1 and pages past the end become pageCount, so "-5" starts at page 1.
  auto clamp = [pageCount](std::int32_t number) {
    return number == kToLast ? pageCount : std::clamp(number, 1, pageCount);
  };
  if (keepDuplicates) {
    // The total is summed before anything is stored, and a text passing kMaxKeptEntries is
    // refused; with 10 pages "1-3,2-4" keeps 1,2,3,2,3,4, while without duplicates it gives
    // 1,2,3,4.
    std::size_t total = 0;
    for (const Token& token : tokens) {
      const std::int32_t first = clamp(token.first);
      const std::int32_t last = clamp(token.last);
      if (last >= first) total += static_cast<std::size_t>(last - first) + 1;
      if (total > kMaxKeptEntries) {
        message_ = kEmptyMessage;
        return false;
      }
    }
    pages_.reserve(total);
    for (const Token& token : tokens) {
      for (std::int32_t p = clamp(token.first), last = clamp(token.last); p <= last; ++p) {
        pages_.push_back(p);
        if (p == last) break;  // last may be the largest int
      }
    }
    return true;
  }
  std::map<std::int32_t, std::int32_t> covered;
  for (const Token& token : tokens) {
    const std::int32_t first = clamp(token.first);
    const std::int32_t last = clamp(token.last);
    if (last >= first) AppendNewPages(covered, first, last, pages_);
  }
  return true;
}

std::int32_t PageRangeParser::Next() {
  // Clamping keeps every page at 1 or more, so 0 marks the end of the list.
  if (position_ >= pages_.size()) return 0;
  return pages_[position_++];
}

}  // namespace tv::app
