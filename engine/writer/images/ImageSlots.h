// Images of a writer document: the slots of opened image files, the table of
// image XObjects written for them, placing an image on the page, and the
// /XObject entries of page resources. Opening an image writes its XObject at
// once; closing it only frees the slot, so pages keep naming the XObject.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/writer/InputObjects.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterImageHooks.h"

namespace tv {

struct WriterDataSource;

// Filter codes of a slot.
enum WriterImageFilter : std::int32_t {
  kImageFilterNone = 0,
  kImageFilterLzw = 1,
  kImageFilterRunLength = 2,
  kImageFilterCcitt = 3,
  kImageFilterDct = 4,
  kImageFilterFlate = 5,
};

// Colour-space codes of a slot beyond those of the content operators:
// an image mask, and from 10 on a row of the writer's colour-space table.
inline constexpr std::int32_t kImageMaskSpace = 9;
inline constexpr std::int32_t kImageTableSpaceBase = 10;

// Procedure sets an image placed on the page asks for.
enum WriterImageProcSet : std::int32_t {
  kProcSetImageB = 1,
  kProcSetImageC = 2,
  kProcSetImageI = 4,
};

// Type codes of pdfw_open_image_file.
enum WriterImageFileType : std::int32_t {
  kImageFileTiff = 1,
  kImageFileJpeg = 2,
  kImageFileGif = 3,
  kImageFilePng = 4,
};

// Bytes of decoded samples an importer may hold in memory for one image
// (products of sizes read from a file are checked in 64 bits first); also
// the largest single allocation libtiff may make for one file.
inline constexpr std::int64_t kMaxImageRasterBytes = std::int64_t{256} << 20;
// Strips of one image, each written as an XObject of its own (a scan of
// 1200 dpi with one row to a strip has some 14000).
inline constexpr std::int64_t kMaxImageStrips = 65536;
// Widths and heights are kept as floats, which hold every integer up to
// this exactly; larger sides are refused.
inline constexpr std::int64_t kMaxImageSide = std::int64_t{1} << 24;

inline constexpr std::size_t kInitialImageSlots = 128;
inline constexpr std::size_t kInitialXObjects = 128;

struct WriterImageSlot {
  std::string fileName;
  float width = 0;
  float height = 0;
  std::int32_t bitsPerComponent = 0;
  std::int32_t components = 0;
  std::int32_t filter = kImageFilterNone;
  std::int32_t colorSpace = 0;
  std::int32_t invert = 0;
  std::int32_t colorKey = 0;
  std::array<std::uint8_t, 4> keyColor{};
  std::int32_t mask = -1;       // handle of the explicit mask image
  std::int32_t maskEntry = -1;  // its XObject entry, which outlives the handle
  std::int32_t predictor = 1;
  std::int32_t paletteEntries = 0;
  std::vector<std::uint8_t> palette;  // R G B per entry, while the XObject is written
  // Dots per inch when positive, a pixel aspect ratio when negative, 0 unknown.
  float resolutionX = 0;
  float resolutionY = 0;
  std::int32_t inUse = 0;
  std::string decodeParms;  // entries added inside /DecodeParms
  std::int32_t strips = 1;
  std::int32_t rowsPerStrip = 1;
  std::int32_t paletteObject = -1;
  std::int32_t passThrough = 0;  // the data is encoded in the slot's filter already
  std::int32_t xobjectEntry = 0;
  WriterDataSource* source = nullptr;  // lent by the importer while it writes
};

enum WriterXObjectFlags : std::int32_t {
  kXObjectInUse = 1,
  kXObjectUsedOnPage = 2,
};

struct WriterXObjectEntry {
  std::int32_t objectNumber = 0;  // context-local
  std::int32_t flags = 0;
  std::int32_t kind = 1;  // 1: image
};

// An image opened once in the document: what a second open of the same
// file with the same option finds, so that it reuses the XObject.
struct WriterImageKey {
  std::int32_t type = 0;  // WriterImageFileType
  std::string path;
  std::string option;
  std::int32_t parameter = 0;
  auto operator<=>(const WriterImageKey&) const = default;
};

// A dictionary of the input file that pages name as their /XObject
// resources: written again once, at the end of the update, with every image
// any of those pages drew.
struct WriterXObjectMerge {
  std::string originalText;           // the object as it was loaded, header included
  std::size_t close = 0;              // where its dictionary's ">>" stands in that text
  std::vector<std::int32_t> entries;  // XObject entries added, each once
};

struct WriterImageTable {
  std::vector<WriterImageSlot> slots;
  std::vector<WriterXObjectEntry> xobjects;
  std::vector<std::int32_t> usedOnPage;  // entries marked on the open page
  std::int32_t procSets = 0;             // WriterImageProcSet bits of the open page
  std::map<WriterImageKey, WriterImageSlot> opened;
  std::map<std::int32_t, WriterXObjectMerge> merges;  // by object number
};

// Opening, placing and closing. The handle is a slot index; -1 is failure.
std::int32_t pdfw_open_image(PdfWriter* ctx, const char* type, const char* fileName,
                             const char* option, std::int32_t parameter);
std::int32_t pdfw_open_image_file(PdfWriter* ctx, std::int32_t type, const char* fileName);
std::int32_t pdfw_open_image_file_page(PdfWriter* ctx, std::int32_t type, const char* fileName,
                                       std::int32_t page);
void pdfw_place_image(PdfWriter* ctx, std::int32_t handle, float x, float y, float scale);
void pdfw_close_image(PdfWriter* ctx, std::int32_t handle);

// Called by the importers once the slot is filled: writes the image XObject.
// `first` is 0 only for the later strips of an image, which share the
// first strip's palette object.
void pdfw_write_image_xobject(PdfWriter* ctx, std::int32_t slot, int first);

// The /XObject entry of a new page's resources: the images drawn on the
// page, their marks cleared; nothing when none was drawn.
void pdfw_write_xobject_resources(PdfWriter* ctx);
// The same entries merged into an existing page's resources text. An
// indirect /XObject dictionary is loaded through `loader` and recorded; it
// is written by pdfw_write_xobject_merges, which the end of the update calls
// before its cross-reference section. A value that names no dictionary (a
// null, a reference the loader finds no object for) gives way to one of
// the page's images. False when the loader gives an object without a
// dictionary that can be read: the page's images are then not reachable.
bool pdfw_merge_xobject_resources(PdfWriter* ctx, EditedText& resources,
                                  const WriterObjectLoader& loader);
// The same on a resources text read for the call.
bool pdfw_merge_xobject_resources(PdfWriter* ctx, std::string& resources,
                                  const WriterObjectLoader& loader);
void pdfw_write_xobject_merges(PdfWriter* ctx);

// Procedure sets of the images placed on the open page, and their reset at
// the page's end.
std::int32_t pdfw_page_image_procsets(const PdfWriter* ctx);
// The entries the merge of the page's images would add ("/name n 0 R "
// each), marks kept.
std::string pdfw_used_image_entries(PdfWriter* ctx);
void pdfw_clear_page_image_procsets(PdfWriter* ctx);

// The slot of a handle in use, or null.
WriterImageSlot* pdfw_image_slot(PdfWriter* ctx, std::int32_t handle);
const WriterImageSlot* pdfw_image_slot(const PdfWriter* ctx, std::int32_t handle);

}  // namespace tv
