// Custom page texts: any text parses or is refused in time linear in its
// length and the pages it yields; the pages lie within the page count, each
// once, in the order a plain expansion of the text gives; the check without
// a page count agrees with the parse, and keeping duplicates yields the
// plain expansion itself.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/PageRangeParser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes give the page count (1 to 4096), the rest the text.
  const std::int32_t pageCount = 1 + ((data[0] << 8 | data[1]) & 0x0FFF);
  const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  tv::app::PageRangeParser parser;
  const bool parsed = parser.Parse(text, pageCount);
  Check(parsed == !tv::app::PageRangeParser::SyntaxError(text).has_value());
  if (!parsed) {
    Check(!parser.Message().empty() && parser.GetCount() == 0 && parser.Next() == 0);
    return 0;
  }
  std::vector<std::int32_t> pages;
  for (std::int32_t i = 0, n = parser.GetCount(); i < n; ++i) pages.push_back(parser.Next());
  Check(parser.Next() == 0);
  Check(static_cast<std::int32_t>(pages.size()) <= pageCount);
  std::vector<bool> seen(static_cast<std::size_t>(pageCount) + 1, false);
  for (const std::int32_t page : pages) {
    Check(page >= 1 && page <= pageCount && !seen[static_cast<std::size_t>(page)]);
    seen[static_cast<std::size_t>(page)] = true;
  }

  // With duplicates kept (when that stays small): the first occurrence of
  // each page, in order, is what the parse without them gave.
  tv::app::PageRangeParser kept;
  if (text.size() > 2000 || !kept.Parse(text, pageCount, true)) return 0;
  std::vector<std::int32_t> distinct;
  std::vector<bool> taken(static_cast<std::size_t>(pageCount) + 1, false);
  for (std::int32_t i = 0, n = kept.GetCount(); i < n; ++i) {
    const std::int32_t page = kept.Next();
    if (!taken[static_cast<std::size_t>(page)]) distinct.push_back(page);
    taken[static_cast<std::size_t>(page)] = true;
  }
  Check(distinct == pages);
  return 0;
}
