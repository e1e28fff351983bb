// Link annotations of the page being written: web links, links to a page of
// this or another document, and launch links. The page collects them while
// it is open; its dictionary names them in /Annots and their objects follow
// the page object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContentState.h"

namespace tv {

// Highest page number a local link may name: a link grows the page table up
// to its target, so the number is bounded.
inline constexpr std::int32_t kMaxLinkTargetPage = 1 << 20;

void pdfw_add_weblink(PdfWriter* ctx, float llx, float lly, float urx, float ury, const char* uri);
void pdfw_add_locallink(PdfWriter* ctx, float llx, float lly, float urx, float ury,
                        std::int32_t page, const char* destination);
void pdfw_add_file_link(PdfWriter* ctx, float llx, float lly, float urx, float ury,
                        const char* fileName, std::int32_t page, const char* destination);
void pdfw_add_launch_link(PdfWriter* ctx, float llx, float lly, float urx, float ury,
                          const char* fileName);
// style: null or "solid", or "dashed".
void pdfw_set_border_style(PdfWriter* ctx, const char* style, float width);

// The border settings new links take, and the open page's links.
const WriterBorder& pdfw_border(const PdfWriter* ctx);
const std::vector<WriterAnnotation>& pdfw_annotations(const PdfWriter* ctx);

// Copies the document's border settings into the record and appends it.
void pdfw_append_annotation(PdfWriter* ctx, WriterAnnotation record);

// Page writers.
void pdfw_clear_annotations(PdfWriter* ctx);
// New page: "/Annots[n 0 R ...] " appended to the page dictionary text.
void pdfw_write_annots_entry(PdfWriter* ctx, std::string& pageText);
// Existing page: the new references merged into its dictionary text.
void pdfw_merge_annots(PdfWriter* ctx, std::string& pageText);
// The same for a page text copied unchanged from the input file: an
// indirect /Annots array becomes an inline array of its elements.
void pdfw_merge_annots_raw(PdfWriter* ctx, EditedText& page);
void pdfw_merge_annots_raw(PdfWriter* ctx, std::string& pageText);
// Numbers the page's annotations: " n 0 R " for each, to go into /Annots.
std::string pdfw_number_annotations(PdfWriter* ctx);
void pdfw_write_annotations(PdfWriter* ctx);
void pdfw_free_annotations(PdfWriter* ctx);

// The object number (base included) of page `page`'s page object, allocated
// and recorded when the page is not written yet; 0 beyond kMaxLinkTargetPage.
// In the update of a parsed document, the parsed file's page, and 0 beyond
// its last page.
std::int32_t pdfw_link_target_object(PdfWriter* ctx, std::int32_t page);

}  // namespace tv
