/*
 * Turns picture bytes into a Picture holding a JPEG. LoadPicture reads a size-checked regular file
 * and passes the bytes to DecodePicture. DecodePicture checks the size again, settles the format
 * from the signature (checked against the extension first), and starts the image library once with
 * process-wide resource limits. EMF goes through RasteriseEmf: a dynamically loaded EMF-to-SVG
 * converter, a reference check on the SVG, then librsvg drawing onto a white cairo surface. Every
 * other format goes through DecodeWithLibrary, which first reads only the header, then decodes the
 * first frame with the named coder. ToJpeg then flattens the result onto white and encodes it.
 * Failures return through Refuse, which fills `why` only when the caller passed one.
 */
#include "app/Picture.h"

// The image library and librsvg come before Qt (included by nothing here,
// but the library is built with Qt's keywords off anyway).
#include <Magick++.h>
#include <cairo.h>
#include <dlfcn.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Files.h"

namespace tv::app {

namespace {

// Returns an empty optional<Picture>. Helpers that return optional<Magick::Image> call it with the
// comma operator, so only the reason is kept and they return their own nullopt.
std::optional<Picture> Refuse(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return std::nullopt;
}

// Converts byte by byte through unsigned char, since passing a negative char to std::tolower is
// undefined behaviour.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// Assembles four bytes little-endian, starting from the highest, so bytes 01 00 00 00 give 1.
// Callers must have checked that `at + 4` is within the bytes.
std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Reads two bytes little-endian, so bytes 09 00 give 9. Callers must have checked that `at + 2` is
// within the bytes.
std::uint16_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The length test comes first, so substr never runs for a signature that would reach past the end,
// including an `at` beyond the size.
bool StartsWith(std::string_view bytes, std::string_view signature, std::size_t at = 0) {
  return bytes.size() >= at + signature.size() && bytes.substr(at, signature.size()) == signature;
}

using namespace std::string_view_literals;

// The size test covers every read that follows, including the signature at offset 40.
bool IsEmf(std::string_view b) {
  return b.size() >= 88 && Le32(b, 0) == 1 && StartsWith(b, " EMF"sv, 40);
}

// Accepts either the four-byte prefix or a bare header whose three fields hold the listed values;
// the 18-byte minimum covers those reads.
bool IsWmf(std::string_view b) {
  if (StartsWith(b, "\xD7\xCD\xC6\x9A"sv)) return true;
  if (b.size() < 18) return false;
  const std::uint16_t type = Le16(b, 0);
  const std::uint16_t version = Le16(b, 4);
  return (type == 1 || type == 2) && Le16(b, 2) == 9 && (version == 0x0100 || version == 0x0300);
}

// Rejects version 1 and any encoding above 1.
bool IsPcx(std::string_view b) {
  if (b.size() < 128 || static_cast<unsigned char>(b[0]) != 0x0A) return false;
  const int version = static_cast<unsigned char>(b[1]);
  const int encoding = static_cast<unsigned char>(b[2]);
  const int bits = static_cast<unsigned char>(b[3]);
  return (version == 0 || (version >= 2 && version <= 5)) && encoding <= 1 &&
         (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

// For example "P6\n" passes, but "P7 " and "P6x" do not.
bool IsPnm(std::string_view b) {
  return b.size() >= 3 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6' &&
         std::isspace(static_cast<unsigned char>(b[2]));
}

// TGA has no signature: its header must only make sense.
bool LooksLikeTga(std::string_view b) {
  // With no signature to test, this only checks that the fields are plausible; the two 16-bit
  // fields at offsets 12 and 14 must both be nonzero.
  if (b.size() < 18) return false;
  const int colourMapType = static_cast<unsigned char>(b[1]);
  const int imageType = static_cast<unsigned char>(b[2]);
  const int depth = static_cast<unsigned char>(b[16]);
  const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 ||
                         imageType == 10 || imageType == 11;
  const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return colourMapType <= 1 && knownType && knownDepth && Le16(b, 12) > 0 && Le16(b, 14) > 0;
}

// BMP and ICO need more than their prefix: a minimum length, and for ICO a nonzero field at offset
// 4. The final false is reached only by a value outside the enumeration.
bool Matches(std::string_view b, PictureFormat format) {
  switch (format) {
    case PictureFormat::kJpeg:
      return StartsWith(b, "\xFF\xD8\xFF"sv);
    case PictureFormat::kPng:
      return StartsWith(b, "\x89PNG\r\n\x1A\n"sv);
    case PictureFormat::kGif:
      return StartsWith(b, "GIF87a"sv) || StartsWith(b, "GIF89a"sv);
    case PictureFormat::kBmp:
      return StartsWith(b, "BM"sv) && b.size() >= 26;
    case PictureFormat::kTiff:
      return StartsWith(b, "II*\0"sv) || StartsWith(b, "MM\0*"sv) || StartsWith(b, "II+\0"sv) ||
             StartsWith(b, "MM\0+"sv);
    case PictureFormat::kIco:
      return StartsWith(b, "\0\0\1\0"sv) && b.size() >= 6 && Le16(b, 4) > 0;
    case PictureFormat::kTga:
      return LooksLikeTga(b);
    case PictureFormat::kPcx:
      return IsPcx(b);
    case PictureFormat::kWmf:
      return IsWmf(b);
    case PictureFormat::kEmf:
      return IsEmf(b);
    case PictureFormat::kJp2:
      return StartsWith(b, "\0\0\0\x0CjP  \r\n\x87\n"sv);
    case PictureFormat::kJpc:
      return StartsWith(b, "\xFF\x4F\xFF\x51"sv);
    case PictureFormat::kPnm:
      return IsPnm(b);
  }
  return false;
}

// The image library's name of each format.
const char* MagickName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kJpeg:
      return "JPEG";
    case PictureFormat::kTiff:
      return "TIFF";
    case PictureFormat::kGif:
      return "GIF";
    case PictureFormat::kBmp:
      return "BMP";
    case PictureFormat::kPng:
      return "PNG";
    case PictureFormat::kIco:
      return "ICO";
    case PictureFormat::kTga:
      return "TGA";
    case PictureFormat::kPcx:
      return "PCX";
    case PictureFormat::kWmf:
      return "WMF";
    case PictureFormat::kEmf:
      return "EMF";  // never given to the library
    case PictureFormat::kJp2:
      return "JP2";
    case PictureFormat::kJpc:
      return "J2K";
    case PictureFormat::kPnm:
      return "PNM";
  }
  return "";
}

void StartImageLibrary() {
  // call_once makes concurrent first decodes initialise the library only once. The limits then
  // apply to every later decode in the process.
  static std::once_flag started;
  std::call_once(started, [] {
    Magick::InitializeMagick(nullptr);
    Magick::ResourceLimits::memory(kPictureMemoryBytes);
    Magick::ResourceLimits::map(kPictureMapBytes);
    Magick::ResourceLimits::disk(0);  // nothing spills to disk: too large fails
    Magick::ResourceLimits::width(static_cast<MagickCore::MagickSizeType>(kMaxPictureSide));
    Magick::ResourceLimits::height(static_cast<MagickCore::MagickSizeType>(kMaxPictureSide));
    Magick::ResourceLimits::area(static_cast<MagickCore::MagickSizeType>(kMaxPicturePixels));
    // Caps the number of images the library keeps in one image list at 16.
    Magick::ResourceLimits::listLength(16);
  });
}

bool WithinLimits(std::int64_t width, std::int64_t height) {
  // The product is taken in 64 bits, so 16384 × 16384 = 268,435,456 does not overflow and is
  // refused for exceeding 40,000,000. A zero or negative side is refused too.
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

// EMF records must tile the file exactly, from the header to an EOF
// record, before a converter sees them.
bool EmfRecordsAddUp(std::string_view b) {
  // The header field at offset 48 may not claim more bytes than the file holds.
  if (!IsEmf(b) || Le32(b, 48) > b.size()) return false;
  std::size_t at = 0;
  while (at + 8 <= b.size()) {
    const std::uint32_t type = Le32(b, at);
    const std::uint32_t size = Le32(b, at + 4);
    // `size > b.size() - at` cannot overflow the way `at + size` could. Each accepted record
    // therefore ends within the bytes, so `at` never passes the end.
    if (size < 8 || size % 4 != 0 || size > b.size() - at) return false;
    at += size;
    // For example, an 88-byte header followed by a 20-byte EOF record ends exactly at byte 108 and
    // passes. Running off the end without an EOF record fails.
    if (type == 14) return true;  // EMR_EOF
  }
  return false;
}

// Whether every reference of the SVG stays inside it: href values and
// url() arguments start with "#" or "data:"; no document type (entities).
bool SvgReferencesStayInside(std::string_view svg) {
  // Searching a lower-cased copy also catches "HREF", "<!DOCTYPE" and similar spellings.
  const std::string lower = Lower(svg);
  if (lower.find("<!doctype") != std::string::npos || lower.find("<!entity") != std::string::npos) {
    return false;
  }
  // Also matches "xlink:href". An occurrence not followed by '=' is skipped, but an unquoted value
  // is refused, as is any value not starting with "#" or "data:". For example, href="img.png"
  // fails.
  for (std::size_t at = lower.find("href"); at != std::string::npos;
       at = lower.find("href", at + 4)) {
    std::size_t value = lower.find_first_not_of(" \t\r\n", at + 4);
    if (value == std::string::npos || lower[value] != '=') continue;  // text, not an attribute
    value = lower.find_first_not_of(" \t\r\n", value + 1);
    if (value == std::string::npos || (lower[value] != '"' && lower[value] != '\'')) return false;
    const std::string_view target = std::string_view(lower).substr(value + 1);
    if (!target.starts_with("#") && !target.starts_with("data:")) return false;
  }
  // After whitespace and quotes, the argument must start with '#'. Anything else ends the check
  // with false, "data:" included.
  for (std::size_t at = lower.find("url("); at != std::string::npos;
       at = lower.find("url(", at + 4)) {
    const std::size_t value = lower.find_first_not_of(" \t\r\n'\"", at + 4);
    if (value == std::string::npos || lower[value] != '#') return false;
  }
  return true;
}

// Deleters that let unique_ptr release the GLib, cairo surface and cairo context objects on every
// return path.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

// libemf2svg, loaded on first use into a scope of its own: the library
// under it defines a function of the same name as one of the WMF coder's
// library, and linked globally it would take that one's calls.
using Emf2SvgFunction = int (*)(char*, std::size_t, char**, std::size_t*, generatorOptions*);

Emf2SvgFunction Emf2Svg() {
  // Resolved once, in a static initialiser that is thread-safe. The library is never closed, so
  // the pointer stays valid; a missing library or symbol is remembered as nullptr.
  static const Emf2SvgFunction function = [] {
    void* library = dlopen("libemf2svg.so.1", RTLD_NOW | RTLD_LOCAL);
    return library == nullptr
               ? nullptr
               : reinterpret_cast<Emf2SvgFunction>(dlsym(library, "emf2svg"));  // kept loaded
  }();
  return function;
}

// The EMF as an image: converted to SVG, then drawn at 96 dpi onto white.
std::optional<Magick::Image> RasteriseEmf(std::string_view bytes, std::string* why) {
  // The record walk runs before the bytes are copied or the converter is loaded.
  if (!EmfRecordsAddUp(bytes)) return Refuse(why, "damaged EMF"), std::nullopt;
  // A mutable copy, because the converter takes a non-const char buffer.
  std::vector<char> contents(bytes.begin(), bytes.end());
  generatorOptions options{};
  options.nameSpace = const_cast<char*>("svg");
  options.svgDelimiter = true;
  options.emfplus = true;
  char* out = nullptr;
  std::size_t outLength = 0;
  const Emf2SvgFunction convert = Emf2Svg();
  if (convert == nullptr) return Refuse(why, "no EMF converter"), std::nullopt;
  const int converted = convert(contents.data(), contents.size(), &out, &outLength, &options);
  // From here on, every return frees the converter's output with free().
  const std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
  if (converted != 1 || out == nullptr) return Refuse(why, "EMF does not convert"), std::nullopt;
  // Capped before librsvg parses anything.
  if (outLength > kMaxMetafileSvgBytes) return Refuse(why, "EMF too large"), std::nullopt;
  const std::string_view svg(out, outLength);
  if (!SvgReferencesStayInside(svg)) {
    return Refuse(why, "EMF refers outside itself"), std::nullopt;
  }

  // Without a base address librsvg loads nothing from outside the data.
  GError* error = nullptr;
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error));
  if (!handle) {
    if (error != nullptr) g_error_free(error);
    return Refuse(why, "EMF does not convert"), std::nullopt;
  }
  rsvg_handle_set_dpi(handle.get(), kMetafileDpi);
  gdouble width = 0;
  gdouble height = 0;
  // Failing, non-finite and oversized sizes are refused before ceil and the cast to int64, which
  // keeps that conversion defined.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) ||
      !std::isfinite(width) || !std::isfinite(height) || width > kMaxPictureSide ||
      height > kMaxPictureSide) {
    return Refuse(why, "EMF size out of range"), std::nullopt;
  }
  // Rounded up, so a 100.2 × 50 picture becomes 101 × 50 pixels and keeps its fractional edge.
  const auto columns = static_cast<std::int64_t>(std::ceil(width));
  const auto rows = static_cast<std::int64_t>(std::ceil(height));
  if (!WithinLimits(columns, rows)) return Refuse(why, "EMF size out of range"), std::nullopt;

  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(columns), static_cast<int>(rows)));
  // Cairo reports a failed allocation through the surface status rather than a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return Refuse(why, "out of memory"), std::nullopt;
  }
  {
    // The inner scope destroys the context before the surface is flushed and its pixels are read.
    std::unique_ptr<cairo_t, CairoDestroy> cairo(cairo_create(surface.get()));
    // The white fill goes down before drawing, so no pixel stays transparent.
    cairo_set_source_rgb(cairo.get(), 1, 1, 1);
    cairo_paint(cairo.get());
    const RsvgRectangle viewport{0, 0, static_cast<double>(columns), static_cast<double>(rows)};
    if (!rsvg_handle_render_document(handle.get(), cairo.get(), &viewport, &error)) {
      if (error != nullptr) g_error_free(error);
      return Refuse(why, "EMF does not draw"), std::nullopt;
    }
  }
  cairo_surface_flush(surface.get());
  // Opaque pixels (white below everything), so premultiplied BGRA is plain.
  const int stride = cairo_image_surface_get_stride(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Copied row by row because the stride may exceed columns × 4, which drops any padding at the
  // end of a row.
  std::vector<unsigned char> pixels(static_cast<std::size_t>(columns * rows * 4));
  for (std::int64_t y = 0; y < rows; ++y) {
    std::memcpy(&pixels[static_cast<std::size_t>(y * columns * 4)], data + y * stride,
                static_cast<std::size_t>(columns * 4));
  }
  return Magick::Image(static_cast<std::size_t>(columns), static_cast<std::size_t>(rows), "BGRA",
                       Magick::CharPixel, pixels.data());
}

// Decodes the first frame of bytes of a known format.
std::optional<Magick::Image> DecodeWithLibrary(std::string_view bytes, PictureFormat format,
                                               std::string* why) {
  // One blob serves both the header read and the full read.
  const Magick::Blob blob(bytes.data(), bytes.size());
  Magick::Image image;
  try {
    // Its size first, from the header alone.
    Magick::Image probe;
    // The coder is named explicitly and limited to the first frame. WMF is given a 96 dpi density,
    // the same on both reads.
    probe.magick(MagickName(format));
    probe.subRange(1);
    if (format == PictureFormat::kWmf) probe.density(Magick::Geometry(96, 96));
    // ping reads only the header, so the size is checked before any pixel memory is allocated.
    probe.ping(blob);
    if (!WithinLimits(static_cast<std::int64_t>(probe.columns()),
                      static_cast<std::int64_t>(probe.rows()))) {
      return Refuse(why, "picture too large"), std::nullopt;
    }
  } catch (const Magick::WarningCorruptImage&) {
    return Refuse(why, "damaged picture"), std::nullopt;
  } catch (const Magick::Warning&) {
    // A warning on the header (an unknown tag, an odd profile) is no reason.
  } catch (const Magick::Exception& e) {
    return Refuse(why, e.what()), std::nullopt;
  }
  try {
    image.magick(MagickName(format));
    image.subRange(1);
    if (format == PictureFormat::kWmf) image.density(Magick::Geometry(96, 96));
    // The full decode follows the same rules: corruption refuses and other warnings are ignored.
    image.read(blob);
  } catch (const Magick::WarningCorruptImage&) {
    return Refuse(why, "damaged picture"), std::nullopt;  // a truncated JPEG, say
  } catch (const Magick::Warning&) {
  } catch (const Magick::Exception& e) {
    return Refuse(why, e.what()), std::nullopt;
  }
  return image;
}

std::optional<Picture> ToJpeg(Magick::Image& image, std::string* why) {
  try {
    // Checked again because images from RasteriseEmf also arrive here.
    if (!WithinLimits(static_cast<std::int64_t>(image.columns()),
                      static_cast<std::int64_t>(image.rows()))) {
      return Refuse(why, "picture too large");
    }
    // The background is set before the alpha channel is removed, so transparent areas become
    // white.
    image.backgroundColor(Magick::Color("white"));
    if (image.matte()) image.alphaChannel(MagickCore::RemoveAlphaChannel);
    image.colorSpace(MagickCore::sRGBColorspace);
    image.type(MagickCore::TrueColorType);
    image.depth(8);
    // Drops profiles and metadata from the output.
    image.strip();
    image.magick("JPEG");
    image.quality(kPictureJpegQuality);
    Magick::Blob out;
    image.write(&out);
    Picture picture;
    picture.width = static_cast<std::int32_t>(image.columns());
    picture.height = static_cast<std::int32_t>(image.rows());
    picture.jpeg.assign(static_cast<const char*>(out.data()), out.length());
    return picture;
  } catch (const Magick::Warning&) {
    return Refuse(why, "picture does not convert");
  } catch (const Magick::Exception& e) {
    return Refuse(why, e.what());
  }
}

}  // namespace

std::optional<PictureFormat> PictureFormatFromExtension(std::string_view path) {
  // Splits only at '/', then takes the last dot of the name. So "Photo.JPEG" gives ".jpeg" and
  // kJpeg, while "dir.v2/readme" gives no extension.
  const auto slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = Lower(name.substr(dot));
  static constexpr std::array<std::pair<std::string_view, PictureFormat>, 20> kTable{{
      {".jpg", PictureFormat::kJpeg}, {".jpeg", PictureFormat::kJpeg},
      {".tif", PictureFormat::kTiff}, {".tiff", PictureFormat::kTiff},
      {".gif", PictureFormat::kGif},  {".bmp", PictureFormat::kBmp},
      {".png", PictureFormat::kPng},  {".ico", PictureFormat::kIco},
      {".tga", PictureFormat::kTga},  {".pcx", PictureFormat::kPcx},
      {".wmf", PictureFormat::kWmf},  {".emf", PictureFormat::kEmf},
      {".jp2", PictureFormat::kJp2},  {".j2k", PictureFormat::kJpc},
      {".j2c", PictureFormat::kJpc},  {".jpc", PictureFormat::kJpc},
      {".pnm", PictureFormat::kPnm},  {".ppm", PictureFormat::kPnm},
      {".pgm", PictureFormat::kPnm},  {".pbm", PictureFormat::kPnm},
  }};
  for (const auto& [known, format] : kTable) {
    if (extension == known) return format;
  }
  return std::nullopt;
}

std::optional<PictureFormat> SniffPictureFormat(std::string_view bytes,
                                                std::optional<PictureFormat> expected) {
  // The extension's format wins when its signature fits. Otherwise the first match in kFindable's
  // order wins. For example, JP2 bytes in a ".j2k" file fail kJpc and are then found as kJp2.
  if (expected && Matches(bytes, *expected)) return expected;
  // The ".j2k" files of some writers are JP2 files, and the reverse.
  static constexpr std::array kFindable{
      PictureFormat::kJpeg, PictureFormat::kPng, PictureFormat::kGif, PictureFormat::kTiff,
      PictureFormat::kBmp,  PictureFormat::kIco, PictureFormat::kPcx, PictureFormat::kWmf,
      PictureFormat::kEmf,  PictureFormat::kJp2, PictureFormat::kJpc, PictureFormat::kPnm,
  };
  for (const PictureFormat format : kFindable) {
    if (Matches(bytes, format)) return format;
  }
  return std::nullopt;
}

std::optional<Picture> DecodePicture(std::string_view bytes, std::string_view pathHint,
                                     std::string* why) {
  // Size is checked before the bytes are scanned at all.
  if (bytes.size() > kMaxPictureFileBytes) return Refuse(why, "picture file too large");
  const auto format = SniffPictureFormat(bytes, PictureFormatFromExtension(pathHint));
  if (!format) return Refuse(why, "not a picture of an allowed format");
  StartImageLibrary();
  std::optional<Magick::Image> image;
  // This catch also covers library exceptions thrown outside the helpers' own try blocks, such as
  // the final Magick::Image construction in RasteriseEmf.
  try {
    image = *format == PictureFormat::kEmf ? RasteriseEmf(bytes, why)
                                           : DecodeWithLibrary(bytes, *format, why);
  } catch (const Magick::Exception& e) {
    return Refuse(why, e.what());
  }
  // The helper has already set `why`.
  if (!image) return std::nullopt;
  return ToJpeg(*image, why);
}

std::optional<Picture> LoadPicture(const std::string& path, std::string* why) {
  // The size is read before opening, so too large a file is refused unread. The buffer is then
  // sized from it.
  const auto size = platform::RegularFileSize(path.c_str());
  if (!size) return Refuse(why, "no such picture file");
  if (*size > kMaxPictureFileBytes) return Refuse(why, "picture file too large");
  platform::OwnedFile file = platform::OpenRegularFile(path.c_str(), "rb");
  if (!file) return Refuse(why, "picture file does not open");
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // A short read, from a file that shrank after its size was taken for example, is refused rather
  // than decoded partly.
  if (read != bytes.size()) return Refuse(why, "picture file does not read");
  return DecodePicture(bytes, path, why);
}

}  // namespace tv::app
