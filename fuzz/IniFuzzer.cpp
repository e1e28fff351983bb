// Settings files: any input parses in bounded time, serialises back to the
// same bytes, and a rewrite of every value it holds reads back the same
// values (integers too).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/PrivateProfile.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > tv::platform::kMaxProfileBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tv::platform::PrivateProfile profile = tv::platform::PrivateProfile::Parse(bytes);
  Check(profile.Serialize() == bytes);

  struct Entry {
    std::string section, key, value;
    std::int32_t number;
  };
  std::vector<Entry> entries;
  for (const auto& [section, key] : profile.KeyNames()) {
    const std::optional<std::string> value = profile.Find(section, key);
    Check(value.has_value());
    entries.push_back({section, key, *value, profile.GetInt(section, key, -7)});
  }
  tv::platform::PrivateProfile rewritten = profile;
  for (const Entry& entry : entries) {
    // Names a writer refuses are only read; every value can be written.
    if (!rewritten.SetString(entry.section, entry.key, entry.value)) {
      Check(!tv::platform::PrivateProfile().SetString(entry.section, entry.key, "x"));
    }
  }
  const tv::platform::PrivateProfile reread =
      tv::platform::PrivateProfile::Parse(rewritten.Serialize());
  for (const Entry& entry : entries) {
    Check(reread.Find(entry.section, entry.key) == entry.value);
    Check(reread.GetInt(entry.section, entry.key, -7) == entry.number);
  }
  // A new key in every section, and then its removal, leave the old values.
  tv::platform::PrivateProfile added = reread;
  for (const auto& [section, key] : reread.KeyNames()) {
    if (reread.Find(section, "tv fuzz key")) continue;
    if (added.SetString(section, "tv fuzz key", " v ")) {
      Check(added.Find(section, "tv fuzz key") == " v ");
      added.DeleteKey(section, "tv fuzz key");
    }
  }
  const tv::platform::PrivateProfile cleaned =
      tv::platform::PrivateProfile::Parse(added.Serialize());
  for (const Entry& entry : entries) Check(cleaned.Find(entry.section, entry.key) == entry.value);
  return 0;
}
