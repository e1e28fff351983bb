#include "engine/writer/ParsedWrittenPages.h"

#include <string_view>

#include "engine/reader/CharClasses.h"
#include "engine/reader/PdfTextReading.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

// The /Contents, /Resources and /Annots values of a page text this update
// wrote, each with its brackets, when they are arrays (a dictionary for
// /Resources). Only the page dictionary's own entries are taken: values
// are stepped over whole, strings and nesting included.
struct OwnEntries {
  std::string_view contents;
  std::string_view resources;
  std::string_view annots;
};

std::optional<OwnEntries> ReadOwnEntries(std::string_view text) {
  const PdfTextReading reading = PdfTextReading::OfObject(text);
  const PdfTextReading::Index dict = reading.Root();
  if (dict == PdfTextReading::kNone || !reading[dict].object.IsDict() || !reading[dict].closed) {
    return std::nullopt;
  }
  OwnEntries found;
  for (PdfTextReading::Index entry = reading.FirstIn(dict); entry != PdfTextReading::kNone;
       entry = reading.NextIn(dict, entry)) {
    const PdfTextReading::Value& value = reading[entry];
    std::string_view* target = nullptr;
    if (value.name == "Contents" && value.object.IsArray()) target = &found.contents;
    if (value.name == "Resources" && value.object.IsDict()) target = &found.resources;
    if (value.name == "Annots" && value.object.IsArray()) target = &found.annots;
    if (target != nullptr && target->empty())
      *target = text.substr(value.begin, value.end - value.begin);
  }
  if (found.contents.empty() || found.resources.empty()) return std::nullopt;
  return found;
}

// The elements of an array value "[ ... ]" as the update writes them: each
// followed by one blank.
std::string ArrayElements(std::string_view array) {
  std::string_view inner = array.substr(1, array.size() - 2);
  while (!inner.empty() && IsPdfWhiteSpace(static_cast<std::uint8_t>(inner.front()))) {
    inner.remove_prefix(1);
  }
  std::string elements(inner);
  if (!elements.empty() && elements.back() != ' ') elements += ' ';
  return elements;
}

}  // namespace

// What this update wrote last for the page object `number`, read back from
// the file, when it wrote it already; a failure to read it is reported.
bool ReadWrittenPage(PdfWriter* ctx, std::int32_t number,
                     std::optional<ParsedUpdateState::RewrittenPage>& page) {
  const ParsedUpdateState& state = *ctx->parsedState;
  const auto index = static_cast<std::size_t>(number);
  if (number < 0 || index >= state.lastWrittenRow.size() || state.lastWrittenRow[index] < 0) {
    return true;
  }
  const ParsedUpdateState::WrittenPage& written =
      state.writtenPages[static_cast<std::size_t>(state.lastWrittenRow[index])];
  pdfw_flush(ctx);
  std::string text(written.length, '\0');
  std::optional<OwnEntries> entries;
  if (state.inputFile != nullptr &&
      state.inputFile->ReadAt(written.filePosition, text.data(), text.size()) == text.size()) {
    entries = ReadOwnEntries(text);
  }
  if (!entries) {
    pdfw_report(ctx, kWriterErrIO, "object {0:d} written by this update cannot be read back",
                number);
    return false;
  }
  page = ParsedUpdateState::RewrittenPage{
      ArrayElements(entries->contents), std::string(entries->resources) + ' ',
      entries->annots.empty() ? std::string() : ArrayElements(entries->annots),
      !entries->annots.empty()};
  return true;
}

// A page this update wrote already, under its own parent or another leaf:
// its text is read back from the file and written again with the leaf as
// its /Parent.
bool MovePageToLeaf(PdfWriter* ctx, ParsedUpdateState::WrittenPage& written, std::int32_t leaf) {
  const ParsedUpdateState& state = *ctx->parsedState;
  pdfw_flush(ctx);
  std::string text(written.length, '\0');
  if (state.inputFile == nullptr ||
      std::size_t{written.parentAt} + written.parentLength > text.size() ||
      state.inputFile->ReadAt(written.filePosition, text.data(), text.size()) != text.size()) {
    return false;
  }
  // A page without /Parent gets the entry; the row then names its value.
  const std::string_view key = written.parentLength == 0 ? "/Parent " : "";
  std::string parent;
  AppendReference(parent, static_cast<long long>(ctx->objectBase) + leaf, 0);
  text.replace(written.parentAt, written.parentLength, std::string(key) + parent);
  written = {pdfw_tell(ctx) + state.headerOffset,
             static_cast<std::uint32_t>(text.size()),
             static_cast<std::uint32_t>(written.parentAt + key.size()),
             static_cast<std::uint32_t>(parent.size()),
             written.number,
             leaf};
  pdfw_write_again(ctx, written.number, RewrittenKind::kPage, std::move(text));
  return true;
}

}  // namespace tv
