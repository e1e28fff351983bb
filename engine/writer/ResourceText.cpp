#include "engine/writer/ResourceText.h"

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

// The object number of the reference at pos; 0 when it is none a table
// could hold.
std::int32_t ReferencedNumber(std::string_view text, std::size_t pos) {
  const std::int64_t number = pdfw_text_number(text, pos);
  return number > 0 && number <= INT32_MAX ? static_cast<std::int32_t>(number) : 0;
}

// The update of a parsed document sets merged resources directly in the
// page: the dictionary, read through the reader, takes the reference's
// place there with the entries added; the shared object stays as it is.
void MergeIntoInlineCopy(PdfWriter* ctx, std::string& resources, std::string_view key,
                         const std::string& entries, std::size_t value) {
  std::size_t valueEnd = pdfw_reference_end(resources, value);
  std::string dictionary = "<< >> ";
  if (valueEnd != std::string::npos) {
    const std::int32_t number = ReferencedNumber(resources, value);
    std::optional<WriterInputObject> object;
    if (number > 0 && ctx->target.readInputObject) {
      object =
          ctx->target.readInputObject(number, ctx->output->objectNumber, ctx->output->generation);
    }
    if (object && object->text.starts_with("<<")) {
      dictionary = object->text;
    } else {
      pdfw_report(ctx, kWriterErrIO, "resource dictionary {0:s} cannot be read",
                  std::string(key).c_str());
    }
  } else {
    valueEnd = value;
    pdfw_text_to_delimiter(resources, valueEnd);
  }
  const std::size_t close = dictionary.rfind(">>");
  dictionary.insert(close, entries);
  resources.replace(value, valueEnd - value, dictionary);
}

// The dictionary of the input object a reference names ("<<" through its
// ">>"); "<<>>" when the reference names no object; nothing when the object
// is there but holds no dictionary that can be read.
std::optional<std::string> ReferencedDictionary(PdfWriter* ctx, std::string_view resources,
                                                std::size_t value) {
  const std::int32_t number = ReferencedNumber(resources, value);
  const std::optional<std::string> object =
      number > 0 ? pdfw_road(*ctx).InputObjectText(*ctx, number) : std::nullopt;
  if (!object) return std::string("<<>>");
  const std::size_t open = object->find("<<");
  std::size_t close = 0;
  if (open == std::string::npos ||
      pdfw_match_brackets(std::string_view(*object).substr(open), "<<", ">>", close) == 0) {
    return std::nullopt;
  }
  return object->substr(open, close);
}

}  // namespace

std::size_t pdfw_reference_end(std::string_view text, std::size_t pos) {
  PdfTextCursor cursor(text, pos);
  return cursor.SkipReference() ? cursor.Pos() : std::string_view::npos;
}

bool pdfw_merge_resource_entries(PdfWriter* ctx, std::string& resources, std::string_view key,
                                 const std::string& entries) {
  const std::optional<PdfTextEntry> entry = pdfw_find_entry(resources, key);
  if (!entry) {
    const std::size_t open = resources.find("<<");
    const std::string added = " " + std::string(key) + " <<" + entries + ">> ";
    if (open == std::string::npos) {
      resources += "<<" + added + ">> ";
    } else {
      resources.insert(open + 2, added);
    }
    return true;
  }
  const std::size_t value = entry->value;
  std::size_t end = 0;
  if (resources.compare(value, 2, "<<") == 0 &&
      pdfw_match_brackets(std::string_view(resources).substr(value), "<<", ">>", end) != 0) {
    resources.insert(value + end - 2, entries);  // before the dictionary's own ">>"
    return true;
  }
  if (pdfw_road(*ctx).CopiesSharedInputObjects()) {
    MergeIntoInlineCopy(ctx, resources, key, entries, value);
    return true;
  }
  // An indirect dictionary: written again as a new object with the entries
  // added, and the reference pointed at the copy. Any other value (a null,
  // say) names no dictionary: a copy of the entries alone takes its place.
  std::size_t valueEnd = pdfw_reference_end(resources, value);
  std::optional<std::string> dictionary("<<>>");
  if (valueEnd != std::string::npos) {
    dictionary = ReferencedDictionary(ctx, resources, value);
  } else {
    valueEnd = value;
    pdfw_text_to_delimiter(resources, valueEnd);
  }
  if (!dictionary) {
    pdfw_report(ctx, kWriterErrIO, "resource dictionary {0:s} cannot be read",
                std::string(key).c_str());
    return false;
  }
  dictionary->insert(dictionary->size() - 2, entries);
  const std::int32_t copy = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, *dictionary);
  pdfw_puts(ctx, " endobj ");
  resources.replace(value, valueEnd - value,
                    std::to_string(static_cast<long long>(ctx->objectBase) + copy) + " 0 R");
  return true;
}

}  // namespace tv
