// Images, from "Do" and from inline images alike: the image dictionary and
// its masks read and checked, the colour map that turns samples into
// colours built, and the image handed to the target, still undecoded, as a
// stencil mask, a plain image (with a colour key), an image with a stencil
// mask or one with a soft mask. While optional content hides the content,
// the image's data are read past instead.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/content/CalculatorFn.h"
#include "engine/content/ContentInterpreter.h"
#include "engine/content/SampleColourMap.h"
#include "engine/content/SeparationSpace.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// Entries of a colour-key mask: (min, max) pairs for up to 32 components.
constexpr std::int32_t kMaxColourKeyEntries = 64;
// Calculator code items that cost one work unit per evaluation, on top of
// the evaluation's own unit (an item runs in a few nanoseconds, an
// operator in a few hundred).
constexpr std::int64_t kCalculatorItemsPerWorkUnit = 128;

// A stream's dictionary, or an empty one for a stream without.
const PdfDict& DictOf(DataStream& stream) {
  static const PdfObject kEmpty = PdfObject::MakeDict(nullptr);
  const PdfDict* dict = stream.GetStreamDict();
  return dict != nullptr ? *dict : *kEmpty.GetDict();
}

// An image key under its full name or, only when that gives null, its
// abbreviation: a present entry of the wrong type is not looked for again.
PdfObject LookupImageKey(const PdfDict& dict, std::string_view full,
                         std::string_view abbreviation) {
  PdfObject value = dict.Lookup(full);
  if (value.IsNull()) value = dict.Lookup(abbreviation);
  return value;
}

struct ImageSize {
  std::int32_t width;
  std::int32_t height;

  std::int64_t Pixels() const { return std::int64_t{width} * height; }
};

// Width and height, integers above 0; none otherwise.
std::optional<ImageSize> ReadImageSize(const PdfDict& dict) {
  const PdfObject width = LookupImageKey(dict, "Width", "W");
  const PdfObject height = LookupImageKey(dict, "Height", "H");
  if (!width.IsInt() || !height.IsInt() || width.GetInt() <= 0 || height.GetInt() <= 0) {
    return std::nullopt;
  }
  return ImageSize{width.GetInt(), height.GetInt()};
}

// The invert flag of a mask's Decode array: element 0 a number equal to 1.
// None for a Decode entry that is neither absent nor an array.
std::optional<bool> ReadMaskInvert(const PdfDict& dict) {
  const PdfObject decode = LookupImageKey(dict, "Decode", "D");
  if (decode.IsNull()) return false;
  if (!decode.IsArray()) return std::nullopt;
  const PdfObject first = decode.GetArray()->Get(0);
  return first.IsNum() && first.GetNum() == 1;
}

// A stencil mask given as the image's Mask stream.
struct StencilMask {
  DataStream* stream = nullptr;
  ImageSize size{};
  bool invert = false;
};

std::optional<StencilMask> ReadStencilMask(const PdfObject& mask) {
  DataStream& stream = *mask.GetStream();
  const PdfDict& dict = DictOf(stream);
  const std::optional<ImageSize> size = ReadImageSize(dict);
  const PdfObject flag = LookupImageKey(dict, "ImageMask", "IM");
  if (!size || !flag.IsBool() || !flag.GetBool()) return std::nullopt;
  const std::optional<bool> invert = ReadMaskInvert(dict);
  if (!invert) return std::nullopt;
  return StencilMask{&stream, *size, *invert};
}

// A soft mask given as the image's SMask stream, with its own colour map.
struct SoftMask {
  DataStream* stream = nullptr;
  ImageSize size{};
  std::unique_ptr<SampleColourMap> colourMap;
};

std::optional<SoftMask> ReadSoftMask(const PdfObject& softMask) {
  DataStream& stream = *softMask.GetStream();
  const PdfDict& dict = DictOf(stream);
  const std::optional<ImageSize> size = ReadImageSize(dict);
  const PdfObject bits = LookupImageKey(dict, "BitsPerComponent", "BPC");
  if (!size || !bits.IsInt()) return std::nullopt;
  std::unique_ptr<ColourSpace> space = ColourSpace::Parse(LookupImageKey(dict, "ColorSpace", "CS"));
  if (space == nullptr || space->GetKind() != kColourSpaceDeviceGray) return std::nullopt;
  auto colourMap = std::make_unique<SampleColourMap>(
      bits.GetInt(), LookupImageKey(dict, "Decode", "D"), std::move(space));
  if (!colourMap->ok) return std::nullopt;
  return SoftMask{&stream, *size, std::move(colourMap)};
}

// A colour-key mask: pairs of integers within the sample range, min not
// above max. Used only when every pair is valid and there is one for each
// colour component; otherwise the image is drawn without it.
std::optional<std::array<std::int32_t, kMaxColourKeyEntries>> ReadColourKey(
    const PdfArray& array, const SampleColourMap& colourMap) {
  std::array<std::int32_t, kMaxColourKeyEntries> key{};
  std::int32_t pairs = 0;
  const std::int32_t count = array.Count();
  for (std::int32_t i = 1; i < count && i < kMaxColourKeyEntries; i += 2) {
    const PdfObject low = array.Get(i - 1);
    const PdfObject high = array.Get(i);
    if (!low.IsInt() || !high.IsInt() || low.GetInt() < 0 || low.GetInt() > colourMap.MaxPixel() ||
        high.GetInt() < 0 || high.GetInt() > colourMap.MaxPixel() || low.GetInt() > high.GetInt()) {
      return std::nullopt;
    }
    key[static_cast<std::size_t>(i - 1)] = low.GetInt();
    key[static_cast<std::size_t>(i)] = high.GetInt();
    ++pairs;
  }
  if (pairs < colourMap.componentCount) return std::nullopt;
  return key;
}

// The work of building a colour map: a Separation image's tint transform
// runs once per sample value, a calculator program item by item.
std::int64_t ColourMapWork(const SampleColourMap& colourMap) {
  if (colourMap.colourSpace->GetKind() != kColourSpaceSeparation) return 0;
  const auto& separation = static_cast<const SeparationSpace&>(*colourMap.colourSpace);
  std::int64_t perEvaluation = 1;
  const PdfFunction* transform = separation.tintTransform.get();
  if (transform != nullptr && transform->GetKind() == kFunctionCalculator) {
    const auto& calculator = static_cast<const CalculatorFn&>(*transform);
    if (calculator.program != nullptr) {
      perEvaluation +=
          static_cast<std::int64_t>(calculator.program->code.size()) / kCalculatorItemsPerWorkUnit;
    }
  }
  return (std::int64_t{colourMap.MaxPixel()} + 1) * perEvaluation;
}

// Bytes of rows of bitsPerRow bits each, saturating.
std::int64_t ImageDataBytes(std::int64_t bitsPerRow, std::int32_t height) {
  const std::int64_t rowBytes = (bitsPerRow + 7) / 8;
  if (rowBytes > std::numeric_limits<std::int64_t>::max() / height) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return rowBytes * height;
}

}  // namespace

void ContentInterpreter::SkipImageData(DataStream& stream, std::int64_t bytes) {
  stream.Reset();
  std::array<std::uint8_t, 4096> buffer;
  while (bytes > 0) {
    const auto want =
        static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::int64_t{buffer.size()}));
    const std::int32_t read = stream.ReadBlock(buffer.data(), want);
    ++hiddenImageReads_;
    bytes -= read;
    if (read < want) break;
  }
  stream.Close();
}

void ContentInterpreter::DrawImageObject(const PdfObject* ref, DataStream& stream,
                                         bool inlineImage) {
  const auto bad = [this] { Report(kErrSyntaxError, "Bad image parameters"); };
  int bits = 0;
  int colourKind = 0;
  stream.GetImageParams(bits, colourKind);
  const PdfDict& dict = DictOf(stream);
  const std::optional<ImageSize> size = ReadImageSize(dict);
  if (!size) return bad();
  const PdfObject maskFlag = LookupImageKey(dict, "ImageMask", "IM");
  if (!maskFlag.IsNull() && !maskFlag.IsBool()) return bad();
  const bool imageMask = maskFlag.IsBool() && maskFlag.GetBool();
  if (bits == 0) {
    const PdfObject bitsEntry = LookupImageKey(dict, "BitsPerComponent", "BPC");
    if (bitsEntry.IsInt()) {
      bits = bitsEntry.GetInt();
    } else if (imageMask) {
      bits = 1;
    } else {
      return bad();
    }
  }

  if (imageMask) {
    if (bits != 1) return bad();
    const std::optional<bool> invert = ReadMaskInvert(dict);
    if (!invert) return bad();
    if (!contentVisible_) {
      SkipImageData(stream, ImageDataBytes(size->width, size->height));
    } else if (state_->fillColourSpace->GetKind() == kColourSpacePattern) {
      FillImageMaskWithPattern(ref, stream, size->width, size->height, *invert, inlineImage);
    } else {
      target_.DrawStencilMask(*state_, ref, stream, size->width, size->height, *invert,
                              inlineImage);
    }
    AddWork(std::min<std::int64_t>(size->Pixels(), 1000));
    return;
  }

  // The colour space: a name from the resources first, then as written; a
  // stream that tells its own colour kind needs none.
  PdfObject spaceObject = LookupImageKey(dict, "ColorSpace", "CS");
  if (spaceObject.IsName()) {
    PdfObject resource;
    resources_->LookupColourSpace(spaceObject.GetName(), resource);
    if (!resource.IsNull()) spaceObject = std::move(resource);
  }
  std::unique_ptr<ColourSpace> space;
  if (!spaceObject.IsNull()) {
    space = ColourSpace::Parse(spaceObject);
  } else if (colourKind == 1) {
    space = std::make_unique<DeviceGraySpace>();
  } else if (colourKind == 2) {
    space = std::make_unique<DeviceRgbSpace>();
  } else if (colourKind == 3) {
    space = std::make_unique<DeviceCmykSpace>();
  }
  if (space == nullptr) return bad();
  const SampleColourMap colourMap(bits, LookupImageKey(dict, "Decode", "D"), std::move(space));
  if (!colourMap.ok) return bad();
  // Building the map costs the run's work but is no drawing: the flush
  // counter does not see it.
  AddRunWork(ColourMapWork(colourMap));

  const PdfObject maskEntry = dict.Lookup("Mask");
  const PdfObject softMaskEntry = dict.Lookup("SMask");
  std::optional<SoftMask> softMask;
  std::optional<StencilMask> stencilMask;
  std::optional<std::array<std::int32_t, kMaxColourKeyEntries>> colourKey;
  if (softMaskEntry.IsStream()) {
    if (inlineImage) return bad();
    softMask = ReadSoftMask(softMaskEntry);
    if (!softMask) return bad();
  } else if (maskEntry.IsArray()) {
    colourKey = ReadColourKey(*maskEntry.GetArray(), colourMap);
  } else if (maskEntry.IsStream()) {
    if (inlineImage) return bad();
    stencilMask = ReadStencilMask(maskEntry);
    if (!stencilMask) return bad();
  }

  if (!contentVisible_) {
    const std::int64_t bitsPerRow =
        std::int64_t{colourMap.componentCount} * colourMap.bitsPerComponent * size->width;
    SkipImageData(stream, ImageDataBytes(bitsPerRow, size->height));
  } else if (softMask) {
    target_.DrawImageWithSoftMask(*state_, ref, stream, size->width, size->height, colourMap,
                                  *softMask->stream, softMask->size.width, softMask->size.height,
                                  *softMask->colourMap);
  } else if (stencilMask) {
    target_.DrawImageWithMask(*state_, ref, stream, size->width, size->height, colourMap,
                              *stencilMask->stream, stencilMask->size.width,
                              stencilMask->size.height, stencilMask->invert);
  } else {
    target_.DrawImage(*state_, ref, stream, size->width, size->height, colourMap,
                      colourKey ? colourKey->data() : nullptr, inlineImage);
  }
  AddWork(std::min<std::int64_t>(size->Pixels(), 1000));
}

}  // namespace tv
