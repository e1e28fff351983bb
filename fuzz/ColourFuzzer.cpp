// Functions, colour spaces and blend modes over arbitrary bytes: the input
// parsed as one object, given to each parser, and whatever parses evaluated
// over a fixed grid of inputs and colours (with copies and image colour
// maps).
#include <array>
#include <limits>
#include <memory>

#include "engine/content/BlendModes.h"
#include "engine/content/ColourSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/SampleColourMap.h"
#include "engine/reader/ObjectParser.h"
#include "fuzz/FuzzInput.h"

namespace {

// Evaluates at seven points, each spread over every input slot, including values below 0, above 1
// and NaN, then once more through a copy over a ramp.
void EvaluateGrid(const tv::PdfFunction& function) {
  constexpr std::array<double, 7> kPoints = {
      -1.0, 0.0, 0.25, 0.5, 1.0, 2.0, std::numeric_limits<double>::quiet_NaN()};
  for (const double point : kPoints) {
    tv::FunctionValues in{};
    tv::FunctionValues out{};
    in.fill(point);
    function.Evaluate(in, out);
  }
  tv::FunctionValues in{};
  tv::FunctionValues out{};
  // Ramp input: slot i holds i × 0.1, so slot 3 holds 0.3.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<double>(i) * 0.1;
  function.Copy()->Evaluate(in, out);
}

void ConvertGrid(const tv::ColourSpace& space) {
  // Five colours: the space's default, all zeros (slot 1 is left value-initialised), all
  // kFixedOne, all the smallest int32, and a ramp.
  std::array<tv::ColourValue, 5> colours{};
  space.GetDefaultColour(colours[0]);
  colours[2].fill(tv::kFixedOne);
  colours[3].fill(std::numeric_limits<std::int32_t>::min());
  for (std::size_t i = 0; i < colours[4].size(); ++i) {
    // Slot i gets i × 9000 − 40000: slot 0 is −40000 and slot 5 is 5000, so negative and positive
    // values are mixed.
    colours[4][i] = static_cast<std::int32_t>(i * 9000) - 40000;
  }
  for (const tv::ColourValue& colour : colours) {
    space.GetGray(colour);
    space.GetRgb(colour);
    space.GetCmyk(colour);
  }
  tv::DecodeValues low{};
  tv::DecodeValues range{};
  space.GetDefaultRanges(low, range, 255);
  space.IsNonMarking();
  for (const int bits : {1, 8}) {
    // Each map is built and destroyed in the same iteration, so only its construction over a copy
    // of the space is exercised.
    const tv::SampleColourMap map(bits, tv::PdfObject::MakeNull(), space.Copy());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lexer = std::make_unique<tv::ObjectLexer>(nullptr, tv::fuzz::InputStream(data, size));
  tv::ObjectParser parser(nullptr, std::move(lexer), true);
  const tv::PdfObject object = parser.GetObject();
  if (const auto function = tv::PdfFunction::Parse(object)) EvaluateGrid(*function);
  if (const auto space = tv::ColourSpace::Parse(object)) ConvertGrid(*space);
  int mode = 0;
  tv::ParseBlendMode(object, mode);
  return 0;
}
