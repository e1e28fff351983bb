/*
 * Builds the pages of a new document and adds this writer's procedure sets to the resources of
 * existing pages. pdfw_begin_page checks the size, gives the page a row in the page table, resets
 * the per-page state in the PdfWriter context and opens the first content stream. pdfw_end_page
 * closes the drawing and builds the page object's text, which is kept in pendingPages rather than
 * written. It then writes the annotations and the resources object. The merge functions edit
 * resource texts that already exist: a missing, array, name, null or indirect /ProcSet each gets
 * the open page's missing names. They read the same procedure-set bits that pdfw_end_page writes.
 */
#include "engine/writer/PageObjects.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterRoad.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

struct ProcSetName {
  std::int32_t bit;
  std::string_view name;
};
// The array order fixes the order in which names are written, so flags 9 (ImageB and Text) give
// "/ImageB/Text".
constexpr std::array<ProcSetName, 4> kProcSetNames = {{{kProcSetBitImageB, "/ImageB"},
                                                       {kProcSetBitImageC, "/ImageC"},
                                                       {kProcSetBitImageI, "/ImageI"},
                                                       {kProcSetBitText, "/Text"}}};

// Page sizes a PDF 1.2 reader accepts.
constexpr float kMinPageSize12 = 72;
// PDF 1.2 accepts 72 to 3240 points; a size outside that range is reported as needing a newer
// level, not as a range error.
constexpr float kMaxPageSize12 = 3240;

// Six digits after the point, as "%f" prints them, whatever the locale.
void AppendFixed(std::string& text, double value) {
  // NaN and infinities print as 0. The 400 bytes hold any finite double in fixed form, since the
  // largest has 309 integer digits plus sign, point and six decimals.
  if (!std::isfinite(value)) value = 0;
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  text.append(digits, result.ptr);
}

void AppendNumber(std::string& text, long long value) {
  // 24 bytes hold any long long, including its sign.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, result.ptr);
}

// "/Key[llx lly urx ury] " unless all four are 0; an empty or inverted box is
// reported and written all the same.
void AppendPageBox(PdfWriter* ctx, std::string& text, std::string_view key,
                   const WriterPageBox& box) {
  const auto& v = box.values;
  // A box of all zeros counts as unset, and nothing is written for it.
  if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0) return;
  // An empty or inverted box (urx ≤ llx or ury ≤ lly) is only reported; it is still appended
  // below.
  if (v[2] <= v[0] || v[3] <= v[1]) {
    pdfw_report(ctx, kWriterErrArgument, "page box {0:s} is empty or inverted",
                std::string(key).c_str());
  }
  text += key;
  text += '[';
  for (std::size_t i = 0; i < 4; ++i) {
    AppendFixed(text, v[i]);
    // Each value is followed by a blank except the last, which gets "]", for example
    // "/CropBox[0.000000 0.000000 612.000000 792.000000] ".
    text += i < 3 ? ' ' : ']';
  }
  text += ' ';
}

void CheckPageSize(PdfWriter* ctx, float width, float height) {
  // Written as !(x > 0) so that NaN is reported along with zero and negative sizes; checking goes
  // on afterwards.
  if (!(width > 0) || !(height > 0)) {
    pdfw_report(ctx, kWriterErrArgument, "page size {0:f} x {1:f}", width, height);
  }
  const auto outside = [](float value, float low, float high) {
    return value < low || value > high;
  };
  // Levels 13 and above use 3 to 14400 points, and level 12 uses 72 to 3240; lower levels get no
  // range check.
  if (ctx->version >= 13) {
    if (outside(width, kMinPageSize, kMaxPageSize) || outside(height, kMinPageSize, kMaxPageSize)) {
      pdfw_report(ctx, kWriterErrRange, "page size {0:f} x {1:f} out of range", width, height);
    }
  } else if (ctx->version == 12) {
    if (outside(width, kMinPageSize12, kMaxPageSize12) ||
        outside(height, kMinPageSize12, kMaxPageSize12)) {
      pdfw_report(ctx, kWriterErrNesting, "page size {0:f} x {1:f} needs a newer PDF level", width,
                  height);
    }
  }
}

// Truncated towards zero, saturated at the 32-bit range.
std::int32_t FrameSize(float value) {
  // NaN fails the comparison as well and is mapped to 0, while values below the range give
  // INT32_MIN. For example, 612.9 gives 612, -3.7 gives -3 and 3e9 gives INT32_MAX.
  if (!(value > -2147483648.0f)) return std::isnan(value) ? 0 : INT32_MIN;
  if (value >= 2147483647.0f) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

// Registers the page in the page table, inserted or appended.
void RegisterPage(PdfWriter* ctx) {
  // pageCount is raised first, and the table grows until row pageCount+1 also exists. For example,
  // size 16 with pageCount 15 grows the table to 32.
  ++ctx->pageCount;
  while (static_cast<std::size_t>(ctx->pageCount) + 1 >= ctx->pageObjects.size()) {
    pdfw_grow_page_table(ctx);
  }
  auto& table = ctx->pageObjects;
  const auto count = static_cast<std::size_t>(ctx->pageCount);
  // The row at the new count already holds a number reserved by a link, so that number is kept and
  // none is allocated.
  if (table[count] != -1) return;  // numbered already: a link points at it
  if (ctx->insertPosition > 0) {
    const auto position = static_cast<std::size_t>(ctx->insertPosition);
    // An insert shifts the rows from position onwards up by one. For example, inserting at 2 with
    // count 4 moves row 3 to 4 and row 2 to 3, and row 2 gets the new number.
    for (std::size_t i = count; i > position; --i) table[i] = table[i - 1];
    table[position] = pdfw_alloc_object(ctx);
  } else {
    table[count] = pdfw_alloc_object(ctx);
  }
}

// For flags 10 this gives "/ProcSet[/PDF /ImageC/Text] ".
std::string ProcSetText(std::int32_t flags) {
  std::string text = "/ProcSet[/PDF ";
  for (const ProcSetName& name : kProcSetNames) {
    if (flags & name.bit) text += name.name;
  }
  text += "] ";
  return text;
}

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// The names of the set bits that the value does not hold: an array's
// elements, or the one name it is.
std::string MissingNames(std::int32_t flags, const EditedText& text, Index sets) {
  std::string names;
  for (const ProcSetName& name : kProcSetNames) {
    if ((flags & name.bit) == 0) continue;
    // The leading "/" is dropped because IsName compares without it.
    const std::string_view wanted = std::string_view(name.name).substr(1);
    // The value itself may be the single name, so it is checked before the array's elements.
    bool held = text[sets].object.IsName(wanted);
    for (Index item = text.Reading().FirstIn(sets); item != kNone && !held;
         item = text.Reading().NextIn(sets, item)) {
      held = text[item].object.IsName(wanted);
    }
    // Only names not found are collected, run together with no blanks, for example "/ImageB/Text".
    if (!held) names += name.name;
  }
  return names;
}

// Adds the missing names before the "]" of the array, the text's value.
void MergeProcSetArray(PdfWriter* ctx, EditedText& text) {
  const Index array = text.Reading().Root();
  // Only a closed array is edited; end - 1 is the position of its "]", and anything else is left
  // as it is.
  if (array == kNone || !text[array].object.IsArray() || !text[array].closed) return;
  text.InsertOpaque(text[array].end - 1, MissingNames(pdfw_page_procset_flags(ctx), text, array));
}

// An indirect /ProcSet array, the reference `value`: read from the parsed
// file, written again with the names added, listed as rewritten.
void RewriteProcSetObject(PdfWriter* ctx, const EditedText& resources, Index value) {
  // A number of 0 or below reads nothing and falls to the report below.
  const std::int32_t number = ReferencedNumber(resources[value]);
  std::optional<EditedText> object =
      number > 0 ? pdfw_road(*ctx).InputObjectText(*ctx, number) : std::nullopt;
  if (!object) {
    pdfw_report(ctx, kWriterErrIO, "the /ProcSet array object cannot be read");
    return;
  }
  // The number must have a row among the parsed offsets before the object can be written again
  // under it.
  if (number >= static_cast<std::int64_t>(ctx->target.parsedOffsets.size())) {
    pdfw_report(ctx, kWriterErrIO, "the /ProcSet array object has no usable number");
    return;
  }
  MergeProcSetArray(ctx, *object);
  std::string text = std::move(*object).Take();
  text += ' ';
  // The array is rewritten under its own number, so the reference in the resources text stays
  // unchanged.
  pdfw_write_again(ctx, number, RewrittenKind::kProcSet, std::move(text));
}

// The same array read through the update's input reader: its elements with
// the missing names take the reference's place, so that the shared object
// stays as it is.
void InlineProcSetObject(PdfWriter* ctx, EditedText& resources, Index value) {
  const std::int32_t number = ReferencedNumber(resources[value]);
  std::optional<WriterInputObject> object;
  // The input reader is optional; without it, or with no number, the fallback array below is used.
  if (number > 0 && ctx->target.readInputObject) {
    object =
        ctx->target.readInputObject(number, ctx->output->objectNumber, ctx->output->generation);
  }
  // When the object is missing or is not an array, "[/PDF ] " is used. Either way, the reference
  // is replaced by the array text and the shared object is never touched.
  EditedText array(object && object->text.starts_with("[") ? object->text : "[/PDF ] ");
  MergeProcSetArray(ctx, array);
  resources.Replace(value, array.Text());
}

}  // namespace

// Row 0 is unused, and -1 marks a page without a number.
std::span<const std::int32_t> pdfw_page_table(const PdfWriter* ctx) { return ctx->pageObjects; }

const std::vector<PendingPageText>& pdfw_pending_pages(const PdfWriter* ctx) {
  return ctx->pendingPages;
}

void pdfw_grow_page_table(PdfWriter* ctx) {
  // The table at least doubles, with a minimum of 16 rows, and the new rows start at -1.
  ctx->pageObjects.resize(std::max<std::size_t>(ctx->pageObjects.size() * 2, 16), -1);
}

void pdfw_begin_page(PdfWriter* ctx, float width, float height, std::int32_t insertPosition) {
  if (!pdfw_is_context(ctx)) return;
  WriterRoad& road = pdfw_road(*ctx);
  if (!road.MayBeginPage(*ctx)) return;
  pdfw_check_scope(ctx, kScopeDocument, "pdfw_begin_page");
  // A page still open ends first: its content stream must not run on.
  if (pdfw_scope(ctx) & (kScopePage | kScopePath)) pdfw_end_page(ctx);
  CheckPageSize(ctx, width, height);

  // The position must be set before RegisterPage, which reads it to choose between inserting and
  // appending.
  ctx->insertPosition = road.NewPagePosition(*ctx, insertPosition);
  RegisterPage(ctx);
  road.PageRegistered(*ctx);

  ctx->pageX = 0;
  ctx->pageY = 0;
  ctx->pageWidth = FrameSize(width);
  ctx->pageHeight = FrameSize(height);
  // Stamps are placed upright on a new page, whatever page came before.
  ctx->pageRotation = 0;
  // -1 means no /Thumb entry is written when the page ends.
  ctx->thumbnailObject = -1;
  // Cleared so that /Contents lists only this page's streams.
  ctx->contentStreams.clear();
  ctx->contentLayers.clear();
  ctx->streamOpen = false;
  pdfw_clear_page_image_procsets(ctx);
  pdfw_set_scope(ctx, kScopePage);
  // Links, text, graphics and colour state, the procedure sets and boxes.
  pdfw_begin_page_state(ctx);
  // The box keeps the float size for /MediaBox, while the frame above holds it truncated to whole
  // points.
  ctx->pageBoxWidth = width;
  ctx->pageBoxHeight = height;
  // The stream is opened last, once the scope is page and the page state is fresh.
  pdfw_begin_stream(ctx);
}

bool pdfw_close_page_drawing(PdfWriter* ctx, const char* caller) {
  // A path left open ends with the page; its operators stay unpainted.
  while (pdfw_scope(ctx) == kScopePath && ctx->scopeDepth > 0) pdfw_end_path(ctx);
  if ((pdfw_scope(ctx) & kScopePage) == 0) {
    pdfw_check_scope(ctx, kScopePage, caller);
    return false;
  }
  // Open saves are only reported; the page still ends.
  if (ctx->graphicsLevel > 0) {
    pdfw_report(ctx, kWriterErrNesting, "{0:d} graphics-state saves left open at page end",
                ctx->graphicsLevel);
  }
  pdfw_end_stream(ctx);
  pdfw_end_page_state(ctx);
  return true;
}

void pdfw_end_page(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return;
  if (!pdfw_road(*ctx).MayEndPage(*ctx)) return;
  // With no page open, ending one again would write the last page twice and
  // count it twice in the page tree.
  if (!pdfw_close_page_drawing(ctx, "pdfw_end_page")) return;

  const long long base = ctx->objectBase;
  // The slot is the row RegisterPage filled: the insert position when inserting, otherwise
  // pageCount. A slot past the table gives -1.
  const std::size_t slot = static_cast<std::size_t>(
      ctx->insertPosition > 0 ? ctx->insertPosition : std::max(ctx->pageCount, 0));
  const std::int32_t pageObject = slot < ctx->pageObjects.size() ? ctx->pageObjects[slot] : -1;
  const std::int32_t parent = ctx->insertPosition > 0 ? pdfw_page_parent(ctx, ctx->insertPosition)
                                                      : pdfw_next_page_parent(ctx);

  std::string text;
  // Context-local numbers become file numbers by adding objectBase. For example, base 100 and page
  // 3 give "103 0 obj  <<".
  AppendNumber(text, base + pageObject);
  text += " 0 obj  <<";
  // Five blanks after the number: an update that adds pages writes a longer
  // number over it in place.
  text += "/Parent ";
  AppendNumber(text, base + parent);
  text += "     0 R ";
  text += "/MediaBox[0 0 ";
  AppendFixed(text, ctx->pageBoxWidth);
  text += ' ';
  AppendFixed(text, ctx->pageBoxHeight);
  text += "] ";
  AppendPageBox(ctx, text, "/CropBox", ctx->cropBox);
  AppendPageBox(ctx, text, "/BleedBox", ctx->bleedBox);
  AppendPageBox(ctx, text, "/TrimBox", ctx->trimBox);
  AppendPageBox(ctx, text, "/ArtBox", ctx->artBox);
  text += "/Type /Page ";
  // Only 90, 180 and 270 produce /Rotate; any other value writes no entry.
  if (ctx->newPageRotation == 90 || ctx->newPageRotation == 180 || ctx->newPageRotation == 270) {
    text += "/Rotate ";
    AppendNumber(text, ctx->newPageRotation);
    text += ' ';
  }
  // /Dur is written only for a positive duration.
  if (ctx->transitionDuration > 0) {
    text += "/Dur ";
    AppendFixed(text, ctx->transitionDuration);
    text += ' ';
  }
  pdfw_write_transition(ctx, text);
  text += "/Contents[";
  // The streams are listed in the order they were begun.
  for (std::int32_t stream : ctx->contentStreams) {
    AppendNumber(text, base + stream);
    text += " 0 R ";
  }
  text += "] ";
  // The resources number is allocated here, after the streams and before the annotations. Its
  // object is written below.
  ctx->resourcesObject = pdfw_alloc_object(ctx);
  text += "/Resources ";
  AppendNumber(text, base + ctx->resourcesObject);
  text += " 0 R ";
  if (ctx->thumbnailObject != -1) {
    text += "/Thumb ";
    AppendNumber(text, base + ctx->thumbnailObject);
    text += " 0 R ";
  }
  pdfw_write_annots_entry(ctx, text);
  text += ">> endobj ";
  // The page text is kept, under its file number, until the document's end and is not written now.
  ctx->pendingPages.push_back(
      PendingPageText{static_cast<std::int32_t>(base + pageObject), std::move(text)});

  pdfw_write_annotations(ctx);

  // Beginning the object records its offset before the dictionary text follows.
  pdfw_begin_object(ctx, ctx->resourcesObject);
  pdfw_puts(ctx, " <<");
  pdfw_write_xobject_resources(ctx);
  pdfw_write_procset(ctx);
  pdfw_write_colorspace_resources(ctx);
  pdfw_write_pattern_resources(ctx);
  pdfw_write_font_resources(ctx);
  pdfw_puts(ctx, ">> ");
  pdfw_puts(ctx, "endobj ");

  pdfw_clear_annotations(ctx);
  pdfw_clear_page_image_procsets(ctx);
  ctx->pageUsesText = false;
  // Reset so that the next page appends unless an insert position is given again.
  ctx->insertPosition = 0;
  pdfw_road(*ctx).PageEnded(*ctx);
  pdfw_set_scope(ctx, kScopeDocument);
  // When bit 0 of outputMode is set, the output is flushed after each page.
  if (ctx->outputMode & 0x01) pdfw_flush(ctx);
}

std::int32_t pdfw_page_procset_flags(const PdfWriter* ctx) {
  // The image bits, plus the Text bit when the page drew text.
  return pdfw_page_image_procsets(ctx) | (ctx->pageUsesText ? kProcSetBitText : 0);
}

std::int32_t pdfw_page_resources_object(const PdfWriter* ctx) { return ctx->resourcesObject; }

void pdfw_write_procset(PdfWriter* ctx) {
  pdfw_puts(ctx, ProcSetText(pdfw_page_procset_flags(ctx)));
}

void pdfw_merge_procset(PdfWriter* ctx, EditedText& resources) {
  const std::int32_t flags = pdfw_page_procset_flags(ctx);
  const Index dict = resources.Dictionary();
  if (dict == kNone) return;
  const Index value = resources.Find(dict, "ProcSet");
  std::string names;
  for (const ProcSetName& name : kProcSetNames) {
    if (flags & name.bit) names += name.name;
  }
  // With no /ProcSet entry, a whole array with every flagged name is added at the dictionary's
  // end.
  if (value == kNone) {
    resources.InsertEntries(dict, resources.Reading().DictionaryOpenEnd(dict),
                            "/ProcSet[/PDF " + names + "] ");
    return;
  }
  const PdfObject& sets = resources[value].object;
  if (sets.IsRef()) {
    // The road chooses between copying the array inline and rewriting the shared object.
    if (pdfw_road(*ctx).CopiesSharedInputObjects()) {
      InlineProcSetObject(ctx, resources, value);
    } else {
      RewriteProcSetObject(ctx, resources, value);
    }
  } else if (sets.IsArray()) {
    // An array that is not closed is left unchanged.
    if (resources[value].closed) {
      resources.InsertOpaque(resources[value].end - 1, MissingNames(flags, resources, value));
    }
  } else if (sets.IsName()) {
    // A single name becomes an array of it and the missing names.
    const std::string array = "[" + std::string(resources.ValueText(value)) +
                              MissingNames(flags, resources, value) + " ] ";
    resources.Replace(value, array);
  } else if (sets.IsNull()) {
    // A null names no set, as a missing entry: the array takes its place.
    resources.Replace(value, "[/PDF " + names + "]");
  }
}

void pdfw_merge_procset(PdfWriter* ctx, std::string& resources) {
  // The string is edited through an EditedText and the result comes back into the same string.
  EditAsText(resources, [ctx](EditedText& edited) { pdfw_merge_procset(ctx, edited); });
}

void pdfw_merge_procset_object(PdfWriter* ctx, std::string& objectText) {
  EditedText object(std::move(objectText));
  MergeProcSetArray(ctx, object);
  objectText = std::move(object).Take();
}

WriterPageFrame pdfw_page_frame(const PdfWriter* ctx) {
  return {ctx->pageX, ctx->pageY, ctx->pageWidth, ctx->pageHeight, ctx->pageRotation};
}

void pdfw_set_new_page_width(PdfWriter* ctx, std::int32_t width) {
  ctx->pageWidth = width;
  // The box size is taken from the whole-point value, so /MediaBox matches the frame.
  ctx->pageBoxWidth = static_cast<float>(width);
}

void pdfw_set_new_page_height(PdfWriter* ctx, std::int32_t height) {
  ctx->pageHeight = height;
  ctx->pageBoxHeight = static_cast<float>(height);
}

void pdfw_set_new_page_rotation(PdfWriter* ctx, std::int32_t rotation) {
  // Only pdfw_end_page reads this; unlike pageRotation, it is not reset when a page begins, so it
  // applies to every later page.
  ctx->newPageRotation = rotation;
}

}  // namespace tv
