/*
 * Checks the engine's allocation helpers. A size or count of zero gives null before any other
 * check. Negative sizes, a zero element size and products past the 32-bit range throw
 * EngineMemoryError. Reallocating to zero frees the block, and reallocating from null allocates.
 * Zeroed blocks read as zero even over memory that was just freed, and GrowCapacity starts at
 * eight and then doubles or steps.
 */
#include "engine/reader/EngineMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tv {
namespace {

TEST(EngineMemoryTest, ZeroSizesGiveNullWithoutChecks) {
  EXPECT_EQ(AllocBytes(0), nullptr);
  EXPECT_EQ(AllocZeroedBytes(0), nullptr);
  EXPECT_EQ(AllocArray(0, 8), nullptr);
  EXPECT_EQ(AllocArray(0, -1), nullptr);  // count 0 is tested before the element size
}

TEST(EngineMemoryTest, ImpossibleSizesThrow) {
  EXPECT_THROW(AllocBytes(-1), EngineMemoryError);
  EXPECT_THROW(AllocZeroedBytes(-1), EngineMemoryError);
  // A zero element size throws once the count is nonzero.
  EXPECT_THROW(AllocArray(1, 0), EngineMemoryError);
  EXPECT_THROW(AllocArray(-1, 4), EngineMemoryError);
  // 2147483647 / 4 = 536870911: a count equal to the quotient already throws.
  EXPECT_THROW(AllocArray(536870912, 4), EngineMemoryError);
  EXPECT_THROW(AllocArray(536870911, 4), EngineMemoryError);
  // A negative size throws even when there is no block to reallocate.
  EXPECT_THROW(ReallocBytes(nullptr, -5), EngineMemoryError);
  EXPECT_THROW(ReallocArray(nullptr, 3, 0), EngineMemoryError);
}

TEST(EngineMemoryTest, ReallocToZeroReleases) {
  void* block = AllocBytes(16);
  EXPECT_EQ(ReallocBytes(block, 0), nullptr);
  block = AllocArray(4, 24);
  EXPECT_EQ(ReallocArray(block, 0, 24), nullptr);
  block = AllocArray(4, 24);
  EXPECT_EQ(ReallocArray(block, 0, -3), nullptr);  // count 0 releases whatever the size
  // Freeing null must return without effect.
  FreeBytes(nullptr);
}

TEST(EngineMemoryTest, ReallocKeepsContentAndAllocatesFromNull) {
  auto* block = static_cast<char*>(ReallocBytes(nullptr, 4));
  std::memcpy(block, "abc", 4);
  // Growing from 4 bytes to 8000 must carry the first bytes, terminator included, into the new
  // block.
  block = static_cast<char*>(ReallocArray(block, 1000, 8));
  EXPECT_STREQ(block, "abc");
  FreeBytes(block);
}

TEST(EngineMemoryTest, ZeroedBlocksReadAsZeroSmallOrLarge) {
  // A small block may reuse freed memory; a large one comes as fresh pages.
  for (const std::int32_t size : {24, 1 << 20, 64 << 20}) {
    void* used = AllocBytes(size);
    std::memset(used, 0xA5, static_cast<std::size_t>(size));
    FreeBytes(used);
    auto* block = static_cast<unsigned char*>(AllocZeroedBytes(size));
    // A stride of 4093, just under 4096, puts at least one sample in every 4096-byte span; the
    // last byte is checked on its own.
    for (std::int32_t i = 0; i < size; i += 4093) EXPECT_EQ(block[i], 0) << size << " at " << i;
    EXPECT_EQ(block[size - 1], 0) << size;
    FreeBytes(block);
  }
}

TEST(EngineMemoryTest, DuplicateCStringCopiesTheTerminator) {
  char* copy = DuplicateCString("Helvetica");
  EXPECT_STREQ(copy, "Helvetica");
  FreeBytes(copy);
}

// Worked: from 0 the capacity becomes 8, and from 8 it doubles to 16. With an increment of 5 it
// steps from 8 to 13. Doubling 1 << 30 would pass the signed 32-bit range, so it throws.
TEST(EngineMemoryTest, GrowCapacityDoublesFromEightOrStepsByIncrement) {
  EXPECT_EQ(GrowCapacity(0, 16), 8);
  EXPECT_EQ(GrowCapacity(8, 16), 16);
  EXPECT_EQ(GrowCapacity(8, 16, 5), 13);
  EXPECT_THROW(GrowCapacity(1 << 30, 16), EngineMemoryError);
}

}  // namespace
}  // namespace tv
