/*
 * Computes one pixel's blended colour from 8-bit source and backdrop components, and turns an
 * ExtGState BM value into a mode number. The separable modes share Separable, which applies an
 * integer formula to one or three components, chosen by the colour mode, and clamps each result
 * through ToByte. The non-separable modes work on BlendRgb values through the luminosity and
 * saturation helpers, with SetLuminosity handing its shifted colour to ClipColour. Integer
 * divisions truncate, so results can sit one below exact arithmetic.
 */
#include "engine/content/BlendModes.h"

#include <algorithm>
#include <cmath>

#include "engine/content/ColourValue.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfObject.h"

namespace tv {

namespace {

// Every separable result passes through here, so a formula value outside 0 .. 255 is clamped
// rather than wrapped by the cast.
std::uint8_t ToByte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Applies a separable mode to every component of the colour mode.
template <typename Mix>
void Separable(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode, Mix mix) {
  const int components = kColourModeComponents[static_cast<std::size_t>(mode)];
  for (int i = 0; i < components; ++i) r[i] = ToByte(mix(int{s[i]}, int{b[i]}));
}

// Overlay picks the side by the backdrop and Hard Light by the source; for example s = 100, b =
// 200 on the screen side gives 255 - (2*155*55)/255 = 255 - 66 = 189.
int MultiplyOrScreen(int s, int b, bool multiply) {
  return multiply ? (2 * s * b) / 255 : 255 - (2 * (255 - s) * (255 - b)) / 255;
}

BlendRgb Rgb(const std::uint8_t* c) { return {c[0], c[1], c[2]}; }

void Store(const BlendRgb& c, std::uint8_t* r) {
  for (std::size_t i = 0; i < 3; ++i) r[i] = ToByte(c[i]);
}

// A linear scan in kBlendModeNames order; mode is written only on a match, so a miss leaves the
// caller's value untouched.
bool LookupName(std::string_view name, int& mode) {
  for (const auto& [text, code] : kBlendModeNames) {
    if (text == name) {
      mode = code;
      return true;
    }
  }
  return false;
}

}  // namespace

bool ParseBlendMode(const PdfObject& value, int& mode) {
  if (value.IsName()) return LookupName(value.GetName(), mode);
  if (!value.IsArray()) return false;
  const PdfArray& array = *value.GetArray();
  // Unknown names are skipped, but a non-name element met before any known name fails the whole
  // value.
  for (std::int32_t i = 0; i < array.Count(); ++i) {
    const PdfObject element = array.Get(i);
    if (!element.IsName()) return false;
    if (LookupName(element.GetName(), mode)) return true;
  }
  // An array with no known name, including an empty one, falls back to Normal and succeeds.
  mode = kBlendNormal;
  return true;
}

void BlendMultiply(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return (x * y) / 255; });
}

void BlendScreen(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return x + y - (x * y) / 255; });
}

void BlendOverlay(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return MultiplyOrScreen(x, y, y < 128); });
}

void BlendDarken(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return std::min(x, y); });
}

void BlendLighten(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return std::max(x, y); });
}

// A source of 255 would divide by zero, so it maps straight to 255; for example source 128,
// backdrop 100 gives min(255, 25500/127) = 200.
void BlendColourDodge(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode,
            [](int x, int y) { return x == 255 ? 255 : std::min(255, (255 * y) / (255 - x)); });
}

// A zero source gives 0 before any division, and a quotient above 255 also gives 0; for example
// source 100, backdrop 100 gives q = 39525/100 = 395, so the result is 0.
void BlendColourBurn(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) {
    if (x == 0) return 0;
    const int q = (255 * (255 - y)) / x;
    return q > 255 ? 0 : 255 - q;
  });
}

void BlendHardLight(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return MultiplyOrScreen(x, y, x < 128); });
}

void BlendSoftLight(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) {
    // 65025 is 255 squared, scaling the product of two 0 .. 255 factors back to one.
    if (x < 128) return y - ((255 - 2 * x) * (255 - y) * y) / 65025;
    // For example source 200, backdrop 100 takes the square root branch: d = 159, then 100 +
    // (145*59)/255 = 133.
    const int d = y < 64 ? ((((16 * y - 3060) * y) / 255 + 1020) * y) / 255
                         : TruncateToInt32(std::sqrt(255.0 * y));
    return y + ((2 * x - 255) * (d - y)) / 255;
  });
}

void BlendDifference(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return std::abs(x - y); });
}

void BlendExclusion(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  Separable(s, b, r, mode, [](int x, int y) { return x + y - (2 * x * y) / 255; });
}

// The non-separable modes: with one component, Luminosity takes the source
// and the others the backdrop.
void BlendHue(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  // The test reads the colour-mode table, so modes 0 and 1 take this copy path.
  if (kColourModeComponents[static_cast<std::size_t>(mode)] == 1) {
    r[0] = b[0];
    return;
  }
  const BlendRgb backdrop = Rgb(b);
  Store(SetLuminosity(SetSaturation(Rgb(s), GetSaturation(backdrop)), GetLuminosity(backdrop)), r);
}

void BlendSaturation(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  if (kColourModeComponents[static_cast<std::size_t>(mode)] == 1) {
    r[0] = b[0];
    return;
  }
  const BlendRgb backdrop = Rgb(b);
  Store(SetLuminosity(SetSaturation(backdrop, GetSaturation(Rgb(s))), GetLuminosity(backdrop)), r);
}

void BlendColour(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  if (kColourModeComponents[static_cast<std::size_t>(mode)] == 1) {
    r[0] = b[0];
    return;
  }
  Store(SetLuminosity(Rgb(s), GetLuminosity(Rgb(b))), r);
}

void BlendLuminosity(const std::uint8_t* s, const std::uint8_t* b, std::uint8_t* r, int mode) {
  if (kColourModeComponents[static_cast<std::size_t>(mode)] == 1) {
    r[0] = s[0];
    return;
  }
  Store(SetLuminosity(Rgb(b), GetLuminosity(Rgb(s))), r);
}

// Red, green and blue are weighted 0.3, 0.59 and 0.11, and the sum is truncated; pure red (255, 0,
// 0) gives 76.
int GetLuminosity(const BlendRgb& c) {
  return TruncateToInt32((c[2] * 0.11 + c[1] * 0.59) + c[0] * 0.3);
}

int GetSaturation(const BlendRgb& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

BlendRgb SetLuminosity(const BlendRgb& c, int luminosity) {
  const int d = luminosity - GetLuminosity(c);
  return ClipColour({c[0] + d, c[1] + d, c[2] + d});
}

// The two rescalings exclude each other: a negative minimum is rescaled even when the maximum also
// exceeds 255, and that excess is left to the final clamp.
BlendRgb ClipColour(const BlendRgb& c) {
  const int l = GetLuminosity(c);
  const int n = std::min({c[0], c[1], c[2]});
  const int x = std::max({c[0], c[1], c[2]});
  BlendRgb result = c;
  // A divisor of 0 (every component equal to the luminosity) leaves the
  // components to the clamp below.
  if (n < 0 && l != n) {
    // Scales each component toward l so that the minimum lands exactly on 0.
    for (int& v : result) v = l + ((v - l) * l) / (l - n);
  } else if (n >= 0 && x > 255 && x != l) {
    // Scales so that the maximum lands on 255.
    for (int& v : result) v = l + ((v - l) * (255 - l)) / (x - l);
  }
  for (int& v : result) v = std::clamp(v, 0, 255);
  return result;
}

// Keeps the components' order but stretches them so that largest minus smallest equals saturation;
// for example (10, 50, 30) with saturation 100 becomes (0, 100, 50).
BlendRgb SetSaturation(const BlendRgb& c, int saturation) {
  BlendRgb result = c;
  // Which outputs hold the smallest, middle and largest component.
  int* smallest = nullptr;
  int* middle = nullptr;
  int* largest = nullptr;
  // When the first two components are equal, result[1] is taken as the smallest.
  if (result[0] < result[1]) {
    smallest = &result[0];
    middle = &result[1];
  } else {
    smallest = &result[1];
    middle = &result[0];
  }
  if (result[2] > *middle) {
    largest = &result[2];
  } else if (result[2] > *smallest) {
    largest = middle;
    middle = &result[2];
  } else {
    largest = middle;
    middle = smallest;
    smallest = &result[2];
  }
  // If all three components are equal there is no spread to scale, so the colour becomes (0, 0,
  // 0).
  if (*largest > *smallest) {
    *middle = ((*middle - *smallest) * saturation) / (*largest - *smallest);
    *largest = saturation;
  } else {
    *middle = 0;
    *largest = 0;
  }
  *smallest = 0;
  return result;
}

}  // namespace tv
