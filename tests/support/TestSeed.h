// The seed of a test that draws its cases at random: TV_TEST_SEED when it is
// set (to rerun a failure with the seed it printed), a fresh one otherwise.
#pragma once

#include <cstdlib>
#include <random>
#include <string>

namespace tv::test {

inline constexpr const char* kSeedVariable = "TV_TEST_SEED";

inline unsigned TestSeed() {
  if (const char* given = std::getenv(kSeedVariable); given != nullptr && *given != '\0') {
    return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

// What a failure shows, with the way to run it again.
inline std::string SeedTrace(unsigned seed) {
  return "seed " + std::to_string(seed) + " (rerun with " + kSeedVariable + "=" +
         std::to_string(seed) + ")";
}

}  // namespace tv::test
