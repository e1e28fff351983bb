// Type 0 fonts with a CID-keyed descendant. Character codes of one or more
// bytes go through the font's CMap (its Encoding) to CIDs; a CID selects its
// width from the descendant's W array (or DW) in horizontal writing and its
// vertical metrics from W2 (or DW2) in vertical writing. Unicode values come
// from a ToUnicode stream, keyed by code, or else from the character
// collection's CID-to-Unicode map, keyed by CID.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/fonts/PdfFont.h"
#include "engine/maps/CodeToCidMap.h"

namespace tv {

class CrossRefTable;
class PdfArray;
class PdfDict;

struct CidWidthRange {
  std::uint32_t first;
  std::uint32_t last;
  double width;
};

struct CidVerticalRange {
  std::uint32_t first;
  std::uint32_t last;
  double height;  // vertical displacement
  double vx;      // position vector
  double vy;
};

class CompositeFont final : public PdfFont {
 public:
  // Items of one W or W2 array examined at most (the items of its inner
  // arrays included): an array may name one large inner array many times.
  // Past it the array is reported and the rest ignored.
  static constexpr std::int64_t kMaxMetricsItems = 1 << 22;

  // Ok() is true only when the font could be read to its end; a font without
  // descendant, collection or CMap is not.
  CompositeFont(const CrossRefTable* xref, std::string_view tag, FontObjectRef id,
                std::optional<EngineString> name, PdfFontType type, FontObjectRef embeddedFileRef,
                const PdfDict& fontDict);
  ~CompositeFont() override;

  std::unique_ptr<PdfFont> CopyWithTag(std::string_view tag) const override;
  bool IsCid() const override { return true; }
  // The CMap's writing mode; 0 without a CMap.
  std::int32_t GetWritingMode() const override;
  // The code's bytes through the CMap; code = the CID.
  std::int32_t NextChar(const std::uint8_t* text, std::int32_t length, std::uint32_t& code,
                        std::uint32_t* unicode, std::int32_t capacity, std::int32_t& unicodeCount,
                        double& dx, double& dy, double& ox, double& oy) const override;

  // Registry-Ordering of the descendant, or null when it has none.
  const EngineString* Collection() const { return collection_ ? &*collection_ : nullptr; }
  const CodeToCidMap* CMap() const { return cMap_.get(); }
  const CodeToUnicodeMap* ToUnicode() const { return toUnicode_.get(); }
  // Whether the Unicode map is keyed by code (a ToUnicode stream) or by CID.
  bool ToUnicodeByCode() const { return toUnicodeByCode_; }
  double DefaultWidth() const { return defaultWidth_; }
  double DefaultHeight() const { return defaultHeight_; }
  double DefaultVy() const { return defaultVy_; }
  // Sorted by first CID.
  std::span<const CidWidthRange> WidthRanges() const { return widthRanges_; }
  std::span<const CidVerticalRange> VerticalRanges() const { return verticalRanges_; }
  // The glyph index of each CID from a CIDToGIDMap stream (TrueType-based
  // descendants only); each is two bytes in the stream.
  std::span<const std::uint16_t> CidToGid() const { return cidToGid_; }

 private:
  CompositeFont(const CompositeFont& other, std::string_view tag);
  bool Read(const PdfDict& fontDict);
  bool ReadCollection(const PdfDict& descendant);
  void ReadUnicodeMaps(const PdfDict& fontDict);
  void ReadCidToGidMap(const PdfDict& descendant);
  void ReadWidths(const PdfArray& widths);
  void ReadVerticalMetrics(const PdfArray& metrics);

  std::optional<EngineString> collection_;
  SharedRef<CodeToCidMap> cMap_;
  FontUnicodeMap toUnicode_;
  bool toUnicodeByCode_ = true;
  // The setting as it was when the font was built.
  bool mapUnknownCharNames_ = false;
  double defaultWidth_ = 1.0;
  double defaultHeight_ = -1.0;
  double defaultVy_ = 0.88;
  std::vector<CidWidthRange> widthRanges_;
  std::vector<CidVerticalRange> verticalRanges_;
  std::vector<std::uint16_t> cidToGid_;
};

}  // namespace tv
