// One page of a document and the attributes it has after inheritance down
// the page tree: the five page boxes, the rotation, the resources and a few
// entries taken from the page's own dictionary.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable;
class PdfDict;
class PdfDocument;

// A rectangle in default user space: lower-left (x1, y1), upper-right (x2, y2).
struct PdfBox {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;

  bool operator==(const PdfBox&) const = default;
};

// The MediaBox of a page when neither it nor any node above it gives one:
// the page-tree root starts from it.
inline constexpr PdfBox kDefaultMediaBox{0, 0, 612, 792};

class PageAttributes {
 public:
  // The attributes of an empty page: every box (0, 0, 50, 50), rotation 0,
  // no objects.
  PageAttributes();
  // Inherits from the parent's attributes (null at the page-tree root, which
  // starts from kDefaultMediaBox) and applies the node's own entries.
  PageAttributes(const PageAttributes* parent, const PdfDict& dict);
  PageAttributes(const PageAttributes& other);
  PageAttributes& operator=(const PageAttributes& other);
  PageAttributes(PageAttributes&&) noexcept;
  PageAttributes& operator=(PageAttributes&&) noexcept;
  ~PageAttributes();

  // Reads a four-number array into the box, ordering each pair; false (box
  // untouched) when the entry is not such an array.
  static bool ReadBox(const PdfDict& dict, const char* key, PdfBox& box);
  // Limits each coordinate of the box to the range of the limits.
  static void ClipBox(PdfBox& box, const PdfBox& limits);

  // Brings the boxes inside the MediaBox (what a page does with its own).
  void ClipToMediaBox();

  // The BleedBox, TrimBox and ArtBox: each is the CropBox unless the node's
  // own dictionary gives one.
  const PdfBox& BleedBox() const;
  const PdfBox& TrimBox() const;
  const PdfBox& ArtBox() const;
  // Entries of this node's own dictionary (not inherited); null when absent.
  const PdfObject& LastModified() const;
  const PdfObject& BoxColorInfo() const;
  const PdfObject& Group() const;
  const PdfObject& Metadata() const;
  const PdfObject& PieceInfo() const;
  const PdfObject& SeparationInfo() const;

  PdfBox media_box;
  PdfBox crop_box;
  // 1 when this page or one of its ancestors has a valid CropBox of its own.
  std::int32_t has_crop_box = 0;
  // 0 to 359, not forced to a multiple of 90.
  std::int32_t rotation = 0;
  // The /Rotate of this node, or of the nearest node above it, whose entry
  // does not read as null, as that node holds it: a number (one a
  // reference names too) as it is, a real as well, which `rotation` leaves
  // aside; any other value as written. Null when no node holds one.
  PdfObject rotate_entry = PdfObject::MakeNull();
  // Inherited.
  PdfObject resources;

 private:
  // What few nodes have: boxes of their own beside the MediaBox and
  // CropBox, and the six own entries. Kept apart, and only for a node that
  // has one of them: a document holds the attributes of every page.
  struct OwnEntries {
    std::optional<PdfBox> bleed_box;
    std::optional<PdfBox> trim_box;
    std::optional<PdfBox> art_box;
    PdfObject last_modified;
    PdfObject box_color_info;
    PdfObject group;
    PdfObject metadata;
    PdfObject piece_info;
    PdfObject separation_info;
  };
  const PdfBox& OwnBoxOrCrop(std::optional<PdfBox> OwnEntries::*box) const;
  const PdfObject& OwnEntry(PdfObject OwnEntries::*entry) const;

  std::unique_ptr<OwnEntries> own_;
};

class PdfPage {
 public:
  // A page read from its dictionary. A page whose Annots or Contents entry
  // has an unusable type is still a page: the entry is dropped and reported,
  // and HasUsableContent() tells the stamping road the page draws nothing.
  PdfPage(PdfDocument* document, std::int32_t number, const PdfDict& dict,
          PageAttributes attributes);
  // An empty page with the empty-page attributes.
  PdfPage(PdfDocument* document, std::int32_t number);

  PdfDocument* Document() const { return document_; }
  const CrossRefTable* Table() const { return table_; }
  std::int32_t Number() const { return number_; }
  const PageAttributes& Attributes() const { return attributes_; }
  // Annots and Contents as stored (null when absent or unusable).
  const PdfObject& Annots() const { return annots_; }
  const PdfObject& Contents() const { return contents_; }
  // False when the page's Contents entry was present but of a type no
  // content can be read from: the page keeps its place, reference and boxes
  // and draws nothing. A page without Contents is simply blank (true).
  bool HasUsableContent() const { return usable_content_; }

 private:
  PdfDocument* document_;
  const CrossRefTable* table_;
  std::int32_t number_;
  bool usable_content_ = true;
  PageAttributes attributes_;
  PdfObject annots_;
  PdfObject contents_;
};

}  // namespace tv
