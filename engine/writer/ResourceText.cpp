#include "engine/writer/ResourceText.h"

#include <charconv>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// The update of a parsed document sets merged resources directly in the
// page: the dictionary, read through the reader, takes the reference's
// place there with the entries added; the shared object stays as it is.
void MergeIntoInlineCopy(PdfWriter* ctx, EditedText& resources, std::string_view key,
                         const std::string& entries, Index value) {
  std::string dictionary = "<< >> ";
  if (const std::int32_t number = ReferencedNumber(resources[value]); number > 0) {
    std::optional<WriterInputObject> object;
    if (ctx->target.readInputObject) {
      object =
          ctx->target.readInputObject(number, ctx->output->objectNumber, ctx->output->generation);
    }
    if (object && object->text.starts_with("<<")) {
      dictionary = object->text;
    } else {
      pdfw_report(ctx, kWriterErrIO, "resource dictionary {0:s} cannot be read",
                  std::string(key).c_str());
    }
  }
  const std::size_t close = dictionary.rfind(">>");
  dictionary.insert(close, entries);
  resources.Replace(value, dictionary);
}

// The dictionary of the input object a reference names ("<<" through its
// ">>"), with its reading; "<<>>" when the reference names no object;
// nothing when the object is there but holds no dictionary that reads
// whole.
std::optional<EditedText> ReferencedDictionary(PdfWriter* ctx, const EditedText& resources,
                                               Index value) {
  const std::int32_t number = ReferencedNumber(resources[value]);
  const std::optional<EditedText> object =
      number > 0 ? pdfw_road(*ctx).InputObjectText(*ctx, number) : std::nullopt;
  if (!object) return EditedText(std::string("<<>>"));
  const Index dict = object->Dictionary();
  if (dict == kNone || !object->Reading().ReadsWhole(dict) ||
      object->Reading().After() != PdfTextReading::Follower::kEndobj) {
    return std::nullopt;
  }
  return EditedText::OfValue(*object, dict);
}

}  // namespace

bool pdfw_merge_resource_entries(PdfWriter* ctx, EditedText& resources, std::string_view key,
                                 const std::string& entries) {
  const Index dict = resources.Dictionary();
  const std::string added = " " + std::string(key) + " <<" + entries + ">> ";
  if (dict == kNone) {
    resources = EditedText(resources.Text() + "<<" + added + ">> ");
    return true;
  }
  const Index value = key.starts_with('/') ? resources.Find(dict, key.substr(1)) : kNone;
  if (value == kNone) {
    resources.InsertEntries(dict, resources.Reading().DictionaryOpenEnd(dict), added);
    return true;
  }
  if (const std::size_t close = resources.Reading().DictionaryClose(value);
      close != PdfTextReading::kNowhere) {
    resources.InsertOpaque(close, entries);  // before the dictionary's own ">>"
    return true;
  }
  if (pdfw_road(*ctx).CopiesSharedInputObjects()) {
    MergeIntoInlineCopy(ctx, resources, key, entries, value);
    return true;
  }
  // An indirect dictionary: written again as a new object with the entries
  // added, and the reference pointed at the copy. Any other value (a null,
  // say) names no dictionary: a copy of the entries alone takes its place.
  const std::int32_t input = ReferencedNumber(resources[value]);
  std::optional<EditedText> original(EditedText(std::string("<<>>")));
  if (resources[value].object.IsRef()) original = ReferencedDictionary(ctx, resources, value);
  if (!original) {
    pdfw_report(ctx, kWriterErrIO, "resource dictionary {0:s} cannot be read",
                std::string(key).c_str());
    return false;
  }
  // The copy's strings are its own: encrypted for its number.
  const std::int32_t copy = pdfw_alloc_object(ctx);
  std::string dictionary =
      pdfw_text_for_object(ctx, *original, original->Reading().Root(),
                           pdfw_input_string_owner(ctx, input), {ctx->objectBase + copy, 0});
  dictionary.insert(dictionary.size() - 2, entries);
  pdfw_write_copy(ctx, copy, input, RewrittenKind::kResourceEntries, dictionary);
  resources.Replace(value, std::to_string(static_cast<long long>(ctx->objectBase) + copy) + " 0 R");
  return true;
}

void pdfw_append_resource_reference(const PdfWriter* ctx, std::string_view tag, std::int32_t index,
                                    std::int32_t objectNumber, std::string& text) {
  constexpr std::size_t kNumberBytes = 24;  // room for any long long
  char numbers[2 * kNumberBytes];
  char* end = std::to_chars(numbers, numbers + kNumberBytes, index).ptr;
  *end++ = ' ';
  end = std::to_chars(end, numbers + sizeof numbers,
                      static_cast<long long>(ctx->objectBase) + objectNumber)
            .ptr;
  text += tag;
  text += ctx->resourcePrefix.data();
  text.append(numbers, static_cast<std::size_t>(end - numbers));
  text += " 0 R ";
}

}  // namespace tv
