// JBIG2 bitmaps: layout, combination against a pixel-by-pixel reference
// across byte edges, slices, growth, cursors and the size bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/decoders/jbig2/Jbig2BitImage.h"
#include "tests/engine/decoders/Jbig2TestSupport.h"

namespace tv {
namespace {

using test::TestBitmap;

// Copies a test bitmap into a new engine bitmap of segment number 0 by setting each 1 pixel. The
// other pixels stay 0 because Create hands back a blank bitmap, which a later test checks.
Jbig2BitImagePtr FromTest(const TestBitmap& source) {
  auto bitmap = Jbig2BitImage::Create(0, source.width, source.height);
  for (std::int32_t y = 0; y < source.height; ++y)
    for (std::int32_t x = 0; x < source.width; ++x)
      if (source.Get(x, y)) bitmap->SetPixel(x, y);
  return bitmap;
}

// Reads every pixel back through GetPixel, so comparing the result with == compares pixel values
// only, not the byte layout or the padding bits.
TestBitmap ToTest(const Jbig2BitImage& bitmap) {
  TestBitmap out(bitmap.Width(), bitmap.Height());
  for (std::int32_t y = 0; y < bitmap.Height(); ++y)
    for (std::int32_t x = 0; x < bitmap.Width(); ++x) out.Set(x, y, bitmap.GetPixel(x, y));
  return out;
}

// Each pixel takes the low bit of the next generator output, and the fixed seeds used below make
// every run draw the same bitmaps.
TestBitmap Random(std::mt19937& random, std::int32_t w, std::int32_t h) {
  TestBitmap b(w, h);
  for (auto& p : b.pixels) p = static_cast<std::uint8_t>(random() & 1);
  return b;
}

TEST(Jbig2BitImage, RowsArePaddedAndFollowedByAZeroByte) {
  // Width 9 needs two bytes a row, so two rows fill bytes 0 to 3 and byte 4 is the zero byte after
  // the last row. After ClearToOne, row 1's second byte holds only pixel 8, its top bit, which
  // gives 0x80.
  auto bitmap = Jbig2BitImage::Create(7, 9, 2);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->BytesPerRow(), 2);
  EXPECT_EQ(bitmap->SegmentNumber(), 7u);
  EXPECT_EQ(bitmap->Data()[4], 0);
  bitmap->ClearToOne();
  EXPECT_EQ(bitmap->Row(1)[1], 0x80);  // padding bits stay 0
  EXPECT_EQ(bitmap->Data()[4], 0);
}

// Every operator, at offsets that cut bytes at every phase, also partly or
// wholly outside the destination.
TEST(Jbig2BitImage, CombineMatchesPixelByPixelCombining) {
  std::mt19937 random(5);
  for (int round = 0; round < 400; ++round) {
    const TestBitmap destination = Random(random, 1 + static_cast<std::int32_t>(random() % 40),
                                          1 + static_cast<std::int32_t>(random() % 6));
    const TestBitmap source = Random(random, 1 + static_cast<std::int32_t>(random() % 30),
                                     1 + static_cast<std::int32_t>(random() % 6));
    // x runs from -35 to 44 and y from -6 to 5. With sources up to 30 wide and destinations up to
    // 40, a source can lie wholly left, wholly right, above, below or across an edge, and x takes
    // every phase within a byte.
    const std::int64_t x = static_cast<std::int64_t>(random() % 80) - 35;
    const std::int64_t y = static_cast<std::int64_t>(random() % 12) - 6;
    const int op = static_cast<int>(random() % 6);  // 5: unknown, changes nothing
    TestBitmap expected = destination;
    expected.Combine(source, x, y, op);
    auto bitmap = FromTest(destination);
    // The engine's Combine must agree with TestBitmap::Combine, the pixel-by-pixel reference, for
    // the same operator and offset.
    bitmap->Combine(*FromTest(source), x, y, op);
    ASSERT_TRUE(ToTest(*bitmap) == expected)
        << "round " << round << " op " << op << " at " << x << "," << y;
  }
}

TEST(Jbig2BitImage, BitmapsAreMadeBlankWithAZeroByteAfterTheLastRow) {
  // A block that held set bits before, freed: a new bitmap may reuse it.
  for (const std::int32_t height : {3, 4096}) {
    Jbig2BitmapBudget budget;
    // This bitmap is cleared to ones and destroyed at the end of the statement, which hands its
    // bytes back to the budget.
    Jbig2BitImage::Create(0, 1000, height, &budget)->ClearToOne();
    auto bitmap = Jbig2BitImage::Create(0, 1000, height, &budget);
    ASSERT_NE(bitmap, nullptr);
    // Width 1000 gives 125 bytes a row. For height 3 that is 376 bytes counting the trailing one,
    // and all must read 0, while Written stays at 375, the first bitmap's rows.
    const std::int64_t bytes = std::int64_t{height} * bitmap->BytesPerRow() + 1;
    EXPECT_EQ(std::count(bitmap->Data(), bitmap->Data() + bytes, 0), bytes) << height;
    // Only the first one was written, and that whole.
    EXPECT_EQ(budget.Written(), std::int64_t{height} * bitmap->BytesPerRow()) << height;
  }
}

TEST(Jbig2BitImage, CombineAtFarPositionsChangesNothing) {
  auto bitmap = Jbig2BitImage::Create(0, 20, 4);
  auto source = Jbig2BitImage::Create(0, 16, 1);
  source->ClearToOne();
  // Offsets of 2^40 either way, 2^40 down and -2^31 up lie far outside any bitmap of 32-bit size,
  // and each must change nothing.
  for (const auto& [x, y] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{std::int64_t{1} << 40, 0},
                                                          {-(std::int64_t{1} << 40), 0},
                                                          {0, std::int64_t{1} << 40},
                                                          {0, -2147483648LL}}) {
    bitmap->Combine(*source, x, y, kJbig2Or);
  }
  EXPECT_TRUE(ToTest(*bitmap) == TestBitmap(20, 4));
  // OR at x = -3: destination pixels 0 to 12 get source pixels 3 to 15.
  bitmap->Combine(*source, -3, 1, kJbig2Or);
  // The 16 source pixels shifted 3 to the left cover destination pixels 0 to 12, 13 in all, and
  // pixels 13 to 19 stay 0.
  for (int x = 0; x < 20; ++x) EXPECT_EQ(bitmap->GetPixel(x, 1), x <= 12 ? 1 : 0) << x;
}

TEST(Jbig2BitImage, SlicesReadZeroPastTheEdges) {
  std::mt19937 random(8);
  const TestBitmap picture = Random(random, 13, 7);
  auto bitmap = FromTest(picture);
  // The 10 by 5 slice at 9,4 runs past the 13x7 picture's right and bottom edges, and the pixels
  // out there must come out 0, as TestBitmap::Slice gives them.
  auto slice = bitmap->GetSlice(9, 4, 10, 5);
  ASSERT_NE(slice, nullptr);
  EXPECT_TRUE(ToTest(*slice) == picture.Slice(9, 4, 10, 5));
  // A zero-width slice gives no bitmap.
  EXPECT_EQ(bitmap->GetSlice(0, 0, 0, 3), nullptr);
}

TEST(Jbig2BitImage, ExpandHeightAddsRowsOfThePixel) {
  auto bitmap = Jbig2BitImage::Create(0, 12, 2);
  // Asking for a height of 1, below the current 2, leaves the bitmap as it is.
  bitmap->ExpandHeight(1, 1);
  EXPECT_EQ(bitmap->Height(), 2);
  bitmap->ExpandHeight(5, 1);
  ASSERT_EQ(bitmap->Height(), 5);
  // Width 12 takes 2 bytes a row. The old rows stay 0 and new rows 2 to 4 are set; their second
  // byte is 0xF0, pixels 8 to 11 with four padding bits at 0. Byte 10, after five rows, stays 0.
  EXPECT_EQ(bitmap->Row(1)[0], 0x00);
  EXPECT_EQ(bitmap->Row(2)[0], 0xFF);
  EXPECT_EQ(bitmap->Row(4)[1], 0xF0);
  EXPECT_EQ(bitmap->Data()[10], 0);
  bitmap->ExpandHeight(kJbig2MaxBitmapPixels, 0);  // past the bound: kept
  EXPECT_EQ(bitmap->Height(), 5);
}

// Black rows are written once and copied in doubling blocks: every row of
// every shape must come out whole, padding 0, the byte after the rows 0.
TEST(Jbig2BitImage, BlackRowsOfEveryShapeKeepTheirPaddingZero) {
  // Widths 1 to 25 give every width modulo 8 and rows of one to four bytes. Heights 1 to 11 let
  // the doubling copies end both on and off a power of two.
  for (std::int32_t width = 1; width <= 25; ++width) {
    for (std::int32_t height = 1; height <= 11; ++height) {
      TestBitmap black(width, height, 1);
      auto cleared = Jbig2BitImage::Create(0, width, height);
      cleared->ClearToOne();
      EXPECT_TRUE(ToTest(*cleared) == black) << width << "x" << height;
      // Rows added black below a white top row.
      auto grown = Jbig2BitImage::Create(0, width, 1);
      grown->ExpandHeight(height + 1, 1);
      TestBitmap expected(width, height + 1, 1);
      for (std::int32_t x = 0; x < width; ++x) expected.Set(x, 0, 0);
      EXPECT_TRUE(ToTest(*grown) == expected) << width << "x" << height;
      for (const auto* bitmap : {cleared.get(), grown.get()}) {
        // These are the unused low bits of each row's last byte. Width 9 leaves 7 of them, masked
        // by 0x7F; width 8 leaves none, so the mask is 0.
        const std::int32_t padding = (8 - width % 8) % 8;
        for (std::int32_t y = 0; y < bitmap->Height(); ++y) {
          const std::uint8_t last = bitmap->Row(y)[bitmap->BytesPerRow() - 1];
          EXPECT_EQ(last & ((1 << padding) - 1), 0) << width << "x" << height << " row " << y;
        }
        // Row(Height()) is the zero byte after the last row.
        EXPECT_EQ(bitmap->Row(bitmap->Height())[0], 0) << width << "x" << height;
      }
    }
  }
}

TEST(Jbig2BitImage, CursorsReadLeftOfTheEdgeAsZero) {
  auto bitmap = Jbig2BitImage::Create(0, 3, 1);
  bitmap->ClearToOne();
  Jbig2PixelCursor cursor;
  // Starting two pixels left of the 3-pixel row gives two 0s, then the three set pixels, then 0
  // past the right edge.
  bitmap->StartPixelRun(-2, 0, cursor);
  std::vector<int> bits;
  for (int i = 0; i < 6; ++i) bits.push_back(bitmap->NextPixel(cursor));
  EXPECT_EQ(bits, (std::vector<int>{0, 0, 1, 1, 1, 0}));
  // Row 1 lies below the single row and reads 0.
  bitmap->StartPixelRun(0, 1, cursor);
  EXPECT_EQ(bitmap->NextPixel(cursor), 0);
}

TEST(Jbig2BitImage, SizesPastThePixelBoundAreRefused) {
  EXPECT_EQ(Jbig2BitImage::Create(0, 0, 5), nullptr);
  EXPECT_EQ(Jbig2BitImage::Create(0, 5, 0), nullptr);
  // 2^30 pixels (padding counted) is the largest bitmap; one row more is not.
  EXPECT_NE(Jbig2BitImage::Create(0, 1 << 15, 1 << 15), nullptr);
  EXPECT_EQ(Jbig2BitImage::Create(0, 1 << 15, (1 << 15) + 1), nullptr);
  // Width 1 is padded to 8 pixels a row, so 2^27 + 1 rows make 2^30 + 8 pixels, which is past the
  // bound.
  EXPECT_EQ(Jbig2BitImage::Create(0, 1, (std::int64_t{1} << 27) + 1), nullptr);
  EXPECT_EQ(Jbig2BitImage::Create(0, std::int64_t{1} << 31, 1), nullptr);
}

TEST(Jbig2BitImage, TheStreamBudgetBoundsLiveBitmaps) {
  Jbig2BitmapBudget budget;
  EXPECT_TRUE(budget.Charge(kJbig2MaxStreamBitmapBytes - 100));
  // The refused 101 bytes are not kept, since the 100-byte bitmap below still fits.
  EXPECT_FALSE(budget.Charge(101));
  auto small = Jbig2BitImage::Create(0, 8, 99, &budget);  // 100 bytes: fits exactly
  ASSERT_NE(small, nullptr);
  // Width 8 and height 1 need one row byte and the trailing byte, 2 bytes, which is one past what
  // the budget has left.
  EXPECT_EQ(Jbig2BitImage::Create(0, 8, 1, &budget), nullptr);
  small.reset();  // gives its bytes back
  EXPECT_NE(Jbig2BitImage::Create(0, 8, 1, &budget), nullptr);
}

}  // namespace
}  // namespace tv
