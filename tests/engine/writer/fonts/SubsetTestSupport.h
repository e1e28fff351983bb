// Subset programs in the writer's tests: the program a written subset font
// carries, its tables by the directory's rows, and glyph outlines compared
// through FreeType.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/FreeTypeYardstick.h"
#include "tests/support/SfntBuilder.h"

namespace tv::testing {

// The body of the stream object `number` in uncompressed, unencrypted
// output, by the length its /Length object gives.
inline std::optional<std::string> StreamBody(const std::string& out, int number) {
  const std::string head = std::to_string(number) + " 0 obj  <</Length ";
  const std::size_t at = out.find(head);
  if (at == std::string::npos) return std::nullopt;
  const int lengthObject = std::stoi(out.substr(at + head.size()));
  const std::string lengthHead = " " + std::to_string(lengthObject) + " 0 obj ";
  const std::size_t lengthAt = out.find(lengthHead);
  const std::size_t body = out.find(" stream\r\n", at);
  if (lengthAt == std::string::npos || body == std::string::npos) return std::nullopt;
  const std::size_t length = std::stoul(out.substr(lengthAt + lengthHead.size()));
  return out.substr(body + 9, length);
}

// One row of a program's table directory, as written.
struct DirectoryRow {
  std::string tag;
  std::uint32_t checksum = 0;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

inline std::vector<DirectoryRow> DirectoryOf(const std::string& program) {
  std::vector<DirectoryRow> rows;
  const std::uint32_t count = sfnt_detail::Read16(program, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 12 + 16 * i;
    rows.push_back({program.substr(at, 4), sfnt_detail::Read32(program, at + 4),
                    sfnt_detail::Read32(program, at + 8), sfnt_detail::Read32(program, at + 12)});
  }
  return rows;
}

// A table's bytes by its directory row (its padding included).
inline std::string TableOf(const std::string& program, const std::string& tag) {
  for (const DirectoryRow& row : DirectoryOf(program)) {
    if (row.tag == tag) return program.substr(row.offset, row.length);
  }
  return {};
}

// A glyph's outline in font units, as FreeType loads it unscaled.
struct Outline {
  std::vector<long> coordinates;  // x, y of every point
  std::vector<int> tags;
  std::vector<int> contourEnds;
  long advance = 0;
  bool loaded = false;
  bool operator==(const Outline&) const = default;
};

inline Outline OutlineOf(const FreeTypeFace& face, unsigned glyph) {
  Outline outline;
  if (FT_Load_Glyph(face.Face(), glyph, FT_LOAD_NO_SCALE) != 0) return outline;
  const FT_Outline& source = face.Face()->glyph->outline;
  for (int i = 0; i < source.n_points; ++i) {
    outline.coordinates.push_back(source.points[i].x);
    outline.coordinates.push_back(source.points[i].y);
    outline.tags.push_back(source.tags[i] & 3);
  }
  for (int i = 0; i < source.n_contours; ++i) outline.contourEnds.push_back(source.contours[i]);
  outline.advance = face.Face()->glyph->metrics.horiAdvance;
  outline.loaded = true;
  return outline;
}

}  // namespace tv::testing
