// The conversion that Separation and DeviceN spaces share: the tints through
// the tint transform, the result as a colour of the alternate space.
#pragma once

#include "engine/content/ColourSpace.h"
#include "engine/content/PdfFunction.h"

namespace tv {

// Tints are not clipped, nor are the alternate components; outputs that the
// transform leaves unwritten are 0.
inline ColourValue TintToAlternate(const PdfFunction& tintTransform, const ColourValue& colour,
                                   int tintCount, const ColourSpace& alternate) {
  FunctionValues in{};
  FunctionValues out{};
  for (std::size_t i = 0; i < static_cast<std::size_t>(tintCount); ++i)
    in[i] = FromFixed(colour[i]);
  tintTransform.Evaluate(in, out);
  ColourValue alternateColour{};
  for (std::size_t j = 0; j < static_cast<std::size_t>(alternate.GetComponentCount()); ++j) {
    alternateColour[j] = ToFixed(out[j]);
  }
  return alternateColour;
}

}  // namespace tv
