// The document-information object (/Info) of a new document or of an
// update, and the page transition and display duration that new pages write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContentState.h"
#include "platform/Clock.h"

namespace tv {

// Written as Producer when none is set.
inline constexpr std::string_view kDefaultProducer = "                       ";

// The Info entries an update takes over from the document (the stamp text
// codes show them), by key, with the writer's slot for each.
inline constexpr std::pair<const char*, WriterInfoText> kInfoStringEntries[] = {
    {"Title", kInfoTitle},
    {"Author", kInfoAuthor},
    {"Subject", kInfoSubject},
    {"Keywords", kInfoKeywords},
    {"Creator", kInfoCreator},
    {"Producer", kInfoProducer},
    {"CreationDate", kInfoCreationDate},
    {"ModDate", kInfoModDate},
    {"Trapped", kInfoTrapped}};

// "D:YYYYMMDDHHmmSS" with the offset from UTC: "+01'00'", "-05'30'", "+00'00'".
std::string pdfw_format_date(const platform::LocalTime& time);

// The Info object; an update that writes the file's own again gives the
// generation it keeps (its header's, and its strings' key).
void pdfw_write_info(PdfWriter* ctx, std::int32_t generation = 0);
void pdfw_write_update_info(PdfWriter* ctx);
// One entry: nothing for an empty (unset) value. A value beginning with FE FF
// is UTF-16 and written as hex; any other value keeps its bytes in a literal.
void pdfw_write_info_text(PdfWriter* ctx, std::string_view key, const std::string& value);
// which 0: /CreationDate, 1: /ModDate. A null text stands for the time now.
void pdfw_write_info_date(PdfWriter* ctx, const char* text, int which);

// Sets an information text: its bytes as they are written (a text string
// of the document; empty leaves the entry out).
void pdfw_set_info(PdfWriter* ctx, WriterInfoText slot, std::string bytes);

// Whether the Info the writer writes gives entry `key` (without "/") a value
// of its own: a text field it writes that is set (never /Trapped), or
// /ModDate, always the time of writing.
bool pdfw_info_has_own_entry(const PdfWriter* ctx, std::string_view key);
// Entries taken over from a document's Info (another document's for a
// copy, the file's own for a raw update), written after the text fields
// (in place of the default producer and of the creation date of now when
// they hold those keys).
void pdfw_set_copied_info(PdfWriter* ctx, std::vector<CopiedInfoEntry> entries);

void pdfw_reset_info(PdfWriter* ctx);
void pdfw_free_info(PdfWriter* ctx);

void pdfw_reset_transition(PdfWriter* ctx);
void pdfw_set_duration(PdfWriter* ctx, float seconds);
// "/Trans <</S/Wipe>> " appended to a page dictionary text; nothing for style 0.
void pdfw_write_transition(PdfWriter* ctx, std::string& pageText);

}  // namespace tv
