/*
 * Builds each page-tree node's attributes by inheritance and the page objects that carry them. A
 * node's PageAttributes starts as a copy of its parent's inherited fields, or from
 * kDefaultMediaBox at the root. Its own valid MediaBox, CropBox, Rotate and dictionary Resources
 * then replace them. The BleedBox, TrimBox, ArtBox and six other entries belong to the node alone,
 * so they are never copied from the parent. They live in a separately allocated block that exists
 * only when the node has one of them. PdfPage takes finished attributes, clips its boxes to the
 * MediaBox, and keeps Annots and Contents as stored, dropping and reporting either one if it has
 * the wrong kind.
 */
#include "engine/reader/PdfPage.h"

#include <algorithm>
#include <utility>

#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"

namespace tv {

namespace {

constexpr PdfBox kEmptyPageBox{0, 0, 50, 50};

// Null (absent), an array or a reference: the kinds a page's Annots and
// Contents may have as stored.
bool IsArrayOrRef(const PdfObject& object) {
  return object.IsNull() || object.IsArray() || object.IsRef();
}

// Page-level entries go through Lookup; Annots and Contents use LookupRaw instead, so they stay as
// stored.
PdfObject Entry(const PdfDict& dict, const char* key) { return dict.Lookup(key); }

}  // namespace

PageAttributes::PageAttributes()
    : media_box(kEmptyPageBox), crop_box(kEmptyPageBox), resources(PdfObject::MakeNull()) {}

PageAttributes::PageAttributes(const PageAttributes* parent, const PdfDict& dict) {
  // Only the inherited fields are copied; own_ stays empty, so a parent's own boxes and entries
  // never reach its children.
  if (parent != nullptr) {
    media_box = parent->media_box;
    crop_box = parent->crop_box;
    has_crop_box = parent->has_crop_box;
    rotation = parent->rotation;
    rotate_entry = parent->rotate_entry;
    resources = parent->resources;
  } else {
    // At the root, crop_box is left at zeros here and becomes the MediaBox a few lines below,
    // because has_crop_box is still 0.
    media_box = kDefaultMediaBox;
    resources = PdfObject::MakeNull();
  }
  // ReadBox leaves the box untouched on failure, so an invalid own MediaBox keeps the inherited
  // one.
  ReadBox(dict, "MediaBox", media_box);
  if (ReadBox(dict, "CropBox", crop_box)) has_crop_box = 1;
  // An inherited CropBox stays when a node brings only its own MediaBox.
  if (has_crop_box == 0) crop_box = media_box;

  OwnEntries own;
  bool any = false;
  const auto own_box = [&](const char* key, std::optional<PdfBox>& box) {
    PdfBox read = crop_box;
    if (!ReadBox(dict, key, read)) return;
    box = read;
    any = true;
  };
  own_box("BleedBox", own.bleed_box);
  own_box("TrimBox", own.trim_box);
  own_box("ArtBox", own.art_box);

  // Only an integer changes rotation, so a real such as 90.5 keeps the inherited angle. A null or
  // absent Rotate keeps the inherited rotate_entry. A non-numeric value is stored as written, for
  // example a reference that names a non-number.
  const PdfObject rotate = Entry(dict, "Rotate");
  if (rotate.IsInt()) rotation = rotate.GetInt();
  if (!rotate.IsNull()) rotate_entry = rotate.IsNum() ? rotate : dict.LookupRaw("Rotate");
  // Modulo rather than repeated steps of 360: a hostile value near the
  // integer limits would otherwise loop for millions of steps.
  rotation %= 360;
  // C++ % keeps the sign of the dividend. For example, -90 % 360 is -90, which becomes 270 here;
  // 450 becomes 90.
  if (rotation < 0) rotation += 360;

  const auto own_entry = [&](const char* key, PdfObject& entry) {
    entry = Entry(dict, key);
    any = any || !entry.IsNull();
  };
  own_entry("LastModified", own.last_modified);
  own_entry("BoxColorInfo", own.box_color_info);
  own_entry("Group", own.group);
  own_entry("Metadata", own.metadata);
  own_entry("PieceInfo", own.piece_info);
  own_entry("SeparationInfo", own.separation_info);
  // The block is allocated only when at least one own box or non-null own entry was found;
  // otherwise every accessor falls back to its default.
  if (any) own_ = std::make_unique<OwnEntries>(std::move(own));

  PdfObject own_resources = Entry(dict, "Resources");
  // A Resources entry that is not a dictionary is ignored, so the inherited resources stay.
  if (own_resources.IsDict()) resources = std::move(own_resources);
}

// own_ is a unique_ptr, so the copy constructor deep-copies the block to give each copy its own.
PageAttributes::PageAttributes(const PageAttributes& other)
    : media_box(other.media_box),
      crop_box(other.crop_box),
      has_crop_box(other.has_crop_box),
      rotation(other.rotation),
      rotate_entry(other.rotate_entry),
      resources(other.resources),
      own_(other.own_ ? std::make_unique<OwnEntries>(*other.own_) : nullptr) {}

PageAttributes& PageAttributes::operator=(const PageAttributes& other) {
  if (this != &other) *this = PageAttributes(other);
  return *this;
}

PageAttributes::PageAttributes(PageAttributes&&) noexcept = default;
PageAttributes& PageAttributes::operator=(PageAttributes&&) noexcept = default;
PageAttributes::~PageAttributes() = default;

// Returns a reference to the current crop_box when there is no block or no such box, so after
// ClipToMediaBox the fallback is the clipped CropBox.
const PdfBox& PageAttributes::OwnBoxOrCrop(std::optional<PdfBox> OwnEntries::*box) const {
  return own_ && (*own_.*box) ? *(*own_.*box) : crop_box;
}

const PdfObject& PageAttributes::OwnEntry(PdfObject OwnEntries::*entry) const {
  // A static null object lets a reference be returned when no block exists.
  static const PdfObject kAbsent = PdfObject::MakeNull();
  return own_ ? *own_.*entry : kAbsent;
}

const PdfBox& PageAttributes::BleedBox() const { return OwnBoxOrCrop(&OwnEntries::bleed_box); }
const PdfBox& PageAttributes::TrimBox() const { return OwnBoxOrCrop(&OwnEntries::trim_box); }
const PdfBox& PageAttributes::ArtBox() const { return OwnBoxOrCrop(&OwnEntries::art_box); }
const PdfObject& PageAttributes::LastModified() const {
  return OwnEntry(&OwnEntries::last_modified);
}
const PdfObject& PageAttributes::BoxColorInfo() const {
  return OwnEntry(&OwnEntries::box_color_info);
}
const PdfObject& PageAttributes::Group() const { return OwnEntry(&OwnEntries::group); }
const PdfObject& PageAttributes::Metadata() const { return OwnEntry(&OwnEntries::metadata); }
const PdfObject& PageAttributes::PieceInfo() const { return OwnEntry(&OwnEntries::piece_info); }
const PdfObject& PageAttributes::SeparationInfo() const {
  return OwnEntry(&OwnEntries::separation_info);
}

bool PageAttributes::ReadBox(const PdfDict& dict, const char* key, PdfBox& box) {
  const PdfObject array = dict.Lookup(key);
  if (!array.IsArray() || array.GetArray()->Count() != 4) return false;
  // Values go into the box only after all four are checked, so one non-number leaves the box as it
  // was. For example, [612 792 0 0] reads as x1 0, y1 0, x2 612, y2 792.
  double values[4];
  for (std::int32_t i = 0; i < 4; ++i) {
    const PdfObject value = array.GetArray()->Get(i);
    if (!value.IsNum()) return false;
    values[i] = value.GetNum();
  }
  box.x1 = std::min(values[0], values[2]);
  box.x2 = std::max(values[0], values[2]);
  box.y1 = std::min(values[1], values[3]);
  box.y2 = std::max(values[1], values[3]);
  return true;
}

// For example, [-10 0 700 800] clipped to [0 0 612 792] becomes [0 0 612 792]. A box lying wholly
// outside collapses onto the nearest edge, with x1 equal to x2.
void PageAttributes::ClipBox(PdfBox& box, const PdfBox& limits) {
  const auto clamp = [](double& value, double low, double high) {
    if (value < low) value = low;
    if (value > high) value = high;
  };
  clamp(box.x1, limits.x1, limits.x2);
  clamp(box.x2, limits.x1, limits.x2);
  clamp(box.y1, limits.y1, limits.y2);
  clamp(box.y2, limits.y1, limits.y2);
}

// The MediaBox itself is never changed; only the CropBox and any own boxes are brought inside it.
void PageAttributes::ClipToMediaBox() {
  ClipBox(crop_box, media_box);
  if (!own_) return;
  for (std::optional<PdfBox>* box : {&own_->bleed_box, &own_->trim_box, &own_->art_box}) {
    if (*box) ClipBox(**box, media_box);
  }
}

PdfPage::PdfPage(PdfDocument* document, std::int32_t number, const PdfDict& dict,
                 PageAttributes attributes)
    : document_(document),
      table_(document != nullptr ? document->Table() : nullptr),
      number_(number),
      attributes_(std::move(attributes)) {
  // Clipping happens once per page, so the attributes of the intermediate tree nodes stay
  // unclipped.
  attributes_.ClipToMediaBox();
  annots_ = dict.LookupRaw("Annots");
  if (!IsArrayOrRef(annots_)) {
    ReportEngineError(kErrSyntaxError, -1,
                      "Page annotations object (page {0:d}) is wrong type ({1:s})", number,
                      annots_.TypeName());
    // An unusable Annots entry only loses the annotations; the page's content stays usable.
    annots_ = PdfObject::MakeNull();
  }
  contents_ = dict.LookupRaw("Contents");
  if (!IsArrayOrRef(contents_)) {
    ReportEngineError(kErrSyntaxError, -1,
                      "Page contents object (page {0:d}) is wrong type ({1:s})", number,
                      contents_.TypeName());
    contents_ = PdfObject::MakeNull();
    usable_content_ = false;
  }
}

// attributes_ is default-constructed, so every box is kEmptyPageBox and usable_content_ stays
// true.
PdfPage::PdfPage(PdfDocument* document, std::int32_t number)
    : document_(document),
      table_(document != nullptr ? document->Table() : nullptr),
      number_(number),
      annots_(PdfObject::MakeNull()),
      contents_(PdfObject::MakeNull()) {}

}  // namespace tv
