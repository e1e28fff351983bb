// What the image tests share: the fixture files, documents that place
// images on pages (page trees written by hand, as in WriterTestSupport.h),
// mutool's rendering of a page, and the source pictures decoded by the
// reference libraries (libjpeg, libpng, libtiff) or, for GIF, by the
// indices the fixture script stored beside each file.
#pragma once

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../ContentTestSupport.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/ImageSlotAccess.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/images/ImageSlots.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv::testing {

inline std::string ImageFixture(const std::string& name) {
  return std::string(TV_FIXTURES_DIR) + "/images/" + name;
}
inline std::string DctFixture(const std::string& name) {
  return std::string(TV_FIXTURES_DIR) + "/dct/" + name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An RGB picture, rows top first.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;  // 3 per pixel
  const std::uint8_t* At(int x, int y) const {
    return bytes.data() + 3 * (static_cast<std::size_t>(y) * width + x);
  }
};

// ---- reference decoders ---------------------------------------------------------------

// The JPEG data from its SOI on (a file may carry another program's header).
inline Rgb DecodeWithLibjpeg(const std::string& path) {
  std::vector<std::uint8_t> data = ReadBytes(path);
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xD8) {
      data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Rgb picture{static_cast<int>(info.output_width), static_cast<int>(info.output_height), {}};
  picture.bytes.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = picture.bytes.data() + info.output_scanline * picture.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return picture;
}

// libpng with every sample expanded to 8-bit RGB, 16-bit reduced to its
// high byte, alpha dropped. The frame that sets the jump holds no C++ object.
inline int ReadPngRgbRows(png_structp png, png_infop info, FILE* file) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_init_io(png, file);
  png_read_png(png, info,
               PNG_TRANSFORM_EXPAND | PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_STRIP_ALPHA |
                   PNG_TRANSFORM_GRAY_TO_RGB,
               nullptr);
  return 1;
}

inline Rgb DecodeWithLibpng(const std::string& path) {
  Rgb picture;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return picture;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (ReadPngRgbRows(png, info, file) != 0) {
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < picture.height; ++y) {
      picture.bytes.insert(picture.bytes.end(), rows[y], rows[y] + 3 * picture.width);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return picture;
}

inline Rgb DecodeWithLibtiff(const std::string& path, int page = 1) {
  Rgb picture;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) return picture;
  if (TIFFSetDirectory(tiff, static_cast<tdir_t>(page - 1)) != 0) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
      picture.width = static_cast<int>(width);
      picture.height = static_cast<int>(height);
      for (std::uint32_t pixel : raster) {
        picture.bytes.push_back(static_cast<std::uint8_t>(TIFFGetR(pixel)));
        picture.bytes.push_back(static_cast<std::uint8_t>(TIFFGetG(pixel)));
        picture.bytes.push_back(static_cast<std::uint8_t>(TIFFGetB(pixel)));
      }
    }
  }
  TIFFClose(tiff);
  return picture;
}

// A GIF written by the fixture script: the colour table of the file (the
// first image's local one, else the global one) applied to the indices
// stored beside it.
inline Rgb DecodeGifFixture(const std::string& name) {
  const std::vector<std::uint8_t> gif = ReadBytes(ImageFixture(name + ".gif"));
  const std::vector<std::uint8_t> indices = ReadBytes(ImageFixture(name + ".idx"));
  std::vector<std::uint8_t> palette(768, 0);
  std::size_t pos = 13;
  if ((gif[10] & 0x80) != 0) {
    const std::size_t bytes = 3 * (std::size_t{2} << (gif[10] & 7));
    std::copy_n(gif.begin() + 13, bytes, palette.begin());
    pos += bytes;
  }
  while (gif[pos] == 0x21) {  // extensions
    pos += 2;
    while (gif[pos] != 0) pos += gif[pos] + 1u;
    ++pos;
  }
  const std::uint8_t flags = gif[pos + 9];
  if ((flags & 0x80) != 0) {
    std::copy_n(gif.begin() + static_cast<std::ptrdiff_t>(pos + 10), 3 * (2 << (flags & 7)),
                palette.begin());
  }
  Rgb picture{gif[pos + 5] | (gif[pos + 6] << 8), gif[pos + 7] | (gif[pos + 8] << 8), {}};
  for (std::uint8_t index : indices) {
    picture.bytes.insert(picture.bytes.end(), palette.begin() + 3 * index,
                         palette.begin() + 3 * index + 3);
  }
  return picture;
}

// A TIFF written by libtiff: `bits` 1 (white is zero, stripes) or 8 (grey,
// a gradient), `rowsPerStrip` rows to a strip; `fields` sets further tags.
inline bool WriteTestTiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                          std::uint32_t rowsPerStrip, std::uint16_t compression, int bits,
                          const std::function<void(TIFF*)>& fields = {}) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
               bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  if (fields) fields(tiff);
  std::vector<std::uint8_t> row(bits == 1 ? (width + 7) / 8 : width);
  bool written = true;
  for (std::uint32_t y = 0; y < height && written; ++y) {
    for (std::size_t x = 0; x < row.size(); ++x) {
      row[x] = static_cast<std::uint8_t>(bits == 1 ? ((y / 4) % 2 ? 0xF0 : 0x0F) : (x + y) % 256);
    }
    written = TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
  }
  TIFFClose(tiff);
  return written;
}

// ---- rendering and comparing ----------------------------------------------------------------

// mutool's rendering of a page at 72 dpi (one pixel per point), without
// anti-aliasing, as RGB.
inline Rgb RenderWithMutool(const std::string& pdfPath, int page = 1,
                            const std::string& password = "") {
  Rgb picture;
  const std::string pnm = pdfPath + ".pnm";
  int status = -1;
  const std::string output =
      RunCommand("mutool draw -q -r 72 -A 0 -c rgb -F pnm " +
                     (password.empty() ? std::string() : "-p '" + password + "' ") + "-o '" + pnm +
                     "' '" + pdfPath + "' " + std::to_string(page),
                 &status);
  EXPECT_EQ(status, 0) << output;
  const std::vector<std::uint8_t> data = ReadBytes(pnm);
  std::istringstream header(
      std::string(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 64)));
  std::string magic;
  int maxValue = 0;
  header >> magic >> picture.width >> picture.height >> maxValue;
  if (magic != "P6" || maxValue != 255) return Rgb{};
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  picture.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  return picture;
}

// Succeeds when both pictures have the same size and their samples differ
// by at most `meanTolerance` on average and `maxTolerance` anywhere.
inline ::testing::AssertionResult SamePixels(const Rgb& rendered, const Rgb& expected,
                                             double meanTolerance, int maxTolerance) {
  if (rendered.width != expected.width || rendered.height != expected.height ||
      rendered.bytes.size() != expected.bytes.size() || expected.bytes.empty()) {
    return ::testing::AssertionFailure()
           << "rendered " << rendered.width << "x" << rendered.height << ", expected "
           << expected.width << "x" << expected.height;
  }
  std::int64_t total = 0;
  int largest = 0;
  std::size_t where = 0;
  for (std::size_t i = 0; i < expected.bytes.size(); ++i) {
    const int difference = std::abs(rendered.bytes[i] - expected.bytes[i]);
    total += difference;
    if (difference > largest) {
      largest = difference;
      where = i;
    }
  }
  const double mean = static_cast<double>(total) / static_cast<double>(expected.bytes.size());
  if (mean > meanTolerance || largest > maxTolerance) {
    const std::size_t pixel = where / 3;
    return ::testing::AssertionFailure()
           << "mean difference " << mean << ", largest " << largest << " at ("
           << pixel % static_cast<std::size_t>(expected.width) << ", "
           << pixel / static_cast<std::size_t>(expected.width) << ")";
  }
  return ::testing::AssertionSuccess();
}

// ---- documents -------------------------------------------------------------------------------

// The pages of a test document: their page objects and their resources objects.
struct TestDocument {
  std::vector<std::int32_t> pages;
  std::vector<std::int32_t> resources;
};

// Draws one page (its content stream is open while `draw` runs); the page's
// resources name the images drawn, with their procedure sets. Returns the
// number of the page's resources object.
inline std::int32_t WriteTestPage(PdfWriter* ctx, TestDocument& document, float width, float height,
                                  const std::function<void()>& draw) {
  pdfw_begin_page(ctx, width, height, 0);
  draw();
  pdfw_end_page(ctx);
  document.pages.push_back(pdfw_counted_pages(ctx).back());
  document.resources.push_back(pdfw_page_resources_object(ctx));
  return pdfw_page_resources_object(ctx);
}

// Ends the document: page tree, catalog, table and trailer.
inline void FinishTestDocument(PdfWriter* ctx, const TestDocument& /*document*/) {
  EXPECT_EQ(pdfw_close(ctx), 1);
}

// The text of an object of an in-memory output: from "n 0 obj" to its "endobj".
inline std::string ObjectText(const std::string& output, std::int32_t number) {
  const std::string header = std::to_string(number) + " 0 obj ";
  std::size_t start = output.find(header);
  while (start != std::string::npos && start > 0 && output[start - 1] >= '0' &&
         output[start - 1] <= '9') {
    start = output.find(header, start + 1);
  }
  if (start == std::string::npos) return {};
  const std::size_t end = output.find("endobj ", start);
  return output.substr(start, end == std::string::npos ? std::string::npos : end + 7 - start);
}

// The body of a stream object of an in-memory output.
inline std::string StreamBody(const std::string& object) {
  const std::size_t start = object.find(" stream\r\n");
  const std::size_t end = object.rfind("\rendstream ");
  if (start == std::string::npos || end == std::string::npos) return {};
  return object.substr(start + 9, end - start - 9);
}

}  // namespace tv::testing
