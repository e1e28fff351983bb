/*
 * Reads a whole PFM file into memory, checks it with Acceptable and only then copies its header,
 * extended metrics, width table and driver font name into a font slot through FillSlot. PfmImage
 * reads little-endian values without bounds checks, so Acceptable must first prove that every
 * offset FillSlot touches lies inside the image: the fixed fields by the minimum size, the name by
 * its terminating zero and the widths by the table's end. pdfw_load_pfm_font opens the file,
 * reports a refusal and finishes the slot's flags.
 */
#include "engine/writer/fonts/PfmMetrics.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

namespace {

// Offsets of the fields read (all little-endian).
constexpr std::size_t kVersion = 0;
constexpr std::size_t kAscent = 74;
constexpr std::size_t kItalic = 80;
constexpr std::size_t kWeight = 83;
constexpr std::size_t kCharSet = 85;
constexpr std::size_t kPitchAndFamily = 90;
constexpr std::size_t kMaxWidth = 93;
constexpr std::size_t kFirstChar = 95;
constexpr std::size_t kLastChar = 96;
constexpr std::size_t kWidthTable = 123;
constexpr std::size_t kDriverInfo = 139;
constexpr std::size_t kCapHeight = 161;
constexpr std::size_t kXHeight = 163;
constexpr std::size_t kLowerDescent = 167;
constexpr std::size_t kSlant = 169;
constexpr std::size_t kUnderlineOffset = 179;
constexpr std::size_t kUnderlineWidth = 181;
constexpr std::size_t kDeviceName = 199;
constexpr std::string_view kPostScript = "PostScript";

constexpr std::uint8_t kCharSetAnsi = 0;
constexpr std::uint8_t kCharSetSymbol = 2;
constexpr std::uint8_t kFamilyRoman = 0x10;
constexpr std::uint8_t kFamilyScript = 0x40;
constexpr std::uint8_t kFamilyDecorative = 0x50;
constexpr std::uint32_t kDescriptorSerif = 0x2;
constexpr std::uint32_t kDescriptorScript = 0x8;
constexpr std::int32_t kDefaultPfmWidth = 250;

// A little-endian view over the file bytes with no bounds checks of its own; a read is valid only
// at an offset Acceptable has already vouched for.
class PfmImage {
 public:
  explicit PfmImage(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t U8(std::size_t at) const { return bytes_[at]; }
  std::uint16_t U16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  std::int16_t I16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(std::size_t at) const {
    return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
  }
  std::size_t Size() const { return bytes_.size(); }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The checks a file must pass before any field is taken, in order.
bool Acceptable(const PfmImage& pfm) {
  // kPfmMinSize is 209, the device name offset 199 plus the ten bytes of "PostScript", so every
  // fixed field read here and in FillSlot lies inside the image.
  if (pfm.Size() < static_cast<std::size_t>(kPfmMinSize)) return false;
  const std::uint16_t version = pfm.U16(kVersion);
  if (version != 0x0100 && version != 0x0200) return false;
  if (std::memcmp(pfm.Bytes().data() + kDeviceName, kPostScript.data(), kPostScript.size()) != 0) {
    return false;
  }
  // The font name is later taken as a C string at this offset, so a zero byte must follow it
  // within the file or the string would run past the end.
  const std::uint32_t driverInfo = pfm.U32(kDriverInfo);
  if (driverInfo >= pfm.Size() ||
      std::memchr(pfm.Bytes().data() + driverInfo, 0, pfm.Size() - driverInfo) == nullptr) {
    return false;
  }
  const std::uint8_t first = pfm.U8(kFirstChar);
  const std::uint8_t last = pfm.U8(kLastChar);
  // With first 32 and last 255 the table holds 224 two-byte widths, so its offset plus 448 must
  // not pass the end; 64-bit arithmetic keeps a huge offset from wrapping. An empty range, with
  // first above last, needs no table.
  if (first <= last) {
    const std::uint64_t end =
        std::uint64_t{pfm.U32(kWidthTable)} + 2 * (std::uint64_t{last} - first + 1);
    if (end > pfm.Size()) return false;
  }
  return true;
}

bool FillSlot(PdfWriter* ctx, const PfmImage& pfm, WriterFontSlot& slot) {
  pdfw_init_font_slot(ctx, slot);
  slot.kind = kFontKindType1;
  // Stem width grows with the square of the weight over 65: weight 400 gives 400/65 ≈ 6.15, which
  // squared is about 37.9, plus 50 and truncated gives 87.
  const double weight = pfm.U16(kWeight) / 65.0;
  slot.stemV = static_cast<std::int32_t>(50 + weight * weight);
  std::uint8_t charSet = pfm.U8(kCharSet);
  // The high nibble of the pitch-and-family byte picks the family; a decorative family is treated
  // as symbol whatever character set the file states.
  switch (pfm.U8(kPitchAndFamily) & 0xF0) {
    case kFamilyRoman:
      slot.flags |= kDescriptorSerif;
      break;
    case kFamilyScript:
      slot.flags |= kDescriptorScript;
      break;
    case kFamilyDecorative:
      charSet = kCharSetSymbol;
      break;
    default:
      break;
  }
  // Only the ANSI and symbol sets are accepted; any other set fails the fill, and the caller
  // re-initialises the slot.
  if (charSet == kCharSetAnsi) {
    slot.encoding = 0;
    slot.encodingName = "AdobeStandardEncoding";
  } else if (charSet == kCharSetSymbol) {
    slot.encoding = kFontEncodingBuiltin;
    slot.encodingName = "FontSpecific";
  } else {
    return false;
  }
  slot.name = reinterpret_cast<const char*>(pfm.Bytes().data() + pfm.U32(kDriverInfo));
  // Codes outside first..last keep the default width of 250. The font counts as fixed pitch when
  // every width in range equals the first, which a range of a single code always does.
  slot.widths.fill(kDefaultPfmWidth);
  const std::uint8_t first = pfm.U8(kFirstChar);
  const std::uint8_t last = pfm.U8(kLastChar);
  if (first <= last) {
    const std::size_t table = pfm.U32(kWidthTable);
    bool equal = true;
    for (std::size_t code = first; code <= last; ++code) {
      slot.widths[code] = pfm.U16(table + 2 * (code - first));
      equal = equal && slot.widths[code] == slot.widths[first];
    }
    if (equal) slot.fixedPitch = 1;
  }
  // The slant is scaled by a tenth only when the italic byte is set: a slant of -120 gives an
  // angle of -12.0.
  slot.italicAngle = pfm.U8(kItalic) != 0 ? static_cast<float>(pfm.I16(kSlant) * 0.1) : 0.0f;
  slot.capHeight = pfm.I16(kCapHeight);
  slot.xHeight = pfm.I16(kXHeight);
  // Descent and underline offset are negated here, so a lower descent of 210 becomes a descender
  // of -210.
  slot.descender = -pfm.I16(kLowerDescent);
  slot.ascender = pfm.U16(kAscent);
  slot.underlinePosition = -pfm.I16(kUnderlineOffset);
  slot.underlineThickness = pfm.I16(kUnderlineWidth);
  // The box's left edge is fixed at -200; its bottom and top are the descender and ascender, and
  // its right edge is the maximum width.
  slot.bbox = {-200.0f, static_cast<float>(slot.descender), static_cast<float>(pfm.U16(kMaxWidth)),
               static_cast<float>(slot.ascender)};
  return true;
}

}  // namespace

int pfm_read_metrics(PdfWriter* ctx, std::FILE* file, WriterFontSlot& slot, const char* /*path*/) {
  if (std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) return 0;
  // Refused unread: no metrics file is this large.
  if (size > kPfmFileMax) return 0;
  // An empty file yields an empty image, which Acceptable refuses by size.
  std::vector<std::uint8_t> image(static_cast<std::size_t>(size));
  if (std::fread(image.data(), 1, image.size(), file) != image.size()) return 0;
  const PfmImage pfm(image);
  if (!Acceptable(pfm)) return 0;
  if (!FillSlot(ctx, pfm, slot)) {
    // A refused character set leaves the slot partly filled, so it is reset before failing.
    pdfw_init_font_slot(ctx, slot);
    return 0;
  }
  return 1;
}

int pdfw_load_pfm_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                       std::int32_t encoding, const char* path) {
  const FilePtr file = OpenFileUtf8(path, "rb");
  if (!file) return 0;
  // Only a file that opened but failed the checks is reported; a file that cannot be opened
  // returns 0 without a report.
  if (pfm_read_metrics(ctx, file.get(), slot, path) == 0) {
    pdfw_report(ctx, kWriterErrNesting, "PFM file '{0:s}' is refused", path);
    return 0;
  }
  // The slot keeps the encoding its character set implied and the name from the driver
  // information; a differing request or name is reported, not applied.
  if (encoding != slot.encoding) {
    pdfw_report(ctx, kWriterErrRange, "font '{0:s}' keeps its own encoding", slot.name);
  }
  if (name != nullptr && slot.name != name) {
    pdfw_report(ctx, kWriterErrRange, "PFM file '{0:s}' holds another font", path);
  }
  pdfw_compute_font_flags(ctx, slot);
  return 1;
}

}  // namespace tv
