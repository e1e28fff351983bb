// A fast 64-bit hash of bytes fed in pieces (the XXH64 algorithm, seed 0):
// any accidental change of the bytes changes it but by the rarest chance.
// It tells whether a file still holds what it held; it is no guard against
// a change made to keep the hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tv::platform {

class Hash64 {
 public:
  Hash64();
  void Update(std::span<const std::uint8_t> bytes);
  // The hash of every byte given so far; more may follow.
  std::uint64_t Value() const;

 private:
  static constexpr std::size_t kStripeBytes = 32;

  void TakeStripe(const std::uint8_t* stripe);

  std::array<std::uint64_t, 4> lanes_;
  std::uint64_t length_ = 0;
  std::array<std::uint8_t, kStripeBytes> held_{};  // the bytes of a stripe begun
  std::size_t heldCount_ = 0;
};

}  // namespace tv::platform
