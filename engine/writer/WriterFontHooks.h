// The per-document font hooks the writer context calls; the font module in
// engine/writer/fonts fills them. The context holds the font table through a
// forward declaration: only the font module knows what a table holds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tv {

struct PdfWriter;
struct WriterFontTable;  // engine/writer/fonts/WriterFontTable.h

struct WriterFontTableDeleter {
  void operator()(WriterFontTable* table) const;
};
using WriterFontTablePtr = std::unique_ptr<WriterFontTable, WriterFontTableDeleter>;

// An empty table, as a context holds from its creation to its deletion.
WriterFontTablePtr pdfw_new_font_table();
// Empty table of a new document or update: 16 slots, the built-in encodings.
void pdfw_init_fonts(PdfWriter* ctx);
// Releases every slot and the loaded encodings; nothing when there are none.
void pdfw_free_fonts(PdfWriter* ctx);

// An indirect font dictionary of the input rewritten by the update.
struct WriterFontMerge {
  std::int32_t objectNumber = 0;
  std::string originalText;           // the object as the input file has it
  std::size_t close = 0;              // where its dictionary's ">>" stands in that text
  std::vector<std::int32_t> handles;  // fonts added to it so far
};

// The input's font dictionaries this update writes again, by object number.
const std::map<std::int32_t, WriterFontMerge>& pdfw_font_merges(const PdfWriter* ctx);

// Releases what the font module's resource-file reader keeps in the context.
void pdfw_free_resource_lists(PdfWriter* ctx);

}  // namespace tv
