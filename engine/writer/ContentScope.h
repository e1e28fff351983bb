// The scope masks and graphics-state levels that every content operator
// shares, and the content modes (a text object or a path open) that their
// operators enter and leave.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContentState.h"

namespace tv {

// Scope masks of the content operators: 8 and 16 are content scopes that
// nothing enters but that the checks allow beside the page.
inline constexpr std::int32_t kScopeContent = kScopePage | 8 | 16;
inline constexpr std::int32_t kScopeDocumentContent = kScopeDocument | kScopeContent;
inline constexpr std::int32_t kScopeAny =
    kScopeObject | kScopeDocument | kScopeContent | kScopePath;

// The records of the current graphics-state level.
WriterStateLevel& pdfw_level(PdfWriter* ctx);
const WriterStateLevel& pdfw_level(const PdfWriter* ctx);

// What is open in the content stream (WriterContentMode), the index of the
// current graphics-state level, and how many scopes are open above the
// outermost one.
std::int32_t pdfw_content_mode(const PdfWriter* ctx);
std::int32_t pdfw_graphics_level(const PdfWriter* ctx);
std::int32_t pdfw_scope_depth(const PdfWriter* ctx);

void pdfw_reset_graphics_state(PdfWriter* ctx);
void pdfw_end_text_object(PdfWriter* ctx);
void pdfw_begin_path(PdfWriter* ctx);
void pdfw_end_path(PdfWriter* ctx);

}  // namespace tv
