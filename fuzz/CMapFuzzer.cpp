// CMaps over arbitrary bytes: the input read as the text of a CMap into a
// code-to-CID map, directly and through the cache, with every "usecmap"
// served by the input itself (so includes nest until the cache's bounds stop
// them); then codes of one to four bytes looked up.
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/maps/CodeToCidMap.h"

namespace {

void LookUpCodes(const tv::CodeToCidMap& map, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < std::min<std::size_t>(size, 4096); ++i) {
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(size - i, 4));
    std::uint32_t code = 0;
    std::int32_t used = 0;
    map.LookupCid(data + i, length, code, used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  tv::CodeToCidMapCache cache([&input](const tv::EngineString&, const tv::EngineString&) {
    if (input.empty()) return tv::FilePtr();
    return tv::FilePtr(fmemopen(input.data(), input.size(), "rb"));
  });
  const tv::EngineString collection("Adobe-Japan1");
  std::size_t next = 0;
  const tv::SharedRef<tv::CodeToCidMap> read = tv::CodeToCidMap::Read(
      cache, collection, std::nullopt, [&]() -> int { return next < size ? data[next++] : -1; });
  if (read) LookUpCodes(*read, data, size);
  if (const tv::SharedRef<tv::CodeToCidMap> cached =
          cache.Get(collection, tv::EngineString("Fuzz-H"))) {
    LookUpCodes(*cached, data, size);
  }
  return 0;
}
