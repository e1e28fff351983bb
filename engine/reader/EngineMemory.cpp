/*
 * Wraps malloc, calloc and realloc so that a negative size, an exhausted heap or an array of 2^31
 * - 1 bytes or more throws EngineMemoryError instead of returning null. Array sizes are checked
 * before count * element_size is computed, so the 32-bit product cannot overflow.
 */
#include "engine/reader/EngineMemory.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace tv {
namespace {
constexpr std::int64_t kMaxArrayBytes = std::numeric_limits<std::int32_t>::max();
}  // namespace

void* AllocBytes(std::int32_t size) {
  if (size < 0) throw EngineMemoryError{};
  if (size == 0) return nullptr;
  void* block = std::malloc(static_cast<std::size_t>(size));
  if (block == nullptr) throw EngineMemoryError{};
  return block;
}

void* AllocZeroedBytes(std::int32_t size) {
  if (size < 0) throw EngineMemoryError{};
  if (size == 0) return nullptr;
  void* block = std::calloc(1, static_cast<std::size_t>(size));
  if (block == nullptr) throw EngineMemoryError{};
  return block;
}

void* ReallocBytes(void* block, std::int32_t size) {
  if (size < 0) throw EngineMemoryError{};
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  void* moved = std::realloc(block, static_cast<std::size_t>(size));
  if (moved == nullptr) throw EngineMemoryError{};
  return moved;
}

void CheckArraySize(std::int64_t count, std::int64_t element_size) {
  // The bound is strict. With 8-byte elements the limit is 2147483647 / 8 = 268435455, so
  // 268435454 items (2147483632 bytes) pass and 268435455 items throw.
  if (element_size <= 0 || count < 0 || count >= kMaxArrayBytes / element_size) {
    throw EngineMemoryError{};
  }
}

void* AllocArray(std::int32_t count, std::int32_t element_size) {
  // Count 0 returns null before the element size is checked.
  if (count == 0) return nullptr;
  CheckArraySize(count, element_size);
  return AllocBytes(count * element_size);
}

void* ReallocArray(void* block, std::int32_t count, std::int32_t element_size) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  CheckArraySize(count, element_size);
  return ReallocBytes(block, count * element_size);
}

void FreeBytes(void* block) noexcept { std::free(block); }

char* DuplicateCString(const char* text) {
  const std::size_t length = std::strlen(text);
  // Refused unless length + 1, the copy with its terminator, fits a positive int32.
  if (length >= static_cast<std::size_t>(kMaxArrayBytes)) throw EngineMemoryError{};
  auto* copy = static_cast<char*>(AllocBytes(static_cast<std::int32_t>(length + 1)));
  std::memcpy(copy, text, length + 1);
  return copy;
}

std::int32_t GrowCapacity(std::int32_t capacity, std::size_t element_size,
                          std::int32_t increment) {
  // With an increment the capacity grows by that amount (3 and 5 give 8). Otherwise 0 becomes
  // kFirstCapacity and anything else doubles: 8, 16, 32.
  const std::int64_t grown = increment > 0 ? std::int64_t{capacity} + increment
                             : capacity == 0 ? kFirstCapacity
                                             : std::int64_t{capacity} * 2;
  CheckArraySize(grown, static_cast<std::int64_t>(element_size));
  return static_cast<std::int32_t>(grown);
}

}  // namespace tv
