/*
 * Tests for PlaceStampBox, which turns a page frame, a box size, margins and an x/y pair into the
 * box's left and top edges and its centre. Values -1 to -9 act as position codes: a pair of equal
 * codes resolves to a place on the page's edge ring or its middle. On a page turned by exactly 90,
 * 180 or 270 degrees, each code in a pair without -9 first moves round the ring. Other values stay
 * plain coordinates. The tests also cover saturation on extreme frames and the helpers that turn
 * offsets, points and box bounds.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/job/StampPlacement.h"
#include "engine/job/StampRecords.h"

namespace tv {
namespace {

// A 600 x 800 frame, unturned unless a rotation is given.
PageFrame Page600x800(std::int32_t rotation = 0) {
  PageFrame frame;
  frame.width = 600;
  frame.height = 800;
  frame.rotation = rotation;
  return frame;
}

// Compares all four placement fields and tags any failure with the case label.
void ExpectPlacement(const StampBoxPlacement& got, const StampBoxPlacement& want,
                     const std::string& what) {
  EXPECT_EQ(got.x, want.x) << what;
  EXPECT_EQ(got.y, want.y) << what;
  EXPECT_EQ(got.centre_x, want.centre_x) << what;
  EXPECT_EQ(got.centre_y, want.centre_y) << what;
}

TEST(StampPlacementTest, CodesResolveOnAnUnturnedPage) {
  // Page 600 x 800, box 100 x 20, margins 1 and 1.
  struct Row {
    std::int32_t code;
    StampBoxPlacement want;
  };
  // For top-right, x is 600 - 100 - 1 = 499 and the centre is 499 + 50 = 549. For the middle, x is
  // the page half minus the box half: 300 - 50 = 250. For the bottom, y is 800 - 20 - 1 = 779.
  const Row rows[] = {
      {kPosTopLeft, {1, 1, 51, 11}},           {kPosTopCentre, {250, 1, 300, 11}},
      {kPosTopRight, {499, 1, 549, 11}},       {kPosCentreRight, {499, 390, 549, 400}},
      {kPosBottomRight, {499, 779, 549, 789}}, {kPosBottomCentre, {250, 779, 300, 789}},
      {kPosBottomLeft, {1, 779, 51, 789}},     {kPosCentreLeft, {1, 390, 51, 400}},
      {kPosCentre, {250, 390, 300, 400}},
  };
  for (const Row& row : rows) {
    ExpectPlacement(PlaceStampBox(Page600x800(), 100, 20, 1, 1, row.code, row.code), row.want,
                    "code " + std::to_string(row.code));
  }
}

TEST(StampPlacementTest, MarginsAndOddSizesUseTruncatedHalves) {
  // Box 101 x 21 with margins 7 and 3: halves 50 and 10, page halves 300 and 400.
  ExpectPlacement(PlaceStampBox(Page600x800(), 101, 21, 7, 3, kPosBottomRight, kPosBottomRight),
                  {492, 776, 543, 787}, "bottom-right");
  // The centre sits on the page halves, and the odd point goes before it: 300 - 51 = 249 and 400 -
  // 11 = 389.
  ExpectPlacement(PlaceStampBox(Page600x800(), 101, 21, 7, 3, kPosCentre, kPosCentre),
                  {249, 389, 300, 400}, "centre");
  // A box of negative width halves toward zero: -3 / 2 is -1.
  ExpectPlacement(PlaceStampBox(Page600x800(), -3, -3, 1, 1, 10, 10), {10, 10, 9, 9},
                  "negative box");
}

TEST(StampPlacementTest, RotatedPagesTurnTheRing) {
  // Each code and where it is placed on a page turned by 90, 180 and 270.
  struct Row {
    std::int32_t code;
    std::int32_t by90;
    std::int32_t by180;
    std::int32_t by270;
  };
  // A quarter turn maps each ring code to the one two places back, wrapping within -1..-8: -3
  // becomes -1 and -1 becomes -7. Each further quarter turn moves it two more places.
  const Row rows[] = {
      {-1, -7, -5, -3}, {-2, -8, -6, -4}, {-3, -1, -7, -5}, {-4, -2, -8, -6}, {-5, -3, -1, -7},
      {-6, -4, -2, -8}, {-7, -5, -3, -1}, {-8, -6, -4, -2}, {-9, -9, -9, -9},  // the middle stays
  };
  for (const Row& row : rows) {
    const std::pair<std::int32_t, std::int32_t> turns[] = {
        {90, row.by90}, {180, row.by180}, {270, row.by270}};
    for (const auto& [rotation, turned] : turns) {
      // The turned page is compared with the same unturned frame placing the mapped code, so only
      // the code changes, never the frame's sides.
      ExpectPlacement(PlaceStampBox(Page600x800(rotation), 100, 20, 1, 1, row.code, row.code),
                      PlaceStampBox(Page600x800(0), 100, 20, 1, 1, turned, turned),
                      "code " + std::to_string(row.code) + " at " + std::to_string(rotation));
    }
  }
  // The example of the page turned by 90: top-left lands at bottom-left.
  ExpectPlacement(PlaceStampBox(Page600x800(90), 100, 20, 1, 1, kPosTopLeft, kPosTopLeft),
                  {1, 779, 51, 789}, "top-left at 90");
}

TEST(StampPlacementTest, OtherRotationsTurnNothing) {
  // Only exact 90, 180 and 270 turn codes; 45, -90, 360 and 450 place top-left as on an unturned
  // page.
  for (std::int32_t rotation : {45, -90, 360, 450}) {
    ExpectPlacement(PlaceStampBox(Page600x800(rotation), 100, 20, 1, 1, kPosTopLeft, kPosTopLeft),
                    {1, 1, 51, 11}, "rotation " + std::to_string(rotation));
  }
}

TEST(StampPlacementTest, PairsThatAreNoCodeStayAsTheyAre) {
  struct Row {
    const char* what;
    std::int32_t rotation;
    std::int32_t x, y;
    StampBoxPlacement want;
  };
  // An unequal pair stays unresolved, so its values act as coordinates. With -1 and -5, the centre
  // is -1 + 50 = 49 and -5 + 10 = 5.
  const Row rows[] = {
      {"different codes are plain negative coordinates", 0, -1, -5, {-1, -5, 49, 5}},
      {"a top-down pair", 0, 100, 50, {100, 50, 150, 60}},
      {"a top-down pair is not turned", 90, 100, 50, {100, 50, 150, 60}},
      // Each code of a mixed pair moves round the ring, and the pair stays unresolved.
      {"different codes are each turned", 90, -1, -5, {-7, -3, 43, 7}},
      {"a code with a coordinate is turned alone", 270, -1, 30, {-3, 30, 47, 40}},
      // With a -9 in the pair nothing is turned.
      {"centre with another code", 90, -9, -1, {-9, -1, 41, 9}},
      {"code below the ring", 180, -10, -10, {-10, -10, 40, 0}},
  };
  for (const Row& row : rows) {
    ExpectPlacement(PlaceStampBox(Page600x800(row.rotation), 100, 20, 1, 1, row.x, row.y), row.want,
                    row.what);
  }
}

TEST(StampPlacementTest, FramesFromDamagedFilesDoNotOverflow) {
  PageFrame frame;
  frame.width = INT_MAX;
  frame.height = INT_MIN;
  // Results are held at the int limits instead of wrapping when the frame, box and margins are at
  // the extremes.
  const StampBoxPlacement right =
      PlaceStampBox(frame, INT_MIN, INT_MAX, INT_MIN, INT_MAX, kPosBottomRight, kPosBottomRight);
  EXPECT_EQ(right.x, INT_MAX);
  EXPECT_EQ(right.y, INT_MIN);
  // INT_MAX plus half of INT_MAX is held at INT_MAX.
  const StampBoxPlacement pair = PlaceStampBox(frame, INT_MAX, INT_MAX, 0, 0, INT_MAX, INT_MAX);
  EXPECT_EQ(pair.centre_x, INT_MAX);
  EXPECT_EQ(pair.centre_y, INT_MAX);
}

TEST(StampPlacementTest, OffsetsTurnWithThePage) {
  struct Row {
    std::int32_t rotation;
    StampOffset want;
  };
  // Offset (10, 5): positive y moves the stamp down the page as shown.
  const Row rows[] = {
      {0, {10, -5}}, {90, {5, 10}}, {180, {-10, 5}}, {270, {-5, -10}}, {45, {10, -5}},
  };
  for (const Row& row : rows) {
    const StampOffset got = RotateStampOffset(Page600x800(row.rotation), 10, 5);
    EXPECT_EQ(got.x, row.want.x) << row.rotation;
    EXPECT_EQ(got.y, row.want.y) << row.rotation;
  }
  // The negation of the smallest value stays in range.
  EXPECT_EQ(RotateStampOffset(Page600x800(0), 0, INT_MIN).y, INT_MAX);
  EXPECT_EQ(RotateStampOffset(Page600x800(270), INT_MIN, INT_MIN).x, INT_MAX);
}

TEST(StampPlacementTest, RotatePointTurnsClockwise) {
  // Clockwise with y pointing up: (1, 0) turned by 90 becomes (0, -1), and 180 negates both
  // coordinates.
  double x = 1, y = 0;
  RotatePoint(x, y, 90);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, -1, 1e-6);
  x = 3;
  y = 4;
  RotatePoint(x, y, 180);
  EXPECT_NEAR(x, -3, 1e-6);
  EXPECT_NEAR(y, -4, 1e-6);
}

TEST(StampPlacementTest, RotatedBoxExtentGivesTheTurnedBounds) {
  struct Row {
    std::int32_t angle;
    float width;
    float height;
    std::int32_t truncated_width;
    std::int32_t truncated_height;
  };
  // A 100 x 20 box.
  const Row rows[] = {
      {0, 100, 20, 100, 20},
      {90, 20, 100, 20, 100},
      {45, 84.8528f, 84.8528f, 84, 84},
      {30, 96.6025f, 67.3205f, 96, 67},
      {180, 100, 20, 100, 20},
      {270, 20, 100, 20, 100},
      {-90, 20, 100, 20, 100},
      {360, 100, 20, 100, 20},
      {-405, 84.8528f, 84.8528f, 84, 84},
  };
  for (const Row& row : rows) {
    float width = 100, height = 20;
    RotatedBoxExtent(width, height, row.angle);
    EXPECT_NEAR(width, row.width, 1e-3) << row.angle;
    EXPECT_NEAR(height, row.height, 1e-3) << row.angle;
    EXPECT_EQ(static_cast<std::int32_t>(width), row.truncated_width) << row.angle;
    EXPECT_EQ(static_cast<std::int32_t>(height), row.truncated_height) << row.angle;
  }
}

TEST(StampPlacementTest, NegativeAnglesMatchTheirPositiveTurn) {
  float w1 = 100, h1 = 20, w2 = 100, h2 = 20;
  RotatedBoxExtent(w1, h1, -90);
  RotatedBoxExtent(w2, h2, 270);
  // These are exact float comparisons: -90 and 270 must give identical values, not merely close
  // ones.
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(h1, h2);
  // An empty text box turned by a quarter keeps its whole height as width.
  float w3 = 0, h3 = 20;
  RotatedBoxExtent(w3, h3, 90);
  // After the quarter turn, the 0 x 20 box truncates to 20 x 0.
  EXPECT_EQ(static_cast<std::int32_t>(w3), 20);
  EXPECT_EQ(static_cast<std::int32_t>(h3), 0);
}

}  // namespace
}  // namespace tv
