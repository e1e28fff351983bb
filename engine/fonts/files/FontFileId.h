// Tells what kind of font program an embedded font file really is, from its
// first bytes and the few structures they point to; a font dictionary's
// declared type is not to be trusted. The program arrives as a stream that
// can only be read forward, so the reads go through a window of 1024 bytes
// that only ever moves forward.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tv {

enum FontFileKind : std::int32_t {
  kFontFileType1Pfa = 0,
  kFontFileType1Pfb = 1,
  kFontFileCff8Bit = 2,
  kFontFileCffCid = 3,
  kFontFileTrueType = 4,
  kFontFileTrueTypeCollection = 5,
  kFontFileOpenTypeCff8Bit = 6,
  kFontFileOpenTypeCffCid = 7,
  kFontFileUnknown = 8,
  // Only from IdentifyFontFileStream: the byte source could not be made.
  kFontFileError = 9,
};

inline constexpr std::int32_t kFontFileIdStringCount = 6;

// The texts identification compares with: a file-open mode that nothing
// reads, the two PFA header texts, the same two for the PFB test, and the
// OpenType table tag of a CFF program.
inline constexpr std::array<std::string_view, kFontFileIdStringCount> FontFileIdStrings = {
    "rb", "%!PS-AdobeFont-1", "%!FontType1", "%!PS-AdobeFont-1", "%!FontType1", "CFF "};

// Random-access reads of a font program by source position. A failed read
// gives -1 or false and leaves its out-parameter alone.
class FontByteSource {
 public:
  virtual ~FontByteSource() = default;
  // The byte, 0 to 255, or -1.
  virtual std::int32_t ReadByte(std::int64_t position) = 0;
  virtual bool ReadBigEndian16(std::int64_t position, std::uint32_t& out) = 0;
  virtual bool ReadBigEndian32(std::int64_t position, std::uint32_t& out) = 0;
  virtual bool ReadLittleEndian32(std::int64_t position, std::uint32_t& out) = 0;
  // Size bytes (1 to 4), most significant first.
  virtual bool ReadBigEndian(std::int64_t position, std::int32_t size, std::uint32_t& out) = 0;
  // Whether the bytes from the position equal the text.
  virtual bool Matches(std::int64_t position, std::string_view text) = 0;
};

// The next byte of the source (0 to 255), or a negative value once the
// source has no more bytes, and on every call after that.
using FontByteFetch = std::int32_t (*)(void* fetchData);

// A source over a forward-only byte stream. Each read first makes its span
// present in the window; a position that the window has passed cannot be
// read again.
class StreamByteSource final : public FontByteSource {
 public:
  static constexpr std::int32_t kWindowSize = 1024;
  // No program is read past this many bytes: a table offset near 2^31 in a
  // small compressed stream would otherwise decode gigabytes to skip to it.
  static constexpr std::int64_t kMaxSourcePosition = 256 * 1024 * 1024;

  // A source with an empty window at position 0; fetchData is not owned.
  static std::unique_ptr<StreamByteSource> Create(FontByteFetch fetch, void* fetchData);

  std::int32_t ReadByte(std::int64_t position) override;
  bool ReadBigEndian16(std::int64_t position, std::uint32_t& out) override;
  bool ReadBigEndian32(std::int64_t position, std::uint32_t& out) override;
  bool ReadLittleEndian32(std::int64_t position, std::uint32_t& out) override;
  bool ReadBigEndian(std::int64_t position, std::int32_t size, std::uint32_t& out) override;
  bool Matches(std::int64_t position, std::string_view text) override;

  std::int64_t WindowStart() const { return windowStart_; }
  std::int32_t WindowLength() const { return windowLength_; }

 private:
  StreamByteSource(FontByteFetch fetch, void* fetchData) : fetch_(fetch), fetchData_(fetchData) {}
  // Makes [position, position + length) present in the window.
  bool FillWindow(std::int64_t position, std::int64_t length);
  const std::uint8_t* At(std::int64_t position) const {
    return window_.data() + (position - windowStart_);
  }

  FontByteFetch fetch_;
  void* fetchData_;
  std::array<std::uint8_t, kWindowSize> window_ = {};
  std::int64_t windowStart_ = 0;
  std::int32_t windowLength_ = 0;
};

// The kind of the program that fetch delivers; kFontFileError only when the
// source cannot be made.
FontFileKind IdentifyFontFileStream(FontByteFetch fetch, void* fetchData);

// The kind of the program the source reads, kFontFileType1Pfa to
// kFontFileUnknown.
FontFileKind IdentifyFontFile(FontByteSource& source);

}  // namespace tv
