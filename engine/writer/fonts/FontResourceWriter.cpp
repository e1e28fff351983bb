#include "engine/writer/fonts/FontResourceWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/fonts/FileFontWriter.h"
#include "engine/writer/fonts/FontTemplates.h"
#include "engine/writer/fonts/HostFontCodePage.h"
#include "engine/writer/fonts/HostFontSubset.h"
#include "engine/writer/fonts/HostFontWriter.h"
#include "engine/writer/fonts/SharedFontObjects.h"
#include "engine/writer/fonts/Type1FontSource.h"
#include "platform/CodePages.h"
#include "platform/HostFonts.h"

namespace tv {

namespace {

constexpr const char* kStandardNames[] = {
    "Courier",          "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica",        "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",           "Times-Roman",    "Times-Bold",        "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats"};

bool IsStandardName(std::string_view name) {
  return std::any_of(std::begin(kStandardNames), std::end(kStandardNames),
                     [&](const char* standard) { return name == standard; });
}

void AppendFontReference(const PdfWriter* ctx, std::int32_t handle, std::string& text) {
  pdfw_append_resource_reference(
      ctx, "/F", handle, ctx->fonts->slots[static_cast<std::size_t>(handle)].objectNumber, text);
}

// The references of the fonts used on the page; clears their marks.
std::string TakeUsedReferences(PdfWriter* ctx, std::vector<std::int32_t>* handles = nullptr) {
  std::string references;
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(i)];
    if (slot.usedOnPage == 0) continue;
    slot.usedOnPage = 0;
    AppendFontReference(ctx, i, references);
    if (handles != nullptr) handles->push_back(i);
  }
  return references;
}

bool AnyUsed(const PdfWriter* ctx) {
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    if (ctx->fonts->slots[static_cast<std::size_t>(i)].usedOnPage != 0) return true;
  }
  return false;
}

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// The text's dictionary (an object's value, or the value the text holds)
// when it reads whole; kNone otherwise.
Index WholeDictionary(const EditedText& text) {
  const Index dict = text.Dictionary();
  return dict != kNone && text.Reading().ReadsWhole(dict) ? dict : kNone;
}

// The references of the fonts used on the page that the font dictionary
// `fonts` does not hold already under the same name (a page this update
// wrote before holds those it used then); clears their marks.
std::string TakeReferencesNotIn(PdfWriter* ctx, const EditedText& text, Index fonts) {
  std::string references;
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    WriterFontSlot& slot = ctx->fonts->slots[static_cast<std::size_t>(i)];
    if (slot.usedOnPage == 0) continue;
    slot.usedOnPage = 0;
    const std::string name = "F" + std::string(ctx->resourcePrefix.data()) + std::to_string(i);
    const Index held = text.Find(fonts, name);
    if (held != kNone && text[held].object.IsRef() &&
        text[held].object.GetRefNum() == ctx->objectBase + slot.objectNumber &&
        text[held].object.GetRefGen() == 0) {
      continue;
    }
    AppendFontReference(ctx, i, references);
  }
  return references;
}

enum class ObjectMerge { kRecorded, kNoObject, kUnreadable };

// Records the page's fonts for the parsed file's font dictionary `number`,
// read once; pdfw_write_font_merges writes it with every font added.
ObjectMerge RecordFontMerge(PdfWriter* ctx, std::int32_t number) {
  auto merge = ctx->fontMerges.find(number);
  if (merge == ctx->fontMerges.end()) {
    std::optional<EditedText> text = pdfw_input_object_loader(ctx)(number);
    if (!text) return ObjectMerge::kNoObject;
    const Index dict = WholeDictionary(*text);
    if (dict == kNone || text->Reading().After() != PdfTextReading::Follower::kEndobj) {
      return ObjectMerge::kUnreadable;
    }
    const std::size_t close = text->Reading().DictionaryClose(dict);
    merge =
        ctx->fontMerges.emplace(number, WriterFontMerge{number, std::move(*text).Take(), close, {}})
            .first;
  }
  std::vector<std::int32_t> used;
  TakeUsedReferences(ctx, &used);
  std::vector<std::int32_t>& handles = merge->second.handles;
  for (std::int32_t handle : used) {
    if (std::find(handles.begin(), handles.end(), handle) == handles.end()) {
      handles.push_back(handle);
    }
  }
  return ObjectMerge::kRecorded;
}

}  // namespace

int pdfw_write_font_resources(PdfWriter* ctx) {
  if (!AnyUsed(ctx)) return 0;
  pdfw_puts(ctx, "/Font");
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, TakeUsedReferences(ctx));
  pdfw_puts(ctx, ">> ");
  return 1;
}

int pdfw_append_font_refs(PdfWriter* ctx, std::string& text) {
  EditedText edited(std::move(text));
  const Index dict = WholeDictionary(edited);
  if (dict != kNone) {
    edited.InsertOpaque(edited.Reading().DictionaryClose(dict), TakeUsedReferences(ctx));
  }
  text = std::move(edited).Take();
  return dict != kNone ? 1 : -1;
}

namespace {

// The merge itself. `pure` is set when its result depends on nothing but
// the text and the used fonts' references (the font dictionary is inline or
// missing): only such a result may be given again to the same inputs.
int MergeFontResources(PdfWriter* ctx, EditedText& text, bool& pure) {
  pure = false;
  const Index resources = WholeDictionary(text);
  if (resources == kNone) {
    pdfw_report(ctx, kWriterErrIO, "page resources are malformed");
    return -1;
  }
  const Index font = text.Find(resources, "Font");
  if (font == kNone) {
    text.InsertEntries(resources, text.Reading().DictionaryOpenEnd(resources),
                       "/Font << " + TakeUsedReferences(ctx) + " >> ");
    pure = true;
    return 1;
  }
  const PdfObject& value = text[font].object;
  if (value.IsDict()) {
    text.InsertOpaque(text.Reading().DictionaryClose(font), TakeReferencesNotIn(ctx, text, font));
    pure = true;
    return 1;
  }
  if (value.IsRef()) {
    const std::int32_t number = ReferencedNumber(text[font]);
    const ObjectMerge merge = number > 0 ? RecordFontMerge(ctx, number) : ObjectMerge::kNoObject;
    if (merge == ObjectMerge::kRecorded) return 1;
    if (merge == ObjectMerge::kUnreadable) {
      pdfw_report(ctx, kWriterErrIO, "the page's font dictionary cannot be read");
      return -1;
    }
  } else {
    pure = true;
  }
  // Neither a dictionary nor a reference to one (a null, say, or a
  // reference to no object, which reads as null): a dictionary of the
  // page's fonts takes the value's place.
  text.Replace(font, "<< " + TakeUsedReferences(ctx) + " >> ");
  return 1;
}

}  // namespace

std::string pdfw_used_font_references(const PdfWriter* ctx) {
  std::string references;
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    if (ctx->fonts->slots[static_cast<std::size_t>(i)].usedOnPage != 0) {
      AppendFontReference(ctx, i, references);
    }
  }
  return references;
}

void pdfw_clear_used_fonts(PdfWriter* ctx) {
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    ctx->fonts->slots[static_cast<std::size_t>(i)].usedOnPage = 0;
  }
}

int pdfw_merge_font_resources(PdfWriter* ctx, EditedText& text) {
  if (!AnyUsed(ctx)) return 0;
  FontMergeMemo& memo = ctx->fonts->lastMerge;
  std::string references = pdfw_used_font_references(ctx);
  if (references == memo.references && text.Text() == memo.given) {
    pdfw_clear_used_fonts(ctx);
    text = memo.merged;
    return 1;
  }
  std::string given = text.Text();
  bool pure = false;
  const int merged = MergeFontResources(ctx, text, pure);
  if (merged == 1 && pure) memo = {std::move(given), std::move(references), text};
  return merged;
}

int pdfw_merge_font_resources(PdfWriter* ctx, std::string& text) {
  return EditAsText(text, [ctx](EditedText& edited) {
    return pdfw_merge_font_resources(ctx, edited);
  });
}

namespace {

// The font-file stream with the program as the file holds it (no filter),
// and its four length objects. Damaged data ends the stream where it was
// found; the lengths then describe what was written.
void WriteType1Program(PdfWriter* ctx, FilePtr file, std::int32_t fontFile) {
  std::int32_t lengths[4];
  for (std::int32_t& number : lengths) number = pdfw_alloc_object(ctx);
  pdfw_begin_object(ctx, fontFile);
  pdfw_puts(ctx, " <<");
  const char* const keys[] = {"/Length", "/Length1", "/Length2", "/Length3"};
  for (int i = 0; i < 4; ++i) {
    pdfw_printf(ctx, "%s %ld 0 R ", keys[i], static_cast<long long>(ctx->objectBase) + lengths[i]);
  }
  pdfw_puts(ctx, ">> ");
  Type1Source source;
  pdfw_make_type1_source(source, std::move(file));
  pdfw_write_stream_object(ctx, fontFile, lengths[0], &source, StreamData::kEncrypted);
  // The lengths of the program's three parts, as the read found them.
  const std::int64_t parts[] = {source.length1, source.length2, source.length3};
  for (int i = 0; i < 3; ++i) pdfw_write_length_object(ctx, lengths[i + 1], parts[i]);
}

}  // namespace

void pdfw_write_type1_font(PdfWriter* ctx, std::int32_t handle) {
  const WriterFontSlot* found = pdfw_font_slot(ctx, handle);
  if (found == nullptr) return;
  const WriterFontSlot& slot = *found;
  pdfw_begin_object(ctx, slot.objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  if (slot.embed == 0 && IsStandardName(slot.name)) {
    pdfw_puts(ctx, "/Subtype /Type1 ");
    const std::int32_t encodingObject = pdfw_write_encoding_entry(ctx, slot);
    pdfw_printf(ctx, "/BaseFont /%s ", slot.name.c_str());
    pdfw_puts(ctx, ">> ");
    pdfw_puts(ctx, "endobj ");
    pdfw_write_pending_encoding(ctx, slot, encodingObject);
    return;
  }
  // The program file is opened first, so that a font whose file is missing
  // refers to no font-file object at all.
  FilePtr program;
  if (slot.embed != 0) {
    if (slot.fontFile != nullptr) program = OpenFileUtf8(slot.fontFile, "rb");
    if (!program) {
      pdfw_report(ctx, kWriterErrIO, "font file '{0:s}' cannot be opened",
                  slot.fontFile != nullptr ? slot.fontFile : "");
    }
  }
  if (slot.kind == kFontKindType1) {
    pdfw_puts(ctx, "/Subtype /Type1 ");
  } else if (slot.kind == kFontKindMultipleMaster) {
    pdfw_puts(ctx, "/Subtype /MMType1 ");
  } else {
    pdfw_report(ctx, kWriterErrInternal, "font kind {0:d} is not Type 1", slot.kind);
  }
  pdfw_puts(ctx, "/FirstChar 0 ");
  pdfw_puts(ctx, "/LastChar 255 ");
  pdfw_puts(ctx, "/Widths[ ");
  for (int row = 0; row < 16; ++row) {
    for (int column = 0; column < 16; ++column)
      pdfw_printf(ctx, " %d", slot.widths[row * 16 + column]);
    pdfw_putc(ctx, ' ');
  }
  pdfw_puts(ctx, "]  ");
  const std::int32_t encodingObject = pdfw_write_encoding_entry(ctx, slot);
  pdfw_puts(ctx, "/BaseFont /");
  pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(slot.name.data()), slot.name.size());
  pdfw_putc(ctx, ' ');
  const std::int32_t descriptor = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/FontDescriptor %ld 0 R ",
              static_cast<long long>(ctx->objectBase) + descriptor);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  const std::int32_t fontFile = program ? pdfw_alloc_object(ctx) : -1;
  pdfw_write_font_descriptor(ctx, slot, descriptor, fontFile);
  pdfw_write_pending_encoding(ctx, slot, encodingObject);
  if (program) WriteType1Program(ctx, std::move(program), fontFile);
}

namespace {

void PutName(PdfWriter* ctx, const std::string& name) {
  pdfw_put_name(ctx, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
}

}  // namespace

void pdfw_write_cid_font(PdfWriter* ctx, std::int32_t handle) {
  const WriterFontSlot* found = pdfw_font_slot(ctx, handle);
  if (found == nullptr) return;
  const WriterFontSlot& slot = *found;
  pdfw_begin_object(ctx, slot.objectNumber);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  pdfw_puts(ctx, "/Subtype /Type0 ");
  // The font name is the caller's text: escaped like any name.
  pdfw_puts(ctx, "/BaseFont /");
  PutName(ctx, slot.name + "-" + slot.encodingName);
  pdfw_putc(ctx, ' ');
  pdfw_printf(ctx, "/Encoding /%s ", slot.encodingName.c_str());
  const std::int32_t descendant = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/DescendantFonts[%ld 0 R] ",
              static_cast<long long>(ctx->objectBase) + descendant);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");

  pdfw_begin_object(ctx, descendant);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type /Font ");
  pdfw_puts(ctx, "/Subtype /CIDFontType0 ");
  pdfw_puts(ctx, "/BaseFont /");
  PutName(ctx, slot.name);
  pdfw_putc(ctx, ' ');
  const std::int32_t descriptor = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/FontDescriptor %ld 0 R ",
              static_cast<long long>(ctx->objectBase) + descriptor);
  std::int32_t collection = slot.collection;
  if (collection >= kCollectionIdentity) {
    pdfw_report(ctx, kWriterErrInternal, "CID collection {0:d} out of range", collection);
    // Written all the same; a row outside the table falls back to Identity.
    collection = std::min(collection, kCollectionIdentity);
  }
  const CidCollection& row = CidCollectionTable[collection];
  if (pdfw_encrypts_strings(ctx)) {
    pdfw_puts(ctx, "/CIDSystemInfo<</Registry<");
    pdfw_put_hex_text(ctx, descendant, 0, "Adobe");
    pdfw_puts(ctx, ">/Ordering<");
    pdfw_put_hex_text(ctx, descendant, 0, row.ordering);
    pdfw_puts(ctx, ">");
    pdfw_printf(ctx, "/Supplement %d>> ", row.supplement);
  } else {
    pdfw_printf(ctx, "/CIDSystemInfo<</Registry(Adobe)/Ordering(%s)/Supplement %d>> ", row.ordering,
                row.supplement);
  }
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
  pdfw_write_font_descriptor(ctx, slot, descriptor, -1);
}

namespace {

// Every slot in handle order; TrueType and OpenType slots through `sfnt`.
void WriteEveryFont(PdfWriter* ctx, void (*sfnt)(PdfWriter*, std::int32_t)) {
  for (std::int32_t i = 0; i < ctx->fonts->count; ++i) {
    switch (ctx->fonts->slots[static_cast<std::size_t>(i)].kind) {
      case kFontKindType1:
      case kFontKindMultipleMaster:
        pdfw_write_type1_font(ctx, i);
        break;
      case kFontKindOpenTypeCff:
      case kFontKindTrueType:
        // Text in an embedded CJK font shows character rows, which only its
        // subset font draws, on either road.
        if (pdfw_is_subset_font(ctx->fonts->slots[static_cast<std::size_t>(i)])) {
          pdfw_write_host_font_subset(ctx, i);
        } else {
          sfnt(ctx, i);
        }
        break;
      case kFontKindCid:
        pdfw_write_cid_font(ctx, i);
        break;
      default:
        // The other fonts are still written: stopping here would leave every
        // later slot's object missing from the file.
        pdfw_report(ctx, kWriterErrInternal, "font kind {0:d} cannot be written",
                    ctx->fonts->slots[static_cast<std::size_t>(i)].kind);
        break;
    }
  }
}

}  // namespace

void pdfw_write_fonts(PdfWriter* ctx) { WriteEveryFont(ctx, pdfw_write_host_font); }

void pdfw_write_fonts_from_files(PdfWriter* ctx) { WriteEveryFont(ctx, pdfw_write_file_font); }

void pdfw_write_font_merges(PdfWriter* ctx) {
  for (const auto& [number, merge] : ctx->fontMerges) {
    std::string references;
    for (std::int32_t handle : merge.handles) AppendFontReference(ctx, handle, references);
    std::string text = merge.originalText;
    text.insert(merge.close, references);
    text += ' ';
    pdfw_write_again(ctx, number, RewrittenKind::kResourceEntries, std::move(text));
  }
  ctx->fontMerges.clear();
}

namespace {

std::optional<platform::CodePage> CMapCodePage(std::string_view cmap) {
  using platform::CodePage;
  if (cmap.find("UCS2") != std::string_view::npos) return CodePage::kUtf16BigEndian;
  if (cmap.find("RKSJ") != std::string_view::npos) return CodePage::kShiftJis;
  if (cmap.starts_with("GB")) return CodePage::kGbk;
  if (cmap.find("B5") != std::string_view::npos) return CodePage::kBig5;
  if (cmap.starts_with("KSC")) return CodePage::kKorean;
  return std::nullopt;  // EUC-JP, CNS-EUC, JIS row-column and Identity have no code page here
}

}  // namespace

std::optional<std::string> pdfw_text_to_font_codes(PdfWriter* ctx, std::int32_t handle,
                                                   std::string_view utf8) {
  WriterFontSlot* slot = pdfw_font_slot(ctx, handle);
  if (slot == nullptr) return std::nullopt;
  // An embedded CJK font shows the rows of the characters it has used.
  if (pdfw_is_subset_font(*slot)) return pdfw_subset_text_codes(ctx, *slot, utf8);
  std::optional<platform::CodePage> target = platform::CodePage::kWindows1252;
  if (slot->encoding == kFontEncodingCid) {
    target = CMapCodePage(slot->encodingName);
  } else if (const auto page = pdfw_charset_code_page(slot->charset)) {
    target = page;  // an installed CJK font, written with its code page's CMap
  }
  std::optional<std::string> codes;
  if (target) codes = platform::ConvertCodePage(utf8, platform::CodePage::kUtf8, *target);
  // A UCS-2 CMap has no codes for characters beyond the first plane.
  if (codes && target == platform::CodePage::kUtf16BigEndian) {
    for (std::size_t i = 0; i < codes->size(); i += 2) {
      if ((static_cast<unsigned char>((*codes)[i]) & 0xF8) == 0xD8) {
        codes.reset();
        break;
      }
    }
  }
  if (!codes) {
    pdfw_report(ctx, kWriterErrArgument, "text cannot be shown in this font");
  } else if (pdfw_is_code_page_font(*slot)) {
    // Measured from here on, and given by the font's widths.
    pdfw_note_code_page_codes(*slot, *codes);
  }
  return codes;
}

}  // namespace tv
