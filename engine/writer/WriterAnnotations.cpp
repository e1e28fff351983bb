/*
 * Collects link annotations for the current page and writes them into the document. Each add call
 * builds a WriterAnnotation with its rectangle and target, and pdfw_append_annotation copies in
 * the border set at that moment; the records wait in ctx->annotations. When the page is written, a
 * numbering path gives every record a fresh object number and puts references to them in the
 * page's /Annots, either added to a new page's text or merged into an existing page dictionary.
 * pdfw_write_annotations then writes each record under the number it was given, so numbering must
 * come first. pdfw_link_target_object turns a page number into the page object a local link points
 * at.
 */
#include "engine/writer/WriterAnnotations.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

// The position of a keyword is its destination type: kDestinationKeywords[i] pairs with
// kLocalViews[i] and kRemoteViews[i].
constexpr std::array<std::string_view, 5> kDestinationKeywords = {"retain", "fitpage", "fitwidth",
                                                                  "fitheight", "fitbbox"};
constexpr std::array<const char*, 5> kLocalViews = {"/XYZ null null 0", "/Fit", "/FitH 0",
                                                    "/FitV 0", "/FitB"};
constexpr std::array<const char*, 5> kRemoteViews = {"/XYZ null null 0", "/Fit", "/FitH 2000",
                                                     "/FitV 0", "/FitB"};

// The destination type of a keyword; null gives the link kind's default, and
// an unknown keyword is reported and gives the default too.
std::int32_t DestinationOf(PdfWriter* ctx, const char* keyword, std::int32_t fallback) {
  // e.g. "fitwidth" gives 2; null gives the fallback without a report.
  if (keyword == nullptr) return fallback;
  for (std::size_t i = 0; i < kDestinationKeywords.size(); ++i) {
    // Compared exactly, so case matters.
    if (kDestinationKeywords[i] == keyword) return static_cast<std::int32_t>(i);
  }
  pdfw_report(ctx, kWriterErrArgument, "unknown destination {0:s}", keyword);
  return fallback;
}

// Only kind and rectangle are set here; callers fill in target, page and destination, and
// pdfw_append_annotation fills in the border.
WriterAnnotation MakeRecord(std::int32_t kind, float llx, float lly, float urx, float ury) {
  WriterAnnotation record;
  record.kind = kind;
  record.rect = {llx, lly, urx, ury};
  return record;
}

std::string Format(PdfWriter* ctx, std::string_view format, long long number) {
  // One integer is formatted into a stack buffer of kFormatBufferSize, and the length that
  // pdfw_vformat returns is copied.
  char buffer[kFormatBufferSize];
  const FormatArg args[] = {FormatArg(number)};
  return std::string(buffer, pdfw_vformat(ctx, buffer, format, args));
}

long long AbsoluteNumber(const PdfWriter* ctx, std::int32_t n) {
  // Records hold the context's own numbers; adding the base gives the file's number, e.g. base 100
  // and n 5 give 105.
  return static_cast<long long>(ctx->objectBase) + n;
}

// A URI or file name: escaped as a literal, or as the hex of its encrypted
// bytes in an encrypted document. `hexTail` follows the hex form.
void PutTarget(PdfWriter* ctx, const WriterAnnotation& record, const char* hexTail) {
  // Encrypted strings go out as hex, encrypted for the annotation's own object number with
  // generation 0; hexTail closes the hex string and may add a space.
  if (pdfw_encrypts_strings(ctx)) {
    pdfw_putc(ctx, '<');
    pdfw_put_hex_text(ctx, record.objectNumber, 0, record.target.c_str());
    pdfw_puts(ctx, hexTail);
    return;
  }
  pdfw_put_literal(ctx, reinterpret_cast<const std::uint8_t*>(record.target.data()),
                   record.target.size());
}

void PutFileEntry(PdfWriter* ctx, const WriterAnnotation& record) {
  pdfw_puts(ctx, "/F");
  PutTarget(ctx, record, ">");
  pdfw_putc(ctx, ' ');
}

void PutUriAction(PdfWriter* ctx, const WriterAnnotation& record) {
  pdfw_puts(ctx, "/A<</S/URI/URI");
  PutTarget(ctx, record, "> ");
  pdfw_puts(ctx, ">> ");
}

void PutBorder(PdfWriter* ctx, const WriterBorder& border) {
  // A border equal to the default adds no /BS, /Border or /C entries.
  if (border == WriterBorder{}) return;
  pdfw_puts(ctx, "/BS");
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Type/Border ");
  // The width goes into /BS too: readers take /BS over /Border, and without
  // /W they draw a frame of width 1 around a link meant to be invisible.
  pdfw_printf(ctx, "/W %f ", border.width);
  // Style 1 is dashed; its /D array is written even when both lengths are 0.
  if (border.style == 1) {
    pdfw_printf(ctx, "/S/%s ", "D");
    pdfw_printf(ctx, "/D[%f %f] ", border.dashOn, border.dashOff);
  }
  pdfw_puts(ctx, ">> ");
  pdfw_printf(ctx, "/Border[0 0 %f", border.width);
  // In /Border the dash array follows only when at least one length is nonzero.
  if (border.style == 1 && (border.dashOn != 0 || border.dashOff != 0)) {
    pdfw_printf(ctx, "[%f %f]", border.dashOn, border.dashOff);
  }
  pdfw_puts(ctx, "] ");
  pdfw_printf(ctx, "/C[%f %f %f] ", border.color[0], border.color[1], border.color[2]);
}

void PutRect(PdfWriter* ctx, const WriterAnnotation& record) {
  const auto& r = record.rect;
  pdfw_printf(ctx, "/Rect[%f %f %f %f] ", r[0], r[1], r[2], r[3]);
}

void WriteAnnotation(PdfWriter* ctx, WriterAnnotation& record) {
  // The number given when the page's /Annots was written is passed in, so the object lands where
  // the page refers to it.
  record.objectNumber = pdfw_begin_object(ctx, record.objectNumber);
  pdfw_puts(ctx, " <<");
  const auto view = static_cast<std::size_t>(record.destination);
  // A destination outside the view tables counts as having no view.
  const bool hasView = record.destination >= 0 && view < kLocalViews.size();
  switch (record.kind) {
    case kWriterLinkLocal: {
      pdfw_puts(ctx, "/Subtype/Link ");
      PutRect(ctx, record);
      PutBorder(ctx, record.border);
      // A local link with no valid view, or whose page resolves to 0, gets no /Dest.
      const std::int32_t target = hasView ? pdfw_link_target_object(ctx, record.page) : 0;
      if (target > 0) {
        const std::int32_t generation =
            pdfw_road(*ctx).LinkPageGeneration(*ctx, std::max(record.page, 1));
        pdfw_printf(ctx, "/Dest[%ld %ld R ", static_cast<long long>(target), generation);
        pdfw_puts(ctx, kLocalViews[view]);
        pdfw_puts(ctx, "] ");
      }
      break;
    }
    case kWriterLinkFile:
      PutRect(ctx, record);
      PutBorder(ctx, record.border);
      pdfw_puts(ctx, "/A");
      pdfw_puts(ctx, " <<");
      pdfw_puts(ctx, "/Type/Action/S/GoToR ");
      // Remote pages count from 0, e.g. page 3 gives /D[2 ...].
      pdfw_printf(ctx, "/D[%d ", record.page - 1);
      // A view out of range falls back to the fit-page view.
      pdfw_puts(ctx, hasView ? kRemoteViews[view] : kRemoteViews[kDestFitPage]);
      pdfw_puts(ctx, "] ");
      pdfw_puts(ctx, "/F");
      pdfw_puts(ctx, " <<");
      pdfw_puts(ctx, "/Type/FileSpec ");
      PutFileEntry(ctx, record);
      PutUriAction(ctx, record);
      pdfw_puts(ctx, ">> ");
      pdfw_puts(ctx, ">> ");
      pdfw_puts(ctx, "/Subtype/Link ");
      break;
    case kWriterLinkWeb:
      PutRect(ctx, record);
      PutBorder(ctx, record.border);
      PutUriAction(ctx, record);
      pdfw_puts(ctx, "/Subtype /Link ");
      break;
    case kWriterLinkLaunch:
      PutRect(ctx, record);
      PutBorder(ctx, record.border);
      pdfw_puts(ctx, "/A");
      pdfw_puts(ctx, " <<");
      pdfw_puts(ctx, "/Type /Action /S /Launch ");
      pdfw_puts(ctx, "/F");
      pdfw_puts(ctx, " <<");
      pdfw_puts(ctx, "/Type /FileSpec ");
      PutFileEntry(ctx, record);
      pdfw_puts(ctx, ">> ");
      pdfw_puts(ctx, ">> ");
      pdfw_puts(ctx, "/Subtype /Link ");
      break;
    default:
      // An unknown kind is reported, but the object is still closed as an annotation dictionary.
      pdfw_report(ctx, kWriterErrInternal, "unknown link kind {0:d}", record.kind);
      break;
  }
  pdfw_puts(ctx, "/Type /Annot ");
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");
}

// " n 0 R" per record, each with a new object number.
std::string NewReferences(PdfWriter* ctx) {
  std::string references;
  for (WriterAnnotation& record : ctx->annotations) {
    // Each call renumbers every record; the last numbering before pdfw_write_annotations decides
    // the numbers the objects are written under.
    record.objectNumber = pdfw_alloc_object(ctx);
    references += Format(ctx, " %ld 0 R ", AbsoluteNumber(ctx, record.objectNumber));
  }
  return references;
}

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// The elements of the array object a reference names, between its
// brackets, as the page (an object's text) is to hold them: an inline
// annotation's strings encrypted for the page. Nothing when the object is
// no array that closes.
std::optional<std::string> ReferencedArrayInner(PdfWriter* ctx, const EditedText& page,
                                                Index value) {
  // page[value] is a reference; its object is read through the road only when its number is
  // positive.
  const std::int32_t number = ReferencedNumber(page[value]);
  const std::optional<EditedText> object =
      number > 0 ? pdfw_road(*ctx).InputObjectText(*ctx, number) : std::nullopt;
  if (!object) return std::nullopt;
  const Index array = object->Reading().Root();
  // The object must be an array that is read to its end; otherwise the caller keeps the reference.
  if (array == kNone || !(*object)[array].object.IsArray() ||
      !object->Reading().ReadsWhole(array)) {
    return std::nullopt;
  }
  const auto pageNumber = static_cast<std::int32_t>(page.Reading().ObjectNumber());
  // Strings are encrypted again, from the array object as owner to the page, because they now sit
  // in the page object.
  const std::string elements =
      pdfw_text_for_object(ctx, *object, array, pdfw_input_string_owner(ctx, number),
                           pdfw_input_string_owner(ctx, pageNumber));
  if (elements.size() < 2) return std::nullopt;
  return elements.substr(1, elements.size() - 2);  // a closed array's brackets
}

void MergeAnnots(PdfWriter* ctx, EditedText& page, bool raw) {
  // With no records the page is left unchanged.
  if (ctx->annotations.empty()) return;
  const Index dict = page.Dictionary();
  const Index value = page.Find(dict, "Annots");
  if (value == kNone) {
    // Without /Annots, a new entry goes just before the dictionary's closing >>.
    const std::size_t close = page.Reading().DictionaryClose(dict);
    if (close == PdfTextReading::kNowhere) {
      pdfw_report(ctx, kWriterErrInternal, "page dictionary without an end");
      return;
    }
    page.InsertOpaque(close, " /Annots [" + NewReferences(ctx) + "] ");
    return;
  }
  const PdfObject& annots = page[value].object;
  if (annots.IsRef()) {
    // The page copied from the input names its array: the array's elements
    // are written in its place.
    std::optional<std::string> inner;
    // Only the raw road inlines the referenced array; otherwise, or when it cannot be read, the
    // reference's own text is kept as the first element, ahead of the new references.
    if (raw) inner = ReferencedArrayInner(ctx, page, value);
    const std::string elements =
        inner ? std::move(*inner) : std::string(page.ValueText(value)) + " ";
    page.Replace(value, "[ " + elements + NewReferences(ctx) + "] ");
    return;
  }
  if (!annots.IsArray()) {
    // Neither an array nor a reference: an array of the new links takes the
    // place of a bare value (a null); anything else is left alone.
    if (!annots.IsNull() && !annots.IsNum() && !annots.IsBool() && !annots.IsCommand()) {
      // A string, name or dictionary is reported and kept, and this call numbers no records.
      pdfw_report(ctx, kWriterErrInternal, "/Annots is neither an array nor a reference");
      return;
    }
    page.Replace(value, "[" + NewReferences(ctx) + "] ");
    return;
  }
  // An array without its closing bracket is left as it is, and no records are numbered.
  if (!page[value].closed) return;
  // New references go just before the closing bracket at end - 1, after the existing elements.
  page.InsertOpaque(page[value].end - 1, NewReferences(ctx));
}

void MergeAnnotsText(PdfWriter* ctx, std::string& pageText, bool raw) {
  // The text moves into an EditedText and back, so the caller's string receives the edits.
  EditedText page(std::move(pageText));
  MergeAnnots(ctx, page, raw);
  pageText = std::move(page).Take();
}

}  // namespace

void pdfw_add_weblink(PdfWriter* ctx, float llx, float lly, float urx, float ury, const char* uri) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopePage, "pdfw_add_weblink");
  // Null and empty addresses are both refused.
  if (uri == nullptr || *uri == '\0') {
    pdfw_report(ctx, kWriterErrArgument, "web link without an address");
    return;
  }
  WriterAnnotation record = MakeRecord(kWriterLinkWeb, llx, lly, urx, ury);
  record.target = uri;
  pdfw_append_annotation(ctx, std::move(record));
}

void pdfw_add_locallink(PdfWriter* ctx, float llx, float lly, float urx, float ury,
                        std::int32_t page, const char* destination) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopePage, "pdfw_add_locallink");
  WriterAnnotation record = MakeRecord(kWriterLinkLocal, llx, lly, urx, ury);
  // Pages below 1 become 1.
  record.page = page < 1 ? 1 : page;
  record.destination = DestinationOf(ctx, destination, kDestRetain);
  pdfw_append_annotation(ctx, std::move(record));
}

void pdfw_add_file_link(PdfWriter* ctx, float llx, float lly, float urx, float ury,
                        const char* fileName, std::int32_t page, const char* destination) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopePage, "pdfw_add_file_link");
  // Only null is refused; an empty name is accepted.
  if (fileName == nullptr) {
    pdfw_report(ctx, kWriterErrArgument, "file link without a file name");
    return;
  }
  WriterAnnotation record = MakeRecord(kWriterLinkFile, llx, lly, urx, ury);
  record.target = fileName;
  record.page = page < 1 ? 1 : page;
  record.destination = DestinationOf(ctx, destination, kDestFitPage);
  pdfw_append_annotation(ctx, std::move(record));
}

void pdfw_add_launch_link(PdfWriter* ctx, float llx, float lly, float urx, float ury,
                          const char* fileName) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopePage, "pdfw_add_launch_link");
  if (fileName == nullptr) {
    pdfw_report(ctx, kWriterErrArgument, "launch link without a file name");
    return;
  }
  WriterAnnotation record = MakeRecord(kWriterLinkLaunch, llx, lly, urx, ury);
  record.target = fileName;
  pdfw_append_annotation(ctx, std::move(record));
}

void pdfw_set_border_style(PdfWriter* ctx, const char* style, float width) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeDocument | kScopePage, "pdfw_set_border_style");
  // A null style means solid.
  if (style == nullptr || std::strcmp(style, "solid") == 0) {
    ctx->border.style = 0;
  } else if (std::strcmp(style, "dashed") == 0) {
    ctx->border.style = 1;
  } else {
    // An unknown style is reported, and the previous style stays.
    pdfw_report(ctx, kWriterErrArgument, "unknown border style {0:s}", style);
  }
  // A negative width is reported but still stored.
  if (width < 0) pdfw_report(ctx, kWriterErrArgument, "negative border width {0:f}", width);
  ctx->border.width = width;
}

const WriterBorder& pdfw_border(const PdfWriter* ctx) { return ctx->border; }

const std::vector<WriterAnnotation>& pdfw_annotations(const PdfWriter* ctx) {
  return ctx->annotations;
}

void pdfw_append_annotation(PdfWriter* ctx, WriterAnnotation record) {
  // The border is copied when the link is added, so pdfw_set_border_style affects only links added
  // after it.
  record.border = ctx->border;
  ctx->annotations.push_back(std::move(record));
}

void pdfw_clear_annotations(PdfWriter* ctx) { ctx->annotations.clear(); }

void pdfw_write_annots_entry(PdfWriter* ctx, std::string& pageText) {
  if (ctx->annotations.empty()) return;
  // For a page written fresh: numbered the same way as NewReferences, but without the leading
  // space.
  pageText += "/Annots[";
  for (WriterAnnotation& record : ctx->annotations) {
    record.objectNumber = pdfw_alloc_object(ctx);
    pageText += Format(ctx, "%ld 0 R ", AbsoluteNumber(ctx, record.objectNumber));
  }
  pageText += "] ";
}

void pdfw_merge_annots(PdfWriter* ctx, std::string& pageText) {
  MergeAnnotsText(ctx, pageText, false);
}

std::string pdfw_number_annotations(PdfWriter* ctx) { return NewReferences(ctx); }

void pdfw_merge_annots_raw(PdfWriter* ctx, std::string& pageText) {
  MergeAnnotsText(ctx, pageText, true);
}

void pdfw_merge_annots_raw(PdfWriter* ctx, EditedText& page) { MergeAnnots(ctx, page, true); }

void pdfw_write_annotations(PdfWriter* ctx) {
  for (WriterAnnotation& record : ctx->annotations) WriteAnnotation(ctx, record);
}

void pdfw_free_annotations(PdfWriter* ctx) { ctx->annotations = {}; }

std::int32_t pdfw_link_target_object(PdfWriter* ctx, std::int32_t page) {
  // Pages below 1 are taken as 1.
  if (page < 1) page = 1;
  if (page > kMaxLinkTargetPage) {
    pdfw_report(ctx, kWriterErrArgument, "link to page {0:d}", page);
    return 0;
  }
  // On the raw road the list holds the file's page objects by position from 0, used as they are
  // with no base added.
  if (const std::vector<std::int32_t>* pages = pdfw_road(*ctx).LinkPageObjects()) {
    // A raw update rewrites the file's own pages: a link names the page object.
    const auto row = static_cast<std::size_t>(page - 1);
    if (row < pages->size()) return (*pages)[row];
    pdfw_report(ctx, kWriterErrArgument, "link to page {0:d} of {1:d}", page,
                static_cast<int>(pages->size()));
    return 0;
  }
  const auto index = static_cast<std::size_t>(page);
  // Here the table is indexed by the page number itself, not page - 1, and bounded by pageCount.
  if (pdfw_road(*ctx).LinkPagesHeld()) {
    // An update's page table holds every page of the parsed file (its
    // number less the base) and the pages it added so far.
    if (page > ctx->pageCount || index >= ctx->pageObjects.size()) {
      pdfw_report(ctx, kWriterErrArgument, "link to page {0:d}, beyond the last", page);
      return 0;
    }
    return static_cast<std::int32_t>(AbsoluteNumber(ctx, ctx->pageObjects[index]));
  }
  if (index >= ctx->pageObjects.size()) {
    // The table grows to at least 16 and doubles until it is past the index, with new rows set to
    // -1: e.g. size 0 and page 40 go 16, 32, then 64.
    std::size_t capacity = std::max<std::size_t>(ctx->pageObjects.size(), 16);
    while (capacity <= index) capacity *= 2;
    ctx->pageObjects.resize(capacity, -1);
  }
  // Not written yet: the page will be written under this number. The table
  // holds the context's own numbers, as the pages put there do.
  if (ctx->pageObjects[index] <= 0) ctx->pageObjects[index] = pdfw_alloc_object(ctx);
  return static_cast<std::int32_t>(AbsoluteNumber(ctx, ctx->pageObjects[index]));
}

}  // namespace tv
