/*
 * Sets and reads the writer's named numeric parameters. Both entry points find a row of
 * kParameters by its exact name. They then branch on the row's name to a store in the context, a
 * text-state setter, or a font or image lookup, and names with no branch are reported as
 * unsupported. The rows' scope columns are not consulted here. Page sizes and box corners are
 * checked against the document's PDF level but are stored even when a check reports.
 */
#include "engine/writer/WriterParameters.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/ImageSlotAccess.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/TextFontAccess.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

constexpr std::int32_t kAny = kScopeAny;
constexpr std::int32_t kObject = kScopeObject;
constexpr std::int32_t kPage = kScopePage;
constexpr std::int32_t kContent = kScopeContent;
constexpr std::int32_t kDocContent = kScopeDocumentContent;
constexpr std::int32_t kDocContentPath = kScopeDocumentContent | kScopePath;

// These are the inclusive bounds of floatdigits: 3 to 6 are taken, and anything else is reported
// and leaves the setting as it was.
constexpr int kMinFloatDigits = 3;
constexpr int kMaxFloatDigits = 6;

// In the fixed order the lookup follows; set and get scopes are the same in every row.
constexpr WriterParameter kParameters[] = {
    {"compress", 1, kAny, kAny},
    {"flush", 1, kAny, kAny},
    {"resourcefile", 1, kAny, kAny},
    {"debug", 1, kAny, kAny},
    {"nodebug", 1, kAny, kAny},
    {"compatibility", 1, kObject, kObject},
    {"prefix", 1, kAny, kAny},
    {"warning", 1, kAny, kAny},
    {"binding", 1, kAny, kAny},
    {"inerror", 1, kAny, kAny},
    {"floatdigits", 1, kAny, kAny},
    {"major", 1, kAny, kAny},
    {"minor", 1, kAny, kAny},
    {"revision", 1, kAny, kAny},
    {"version", 1, kAny, kAny},
    {"pagewidth", 1, kPage, kPage},
    {"pageheight", 1, kPage, kPage},
    {"CropBox.llx", 1, kPage, kPage},
    {"CropBox.lly", 1, kPage, kPage},
    {"CropBox.urx", 1, kPage, kPage},
    {"CropBox.ury", 1, kPage, kPage},
    {"BleedBox.llx", 1, kPage, kPage},
    {"BleedBox.lly", 1, kPage, kPage},
    {"BleedBox.urx", 1, kPage, kPage},
    {"BleedBox.ury", 1, kPage, kPage},
    {"TrimBox.llx", 1, kPage, kPage},
    {"TrimBox.lly", 1, kPage, kPage},
    {"TrimBox.urx", 1, kPage, kPage},
    {"TrimBox.ury", 1, kPage, kPage},
    {"ArtBox.llx", 1, kPage, kPage},
    {"ArtBox.lly", 1, kPage, kPage},
    {"ArtBox.urx", 1, kPage, kPage},
    {"ArtBox.ury", 1, kPage, kPage},
    {"FontAFM", 1, kAny, kAny},
    {"FontPFM", 1, kAny, kAny},
    {"FontOutline", 1, kAny, kAny},
    {"Encoding", 1, kAny, kAny},
    {"textx", 1, kContent, kContent},
    {"texty", 1, kContent, kContent},
    {"font", 1, kContent, kContent},
    {"fontsize", 1, kContent, kContent},
    {"leading", 1, kContent, kContent},
    {"textrise", 1, kContent, kContent},
    {"horizscaling", 1, kDocContent, kDocContent},
    {"textrendering", 1, kContent, kContent},
    {"charspacing", 1, kDocContent, kDocContent},
    {"wordspacing", 1, kDocContent, kDocContent},
    {"underline", 1, kContent, kContent},
    {"overline", 1, kContent, kContent},
    {"strikeout", 1, kContent, kContent},
    {"fontname", 1, kContent, kContent},
    {"fontencoding", 1, kContent, kContent},
    {"capheight", 0, kAny, kAny},
    {"ascender", 0, kAny, kAny},
    {"descender", 0, kAny, kAny},
    {"nativeunicode", 1, kAny, kAny},
    {"fontwarning", 1, kAny, kAny},
    {"currentx", 1, kContent, kContent},
    {"currenty", 1, kContent, kContent},
    {"fillrule", 1, kContent, kContent},
    {"imagewarning", 1, kAny, kAny},
    {"inheritgstate", 1, kAny, kAny},
    {"passthrough", 1, kAny, kAny},
    {"imagewidth", 0, kDocContentPath, kDocContentPath},
    {"imageheight", 0, kDocContentPath, kDocContentPath},
    {"resx", 0, kDocContentPath, kDocContentPath},
    {"resy", 0, kDocContentPath, kDocContentPath},
    {"openaction", 1, kDocContent, kDocContent},
    {"openmode", 1, kDocContent, kDocContent},
    {"bookmarkdest", 1, kDocContent, kDocContent},
    {"transition", 1, kAny, kAny},
    {"duration", 1, kAny, kAny},
    {"base", 1, kDocContent, kDocContent},
};

// The integer part of a value, saturated at the 32-bit range; NaN gives 0.
std::int32_t IntegerPart(float value) {
  if (std::isnan(value)) return 0;
  // The literal 2147483647.0f rounds to 2^31, the nearest float, so only values the cast cannot
  // hold saturate. The largest float below it, 2147483520, still converts.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  // Truncates toward zero: 3.9 gives 3, and -2.7 gives -2.
  return static_cast<std::int32_t>(value);
}

// Covers names the table knows but the called operation has no branch for.
void ReportUnsupported(PdfWriter* ctx, const char* name) {
  pdfw_report(ctx, kWriterErrArgument, "parameter {0:s} cannot be used so", name);
}

// The box, coordinate and PDF level a "Box.xyz" name stands for; no box for
// any other name.
struct BoxCorner {
  // A member pointer into the context, so a single lookup serves both storing and reading a
  // corner.
  WriterPageBox PdfWriter::*box = nullptr;
  // 0 to 3, in the order llx, lly, urx, ury.
  std::size_t corner = 0;
  // The PDF level times ten that the box needs, handed to pdfw_check_page_value.
  std::int32_t level = 0;
};

BoxCorner FindBoxCorner(std::string_view name) {
  struct Box {
    std::string_view prefix;
    WriterPageBox PdfWriter::*box;
    std::int32_t level;
  };
  static constexpr Box kBoxes[] = {{"CropBox.", &PdfWriter::cropBox, 12},
                                   {"BleedBox.", &PdfWriter::bleedBox, 13},
                                   {"TrimBox.", &PdfWriter::trimBox, 13},
                                   {"ArtBox.", &PdfWriter::artBox, 13}};
  static constexpr std::string_view kCorners[] = {"llx", "lly", "urx", "ury"};
  for (const Box& box : kBoxes) {
    // The name must be a box prefix followed by exactly one corner. "TrimBox.urx" gives trimBox,
    // corner 2, level 13, while "TrimBox." or "TrimBox.urxx" gives no box.
    if (!name.starts_with(box.prefix)) continue;
    const std::string_view corner = name.substr(box.prefix.size());
    for (std::size_t i = 0; i < 4; ++i) {
      if (corner == kCorners[i]) return {box.box, i, box.level};
    }
  }
  return {};
}

void SetPageSize(PdfWriter* ctx, const char* name, float value, float& target) {
  // From version 13 on, sizes outside 3 to 14400 are reported. At version 12, sizes outside 72 to
  // 3240 are reported as needing a newer level. Either way the value is still stored: width 50 at
  // version 12 is reported, then stored as 50.
  if (ctx->version >= 13 && (value < 3 || value > 14400)) {
    pdfw_report(ctx, kWriterErrRange, "page size {0:f} out of range", value);
  }
  if (ctx->version == 12 && (value < 72 || value > 3240)) {
    pdfw_report(ctx, kWriterErrNesting, "page size {0:f} needs a newer PDF level", value);
  }
  // Adds the level-12 check and the positivity check; below version 12 only these apply.
  target = pdfw_check_page_value(ctx, name, value, 12);
}

void SetCompression(PdfWriter* ctx, float value) {
  // The value is truncated first, so 6.8 sets level 6 and -0.5 sets level 0 without a report.
  const std::int32_t level = IntegerPart(value);
  if (level < 0 || level > 9) {
    pdfw_report(ctx, kWriterErrArgument, "compression level {0:f}", value);
  }
  ctx->compressLevel = level;  // taken all the same; the compressor clamps it
  if (pdfw_scope(ctx) == kScopePage && ctx->streamOpen) {
    // The open content stream ends, so that the new level applies to the next one.
    pdfw_end_stream(ctx);
    pdfw_begin_stream(ctx);
  }
}

float FontValue(PdfWriter* ctx, std::string_view name, float index) {
  // The index is a font slot number, truncated to an integer.
  const std::int32_t font = IntegerPart(index);
  if (!pdfw_font_slot_valid(ctx, font)) {
    pdfw_report(ctx, kWriterErrArgument, "font {0:f} for {1:s} is not loaded", index, name.data());
    return 0;
  }
  // Metrics come back in thousandths, so 718 is returned as 0.718. Any name other than capheight
  // or ascender reads the descender.
  const std::int32_t thousandths = name == "capheight"  ? pdfw_font_slot_cap_height(ctx, font)
                                   : name == "ascender" ? pdfw_font_slot_ascender(ctx, font)
                                                        : pdfw_font_slot_descender(ctx, font);
  return static_cast<float>(thousandths) * 0.001f;
}

float ImageValue(PdfWriter* ctx, std::string_view name, float index) {
  WriterImageMetrics metrics;
  if (!pdfw_image_slot_metrics(ctx, IntegerPart(index), metrics)) {
    pdfw_report(ctx, kWriterErrArgument, "image {0:f} for {1:s} is not open", index, name.data());
    return 0;
  }
  if (name == "imagewidth") return metrics.width;
  if (name == "imageheight") return metrics.height;
  if (name == "resx") return metrics.resolutionX;
  // Any remaining name reads the vertical resolution; of pdfw_get_value's calls, only resy reaches
  // this line.
  return metrics.resolutionY;
}

}  // namespace

int pdfw_find_parameter(const char* name) {
  // Null and empty names match nothing. Otherwise this is a linear, case-sensitive scan, so
  // "Compress" gives -1 and "compress" gives 0.
  if (name == nullptr || *name == '\0') return -1;
  for (std::size_t i = 0; i < std::size(kParameters); ++i) {
    if (std::strcmp(kParameters[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

const WriterParameter& pdfw_parameter_row(int index) {
  // There is no range check: the index must come from pdfw_find_parameter or lie below
  // pdfw_parameter_count.
  return kParameters[static_cast<std::size_t>(index)];
}

int pdfw_parameter_count() { return static_cast<int>(std::size(kParameters)); }

float pdfw_check_page_value(PdfWriter* ctx, const char* name, float value,
                            std::int32_t neededLevel) {
  // Levels are PDF versions times ten, so 13 is reported as "PDF 1.3".
  if (ctx->version < neededLevel) {
    pdfw_report(ctx, kWriterErrNesting, "{0:s} needs PDF {1:d}.{2:d}", name, neededLevel / 10,
                neededLevel % 10);
  }
  // Written as !(value > 0) so that NaN is reported along with zero and negative values.
  if (!(value > 0)) pdfw_report(ctx, kWriterErrArgument, "{0:s} must be positive", name);
  return value;
}

void pdfw_set_value(PdfWriter* ctx, const char* name, float value) {
  if (!pdfw_is_context(ctx)) return;
  const int row = pdfw_find_parameter(name);
  // An unknown name is reported with an empty string in place of a null name.
  if (row < 0) {
    pdfw_report(ctx, kWriterErrArgument, "unknown parameter {0:s}", name ? name : "");
    return;
  }
  // A parameter used outside its scopes is accepted without a report.
  const std::string_view key = kParameters[static_cast<std::size_t>(row)].name;
  if (key == "compress") {
    SetCompression(ctx, value);
  } else if (key == "floatdigits") {
    // floatdigits 2.9 truncates to 2 and is reported; 6.9 truncates to 6 and is taken.
    const std::int32_t digits = IntegerPart(value);
    if (digits < kMinFloatDigits || digits > kMaxFloatDigits) {
      pdfw_report(ctx, kWriterErrArgument, "float digits {0:f}", value);
    } else {
      ctx->floatDigits = digits;
    }
  } else if (key == "pagewidth") {
    // Passing name rather than key keeps the caller's text in reports; the two are equal after an
    // exact match. Box corners, in the branch below, store whatever pdfw_check_page_value returns
    // at the box's own level.
    SetPageSize(ctx, name, value, ctx->pageBoxWidth);
  } else if (key == "pageheight") {
    SetPageSize(ctx, name, value, ctx->pageBoxHeight);
  } else if (const BoxCorner at = FindBoxCorner(key); at.box != nullptr) {
    (ctx->*at.box).values[at.corner] = pdfw_check_page_value(ctx, name, value, at.level);
  } else if (key == "leading") {
    // Text-state values go to their setters, which hold any checks of their own; the rendering
    // mode is truncated to an integer first.
    pdfw_set_leading(ctx, value);
  } else if (key == "textrise") {
    pdfw_set_text_rise(ctx, value);
  } else if (key == "horizscaling") {
    pdfw_set_horiz_scaling(ctx, value);
  } else if (key == "textrendering") {
    pdfw_set_text_rendering(ctx, IntegerPart(value));
  } else if (key == "charspacing") {
    pdfw_set_char_spacing(ctx, value);
  } else if (key == "wordspacing") {
    pdfw_set_word_spacing(ctx, value);
  } else if (key == "duration") {
    pdfw_set_duration(ctx, value);
  } else {
    // Known names with no set branch land here, among them font, textx and the image metrics.
    ReportUnsupported(ctx, name);
  }
}

float pdfw_page_value(const PdfWriter* ctx, std::string_view name) {
  if (name == "pagewidth") return ctx->pageBoxWidth;
  if (name == "pageheight") return ctx->pageBoxHeight;
  if (name == "duration") return ctx->transitionDuration;
  // This is the same box-corner lookup used for setting, so names match exactly as pdfw_set_value
  // takes them.
  const BoxCorner at = FindBoxCorner(name);
  return at.box != nullptr ? (ctx->*at.box).values[at.corner] : 0;
}

float pdfw_get_value(PdfWriter* ctx, const char* name, float index) {
  // major, minor and revision read as 0 before the context is checked, so even a null context
  // gives 0 for them.
  if (name != nullptr && (std::strcmp(name, "major") == 0 || std::strcmp(name, "minor") == 0 ||
                          std::strcmp(name, "revision") == 0)) {
    return 0;
  }
  if (!pdfw_is_context(ctx)) return 0;
  const int row = pdfw_find_parameter(name);
  if (row < 0) {
    pdfw_report(ctx, kWriterErrArgument, "unknown parameter {0:s}", name ? name : "");
    return 0;
  }
  const WriterParameter& parameter = kParameters[static_cast<std::size_t>(row)];
  // A nonzero index on a row that takes none is reported, and the read goes on.
  if (parameter.indexFree != 0 && index != 0) {
    pdfw_report(ctx, kWriterErrArgument, "parameter {1:s} takes no index {0:f}", index, name);
  }
  const std::string_view key = parameter.name;
  // Text and graphics values come from the current state level.
  const WriterStateLevel& level = pdfw_level(ctx);
  if (key == "textx") return level.text.textMatrix[4];
  if (key == "texty") return level.text.textMatrix[5];
  if (key == "font") return static_cast<float>(pdfw_get_current_font(ctx));
  if (key == "fontsize") return pdfw_get_current_font_size(ctx);
  if (key == "leading") return level.text.leading;
  if (key == "textrise") return level.text.rise;
  // The stored value is multiplied by 100, so 1.0 reads as 100.
  if (key == "horizscaling") return level.text.horizScaling * 100;
  if (key == "textrendering") return static_cast<float>(level.text.renderingMode);
  if (key == "charspacing") return level.text.charSpacing;
  if (key == "wordspacing") return level.text.wordSpacing;
  if (key == "capheight" || key == "ascender" || key == "descender") {
    return FontValue(ctx, key, index);
  }
  if (key == "currentx") return level.graphics.currentX;
  if (key == "currenty") return level.graphics.currentY;
  if (key == "imagewidth" || key == "imageheight" || key == "resx" || key == "resy") {
    return ImageValue(ctx, key, index);
  }
  // Names with no read branch, such as compress or pagewidth, are reported.
  ReportUnsupported(ctx, name);
  return index;
}

float pdfw_get_value_by_handle(PdfWriter* ctx, int kind, std::int32_t handle) {
  // The handle goes through the float index path, so ImageValue reads it back by truncation.
  if (kind == 1) return pdfw_get_value(ctx, "imagewidth", static_cast<float>(handle));
  if (kind == 2) return pdfw_get_value(ctx, "imageheight", static_cast<float>(handle));
  return -1;
}

}  // namespace tv
