// Text strings of a document (outline titles, group names, embedded file
// names) as Unicode values: UTF-16 big-endian after the bytes FE FF,
// PDFDocEncoding otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/reader/EngineString.h"

namespace tv {

// The Unicode value of one PDFDocEncoding byte; 0 for the undefined codes
// 0x7F, 0x9F and 0xAD.
std::uint32_t PdfDocEncodingToUnicode(std::uint8_t byte);

// One value per UTF-16 unit ((length - 2) / 2 of them, a trailing odd byte
// ignored, surrogates not combined) or per byte.
std::vector<std::uint32_t> DecodePdfTextString(const EngineString& text);

}  // namespace tv
