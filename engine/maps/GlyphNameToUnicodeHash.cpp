/*
 * Keeps glyph names in a hash table that uses linear probing, where each slot owns a copy of its
 * name. Add grows the table to 2n+1 slots before the count reaches half, so Probe always finds
 * either the name or an empty slot; Add and Lookup both go through Probe. CreateWithGlyphNameTable
 * sizes the table first and then adds every row. AddNameToUnicodeFile adds a file's lines, and a
 * later line replaces an earlier value of the same name.
 */
#include "engine/maps/GlyphNameToUnicodeHash.h"

#include <cstring>
#include <string_view>

#include "engine/maps/GlyphNameTable.h"
#include "engine/maps/HexScan.h"
#include "engine/maps/MapFiles.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineMemory.h"
#include "engine/tables/StandardFontWidthHash.h"

namespace tv {

GlyphNameToUnicodeHash::GlyphNameToUnicodeHash() : slots_(kInitialSize) {}

std::unique_ptr<GlyphNameToUnicodeHash> GlyphNameToUnicodeHash::CreateWithGlyphNameTable() {
  auto hash = std::make_unique<GlyphNameToUnicodeHash>();
  // Made at once in the size the rows would grow it to: every start of the
  // engine builds this table.
  std::int64_t rows = 0;
  // Counts rows up to the end row, whose name is null.
  for (const GlyphNameRow* row = GlyphNameTable; row->name != nullptr; ++row) ++rows;
  std::int64_t size = kInitialSize;
  while (rows > 0 && rows - 1 >= size / 2) size = size * 2 + 1;
  hash->slots_.resize(static_cast<std::size_t>(size));
  for (const GlyphNameRow* row = GlyphNameTable; row->name != nullptr; ++row) {
    hash->Add(row->name, row->unicode);
  }
  return hash;
}

// The slot holding the name, or the empty slot where its probe ends. Fewer
// than half of the slots are used, so every probe meets an empty slot.
std::size_t GlyphNameToUnicodeHash::Probe(const char* name) const {
  std::size_t index = HashGlyphName(name, static_cast<std::uint32_t>(slots_.size()));
  while (slots_[index].name && std::strcmp(slots_[index].name.get(), name) != 0) {
    // Wraps past the last slot back to 0.
    index = (index + 1) % slots_.size();
  }
  return index;
}

void GlyphNameToUnicodeHash::Grow() {
  const std::int64_t newSize = std::int64_t{Size()} * 2 + 1;
  CheckArraySize(newSize, sizeof(Slot));
  // The new, empty vector is swapped in and the old slots are rehashed into it, with each name
  // moved rather than copied.
  std::vector<Slot> old(static_cast<std::size_t>(newSize));
  old.swap(slots_);
  for (Slot& slot : old) {
    if (!slot.name) continue;
    std::size_t index = HashGlyphName(slot.name.get(), static_cast<std::uint32_t>(slots_.size()));
    while (slots_[index].name) index = (index + 1) % slots_.size();
    slots_[index] = std::move(slot);
  }
}

void GlyphNameToUnicodeHash::Add(const char* name, std::uint32_t value) {
  // count_ also counts replacements, so repeated Adds of one name can grow the table. Growing
  // before Probe keeps the probed index valid in the new table.
  if (count_ >= Size() / 2) Grow();
  Slot& slot = slots_[Probe(name)];
  if (!slot.name) {
    const std::size_t length = std::strlen(name);
    slot.name = std::make_unique<char[]>(length + 1);
    std::memcpy(slot.name.get(), name, length + 1);
  }
  slot.value = value;
  ++count_;
}

std::uint32_t GlyphNameToUnicodeHash::Lookup(const char* name) const {
  const Slot& slot = slots_[Probe(name)];
  // A name stored with value 0 cannot be told apart from an absent one.
  return slot.name ? slot.value : 0;
}

std::int32_t GlyphNameToUnicodeHash::NameCount() const {
  std::int32_t names = 0;
  // Counts the slots that are filled, unlike count_, which includes replacements.
  for (const Slot& slot : slots_) names += slot.name != nullptr;
  return names;
}

bool GlyphNameToUnicodeHash::AddNameToUnicodeFile(const EngineString& fileName) {
  const FilePtr file = OpenRegularFile(fileName.Text());
  if (!file) {
    ReportEngineError(kErrConfig, -1, "Couldn't open 'nameToUnicode' file '{0:t}'", fileName);
    return false;
  }
  static constexpr char kSeparators[] = " \t\r\n";
  char line[kLineBufferSize];
  for (std::int32_t lineNumber = 1; ReadTextLine(line, kLineBufferSize, file.get()) != nullptr;
       ++lineNumber) {
    // The first word is the value and the second the name; anything after the name is ignored.
    char* cursor = line + std::strspn(line, kSeparators);
    const std::size_t valueLength = std::strcspn(cursor, kSeparators);
    const std::string_view valueWord(cursor, valueLength);
    cursor += valueLength;
    cursor += std::strspn(cursor, kSeparators);
    const std::size_t nameLength = std::strcspn(cursor, kSeparators);
    if (valueLength == 0 || nameLength == 0) {
      ReportEngineError(kErrConfig, -1, "Bad line in 'nameToUnicode' file ({0:t}:{1:d})", fileName,
                        lineNumber);
      continue;
    }
    // Ends the name in the line buffer by writing over the separator or terminator after it, so
    // Add copies only the name.
    cursor[nameLength] = '\0';
    std::uint32_t value = 0;
    // "0041 A" gives A the value 0x41, "41x B" gives 0x41, and "zz C" gives 0.
    ScanHexPrefix(valueWord, value);  // a word that is no number gives 0
    Add(cursor, value);
  }
  return true;
}

}  // namespace tv
