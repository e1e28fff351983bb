// FreeType as the tests' yardstick for fonts: a face's own advances and
// glyphs, a line of text rendered as a viewer would place it, and the
// comparison of such a rendering with a page that mutool drew. Test suites
// that include it link FreeType themselves.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tv::testing {

class FreeTypeFace {
 public:
  FreeTypeFace(const std::string& path, int index = 0) {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Face(library_, path.c_str(), index, &face_) != 0) face_ = nullptr;
  }
  explicit FreeTypeFace(std::vector<std::uint8_t> bytes, int index = 0) : bytes_(std::move(bytes)) {
    if (FT_Init_FreeType(&library_) != 0) return;
    if (FT_New_Memory_Face(library_, bytes_.data(), static_cast<FT_Long>(bytes_.size()), index,
                           &face_) != 0) {
      face_ = nullptr;
    }
  }
  ~FreeTypeFace() {
    if (face_ != nullptr) FT_Done_Face(face_);
    if (library_ != nullptr) FT_Done_FreeType(library_);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  bool Ok() const { return face_ != nullptr; }
  FT_Face Face() const { return face_; }
  int UnitsPerEm() const { return face_->units_per_EM; }

  // The glyph of a Unicode character through FreeType's own choice of map.
  unsigned GlyphOf(std::uint32_t character) const { return FT_Get_Char_Index(face_, character); }
  // The advance of a glyph in font units.
  long Advance(unsigned glyph) const {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance) != 0) return -1;
    return advance;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  std::vector<std::uint8_t> bytes_;
};

// A grey page: 0 is no ink, 255 full ink.
struct InkImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> ink;

  std::uint8_t At(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height
               ? 0
               : ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
  }
  // Left, top, right, bottom (exclusive) of the pixels above half ink; all 0 when none.
  std::array<int, 4> InkBox() const {
    std::array<int, 4> box{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (At(x, y) < 128) continue;
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
               std::max(box[3], y + 1)};
      }
    }
    return box[2] == 0 ? std::array<int, 4>{} : box;
  }
};

// A binary PGM file (as `mutool draw -c gray -F pgm` writes it) as ink.
inline InkImage ReadPgmInk(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  InkImage image;
  std::istringstream header(data);
  std::string magic;
  int maximum = 0;
  header >> magic >> image.width >> image.height >> maximum;
  if (magic != "P5" || maximum != 255 || image.width <= 0 || image.height <= 0) return {};
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  const std::size_t size = static_cast<std::size_t>(image.width) * image.height;
  if (data.size() < start + size) return {};
  image.ink.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    image.ink[i] = static_cast<std::uint8_t>(255 - static_cast<unsigned char>(data[start + i]));
  }
  return image;
}

// Glyphs rendered by FreeType, unhinted, at `size` points and `dpi`, their
// origins at the page position (`x`, `y` from the bottom left, in points)
// advanced by `advances` (thousandths of the size, as a PDF /Widths gives
// them), on a page of `pageWidth` x `pageHeight` points.
inline InkImage RenderWithFreeType(const FreeTypeFace& face, const std::vector<unsigned>& glyphs,
                                   const std::vector<int>& advances, double size, double x,
                                   double y, int pageWidth, int pageHeight, int dpi) {
  const double scale = dpi / 72.0;
  InkImage image;
  image.width = static_cast<int>(std::lround(pageWidth * scale));
  image.height = static_cast<int>(std::lround(pageHeight * scale));
  image.ink.assign(static_cast<std::size_t>(image.width) * image.height, 0);
  FT_Set_Char_Size(face.Face(), 0, static_cast<FT_F26Dot6>(std::lround(size * 64)),
                   static_cast<FT_UInt>(dpi), static_cast<FT_UInt>(dpi));
  double penX = x * scale;
  const double baseline = (pageHeight - y) * scale;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    FT_Vector shift{static_cast<FT_Pos>(std::lround((penX - std::floor(penX)) * 64)), 0};
    FT_Set_Transform(face.Face(), nullptr, &shift);
    if (FT_Load_Glyph(face.Face(), glyphs[i], FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0) {
      const FT_GlyphSlot slot = face.Face()->glyph;
      const int left = static_cast<int>(std::floor(penX)) + slot->bitmap_left;
      const int top = static_cast<int>(std::lround(baseline)) - slot->bitmap_top;
      for (unsigned row = 0; row < slot->bitmap.rows; ++row) {
        for (unsigned column = 0; column < slot->bitmap.width; ++column) {
          const int px = left + static_cast<int>(column);
          const int py = top + static_cast<int>(row);
          if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
          std::uint8_t& target = image.ink[static_cast<std::size_t>(py) * image.width + px];
          const std::uint8_t value =
              slot->bitmap.buffer[static_cast<std::ptrdiff_t>(row) * slot->bitmap.pitch + column];
          target = std::max(target, value);
        }
      }
    }
    penX += advances[i] * size / 1000.0 * scale;
  }
  FT_Set_Transform(face.Face(), nullptr, nullptr);
  return image;
}

// How far two renderings of the same text differ: the summed ink difference
// over the summed ink of the reference (0 the same, 1 and more nothing alike).
inline double InkDifference(const InkImage& reference, const InkImage& other) {
  double difference = 0;
  double total = 0;
  for (int y = 0; y < reference.height; ++y) {
    for (int x = 0; x < reference.width; ++x) {
      difference += std::abs(static_cast<int>(reference.At(x, y)) - other.At(x, y));
      total += reference.At(x, y);
    }
  }
  return total == 0 ? 1.0 : difference / total;
}

}  // namespace tv::testing
