// Random bytes for initialisation vectors, file identifiers and temporary
// names: from the operating system in use, from a seeded sequence in tests.
#pragma once

#include <cstdint>
#include <span>

namespace tv::platform {

class EntropySource {
 public:
  virtual ~EntropySource() = default;
  virtual void Fill(std::span<std::uint8_t> bytes) = 0;
};

// The operating system's random source (getrandom).
EntropySource& SystemEntropy();

// The same bytes for the same seed, every run.
class DeterministicEntropy : public EntropySource {
 public:
  explicit DeterministicEntropy(std::uint64_t seed) : state_(seed) {}
  void Fill(std::span<std::uint8_t> bytes) override;

 private:
  std::uint64_t state_;
};

}  // namespace tv::platform
