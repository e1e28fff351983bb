// PNG files: a PNG whose data FlateDecode with the PNG predictors reads as
// they are (not interlaced, at most 8 bits, no alpha) has its IDAT data
// copied; every other one is decoded by libpng, reduced to 8 bits without
// alpha, and written as raw samples.
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/images/ImageImporters.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// Buffer size of the IDAT source; one IdatSourceNext call fills at most this many bytes.
constexpr std::size_t kPngSourceBuffer = 8192;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Chunk lengths above this are invalid.
constexpr std::uint32_t kPngLargestChunk = 0x7FFFFFFF;
// The /Predictor value under which each row starts with its own PNG filter byte, as the rows in
// IDAT data do.
constexpr int kPngPredictor = 15;
// E.g. 2835 pixels per metre give about 72 dots per inch.
constexpr double kInchesPerMetre = 0.0254;

// ---- libpng --------------------------------------------------------------------------
// libpng reports an error by a longjmp to the setjmp of the frame that
// called it. The frames that set one (ReadHeader, ReadRows) and the
// callbacks hold no C++ objects, so the jump skips no destructor; the
// import's C++ state lives in the caller's frame.

// What the header frame reads: plain values only.
struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bitDepth = 0;
  int colorType = 0;
  int interlace = 0;
  png_uint_32 xPixelsPerMetre = 0;
  png_uint_32 yPixelsPerMetre = 0;
  float aspect = 0;
  int paletteEntries = 0;
  // Up to 256 entries of R, G, B.
  std::array<std::uint8_t, 768> palette{};
  bool transparency = false;
  std::array<std::uint16_t, 3> keyValues{};  // grey, or red, green, blue
  int keyIndex = -1;                         // palette: first entry below half alpha
  // Bytes of one row after the transformations set in ReadHeader (16 bits stripped to 8, alpha
  // removed).
  png_size_t rowBytes = 0;
};

// Owns the libpng read and info structures; it lives in pdfw_open_png's frame, outside the frames
// a longjmp leaves, and frees both on every return.
struct PngRecords {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngRecords() = default;
  PngRecords(const PngRecords&) = delete;
  PngRecords& operator=(const PngRecords&) = delete;
  ~PngRecords() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

// Jumps back to the setjmp of ReadHeader or ReadRows, which then return 0; the message is dropped
// and the caller reports its own.
[[noreturn]] void PngError(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }

// Warnings are ignored; they do not stop the read.
void PngWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// libpng's allocations go through the writer's allocator; the memory pointer is the ctx given to
// png_create_read_struct_2.
png_voidp PngMalloc(png_structp png, png_alloc_size_t size) {
  auto* ctx = static_cast<PdfWriter*>(png_get_mem_ptr(png));
  return ctx->alloc(ctx, size, "png");
}

void PngFree(png_structp png, png_voidp block) {
  auto* ctx = static_cast<PdfWriter*>(png_get_mem_ptr(png));
  if (block != nullptr) ctx->free(ctx, block);
}

// The caller has read the 8 signature bytes already, hence png_set_sig_bytes. Every transformation
// is set before png_read_update_info, so rowBytes and later png_read_image see 8-bit samples, no
// alpha and whole deinterlaced rows. Returns 0 when libpng fails on the way.
int ReadHeader(png_structp png, png_infop info, std::FILE* file, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_init_io(png, file);
  png_set_sig_bytes(png, static_cast<int>(kPngSignature.size()));
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType,
               &header->interlace, nullptr, nullptr);
  if (header->bitDepth == 16) png_set_strip_16(png);
  if ((header->colorType & PNG_COLOR_MASK_ALPHA) != 0) png_set_strip_alpha(png);
  if (header->colorType == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0 && palette != nullptr) {
      // Capped at 256 entries so the palette array of 768 bytes holds them.
      header->paletteEntries = entries < 256 ? entries : 256;
      for (int i = 0; i < header->paletteEntries; ++i) {
        header->palette[static_cast<std::size_t>(3 * i)] = palette[i].red;
        header->palette[static_cast<std::size_t>(3 * i + 1)] = palette[i].green;
        header->palette[static_cast<std::size_t>(3 * i + 2)] = palette[i].blue;
      }
    }
  }
  png_set_interlace_handling(png);
  header->xPixelsPerMetre = png_get_x_pixels_per_meter(png, info);
  header->yPixelsPerMetre = png_get_y_pixels_per_meter(png, info);
  header->aspect = png_get_pixel_aspect_ratio(png, info);
  png_bytep alpha = nullptr;
  int count = 0;
  png_color_16p key = nullptr;
  // For a palette image tRNS gives alpha values per entry; for grey and RGB images it gives one
  // key colour.
  if (png_get_valid(png, info, PNG_INFO_tRNS) != 0 &&
      png_get_tRNS(png, info, &alpha, &count, &key) != 0 && count > 0) {
    header->transparency = true;
    if (key != nullptr) {
      header->keyValues = {key->red, key->green, key->blue};
      // A grey image's key is in its gray field, not in red.
      if (header->colorType == PNG_COLOR_TYPE_GRAY) header->keyValues[0] = key->gray;
    }
    if (alpha != nullptr) {
      // The first entry under half opacity becomes the key, e.g. alphas 255, 0, 64 give index 1;
      // later entries are not keyed.
      for (int i = 0; i < count && header->keyIndex < 0; ++i) {
        if (alpha[i] < 128) header->keyIndex = i;
      }
    }
  }
  png_read_update_info(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return 1;
}

// Fills the caller's row pointers; 0 when libpng fails on the way.
int ReadRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_read_image(png, rows);
  return 1;
}

// ---- the IDAT chunks ------------------------------------------------------------------

bool ReadU32(std::FILE* file, std::uint32_t& value) {
  // Big-endian, as in PNG chunk headers.
  std::array<std::uint8_t, 4> bytes{};
  if (std::fread(bytes.data(), 1, 4, file) != 4) return false;
  value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
          (std::uint32_t{bytes[2]} << 8) | bytes[3];
  return true;
}

// Reads a chunk's length and type; a length above kPngLargestChunk fails as a damaged chunk.
bool ReadChunkHead(std::FILE* file, std::uint32_t& length, std::array<char, 4>& type) {
  return ReadU32(file, length) && length <= kPngLargestChunk &&
         std::fread(type.data(), 1, 4, file) == 4;
}

bool IsIdat(const std::array<char, 4>& type) { return std::memcmp(type.data(), "IDAT", 4) == 0; }

// kPngReadable with passThrough false means the file is decoded by libpng instead.
enum PassThroughCheck { kPngReadable = 0, kPngBadSignature = 1, kPngBadChunks = 2 };

// Whether the file's data can be copied as it is; then the file stands at
// the first IDAT data with `left` its length. Every IDAT chunk in a row
// must be whole.
int CheckPassThrough(std::FILE* file, bool& passThrough, std::uint32_t& left) {
  // Stays false on every path that returns before the IDAT chunks are checked.
  passThrough = false;
  std::array<std::uint8_t, 8> signature{};
  if (std::fread(signature.data(), 1, 8, file) != 8 || signature != kPngSignature) {
    return kPngBadSignature;
  }
  std::uint32_t length = 0;
  std::array<char, 4> type{};
  // The 13 IHDR bytes hold width, height, bit depth at byte 8, colour type at 9 and interlace at
  // 12; the other 4 are the CRC.
  std::array<std::uint8_t, 17> ihdr{};  // the fields and the CRC
  if (!ReadChunkHead(file, length, type) || length != 13 ||
      std::memcmp(type.data(), "IHDR", 4) != 0 ||
      std::fread(ihdr.data(), 1, ihdr.size(), file) != ihdr.size()) {
    return kPngBadChunks;
  }
  const int bitDepth = ihdr[8];
  const int colorType = ihdr[9];
  const int interlace = ihdr[12];
  // Colour types above 3 carry alpha; these, 16-bit and interlaced files go to libpng. E.g. an
  // 8-bit RGBA file is decoded.
  if (bitDepth > 8 || colorType > 3 || interlace != 0) return kPngReadable;
  // Chunks before the first IDAT are skipped by their length plus the 4 CRC bytes, each checked to
  // end within the file.
  const std::int64_t size = image_import::FileSize(file);
  for (;;) {
    if (!ReadChunkHead(file, length, type)) return kPngBadChunks;
    const off_t data = ftello(file);
    if (data < 0 || size < 0 || data + std::int64_t{length} + 4 > size) return kPngBadChunks;
    if (IsIdat(type)) break;
    if (fseeko(file, static_cast<off_t>(length) + 4, SEEK_CUR) != 0) return kPngBadChunks;
  }
  // The first IDAT's data length and offset, where the copy starts.
  left = length;
  const off_t first = ftello(file);
  // The chunks after it: whole as long as they are IDAT chunks.
  for (;;) {
    if (fseeko(file, static_cast<off_t>(length) + 4, SEEK_CUR) != 0) return kPngBadChunks;
    if (!ReadChunkHead(file, length, type) || !IsIdat(type)) break;
    const off_t data = ftello(file);
    if (data < 0 || data + std::int64_t{length} + 4 > size) return kPngBadChunks;
  }
  // Leaves the file at the first IDAT data, the position IdatSourceNext reads from; IdatSourceOpen
  // does not seek.
  if (fseeko(file, first, SEEK_SET) != 0) return kPngBadChunks;
  passThrough = true;
  return kPngReadable;
}

struct PngIdatSource : WriterDataSource {
  std::uint32_t left = 0;  // bytes of the current IDAT chunk
  bool ended = false;
};

void IdatSourceOpen(PdfWriter* /*ctx*/, WriterDataSource* source) {
  source->chunk.assign(kPngSourceBuffer, 0);
}

// Fills the buffer across chunk boundaries, so the IDAT data arrive as one stream. E.g. IDAT
// chunks of 5000 and 6000 bytes: the first call gives 5000 plus 3192 bytes, the second 2808, the
// third 0.
int IdatSourceNext(PdfWriter* ctx, WriterDataSource* source) {
  auto& png = static_cast<PngIdatSource&>(*source);
  std::FILE* file = png.file.get();
  std::size_t filled = 0;
  while (!png.ended && filled < png.chunk.size()) {
    if (png.left == 0) {
      std::uint32_t crc = 0;
      std::uint32_t length = 0;
      std::array<char, 4> type{};
      // After a chunk's data come its CRC and the next header; a chunk that is not IDAT ends the
      // stream.
      if (!ReadU32(file, crc) || !ReadChunkHead(file, length, type) || !IsIdat(type)) {
        png.ended = true;
        break;
      }
      png.left = length;
      continue;
    }
    const std::size_t want = std::min<std::size_t>(png.left, png.chunk.size() - filled);
    const std::size_t got = std::fread(png.chunk.data() + filled, 1, want, file);
    filled += got;
    png.left -= static_cast<std::uint32_t>(got);
    // A short read is reported, and the bytes read so far are still handed on.
    if (got < want) {
      pdfw_report(ctx, kWriterErrIO, "the PNG image data end early");
      png.ended = true;
    }
  }
  if (filled == 0) return 0;
  png.data = png.chunk.data();
  png.count = filled;
  return 1;
}

void IdatSourceClose(PdfWriter* /*ctx*/, WriterDataSource* source) { source->chunk = {}; }

// Hands on the decoded image one row per call; the image vector belongs to pdfw_open_png and
// outlives the write.
struct PngRowSource : WriterDataSource {
  const std::vector<std::uint8_t>* image = nullptr;
  std::size_t rowBytes = 0;
  std::size_t rows = 0;
  std::size_t nextRow = 0;
};

// Resetting the row lets each open of the source start again from the top row.
void RowSourceOpen(PdfWriter* /*ctx*/, WriterDataSource* source) {
  static_cast<PngRowSource&>(*source).nextRow = 0;
}

int RowSourceNext(PdfWriter* /*ctx*/, WriterDataSource* source) {
  auto& png = static_cast<PngRowSource&>(*source);
  if (png.nextRow >= png.rows) return 0;
  png.data = png.image->data() + png.nextRow * png.rowBytes;
  png.count = png.rowBytes;
  ++png.nextRow;
  return 1;
}

void RowSourceClose(PdfWriter* /*ctx*/, WriterDataSource* /*source*/) {}

// E.g. a 16-bit key 0x1234 gives 0x12, an 8-bit key 0x00FF gives 0xFF.
std::uint8_t KeyByte(std::uint16_t value, int bitDepth) {
  // 16-bit samples are reduced to their high byte: so is the key.
  return static_cast<std::uint8_t>(bitDepth == 16 ? value >> 8 : value & 0xFF);
}

// Options and the colour space; false (reported) for a refusal.
bool ApplyOptions(PdfWriter* ctx, WriterImageSlot& slot, std::string_view keyword,
                  const char* option, std::int32_t parameter, bool& ignoreTransparency) {
  if (keyword == "colorize") {
    if (slot.components != 1) {
      pdfw_report(ctx, kWriterErrArgument, "colorize needs one component");
      return false;
    }
    if (!image_import::IsColorizeRow(ctx, parameter)) return false;
    slot.colorSpace = kImageTableSpaceBase + parameter;
  } else if (keyword == "mask") {
    // The slot must already hold the file's components and bits, which pdfw_open_png sets before
    // calling.
    if (slot.components != 1 || slot.bitsPerComponent != 1) {
      pdfw_report(ctx, kWriterErrArgument, "a mask needs one component of 1 bit");
      return false;
    }
    slot.colorSpace = kImageMaskSpace;
  } else if (keyword == "masked") {
    return image_import::TakeMask(ctx, slot, parameter);
  } else if (keyword == "ignoremask") {
    ignoreTransparency = true;
  } else if (!keyword.empty()) {
    pdfw_report(ctx, kWriterErrArgument, "unknown image option {0:s}", option);
    return false;
  }
  return true;
}

}  // namespace

// Order: libpng records, the file, the signature, the header, the slot's size and colour space,
// the options, the resolution and the colour key; then a second handle decides between copying the
// IDAT data and decoding all rows. Every refusal is reported and returns -1.
std::int32_t pdfw_open_png(PdfWriter* ctx, std::int32_t slotIndex, const char* fileName,
                           const char* option, std::int32_t parameter) {
  auto refuse = [&](const char* why) {
    pdfw_report(ctx, kWriterErrArgument, "{0:s}: {1:s}", fileName, why);
    return -1;
  };
  PngRecords records;
  records.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning, ctx,
                                         PngMalloc, PngFree);
  if (records.png == nullptr) return refuse("libpng cannot start");
  records.info = png_create_info_struct(records.png);
  if (records.info == nullptr) return refuse("libpng cannot start");
  // Declared after `records`, so it is closed before libpng's structures are freed.
  FilePtr file = OpenFileUtf8(fileName, "rb");
  if (!file) {
    pdfw_report(ctx, kWriterErrIO, "{0:s} cannot be opened", fileName);
    return -1;
  }
  std::array<std::uint8_t, 8> signature{};
  if (std::fread(signature.data(), 1, 8, file.get()) != 8 ||
      png_sig_cmp(signature.data(), 0, 8) != 0) {
    return refuse("no PNG file");
  }
  PngHeader header;
  if (ReadHeader(records.png, records.info, file.get(), &header) == 0) {
    return refuse("a damaged PNG file");
  }
  // Sides up to kMaxImageSide are held exactly in the slot's floats.
  if (header.width == 0 || header.height == 0 || header.width > kMaxImageSide ||
      header.height > kMaxImageSide) {
    return refuse("image size out of range");
  }
  WriterImageSlot& slot = ctx->images->slots[static_cast<std::size_t>(slotIndex)];
  slot.width = static_cast<float>(header.width);
  slot.height = static_cast<float>(header.height);
  // 16-bit samples are stripped to 8 by ReadHeader.
  slot.bitsPerComponent = header.bitDepth == 16 ? 8 : header.bitDepth;
  // Alpha is stripped, so the alpha colour types take the space of their colour part.
  switch (header.colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      slot.colorSpace = kColorGray;
      slot.components = 1;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
      slot.colorSpace = kColorRgb;
      slot.components = 3;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      if (header.paletteEntries < 1) return refuse("a palette image without a palette");
      slot.colorSpace = kColorIndexed;
      slot.components = 1;
      slot.paletteEntries = header.paletteEntries;
      slot.palette.assign(header.palette.begin(),
                          header.palette.begin() + 3 * header.paletteEntries);
      break;
    default:
      return refuse("an unknown colour type");
  }
  bool ignoreTransparency = false;
  if (!ApplyOptions(ctx, slot, image_import::Option(option), option, parameter,
                    ignoreTransparency)) {
    return -1;
  }
  // Negative values give only the ratio: an aspect of 2 gives -1 and -2.
  if (header.xPixelsPerMetre > 0 && header.yPixelsPerMetre > 0) {
    slot.resolutionX = static_cast<float>(header.xPixelsPerMetre * kInchesPerMetre);
    slot.resolutionY = static_cast<float>(header.yPixelsPerMetre * kInchesPerMetre);
  } else if (header.aspect != 0) {
    slot.resolutionX = -1;
    slot.resolutionY = -header.aspect;
  }
  // Colour types with alpha get no key, since their alpha channel is dropped.
  if (header.transparency && !ignoreTransparency) {
    if (header.colorType == PNG_COLOR_TYPE_GRAY) {
      slot.colorKey = 1;
      slot.keyColor[0] = KeyByte(header.keyValues[0], header.bitDepth);
    } else if (header.colorType == PNG_COLOR_TYPE_RGB) {
      slot.colorKey = 1;
      for (std::size_t i = 0; i < 3; ++i) {
        slot.keyColor[i] = KeyByte(header.keyValues[i], header.bitDepth);
      }
    } else if (header.colorType == PNG_COLOR_TYPE_PALETTE && header.keyIndex >= 0) {
      slot.colorKey = 1;
      slot.keyColor[0] = static_cast<std::uint8_t>(header.keyIndex);
    }
  }

  // Read on a handle of its own, since libpng has moved the first one on; a result other than
  // kPngReadable refuses the image.
  PngIdatSource idat;
  idat.file = OpenFileUtf8(fileName, "rb");
  bool passThrough = false;
  if (!idat.file || CheckPassThrough(idat.file.get(), passThrough, idat.left) != kPngReadable) {
    return refuse("damaged PNG chunks");
  }
  PngRowSource rows;
  std::vector<std::uint8_t> image;
  // Only files of 8 bits or fewer, colour types 0, 2 or 3 and no interlace come here, so the
  // slot's values match the IDAT data as they stand.
  if (passThrough) {
    file.reset();
    slot.passThrough = 1;
    slot.filter = kImageFilterFlate;
    slot.predictor = kPngPredictor;
    idat.open = IdatSourceOpen;
    idat.next = IdatSourceNext;
    idat.close = IdatSourceClose;
    slot.source = &idat;
  } else {
    idat.file.reset();
    // Counted in 64 bits: e.g. an RGB row of 4000 pixels is 12000 bytes, times 3000 rows 36000000,
    // under the limit.
    const std::int64_t bytes = static_cast<std::int64_t>(header.rowBytes) * header.height;
    if (header.rowBytes == 0 || bytes > kMaxImageRasterBytes) {
      return refuse("the decoded image is too large");
    }
    image.resize(static_cast<std::size_t>(bytes));
    // Each pointer names its row within `image`, so libpng writes the whole raster into the
    // vector.
    std::vector<png_bytep> rowPointers(header.height);
    for (std::size_t r = 0; r < rowPointers.size(); ++r) {
      rowPointers[r] = image.data() + r * header.rowBytes;
    }
    if (ReadRows(records.png, rowPointers.data()) == 0) return refuse("a damaged PNG image");
    slot.passThrough = 0;
    rows.image = &image;
    rows.rowBytes = header.rowBytes;
    rows.rows = header.height;
    rows.open = RowSourceOpen;
    rows.next = RowSourceNext;
    rows.close = RowSourceClose;
    slot.source = &rows;
  }
  // The sources and the decoded image live in this frame, so the slot's source is cleared after
  // the write; the palette is needed only while the XObject is written.
  image_import::WriteSlot(ctx, slotIndex, fileName);
  slot.source = nullptr;
  slot.palette = {};
  return slotIndex;
}

}  // namespace tv
