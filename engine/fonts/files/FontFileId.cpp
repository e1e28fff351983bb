/*
 * Names the kind of a font program from its first bytes, read through a FontByteSource. The order
 * of tests in IdentifyFontFile is Type 1 text and segment headers, then sfnt tags, then OpenType
 * with a CFF table, then a bare CFF program. For CFF it skips the header and Name INDEX and looks
 * at the first Top DICT entry: three integer operands followed by ROS mean CID-keyed, anything
 * else means 8-bit. StreamByteSource pulls bytes one at a time from a fetch callback into a window
 * that only moves forward, so a read before the window's start fails.
 */
#include "engine/fonts/files/FontFileId.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tv {
namespace {

constexpr std::string_view kPfaHeader = FontFileIdStrings[1];
constexpr std::string_view kPfaHeaderShort = FontFileIdStrings[2];
constexpr std::string_view kPfbHeader = FontFileIdStrings[3];
constexpr std::string_view kPfbHeaderShort = FontFileIdStrings[4];
constexpr std::string_view kCffTableTag = FontFileIdStrings[5];

constexpr std::int64_t kMaxOffset = 2147483647;  // offsets of 2^31 - 1 and above are refused

// Stops at the first byte that differs.
bool BytesAre(FontByteSource& source, std::int64_t position, std::initializer_list<int> bytes) {
  for (const int byte : bytes) {
    if (source.ReadByte(position++) != byte) return false;
  }
  return true;
}

// The size of an offset (1 to 4) at the position, or 0.
std::int32_t ReadOffsetSize(FontByteSource& source, std::int64_t position) {
  const std::int32_t size = source.ReadByte(position);
  return size >= 1 && size <= 4 ? size : 0;
}

// Whether the first Top DICT of the CFF program at start begins with ROS:
// kFontFileCffCid, kFontFileCff8Bit, or kFontFileUnknown for a structure
// that cannot be followed.
FontFileKind IdentifyCff(FontByteSource& source, std::int64_t start) {
  // The first header byte must be 1 and the second 0. The header size is at start + 2, and the
  // offset size at start + 3 is only checked for its range.
  if (source.ReadByte(start) != 1 || source.ReadByte(start + 1) != 0) return kFontFileUnknown;
  const std::int32_t headerSize = source.ReadByte(start + 2);
  // A negative header size is a failed read, since StreamByteSource reads give -1 on failure.
  if (headerSize < 0 || ReadOffsetSize(source, start + 3) == 0) return kFontFileUnknown;
  std::int64_t position = start + headerSize;

  // Skip the Name INDEX.
  std::uint32_t count;
  if (!source.ReadBigEndian16(position, count)) return kFontFileUnknown;
  // An empty INDEX is its two-byte count alone.
  if (count == 0) {
    position += 2;
  } else {
    const std::int32_t offsetSize = ReadOffsetSize(source, position + 2);
    std::uint32_t lastOffset;
    if (offsetSize == 0 ||
        !source.ReadBigEndian(position + 3 + std::int64_t{count} * offsetSize, offsetSize,
                              lastOffset) ||
        lastOffset > kMaxOffset) {
      return kFontFileUnknown;
    }
    // The stored offsets count from 1, so the INDEX ends lastOffset - 1 bytes past its offset
    // array. Example: count 1, offset size 1 and last offset 6 give 2 + 2 + 6 = 10 bytes, made up
    // of count (2), offset size (1), two offsets (2) and data (5).
    position += 2 + (std::int64_t{count} + 1) * offsetSize + lastOffset;
  }

  // The first entry of the Top DICT INDEX.
  if (!source.ReadBigEndian16(position, count) || count < 1) return kFontFileUnknown;
  const std::int32_t offsetSize = ReadOffsetSize(source, position + 2);
  std::uint32_t first;
  std::uint32_t second;
  if (offsetSize == 0 || !source.ReadBigEndian(position + 3, offsetSize, first) ||
      !source.ReadBigEndian(position + 3 + offsetSize, offsetSize, second) || first > kMaxOffset ||
      second > kMaxOffset || first > second) {
    return kFontFileUnknown;
  }
  // base is the byte before the data, so base + first is entry 0's start and base + second is its
  // end.
  const std::int64_t base = position + 2 + (std::int64_t{count} + 1) * offsetSize;
  const std::int64_t dictStart = base + first;
  const std::int64_t dictEnd = base + second;

  // Three operands, then the two-byte operator 12 30 (ROS)?
  std::int64_t p = dictStart;
  // The integer operand forms are 28 with 2 more bytes, 29 with 4, 247 to 254 with 1, and 32 to
  // 246 alone. Any other byte, such as the real prefix 30 or an operator, means the DICT does not
  // open with three integers.
  for (int operand = 0; operand < 3; ++operand) {
    const std::int32_t b = source.ReadByte(p++);
    if (b == 28) {
      p += 2;
    } else if (b == 29) {
      p += 4;
    } else if (b >= 247 && b <= 254) {
      p += 1;
    } else if (!(b >= 32 && b <= 246)) {
      return kFontFileCff8Bit;
    }
    if (p >= dictEnd) return kFontFileCff8Bit;
  }
  // Both bytes of the escaped operator must lie before the entry's end.
  return p + 1 < dictEnd && source.ReadByte(p) == 12 && source.ReadByte(p + 1) == 30
             ? kFontFileCffCid
             : kFontFileCff8Bit;
}

FontFileKind IdentifyOpenTypeCff(FontByteSource& source) {
  std::uint32_t tableCount;
  if (!source.ReadBigEndian16(4, tableCount) || tableCount == 0) return kFontFileUnknown;
  for (std::uint32_t i = 0; i < tableCount; ++i) {
    // The table records start at byte 12 and take 16 bytes each, with the tag first and the
    // table's offset at +8. Only the first record whose tag matches is followed.
    const std::int64_t record = 12 + 16 * std::int64_t{i};
    if (!source.Matches(record, kCffTableTag)) continue;
    std::uint32_t offset;
    if (!source.ReadBigEndian32(record + 8, offset) || offset >= kMaxOffset) {
      return kFontFileUnknown;
    }
    switch (IdentifyCff(source, offset)) {
      case kFontFileCff8Bit:
        return kFontFileOpenTypeCff8Bit;
      case kFontFileCffCid:
        return kFontFileOpenTypeCffCid;
      default:
        return kFontFileUnknown;
    }
  }
  return kFontFileUnknown;
}

}  // namespace

std::unique_ptr<StreamByteSource> StreamByteSource::Create(FontByteFetch fetch, void* fetchData) {
  // A failed allocation yields null, which IdentifyFontFileStream reports as kFontFileError.
  return std::unique_ptr<StreamByteSource>(new (std::nothrow) StreamByteSource(fetch, fetchData));
}

bool StreamByteSource::FillWindow(std::int64_t position, std::int64_t length) {
  // A span longer than the window, or starting before it, is refused.
  if (position < 0 || length < 0 || length > kWindowSize ||
      position > kMaxSourcePosition - kWindowSize || position < windowStart_) {
    return false;
  }
  if (position + length > windowStart_ + kWindowSize) {
    // If part of the span is already held, those bytes slide to the window's front. memmove is
    // used because source and destination can overlap.
    if (position < windowStart_ + windowLength_) {
      // Keep the valid bytes from the position on, at the window's front.
      const std::int64_t keep = windowStart_ + windowLength_ - position;
      std::memmove(window_.data(), At(position), static_cast<std::size_t>(keep));
      windowLength_ = static_cast<std::int32_t>(keep);
      windowStart_ = position;
    } else {
      // Otherwise the whole window is dropped, and the bytes up to the position are fetched and
      // discarded.
      windowStart_ += windowLength_;
      windowLength_ = 0;
      for (; windowStart_ < position; ++windowStart_) {
        if (fetch_(fetchData_) < 0) return false;
      }
    }
  }
  // Fetches until the span's end is covered; a negative fetch result ends the read as failed.
  while (windowStart_ + windowLength_ < position + length) {
    const std::int32_t byte = fetch_(fetchData_);
    if (byte < 0) return false;
    window_[windowLength_++] = static_cast<std::uint8_t>(byte);
  }
  return true;
}

std::int32_t StreamByteSource::ReadByte(std::int64_t position) {
  return FillWindow(position, 1) ? *At(position) : -1;
}

bool StreamByteSource::ReadBigEndian16(std::int64_t position, std::uint32_t& out) {
  if (!FillWindow(position, 2)) return false;
  const std::uint8_t* p = At(position);
  out = (std::uint32_t{p[0]} << 8) | p[1];
  return true;
}

bool StreamByteSource::ReadBigEndian32(std::int64_t position, std::uint32_t& out) {
  return ReadBigEndian(position, 4, out);
}

bool StreamByteSource::ReadLittleEndian32(std::int64_t position, std::uint32_t& out) {
  if (!FillWindow(position, 4)) return false;
  const std::uint8_t* p = At(position);
  out =
      p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  return true;
}

bool StreamByteSource::ReadBigEndian(std::int64_t position, std::int32_t size, std::uint32_t& out) {
  // Unlike FontFileBuffer, sizes outside 1 to 4 fail here.
  if (size < 1 || size > 4 || !FillWindow(position, size)) return false;
  const std::uint8_t* p = At(position);
  out = 0;
  for (std::int32_t i = 0; i < size; ++i) out = (out << 8) | p[i];
  return true;
}

bool StreamByteSource::Matches(std::int64_t position, std::string_view text) {
  return FillWindow(position, static_cast<std::int64_t>(text.size())) &&
         std::memcmp(At(position), text.data(), text.size()) == 0;
}

FontFileKind IdentifyFontFileStream(FontByteFetch fetch, void* fetchData) {
  const std::unique_ptr<StreamByteSource> source = StreamByteSource::Create(fetch, fetchData);
  if (!source) return kFontFileError;
  return IdentifyFontFile(*source);
}

FontFileKind IdentifyFontFile(FontByteSource& source) {
  if (source.Matches(0, kPfaHeader) || source.Matches(0, kPfaHeaderShort)) {
    return kFontFileType1Pfa;
  }
  std::uint32_t segmentLength;
  // A PFB segment starts with 0x80 and type 1, then a 4-byte little-endian length; the header text
  // at byte 6 must fit inside that length.
  if (source.ReadByte(0) == 0x80 && source.ReadByte(1) == 1 &&
      source.ReadLittleEndian32(2, segmentLength) &&
      ((segmentLength >= kPfbHeader.size() && source.Matches(6, kPfbHeader)) ||
       (segmentLength >= kPfbHeaderShort.size() && source.Matches(6, kPfbHeaderShort)))) {
    return kFontFileType1Pfb;
  }
  if (BytesAre(source, 0, {0, 1, 0, 0}) || BytesAre(source, 0, {'t', 'r', 'u', 'e'})) {
    return kFontFileTrueType;
  }
  if (BytesAre(source, 0, {'t', 't', 'c', 'f'})) return kFontFileTrueTypeCollection;
  if (BytesAre(source, 0, {'O', 'T', 'T', 'O'})) return IdentifyOpenTypeCff(source);
  if (BytesAre(source, 0, {1, 0})) return IdentifyCff(source, 0);
  // A CFF program is also accepted one byte into the data.
  if (BytesAre(source, 1, {1, 0})) return IdentifyCff(source, 1);
  return kFontFileUnknown;
}

}  // namespace tv
