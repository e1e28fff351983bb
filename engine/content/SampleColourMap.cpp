/*
 * Builds an image's per-sample colour tables once, at construction, so converting a pixel is only
 * a table lookup. The constructor checks the sample width, reads the decode ranges through
 * ReadDecode, and fills one lookup table per component. For Indexed or Separation spaces it then
 * fills baseLookup through the base or alternate space. ok is set only when every step has run;
 * any early return leaves ok false and no tables built.
 */
#include "engine/content/SampleColourMap.h"

#include "engine/content/IndexedSpace.h"
#include "engine/content/PdfFunction.h"
#include "engine/content/SeparationSpace.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfObject.h"

namespace tv {

namespace {

constexpr double kByteScale = 0.00392156862745098;  // 1 / 255

}  // namespace

SampleColourMap::SampleColourMap(int bits, const PdfObject& decode,
                                 std::unique_ptr<ColourSpace> space)
    : colourSpace(std::move(space)), bitsPerComponent(bits) {
  // Outside 1..16 bits no table is attempted and componentCount stays 0.
  if (bits < kMinColourMapBits || bits > kMaxColourMapBits) return;
  if (!ReadDecode(decode)) return;
  const std::int32_t maxPixel = MaxPixel();
  const auto entries = static_cast<std::size_t>(maxPixel) + 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(componentCount); ++i) {
    lookup[i].resize(entries);
    for (std::size_t k = 0; k < entries; ++k) {
      // Sample k maps linearly from 0..maxPixel onto low..low+range. For example, with 8 bits and
      // Decode [1 0], low is 1 and range is -1, so k = 0 gives 1.0, k = 51 gives 0.8 and k = 255
      // gives 0.0, each stored in 16.16 form.
      lookup[i][k] = ToFixed((static_cast<double>(k) * decodeRange[i]) / maxPixel + decodeLow[i]);
    }
  }
  // The base tables read decodeLow[0] and decodeRange[0] directly, so ReadDecode must have run
  // first; lookup stays filled as well.
  if (colourSpace->GetKind() == kColourSpaceIndexed) {
    BuildIndexedTables();
  } else if (colourSpace->GetKind() == kColourSpaceSeparation) {
    BuildSeparationTables();
  }
  ok = true;
}

// The decode ranges; false when the map cannot be used.
bool SampleColourMap::ReadDecode(const PdfObject& decode) {
  const int spaceComponents = colourSpace->GetComponentCount();
  if (decode.IsNull() || decode.IsNone()) {
    componentCount = spaceComponents;
    colourSpace->GetDefaultRanges(decodeLow, decodeRange, MaxPixel());
    return true;
  }
  if (!decode.IsArray()) return false;
  const PdfArray& array = *decode.GetArray();
  // Pairs are counted by halving, so an odd trailing element is ignored. Fewer pairs than the
  // space has components make the map unusable, while extra pairs are reported and dropped.
  componentCount = array.Count() / 2;
  if (componentCount < spaceComponents) return false;
  if (componentCount > spaceComponents) {
    ReportEngineError(kErrSyntaxWarning, -1, "Too many elements in Decode array");
    componentCount = spaceComponents;
  }
  for (std::int32_t i = 0; i < componentCount; ++i) {
    const PdfObject low = array.Get(2 * i);
    const PdfObject high = array.Get(2 * i + 1);
    if (!low.IsNum() || !high.IsNum()) return false;
    decodeLow[static_cast<std::size_t>(i)] = low.GetNum();
    decodeRange[static_cast<std::size_t>(i)] = high.GetNum() - low.GetNum();
  }
  return true;
}

void SampleColourMap::BuildIndexedTables() {
  const auto& indexed = static_cast<const IndexedSpace&>(*colourSpace);
  baseSpace = indexed.baseSpace.get();
  baseComponentCount = baseSpace->GetComponentCount();
  DecodeValues low{};
  DecodeValues range{};
  baseSpace->GetDefaultRanges(low, range, indexed.indexHigh);
  const std::int32_t maxPixel = MaxPixel();
  const auto entries = static_cast<std::size_t>(maxPixel) + 1;
  const auto n = static_cast<std::size_t>(baseComponentCount);
  for (std::size_t j = 0; j < n; ++j) baseLookup[j].resize(entries);
  const std::vector<std::uint8_t>& table = *indexed.lookupTable;
  for (std::size_t k = 0; k < entries; ++k) {
    // Each sample value is decoded to an index and turned into a table entry by IndexOf. That
    // entry's n bytes are scaled to 0..1 and then onto the base space's default ranges.
    const auto entry = static_cast<std::size_t>(
        indexed.IndexOf((static_cast<double>(k) * decodeRange[0]) / maxPixel + decodeLow[0]));
    for (std::size_t j = 0; j < n; ++j) {
      baseLookup[j][k] = ToFixed(table[entry * n + j] * kByteScale * range[j] + low[j]);
    }
  }
}

void SampleColourMap::BuildSeparationTables() {
  const auto& separation = static_cast<const SeparationSpace&>(*colourSpace);
  baseSpace = separation.alternateSpace.get();
  baseComponentCount = baseSpace->GetComponentCount();
  const std::int32_t maxPixel = MaxPixel();
  const auto entries = static_cast<std::size_t>(maxPixel) + 1;
  const auto n = static_cast<std::size_t>(baseComponentCount);
  for (std::size_t j = 0; j < n; ++j) baseLookup[j].resize(entries);
  for (std::size_t k = 0; k < entries; ++k) {
    FunctionValues in{};
    FunctionValues out{};
    // The tint transform runs once per possible sample value here, so pixel conversion never calls
    // it; its outputs are stored without scaling or clipping.
    in[0] = (static_cast<double>(k) * decodeRange[0]) / maxPixel + decodeLow[0];
    separation.tintTransform->Evaluate(in, out);
    for (std::size_t j = 0; j < n; ++j) baseLookup[j][k] = ToFixed(out[j]);
  }
}

}  // namespace tv
