// Patterns and shadings over arbitrary bytes: the input parsed as one
// object and given to the shading and pattern parsers (what parses is
// copied), then named as a page's shading and pattern and painted by "sh"
// and by pattern fills and strokes, once for a target that lets the
// interpreter do everything and once for one that tiles and takes shadings
// itself. The target counts what it is told and ends a run after a bounded
// number of pieces and nested states (tiling cells that paint nothing).
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/content/ContentInterpreter.h"
#include "engine/content/DrawingTarget.h"
#include "engine/content/FillPattern.h"
#include "engine/content/GraphicsState.h"
#include "engine/content/ShadingDef.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "fuzz/FuzzInput.h"

namespace {

// Pieces and nested states after which a run is ended: the interpreter's
// own bound is far larger than a fuzz iteration should take.
constexpr long long kMaxPieces = 20000;

constexpr std::string_view kContent =
    "/Sh sh q 0 0 1 rg /Pattern cs /P scn 0 0 100 100 re f Q "
    "q /Pat CS 0.5 /P SCN 8 w 10 10 m 90 90 l S Q "
    "q 2 0 0 -1 10 50 cm /Pattern cs /P scn 0 0 20 20 re f* Q";

class CountingTarget : public tv::DrawingTarget {
 public:
  explicit CountingTarget(bool takesOver) : takesOver_(takesOver) {}

  bool DrawsTilingPatterns() override { return takesOver_; }
  bool DrawsShadings() override { return takesOver_; }
  bool PaintFunctionShading(const tv::GraphicsState&, const tv::FunctionShadingDef&) override {
    return false;
  }
  bool PaintAxialShading(const tv::GraphicsState&, const tv::AxialShadingDef&) override {
    return true;
  }
  void PaintTilingPattern(const tv::GraphicsState&, tv::ContentInterpreter&, const tv::PdfObject&,
                          std::int32_t, const tv::PdfDict*, const tv::Matrix& matrix,
                          const tv::BoxCorners&, std::int32_t x0, std::int32_t y0,
                          std::int32_t x1, std::int32_t y1, double, double) override {
    calls += (x1 - static_cast<long long>(x0)) ^ (y1 - static_cast<long long>(y0));
    calls += matrix[0] > 0;
  }
  void UpdateFillColour(const tv::GraphicsState& state) override {
    calls += state.fillColourSpace->GetRgb(state.fillColour).g & 1;
  }
  void Fill(const tv::GraphicsState& state) override {
    ++pieces;
    calls += state.CurrentPath().SubpathCount();
    state.GetUserClipBox();
  }
  void Clip(const tv::GraphicsState& state) override { calls += state.clipBox.IsEmpty(); }
  void SaveState(const tv::GraphicsState&) override { ++pieces; }

  long long calls = 0;
  long long pieces = 0;

 private:
  bool takesOver_;
};

void Paint(const tv::PdfObject& object, bool takesOver) {
  tv::PdfObject resources = tv::PdfObject::MakeDict(nullptr);
  tv::PdfObject shadings = tv::PdfObject::MakeDict(nullptr);
  tv::PdfObject patterns = tv::PdfObject::MakeDict(nullptr);
  tv::PdfObject spaces = tv::PdfObject::MakeDict(nullptr);
  shadings.GetDict()->Add("Sh", object);
  patterns.GetDict()->Add("P", object);
  // [/Pattern /DeviceGray]: an uncoloured pattern paints in gray.
  tv::PdfObject uncoloured = tv::PdfObject::MakeArray(nullptr);
  uncoloured.GetArray()->Add(tv::PdfObject::MakeName("Pattern"));
  uncoloured.GetArray()->Add(tv::PdfObject::MakeName("DeviceGray"));
  spaces.GetDict()->Add("Pat", std::move(uncoloured));
  resources.GetDict()->Add("ColorSpace", std::move(spaces));
  resources.GetDict()->Add("Shading", std::move(shadings));
  resources.GetDict()->Add("Pattern", std::move(patterns));

  CountingTarget target(takesOver);
  const tv::PdfObject contents = tv::PdfObject::HoldStream(
      tv::MakeStream<tv::MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(kContent.data()),
                                           0, static_cast<std::int64_t>(kContent.size()),
                                           tv::PdfObject::MakeNull())
          .release());
  auto state = std::make_unique<tv::GraphicsState>();
  state->SetCtm(1, 0, 0, -1, 0, 100);
  state->clipBox = {0, 0, 100, 100};
  tv::ContentInterpreter interpreter(nullptr, nullptr, target, resources.GetDict(),
                                     std::move(state));
  interpreter.abortCheck = [&target] { return target.pieces > kMaxPieces; };
  interpreter.Run(contents, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lexer = std::make_unique<tv::ObjectLexer>(nullptr, tv::fuzz::InputStream(data, size));
  tv::ObjectParser parser(nullptr, std::move(lexer), true);
  const tv::PdfObject object = parser.GetObject();
  if (const auto shading = tv::ShadingDef::Parse(object)) shading->Copy();
  if (const auto pattern = tv::FillPattern::Parse(object)) pattern->Copy();
  Paint(object, false);
  Paint(object, true);
  return 0;
}
