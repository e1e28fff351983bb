// Blend modes: parsing the "BM" value, and the blend functions of one pixel.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/content/BlendModes.h"
#include "tests/engine/content/PdfObjects.h"

namespace tv {
namespace {

TEST(ParseBlendMode, NamesAndArrays) {
  struct Row {
    const char* text;
    bool parsed;
    int mode;  // 99: left unchanged
  };
  // Names are case-sensitive; in an array the first known name wins, an array with no known name
  // gives Normal, and any non-name element fails the whole parse.
  const Row rows[] = {
      {"/Normal", true, kBlendNormal},
      {"/Compatible", true, kBlendNormal},
      {"/Multiply", true, kBlendMultiply},
      {"/ColorDodge", true, kBlendColourDodge},
      {"/Luminosity", true, kBlendLuminosity},
      {"/multiply", false, 99},
      {"[/Foo /Screen /Multiply]", true, kBlendScreen},
      {"[/Foo]", true, kBlendNormal},
      {"[]", true, kBlendNormal},
      {"[/Foo 3]", false, 99},
      {"[3 /Screen]", false, 99},
      {"5", false, 99},
      {"(Multiply)", false, 99},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Starting at 99 shows that a failed parse leaves the mode untouched.
    int mode = 99;
    EXPECT_EQ(ParseBlendMode(test::Obj(row.text), mode), row.parsed);
    EXPECT_EQ(mode, row.mode);
  }
}

using Pixel = std::array<std::uint8_t, 3>;

// Functions are indexed by mode - 1; the result starts at 7 so unwritten components show, and
// colourMode 2 blends three components, 0 a single one.
Pixel Blend(int mode, const Pixel& source, const Pixel& backdrop, int colourMode = 2) {
  Pixel result = {7, 7, 7};
  kBlendFunctions[static_cast<std::size_t>(mode - 1)](source.data(), backdrop.data(), result.data(),
                                                      colourMode);
  return result;
}

TEST(BlendFunctions, SeparableModes) {
  struct Row {
    const char* what;
    int mode;
    int s;
    int b;
    int result;
  };
  // Worked: multiply 128 × 128 / 255 = 64.25 gives 64; colour dodge 100 × 255 / 127 = 200.8 gives
  // 200; colour burn 255 - 155 × 255 / 200 = 255 - 197 gives 58.
  const Row rows[] = {
      {"multiply", kBlendMultiply, 255, 128, 128},
      {"multiply", kBlendMultiply, 128, 128, 64},
      {"screen", kBlendScreen, 128, 128, 192},
      {"overlay below 128: multiply twice", kBlendOverlay, 100, 127, 99},
      {"overlay at 128: screen", kBlendOverlay, 100, 128, 101},
      {"hard light splits on the source", kBlendHardLight, 127, 100, 99},
      {"hard light at 128", kBlendHardLight, 128, 100, 101},
      {"darken", kBlendDarken, 30, 40, 30},
      {"lighten", kBlendLighten, 30, 40, 40},
      {"colour dodge of a white source", kBlendColourDodge, 255, 0, 255},
      {"colour dodge", kBlendColourDodge, 128, 100, 200},
      {"colour dodge beyond 255", kBlendColourDodge, 200, 100, 255},
      {"colour burn of a black source", kBlendColourBurn, 0, 255, 0},
      {"colour burn", kBlendColourBurn, 200, 100, 58},
      {"colour burn below 0", kBlendColourBurn, 50, 100, 0},
      {"soft light, square root branch", kBlendSoftLight, 128, 64, 64},
      {"soft light, dark source", kBlendSoftLight, 0, 128, 65},
      {"soft light, polynomial branch", kBlendSoftLight, 255, 32, 87},
      {"difference", kBlendDifference, 30, 200, 170},
      {"exclusion", kBlendExclusion, 128, 128, 128},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.what << " s=" << row.s << " b=" << row.b);
    const auto s = static_cast<std::uint8_t>(row.s);
    const auto b = static_cast<std::uint8_t>(row.b);
    const auto r = static_cast<std::uint8_t>(row.result);
    // Equal components test each channel with the same numbers.
    EXPECT_EQ(Blend(row.mode, {s, s, s}, {b, b, b}), (Pixel{r, r, r}));
    // One-component modes write one component.
    EXPECT_EQ(Blend(row.mode, {s, 0, 0}, {b, 0, 0}, 0), (Pixel{r, 7, 7}));
  }
}

TEST(BlendFunctions, NonSeparableModes) {
  struct Row {
    const char* what;
    int mode;
    Pixel s;
    Pixel b;
    Pixel result;
  };
  const Row rows[] = {
      // Backdrop saturation 100 and luminosity 85: (100, 50, 0) shifted by 26.
      {"hue", kBlendHue, {200, 100, 0}, {150, 50, 100}, {126, 76, 26}},
      // Luminosity target 255: (227, 227, 482) is clipped by the x > 255 branch.
      {"colour", kBlendColour, {0, 0, 255}, {255, 255, 255}, {255, 255, 255}},
      {"luminosity of gray onto gray",
       kBlendLuminosity,
       {40, 40, 40},
       {200, 200, 200},
       {40, 40, 40}},
      {"saturation of a gray source",
       kBlendSaturation,
       {90, 90, 90},
       {200, 100, 0},
       {119, 119, 119}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Blend(row.mode, row.s, row.b), row.result);
  }
  // One component: Luminosity takes the source, the others the backdrop.
  EXPECT_EQ(Blend(kBlendLuminosity, {10, 0, 0}, {200, 0, 0}, 1), (Pixel{10, 7, 7}));
  for (int mode : {kBlendHue, kBlendSaturation, kBlendColour}) {
    // Hue, saturation and colour take the backdrop on a single component.
    EXPECT_EQ(Blend(mode, {10, 0, 0}, {200, 0, 0}, 0), (Pixel{200, 7, 7}));
  }
}

TEST(BlendFunctions, AuxiliaryOperations) {
  // The luminosity weights do not sum to exactly 1.
  for (int c : {23, 41, 46}) EXPECT_EQ(GetLuminosity({c, c, c}), c - 1) << c;
  EXPECT_EQ(GetLuminosity({255, 255, 255}), 255);
  EXPECT_EQ(GetSaturation({200, 100, 0}), 200);
  // The components are scaled so that the largest minus the smallest equals the target: 200-0
  // becomes 100-0.
  EXPECT_EQ(SetSaturation({200, 100, 0}, 100), (BlendRgb{100, 50, 0}));
  // A grey has no spread to scale, so it goes to all zeros.
  EXPECT_EQ(SetSaturation({5, 5, 5}, 100), (BlendRgb{0, 0, 0}));
  // A spread of 9 scaled to 90 multiplies every component by 10.
  EXPECT_EQ(SetSaturation({0, 9, 3}, 90), (BlendRgb{0, 90, 30}));
  // Clipping keeps the luminosity and pulls the components toward it until all fit in 0 to 255.
  EXPECT_EQ(ClipColour({-20, 100, 200}), (BlendRgb{0, 94, 173}));
  EXPECT_EQ(ClipColour({100, 200, 300}), (BlendRgb{131, 192, 255}));
  // Every component equal to the luminosity leaves nothing to divide by:
  // the components are clamped. From (23, 23, 23), whose luminosity is 22,
  // the target 255 gives (256, 256, 256).
  EXPECT_EQ(SetLuminosity({23, 23, 23}, 255), (BlendRgb{255, 255, 255}));
  EXPECT_EQ(ClipColour({256, 256, 256}), (BlendRgb{255, 255, 255}));
  EXPECT_EQ(ClipColour({-5, -5, -5}), (BlendRgb{0, 0, 0}));
}

}  // namespace
}  // namespace tv
