// Text strings of a document (outline titles, group names, embedded file
// names) as Unicode values: UTF-16 big-endian after the bytes FE FF,
// PDFDocEncoding otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/reader/EngineString.h"
#include "engine/reader/PdfObject.h"

namespace tv {

// The Unicode value of one PDFDocEncoding byte; 0 for the undefined codes
// 0x7F, 0x9F and 0xAD.
std::uint32_t PdfDocEncodingToUnicode(std::uint8_t byte);

// One value per UTF-16 unit ((length - 2) / 2 of them, a trailing odd byte
// ignored, surrogates not combined) or per byte.
std::vector<std::uint32_t> DecodePdfTextString(const EngineString& text);

using SharedText = std::shared_ptr<const std::vector<std::uint32_t>>;

// Decodes the text strings met in one walk over a document, those stored as
// objects of their own once each: many references to one long string then
// share one decoded copy instead of holding one each.
class SharedTextStrings {
 public:
  // The text of the string value resolved from raw (the value as stored),
  // shared with earlier calls for the same reference.
  SharedText Decode(const PdfObject& raw, const EngineString& resolved);

 private:
  std::unordered_map<std::uint64_t, SharedText> by_reference_;
};

}  // namespace tv
