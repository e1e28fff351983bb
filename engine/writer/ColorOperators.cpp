/*
 * Sets fill and stroke colours in the writer's content output and keeps the tables of spot colour
 * spaces and patterns that page resources name. Each setter checks its values and compares the
 * colour with the one stored in the current graphics level. When the colour differs, the setter
 * writes the operator (except in document scope) and stores the colour, so repeating a setting
 * produces no output. Spot and pattern settings mark their row as used on the page; the resource
 * writers and mergers later list the marked rows and clear the marks, while the entry getters list
 * them without clearing. pdfw_write_colorspaces emits one object per colour-space row.
 */
#include "engine/writer/ColorOperators.h"

#include <array>
#include <cmath>
#include <cstring>

#include "engine/reader/EngineError.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/OperatorText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

// Capacity reserved for each table when it is reset.
constexpr std::size_t kInitialTableRows = 4;

// Inclusive range 0 to kColorComponentMaximum; a NaN fails both comparisons and so counts as out
// of range.
bool InRange(float value) { return value >= 0 && value <= kColorComponentMaximum; }

// A float's integer part, saturated: a huge or NaN index is simply out of range.
std::int32_t IndexOf(float value) {
  // The negated test also catches NaN. 2147483647.0f rounds to 2147483648, so every accepted value
  // fits in int32. Conversion truncates toward zero: 3.7 gives 3 and -0.5 gives 0.
  if (!(value > -2147483648.0f && value < 2147483647.0f)) return -1;
  return static_cast<std::int32_t>(value);
}

// Writes (outside document scope) and stores a colour for each selected target
// whose current value differs: its components, then the operator.
void ApplyColor(PdfWriter* ctx, std::int32_t target, const WriterColor& color,
                std::string_view fillOperator, std::string_view strokeOperator, int components) {
  WriterColorState& state = pdfw_level(ctx).color;
  // In document scope the colour is only recorded, not written.
  const bool write = pdfw_scope(ctx) != kScopeDocument;
  // Only the first `components` values are written as operands.
  const std::span<const float> values(color.c.data(), static_cast<std::size_t>(components));
  // Fill and stroke are compared and updated separately, so kColorBoth may write two operators,
  // one or none.
  auto apply = [&](WriterColor& current, std::string_view op) {
    if (current == color) return;
    if (write) OperatorText(ctx).Numbers(values).Text(op).Write();
    current = color;
  };
  if (target & kColorFill) apply(state.fill, fillOperator);
  if (target & kColorStroke) apply(state.stroke, strokeOperator);
}

// The entries "/<tag><prefix><row> <object> 0 R " of the rows the page
// used; `take` clears their marks.
template <typename Rows>
std::string ResourceEntries(PdfWriter* ctx, std::string_view tag, Rows& rows, bool take) {
  std::string entries;
  // The row index i becomes the number in the resource name, matching the /CS<prefix><index> and
  // /P<prefix><index> names the setters write.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].usedOnPage == 0) continue;
    if (take) rows[i].usedOnPage = 0;
    pdfw_append_resource_reference(ctx, tag, static_cast<std::int32_t>(i), rows[i].objectNumber,
                                   entries);
  }
  return entries;
}

void WriteNamedResources(PdfWriter* ctx, const char* key, std::string_view tag, auto& rows) {
  // Marks are cleared here, so each row is listed once per call; with no marked row the whole key
  // is omitted.
  const std::string entries = ResourceEntries(ctx, tag, rows, true);
  if (entries.empty()) return;
  pdfw_puts(ctx, key);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, entries);
  pdfw_puts(ctx, ">> ");
}

constexpr std::string_view kColorSpaceEntry = "/CS";
constexpr std::string_view kPatternEntry = "/P";

// Components of a separation's base space: 3 for RGB, 4 for CMYK, 1 for any other space.
int ComponentCount(std::int32_t space) {
  return space == kColorRgb ? 3 : space == kColorCmyk ? 4 : 1;
}

}  // namespace

const char* pdfw_colorspace_name(std::int32_t space) {
  static constexpr std::array<const char*, 10> kNames = {
      "DeviceGray", "DeviceRGB", "DeviceCMYK", "CalGray",    "CalRGB",
      "Lab",        "Indexed",   "Pattern",    "Separation", "Invalid_CS"};
  // Any value outside 0..9 maps to Invalid_CS.
  return space >= 0 && space < 10 ? kNames[static_cast<std::size_t>(space)] : kNames[9];
}

void pdfw_setcolor(PdfWriter* ctx, const char* which, const char* space, float c1, float c2,
                   float c3, float c4) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeDocumentContent, "pdfw_setcolor");
  // An unknown target is reported, but the call continues with target 0, so no operator is
  // written; a spot or pattern call still marks its row as used.
  std::int32_t target = 0;
  if (which != nullptr && std::strcmp(which, "fill") == 0) {
    target = kColorFill;
  } else if (which != nullptr && std::strcmp(which, "stroke") == 0) {
    target = kColorStroke;
  } else if (which != nullptr && std::strcmp(which, "both") == 0) {
    target = kColorBoth;
  } else {
    pdfw_report(ctx, kWriterErrArgument, "unknown colour target");
  }
  // A missing space ends the call after the report.
  if (space == nullptr || *space == '\0') {
    pdfw_report(ctx, kWriterErrArgument, "missing colour space");
    return;
  }
  if (std::strcmp(space, "gray") == 0) {
    pdfw_set_gray_color(ctx, target, c1);
  } else if (std::strcmp(space, "rgb") == 0) {
    pdfw_set_rgb_color(ctx, target, c1, c2, c3);
  } else if (std::strcmp(space, "cmyk") == 0) {
    pdfw_set_cmyk_color(ctx, target, c1, c2, c3, c4);
  } else if (std::strcmp(space, "spot") == 0) {
    // Spot and pattern take their table index in c1, truncated by IndexOf; spot also takes its
    // tint in c2.
    pdfw_set_spot_color(ctx, target, IndexOf(c1), c2);
  } else if (std::strcmp(space, "pattern") == 0) {
    pdfw_set_pattern_color(ctx, target, IndexOf(c1));
  } else {
    pdfw_report(ctx, kWriterErrArgument, "unknown colour space {0:s}", space);
  }
}

void pdfw_set_gray_color(PdfWriter* ctx, std::int32_t target, float gray) {
  if (!InRange(gray)) {
    pdfw_report(ctx, kWriterErrRange, "gray value {0:f} out of range", gray);
    return;
  }
  ApplyColor(ctx, target, WriterColor{kColorGray, {gray, 0, 0, 0}}, "g ", "G ", 1);
}

void pdfw_set_rgb_color(PdfWriter* ctx, std::int32_t target, float r, float g, float b) {
  if (!InRange(r) || !InRange(g) || !InRange(b)) {
    pdfw_report(ctx, kWriterErrRange, "RGB value out of range");
    return;
  }
  // Equal components are treated as grey: (0.5, 0.5, 0.5) is written with g or G and stored as
  // grey 0.5, so a later grey 0.5 counts as unchanged.
  if (r == g && g == b) {
    pdfw_set_gray_color(ctx, target, r);
    return;
  }
  ApplyColor(ctx, target, WriterColor{kColorRgb, {r, g, b, 0}}, "rg ", "RG ", 3);
}

void pdfw_set_cmyk_color(PdfWriter* ctx, std::int32_t target, float c, float m, float y, float k) {
  // An out-of-range component ends the call without a report.
  if (!InRange(c) || !InRange(m) || !InRange(y) || !InRange(k)) return;
  ApplyColor(ctx, target, WriterColor{kColorCmyk, {c, m, y, k}}, "k ", "K ", 4);
}

void pdfw_set_spot_color(PdfWriter* ctx, std::int32_t target, std::int32_t index, float tint) {
  if (index < 0 || index >= static_cast<std::int32_t>(ctx->colorSpaces.size())) {
    pdfw_report(ctx, kWriterErrArgument, "colour space {0:d} does not exist", index);
    return;
  }
  if (!InRange(tint)) {
    pdfw_report(ctx, kWriterErrArgument, "tint {0:f} out of range", tint);
    return;
  }
  // The tint goes in c[0] and the index in c[1], so changing either one counts as a new colour.
  const WriterColor color{kColorSeparation, {tint, static_cast<float>(index), 0, 0}};
  WriterColorState& state = pdfw_level(ctx).color;
  const bool write = pdfw_scope(ctx) != kScopeDocument;
  auto apply = [&](WriterColor& current, const char* format) {
    if (current == color) return;
    // resourcePrefix and index form the same name that ResourceEntries later lists, e.g.
    // /CS<prefix>2 for row 2.
    if (write) pdfw_printf(ctx, format, ctx->resourcePrefix.data(), index, tint);
    current = color;
  };
  if (target & kColorFill) apply(state.fill, "/CS%s%d cs %f sc ");
  if (target & kColorStroke) apply(state.stroke, "/CS%s%d CS %f SC ");
  // The row is marked even when nothing was written, so the page's resources still name a space
  // whose colour was already current.
  ctx->colorSpaces[static_cast<std::size_t>(index)].usedOnPage = 1;
}

void pdfw_set_pattern_color(PdfWriter* ctx, std::int32_t target, std::int32_t index) {
  if (index < 0 || index >= static_cast<std::int32_t>(ctx->patterns.size())) {
    pdfw_report(ctx, kWriterErrArgument, "pattern {0:d} does not exist", index);
    return;
  }
  // The pattern index is stored in c[0] as a float so the comparison sees a change of pattern.
  const WriterColor color{kColorPattern, {static_cast<float>(index), 0, 0, 0}};
  WriterColorState& state = pdfw_level(ctx).color;
  const bool write = pdfw_scope(ctx) != kScopeDocument;
  auto apply = [&](WriterColor& current, const char* format) {
    if (current == color) return;
    if (write) pdfw_printf(ctx, format, ctx->resourcePrefix.data(), index);
    current = color;
  };
  if (target & kColorFill) apply(state.fill, "/Pattern cs /P%s%d scn ");
  if (target & kColorStroke) apply(state.stroke, "/Pattern CS /P%s%d SCN ");
  ctx->patterns[static_cast<std::size_t>(index)].usedOnPage = 1;
}

// The next setting on this level is compared against the default colour state.
void pdfw_reset_color_state(PdfWriter* ctx) { pdfw_level(ctx).color = WriterColorState{}; }

// Empties both tables but reserves a small capacity again; new rows start at index 0.
void pdfw_reset_colors(PdfWriter* ctx) {
  ctx->colorSpaces.clear();
  ctx->colorSpaces.reserve(kInitialTableRows);
  ctx->patterns.clear();
  ctx->patterns.reserve(kInitialTableRows);
}

// Empties both tables without reserving capacity again.
void pdfw_free_colors(PdfWriter* ctx) {
  ctx->colorSpaces = {};
  ctx->patterns = {};
}

const std::vector<WriterColorSpace>& pdfw_color_spaces(const PdfWriter* ctx) {
  return ctx->colorSpaces;
}

void pdfw_write_colorspace_resources(PdfWriter* ctx) {
  WriteNamedResources(ctx, "/ColorSpace", kColorSpaceEntry, ctx->colorSpaces);
}

void pdfw_write_pattern_resources(PdfWriter* ctx) {
  WriteNamedResources(ctx, "/Pattern", kPatternEntry, ctx->patterns);
}

bool pdfw_merge_colorspace_resources(PdfWriter* ctx, EditedText& resources) {
  const std::string entries = ResourceEntries(ctx, kColorSpaceEntry, ctx->colorSpaces, true);
  // An empty entry list leaves resources untouched and counts as success; the marks are cleared
  // even when the merge fails.
  return entries.empty() || pdfw_merge_resource_entries(ctx, resources, "/ColorSpace", entries);
}

bool pdfw_merge_pattern_resources(PdfWriter* ctx, EditedText& resources) {
  const std::string entries = ResourceEntries(ctx, kPatternEntry, ctx->patterns, true);
  return entries.empty() || pdfw_merge_resource_entries(ctx, resources, "/Pattern", entries);
}

std::string pdfw_used_colorspace_entries(PdfWriter* ctx) {
  // Marks stay set, so a later write or merge lists the same rows.
  return ResourceEntries(ctx, kColorSpaceEntry, ctx->colorSpaces, false);
}

std::string pdfw_used_pattern_entries(PdfWriter* ctx) {
  return ResourceEntries(ctx, kPatternEntry, ctx->patterns, false);
}

bool pdfw_merge_colorspace_resources(PdfWriter* ctx, std::string& resources) {
  // Delegates through EditAsText to the EditedText overload above.
  return EditAsText(resources, [ctx](EditedText& edited) {
    return pdfw_merge_colorspace_resources(ctx, edited);
  });
}

bool pdfw_merge_pattern_resources(PdfWriter* ctx, std::string& resources) {
  return EditAsText(resources, [ctx](EditedText& edited) {
    return pdfw_merge_pattern_resources(ctx, edited);
  });
}

void pdfw_write_colorspaces(PdfWriter* ctx) {
  for (WriterColorSpace& row : ctx->colorSpaces) {
    // The number that pdfw_begin_object returns is stored back into the row.
    row.objectNumber = pdfw_begin_object(ctx, row.objectNumber);
    const char* base = pdfw_colorspace_name(row.base.space);
    // A pattern row becomes a pattern space over its base space.
    if (row.kind == kColorPattern) {
      pdfw_printf(ctx, "[/Pattern /%s] endobj ", base);
      continue;
    }
    pdfw_puts(ctx, "[/Separation /");
    pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(row.name.data()), row.name.size());
    // The tint transform is an exponential function with /N 1, a linear blend from C0 at tint 0 to
    // C1 at tint 1.
    pdfw_printf(ctx, " /%s <</FunctionType 2 /Domain [0 1] /N 1 /C0 [", base);
    const int count = ComponentCount(row.base.space);
    // Tint 0 is no ink: white in the additive spaces, zero in CMYK.
    const char* zero = row.base.space == kColorCmyk ? "0 " : "1 ";
    for (int i = 0; i < count; ++i) pdfw_puts(ctx, zero);
    pdfw_puts(ctx, "] /C1 [");
    // C1 is the base colour written with %f: a CMYK base (0, 1, 1, 0) gives C0 [0 0 0 0 ] and C1
    // [0.000000 1.000000 1.000000 0.000000 ].
    for (int i = 0; i < count; ++i)
      pdfw_printf(ctx, "%f ", row.base.c[static_cast<std::size_t>(i)]);
    pdfw_puts(ctx, "]>>] endobj ");
  }
}

}  // namespace tv
