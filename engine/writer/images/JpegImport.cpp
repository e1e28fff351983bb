// JPEG files embedded as they are, with the filter DCTDecode: only the
// markers are read, for the size, the precision, the components, the
// resolution and an Adobe segment.
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/fonts/Type1FontSource.h"
#include "engine/writer/images/ImageImporters.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// The SOI may follow a short header of another program: it must begin at
// this offset or before.
constexpr std::int64_t kJpegLatestSoi = 768;
// Size of the buffer JpegSourceOpen gives the source; each JpegSourceNext call hands on at most
// this many bytes of the file.
constexpr std::size_t kJpegChunk = 1024;
// Bytes of an APP0 or APP14 segment that are looked at.
constexpr std::size_t kJpegKeptSegmentBytes = 255;

// Image resource ID whose block ReadPhotoshopResolution takes the resolution from; the block's
// data must hold at least 16 bytes.
constexpr int kResolutionBlock = 0x03ED;

// Data source of a JPEG file embedded as it is: the bytes from the SOI to the end of the file, so
// a header before the SOI is left out.
struct JpegSource : WriterDataSource {
  std::int64_t offset = 0;  // where the SOI is
};

// Runs when the XObject is written, after the marker walk has moved the file on. Seeking back to
// the SOI makes the stream start with it; a failed seek is reported.
void JpegSourceOpen(PdfWriter* ctx, WriterDataSource* source) {
  auto& jpeg = static_cast<JpegSource&>(*source);
  jpeg.chunk.assign(kJpegChunk, 0);
  if (fseeko(jpeg.file.get(), static_cast<off_t>(jpeg.offset), SEEK_SET) != 0) {
    pdfw_report(ctx, kWriterErrIO, "the JPEG file cannot be read again");
  }
}

// Hands on the next raw bytes of the file through data and count; 0 at the end of the file or on a
// read error, which ends the stream.
int JpegSourceNext(PdfWriter* /*ctx*/, WriterDataSource* source) {
  const std::size_t got =
      std::fread(source->chunk.data(), 1, source->chunk.size(), source->file.get());
  if (got == 0) return 0;
  source->data = source->chunk.data();
  source->count = got;
  return 1;
}

int ReadByte(std::FILE* file) { return std::fgetc(file); }

// Big-endian 16-bit value, e.g. the bytes 0x01 0x2C give 300.
std::uint32_t Be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }
std::uint32_t Be32(const std::uint8_t* p) { return (Be16(p) << 16) | Be16(p + 2); }

// False when `data` is shorter than `text`, so short segments are never read past their end.
bool StartsWith(const std::vector<std::uint8_t>& data, std::string_view text) {
  return data.size() >= text.size() && std::memcmp(data.data(), text.data(), text.size()) == 0;
}

// The offset of the SOI marker within its allowed reach, or -1; the file
// then stands at it.
std::int64_t FindSoi(std::FILE* file) {
  // `next` counts each call, so it reads at most kJpegLatestSoi + 2 bytes (offsets 0 to 769). An
  // SOI at offset 768 still fits: its 0xFF is byte 768 and its 0xD8 byte 769.
  std::int64_t position = 0;  // bytes read
  // Past the last offset an SOI may start at, no later one can do.
  auto next = [&]() { return position++ > kJpegLatestSoi + 1 ? EOF : ReadByte(file); };
  // Each round skips to a 0xFF, then past any fill bytes of 0xFF, and looks at the first other
  // byte.
  for (;;) {
    int byte;
    do {
      byte = next();
    } while (byte != EOF && byte != 0xFF);
    do {
      byte = next();
    } while (byte == 0xFF);
    if (byte == EOF) return -1;
    // The last two bytes read are the last 0xFF and the marker byte. For FF FF D8 at offsets 0 to
    // 2, position is 3 and the candidate is 1.
    const std::int64_t candidate = position - 2;
    if (byte == 0xD8) {
      // Leaves the file at the SOI, which WalkMarkers skips as a marker without a length.
      if (fseeko(file, static_cast<off_t>(candidate), SEEK_SET) != 0) return -1;
      return candidate;
    }
  }
}

// A segment's length field; below 2 the file is not a JPEG file.
bool ReadSegmentLength(PdfWriter* ctx, std::FILE* file, std::int32_t& length) {
  // A read at the end of the file gives -1, so a cut length field is refused by the same check.
  length = pdfw_jpeg_read_u16(file);
  if (length < 2) {
    pdfw_report(ctx, kWriterErrArgument, "JPEG segment length {0:d}", length);
    return false;
  }
  return true;
}

// Reads the segment's data, keeping at most `keep` bytes of it.
bool ReadSegment(std::FILE* file, std::int32_t length, std::size_t keep,
                 std::vector<std::uint8_t>& data) {
  // The length field counts its own two bytes. Bytes past `keep` are read and dropped so the file
  // ends up after the segment; e.g. an APP0 segment of length 16 keeps all 14 data bytes.
  const auto size = static_cast<std::size_t>(length - 2);
  data.assign(std::min(size, keep), 0);
  if (std::fread(data.data(), 1, data.size(), file) != data.size()) return false;
  for (std::size_t i = data.size(); i < size; ++i) {
    if (ReadByte(file) == EOF) return false;
  }
  return true;
}

// Checks that the segment ends within the file before seeking, because a seek past the end would
// not fail by itself.
bool SkipSegment(std::FILE* file, std::int32_t length, std::int64_t fileSize) {
  const off_t here = ftello(file);
  if (here < 0 || here + length - 2 > fileSize) return false;
  return fseeko(file, length - 2, SEEK_CUR) == 0;
}

struct JpegFrame {
  std::int32_t bits = 0;
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t components = 0;
  std::int64_t end = 0;  // offset after the frame segment
};

// Reads the start of a frame header: precision, height, width and component count. `end` is
// counted from the length field, so it lies past the component entries, where HasScan starts
// looking. A 16-bit field read at the end of the file is -1 and fails the range checks.
bool ReadFrame(PdfWriter* ctx, std::FILE* file, JpegFrame& frame) {
  const off_t start = ftello(file);
  std::int32_t length = 0;
  if (start < 0 || !ReadSegmentLength(ctx, file, length)) return false;
  frame.bits = ReadByte(file);
  frame.height = pdfw_jpeg_read_u16(file);
  frame.width = pdfw_jpeg_read_u16(file);
  frame.components = ReadByte(file);
  frame.end = start + length;
  return frame.bits != EOF && frame.height >= 0 && frame.width >= 0 && frame.components != EOF;
}

// Resolution information of a Photoshop segment (image resource blocks
// from byte 14 on), read only within the segment.
void ReadPhotoshopResolution(const std::vector<std::uint8_t>& segment, WriterImageSlot& slot) {
  // Each block is "8BIM", a 2-byte ID, a name (a length byte plus text, padded to an even size), a
  // 4-byte data length and the data, padded to even. The scan stops at the first block that would
  // reach past the segment.
  const std::size_t size = segment.size();
  std::size_t pos = 14;
  while (pos + 4 <= size && std::memcmp(segment.data() + pos, "8BIM", 4) == 0) {
    pos += 4;
    // Room for the ID and the name's length byte.
    if (pos + 3 > size) return;
    const std::uint32_t id = Be16(segment.data() + pos);
    pos += 2;
    // E.g. an empty name takes 1 byte and is padded to 2.
    std::size_t name = 1 + segment[pos];
    name += name & 1;
    // Written as subtractions from the bytes left, so a large name or length cannot overflow
    // `pos`.
    if (name > size - pos || size - pos - name < 4) return;
    pos += name;
    const std::uint32_t length = Be32(segment.data() + pos);
    pos += 4;
    if (length > size - pos) return;
    if (id == kResolutionBlock && length >= 16) {
      const std::uint8_t* data = segment.data() + pos;
      // Fixed-point 16.16 values: the bytes 00 48 00 00 give 72.0. The vertical value starts 8
      // bytes into the block.
      slot.resolutionX = static_cast<float>(Be16(data) + Be16(data + 2) / 65536.0);
      slot.resolutionY = static_cast<float>(Be16(data + 8) + Be16(data + 10) / 65536.0);
      return;
    }
    const std::size_t padded = length + (length & 1);
    if (padded > size - pos) return;
    pos += padded;
  }
}

// Takes `data` as the segment without its length field: units at byte 7 and the densities at bytes
// 8 and 10, which the caller's check of at least 14 bytes of segment keeps in range. E.g. units 2
// and a density of 118 give 299.72 dots per inch; units 0 with densities 1 and 2 give -1 and -2.
void ReadJfifResolution(const std::vector<std::uint8_t>& data, WriterImageSlot& slot) {
  const int units = data[7];
  const auto x = static_cast<float>(Be16(data.data() + 8));
  const auto y = static_cast<float>(Be16(data.data() + 10));
  if (x <= 0 || y <= 0) {
    slot.resolutionX = slot.resolutionY = 0;
  } else if (units == 0) {  // an aspect ratio only
    slot.resolutionX = -x;
    slot.resolutionY = -y;
  } else if (units == 2) {  // dots per centimetre
    slot.resolutionX = x * 2.54f;
    slot.resolutionY = y * 2.54f;
  } else {
    slot.resolutionX = x;
    slot.resolutionY = y;
  }
}

enum class Walk { kFrame, kEnd, kRefused };

// Reads the segments up to the frame header.
Walk WalkMarkers(PdfWriter* ctx, std::FILE* file, std::int64_t fileSize, WriterImageSlot& slot,
                 JpegFrame& frame, bool& adobe) {
  // Reused for each kept segment.
  std::vector<std::uint8_t> data;
  for (;;) {
    // 256 stands for the end of the file, outside the range of marker bytes.
    const std::int32_t marker = pdfw_jpeg_next_marker(file);
    std::int32_t length = 0;
    switch (marker) {
      // Markers without a length field: skipped without reading anything more.
      case 0x01:
      case 0xD0:
      case 0xD1:
      case 0xD2:
      case 0xD3:
      case 0xD4:
      case 0xD5:
      case 0xD6:
      case 0xD7:
      case 0xD8:
        continue;
      // These two frame types are accepted except when ctx->version is 12.
      case 0xC2:
      case 0xCA:
        if (ctx->version == 12) return Walk::kRefused;  // progressive needs PDF 1.3
        [[fallthrough]];
      // Accepted frame types: the frame header is read and the walk ends.
      case 0xC0:
      case 0xC1:
        return ReadFrame(ctx, file, frame) ? Walk::kFrame : Walk::kRefused;
      // Every other frame type, and the end of the file before any frame, refuses the file.
      case 0xC3:
      case 0xC5:
      case 0xC6:
      case 0xC7:
      case 0xC9:
      case 0xCB:
      case 0xCD:
      case 0xCE:
      case 0xCF:
      case 256:
        return Walk::kRefused;
      // An end of image before any frame; the caller refuses this as well.
      case 0xD9:
        return Walk::kEnd;
      // APP0: only the first kJpegKeptSegmentBytes are kept, enough for the JFIF fields.
      case 0xE0:
        if (!ReadSegmentLength(ctx, file, length) ||
            !ReadSegment(file, length, kJpegKeptSegmentBytes, data)) {
          return Walk::kRefused;
        }
        if (length >= 14 && StartsWith(data, "JFIF")) ReadJfifResolution(data, slot);
        continue;
      // Kept whole: a segment holds at most 65533 data bytes, below this cap, so the resource walk
      // sees every block.
      case 0xED:
        if (!ReadSegmentLength(ctx, file, length) || !ReadSegment(file, length, 0xFFFF, data)) {
          return Walk::kRefused;
        }
        if (data.size() >= 9 && StartsWith(data, "Photoshop")) ReadPhotoshopResolution(data, slot);
        continue;
      // Only the presence of the Adobe segment is kept; it later decides the inversion of
      // four-component images.
      case 0xEE:
        if (!ReadSegmentLength(ctx, file, length) ||
            !ReadSegment(file, length, kJpegKeptSegmentBytes, data)) {
          return Walk::kRefused;
        }
        if (length >= 12 && StartsWith(data, "Adobe")) adobe = true;
        continue;
      // Any other segment is skipped by its length, checked against the file size.
      default:
        if (!ReadSegmentLength(ctx, file, length) || !SkipSegment(file, length, fileSize)) {
          return Walk::kRefused;
        }
        continue;
    }
  }
}

// True when a scan follows the frame: a file cut before its image data
// has nothing to show.
bool HasScan(PdfWriter* ctx, std::FILE* file, const JpegFrame& frame, std::int64_t fileSize) {
  // Skips the segments between the frame and the scan, such as tables, by their lengths; the end
  // of the file or an end of image means there is no scan.
  if (fseeko(file, static_cast<off_t>(frame.end), SEEK_SET) != 0) return false;
  for (;;) {
    const std::int32_t marker = pdfw_jpeg_next_marker(file);
    if (marker == 0xDA) return true;
    if (marker == 256 || marker == 0xD9) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    std::int32_t length = 0;
    if (!ReadSegmentLength(ctx, file, length) || !SkipSegment(file, length, fileSize)) return false;
  }
}

}  // namespace

// Big-endian; -1 when either byte is missing.
std::int32_t pdfw_jpeg_read_u16(std::FILE* file) {
  const int high = ReadByte(file);
  const int low = ReadByte(file);
  if (high == EOF || low == EOF) return -1;
  return (high << 8) | low;
}

// Returns the byte after a run of 0xFF bytes, skipping stuffed zeros, or 256 at the end of the
// file.
std::int32_t pdfw_jpeg_next_marker(std::FILE* file) {
  for (;;) {
    int byte;
    do {
      byte = ReadByte(file);
    } while (byte != EOF && byte != 0xFF);
    if (byte == EOF) return 256;
    do {
      byte = ReadByte(file);
    } while (byte == 0xFF);
    if (byte == EOF) return 256;
    if (byte != 0) return byte;  // 0 after 0xFF is a stuffed byte
  }
}

// The walk writes any resolution into the slot before the checks, so a refused file can leave it
// set. Only frames of 8 bits with at least one row, column and component and a following scan are
// embedded.
std::int32_t pdfw_open_jpeg(PdfWriter* ctx, std::int32_t slotIndex, const char* fileName,
                            const char* option, std::int32_t parameter) {
  JpegSource source;
  source.file = OpenFileUtf8(fileName, "rb");
  if (!source.file) {
    pdfw_report(ctx, kWriterErrIO, "{0:s} cannot be opened", fileName);
    return -1;
  }
  std::FILE* file = source.file.get();
  // A negative size (unreadable file) is refused like a file without an SOI.
  const std::int64_t fileSize = image_import::FileSize(file);
  source.offset = FindSoi(file);
  if (fileSize < 0 || source.offset < 0) {
    pdfw_report(ctx, kWriterErrArgument, "{0:s} is no JPEG file", fileName);
    return -1;
  }
  WriterImageSlot& slot = ctx->images->slots[static_cast<std::size_t>(slotIndex)];
  JpegFrame frame;
  bool adobe = false;
  // Only 8-bit precision passes; the later switch then narrows the components to 1, 3 or 4.
  if (WalkMarkers(ctx, file, fileSize, slot, frame, adobe) != Walk::kFrame || frame.height <= 0 ||
      frame.width <= 0 || frame.components <= 0 || frame.bits != 8 ||
      !HasScan(ctx, file, frame, fileSize)) {
    pdfw_report(ctx, kWriterErrArgument, "{0:s}: a JPEG variant that is not embedded", fileName);
    return -1;
  }
  slot.width = static_cast<float>(frame.width);
  slot.height = static_cast<float>(frame.height);
  slot.bitsPerComponent = frame.bits;
  slot.components = frame.components;

  const std::string_view keyword = image_import::Option(option);
  bool colorized = false;
  if (keyword == "mask") {
    pdfw_report(ctx, kWriterErrArgument, "a JPEG image cannot be a mask");
    return -1;
  } else if (keyword == "colorize") {
    if (slot.components != 1) {
      pdfw_report(ctx, kWriterErrArgument, "colorize needs one component");
      return -1;
    }
    if (!image_import::IsColorizeRow(ctx, parameter)) return -1;
    // Colorized images name a row of the colour-space table, e.g. row 3 gives code 13; the switch
    // below keeps this for one component.
    slot.colorSpace = kImageTableSpaceBase + parameter;
    colorized = true;
  } else if (keyword == "masked") {
    if (!image_import::TakeMask(ctx, slot, parameter)) return -1;
  } else if (!keyword.empty()) {
    pdfw_report(ctx, kWriterErrArgument, "unknown image option {0:s}", option);
    return -1;
  }
  switch (slot.components) {
    case 1:
      if (!colorized) slot.colorSpace = kColorGray;
      break;
    case 3:
      slot.colorSpace = kColorRgb;
      break;
    case 4:
      // Adobe's CMYK JPEG files hold inverted samples.
      slot.colorSpace = kColorCmyk;
      // Set only when the file had an Adobe segment.
      slot.invert = adobe ? 1 : 0;
      break;
    default:
      pdfw_report(ctx, kWriterErrArgument, "a JPEG image of {0:d} components", slot.components);
      return -1;
  }
  // With passThrough the compressed bytes are copied unchanged under DCTDecode.
  slot.filter = kImageFilterDct;
  slot.passThrough = 1;
  source.open = JpegSourceOpen;
  source.next = JpegSourceNext;
  source.close = pdfw_source_free_buffer;
  // The source lives in this frame, so it is lent to the slot only for WriteSlot and taken back
  // before the return.
  slot.source = &source;
  image_import::WriteSlot(ctx, slotIndex, fileName);
  slot.source = nullptr;
  return slotIndex;
}

}  // namespace tv
