/*
 * Computes a 64-bit hash of a byte stream that may arrive over any number of Update calls. Update
 * cuts the stream into 32-byte stripes and folds each stripe into four lanes through TakeStripe. A
 * stripe that is not yet complete waits in held_, so the result does not depend on how the bytes
 * were split. Value reads the lanes, the total length and the held bytes without changing them, so
 * more updates may follow it.
 */
#include "platform/Hash64.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tv::platform {

namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// Little-endian words, as the algorithm reads them on every machine.
template <typename Word>
Word ReadLittleEndian(const std::uint8_t* bytes) {
  Word value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, sizeof value);
  } else {
    // Builds the word from the last byte down, so bytes {1,2,3,4} give 0x04030201, the same as the
    // memcpy branch on a little-endian machine.
    for (std::size_t i = sizeof value; i-- > 0;) value = (value << 8) | bytes[i];
  }
  return value;
}

std::uint64_t Read64(const std::uint8_t* bytes) { return ReadLittleEndian<std::uint64_t>(bytes); }
std::uint32_t Read32(const std::uint8_t* bytes) { return ReadLittleEndian<std::uint32_t>(bytes); }

std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t MergeLane(std::uint64_t hash, std::uint64_t lane) {
  return (hash ^ Round(0, lane)) * kPrime1 + kPrime4;
}

}  // namespace

// Lane start values for seed 0; the last one wraps modulo 2^64.
Hash64::Hash64() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void Hash64::TakeStripe(const std::uint8_t* stripe) {
  for (std::size_t i = 0; i < lanes_.size(); ++i) {
    lanes_[i] = Round(lanes_[i], Read64(stripe + 8 * i));
  }
}

void Hash64::Update(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  length_ += bytes.size();
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  // A stripe begun by an earlier call is finished first. If these bytes do not complete it, the
  // call returns with heldCount_ already advanced.
  if (heldCount_ > 0) {
    const std::size_t take = std::min(left, kStripeBytes - heldCount_);
    std::memcpy(held_.data() + heldCount_, next, take);
    heldCount_ += take;
    next += take;
    left -= take;
    if (heldCount_ < kStripeBytes) return;
    TakeStripe(held_.data());
    heldCount_ = 0;
  }
  for (; left >= kStripeBytes; next += kStripeBytes, left -= kStripeBytes) TakeStripe(next);
  if (left > 0) std::memcpy(held_.data(), next, left);
  // heldCount_ always ends equal to length_ modulo 32, which Value relies on.
  heldCount_ = left;
}

std::uint64_t Hash64::Value() const {
  std::uint64_t hash = kPrime5;
  // Under 32 bytes no stripe was ever taken, so the lanes are unused.
  if (length_ >= kStripeBytes) {
    hash = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
           std::rotl(lanes_[3], 18);
    for (const std::uint64_t lane : lanes_) hash = MergeLane(hash, lane);
  }
  hash += length_;
  const std::uint8_t* tail = held_.data();
  // The held bytes go in 8-byte steps, then one 4-byte step, then single bytes. For example, 45
  // bytes leave one stripe and 13 held bytes, giving one step of each kind.
  std::size_t left = heldCount_;
  for (; left >= 8; tail += 8, left -= 8) {
    hash = std::rotl(hash ^ Round(0, Read64(tail)), 27) * kPrime1 + kPrime4;
  }
  if (left >= 4) {
    hash = std::rotl(hash ^ (std::uint64_t{Read32(tail)} * kPrime1), 23) * kPrime2 + kPrime3;
    tail += 4;
    left -= 4;
  }
  for (; left > 0; ++tail, --left) hash = std::rotl(hash ^ (*tail * kPrime5), 11) * kPrime1;
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

}  // namespace tv::platform
