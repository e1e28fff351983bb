// Preloaded into a stamping program to make its output repeatable: the clock
// stands still and the random source is a fixed sequence. Used by
// scripts/compare_stamps.py to compare the bytes two builds write.
//
//   g++ -shared -fPIC -O2 -o fixed_clock.so scripts/fixed_clock_preload.cpp
#include <sys/random.h>
#include <sys/time.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr time_t kFixedSeconds = 1797161043;  // 2026-12-13 10:04:03 UTC
std::uint64_t randomState = 0x9E3779B97F4A7C15ull;

std::uint8_t NextRandomByte() {
  // splitmix64, one byte at a time: the same bytes in the same order every run.
  randomState += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = randomState;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint8_t>(z ^ (z >> 31));
}

}  // namespace

extern "C" {

time_t time(time_t* out) {
  if (out != nullptr) *out = kFixedSeconds;
  return kFixedSeconds;
}

int clock_gettime(clockid_t, struct timespec* out) {
  out->tv_sec = kFixedSeconds;
  out->tv_nsec = 0;
  return 0;
}

int gettimeofday(struct timeval* out, void*) {
  if (out != nullptr) {
    out->tv_sec = kFixedSeconds;
    out->tv_usec = 0;
  }
  return 0;
}

ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (size_t i = 0; i < length; ++i) bytes[i] = NextRandomByte();
  return static_cast<ssize_t>(length);
}

}  // extern "C"
