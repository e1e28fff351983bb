/*
 * Tests for StampList, the ordered store of text, image, line and text-block stamps together with
 * the page setup they share. Each test builds a list, either empty or from a PageSetup, adds
 * records through the Add calls and reads them back as Items() nodes, whose typed accessors return
 * null for other kinds. PageWidth, PageHeight and NormalizeRotation both read and, given a
 * positive value, write the stored setup. SetPageSetup replaces that setup and empties the list.
 * PaperSizeFromCode gives the fixed sizes behind paper codes 1 to 12.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/job/StampList.h"

namespace tv {
namespace {

// A default page setup is paper code 1, and its stored size is that
// paper's: leaving the code (as setting one side does) keeps the page as it
// was, and the default rotation is already a quarter turn.
TEST(StampListTest, TheDefaultPageSetupIsOneSizeWhicheverWayItIsRead) {
  StampList byCode;
  PageSetup stored;
  // Paper code 0 makes the list read its stored width and height, so this list must report the
  // same page as the default one.
  stored.paper_code = 0;
  StampList bySize(stored);
  const std::int32_t width = byCode.PageWidth(0);
  const std::int32_t height = byCode.PageHeight(0);
  EXPECT_EQ(bySize.PageWidth(0), width);
  EXPECT_EQ(bySize.PageHeight(0), height);
  // Setting the width to the value it already has still drops the paper code to 0; the stored
  // height keeps the page as it was.
  byCode.PageWidth(width);
  EXPECT_EQ(byCode.GetPageSetup().paper_code, 0);
  EXPECT_EQ(byCode.PageHeight(0), height);
  // A value of 0 only reads, so this returns the stored default after snapping, and the test
  // expects it unchanged.
  EXPECT_EQ(byCode.NormalizeRotation(0), PageSetup{}.rotation);
}

// A record the application leaves as made is a stamp the list takes: every
// kind is added with its defaults kept, except a pixel image, whose
// default size covers no pixels.
TEST(StampListTest, RecordsLeftAsMadeAreAddedWithTheirDefaults) {
  StampList list;
  EXPECT_TRUE(list.AddText(TextStamp{}));
  EXPECT_TRUE(list.AddImage(ImageStamp{}));
  EXPECT_TRUE(list.AddLine(LineStamp{}));
  EXPECT_TRUE(list.AddTextBlock(TextBlockItem{}));
  // A pixel image keeps the default width, height and bytes per pixel, which leave no whole buffer
  // to copy, so AddImage refuses it.
  ImageStamp pixels;
  pixels.source_kind = 1;
  EXPECT_FALSE(list.AddImage(pixels));
  // Only the four accepted records are stored, in adding order, so indexes 0 to 2 are the text,
  // the image and the line.
  ASSERT_EQ(list.Items().size(), 4u);
  const TextStamp& text = *list.Items()[0].Text();
  EXPECT_EQ(text.font_name, TextStamp{}.font_name);
  EXPECT_EQ(text.font_size, TextStamp{}.font_size);
  EXPECT_EQ(text.box_width, TextStamp{}.box_width);
  EXPECT_EQ(list.Items()[1].Image()->tiff_page, ImageStamp{}.tiff_page);
  EXPECT_EQ(list.Items()[2].Line()->line_width, LineStamp{}.line_width);
}

TEST(StampListTest, PaperCodesGiveTheirFixedSizes) {
  struct Row {
    std::int32_t code;
    std::int32_t width;
    std::int32_t height;
  };
  // Each code from 1 to 12 maps to a width and height pinned exactly here.
  const Row rows[] = {
      {1, 594, 792},  {2, 2380, 3368}, {3, 1684, 2380}, {4, 1190, 1684},
      {5, 842, 1190}, {6, 421, 595},   {7, 297, 421},   {8, 501, 709},
      {9, 612, 792},  {10, 612, 1008}, {11, 1224, 792}, {12, 792, 1224},
  };
  for (const Row& row : rows) {
    const std::optional<PaperSize> size = PaperSizeFromCode(row.code);
    ASSERT_TRUE(size) << row.code;
    EXPECT_EQ(size->width, row.width) << row.code;
    EXPECT_EQ(size->height, row.height) << row.code;
  }
  // Zero, one past the last code, negatives and the int extremes all give an empty optional, which
  // callers must check.
  for (std::int32_t code : {0, 13, -1, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(PaperSizeFromCode(code)) << code;
  }
}

TEST(StampListTest, ItemsKeepTheOrderOfAddingAcrossKinds) {
  StampList list;
  EXPECT_TRUE(list.Items().empty());
  LineStamp line;
  line.line_width = 3;
  TextStamp text;
  text.text = "first text";
  ImageStamp image;
  image.path = "/tmp/picture.jpg";
  TextBlockItem block;
  block.path = "/tmp/notes.txt";
  EXPECT_TRUE(list.AddLine(line));
  EXPECT_TRUE(list.AddText(text));
  EXPECT_TRUE(list.AddImage(image));
  EXPECT_TRUE(list.AddTextBlock(block));
  // The same TextStamp is reused after its first add; items 1 and 4 must hold different texts, so
  // each add stores its own record.
  text.text = "second text";
  EXPECT_TRUE(list.AddText(text));

  std::vector<StampItemKind> kinds;
  // Collecting the kinds checks that they interleave in the exact order of the Add calls rather
  // than being grouped by kind.
  for (const StampListNode& node : list.Items()) kinds.push_back(node.Kind());
  EXPECT_EQ(kinds, (std::vector<StampItemKind>{kLineItem, kTextItem, kImageItem, kTextBlockItem,
                                               kTextItem}));
  EXPECT_EQ(list.Items()[0].Line()->line_width, 3);
  // An accessor for another kind gives null, so callers check Kind() or the pointer before
  // dereferencing.
  EXPECT_EQ(list.Items()[0].Text(), nullptr);
  EXPECT_EQ(list.Items()[1].Text()->text, "first text");
  EXPECT_EQ(list.Items()[2].Image()->path, "/tmp/picture.jpg");
  EXPECT_EQ(list.Items()[3].TextBlock()->path, "/tmp/notes.txt");
  EXPECT_EQ(list.Items()[4].Text()->text, "second text");
}

TEST(StampListTest, AddingCopiesTheRecordAndItsTexts) {
  StampList list;
  TextStamp text;
  text.font_name = "Helvetica";
  text.text = "Page \\p";
  text.x = kPosBottomRight;
  EXPECT_TRUE(list.AddText(text));
  // The caller's record stays its own: changing or dropping it leaves the copy.
  text.font_name = "Times-Roman";
  text.text.assign(100, 'x');
  text.x = 5;
  const TextStamp& copy = *list.Items().front().Text();
  EXPECT_EQ(copy.font_name, "Helvetica");
  EXPECT_EQ(copy.text, "Page \\p");
  EXPECT_EQ(copy.x, kPosBottomRight);
  EXPECT_TRUE(copy.link_text.empty());  // no link text stays none
}

TEST(StampListTest, CopiesOfTheListOwnTheirItems) {
  StampList list;
  TextStamp text;
  text.text = "kept";
  ASSERT_TRUE(list.AddText(text));
  // The copy is taken before SetPageSetup empties the original, and it must still hold its own
  // item afterwards.
  StampList copy = list;
  list.SetPageSetup(PageSetup{});
  ASSERT_EQ(copy.Items().size(), 1u);
  EXPECT_EQ(copy.Items().front().Text()->text, "kept");
}

TEST(StampListTest, FileImagesKeepTheirPathOnly) {
  StampList list;
  ImageStamp image;
  image.path = "/tmp/stamp.jpg";
  // A file image (the default source kind) given bytes as well keeps its path and link text, but
  // its pixel bytes are dropped.
  image.pixels = {1, 2, 3};
  image.link_action = kLinkWeb;
  image.link_text = "https://example.org/";
  ASSERT_TRUE(list.AddImage(image));
  const ImageStamp& copy = *list.Items().front().Image();
  EXPECT_EQ(copy.path, "/tmp/stamp.jpg");
  EXPECT_TRUE(copy.pixels.empty());
  EXPECT_EQ(copy.link_text, "https://example.org/");
}

TEST(StampListTest, PixelImagesCopyTheirBytesWithZeroSlack) {
  StampList list;
  ImageStamp image;
  image.source_kind = 1;
  image.width = 2;
  image.height = 3;
  image.bytes_per_pixel = 3;
  // 2 x 3 pixels at 3 bytes each need 18 bytes; 20 are given.
  for (std::uint8_t i = 1; i <= 20; ++i) image.pixels.push_back(i);  // 2 more than needed
  ASSERT_TRUE(list.AddImage(image));
  const std::vector<std::uint8_t>& pixels = list.Items().front().Image()->pixels;
  // The stored buffer is exactly the 18 needed bytes followed by 1024 zero bytes; the caller's
  // bytes 19 and 20 are not copied.
  ASSERT_EQ(pixels.size(), 18u + 1024u);
  for (std::size_t i = 0; i < 18; ++i) EXPECT_EQ(pixels[i], i + 1);
  for (std::size_t i = 18; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], 0) << i;
}

TEST(StampListTest, PixelImagesWithoutAWholeBufferAreRefused) {
  struct Row {
    const char* what;
    std::int32_t width, height, bytes_per_pixel;
    std::size_t pixels;
  };
  // Every row must be refused: zero or negative sides, too few bytes, or a size whose product is
  // too large. In the last row 2^22 x 2^21 x 2^21 is 2^64, which wraps to 0 in 64-bit unsigned
  // arithmetic.
  const Row rows[] = {
      {"width 0", 0, 10, 3, 100},
      {"no bytes per pixel", 4, 4, 0, 100},
      // Two negative sides multiply to 300: still refused.
      {"negative sides", -10, -10, 3, 400},
      {"one negative side", -10, 10, 3, 400},
      {"fewer pixels than the sizes say", 10, 10, 3, 299},
      // 2^48 bytes: refused for the missing pixels before any allocation.
      {"huge sizes", 65536, 65536, 65536, 16},
      // The product of three maximal sides does not fit 64 bits.
      {"sides whose product overflows", INT32_MAX, INT32_MAX, INT32_MAX, 16},
      {"product that would wrap to a small size", 1 << 22, 1 << 21, 1 << 21, 16},
  };
  for (const Row& row : rows) {
    StampList list;
    ImageStamp image;
    image.source_kind = 1;
    image.width = row.width;
    image.height = row.height;
    image.bytes_per_pixel = row.bytes_per_pixel;
    image.pixels.assign(row.pixels, 7);
    EXPECT_FALSE(list.AddImage(image)) << row.what;
    // A refused add appends nothing, so a failure never leaves a partial item in the list.
    EXPECT_TRUE(list.Items().empty()) << row.what;
  }
}

TEST(StampListTest, PageWidthAndHeightReadAndSetTheSize) {
  struct Row {
    const char* what;
    PageSetup setup;
    bool height;  // PageHeight instead of PageWidth
    std::int32_t value;
    std::int32_t result;
    PageSetup after;
  };
  // With code 5, reads return the code's 842 x 1190 and ignore the stored 594 x 792. Setting
  // either side switches to code 0 and stores the value, and an other side that is 0 or negative
  // is filled from the old code: {5, 594, 0} with width 700 becomes {0, 700, 1190}. Under code 0
  // nothing is filled: {0, 0, 0} becomes {0, 1, 0}.
  const Row rows[] = {
      {"code 5 reads its width over the stored one", {5, 594, 792}, false, -1, 842, {5, 594, 792}},
      {"code 5 reads its height", {5, 594, 792}, true, 0, 1190, {5, 594, 792}},
      {"code 0 reads the stored width", {0, 700, 500}, false, -1, 700, {0, 700, 500}},
      {"an unknown code reads the stored height", {13, 700, 500}, true, -1, 500, {13, 700, 500}},
      {"setting leaves the code; a stored height stays",
       {5, 594, 792},
       false,
       700,
       700,
       {0, 700, 792}},
      {"setting keeps the code's height when none is stored",
       {5, 594, 0},
       false,
       700,
       700,
       {0, 700, 1190}},
      {"setting the height keeps the code's width when none is stored",
       {5, -3, 792},
       true,
       900,
       900,
       {0, 842, 900}},
      {"code 0 takes the value as it is", {0, 0, 0}, false, 1, 1, {0, 1, 0}},
  };
  for (const Row& row : rows) {
    StampList list(row.setup);
    // Values of 0 or -1 only read; positive values set the side and return it.
    const std::int32_t result = row.height ? list.PageHeight(row.value) : list.PageWidth(row.value);
    EXPECT_EQ(result, row.result) << row.what;
    EXPECT_EQ(list.GetPageSetup().paper_code, row.after.paper_code) << row.what;
    EXPECT_EQ(list.GetPageSetup().width, row.after.width) << row.what;
    EXPECT_EQ(list.GetPageSetup().height, row.after.height) << row.what;
  }
}

TEST(StampListTest, NormalizeRotationSnapsToQuarterTurns) {
  struct Row {
    std::int32_t stored;
    std::int32_t value;
    std::int32_t result;
  };
  // A positive value replaces the stored rotation. The result is then reduced into 0..359 and
  // snapped: 46..135 gives 90, 136..225 gives 180, 226..315 gives 270, and the rest gives 0. So
  // -90 gives 270, 405 is 45 and gives 0, and 1000 is 280 and gives 270.
  const Row rows[] = {
      {-90, -1, 270},  // a value <= 0 keeps the stored rotation
      {90, 0, 90},     // 0 replaces nothing
      {405, -1, 0},    // 405 is 45, which snaps to 0
      {0, 46, 90},
      {0, 135, 90},
      {0, 136, 180},
      {0, 225, 180},
      {0, 226, 270},
      {0, 315, 270},
      {0, 316, 0},
      {0, 359, 0},
      {0, 720, 0},
      {0, 1000, 270},
      {INT_MIN, -1, 270},  // -2147483648 is -128 mod 360, i.e.
                           // 232
      {0, INT_MAX, 90},    // 2147483647 is 127 mod 360
  };
  for (const Row& row : rows) {
    PageSetup setup;
    setup.rotation = row.stored;
    StampList list(setup);
    EXPECT_EQ(list.NormalizeRotation(row.value), row.result) << row.stored << " " << row.value;
    // The snapped value is also written back into the setup, not only returned.
    EXPECT_EQ(list.GetPageSetup().rotation, row.result);
  }
}

TEST(StampListTest, SetPageSetupStoresItAndEmptiesTheList) {
  StampList list;
  ASSERT_TRUE(list.AddLine(LineStamp{}));
  PageSetup setup;
  setup.paper_code = 0;
  setup.width = 300;
  setup.height = 400;
  setup.rotation = 90;
  list.SetPageSetup(setup);
  EXPECT_TRUE(list.Items().empty());
  // -1 only reads, and under paper code 0 the stored 300 x 400 is what comes back.
  EXPECT_EQ(list.PageWidth(-1), 300);
  EXPECT_EQ(list.PageHeight(-1), 400);
  EXPECT_EQ(list.GetPageSetup().rotation, 90);
}

}  // namespace
}  // namespace tv
