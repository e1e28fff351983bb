// TIFF files read through libtiff. Strips whose compression PDF decodes
// itself (CCITT fax, LZW, Deflate, PackBits) are copied unchanged, one image
// XObject per strip, stacked when placed; everything else is decoded by
// libtiff into 8-bit samples and written as one XObject.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/images/ImageImporters.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// The RowsPerStrip value meaning that every row sits in one strip. WriteStrips treats this value,
// zero, a missing tag and any count above the image height the same way: as one strip holding the
// whole image.
constexpr std::uint32_t kAllRowsInOneStrip = 0xFFFFFFFF;
// Stays in place when the Photometric tag is missing, because TIFFGetField leaves its output
// untouched when it fails. It equals none of the photometric values tested later, so such a file
// is handled by its sample count alone.
constexpr std::uint16_t kPhotometricAbsent = 255;
// The only InkSet value that lets four separated samples be written as CMYK. When libtiff yields
// no value, the initial value assigned from this constant stands.
constexpr std::uint16_t kInkSetCmyk = 1;

// libtiff's messages go to the handlers of the one handle that made them
// and are counted there; nothing reaches its global handlers.
struct TiffMessages {
  // Raised once for each error libtiff reports on the handle these messages belong to.
  int errors = 0;
};

// The user pointer is the TiffMessages given to OpenTiff. The module, format and arguments are
// dropped without being formatted.
int TiffError(TIFF* /*tiff*/, void* user, const char* /*module*/, const char* /*format*/,
              va_list /*arguments*/) {
  ++static_cast<TiffMessages*>(user)->errors;
  return 1;
}

// Warnings are neither counted nor formatted.
int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Deleter for TiffPtr, so the handle is closed on every return path of pdfw_open_tiff, including
// each refusal.
struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Returns null if the options block cannot be allocated or the open fails. The cap on a single
// allocation makes libtiff fail a directory that claims a larger buffer instead of allocating it.
TiffPtr OpenTiff(const char* fileName, TiffMessages* messages) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxImageRasterBytes));
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, messages);
  // "m": read the file, do not map it (a file cut short while mapped ends the process).
  TIFF* tiff = TIFFOpenExt(fileName, "rm", options);
  // The options matter only during TIFFOpenExt, so they are freed before the handle is wrapped,
  // whether the open succeeded or failed.
  TIFFOpenOptionsFree(options);
  return TiffPtr(tiff);
}

// The data of one strip, read raw for the XObject of that strip.
struct TiffStripSource : WriterDataSource {
  // Not owned; this is the open handle that WriteStrips passes in.
  TIFF* tiff = nullptr;
  // Set by WriteStrips before each XObject is written, so one source object serves every strip in
  // turn.
  std::uint32_t strip = 0;
  bool reverseBits = false;
  // Makes Next deliver its strip only once per Open.
  bool done = false;
};

// Re-arms the source, so every XObject write reads exactly one strip.
void StripSourceOpen(PdfWriter* /*ctx*/, WriterDataSource* source) {
  static_cast<TiffStripSource&>(*source).done = false;
}

// Hands over the whole strip as one chunk on the first call and returns 0 after that. A byte count
// of zero yields an empty stream, not an error. Before anything is written, WriteStrips has
// already checked that the strip's offset and size lie within the file.
int StripSourceNext(PdfWriter* ctx, WriterDataSource* source) {
  auto& strip = static_cast<TiffStripSource&>(*source);
  if (strip.done) return 0;
  strip.done = true;
  const std::uint64_t bytes = TIFFGetStrileByteCount(strip.tiff, strip.strip);
  if (bytes == 0) return 0;
  strip.chunk.resize(static_cast<std::size_t>(bytes));
  const tmsize_t got =
      TIFFReadRawStrip(strip.tiff, strip.strip, strip.chunk.data(), static_cast<tmsize_t>(bytes));
  // The count of bytes actually read sets the length passed on, even when it is shorter than the
  // directory's count.
  if (got <= 0) {
    pdfw_report(ctx, kWriterErrIO, "TIFF strip {0:d} cannot be read", strip.strip);
    return 0;
  }
  // Strips written least-significant bit first are flipped, so the copied bytes reach PDF in the
  // usual most-significant-first order.
  if (strip.reverseBits) TIFFReverseBits(strip.chunk.data(), got);
  strip.data = strip.chunk.data();
  strip.count = static_cast<std::size_t>(got);
  return 1;
}

// Releases the strip buffer once the XObject is finished.
void StripSourceClose(PdfWriter* /*ctx*/, WriterDataSource* source) { source->chunk = {}; }

// Decoded rows, top first, from a raster whose first row is the bottom one.
struct TiffRasterSource : WriterDataSource {
  // Exactly one of rgba and cmyk is set by WriteDecoded. Both rasters hold the bottom row first.
  const std::uint32_t* rgba = nullptr;  // ABGR words of TIFFReadRGBAImage
  const std::uint8_t* cmyk = nullptr;   // scan lines of four samples
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t components = 0;
  // The number of rows already delivered.
  std::uint32_t row = 0;
};

// The chunk holds one output row: components × width bytes. For example, 3 components at 100
// pixels wide gives 300 bytes, reused for every row.
void RasterSourceOpen(PdfWriter* /*ctx*/, WriterDataSource* source) {
  auto& raster = static_cast<TiffRasterSource&>(*source);
  raster.chunk.assign(static_cast<std::size_t>(raster.components) * raster.width, 0);
  raster.row = 0;
}

// Output row r comes from raster row height-1-r. With a height of 4, the first call reads row 3
// and the fourth reads row 0. For CMYK, the chunk size (4 × width) is also the raster's row
// stride.
int RasterSourceNext(PdfWriter* /*ctx*/, WriterDataSource* source) {
  auto& raster = static_cast<TiffRasterSource&>(*source);
  if (raster.row >= raster.height) return 0;
  const std::size_t from = raster.height - 1 - raster.row;
  ++raster.row;
  std::uint8_t* out = raster.chunk.data();
  if (raster.cmyk != nullptr) {
    std::copy_n(raster.cmyk + from * raster.chunk.size(), raster.chunk.size(), out);
  } else {
    const std::uint32_t* pixel = raster.rgba + from * raster.width;
    for (std::uint32_t x = 0; x < raster.width; ++x, ++pixel) {
      *out++ = static_cast<std::uint8_t>(TIFFGetR(*pixel));
      // One-component output keeps only the red byte of each pixel; RGB output takes red, green
      // and blue and drops alpha.
      if (raster.components == 3) {
        *out++ = static_cast<std::uint8_t>(TIFFGetG(*pixel));
        *out++ = static_cast<std::uint8_t>(TIFFGetB(*pixel));
      }
    }
  }
  raster.data = raster.chunk.data();
  raster.count = raster.chunk.size();
  return 1;
}

void RasterSourceClose(PdfWriter* /*ctx*/, WriterDataSource* source) { source->chunk = {}; }

// The fields of the directory that choose the road.
struct TiffFields {
  // Each field keeps its initial value when its tag is absent and is not read with a default.
  std::uint16_t photometric = kPhotometricAbsent;
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t extraSamples = 0;
  std::uint16_t predictor = 1;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool tiled = false;
};

// Leaves the slot untouched unless both resolutions are read and positive; the !(x > 0) form also
// rejects NaN. Centimetre values become dots per inch: 118.11 per cm × 2.54 ≈ 300. With no unit,
// the values are stored negated to mark a ratio. Any other unit changes nothing.
void ReadResolution(TIFF* tiff, WriterImageSlot& slot) {
  float x = 0;
  float y = 0;
  std::uint16_t unit = 0;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 0 ||
      TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 0 ||
      TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) == 0 || !(x > 0) || !(y > 0)) {
    return;
  }
  if (unit == RESUNIT_INCH) {
    slot.resolutionX = x;
    slot.resolutionY = y;
  } else if (unit == RESUNIT_CENTIMETER) {
    slot.resolutionX = x * 2.54f;
    slot.resolutionY = y * 2.54f;
  } else if (unit == RESUNIT_NONE) {  // an aspect ratio only
    slot.resolutionX = -x;
    slot.resolutionY = -y;
  }
}

// kDecode has libtiff decode to 8-bit samples, kPassThrough copies strips as they are stored, and
// kRefused rejects the file.
enum class Road { kDecode, kPassThrough, kRefused };

// The road by compression, with the filter and decode parameters of the
// pass-through cases.
Road ChooseRoad(TIFF* tiff, TiffFields& fields, WriterImageSlot& slot) {
  // A single sample has the same layout under either planar setting, so it counts as interleaved.
  const bool interleaved = fields.planar != PLANARCONFIG_SEPARATE || fields.samples == 1;
  const std::string blackIs1 = fields.photometric == PHOTOMETRIC_MINISBLACK ? "/BlackIs1 true" : "";
  switch (fields.compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
      // Tiled CCITT data goes to decoding, because the pass-through writes only strips.
      if (fields.tiled) return Road::kDecode;
      slot.filter = kImageFilterCcitt;
      slot.bitsPerComponent = 1;
      slot.decodeParms = "/EndOfBlock false/EncodedByteAlign true" + blackIs1;
      return Road::kPassThrough;
    case COMPRESSION_CCITTFAX3: {
      if (fields.tiled) return Road::kDecode;
      // Stays 0 when the Group3Options tag is absent, so one-dimensional coding is assumed and no
      // /K is written.
      std::uint32_t options = 0;
      TIFFGetField(tiff, TIFFTAG_GROUP3OPTIONS, &options);
      slot.filter = kImageFilterCcitt;
      slot.bitsPerComponent = 1;
      slot.decodeParms = ((options & GROUP3OPT_2DENCODING) != 0 ? "/K 1" : "") + blackIs1;
      return Road::kPassThrough;
    }
    case COMPRESSION_CCITTFAX4:
      if (fields.tiled) return Road::kDecode;
      slot.filter = kImageFilterCcitt;
      slot.bitsPerComponent = 1;
      slot.decodeParms = "/K -1" + blackIs1;
      return Road::kPassThrough;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      // The predictor is read only for these compressions. Values 1 and 2 are passed on to the
      // filter. Any other predictor, tiles, separate planes or extra samples reject the file
      // rather than sending it to decoding.
      TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &fields.predictor);
      if ((fields.predictor != 1 && fields.predictor != 2) || fields.tiled || !interleaved ||
          fields.extraSamples != 0) {
        return Road::kRefused;
      }
      slot.filter = fields.compression == COMPRESSION_LZW ? kImageFilterLzw : kImageFilterFlate;
      slot.predictor = fields.predictor;
      // White-is-zero data is copied as it is: the decode array turns it round.
      if (fields.photometric == PHOTOMETRIC_MINISWHITE) slot.invert ^= 1;
      return Road::kPassThrough;
    case COMPRESSION_PACKBITS:
      // Unlike LZW and Deflate, PackBits data that cannot be copied falls back to decoding.
      if (fields.extraSamples != 0 || !interleaved || fields.tiled) return Road::kDecode;
      slot.filter = kImageFilterRunLength;
      if (fields.photometric == PHOTOMETRIC_MINISWHITE) slot.invert ^= 1;
      return Road::kPassThrough;
    case COMPRESSION_JPEG:
      return Road::kRefused;
    default:
      return Road::kDecode;
  }
}

// The palette of a palette image: 8-bit entries, from a 16-bit map when any
// value needs more than 8 bits.
bool ReadPalette(TIFF* tiff, WriterImageSlot& slot) {
  // Called only on the pass-through road; a decoded palette image becomes RGB instead. With 4 bits
  // there are 16 entries; with 8 bits, 256 entries fill all 768 bytes. Unused entries stay 0. If
  // any value exceeds 255, every value is scaled: 65535 becomes 255 and 32768 becomes 127.
  // Otherwise the values are taken as 8-bit already.
  std::uint16_t* red = nullptr;
  std::uint16_t* green = nullptr;
  std::uint16_t* blue = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0 || red == nullptr ||
      green == nullptr || blue == nullptr) {
    return false;
  }
  const std::size_t entries = std::size_t{1} << slot.bitsPerComponent;
  bool sixteenBits = false;
  for (std::size_t i = 0; i < entries; ++i) {
    sixteenBits = sixteenBits || red[i] > 255 || green[i] > 255 || blue[i] > 255;
  }
  auto eight = [&](std::uint16_t value) {
    return static_cast<std::uint8_t>(sixteenBits ? value * 255u / 65535u : value);
  };
  slot.palette.assign(768, 0);
  for (std::size_t i = 0; i < entries; ++i) {
    slot.palette[3 * i] = eight(red[i]);
    slot.palette[3 * i + 1] = eight(green[i]);
    slot.palette[3 * i + 2] = eight(blue[i]);
  }
  slot.paletteEntries = static_cast<std::int32_t>(entries);
  slot.colorSpace = kColorIndexed;
  slot.components = 1;
  return true;
}

// Options after the road is chosen; false (reported) for a refusal.
bool ApplyOptions(PdfWriter* ctx, WriterImageSlot& slot, std::string_view keyword,
                  const char* option, std::int32_t parameter, bool& colored) {
  // Runs before pdfw_open_tiff assigns the colour space from the component count. Setting colored
  // keeps a one-component image from being reset to gray. "masked" needs exactly one strip, which
  // the decode road always has. "page" was handled by the caller, and an empty keyword means no
  // option.
  if (keyword == "colorize") {
    if (slot.components != 1) {
      pdfw_report(ctx, kWriterErrArgument, "colorize needs one component");
      return false;
    }
    if (!image_import::IsColorizeRow(ctx, parameter)) return false;
    slot.colorSpace = kImageTableSpaceBase + parameter;
    colored = true;
  } else if (keyword == "mask") {
    if (slot.components != 1 || slot.bitsPerComponent != 1) {
      pdfw_report(ctx, kWriterErrArgument, "a mask needs one component of 1 bit");
      return false;
    }
    slot.colorSpace = kImageMaskSpace;
    colored = true;
  } else if (keyword == "masked") {
    if (slot.strips != 1) {
      pdfw_report(ctx, kWriterErrArgument, "an image of several strips cannot be masked");
      return false;
    }
    return image_import::TakeMask(ctx, slot, parameter);
  } else if (keyword == "invert") {
    slot.invert ^= 1;
  } else if (keyword != "page" && !keyword.empty()) {
    pdfw_report(ctx, kWriterErrArgument, "unknown image option {0:s}", option);
    return false;
  }
  return true;
}

// Writes one XObject per strip, each holding that strip's raw data.
bool WriteStrips(PdfWriter* ctx, std::int32_t slotIndex, TIFF* tiff, const char* fileName,
                 std::uint32_t imageHeight) {
  // Strips = ceil(height / rows). For example, a height of 1000 with 64 rows per strip gives 16
  // strips, and the last holds 1000 − 15×64 = 40 rows. The file is rejected if it has more strips
  // than kMaxImageStrips or more than its directory lists.
  WriterImageSlot& slot = ctx->images->slots[static_cast<std::size_t>(slotIndex)];
  std::uint32_t rowsPerStrip = imageHeight;
  if (TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) == 0 ||
      rowsPerStrip == kAllRowsInOneStrip || rowsPerStrip == 0 || rowsPerStrip > imageHeight) {
    rowsPerStrip = imageHeight;
  }
  const std::uint64_t strips = (std::uint64_t{imageHeight} + rowsPerStrip - 1) / rowsPerStrip;
  if (strips > static_cast<std::uint64_t>(kMaxImageStrips) || strips > TIFFNumberOfStrips(tiff)) {
    pdfw_report(ctx, kWriterErrArgument, "{0:s}: {1:d} strips", fileName, strips);
    return false;
  }
  // If the file size cannot be read, every strip fails the check below. All strips are checked
  // before any is written, so a bad strip leaves no partial output. Testing offset > fileSize
  // first keeps fileSize - offset from wrapping.
  std::error_code failed;
  const std::uintmax_t fileSize = std::filesystem::file_size(fileName, failed);
  for (std::uint32_t i = 0; i < strips; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    const std::uint64_t bytes = TIFFGetStrileByteCount(tiff, i);
    if (failed || offset > fileSize || bytes > fileSize - offset) {
      pdfw_report(ctx, kWriterErrArgument, "{0:s}: strip {1:d} lies outside the file", fileName, i);
      return false;
    }
  }
  std::uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  TiffStripSource source;
  source.tiff = tiff;
  source.reverseBits = fillOrder == FILLORDER_LSB2MSB;
  source.open = StripSourceOpen;
  source.next = StripSourceNext;
  source.close = StripSourceClose;
  slot.strips = static_cast<std::int32_t>(strips);
  slot.rowsPerStrip = static_cast<std::int32_t>(rowsPerStrip);
  // The source lives on this stack frame; it is detached at the end of the function, and no return
  // comes in between.
  slot.source = &source;
  slot.inUse = 1;
  slot.fileName = fileName;
  std::int32_t firstEntry = 0;
  for (std::uint32_t i = 0; i < strips; ++i) {
    source.strip = i;
    slot.height = static_cast<float>(std::min(rowsPerStrip, imageHeight - i * rowsPerStrip));
    // Only the first strip is written with the flag set to 1. Its XObject entry is saved so the
    // slot refers to the first strip once all are written.
    pdfw_write_image_xobject(ctx, slotIndex, i == 0 ? 1 : 0);
    if (i == 0) firstEntry = slot.xobjectEntry;
  }
  slot.source = nullptr;
  slot.palette = {};
  // Per-strip heights gave way to the full image height, and the palette is dropped now that the
  // XObjects hold it.
  slot.height = static_cast<float>(imageHeight);
  slot.xobjectEntry = firstEntry;
  return true;
}

// CMYK scan lines are stored bottom row first, so that RasterSourceNext flips them exactly as it
// flips the RGBA raster from TIFFReadRGBAImage. Both raster sizes are checked against
// kMaxImageRasterBytes before allocation; the RGBA case counts 4 bytes per pixel.
bool WriteDecoded(PdfWriter* ctx, std::int32_t slotIndex, TIFF* tiff, const char* fileName,
                  const TiffFields& fields) {
  WriterImageSlot& slot = ctx->images->slots[static_cast<std::size_t>(slotIndex)];
  TiffRasterSource source;
  source.width = fields.width;
  source.height = fields.height;
  source.components = slot.components;
  std::vector<std::uint8_t> cmyk;
  std::vector<std::uint32_t> rgba;
  auto refuse = [&](const char* why) {
    pdfw_report(ctx, kWriterErrArgument, "{0:s}: {1:s}", fileName, why);
    return false;
  };
  if (slot.colorSpace == kColorCmyk) {
    // Scan lines as they are: four 8-bit samples per pixel, side by side.
    if (fields.bits != 8 || !(fields.planar == PLANARCONFIG_CONTIG)) {
      return refuse("CMYK samples that are not 8-bit and interleaved");
    }
    const std::int64_t line = TIFFScanlineSize64(tiff);
    // Extra samples make the line longer than 4 × width, so such files are rejected here.
    if (line != std::int64_t{4} * fields.width) return refuse("a CMYK scan line of another size");
    if (line * fields.height > kMaxImageRasterBytes)
      return refuse("the decoded image is too large");
    cmyk.resize(static_cast<std::size_t>(line * fields.height));
    for (std::uint32_t i = 0; i < fields.height; ++i) {
      std::uint8_t* row = cmyk.data() + static_cast<std::size_t>(fields.height - 1 - i) * line;
      if (TIFFReadScanline(tiff, row, i, 0) < 0) return refuse("a scan line cannot be read");
    }
    source.cmyk = cmyk.data();
  } else {
    const std::int64_t pixels = std::int64_t{fields.width} * fields.height;
    if (pixels * 4 > kMaxImageRasterBytes) return refuse("the decoded image is too large");
    rgba.resize(static_cast<std::size_t>(pixels));
    // Decoding stops at the first error, which rejects the file.
    if (TIFFReadRGBAImage(tiff, fields.width, fields.height, rgba.data(), 1) == 0) {
      return refuse("the image cannot be decoded");
    }
    source.rgba = rgba.data();
  }
  source.open = RasterSourceOpen;
  source.next = RasterSourceNext;
  source.close = RasterSourceClose;
  slot.source = &source;
  image_import::WriteSlot(ctx, slotIndex, fileName);
  slot.source = nullptr;
  return true;
}

}  // namespace

// Returns slotIndex on success and -1 on any refusal, each of which is reported. The "page"
// parameter counts from 1, so page 1 reads directory 0. The slot is filled before the road is
// chosen, because ChooseRoad and ReadPalette read its bit depth.
std::int32_t pdfw_open_tiff(PdfWriter* ctx, std::int32_t slotIndex, const char* fileName,
                            const char* option, std::int32_t parameter) {
  const std::string_view keyword = image_import::Option(option);
  auto refuse = [&](const char* why) {
    pdfw_report(ctx, kWriterErrArgument, "{0:s}: {1:s}", fileName, why);
    return -1;
  };
  TiffMessages messages;
  const TiffPtr handle = OpenTiff(fileName, &messages);
  TIFF* tiff = handle.get();
  if (tiff == nullptr) return refuse("no TIFF file libtiff can open");
  if (keyword == "page" &&
      (parameter < 1 || TIFFSetDirectory(tiff, static_cast<tdir_t>(parameter - 1)) == 0)) {
    return refuse("no such page");
  }
  TiffFields fields;
  // These interpretations are refused before any sample field is read.
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &fields.photometric);
  if (fields.photometric == PHOTOMETRIC_MASK || fields.photometric == PHOTOMETRIC_YCBCR ||
      fields.photometric == PHOTOMETRIC_CIELAB) {
    return refuse("a photometric interpretation that is not embedded");
  }
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &fields.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &fields.samples);
  // The bit depth is checked on both roads, even though decoding outputs 8 bits.
  if (fields.bits != 1 && fields.bits != 2 && fields.bits != 4 && fields.bits != 8) {
    return refuse("a sample size that is not embedded");
  }
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &fields.width) == 0 ||
      TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &fields.height) == 0 || fields.width == 0 ||
      fields.height == 0 || fields.width > kMaxImageSide || fields.height > kMaxImageSide) {
    return refuse("image size out of range");
  }
  WriterImageSlot& slot = ctx->images->slots[static_cast<std::size_t>(slotIndex)];
  slot.width = static_cast<float>(fields.width);
  slot.height = static_cast<float>(fields.height);
  slot.strips = 1;
  slot.components = fields.samples;
  slot.bitsPerComponent = fields.bits;
  ReadResolution(tiff, slot);

  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &fields.compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &fields.planar);
  std::uint16_t* extraKinds = nullptr;
  // Only the count of extra samples is used; their kinds are ignored.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &fields.extraSamples, &extraKinds);
  fields.tiled = TIFFIsTiled(tiff) != 0;
  Road road = ChooseRoad(tiff, fields, slot);
  if (road == Road::kRefused) return refuse("a compression that is not embedded");
  // The colour map's presence only decides whether a decoded one-component image becomes RGB.
  std::uint16_t* colorMap[3] = {};
  const bool hasColorMap =
      TIFFGetField(tiff, TIFFTAG_COLORMAP, &colorMap[0], &colorMap[1], &colorMap[2]) != 0;
  // Undoes the filter, predictor, decode parameters and strip count that ChooseRoad or the
  // pass-through branch set. It also runs below, after pass-through was chosen, for four samples
  // that are not separated.
  auto takeDecodeRoad = [&] {
    road = Road::kDecode;
    slot.passThrough = 0;
    slot.bitsPerComponent = 8;
    slot.filter = kImageFilterNone;
    slot.predictor = 1;
    slot.decodeParms.clear();
    slot.strips = 1;
  };
  if (road == Road::kDecode) {
    takeDecodeRoad();
    if (slot.components == 1 && hasColorMap) slot.components = 3;  // decoded to RGB
  } else {
    slot.passThrough = 1;
    // Set before the options are applied, so that "masked" sees the real strip count.
    slot.strips =
        static_cast<std::int32_t>(std::min<std::uint32_t>(TIFFNumberOfStrips(tiff), fields.height));
  }

  bool colored = false;
  if (!ApplyOptions(ctx, slot, keyword, option, parameter, colored)) return -1;
  // One component becomes gray unless an option already chose a space. Three becomes RGB. Four
  // becomes CMYK or decoded RGB. Any other count, such as gray with alpha, is refused.
  switch (slot.components) {
    case 1:
      if (!colored) slot.colorSpace = kColorGray;
      break;
    case 3:
      slot.colorSpace = kColorRgb;
      break;
    case 4:
      if (fields.photometric == PHOTOMETRIC_SEPARATED) {
        std::uint16_t inks = kInkSetCmyk;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
        if (inks != kInkSetCmyk) return refuse("inks other than CMYK");
        slot.colorSpace = kColorCmyk;
      } else {
        // RGB with alpha: decoded, written as RGB.
        takeDecodeRoad();
        slot.components = 3;
        slot.colorSpace = kColorRgb;
      }
      break;
    default:
      return refuse("a sample count that is not embedded");
  }

  if (road == Road::kPassThrough) {
    // Only pass-through palette images need the colour map; ReadPalette also switches the slot to
    // an indexed space.
    if (fields.photometric == PHOTOMETRIC_PALETTE && !ReadPalette(tiff, slot)) {
      return refuse("a palette image without a colour map");
    }
    if (!WriteStrips(ctx, slotIndex, tiff, fileName, fields.height)) return -1;
  } else if (!WriteDecoded(ctx, slotIndex, tiff, fileName, fields)) {
    return -1;
  }
  return slotIndex;
}

}  // namespace tv
