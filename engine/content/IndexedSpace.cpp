/*
 * Builds an [/Indexed base hival lookup] space whose single component picks an entry of a byte
 * table. A conversion maps the index to a base colour through the table, then asks the base space.
 * Parse reads the table from a stream or a string and keeps only complete entries. It sets
 * indexHigh from how many entries there are, so a short table narrows the usable indexes.
 */
#include "engine/content/IndexedSpace.h"

#include <algorithm>

#include "engine/content/SyntaxReport.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

namespace {

constexpr double kByteScale = 0.00392156862745098;  // 1 / 255

// Reads up to entries of n bytes each; returns the number of complete
// entries (a short stream reports each byte missing from the entry it ends
// in).
std::int32_t ReadTableStream(DataStream& data, std::int32_t entries, std::int32_t n,
                             std::vector<std::uint8_t>& table) {
  // The stream is reset before reading and closed on both exits. Bytes of a partly read entry stay
  // in the table but are not counted.
  data.Reset();
  std::int32_t complete = 0;
  for (; complete < entries; ++complete) {
    for (std::int32_t j = 0; j < n; ++j) {
      const int byte = data.GetChar();
      if (byte < 0) {
        for (; j < n; ++j)
          ReportSyntaxError("Bad Indexed color space (lookup table stream too short)");
        data.Close();
        return complete;
      }
      table[static_cast<std::size_t>(complete * n + j)] = static_cast<std::uint8_t>(byte);
    }
  }
  data.Close();
  return complete;
}

}  // namespace

IndexedSpace::IndexedSpace(std::unique_ptr<ColourSpace> base, std::int32_t high,
                           std::shared_ptr<const std::vector<std::uint8_t>> table)
    : baseSpace(std::move(base)), indexHigh(high), lookupTable(std::move(table)) {
  // The space reports the same colorants as its base.
  colorantMask = baseSpace->colorantMask;
}

std::unique_ptr<ColourSpace> IndexedSpace::Parse(const PdfArray& array, int depth) {
  if (array.Count() != 4) {
    ReportSyntaxError("Bad Indexed color space");
    return nullptr;
  }
  std::unique_ptr<ColourSpace> base = ColourSpace::Parse(array.Get(1), depth + 1);
  if (base == nullptr) {
    ReportSyntaxError("Bad Indexed color space (base color space)");
    return nullptr;
  }
  const PdfObject hival = array.Get(2);
  if (!hival.IsInt()) {
    ReportSyntaxError("Bad Indexed color space (hival)");
    return nullptr;
  }
  if (hival.GetInt() < 0 || hival.GetInt() > kMaxIndexHigh) {
    ReportSyntaxError("Bad Indexed color space (invalid indexHigh value)");
    return nullptr;
  }
  const std::int32_t n = base->GetComponentCount();
  const std::int32_t entries = hival.GetInt() + 1;
  // At most 256 entries of 32 bytes.
  auto table = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(entries * n));
  // complete becomes the number of whole entries actually present. With a base of 3 components,
  // hival 3 and a 10-byte string, entries is 4, complete is 3 and 9 bytes are copied.
  std::int32_t complete = entries;
  const PdfObject lookup = array.Get(3);
  if (lookup.IsStream()) {
    complete = ReadTableStream(*lookup.GetStream(), entries, n, *table);
  } else if (lookup.IsString()) {
    const EngineString& bytes = *lookup.GetString();
    if (bytes.Length() < n * entries) {
      ReportSyntaxError("Bad Indexed color space (lookup table string too short)");
      complete = bytes.Length() / n;
    }
    std::copy_n(bytes.Text(), complete * n, table->begin());
  } else {
    ReportSyntaxError("Bad Indexed color space (lookup table)");
    return nullptr;
  }
  // No index would have a colour.
  if (complete == 0) {
    ReportSyntaxError("Bad Indexed color space (lookup table)");
    return nullptr;
  }
  // The table is cut to the complete entries and indexHigh is set to complete - 1, so higher
  // indexes clamp to the last entry present.
  table->resize(static_cast<std::size_t>(complete * n));
  return std::make_unique<IndexedSpace>(std::move(base), complete - 1, std::move(table));
}

std::int32_t IndexedSpace::IndexOf(double value) const {
  // With indexHigh 2, 1.6 becomes 2.1 and truncates to 2; 5 becomes 2 through the clamp.
  const std::int32_t index = TruncateToInt32(value + 0.5);
  return index < 0 ? 0 : index > indexHigh ? indexHigh : index;
}

void IndexedSpace::MapToBase(const ColourValue& colour, ColourValue& baseColour) const {
  const auto entry = static_cast<std::size_t>(IndexOf(FromFixed(colour[0])));
  DecodeValues low{};
  DecodeValues range{};
  // Table bytes are scaled from 0..255 onto the base's default decode range. With low 0 and range
  // 1, byte 255 becomes 1.0 and byte 51 becomes 0.2.
  baseSpace->GetDefaultRanges(low, range, indexHigh);
  const auto n = static_cast<std::size_t>(baseSpace->GetComponentCount());
  for (std::size_t j = 0; j < n; ++j) {
    const double byte = (*lookupTable)[entry * n + j];
    baseColour[j] = ToFixed(byte * kByteScale * range[j] + low[j]);
  }
}

std::unique_ptr<ColourSpace> IndexedSpace::Copy() const {
  // The base is copied through its own Copy, while the table pointer is passed on as it is.
  return std::make_unique<IndexedSpace>(baseSpace->Copy(), indexHigh, lookupTable);
}

std::int32_t IndexedSpace::GetGray(const ColourValue& colour) const {
  ColourValue base{};
  MapToBase(colour, base);
  return baseSpace->GetGray(base);
}

RgbValue IndexedSpace::GetRgb(const ColourValue& colour) const {
  ColourValue base{};
  MapToBase(colour, base);
  return baseSpace->GetRgb(base);
}

CmykValue IndexedSpace::GetCmyk(const ColourValue& colour) const {
  ColourValue base{};
  MapToBase(colour, base);
  return baseSpace->GetCmyk(base);
}

void IndexedSpace::GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                                    int maxPixel) const {
  // Only component 0 is set. Low 0 and range maxPixel leave a sample equal to the index it names.
  decodeLow[0] = 0;
  decodeRange[0] = maxPixel;
}

}  // namespace tv
