// The writer's fixed font tables: the base-14 font templates, the CJK font
// templates, the predefined CMaps and the CID character collections.
#pragma once

#include <cstdint>
#include <string_view>

namespace tv {

inline constexpr std::int32_t kStandardTemplateCount = 14;
inline constexpr std::int32_t kCjkTemplateCount = 13;
inline constexpr std::int32_t kPredefinedCMapCount = 53;
inline constexpr std::int32_t kCidCollectionCount = 5;
inline constexpr std::int32_t kCollectionIdentity = 4;
inline constexpr std::int32_t kCollectionNone = 5;  // a slot that is not a CID font

// One base-14 font: the metrics of its AFM file and the widths of the codes
// of its template encoding (winansi, or the font's own).
struct StandardFontTemplate {
  const char* name;
  std::int32_t encoding;  // 0 winansi, -1 the font's own
  float italicAngle;
  std::int32_t fixedPitch;
  std::int16_t bbox[4];
  std::int16_t capHeight;
  std::int16_t xHeight;
  std::int16_t ascender;
  std::int16_t descender;
  std::int16_t stemV;
  std::int16_t stemH;
  const char* encodingName;
  std::int16_t widths[256];
};

// Generated from the AFM files, in the writer's template order.
extern const StandardFontTemplate StandardFontTemplateData[kStandardTemplateCount];

struct CjkFontTemplate {
  const char* name;  // GB2312 names are stored as PDF names with #XX escapes
  std::int32_t collection;
  std::uint32_t flags;
  std::int16_t bbox[4];
  std::int16_t capHeight;
  std::int16_t xHeight;
  std::int16_t ascender;
  std::int16_t descender;
  std::int16_t stemV;
  std::int16_t stemH;
};

extern const CjkFontTemplate CjkFontTemplates[kCjkTemplateCount];

struct PredefinedCMap {
  const char* name;
  std::int32_t collection;
  std::int32_t minVersion;  // lowest compatibility value (12 = PDF 1.2)
};

extern const PredefinedCMap PredefinedCMapTable[kPredefinedCMapCount];

struct CidCollection {
  const char* ordering;
  std::int32_t supplement;
};

extern const CidCollection CidCollectionTable[kCidCollectionCount];

// The row of a CMap name (exact), or null.
const PredefinedCMap* FindPredefinedCMap(std::string_view name);
// The template of a CJK font name (without regard to case), or null.
const CjkFontTemplate* FindCjkFontTemplate(std::string_view name);

}  // namespace tv
