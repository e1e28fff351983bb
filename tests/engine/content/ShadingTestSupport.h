// Mesh shading data built by hand for the tests: fields of any width packed
// most significant bit first, each record starting on a byte boundary, and
// written as the data of an ASCIIHexDecode stream.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/engine/content/PdfObjects.h"

namespace tv::test {

class MeshBits {
 public:
  // One record: (value, bit count) fields, then padding to a whole byte.
  MeshBits& Record(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
    for (const auto& [value, bits] : fields) Put(value, bits);
    if (used_ > 0) {
      bytes_.push_back(static_cast<std::uint8_t>(pending_ << (8 - used_)));
      pending_ = 0;
      used_ = 0;
    }
    return *this;
  }
  // Fields without closing the record (to leave a record unfinished).
  MeshBits& Fields(std::initializer_list<std::pair<std::uint32_t, int>> fields) {
    for (const auto& [value, bits] : fields) Put(value, bits);
    return *this;
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

  // The stream object: the entries, an ASCIIHexDecode filter and the bytes.
  std::string Stream(std::string_view entries) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (const std::uint8_t byte : bytes_) {
      hex += kHex[byte >> 4];
      hex += kHex[byte & 15];
    }
    hex += '>';
    return StreamText(std::string(entries) + " /Filter /ASCIIHexDecode", hex);
  }

 private:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      pending_ = (pending_ << 1) | ((value >> i) & 1);
      if (++used_ == 8) {
        bytes_.push_back(static_cast<std::uint8_t>(pending_));
        pending_ = 0;
        used_ = 0;
      }
    }
  }

  std::vector<std::uint8_t> bytes_;
  std::uint32_t pending_ = 0;
  int used_ = 0;
};

}  // namespace tv::test
