/*
 * Keeps, per input object number, the offset and generation an update records (with -1 meaning
 * none), plus a duplicate-free list of rewritten numbers. The list's duplicate check uses a bit
 * per number, and rewrittenFree is a cursor to its first free row. The two tables are always grown
 * together, so they stay the same length.
 */
#include "engine/writer/InputObjects.h"

#include <algorithm>
#include <optional>

#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

// Makes room in both tables for `number`: the capacity becomes a multiple of
// the old one, new rows hold -1 (nothing recorded).
void GrowParsedTables(PdfWriter* ctx, std::int32_t number) {
  // Example: empty tables and number 40 give capacity 16 and 16*(40/16+1) = 48, so both are
  // resized to 49 rows; number 100 then gives 49*3 = 147, and 148 rows.
  const auto index = static_cast<std::size_t>(number);
  std::size_t capacity = std::max<std::size_t>(ctx->target.parsedOffsets.size(), 16);
  if (index < ctx->target.parsedOffsets.size() && index < ctx->target.parsedGenerations.size())
    return;
  capacity = capacity * (index / capacity + 1);
  ctx->target.parsedOffsets.resize(capacity + 1, -1);
  ctx->target.parsedGenerations.resize(capacity + 1, -1);
}

}  // namespace

void pdfw_set_parsed_object(PdfWriter* ctx, std::int32_t number, std::int64_t offset,
                            std::int32_t generation, int mode) {
  if (number < 0) return;
  // Listing alone neither grows nor touches the tables.
  if (mode == kParsedListOnly) {
    pdfw_add_unique_id(ctx, number);
    return;
  }
  GrowParsedTables(ctx, number);
  const auto index = static_cast<std::size_t>(number);
  // In record-first mode, an earlier offset wins, and the generation is not recorded either.
  if (mode == kParsedRecordFirst && ctx->target.parsedOffsets[index] != -1) return;
  ctx->target.parsedOffsets[index] = offset;
  if (generation >= 0) ctx->target.parsedGenerations[index] = generation;
  if (mode == kParsedRewritten) pdfw_add_unique_id(ctx, number);
}

void pdfw_set_parsed_offset(PdfWriter* ctx, std::int32_t number, std::int64_t offset) {
  if (number < 0) return;
  GrowParsedTables(ctx, number);
  ctx->target.parsedOffsets[static_cast<std::size_t>(number)] = offset;
}

void pdfw_set_parsed_generation(PdfWriter* ctx, std::int32_t number, std::int32_t generation) {
  if (number < 0) return;
  GrowParsedTables(ctx, number);
  ctx->target.parsedGenerations[static_cast<std::size_t>(number)] = generation;
}

void pdfw_add_unique_id(PdfWriter* ctx, std::int32_t number) {
  if (number < 0) return;
  std::vector<bool>& marks = ctx->target.rewrittenMarks;
  const auto index = static_cast<std::size_t>(number);
  // The marks make a repeat number an O(1) no-op instead of a search of the list.
  if (index >= marks.size()) marks.resize(index + 1);
  if (marks[index]) return;
  marks[index] = true;
  // The list ends at its first -1; the rows after it are room.
  std::vector<std::int32_t>& list = ctx->target.rewrittenObjects;
  std::size_t& free = ctx->target.rewrittenFree;
  while (free < list.size() && list[free] != -1) ++free;
  // Example: the first number added, 7, finds an empty list, grows it to 16 rows of -1 and lands
  // in row 0, with the cursor moving to 1.
  if (free == list.size()) list.resize(std::max<std::size_t>(list.size() * 2, 16), -1);
  list[free++] = number;
}

std::int32_t pdfw_parsed_generation(const PdfWriter* ctx, std::int32_t number) {
  if (number < 0 || static_cast<std::size_t>(number) >= ctx->target.parsedGenerations.size())
    return 0;
  // An unrecorded row holds -1, which reads as 0.
  return std::max(ctx->target.parsedGenerations[static_cast<std::size_t>(number)], 0);
}

std::int32_t pdfw_input_generation(const PdfWriter* ctx, std::int32_t number) {
  // Without the input's table, the generation its scan recorded.
  if (const std::optional<std::int32_t> generation =
          pdfw_road(*ctx).InputObjectGeneration(*ctx, number)) {
    return *generation;
  }
  return pdfw_parsed_generation(ctx, number);
}

std::int64_t pdfw_parsed_offset(const PdfWriter* ctx, std::int32_t number) {
  if (number < 0 || static_cast<std::size_t>(number) >= ctx->target.parsedOffsets.size()) return -1;
  return ctx->target.parsedOffsets[static_cast<std::size_t>(number)];
}

std::size_t pdfw_parsed_rows(const PdfWriter* ctx) {
  // The tables are resized together here, so both sizes normally agree.
  return std::min(ctx->target.parsedOffsets.size(), ctx->target.parsedGenerations.size());
}

WriterObjectLoader pdfw_input_object_loader(PdfWriter* ctx) {
  // Captures the context pointer: the loader must not be called after the context is gone.
  return [ctx](std::int32_t number) { return pdfw_road(*ctx).InputObjectText(*ctx, number); };
}

}  // namespace tv
