/*
 * Looks glyph names and Unicode values up by binary search in the writer's two sorted tables, one
 * sorted by value and one by name.
 */
#include "engine/writer/fonts/WriterGlyphList.h"

#include <algorithm>
#include <string_view>

namespace tv {

const char* UnicodeToGlyphName(std::uint32_t value) {
  const auto* end = WriterGlyphsByValue + kWriterGlyphValueRows;
  const auto* row =
      std::lower_bound(WriterGlyphsByValue, end, value,
                       [](const WriterGlyphRow& r, std::uint32_t key) { return r.unicode < key; });
  // lower_bound finds the first row not below the value; only an exact match counts, so a value
  // missing from the table gives null.
  return row != end && row->unicode == value ? row->name : nullptr;
}

std::uint16_t GlyphNameToUnicode(const char* name) {
  if (name == nullptr) return 0;
  // Byte order: string_view compares as unsigned characters.
  const std::string_view key(name);
  const auto* end = WriterGlyphsByName + kWriterGlyphNameRows;
  const auto* row = std::lower_bound(
      WriterGlyphsByName, end, key,
      [](const WriterGlyphRow& r, std::string_view k) { return std::string_view(r.name) < k; });
  // The comparison is of string_views, not of pointers; a name absent from the table gives 0.
  return row != end && row->name == key ? row->unicode : 0;
}

}  // namespace tv
