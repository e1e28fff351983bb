/*
 * Keeps the writer's images: slots filled by the format importers, the XObject entries written for
 * them, and what each page draws. pdfw_open_image picks a free slot and either copies the record
 * of an identical earlier open or runs an importer, which writes the XObject through
 * pdfw_write_image_xobject. pdfw_place_image draws each strip with Do and marks its entry; at page
 * end the marked entries become the page's /XObject resources, written fresh or merged into
 * existing ones, and references into input objects are held until pdfw_write_xobject_merges
 * rewrites those objects. The table is created on first use.
 */
#include "engine/writer/images/ImageSlots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OperatorText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/ResourceText.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/images/ImageImporters.h"

namespace tv {

namespace {

// Scales closer to zero than this draw nothing visible.
constexpr float kSmallestScale = 0.000015f;

// Indexed by slot.filter, with the empty name for none; the range check where it is used keeps the
// index inside.
constexpr const char* kFilterNames[] = {
    "", "LZWDecode", "RunLengthDecode", "CCITTFaxDecode", "DCTDecode", "FlateDecode"};

WriterImageTable& Table(PdfWriter* ctx) {
  // First use creates the table with its initial slots and an empty XObject list.
  if (!ctx->images) {
    pdfw_images_init(ctx);
    pdfw_xobjects_reset(ctx);
  }
  return *ctx->images;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds ASCII capitals only, so "GIF" matches "gif"; all other bytes must be equal.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::int32_t TypeCode(std::string_view type) {
  if (EqualsNoCase(type, "tiff")) return kImageFileTiff;
  if (EqualsNoCase(type, "jpeg")) return kImageFileJpeg;
  if (EqualsNoCase(type, "gif")) return kImageFileGif;
  if (EqualsNoCase(type, "png")) return kImageFilePng;
  // 0 marks an unknown type, which pdfw_open_image reports.
  return 0;
}

std::int32_t FreeSlot(WriterImageTable& table) {
  for (std::size_t i = 0; i < table.slots.size(); ++i) {
    // A slot counts as taken only once its inUse is set, so an open that fails leaves it free.
    if (table.slots[i].inUse == 0) return static_cast<std::int32_t>(i);
  }
  const std::size_t first = table.slots.size();
  // When every slot is in use the table doubles, at least to the initial size, and the first new
  // slot is used: 8 used slots grow to 16 and slot 8 is returned.
  table.slots.resize(std::max(first * 2, kInitialImageSlots));
  return static_cast<std::int32_t>(first);
}

// What makes two opens the same image: the file, the page of a TIFF, and
// the option with the parameter it reads. The mask of "masked" is named by
// its XObject, since a handle may come to name another image.
WriterImageKey MakeKey(PdfWriter* ctx, std::int32_t type, const char* fileName,
                       std::string_view option, std::int32_t parameter) {
  // Options that read no parameter keep 0, so a differing parameter does not split one image into
  // two.
  WriterImageKey key{type, fileName, std::string(option), 0};
  if (option == "colorize" || option == "page") {
    key.parameter = parameter;
  } else if (option == "masked") {
    const WriterImageSlot* mask = pdfw_image_slot(ctx, parameter);
    // -1 for no mask, the mask's XObject entry when the handle is open, else -2 - handle: handle 3
    // not open gives -5, which matches neither of the others.
    key.parameter = parameter < 0 ? -1 : mask != nullptr ? mask->xobjectEntry : -2 - parameter;
  }
  return key;
}

std::int32_t Import(PdfWriter* ctx, std::int32_t type, std::int32_t slot, const char* fileName,
                    const char* option, std::int32_t parameter) {
  switch (type) {
    case kImageFilePng:
      return pdfw_open_png(ctx, slot, fileName, option, parameter);
    case kImageFileGif:
      return pdfw_open_gif(ctx, slot, fileName, option, parameter);
    case kImageFileTiff:
      return pdfw_open_tiff(ctx, slot, fileName, option, parameter);
    case kImageFileJpeg:
      return pdfw_open_jpeg(ctx, slot, fileName, option, parameter);
    default:
      return -1;
  }
}

void MarkUsedOnPage(WriterImageTable& table, std::int32_t entry) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= table.xobjects.size()) return;
  WriterXObjectEntry& row = table.xobjects[static_cast<std::size_t>(entry)];
  // The flag keeps usedOnPage free of duplicates when an image is drawn again.
  if ((row.flags & kXObjectUsedOnPage) != 0) return;
  row.flags |= kXObjectUsedOnPage;
  table.usedOnPage.push_back(entry);
}

// "/I<prefix><entry> <object> 0 R " for every image drawn on the page, in
// entry order; the marks are cleared.
std::vector<std::int32_t> TakeUsedEntries(PdfWriter* ctx) {
  WriterImageTable& table = Table(ctx);
  // Moved out and cleared so the next page starts empty; sorting gives the resources entry order
  // whatever the order of drawing.
  std::vector<std::int32_t> used = std::move(table.usedOnPage);
  table.usedOnPage.clear();
  std::sort(used.begin(), used.end());
  for (std::int32_t entry : used) {
    // Clearing the flag lets the entry be recorded again when a later page draws it.
    table.xobjects[static_cast<std::size_t>(entry)].flags &= ~kXObjectUsedOnPage;
  }
  return used;
}

// References are appended in the order given, each with the object number from the XObject list.
std::string EntryReferences(PdfWriter* ctx, const std::vector<std::int32_t>& entries) {
  std::string text;
  for (std::int32_t entry : entries) {
    pdfw_append_resource_reference(
        ctx, "/I", entry, ctx->images->xobjects[static_cast<std::size_t>(entry)].objectNumber,
        text);
  }
  return text;
}

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// kNoObject lets the caller fall back to replacing the value; kUnreadable makes the merge fail.
enum class ObjectMerge { kRecorded, kNoObject, kUnreadable };

// Records the page's images for the input's /XObject dictionary `number`.
ObjectMerge MergeIntoObject(PdfWriter* ctx, std::int32_t number,
                            const std::vector<std::int32_t>& used,
                            const WriterObjectLoader& loader) {
  WriterImageTable& table = Table(ctx);
  auto merge = table.merges.find(number);
  if (merge == table.merges.end()) {
    // The first time a dictionary object is met its text is loaded and checked: the same object
    // number, one dictionary read to its end, then endobj.
    std::optional<EditedText> text = loader ? loader(number) : std::nullopt;
    // No loader or no such object is not an error here; the caller decides.
    if (!text) return ObjectMerge::kNoObject;
    const Index dict = text->Dictionary();
    if (text->Reading().ObjectNumber() != number || dict == kNone ||
        !text->Reading().ReadsWhole(dict) ||
        text->Reading().After() != PdfTextReading::Follower::kEndobj) {
      pdfw_report(ctx, kWriterErrIO, "the page's XObject dictionary {0:d} cannot be read", number);
      return ObjectMerge::kUnreadable;
    }
    // The close of the dictionary is where pdfw_write_xobject_merges later inserts the references.
    const std::size_t close = text->Reading().DictionaryClose(dict);
    merge =
        table.merges.emplace(number, WriterXObjectMerge{std::move(*text).Take(), close, {}}).first;
  }
  std::vector<std::int32_t>& entries = merge->second.entries;
  for (std::int32_t entry : used) {
    // Pages that share the dictionary add each entry only once.
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) {
      entries.push_back(entry);
    }
  }
  return ObjectMerge::kRecorded;
}

void WriteColorKey(const WriterImageSlot& slot, PdfWriter* ctx) {
  const auto& k = slot.keyColor;
  // Each component's key is a range with equal ends, masking exactly that colour: index 5 gives
  // /Mask[5 5].
  switch (slot.colorSpace) {
    case kColorGray:
    case kColorIndexed:
      pdfw_printf(ctx, "/Mask[%d %d] ", k[0], k[0]);
      break;
    case kColorRgb:
      pdfw_printf(ctx, "/Mask[%d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2], k[2]);
      break;
    case kColorCmyk:
      pdfw_printf(ctx, "/Mask[%d %d %d %d %d %d %d %d] ", k[0], k[0], k[1], k[1], k[2], k[2], k[3],
                  k[3]);
      break;
    default:
      pdfw_report(ctx, kWriterErrArgument, "no colour key for colour space {0:d}", slot.colorSpace);
      break;
  }
}

void WriteColorSpace(PdfWriter* ctx, WriterImageSlot& slot, int first) {
  const std::int32_t space = slot.colorSpace;
  if (space == kColorIndexed) {
    // The palette object number is allocated only on the first write; WritePalette writes that
    // object.
    if (first != 0) slot.paletteObject = pdfw_alloc_object(ctx);
    pdfw_puts(ctx, "/ColorSpace[/Indexed/DeviceRGB ");
    // The highest index is the entry count minus 1: a 256-entry palette gives 255.
    pdfw_printf(ctx, "%d %ld 0 R] ", slot.paletteEntries - 1,
                static_cast<long long>(ctx->objectBase) + slot.paletteObject);
  } else if (space == kImageMaskSpace) {
    pdfw_puts(ctx, "/ImageMask true ");
  } else if (space < kImageTableSpaceBase) {
    pdfw_printf(ctx, "/ColorSpace/%s ", pdfw_colorspace_name(space));
  } else {
    const auto row = static_cast<std::size_t>(space - kImageTableSpaceBase);
    if (row >= ctx->colorSpaces.size()) {
      pdfw_report(ctx, kWriterErrInternal, "colour space {0:d} does not exist", space);
      return;
    }
    WriterColorSpace& colorSpace = ctx->colorSpaces[row];
    colorSpace.usedOnPage = 1;
    // A table space gets its object number once and is marked used on the page.
    if (colorSpace.objectNumber == 0) colorSpace.objectNumber = pdfw_alloc_object(ctx);
    pdfw_printf(ctx, "/ColorSpace %ld 0 R ",
                static_cast<long long>(ctx->objectBase) + colorSpace.objectNumber);
    // A spot colour's tint 1 is full ink: grey samples, 0 for black, are inverted.
    if (first != 0) slot.invert ^= 1;
  }
}

void WriteDecodeParms(PdfWriter* ctx, const WriterImageSlot& slot) {
  pdfw_printf(ctx, "/DecodeParms[%s<<", "");
  pdfw_puts(ctx, slot.decodeParms);
  const auto width = static_cast<std::int32_t>(slot.width);
  // Predictor parameters go only with Flate or LZW and a predictor other than 1; /Columns is the
  // width in pixels.
  if ((slot.filter == kImageFilterFlate || slot.filter == kImageFilterLzw) && slot.predictor != 1) {
    pdfw_printf(ctx, "/Predictor %d", slot.predictor);
    pdfw_printf(ctx, "/Columns %d", width);
    if (slot.bitsPerComponent != 8) pdfw_printf(ctx, "/BitsPerComponent %d", slot.bitsPerComponent);
    if (slot.colorSpace == kColorRgb) {
      pdfw_puts(ctx, "/Colors 3");
    } else if (slot.colorSpace == kColorCmyk) {
      pdfw_puts(ctx, "/Colors 4");
    } else if (slot.colorSpace != kColorGray && slot.colorSpace != kColorIndexed &&
               slot.colorSpace < kImageMaskSpace) {
      // Gray, indexed, the image mask and table spaces write no /Colors; other spaces are
      // reported.
      pdfw_report(ctx, kWriterErrArgument, "no predictor for colour space {0:d}", slot.colorSpace);
    }
  }
  if (slot.filter == kImageFilterCcitt) {
    // 1728 is the filter's default /Columns, so it is left out.
    if (width != 1728) pdfw_printf(ctx, "/Columns %d", width);
    pdfw_printf(ctx, "/Rows %d", static_cast<std::int32_t>(slot.height));
  }
  pdfw_puts(ctx, ">>] ");
}

void WritePalette(PdfWriter* ctx, WriterImageSlot& slot) {
  pdfw_begin_object(ctx, slot.paletteObject);
  pdfw_puts(ctx, " <<");
  if (ctx->compressLevel != 0) pdfw_puts(ctx, "/Filter[/FlateDecode] ");
  const std::int32_t lengthObject = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/Length %ld 0 R ", static_cast<long long>(ctx->objectBase) + lengthObject);
  pdfw_puts(ctx, ">> ");
  if (slot.components != 1) {
    pdfw_report(ctx, kWriterErrInternal, "an indexed image has {0:d} components", slot.components);
  }
  // A negative count gives no bytes; a palette shorter than the count is padded with black.
  const std::size_t bytes = static_cast<std::size_t>(std::max(slot.paletteEntries, 0)) * 3;
  if (slot.palette.size() < bytes) slot.palette.resize(bytes, 0);
  WriterDataSource source =
      pdfw_make_memory_source(std::span<const std::uint8_t>(slot.palette.data(), bytes));
  pdfw_write_stream_object(ctx, slot.paletteObject, lengthObject, &source,
                           StreamData::kCompressed);
}

}  // namespace

WriterImageSlot* pdfw_image_slot(PdfWriter* ctx, std::int32_t handle) {
  // Null when no table exists, the handle is out of range or the slot is not in use.
  if (!ctx->images || handle < 0 || static_cast<std::size_t>(handle) >= ctx->images->slots.size()) {
    return nullptr;
  }
  WriterImageSlot& slot = ctx->images->slots[static_cast<std::size_t>(handle)];
  return slot.inUse != 0 ? &slot : nullptr;
}

const WriterImageSlot* pdfw_image_slot(const PdfWriter* ctx, std::int32_t handle) {
  return pdfw_image_slot(const_cast<PdfWriter*>(ctx), handle);
}

// ---- opening and closing -----------------------------------------------------------

std::int32_t pdfw_open_image(PdfWriter* ctx, const char* type, const char* fileName,
                             const char* option, std::int32_t parameter) {
  if (!pdfw_is_context(ctx)) return -1;
  pdfw_check_scope(ctx, kScopeDocument | kScopePage, "pdfw_open_image");
  // A missing or empty type or file name fails without a report.
  if (type == nullptr || *type == '\0' || fileName == nullptr || *fileName == '\0') return -1;
  const std::string_view keyword = image_import::Option(option);
  // Reported, and the open continues.
  if (keyword == "masked" && ctx->version == 12) {
    pdfw_report(ctx, kWriterErrArgument, "masked images need PDF 1.3 or later");
  }
  WriterImageTable& table = Table(ctx);
  // Taken before the type is checked; an unknown type leaves the slot unused and so free.
  const std::int32_t slot = FreeSlot(table);
  const std::int32_t typeCode = TypeCode(type);
  if (typeCode == 0) {
    pdfw_report(ctx, kWriterErrArgument, "unknown image type {0:s}", type);
    return -1;
  }
  // The same picture opened again names the XObject written the first time.
  const WriterImageKey key = MakeKey(ctx, typeCode, fileName, keyword, parameter);
  // The record of an earlier open holds that open's XObject entry, so nothing is written again.
  if (const auto found = table.opened.find(key); found != table.opened.end()) {
    WriterImageSlot& reused = table.slots[static_cast<std::size_t>(slot)];
    reused = found->second;
    // The key named the mask by its XObject; the copy takes the handle given this time.
    if (keyword == "masked") reused.mask = parameter < 0 ? -1 : parameter;
    reused.inUse = 1;
    return slot;
  }
  if (Import(ctx, typeCode, slot, fileName, option, parameter) < 0) {
    // A failed importer may have filled parts of the slot; resetting it makes it free again.
    table.slots[static_cast<std::size_t>(slot)] = WriterImageSlot{};
    return -1;
  }
  WriterImageSlot record = table.slots[static_cast<std::size_t>(slot)];
  // The stored record keeps no palette, filter parameters or data source from this import's
  // writing.
  record.palette = {};
  record.decodeParms = {};
  record.source = nullptr;
  table.opened.emplace(key, std::move(record));
  return slot;
}

std::int32_t pdfw_open_image_file(PdfWriter* ctx, std::int32_t type, const char* fileName) {
  // Indexed by the type code, which the check keeps inside the array.
  static constexpr const char* kTypes[] = {nullptr, "tiff", "jpeg", "gif", "png"};
  if (type < kImageFileTiff || type > kImageFilePng) return -1;
  return pdfw_open_image(ctx, kTypes[type], fileName, "", 0);
}

std::int32_t pdfw_open_image_file_page(PdfWriter* ctx, std::int32_t type, const char* fileName,
                                       std::int32_t page) {
  // Only TIFF files are opened by page; other types ignore the page.
  if (type == kImageFileTiff) return pdfw_open_image(ctx, "tiff", fileName, "page", page);
  return pdfw_open_image_file(ctx, type, fileName);
}

void pdfw_close_image(PdfWriter* ctx, std::int32_t handle) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeDocument | kScopePage, "pdfw_close_image");
  // A default slot reads as not in use; its XObject entry and the record of the open stay, so
  // opening the same image again reuses them.
  WriterImageSlot* slot = pdfw_image_slot(ctx, handle);
  if (slot == nullptr) {
    pdfw_report(ctx, kWriterErrArgument, "image {0:d} is not open", handle);
    return;
  }
  *slot = WriterImageSlot{};
}

// ---- the XObject -------------------------------------------------------------------------

void pdfw_write_image_xobject(PdfWriter* ctx, std::int32_t slotIndex, int first) {
  WriterImageTable& table = Table(ctx);
  if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) >= table.slots.size()) return;
  WriterImageSlot& slot = table.slots[static_cast<std::size_t>(slotIndex)];
  const bool inPage = (pdfw_scope(ctx) & kScopePage) != 0;
  // A new object cannot be written inside the page's content stream, so the stream is ended here
  // and begun again at the end.
  if (inPage) pdfw_end_stream(ctx);

  // The entry index is the list's size before the push; the object number is filled in once the
  // object is begun.
  const auto entry = static_cast<std::int32_t>(table.xobjects.size());
  table.xobjects.push_back(WriterXObjectEntry{0, kXObjectInUse, 1});
  slot.xobjectEntry = entry;
  const std::int32_t object = pdfw_begin_object(ctx, 0);
  table.xobjects.back().objectNumber = object;

  pdfw_puts(ctx, " <<");
  pdfw_printf(ctx, "/Width %d ", static_cast<std::int32_t>(slot.width));
  pdfw_printf(ctx, "/Height %d ", static_cast<std::int32_t>(slot.height));
  pdfw_printf(ctx, "/BitsPerComponent %d ", slot.bitsPerComponent);
  pdfw_puts(ctx, "/Subtype /Image ");
  pdfw_puts(ctx, "/Type /XObject ");
  // A colour key takes precedence over an explicit mask; a mask entry outside the list is left
  // out.
  if (slot.colorKey != 0) {
    WriteColorKey(slot, ctx);
  } else if (slot.maskEntry >= 0 &&
             static_cast<std::size_t>(slot.maskEntry) < table.xobjects.size()) {
    pdfw_printf(ctx, "/Mask %ld 0 R ",
                static_cast<long long>(ctx->objectBase) +
                    table.xobjects[static_cast<std::size_t>(slot.maskEntry)].objectNumber);
  }
  WriteColorSpace(ctx, slot, first);
  const std::int32_t lengthObject = pdfw_alloc_object(ctx);
  pdfw_printf(ctx, "/Length %ld 0 R ", static_cast<long long>(ctx->objectBase) + lengthObject);
  // Data the writer re-encodes is deflated when compression is on; passed-through data keeps the
  // importer's filter and gets its DecodeParms.
  if (slot.passThrough == 0 && ctx->compressLevel != 0) slot.filter = kImageFilterFlate;
  if (slot.filter > kImageFilterNone && slot.filter <= kImageFilterFlate) {
    pdfw_printf(ctx, "/Filter[/%s] ", kFilterNames[slot.filter]);
  }
  if (slot.passThrough != 0) WriteDecodeParms(ctx, slot);
  // [1 0] for each component inverts the samples: 3 components give /Decode[1 0 1 0 1 0].
  if (slot.invert != 0) {
    pdfw_puts(ctx, "/Decode[1 0");
    for (std::int32_t i = 1; i < slot.components; ++i) pdfw_puts(ctx, " 1 0");
    pdfw_puts(ctx, "] ");
  }
  pdfw_puts(ctx, ">> ");
  // Data passed through keeps its filter; everything else is deflated.
  pdfw_write_stream_object(ctx, object, lengthObject, slot.source,
                           slot.passThrough != 0 ? StreamData::kEncrypted : StreamData::kCompressed);
  // The palette object follows the image, written only the first time.
  if (first != 0 && slot.colorSpace == kColorIndexed) WritePalette(ctx, slot);
  if (inPage) pdfw_begin_stream(ctx);
}

// ---- placing -------------------------------------------------------------------------------

void pdfw_place_image(PdfWriter* ctx, std::int32_t handle, float x, float y, float scale) {
  if (!pdfw_is_context(ctx)) return;
  const WriterImageSlot* found = pdfw_image_slot(ctx, handle);
  if (found == nullptr) {
    pdfw_report(ctx, kWriterErrArgument, "image {0:d} is not open", handle);
    return;
  }
  const WriterImageSlot& slot = *found;
  pdfw_check_scope(ctx, kScopePage, "pdfw_place_image");
  // A too small scale is reported, but the image is still placed.
  if (std::fabs(scale) < kSmallestScale) {
    pdfw_report(ctx, kWriterErrArgument, "image scale {0:f} too small", scale);
  }
  WriterImageTable& table = Table(ctx);
  // Records the procedure sets the page needs; table colour spaces add none and are not reported.
  switch (slot.colorSpace) {
    case kColorGray:
    case kImageMaskSpace:
      table.procSets |= kProcSetImageB;
      break;
    case kColorRgb:
    case kColorCmyk:
      table.procSets |= kProcSetImageC;
      break;
    case kColorIndexed:
      table.procSets |= kProcSetImageC | kProcSetImageI;
      break;
    default:
      if (slot.colorSpace < kImageTableSpaceBase) {
        pdfw_report(ctx, kWriterErrArgument, "no procedure set for colour space {0:d}",
                    slot.colorSpace);
      }
      break;
  }
  pdfw_end_text_object(ctx);
  pdfw_begin_stream(ctx);
  const auto height = static_cast<std::int64_t>(slot.height);
  // Nothing is drawn for an image without rows.
  if (height <= 0) return;
  // Each strip is its own XObject, numbered upward from xobjectEntry; a single strip, or a row
  // count below 1, covers the whole height.
  std::int64_t rowsPerStrip = slot.strips == 1 ? height : slot.rowsPerStrip;
  if (rowsPerStrip < 1) rowsPerStrip = height;
  std::int32_t entry = slot.xobjectEntry;
  for (std::int64_t sum = 0; sum < height; sum += rowsPerStrip, ++entry) {
    const std::int64_t rows = std::min(rowsPerStrip, height - sum);
    pdfw_save(ctx);
    // Strips are placed from the top: height 100 with 40 rows per strip gives strips of 40, 40 and
    // 20 rows at y + scale·60, y + scale·20 and y.
    pdfw_concat(ctx, {scale * slot.width, 0, 0, scale * static_cast<float>(rows), x,
                      y + scale * (slot.height - static_cast<float>(sum + rows))});
    OperatorText(ctx).Text("/I").Prefix().Int(entry).Text(" Do ").Write();
    MarkUsedOnPage(table, entry);
    // The mask is marked too, so its XObject is among the page's resources.
    if (slot.maskEntry >= 0) MarkUsedOnPage(table, slot.maskEntry);
    pdfw_restore(ctx);
  }
}

// ---- page resources --------------------------------------------------------------------------

void pdfw_write_xobject_resources(PdfWriter* ctx) {
  // Nothing is written for a page that drew no image.
  if (!pdfw_is_context(ctx) || !ctx->images || ctx->images->usedOnPage.empty()) return;
  const std::vector<std::int32_t> used = TakeUsedEntries(ctx);
  pdfw_puts(ctx, "/XObject ");
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, EntryReferences(ctx, used));
  pdfw_puts(ctx, ">> ");
}

bool pdfw_merge_xobject_resources(PdfWriter* ctx, EditedText& resources,
                                  const WriterObjectLoader& loader) {
  // Nothing to merge counts as success.
  if (!pdfw_is_context(ctx) || !ctx->images || ctx->images->usedOnPage.empty()) return true;
  const std::vector<std::int32_t> used = TakeUsedEntries(ctx);
  const Index dict = resources.Dictionary();
  const Index value = resources.Find(dict, "XObject");
  // Without an /XObject key one is added to the dictionary, or the whole text is wrapped in a new
  // dictionary when it holds none.
  if (value == kNone) {
    const std::string added = "/XObject << " + EntryReferences(ctx, used) + " >> ";
    if (dict == kNone) {
      resources = EditedText(resources.Text() + "<<" + added + ">> ");
    } else {
      resources.InsertEntries(dict, resources.Reading().DictionaryOpenEnd(dict), added);
    }
    return true;
  }
  // A value that does not end is refused with a report.
  if (!resources.Reading().ReadsWhole(value)) {
    pdfw_report(ctx, kWriterErrIO, "the page's /XObject value does not end");
    return false;
  }
  // A direct dictionary takes the references just before its close.
  if (const std::size_t close = resources.Reading().DictionaryClose(value);
      close != PdfTextReading::kNowhere) {
    resources.InsertOpaque(close, EntryReferences(ctx, used));
    return true;
  }
  // A reference to an input object is recorded for a later rewrite; an unreadable one fails, and a
  // missing one falls through to replacement.
  if (const std::int32_t number = ReferencedNumber(resources[value]); number > 0) {
    const ObjectMerge merge = MergeIntoObject(ctx, number, used, loader);
    if (merge != ObjectMerge::kNoObject) return merge == ObjectMerge::kRecorded;
  }
  // Neither a dictionary nor a reference to one (a null, say, or a
  // reference to no object, which reads as null): a dictionary of the
  // page's images takes the value's place.
  resources.Replace(value, "<< " + EntryReferences(ctx, used) + ">> ");
  return true;
}

std::string pdfw_used_image_entries(PdfWriter* ctx) {
  // Unlike TakeUsedEntries, this leaves the list unsorted and the marks set.
  return ctx->images ? EntryReferences(ctx, ctx->images->usedOnPage) : std::string();
}

bool pdfw_merge_xobject_resources(PdfWriter* ctx, std::string& resources,
                                  const WriterObjectLoader& loader) {
  // Runs the merge above on the text as EditedText.
  return EditAsText(resources, [ctx, &loader](EditedText& edited) {
    return pdfw_merge_xobject_resources(ctx, edited, loader);
  });
}

void pdfw_write_xobject_merges(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx) || !ctx->images) return;
  for (auto& [number, merge] : ctx->images->merges) {
    // Each input dictionary is rewritten with its collected references inserted at the recorded
    // close.
    std::string text = merge.originalText;
    text.insert(merge.close, EntryReferences(ctx, merge.entries));
    text += ' ';
    pdfw_write_again(ctx, number, RewrittenKind::kResourceEntries, std::move(text));
  }
  // Cleared so each merge is written only once.
  ctx->images->merges.clear();
}

std::int32_t pdfw_page_image_procsets(const PdfWriter* ctx) {
  // The procedure sets accumulate over placements until cleared.
  return ctx->images ? ctx->images->procSets : 0;
}

void pdfw_clear_page_image_procsets(PdfWriter* ctx) {
  if (ctx->images) ctx->images->procSets = 0;
}

// ---- lifecycle ---------------------------------------------------------------------------------

void WriterImageTableDeleter::operator()(WriterImageTable* table) const { delete table; }

void pdfw_images_init(PdfWriter* ctx) {
  if (!ctx->images) ctx->images = WriterImageTablePtr(new WriterImageTable);
  // Resets the slots and the records of opens but keeps the XObject list.
  ctx->images->slots.assign(kInitialImageSlots, WriterImageSlot{});
  ctx->images->opened.clear();
}

void pdfw_xobjects_reset(PdfWriter* ctx) {
  // Either function may run first; each creates the table when it is missing.
  if (!ctx->images) ctx->images = WriterImageTablePtr(new WriterImageTable);
  WriterImageTable& table = *ctx->images;
  table.xobjects.clear();
  table.xobjects.reserve(kInitialXObjects);
  table.usedOnPage.clear();
  table.procSets = 0;
  // The records of opens name XObject entries, so they are cleared with the list.
  table.opened.clear();
  table.merges.clear();
}

void pdfw_images_free(PdfWriter* ctx) {
  if (!ctx->images) return;
  ctx->images->slots = {};
  // The XObject list stays; pdfw_xobjects_free deletes the whole table.
  ctx->images->opened.clear();
}

void pdfw_xobjects_free(PdfWriter* ctx) { ctx->images.reset(); }

}  // namespace tv
