// ToUnicode CMaps over arbitrary bytes: the first byte chooses the code
// width (8, 16 or 32 bits), the rest is the CMap text, with every "usecmap"
// served by the input itself. The map is read, looked up, copied and merged
// with the text once more.
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/maps/CodeToUnicodeMap.h"

namespace {

void LookUpCodes(const tv::CodeToUnicodeMap& map, const std::uint8_t* data, std::size_t size) {
  std::uint32_t values[tv::CodeToUnicodeEntry::kMaxValues];
  for (std::uint32_t code = 0; code < 512; ++code) {
    map.Lookup(code, values, tv::CodeToUnicodeEntry::kMaxValues);
  }
  for (std::size_t i = 0; i + 4 <= std::min<std::size_t>(size, 4096); i += 4) {
    const std::uint32_t code = static_cast<std::uint32_t>(data[i]) << 24 |
                               static_cast<std::uint32_t>(data[i + 1]) << 16 |
                               static_cast<std::uint32_t>(data[i + 2]) << 8 | data[i + 3];
    map.Lookup(code, values, tv::CodeToUnicodeEntry::kMaxValues);
    map.Lookup(code & 0xFFFF, values, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static constexpr std::int32_t kWidths[] = {8, 16, 32};
  const std::int32_t codeBits = kWidths[data[0] % 3];
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const tv::ToUnicodeFileOpener open = [&input](const tv::EngineString&) {
    if (input.empty()) return tv::FilePtr();
    return tv::FilePtr(fmemopen(input.data(), input.size(), "rb"));
  };
  const tv::EngineString text(input.data(), static_cast<std::int32_t>(input.size()));
  const tv::SharedRef<tv::CodeToUnicodeMap> map =
      tv::CodeToUnicodeMap::ReadCMapText(text, codeBits, open);
  LookUpCodes(*map, data, size);
  const tv::SharedRef<tv::CodeToUnicodeMap> copy = map->Copy();
  copy->MergeCMapText(text, codeBits, open);
  const std::uint32_t value = 0x263A;
  copy->SetEntry(data[0], &value, 1);
  LookUpCodes(*copy, data, size);
  return 0;
}
