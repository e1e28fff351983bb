// Blend modes: the parser of an ExtGState "BM" value, and the blend
// functions that compute one pixel's blended colour from 8-bit components,
// for the pixel compositing behind a drawing target.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace tv {

class PdfObject;

enum BlendMode : int {
  kBlendNormal = 0,
  kBlendMultiply = 1,
  kBlendScreen = 2,
  kBlendOverlay = 3,
  kBlendDarken = 4,
  kBlendLighten = 5,
  kBlendColourDodge = 6,
  kBlendColourBurn = 7,
  kBlendHardLight = 8,
  kBlendSoftLight = 9,
  kBlendDifference = 10,
  kBlendExclusion = 11,
  kBlendHue = 12,
  kBlendSaturation = 13,
  kBlendColour = 14,
  kBlendLuminosity = 15,
};

// Searched in this order.
inline constexpr std::array<std::pair<std::string_view, int>, 17> kBlendModeNames = {{
    {"Normal", kBlendNormal},
    {"Compatible", kBlendNormal},
    {"Multiply", kBlendMultiply},
    {"Screen", kBlendScreen},
    {"Overlay", kBlendOverlay},
    {"Darken", kBlendDarken},
    {"Lighten", kBlendLighten},
    {"ColorDodge", kBlendColourDodge},
    {"ColorBurn", kBlendColourBurn},
    {"HardLight", kBlendHardLight},
    {"SoftLight", kBlendSoftLight},
    {"Difference", kBlendDifference},
    {"Exclusion", kBlendExclusion},
    {"Hue", kBlendHue},
    {"Saturation", kBlendSaturation},
    {"Color", kBlendColour},
    {"Luminosity", kBlendLuminosity},
}};

// A name, or an array whose first known name counts (none known: Normal).
// False, mode unchanged, for an unknown name, an array element that is not
// a name before a known one, or any other object.
bool ParseBlendMode(const PdfObject& value, int& mode);

// Components per pixel of colour modes 0 to 3; with three, they are taken as
// red, green and blue.
inline constexpr std::array<int, 4> kColourModeComponents = {1, 1, 3, 3};

// Writes the blended components of one pixel; results are 0 .. 255.
using BlendFunction = void (*)(const std::uint8_t* source, const std::uint8_t* backdrop,
                               std::uint8_t* result, int colourMode);

void BlendMultiply(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendScreen(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendOverlay(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendDarken(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendLighten(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendColourDodge(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendColourBurn(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendHardLight(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendSoftLight(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendDifference(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendExclusion(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendHue(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendSaturation(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendColour(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);
void BlendLuminosity(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode);

// Entry mode - 1 for the modes 1 to 15; Normal has none.
inline constexpr std::array<BlendFunction, 15> kBlendFunctions = {
    BlendMultiply,    BlendScreen,     BlendOverlay,    BlendDarken,    BlendLighten,
    BlendColourDodge, BlendColourBurn, BlendHardLight,  BlendSoftLight, BlendDifference,
    BlendExclusion,   BlendHue,        BlendSaturation, BlendColour,    BlendLuminosity};

// The auxiliary operations of the non-separable modes, on red, green and
// blue integer components (which may leave 0 .. 255 in between).
using BlendRgb = std::array<int, 3>;

int GetLuminosity(const BlendRgb& c);
int GetSaturation(const BlendRgb& c);
// Shifts the colour to the luminosity, then clips it; results 0 .. 255.
BlendRgb SetLuminosity(const BlendRgb& c, int luminosity);
// Brings components outside 0 .. 255 back toward the luminosity; results
// 0 .. 255.
BlendRgb ClipColour(const BlendRgb& c);
BlendRgb SetSaturation(const BlendRgb& c, int saturation);

}  // namespace tv
