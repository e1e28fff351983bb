// The one picture loader of the application: a picture file of an image
// stamp (PNG, GIF, EMF, WMF, JPEG, TIFF, BMP, ICO, JPEG 2000, PCX, PNM or
// TGA) becomes a 24-bit sRGB JPEG of quality 85, which is what the stamp
// job draws image stamps from and what the editors preview.
//
// The file's bytes are read by us and their signature decides the format:
// it must confirm the format of the file's extension or, for an unknown or
// wrong extension, be one of the allowed formats. Only then does the image
// library decode the bytes, told the format, so that nothing else in the
// file can choose a decoder. The first frame is taken and transparency is
// laid onto white. EMF pictures are turned into SVG and rasterised at
// 96 dpi without following any reference outside the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv::app {

enum class PictureFormat {
  kJpeg,
  kTiff,
  kGif,
  kBmp,
  kPng,
  kIco,
  kTga,
  kPcx,
  kWmf,
  kEmf,
  kJp2,
  kJpc,
  kPnm,
};

// Limits that keep a hostile picture within bounded memory and time.
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{64} << 20;
inline constexpr std::int64_t kMaxPictureSide = 16384;         // pixels, either side
inline constexpr std::int64_t kMaxPicturePixels = 40'000'000;  // width x height
// What the image library may use while decoding one picture.
inline constexpr std::uint64_t kPictureMemoryBytes = std::uint64_t{512} << 20;
inline constexpr std::uint64_t kPictureMapBytes = std::uint64_t{512} << 20;
// An EMF's SVG text beyond this is refused before it is rasterised.
inline constexpr std::size_t kMaxMetafileSvgBytes = std::size_t{32} << 20;

inline constexpr int kPictureJpegQuality = 85;
inline constexpr double kMetafileDpi = 96.0;

// The format the extension (the dot included, any case) names, if any.
std::optional<PictureFormat> PictureFormatFromExtension(std::string_view path);
// The allowed format the bytes begin like, if any; `expected` is preferred
// where a signature fits more than one (TGA has none of its own and is
// only confirmed, never found).
std::optional<PictureFormat> SniffPictureFormat(std::string_view bytes,
                                                std::optional<PictureFormat> expected);

struct Picture {
  std::int32_t width = 0;  // pixels
  std::int32_t height = 0;
  std::string jpeg;  // 24-bit sRGB baseline JPEG, quality 85
};

// Loads and converts the picture file. Nothing, with the reason in `why`
// when given, for a file that cannot be read, is too large, is not an
// allowed format, or does not decode whole.
std::optional<Picture> LoadPicture(const std::string& path, std::string* why = nullptr);
// The same for bytes already read; the path's extension is only a hint.
std::optional<Picture> DecodePicture(std::string_view bytes, std::string_view pathHint,
                                     std::string* why = nullptr);

}  // namespace tv::app
