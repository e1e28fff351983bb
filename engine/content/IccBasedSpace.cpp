/*
 * Parses an [/ICCBased stream] array into a space that keeps the component count N, the alternate
 * space, the Range bounds and the profile stream's reference. Every colour conversion and the
 * image decode ranges are passed on to the alternate; only the default colour uses Range. Parse
 * checks N before building the alternate, because the fallback device space is chosen by N. Range
 * is filled last, into the space already built.
 */
#include "engine/content/IccBasedSpace.h"

#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

IccBasedSpace::IccBasedSpace(std::int32_t components, std::unique_ptr<ColourSpace> alternate,
                             std::int32_t profileNumber, std::int32_t profileGeneration)
    : componentCount(components),
      alternateSpace(std::move(alternate)),
      profileRef{profileNumber, profileGeneration} {}

std::unique_ptr<ColourSpace> IccBasedSpace::Parse(const PdfArray& array, int depth) {
  if (array.Count() < 2) {
    ReportSyntaxError("Bad ICCBased color space");
    return nullptr;
  }
  // The element is read raw only to learn whether it is a reference and, if so, to record its
  // object number and generation. Get then yields the object itself, which must be a stream with a
  // dictionary.
  const PdfObject raw = array.GetRaw(1);
  const std::int32_t number = raw.IsRef() ? raw.GetRefNum() : 0;
  const std::int32_t generation = raw.IsRef() ? raw.GetRefGen() : 0;
  const PdfObject stream = array.Get(1);
  const PdfDict* dict = stream.IsStream() ? stream.GetStream()->GetStreamDict() : nullptr;
  if (dict == nullptr) {
    ReportSyntaxError("Bad ICCBased color space (stream)");
    return nullptr;
  }
  const PdfObject nObject = dict->Lookup("N");
  if (!nObject.IsInt()) {
    ReportSyntaxError("Bad ICCBased color space (N)");
    return nullptr;
  }
  std::int32_t n = nObject.GetInt();
  // No space has fewer than no components, whatever its alternate.
  if (n < 0) {
    ReportSyntaxError("Bad ICCBased color space - invalid N");
    return nullptr;
  }
  // N above 4 is reported but clamped rather than refused, so N 6 builds a four-component space.
  if (n > kMaxIccComponents) {
    ReportSyntaxError("ICCBased color space with too many ({0:d} > 4) components", n);
    n = kMaxIccComponents;
  }

  std::unique_ptr<ColourSpace> alternate;
  const PdfObject alternateObject = dict->Lookup("Alternate");
  if (!alternateObject.IsNull()) alternate = ColourSpace::Parse(alternateObject, depth + 1);
  // An alternate that is absent or fails to parse falls back to the device space for N. N 0 or 2,
  // for example, has no such space and is refused.
  if (alternate == nullptr) {
    switch (n) {
      case 1:
        alternate = std::make_unique<DeviceGraySpace>();
        break;
      case 3:
        alternate = std::make_unique<DeviceRgbSpace>();
        break;
      case 4:
        alternate = std::make_unique<DeviceCmykSpace>();
        break;
      default:
        ReportSyntaxError("Bad ICCBased color space - invalid N");
        return nullptr;
    }
  }
  auto space = std::make_unique<IccBasedSpace>(n, std::move(alternate), number, generation);

  // A Range of another length, or with an element that is not a number, is
  // ignored.
  const PdfObject range = dict->Lookup("Range");
  // Range is used only when it holds exactly 2N numbers. N 3 needs six, and Range [0 1 -1 1 0 2]
  // gives mins 0, -1, 0 and maxes 1, 1, 2. The first loop stops at the first non-number. The
  // second loop then copies nothing, which leaves the defaults of 0 and 1.
  if (n > 0 && range.IsArray() && range.GetArray()->Count() == 2 * n) {
    std::array<double, 2 * kMaxIccComponents> values{};
    bool numbers = true;
    for (std::int32_t i = 0; i < 2 * n && numbers; ++i) {
      const PdfObject element = range.GetArray()->Get(i);
      numbers = element.IsNum();
      if (numbers) values[static_cast<std::size_t>(i)] = element.GetNum();
    }
    for (std::size_t i = 0; numbers && i < static_cast<std::size_t>(n); ++i) {
      space->rangeMin[i] = values[2 * i];
      space->rangeMax[i] = values[2 * i + 1];
    }
  }
  return space;
}

std::unique_ptr<ColourSpace> IccBasedSpace::Copy() const {
  auto copy = std::make_unique<IccBasedSpace>(componentCount, alternateSpace->Copy(), profileRef[0],
                                              profileRef[1]);
  copy->rangeMin = rangeMin;
  copy->rangeMax = rangeMax;
  return copy;
}

std::int32_t IccBasedSpace::GetGray(const ColourValue& colour) const {
  return alternateSpace->GetGray(colour);
}

RgbValue IccBasedSpace::GetRgb(const ColourValue& colour) const {
  return alternateSpace->GetRgb(colour);
}

CmykValue IccBasedSpace::GetCmyk(const ColourValue& colour) const {
  return alternateSpace->GetCmyk(colour);
}

void IccBasedSpace::GetDefaultColour(ColourValue& colour) const {
  for (std::size_t i = 0; i < static_cast<std::size_t>(componentCount); ++i) {
    // Range [0.2 1] gives 0.2, [-1 -0.5] gives -0.5 and [-1 1] gives 0.
    colour[i] = rangeMin[i] > 0 ? ToFixed(rangeMin[i]) : rangeMax[i] < 0 ? ToFixed(rangeMax[i]) : 0;
  }
}

void IccBasedSpace::GetDefaultRanges(DecodeValues& decodeLow, DecodeValues& decodeRange,
                                     int maxPixel) const {
  alternateSpace->GetDefaultRanges(decodeLow, decodeRange, maxPixel);
}

}  // namespace tv
