// The text of the parsed document's objects as the update writes them
// again: values serialised (strings encrypted for the object they are written
// in), references, object headers, boxes and arrays, each element followed by
// one blank.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfObject.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"

namespace tv {

struct PdfBox;

// The generation an object of the parsed file is read with: its entry's in
// the file, 0 inside an object stream (that entry holds its index there).
// Inline: every page written again asks.
inline std::int32_t InputGeneration(const CrossRefTable& table, std::int32_t number) {
  const CrossRefEntry entry = table.Entry(number);
  return entry.kind == kEntryInFile ? std::max(entry.generation, 0) : 0;
}

// While it lives, serialised strings are encrypted for (number, generation).
class ObjectKey {
 public:
  ObjectKey(PdfWriter* ctx, std::int32_t number, std::int32_t generation)
      : ctx_(ctx), number_(ctx->output->objectNumber), generation_(ctx->output->generation) {
    ctx_->output->objectNumber = number;
    ctx_->output->generation = generation;
  }
  ~ObjectKey() {
    ctx_->output->objectNumber = number_;
    ctx_->output->generation = generation_;
  }
  ObjectKey(const ObjectKey&) = delete;
  ObjectKey& operator=(const ObjectKey&) = delete;

 private:
  PdfWriter* ctx_;
  std::int32_t number_;
  std::int32_t generation_;
};

inline void AppendValue(PdfWriter* ctx, const PdfObject& value, std::string& text) {
  pdfw_serialize_object(ctx, value, text, kSerializeAsIs, 0);
}

inline void AppendKey(std::string_view key, std::string& text) { pdfw_append_name(key, text); }

// "number generation" and the word after it; formatted in place, as
// every page object holds a few of these.
inline void AppendNumberPair(std::string& text, long long number, std::int32_t generation,
                             std::string_view word) {
  constexpr std::size_t kNumberBytes = 24;  // room for any long long
  char line[2 * kNumberBytes];
  char* end = std::to_chars(line, line + kNumberBytes, number).ptr;
  *end++ = ' ';
  end = std::to_chars(end, line + sizeof line, generation).ptr;
  text.append(line, static_cast<std::size_t>(end - line));
  text += word;
}

inline void AppendReference(std::string& text, long long number, std::int32_t generation) {
  AppendNumberPair(text, number, generation, " R ");
}

inline void AppendObjectHeader(std::string& text, std::int32_t number, std::int32_t generation) {
  AppendNumberPair(text, number, generation, " obj ");
}

void AppendBox(PdfWriter* ctx, const PdfBox& box, std::string& text);

void AppendTextString(PdfWriter* ctx, std::string_view bytes, std::string& text);

// The elements of an array value (its own or, for a reference, the array it
// names), serialised; false when the value is no array.
bool AppendArrayElements(PdfWriter* ctx, const PdfObject& raw, const CrossRefTable& table,
                         std::string& text);

// An array of elements written each with its blank after it.
void AppendArray(std::string_view elements, std::string& text);

}  // namespace tv
