// The picture behind the CCITT strip fixtures (tests/fixtures/ccitt, made by
// make_image_fixtures.py) and the rows the fax decoder must give for it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tv::test {

using ImageBytes = std::vector<std::uint8_t>;

// A file of tests/fixtures, by its path below that folder.
inline ImageBytes ReadFixtureBytes(const std::string& name) {
  std::ifstream in(std::string(TV_FIXTURES_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return ImageBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Picture {
  int width = 0;
  int height = 0;
  ImageBytes rows;  // P4 rows: 1 = black, padding 0
};

inline Picture ReadPbm(const std::string& name) {
  const ImageBytes file = ReadFixtureBytes(name);
  Picture picture;
  std::string header(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 32));
  std::size_t used = 0;
  EXPECT_EQ(header.substr(0, 3), "P4\n");
  picture.width = std::stoi(header.substr(3), &used);
  const std::size_t height_at = 3 + used + 1;
  picture.height = std::stoi(header.substr(height_at), &used);
  const std::size_t data_at = height_at + used + 1;
  picture.rows.assign(file.begin() + static_cast<std::ptrdiff_t>(data_at), file.end());
  return picture;
}

// The decoder's rows for the picture: white pixels are 1 bits and the bits
// past the row are 0; with BlackIs1 every byte is inverted.
inline ImageBytes ExpectedRows(const Picture& picture, bool black_is_1) {
  const std::size_t row_size = (static_cast<std::size_t>(picture.width) + 7) / 8;
  ImageBytes out = picture.rows;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t column = i % row_size;
    const int valid = std::min(8, picture.width - static_cast<int>(column) * 8);
    const std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - valid));
    out[i] = static_cast<std::uint8_t>(~out[i] & mask);
    if (black_is_1) out[i] = static_cast<std::uint8_t>(~out[i]);
  }
  return out;
}

}  // namespace tv::test
