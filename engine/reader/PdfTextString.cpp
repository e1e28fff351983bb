/*
 * Turns the bytes of a document text string into one Unicode value per code unit. A leading FE FF
 * selects big-endian UTF-16 pairs; any other string maps each byte through
 * PdfDocEncodingToUnicode. Outside the two table ranges and two codes that give 0, a byte maps to
 * its own value. SharedTextStrings keeps one decoded vector for each referenced string object, so
 * repeated references share it, while direct strings are decoded afresh on each call.
 */
#include "engine/reader/PdfTextString.h"

#include <array>

namespace tv {

namespace {

// 0x18..0x1F: spacing accents.
constexpr std::array<std::uint16_t, 8> kLowAccents = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                                      0x02DD, 0x02DB, 0x02DA, 0x02DC};
// 0x80..0xA0.
constexpr std::array<std::uint16_t, 33> kHighRow = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};

}  // namespace

std::uint32_t PdfDocEncodingToUnicode(std::uint8_t byte) {
  if (byte >= 0x18 && byte <= 0x1F) return kLowAccents[byte - 0x18u];
  if (byte == 0x7F || byte == 0xAD) return 0;
  // 0x80 selects the first of the 33 entries and 0xA0 the last.
  if (byte >= 0x80 && byte <= 0xA0) return kHighRow[byte - 0x80u];
  return byte;
}

std::vector<std::uint32_t> DecodePdfTextString(const EngineString& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.Text());
  const std::int32_t length = text.Length();
  std::vector<std::uint32_t> values;
  // An odd trailing byte is dropped: FE FF followed by five bytes gives (7 - 2) / 2 = 2 values.
  if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    values.reserve(static_cast<std::size_t>((length - 2) / 2));
    for (std::int32_t i = 2; i + 1 < length; i += 2) {
      values.push_back((static_cast<std::uint32_t>(bytes[i]) << 8) | bytes[i + 1]);
    }
    return values;
  }
  values.reserve(static_cast<std::size_t>(length));
  for (std::int32_t i = 0; i < length; ++i) values.push_back(PdfDocEncodingToUnicode(bytes[i]));
  return values;
}

SharedText SharedTextStrings::Decode(const PdfObject& raw, const EngineString& resolved) {
  if (!raw.IsRef())
    return std::make_shared<const std::vector<std::uint32_t>>(DecodePdfTextString(resolved));
  // The object number fills the high 32 bits and the generation the low 32, so each number and
  // generation pair gets a key of its own.
  const std::uint64_t key =
      (static_cast<std::uint64_t>(static_cast<std::uint32_t>(raw.GetRefNum())) << 32) |
      static_cast<std::uint32_t>(raw.GetRefGen());
  // operator[] inserts an empty pointer the first time a reference is seen, and the check below
  // fills it; later calls for that reference ignore resolved and return the first decoding.
  SharedText& text = by_reference_[key];
  if (text == nullptr) {
    text = std::make_shared<const std::vector<std::uint32_t>>(DecodePdfTextString(resolved));
  }
  return text;
}

}  // namespace tv
