// The first image of a GIF file embedded without decoding: its LZW codes
// are re-packed from GIF's least-significant-bit-first order into the
// most-significant-bit-first order of LZWDecode, code for code with the
// same widths, and written with /EarlyChange 0 (GIF widens its codes one
// code later than LZWDecode's default).
#include <array>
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

// Room for 256 RGB entries, the largest colour table a GIF can hold, so any global or local table
// fits.
constexpr std::size_t kGifPaletteBytes = 768;
// Capacity reserved for one chunk; since codes keep their widths, a sub-block of up to 255 bytes
// re-packs into about as many bytes.
constexpr std::size_t kGifSourceBuffer = 260;
// With the minimum code size of 8 that the importer demands, the clear and end codes are 256 and
// 257, as in LZWDecode.
constexpr std::uint32_t kGifClearCode = 256;
constexpr std::uint32_t kGifEndCode = 257;
constexpr std::uint32_t kGifTableSize = 4096;
constexpr int kGifMinimumCodeSize = 8;

// The code re-packing state, kept between the data sub-blocks.
class GifRepacker {
 public:
  // kCoding lasts until an end code, the end of the data or a failure; Feed and GifSourceNext stop
  // reading once it leaves kCoding.
  enum class State { kCoding, kEnded, kFailed };

  // Errors go to the context's reports.
  explicit GifRepacker(PdfWriter* ctx = nullptr) : ctx_(ctx) {}

  // Re-packs the codes of one data sub-block onto the end of `out`.
  State Feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i < size && state_ == State::kCoding; ++i) {
      // GIF packs codes from the low bit up, so each new byte goes above the bits still held;
      // fewer than width_ (at most 12) bits remain before the 8 are added, so 32 bits never
      // overflow.
      input_ |= std::uint32_t{data[i]} << inputBits_;
      inputBits_ += 8;
      while (inputBits_ >= width_ && state_ == State::kCoding) {
        // The lowest width_ bits are the next code: at width 9, the bytes 0x00 0x01 give 0x100,
        // code 256, the clear code.
        const std::uint32_t code = input_ & ((1u << width_) - 1);
        input_ >>= width_;
        inputBits_ -= width_;
        Code(code, out);
      }
    }
    return state_;
  }

  // The last code's low bits, completed with zero bits to a byte.
  void Flush(std::vector<std::uint8_t>& out) {
    // Pads on the right: 3 pending bits 101 become the byte 10100000.
    if (pendingBits_ > 0) out.push_back(static_cast<std::uint8_t>(pending_ << (8 - pendingBits_)));
    pending_ = 0;
    pendingBits_ = 0;
  }

  State state() const { return state_; }
  // Used when the sub-blocks run out before an end code; a failed state is kept.
  void End() {
    if (state_ == State::kCoding) state_ = State::kEnded;
  }

 private:
  void Code(std::uint32_t code, std::vector<std::uint8_t>& out) {
    // Once the table is full only a clear or an end code may follow.
    if (tableFull_ && code != kGifClearCode && code != kGifEndCode) {
      // A decoder of LZWDecode would need a code past its table.
      pdfw_report(ctx_, kWriterErrArgument, "a GIF that codes on with a full table");
      state_ = State::kFailed;
      return;
    }
    // LZWDecode reads from the high bit down, so the code goes below the pending bits and whole
    // bytes are taken from the top; fewer than 8 bits stay behind, so at most 19 bits are ever
    // held.
    pending_ = (pending_ << width_) | code;
    pendingBits_ += width_;
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      out.push_back(static_cast<std::uint8_t>(pending_ >> pendingBits_));
    }
    pending_ &= (1u << pendingBits_) - 1;
    ++counter_;
    // The clear code itself goes out at the old width, as both decoders read it there; only then
    // are the width and the count reset.
    if (code == kGifClearCode) {
      width_ = 9;
      counter_ = 257;
      tableFull_ = false;
    } else if (code == kGifEndCode) {
      state_ = State::kEnded;
    } else if (counter_ == (1u << width_)) {
      if (counter_ >= kGifTableSize) {
        tableFull_ = true;
      } else {
        ++width_;
      }
    }
  }

  // Codes start at 9 bits with 257 codes counted, the same state a clear code sets.
  std::uint32_t width_ = 9;
  std::uint32_t counter_ = 257;
  bool tableFull_ = false;
  // Bits read but not yet taken as codes, lowest first.
  std::uint32_t input_ = 0;
  std::uint32_t inputBits_ = 0;
  // Bits of codes not yet written as whole bytes, highest first; fewer than 8 between codes.
  std::uint32_t pending_ = 0;
  std::uint32_t pendingBits_ = 0;
  State state_ = State::kCoding;
  PdfWriter* ctx_;
};

// One data sub-block into `block`: false at the end of the file.
bool ReadSubBlock(std::FILE* file, std::array<std::uint8_t, 256>& block, std::size_t& size) {
  // A sub-block is a length byte of 0 to 255 and that many bytes; length 0 ends the data.
  const int length = std::fgetc(file);
  if (length == EOF) return false;
  size = static_cast<std::size_t>(length);
  // A short read also counts as the end of the file.
  return std::fread(block.data(), 1, size, file) == size;
}

bool SkipSubBlocks(std::FILE* file) {
  std::array<std::uint8_t, 256> block;
  // Starts at 1 to enter the loop; ends after the zero-length block, which is consumed.
  for (std::size_t size = 1; size != 0;) {
    if (!ReadSubBlock(file, block, size)) return false;
  }
  return true;
}

// A data source whose chunk is refilled from one sub-block per call; flushed records that the
// final padded byte has been handed out.
struct GifSource : WriterDataSource {
  GifRepacker repacker;
  bool flushed = false;
};

void GifSourceOpen(PdfWriter* ctx, WriterDataSource* source) {
  auto& gif = static_cast<GifSource&>(*source);
  gif.chunk.clear();
  gif.chunk.reserve(kGifSourceBuffer);
  // A fresh repacker on each open, so the stream is coded from its start again.
  gif.repacker = GifRepacker{ctx};
  gif.flushed = false;
}

int GifSourceNext(PdfWriter* ctx, WriterDataSource* source) {
  auto& gif = static_cast<GifSource&>(*source);
  gif.chunk.clear();
  if (gif.repacker.state() == GifRepacker::State::kCoding) {
    std::array<std::uint8_t, 256> block;
    std::size_t size = 0;
    // Missing data ends the codes with a report; the codes read so far are still flushed and
    // handed out.
    if (!ReadSubBlock(gif.file.get(), block, size)) {
      pdfw_report(ctx, kWriterErrIO, "the GIF image data end early");
      gif.repacker.End();
    } else if (size == 0) {
      gif.repacker.End();
    } else {
      gif.repacker.Feed(block.data(), size, gif.chunk);
    }
  }
  // Once coding stops, the first call appends the padding byte and returns what it has; the next
  // call, finding nothing, returns 0 to end the stream.
  if (gif.repacker.state() != GifRepacker::State::kCoding) {
    if (gif.flushed && gif.chunk.empty()) return 0;
    gif.repacker.Flush(gif.chunk);
    gif.flushed = true;
  }
  gif.data = gif.chunk.data();
  gif.count = gif.chunk.size();
  return 1;
}

// Walks the image data once without writing: every sub-block is there and
// the codes never run past a full table.
bool CheckImageData(PdfWriter* ctx, std::FILE* file) {
  // The position of the first sub-block, returned to after the check so that the writing pass
  // reads the same data.
  const off_t start = ftello(file);
  if (start < 0) return false;
  GifRepacker repacker(ctx);
  std::vector<std::uint8_t> ignored;
  std::array<std::uint8_t, 256> block;
  for (;;) {
    std::size_t size = 0;
    if (!ReadSubBlock(file, block, size)) return false;
    if (size == 0) break;
    ignored.clear();
    // An end code or a failure stops the walk; sub-blocks after an end code are not read.
    if (repacker.Feed(block.data(), size, ignored) != GifRepacker::State::kCoding) break;
  }
  // A failure has already been reported by the repacker.
  return repacker.state() != GifRepacker::State::kFailed && fseeko(file, start, SEEK_SET) == 0;
}

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (std::uint32_t{p[1]} << 8); }

// The graphic control extension: the transparent colour of the next image.
bool ReadGraphicControl(std::FILE* file, WriterImageSlot& slot, bool ignoreTransparency) {
  std::array<std::uint8_t, 256> block;
  std::size_t size = 0;
  if (!ReadSubBlock(file, block, size)) return false;
  if (size == 0) return true;
  // The block holds flags, a two-byte delay and the transparent index; bit 0 of the flags says the
  // index is used, and the index becomes a one-entry colour key.
  if (size >= 4 && !ignoreTransparency) {
    slot.colorKey = block[0] & 1;
    slot.keyColor[0] = slot.colorKey != 0 ? block[3] : 0;
  }
  return SkipSubBlocks(file);
}

}  // namespace

std::int32_t pdfw_open_gif(PdfWriter* ctx, std::int32_t slotIndex, const char* fileName,
                           const char* option, std::int32_t parameter) {
  WriterImageSlot& slot = ctx->images->slots[static_cast<std::size_t>(slotIndex)];
  const std::string_view keyword = image_import::Option(option);
  bool ignoreTransparency = false;
  if (keyword == "mask") {
    pdfw_report(ctx, kWriterErrArgument, "a GIF image cannot be a mask");
  } else if (keyword == "masked") {
    if (parameter < 0) {
      pdfw_report(ctx, kWriterErrArgument, "no mask image given");
    } else if (!image_import::TakeMask(ctx, slot, parameter)) {
      return -1;
    }
  } else if (keyword == "ignoremask") {
    ignoreTransparency = true;
  } else if (!keyword.empty()) {
    pdfw_report(ctx, kWriterErrArgument, "unknown image option {0:s}", option);
  }

  GifSource source;
  source.file = OpenFileUtf8(fileName, "rb");
  if (!source.file) {
    pdfw_report(ctx, kWriterErrIO, "{0:s} cannot be opened", fileName);
    return -1;
  }
  std::FILE* file = source.file.get();
  auto refuse = [&](const char* why) {
    pdfw_report(ctx, kWriterErrArgument, "{0:s}: {1:s}", fileName, why);
    return -1;
  };
  // Signature, version, then the logical screen descriptor: width, height, packed flags,
  // background and aspect bytes, the flags at 10 and the aspect at 12.
  std::array<std::uint8_t, 13> header{};
  if (std::fread(header.data(), 1, header.size(), file) != header.size() ||
      std::memcmp(header.data(), "GIF", 3) != 0 ||
      (std::memcmp(header.data() + 3, "87a", 3) != 0 &&
       std::memcmp(header.data() + 3, "89a", 3) != 0)) {
    return refuse("no GIF file");
  }
  const std::uint8_t packed = header[10];
  const std::uint8_t aspect = header[12];
  // A file without a colour table gets a black palette.
  slot.palette.assign(kGifPaletteBytes, 0);
  // The table size is 2 shifted by the low three bits: 7 gives 256 entries, 0 gives 2; the count
  // is set from the header even when no global table follows.
  slot.paletteEntries = 2 << (packed & 7);
  if ((packed & 0x80) != 0 &&
      std::fread(slot.palette.data(), 3, static_cast<std::size_t>(slot.paletteEntries), file) !=
          static_cast<std::size_t>(slot.paletteEntries)) {
    return refuse("short colour table");
  }
  if (aspect != 0) {
    // GIF gives the pixel aspect as (aspect + 15) / 64; it is stored negated in resolutionX with
    // resolutionY -1, so 49 gives -1.0.
    slot.resolutionX = -(aspect + 15) / 64.0f;
    slot.resolutionY = -1;
  }
  for (;;) {
    const int byte = std::fgetc(file);
    // 0x3B is the trailer: the file ends before any image.
    if (byte == EOF || byte == 0x3B) return refuse("no image");
    // 0x21 starts an extension and 0xF9 labels a graphic control; other extensions are skipped by
    // their sub-blocks.
    if (byte == 0x21) {
      const int label = std::fgetc(file);
      const bool read = label == 0xF9 ? ReadGraphicControl(file, slot, ignoreTransparency)
                                      : label != EOF && SkipSubBlocks(file);
      if (!read) return refuse("the file ends inside an extension");
      continue;
    }
    // Bytes that are neither an extension nor the image separator 0x2C are passed over.
    if (byte != 0x2C) continue;
    std::array<std::uint8_t, 9> descriptor{};
    if (std::fread(descriptor.data(), 1, descriptor.size(), file) != descriptor.size()) {
      return refuse("the file ends inside the image descriptor");
    }
    // The descriptor holds left and top, then width and height, all little-endian, then the flags.
    slot.width = static_cast<float>(Le16(descriptor.data() + 4));
    slot.height = static_cast<float>(Le16(descriptor.data() + 6));
    const std::uint8_t flags = descriptor[8];
    if ((flags & 0x40) != 0) return refuse("an interlaced image");
    if (slot.width <= 0 || slot.height <= 0) return refuse("an empty image");
    // A local table replaces the global one and its entry count.
    if ((flags & 0x80) != 0) {
      const auto entries = static_cast<std::size_t>(2 << (flags & 7));
      if (std::fread(slot.palette.data(), 3, entries, file) != entries) {
        return refuse("short colour table");
      }
      slot.paletteEntries = static_cast<std::int32_t>(entries);
    }
    // Only code size 8 is taken, matching the clear and end codes fixed above.
    if (std::fgetc(file) != kGifMinimumCodeSize) return refuse("a code size other than 8");
    break;
  }
  // Checked before the slot is finished, so damaged codes are refused before anything is written.
  if (!CheckImageData(ctx, file)) return refuse("damaged image data");

  slot.bitsPerComponent = 8;
  slot.components = 1;
  slot.colorSpace = kColorIndexed;
  // The codes pass through still LZW-coded; the palette makes the image indexed with one 8-bit
  // component.
  slot.filter = kImageFilterLzw;
  slot.passThrough = 1;
  slot.decodeParms = "/EarlyChange 0";
  source.open = GifSourceOpen;
  source.next = GifSourceNext;
  source.close = pdfw_source_free_buffer;
  // The source lives on this stack frame, so the slot holds it only while WriteSlot writes; the
  // palette, already written by then, is dropped too.
  slot.source = &source;
  image_import::WriteSlot(ctx, slotIndex, fileName);
  slot.source = nullptr;
  slot.palette = {};
  return slotIndex;
}

}  // namespace tv
