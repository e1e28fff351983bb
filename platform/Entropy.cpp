/*
 * Supplies random bytes in two ways: the system source calls getrandom until the span is full,
 * retrying on interrupts and short reads and switching to std::random_device on any other error;
 * the deterministic source advances a seeded 64-bit state one SplitMix64 step per byte, so equal
 * seeds give equal bytes.
 */
#include "platform/Entropy.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <random>

namespace tv::platform {

namespace {

class SystemRandom : public EntropySource {
 public:
  void Fill(std::span<std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = getrandom(bytes.data() + done, bytes.size() - done, 0);
      if (got > 0) {
        done += static_cast<std::size_t>(got);
      } else if (got < 0 && errno != EINTR) {
        FillFallback(bytes.subspan(done));
        return;
      }
    }
  }

 private:
  // Only when getrandom is unavailable: the library's device-backed generator.
  void FillFallback(std::span<std::uint8_t> bytes) {
    // The lock serialises fallback fills, since SystemEntropy hands every caller the same static
    // instance.
    std::lock_guard lock(mutex_);
    std::random_device device;
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
  }
  std::mutex mutex_;
};

}  // namespace

EntropySource& SystemEntropy() {
  static SystemRandom source;
  return source;
}

void DeterministicEntropy::Fill(std::span<std::uint8_t> bytes) {
  // SplitMix64: small, and every seed gives a well-mixed sequence.
  for (auto& byte : bytes) {
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    byte = static_cast<std::uint8_t>(z ^ (z >> 31));
  }
}

}  // namespace tv::platform
