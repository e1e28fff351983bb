// Fill and stroke colours of the content stream, kept per graphics-state
// level so that a colour already in force is not written again, and the
// per-document colour-space and pattern tables with their page resources.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContentState.h"

namespace tv {

// Which colours a setter changes.
enum WriterColorTarget : std::int32_t {
  kColorFill = 1,
  kColorStroke = 2,
  kColorBoth = 3,
};

// Components up to this are accepted: a colour computed as value / 255 may
// come out a hair above 1.
inline constexpr float kColorComponentMaximum = 1.000015f;

// The PDF name of a colour-space code ("DeviceGray" ... "Invalid_CS").
const char* pdfw_colorspace_name(std::int32_t space);

// which: "fill", "stroke" or "both"; space: "gray", "rgb", "cmyk", "spot", "pattern".
void pdfw_setcolor(PdfWriter* ctx, const char* which, const char* space, float c1, float c2,
                   float c3, float c4);

void pdfw_set_gray_color(PdfWriter* ctx, std::int32_t target, float gray);
void pdfw_set_rgb_color(PdfWriter* ctx, std::int32_t target, float r, float g, float b);
void pdfw_set_cmyk_color(PdfWriter* ctx, std::int32_t target, float c, float m, float y, float k);
void pdfw_set_spot_color(PdfWriter* ctx, std::int32_t target, std::int32_t index, float tint);
void pdfw_set_pattern_color(PdfWriter* ctx, std::int32_t target, std::int32_t index);

// Both colours back to gray 0 on the current level; nothing is written.
void pdfw_reset_color_state(PdfWriter* ctx);

// Tables of the document: created empty, freed at its end.
void pdfw_reset_colors(PdfWriter* ctx);
void pdfw_free_colors(PdfWriter* ctx);

// The document's colour-space rows, by index.
const std::vector<WriterColorSpace>& pdfw_color_spaces(const PdfWriter* ctx);

// Page resources: the rows used on the page, their marks cleared.
void pdfw_write_colorspace_resources(PdfWriter* ctx);
void pdfw_write_pattern_resources(PdfWriter* ctx);
// The same references merged into an existing page's resource text; false
// when the page's indirect dictionary cannot be read
// (pdfw_merge_resource_entries).
bool pdfw_merge_colorspace_resources(PdfWriter* ctx, EditedText& resources);
bool pdfw_merge_pattern_resources(PdfWriter* ctx, EditedText& resources);
// The entries those merges would add ("/name n 0 R " each), marks kept.
std::string pdfw_used_colorspace_entries(PdfWriter* ctx);
std::string pdfw_used_pattern_entries(PdfWriter* ctx);
// The same on a resources text read for the call.
bool pdfw_merge_colorspace_resources(PdfWriter* ctx, std::string& resources);
bool pdfw_merge_pattern_resources(PdfWriter* ctx, std::string& resources);
// One object per colour-space row, at the end of the document.
void pdfw_write_colorspaces(PdfWriter* ctx);

}  // namespace tv
