// Raw memory blocks of the engine. Every impossible request (a negative size,
// an array whose byte size would pass 2^31 - 1, an exhausted heap) becomes one
// failure: a thrown EngineMemoryError. Sizes are signed 32-bit on purpose: a
// size taken from a damaged file that does not fit is refused, not wrapped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tv {

// The only exception the engine throws. Stamp jobs catch it at their
// boundary, so that one hostile file fails and the batch goes on.
struct EngineMemoryError {};

// Size 0 gives null; size < 0 or no room throws.
void* AllocBytes(std::int32_t size);
// The same, every byte 0. Large blocks come as fresh pages that are zero
// already: a blank buffer costs nothing until it is written.
void* AllocZeroedBytes(std::int32_t size);
// New size 0 releases the block and gives null; a null block is allocated afresh.
void* ReallocBytes(void* block, std::int32_t size);
// Count 0 gives null (whatever the element size); otherwise the element size
// must be > 0, the count >= 0 and below 2147483647 / element size.
void* AllocArray(std::int32_t count, std::int32_t element_size);
void* ReallocArray(void* block, std::int32_t count, std::int32_t element_size);
void FreeBytes(void* block) noexcept;
char* DuplicateCString(const char* text);

// Throws EngineMemoryError unless count items of element_size bytes stay
// within the bound of AllocArray. Containers that keep their items in
// standard storage use it so that they refuse the same sizes.
void CheckArraySize(std::int64_t count, std::int64_t element_size);

// The next capacity of a container that grows by doubling from
// kFirstCapacity (or by a fixed increment when one is given), checked
// against the array bound.
inline constexpr std::int32_t kFirstCapacity = 8;
std::int32_t GrowCapacity(std::int32_t capacity, std::size_t element_size,
                          std::int32_t increment = 0);

}  // namespace tv
