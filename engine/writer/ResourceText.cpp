#include "engine/writer/ResourceText.h"

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfTextCursor.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

// The position of `key` ("/Name") among the keys of the text's first
// dictionary itself; the same name inside a nested dictionary, an array or a
// string is not the entry. Names compare without regard to case, as the
// raw key search does.
bool FindTopLevelKey(std::string_view text, std::string_view key, std::size_t& found) {
  const std::size_t open = text.find("<<");
  if (open == std::string_view::npos) return false;
  PdfTextCursor cursor(text, open);
  int dictionaries = 0;
  int arrays = 0;
  while (!cursor.AtEnd()) {
    const int c = cursor.Peek();
    if (c == '(') {
      cursor.SkipLiteralString();
    } else if (cursor.LooksAt("<<")) {
      ++dictionaries;
      cursor.Advance(2);
    } else if (cursor.LooksAt(">>")) {
      if (--dictionaries == 0) return false;  // the end of the dictionary
      cursor.Advance(2);
    } else if (c == '<') {
      if (!cursor.SkipHexString()) return false;
    } else if (c == '%') {
      cursor.SkipComment();
    } else if (c == '[' || c == ']') {
      arrays += c == '[' ? 1 : -1;
      cursor.Advance();
    } else if (c == '/') {
      const std::size_t at = cursor.Pos();
      cursor.NameText();
      if (dictionaries == 1 && arrays == 0 &&
          EqualNoCase(text.substr(at, cursor.Pos() - at), key)) {
        found = at;
        return true;
      }
    } else {
      cursor.Advance();
    }
  }
  return false;
}

}  // namespace

bool pdfw_find_resource_key(std::string_view text, std::string_view key, std::size_t& found) {
  return FindTopLevelKey(text, key, found);
}

std::size_t pdfw_reference_end(std::string_view text, std::size_t pos) {
  PdfTextCursor cursor(text, pos);
  return cursor.SkipReference() ? cursor.Pos() : std::string_view::npos;
}

void pdfw_merge_resource_entries(PdfWriter* ctx, std::string& resources, std::string_view key,
                                 const std::string& entries) {
  std::size_t pos = 0;
  if (!FindTopLevelKey(resources, key, pos)) {
    const std::size_t open = resources.find("<<");
    const std::string entry = " " + std::string(key) + " <<" + entries + ">> ";
    if (open == std::string::npos) {
      resources += "<<" + entry + ">> ";
    } else {
      resources.insert(open + 2, entry);
    }
    return;
  }
  std::size_t value = pos + key.size();
  pdfw_text_skip_space(resources, value);
  std::size_t end = 0;
  if (resources.compare(value, 2, "<<") == 0 &&
      pdfw_match_brackets(std::string_view(resources).substr(value), "<<", ">>", end) != 0) {
    resources.insert(value + end - 2, entries);  // before the dictionary's own ">>"
    return;
  }
  if (pdfw_road(*ctx).CopiesSharedInputObjects()) {
    // The update of a parsed document sets merged resources directly in the
    // page: the dictionary, read through the reader, takes the reference's
    // place there with the entries added; the shared object stays as it is.
    std::size_t valueEnd = pdfw_reference_end(resources, value);
    std::string dictionary = "<< >> ";
    if (valueEnd != std::string::npos) {
      std::size_t cursor = value;
      const std::int64_t number = pdfw_text_number(resources, cursor);
      std::optional<WriterInputObject> object;
      if (number > 0 && number <= INT32_MAX && ctx->target.readInputObject) {
        object = ctx->target.readInputObject(static_cast<std::int32_t>(number), ctx->output->objectNumber,
                                      ctx->output->generation);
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
    return;
  }
  // An indirect dictionary: written again as a new object with the entries
  // added, and the reference pointed at the copy.
  std::string object;
  std::string dictionary = "<<>>";
  if (pdfw_scan_key_value(ctx, std::string_view(resources).substr(pos), object, key) != 0) {
    const std::size_t open = object.find("<<");
    std::size_t close = 0;
    if (open != std::string::npos &&
        pdfw_match_brackets(std::string_view(object).substr(open), "<<", ">>", close) != 0) {
      dictionary = object.substr(open, close);
    }
  } else {
    pdfw_report(ctx, kWriterErrInternal, "resource dictionary {0:s} cannot be read",
                std::string(key).c_str());
  }
  dictionary.insert(dictionary.size() - 2, entries);
  const std::int32_t copy = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, dictionary);
  pdfw_puts(ctx, " endobj ");
  std::size_t referenceEnd = pdfw_reference_end(resources, value);
  if (referenceEnd == std::string::npos) {
    // Not a reference either (a null, say): the copy takes the value's place.
    referenceEnd = value;
    pdfw_text_to_delimiter(resources, referenceEnd);
  }
  resources.replace(value, referenceEnd - value,
                    std::to_string(static_cast<long long>(ctx->objectBase) + copy) + " 0 R");
}

}  // namespace tv
