// A growable open-addressing hash from glyph names to 32-bit values, with
// its own copies of the names. The engine settings fill one from the glyph
// name table and the configured "nameToUnicode" files, and only read it after.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/reader/EngineString.h"

namespace tv {

class GlyphNameToUnicodeHash {
 public:
  static constexpr std::int32_t kInitialSize = 31;
  static constexpr std::int32_t kLineBufferSize = 256;

  GlyphNameToUnicodeHash();

  // A hash holding every row of the glyph-name table.
  static std::unique_ptr<GlyphNameToUnicodeHash> CreateWithGlyphNameTable();

  // Adds the name (copied when it is new) or replaces its value.
  void Add(const char* name, std::uint32_t value);
  // The name's value; 0 when it is absent.
  std::uint32_t Lookup(const char* name) const;

  // Adds the lines of a "nameToUnicode" file: a hexadecimal value and a glyph
  // name each. False, with a report, when the file does not open; a line
  // without two words is reported and skipped.
  [[nodiscard]] bool AddNameToUnicodeFile(const EngineString& fileName);

  std::int32_t Size() const { return static_cast<std::int32_t>(slots_.size()); }
  std::int32_t Count() const { return count_; }
  std::int32_t NameCount() const;

 private:
  struct Slot {
    std::unique_ptr<char[]> name;
    std::uint32_t value = 0;
  };

  void Grow();
  std::size_t Probe(const char* name) const;

  std::vector<Slot> slots_;
  std::int32_t count_ = 0;  // Add calls, replacements included
};

}  // namespace tv
