// Helpers of the colour tests.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/content/ColourSpace.h"
#include "tests/engine/content/PdfObjects.h"

namespace tv::test {

// Reads the text as a PDF object and returns what ColourSpace::Parse gives, or nullptr on refusal.
inline std::unique_ptr<ColourSpace> ParseSpace(std::string_view text) {
  return ColourSpace::Parse(Obj(text));
}

inline ColourValue Colour(const std::vector<std::int32_t>& components) {
  // Value-initialized, so components past the list stay 0.
  ColourValue colour{};
  for (std::size_t i = 0; i < components.size(); ++i) colour[i] = components[i];
  return colour;
}

}  // namespace tv::test
