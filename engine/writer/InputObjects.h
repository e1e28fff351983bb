// Bookkeeping of the input file's objects that an update writes again,
// kept alike by the update of a parsed document and the raw update: the
// update's cross-reference section lists every number on the rewritten list
// with the offset and generation the parsed-object tables hold for it. Also
// how shared code reads those objects: through the context's road, which
// knows where its input is (WriterRoad::InputObjectText).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/writer/ObjectText.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// How pdfw_set_parsed_object records a number.
enum ParsedObjectMode : int {
  kParsedRecordFirst = 0,  // offset (and generation) only when none is recorded yet
  kParsedRewritten = 1,    // offset (and generation) always, and the number listed
  kParsedListOnly = 2,     // only listed
};

// Records offset and generation (a generation below 0 leaves the recorded
// one) of parsed object `number` by mode; the tables grow to take it. A
// negative number is ignored.
void pdfw_set_parsed_object(PdfWriter* ctx, std::int32_t number, std::int64_t offset,
                            std::int32_t generation, int mode);
// Adds the number to the rewritten-objects list unless it is there already;
// a negative number is ignored.
void pdfw_add_unique_id(PdfWriter* ctx, std::int32_t number);
// Records the offset of parsed object `number` in place of any recorded,
// without listing it; the tables grow to take it. A negative number is
// ignored.
void pdfw_set_parsed_offset(PdfWriter* ctx, std::int32_t number, std::int64_t offset);
// Records the generation of parsed object `number` in place of any
// recorded, leaving its offset; the tables grow to take it. A negative
// number is ignored.
void pdfw_set_parsed_generation(PdfWriter* ctx, std::int32_t number, std::int32_t generation);
// The recorded generation of a parsed object, 0 when none is recorded.
std::int32_t pdfw_parsed_generation(const PdfWriter* ctx, std::int32_t number);
// The generation of input object `number` as the input's cross-reference
// table gives it (WriterRoad::InputObjectGeneration; the recorded one where
// the road holds no table): the one door writes the object again with it,
// and every reference the update writes to the object names it.
std::int32_t pdfw_input_generation(const PdfWriter* ctx, std::int32_t number);
// The recorded offset of a parsed object, -1 when none is recorded.
std::int64_t pdfw_parsed_offset(const PdfWriter* ctx, std::int32_t number);
// How many object numbers the parsed-object tables have rows for.
std::size_t pdfw_parsed_rows(const PdfWriter* ctx);

// Loads an object of the input file: its text from its "n g obj" header on,
// with the reading of it; nothing when it cannot be read.
using WriterObjectLoader = std::function<std::optional<EditedText>(std::int32_t number)>;

// The loader of input objects for rewriting them under their own number:
// their text from the "n g obj" header to "endobj", as the context's road
// reads it; a new document, which has no input, reads nothing.
WriterObjectLoader pdfw_input_object_loader(PdfWriter* ctx);

}  // namespace tv
