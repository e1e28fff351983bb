#include "engine/writer/ObjectCopier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/NodeGeometry.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

// Map entries a source starts with; the map grows up to the source's table.
constexpr std::size_t kInitialMapSize = 10240;
constexpr std::int32_t kBodyChunk = 65536;
// Serialising mode that renumbers every reference.
constexpr int kRenumberAll = 1;

// Which annotations of a page's /Annots array are copied.
enum AnnotationFilter : std::int32_t {
  kAllAnnotations = 0,
  kNoWidgets = 1,
  kOnlyWidgets = 2,
};

// An object whose number is assigned and whose text is still to be written.
struct CopyTask {
  std::int32_t number;
  std::int32_t generation;
  std::int32_t filter;  // AnnotationFilter of a page's /Annots array
};

CopySourceEntry& CurrentSource(PdfWriter* ctx) {
  if (ctx->newDocument.currentSource < 1 ||
      ctx->newDocument.currentSource >=
          static_cast<std::int32_t>(ctx->newDocument.copySources.size())) {
    ctx->newDocument.currentSource = pdfw_register_source(ctx, "", 0);
  }
  return ctx->newDocument.copySources[static_cast<std::size_t>(ctx->newDocument.currentSource)];
}

bool IsWidget(const PdfObject& annotation) {
  if (!annotation.IsDict()) return false;
  const PdfObject* subtype = annotation.GetDict()->Find("Subtype");
  return subtype != nullptr && subtype->IsName("Widget");
}

// The node's entry `key` when it is an array of four numbers, else null.
PdfObject BoxOf(const PdfDict& node, const char* key) {
  PdfObject box = node.Lookup(key);
  if (!box.IsArray() || box.GetArray()->Count() != 4) return PdfObject::MakeNull();
  for (std::int32_t i = 0; i < 4; ++i) {
    if (!box.GetArray()->Get(i).IsNum()) return PdfObject::MakeNull();
  }
  return box;
}

// The first box `key` of the page and its /Parent chain, climbing at most
// kMaxInheritedLevels nodes; null when none of them has one.
PdfObject NearestBox(const PdfDict& page, const char* key) {
  PdfObject node = PdfObject::ShareDict(const_cast<PdfDict*>(&page));
  for (std::int32_t level = 0; level < kMaxInheritedLevels && node.IsDict(); ++level) {
    PdfObject box = BoxOf(*node.GetDict(), key);
    if (!box.IsNull()) return box;
    node = node.GetDict()->Lookup("Parent");
  }
  return PdfObject::MakeNull();
}

// Whether the page's entry of a value pages inherit reads as absent to the
// reader: missing, or null (a reference to nothing reads as null). The page
// then takes the value it inherits, and the copy holds that value.
bool InheritsEntry(const PdfDict& page, std::string_view key) {
  const PdfObject* value = page.Find(key);
  return value == nullptr || value->IsNull() || (value->IsRef() && page.Lookup(key).IsNull());
}

bool IsInheritedKey(std::string_view key) {
  return key == "Resources" || key == "MediaBox" || key == "CropBox" || key == "Rotate";
}

// What a missing, free or unreadable object reads as: nothing to copy.
bool NamesNothing(const PdfObject& value) {
  switch (value.Type()) {
    case kObjNull:
    case kObjError:
    case kObjCommand:
    case kObjEof:
    case kObjNone:
      return true;
    default:
      return false;
  }
}

PdfObject NumberObject(double value) {
  if (value == static_cast<double>(static_cast<std::int32_t>(value)) &&
      std::abs(value) < 2147483647.0) {
    return PdfObject::MakeInt(static_cast<std::int32_t>(value));
  }
  return PdfObject::MakeReal(value);
}

// One page copy or catalog copy: the objects reached are written one by one
// from a work list, so neither deep nor long chains of references use the
// call stack, and one text buffer and one body buffer serve every object.
class ObjectCopy {
 public:
  ObjectCopy(const PdfDocument& document, PdfWriter* ctx)
      : document_(document), table_(*document.Table()), ctx_(ctx) {
    CopySourceEntry& source = CurrentSource(ctx);
    source.limit = std::max(source.limit, std::max(table_.Size(), 1));
    previousMap_ = std::move(ctx->mapObjectNumber);
    ctx->mapObjectNumber = [this](std::int32_t number, std::int32_t generation) {
      return Reference(number, generation, kAllAnnotations);
    };
    previousDirectStream_ = std::move(ctx->writeDirectStream);
    ctx->writeDirectStream = [this](const PdfObject& stream) {
      const std::int32_t fileNumber = ctx_->objectBase + pdfw_alloc_object(ctx_);
      directStreams_.push_back({fileNumber, stream});
      return std::pair{fileNumber, 0};
    };
  }
  ~ObjectCopy() {
    ctx_->mapObjectNumber = std::move(previousMap_);
    ctx_->writeDirectStream = std::move(previousDirectStream_);
  }
  ObjectCopy(const ObjectCopy&) = delete;
  ObjectCopy& operator=(const ObjectCopy&) = delete;

  void CopyPage(const PageRef& ref, const PdfDict& page, const PageAttributes& attributes);
  void CopyCatalog(std::int32_t number, std::int32_t generation, const PdfDict& catalog);
  void CopyInfo(const PdfObject& reference, const PdfDict& info);

 private:
  std::int32_t Own(std::int32_t fileNumber) const { return fileNumber - ctx_->objectBase; }

  // The writer's number for a reference; the object joins the work list the
  // first time it is named, unless it is a page or is not to be followed.
  std::pair<std::int32_t, std::int32_t> Reference(std::int32_t number, std::int32_t generation,
                                                  std::int32_t filter) {
    bool mappedBefore = true;
    const auto mapped = pdfw_map_object_number(ctx_, number, generation, &mappedBefore);
    if (!mappedBefore && follow_ && !document_.IsPageObject(number)) {
      work_.push_back(CopyTask{number, generation, filter});
    }
    return mapped;
  }

  void Serialize(const PdfObject& value) {
    pdfw_serialize_object(ctx_, value, text_, kRenumberAll, 0);
  }
  void SerializeFollowing(const PdfObject& value, bool follow) {
    follow_ = follow;
    Serialize(value);
    follow_ = true;
  }

  void BeginText(std::int32_t fileNumber) {
    text_.clear();
    text_ += std::to_string(fileNumber);
    text_ += " 0 obj ";
    // Strings of the object are encrypted with its key.
    ctx_->output->objectNumber = fileNumber;
    ctx_->output->generation = 0;
  }
  void WriteText(std::int32_t fileNumber) {
    const std::int32_t own = Own(fileNumber);
    if (own > 0 && own < static_cast<std::int32_t>(ctx_->offsets.size())) {
      ctx_->offsets[static_cast<std::size_t>(own)] = pdfw_tell(ctx_);
    }
    pdfw_puts(ctx_, text_);
  }

  std::int32_t PageNumber(const PageRef& ref, std::int32_t slot);
  std::int32_t InfoNumber(const PdfObject& reference);
  void SerializeAnnotations(const PdfArray& annotations, std::int32_t filter);
  void AppendInheritedEntries(const PdfDict& page, const PageAttributes& attributes);
  void AppendInheritedMediaBox(const PdfDict& page, const PageAttributes& attributes);
  void AppendCropAndRotation(const PdfDict& page, const PageAttributes& attributes);
  void AppendInheritedResources(const PdfDict& page, const PageAttributes& attributes);
  void WriteObject(std::int32_t fileNumber, const PdfObject& object, std::int32_t filter);
  void WriteStream(std::int32_t fileNumber, DataStream& stream);
  void ReadBody(DataStream& stream);
  void Drain();

  const PdfDocument& document_;
  const CrossRefTable& table_;
  PdfWriter* ctx_;
  std::function<std::pair<std::int32_t, std::int32_t>(std::int32_t, std::int32_t)> previousMap_;
  std::function<std::pair<std::int32_t, std::int32_t>(const PdfObject&)> previousDirectStream_;
  std::vector<CopyTask> work_;
  // Streams held directly in the values copied, each to be written as an
  // object of its own under the number that names it.
  struct DirectStream {
    std::int32_t fileNumber;
    PdfObject stream;
  };
  std::vector<DirectStream> directStreams_;
  std::string text_;
  std::vector<std::uint8_t> body_;
  std::unique_ptr<std::uint8_t[]> chunk_;
  bool follow_ = true;
};

// The number of the copied page, given the page table's slot: the source
// page's number, or one of its own for a page copied before or written
// inline in /Kids, or the slot's when a link of this document numbered it.
std::int32_t ObjectCopy::PageNumber(const PageRef& ref, std::int32_t slot) {
  if (ref.IsInline()) return slot > 0 ? slot : pdfw_alloc_object(ctx_);
  CopySourceEntry& source = CurrentSource(ctx_);
  const auto index = static_cast<std::size_t>(ref.number);
  const bool mapped = index < source.map.size() && source.map[index] != -1;
  const bool again = index < source.pageWritten.size() && source.pageWritten[index];
  if (index >= source.pageWritten.size()) source.pageWritten.resize(index + 1, false);
  source.pageWritten[index] = true;
  if (again) return slot > 0 ? slot : pdfw_alloc_object(ctx_);
  if (!mapped && slot > 0 && ref.number < source.limit) {
    if (index >= source.map.size()) source.map.resize(index + 1, -1);
    source.map[index] = slot;
    return slot;
  }
  bool unused = false;
  return Own(pdfw_map_object_number(ctx_, ref.number, ref.generation, &unused).first);
}

// The elements of a page's /Annots array; with a filter, those left out
// keep their place (renumbered) but are not copied.
void ObjectCopy::SerializeAnnotations(const PdfArray& annotations, std::int32_t filter) {
  text_ += "[ ";
  for (std::int32_t i = 0; i < annotations.Count(); ++i) {
    bool copy = true;
    if (filter != kAllAnnotations) {
      const bool widget = IsWidget(annotations.Get(i));
      copy = filter == kOnlyWidgets ? widget : !widget;
    }
    SerializeFollowing(annotations.ItemAt(i), copy);
  }
  text_ += "] ";
}

// True when serialised text holds no string: no "(" and no "<" but those of "<<".
bool HoldsNoString(std::string_view text) {
  if (text.find('(') != std::string_view::npos) return false;
  for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at)) {
    if (at + 1 >= text.size() || text[at + 1] != '<') return false;
    at += 2;
  }
  return true;
}

// What the page inherits and does not say itself: its media box (the
// nearest /MediaBox up the /Parent chain), the crop box and resources the
// reader found for it, and the rotation of its nearest node that has one.
void ObjectCopy::AppendInheritedEntries(const PdfDict& page, const PageAttributes& attributes) {
  // Pages under one node inherit alike; the first of them reads the chain.
  const PdfObject parentRef = page.LookupRaw("Parent");
  const std::int32_t parent = parentRef.IsRef() ? parentRef.GetRefNum() : 0;
  CopySourceEntry& source = CurrentSource(ctx_);
  if (InheritsEntry(page, "MediaBox")) {
    // A crop box of the page's own stands for its media box when the
    // chain gives none: such a page keeps its box to itself.
    const bool shared = parent > 0 && InheritsEntry(page, "CropBox");
    const auto known =
        shared ? source.inheritedMediaBox.find(parent) : source.inheritedMediaBox.end();
    if (known != source.inheritedMediaBox.end()) {
      text_ += known->second;
    } else {
      const std::size_t start = text_.size();
      AppendInheritedMediaBox(page, attributes);
      if (shared) source.inheritedMediaBox.emplace(parent, text_.substr(start));
    }
  }
  AppendCropAndRotation(page, attributes);
  if (InheritsEntry(page, "Resources")) {
    const auto known =
        parent > 0 ? source.inheritedResources.find(parent) : source.inheritedResources.end();
    if (known != source.inheritedResources.end()) {
      text_ += known->second;
    } else {
      const std::size_t start = text_.size();
      AppendInheritedResources(page, attributes);
      // A string is encrypted for the page it is written in: such text is
      // not taken again.
      std::string written = text_.substr(start);
      if (parent > 0 && HoldsNoString(written)) {
        source.inheritedResources.emplace(parent, std::move(written));
      }
    }
  }
}

void ObjectCopy::AppendInheritedMediaBox(const PdfDict& page, const PageAttributes& attributes) {
  // A crop box only cuts the media box: it stands for it only where no
  // node gives a media box at all.
  PdfObject box = NearestBox(page, "MediaBox");
  if (box.IsNull()) box = NearestBox(page, "CropBox");
  text_ += "/MediaBox [ ";
  if (box.IsArray()) {
    for (std::int32_t i = 0; i < 4; ++i) Serialize(box.GetArray()->Get(i));
  } else {
    const PdfBox& media = attributes.media_box;
    for (double value : {media.x1, media.y1, media.x2, media.y2}) Serialize(NumberObject(value));
  }
  text_ += "] ";
}

void ObjectCopy::AppendCropAndRotation(const PdfDict& page, const PageAttributes& attributes) {
  if (InheritsEntry(page, "CropBox") && attributes.has_crop_box != 0) {
    const PdfBox& crop = attributes.crop_box;
    text_ += "/CropBox [ ";
    for (double value : {crop.x1, crop.y1, crop.x2, crop.y2}) Serialize(NumberObject(value));
    text_ += "] ";
  }
  // The rotation as the node the page inherits it from holds it: a real
  // one turns the page in other readers, which ours does not.
  if (InheritsEntry(page, "Rotate") && pdfw_inherited_turn_written(attributes.rotate_entry)) {
    text_ += "/Rotate ";
    Serialize(attributes.rotate_entry);
  }
}

void ObjectCopy::AppendInheritedResources(const PdfDict& page, const PageAttributes& attributes) {
  // The ancestor's own entry, so that a shared dictionary stays one object.
  PdfObject node = page.Lookup("Parent");
  for (std::int32_t level = 0; level < kMaxInheritedLevels && node.IsDict(); ++level) {
    const PdfDict& dict = *node.GetDict();
    if (dict.Find("Resources") != nullptr && dict.Lookup("Resources").IsDict()) {
      text_ += "/Resources ";
      Serialize(dict.LookupRaw("Resources"));
      return;
    }
    node = dict.Lookup("Parent");
  }
  if (attributes.resources.IsDict()) {
    text_ += "/Resources ";
    Serialize(attributes.resources);
  }
}

void ObjectCopy::CopyPage(const PageRef& ref, const PdfDict& page,
                          const PageAttributes& attributes) {
  ++ctx_->pageCount;
  while (static_cast<std::size_t>(ctx_->pageCount) + 1 >= ctx_->pageObjects.size()) {
    pdfw_grow_page_table(ctx_);
  }
  std::int32_t& slot = ctx_->pageObjects[static_cast<std::size_t>(ctx_->pageCount)];
  slot = PageNumber(ref, slot);
  const std::int32_t own = slot;
  const std::int32_t parent = pdfw_next_page_parent(ctx_);

  const std::int32_t fileNumber = ctx_->objectBase + own;
  BeginText(fileNumber);
  text_ += "<< ";
  const std::array<std::int32_t, kCatalogCopyFlagCount>& flags = ctx_->newDocument.catalogCopyFlags;
  for (std::int32_t i = 0; i < page.Count(); ++i) {
    const std::string_view key = page.GetKey(i);
    if (key == "Parent") continue;  // written below with the new page tree's leaf
    // A null in place of what the page inherits gives way to that value.
    if (IsInheritedKey(key) && InheritsEntry(page, key)) continue;
    pdfw_append_name(key, text_);
    const PdfObject& value = page.ValueAt(i);
    if (key == "B") {
      SerializeFollowing(value, flags[kCopyThreads] != 0);
    } else if (key == "Annots") {
      const bool widgets = flags[kCopyAcroForm] != 0;
      const bool others = flags[kCopyPageAnnotations] != 0;
      const std::int32_t filter = widgets && others ? kAllAnnotations
                                  : widgets         ? kOnlyWidgets
                                                    : kNoWidgets;
      if (!widgets && !others) {
        SerializeFollowing(value, false);
      } else if (value.IsArray()) {
        SerializeAnnotations(*value.GetArray(), filter);
      } else if (value.IsRef()) {
        const auto mapped = Reference(value.GetRefNum(), value.GetRefGen(), filter);
        text_ += std::to_string(mapped.first) + " 0 R ";
      } else {
        Serialize(value);
      }
    } else {
      Serialize(value);
    }
  }
  text_ += "/Parent ";
  text_ += std::to_string(ctx_->objectBase + parent);
  text_ += " 0 R ";
  AppendInheritedEntries(page, attributes);
  text_ += ">> endobj ";
  WriteText(fileNumber);
  pdfw_flush(ctx_);
  Drain();
}

void ObjectCopy::CopyCatalog(std::int32_t number, std::int32_t generation, const PdfDict& catalog) {
  bool unused = false;
  const std::int32_t fileNumber = pdfw_map_object_number(ctx_, number, generation, &unused).first;
  BeginText(fileNumber);
  text_ += "<< ";
  struct Gate {
    std::string_view key;
    CatalogCopyFlag flag;
  };
  static constexpr std::array<Gate, 6> kGates = {{{"Outlines", kCopyOutlines},
                                                  {"Threads", kCopyThreads},
                                                  {"AcroForm", kCopyAcroForm},
                                                  {"Metadata", kCopyMetadata},
                                                  {"ViewerPreferences", kCopyViewerPreferences},
                                                  {"StructTreeRoot", kCopyStructTreeRoot}}};
  for (std::int32_t i = 0; i < catalog.Count(); ++i) {
    const std::string_view key = catalog.GetKey(i);
    if (key == "Pages") continue;  // the new page tree takes its place
    // An entry that names nothing is as good as absent, and some readers
    // cannot open a file whose catalog names a null object.
    if (NamesNothing(catalog.GetValue(i))) continue;
    bool follow = true;
    for (const Gate& gate : kGates) {
      if (key == gate.key) follow = ctx_->newDocument.catalogCopyFlags[gate.flag] != 0;
    }
    pdfw_append_name(key, text_);
    SerializeFollowing(catalog.ValueAt(i), follow);
  }
  text_ += ">> endobj ";
  ctx_->newDocument.catalogTemplate = CatalogTemplate{Own(fileNumber), text_};
  Drain();
}

// The number the new Info is written under: the one the source's Info
// object maps to, so that what names that object names the new Info, unless
// the Info is written in the trailer or its number was taken already.
std::int32_t ObjectCopy::InfoNumber(const PdfObject& reference) {
  if (ctx_->infoObject != 0) return ctx_->infoObject;
  if (reference.IsRef() && reference.GetRefNum() >= 1 && reference.GetRefNum() < table_.Size()) {
    bool mappedBefore = true;
    const std::int32_t number =
        pdfw_map_object_number(ctx_, reference.GetRefNum(), reference.GetRefGen(), &mappedBefore)
            .first;
    if (!mappedBefore) return Own(number);
  }
  return pdfw_alloc_object(ctx_);
}

void ObjectCopy::CopyInfo(const PdfObject& reference, const PdfDict& info) {
  std::vector<std::int32_t> taken;
  for (std::int32_t i = 0; i < info.Count(); ++i) {
    if (!pdfw_info_has_own_entry(ctx_, info.GetKey(i))) taken.push_back(i);
  }
  // Without such entries the Info is numbered as ever, at the document's end.
  if (taken.empty()) return;
  ctx_->infoObject = InfoNumber(reference);
  // Strings are encrypted for the Info object they are written in.
  ctx_->output->objectNumber = ctx_->objectBase + ctx_->infoObject;
  ctx_->output->generation = 0;
  std::vector<CopiedInfoEntry> entries;
  for (const std::int32_t i : taken) {
    text_.clear();
    Serialize(info.ValueAt(i));
    entries.push_back(CopiedInfoEntry{std::string(info.GetKey(i)), text_, {}});
  }
  pdfw_set_copied_info(ctx_, std::move(entries));
  Drain();
}

void ObjectCopy::Drain() {
  while (!work_.empty() || !directStreams_.empty()) {
    if (!directStreams_.empty()) {
      const DirectStream direct = std::move(directStreams_.back());
      directStreams_.pop_back();
      WriteStream(direct.fileNumber, *direct.stream.GetStream());
      pdfw_flush(ctx_);
      continue;
    }
    const CopyTask task = work_.back();
    work_.pop_back();
    const PdfObject object = table_.Fetch(task.number, task.generation, 0);
    bool unused = false;
    const std::int32_t fileNumber =
        pdfw_map_object_number(ctx_, task.number, task.generation, &unused).first;
    WriteObject(fileNumber, object, task.filter);
    pdfw_flush(ctx_);
  }
}

void ObjectCopy::WriteObject(std::int32_t fileNumber, const PdfObject& object,
                             std::int32_t filter) {
  if (object.IsStream()) {
    WriteStream(fileNumber, *object.GetStream());
    return;
  }
  BeginText(fileNumber);
  if (NamesNothing(object)) {
    text_ += "null ";
  } else if (object.IsArray() && filter != kAllAnnotations) {
    SerializeAnnotations(*object.GetArray(), filter);
  } else {
    Serialize(object);
  }
  text_ += "endobj ";
  WriteText(fileNumber);
}

void ObjectCopy::ReadBody(DataStream& stream) {
  body_.clear();
  DataStream* encoded = stream.GetEncodedSource();
  if (encoded == nullptr) return;
  // Read through a block kept for the whole copy: growing the body by a
  // block would clear it first, for every stream.
  if (chunk_ == nullptr) chunk_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBodyChunk);
  encoded->Reset();
  for (std::int32_t got; (got = encoded->ReadBlock(chunk_.get(), kBodyChunk)) > 0;) {
    body_.insert(body_.end(), chunk_.get(), chunk_.get() + got);
  }
  encoded->Close();
}

// A stream: its dictionary with a /Length that is the length of the body as
// written, then the body as the reader finds it before its filters. An
// indirect /Length that names a number stays indirect: its object follows
// the stream.
void ObjectCopy::WriteStream(std::int32_t fileNumber, DataStream& stream) {
  ReadBody(stream);
  // A copy that took over a document's /Encrypt saying that metadata stays
  // unencrypted keeps its metadata streams plain, as that dictionary says.
  pdfw_encrypt_stream_body(ctx_, stream.GetStreamDict(), body_, fileNumber);
  const std::string length = std::to_string(body_.size());

  BeginText(fileNumber);
  text_ += "<< ";
  std::int32_t lengthObject = 0;
  bool lengthWritten = false;
  if (const PdfDict* dict = stream.GetStreamDict()) {
    for (std::int32_t i = 0; i < dict->Count(); ++i) {
      const std::string_view key = dict->GetKey(i);
      const PdfObject& value = dict->ValueAt(i);
      if (key != "Length") {
        pdfw_append_name(key, text_);
        Serialize(value);
        continue;
      }
      if (lengthWritten) continue;
      lengthWritten = true;
      text_ += "/Length ";
      bool mappedBefore = true;
      // Only an object that holds a number is a stream's length object. A
      // reference to anything else (to the stream itself, or to another
      // stream, as damaged files have) must not give that object's number
      // to a length: the stream it names would be lost from the copy.
      if (value.IsRef() && table_.Fetch(value.GetRefNum(), value.GetRefGen(), 0).IsInt()) {
        const std::int32_t mapped =
            pdfw_map_object_number(ctx_, value.GetRefNum(), value.GetRefGen(), &mappedBefore).first;
        if (!mappedBefore) {
          lengthObject = mapped;
          text_ += std::to_string(mapped) + " 0 R ";
          continue;
        }
      }
      text_ += length + ' ';
    }
  }
  if (!lengthWritten) text_ += "/Length " + length + ' ';
  text_ += ">> stream\r\n";
  WriteText(fileNumber);
  pdfw_write(ctx_, body_.data(), body_.size());
  pdfw_puts(ctx_, "\rendstream endobj ");
  if (lengthObject != 0) {
    BeginText(lengthObject);
    text_ += length + " endobj ";
    WriteText(lengthObject);
  }
}

}  // namespace

const std::optional<CatalogTemplate>& pdfw_catalog_template(const PdfWriter* ctx) {
  return ctx->newDocument.catalogTemplate;
}

const CopySourceEntry& pdfw_copy_source(const PdfWriter* ctx, std::int32_t row) {
  return ctx->newDocument.copySources.at(static_cast<std::size_t>(row));
}

std::int32_t pdfw_register_source(PdfWriter* ctx, const char* fileName, int forceNew) {
  if (!pdfw_is_context(ctx)) return 0;
  if (ctx->newDocument.copySources.empty())
    ctx->newDocument.copySources.emplace_back();  // row 0 is never used
  const std::string_view name = fileName != nullptr ? fileName : "";
  if (forceNew != 1) {
    for (std::size_t i = 1; i < ctx->newDocument.copySources.size(); ++i) {
      if (ctx->newDocument.copySources[i].name == name) return static_cast<std::int32_t>(i);
    }
  }
  // The map grows when numbers are mapped, never beyond the source's table.
  ctx->newDocument.copySources.emplace_back().name = name;
  return static_cast<std::int32_t>(ctx->newDocument.copySources.size() - 1);
}

std::pair<std::int32_t, std::int32_t> pdfw_map_object_number(PdfWriter* ctx, std::int32_t number,
                                                             std::int32_t /*generation*/,
                                                             bool* mappedBefore) {
  CopySourceEntry& source = CurrentSource(ctx);
  const std::int32_t limit = source.limit > 0 ? source.limit : CrossRefTable::kMaxEntries;
  bool before = true;
  std::int32_t own;
  if (number < 1 || number >= limit) {
    if (source.danglingObject == 0) source.danglingObject = pdfw_alloc_object(ctx);
    own = source.danglingObject;
  } else {
    const auto index = static_cast<std::size_t>(number);
    if (index >= source.map.size()) {
      const std::size_t capacity = std::max<std::size_t>(source.map.size(), kInitialMapSize);
      const std::size_t grown = capacity * (index / capacity + 1);
      source.map.resize(std::min(grown, static_cast<std::size_t>(limit)), -1);
    }
    std::int32_t& entry = source.map[index];
    if (entry == -1) {
      entry = pdfw_alloc_object(ctx);
      before = false;
    }
    own = entry;
  }
  if (mappedBefore != nullptr) *mappedBefore = before;
  return {ctx->objectBase + own, 0};
}

int pdfw_copy_object_graph(const PdfDocument& document, PdfWriter* ctx, std::int32_t page) {
  if (!pdfw_is_context(ctx)) return 0;
  pdfw_check_scope(ctx, kScopeDocument, "pdfw_copy_object_graph");
  const PdfCatalog* catalog = document.Catalog();
  if (document.Table() == nullptr || catalog == nullptr || page < 1 ||
      page > catalog->PageCount() || (pdfw_scope(ctx) & kScopeDocument) == 0) {
    pdfw_report(ctx, kWriterErrArgument, "no page {0:d} to copy", page);
    return 0;
  }
  if (!ctx->newDocument.sourceFixed) {
    ctx->newDocument.currentSource = pdfw_register_source(ctx, document.FileName().Text(), 0);
  }
  const PageRef ref = catalog->PageRefAt(page);
  const PdfObject object = catalog->PageDictAt(page);
  if (!object.IsDict()) {
    pdfw_report(ctx, kWriterErrIO, "page {0:d} cannot be read", page);
    return 0;
  }
  ObjectCopy copy(document, ctx);
  copy.CopyPage(ref, *object.GetDict(), catalog->PageAt(page)->Attributes());
  return 1;
}

int pdfw_copy_unread_page_slot(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return 0;
  pdfw_check_scope(ctx, kScopeDocument, "pdfw_copy_unread_page_slot");
  if ((pdfw_scope(ctx) & kScopeDocument) == 0) return 0;
  ++ctx->pageCount;
  while (static_cast<std::size_t>(ctx->pageCount) + 1 >= ctx->pageObjects.size()) {
    pdfw_grow_page_table(ctx);
  }
  std::int32_t& slot = ctx->pageObjects[static_cast<std::size_t>(ctx->pageCount)];
  if (slot <= 0) slot = pdfw_alloc_object(ctx);
  pdfw_next_page_parent(ctx);
  return 1;
}

int pdfw_copy_catalog_graph(const PdfDocument& document, PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return 0;
  pdfw_check_scope(ctx, kScopeDocument, "pdfw_copy_catalog_graph");
  const CrossRefTable* table = document.Table();
  if (table == nullptr || (pdfw_scope(ctx) & kScopeDocument) == 0) return 0;
  if (!ctx->newDocument.sourceFixed) {
    ctx->newDocument.currentSource = pdfw_register_source(ctx, document.FileName().Text(), 0);
  }
  const PdfObject catalog = table->Fetch(table->RootNumber(), table->RootGeneration(), 0);
  if (!catalog.IsDict()) {
    pdfw_report(ctx, kWriterErrIO, "the source catalog cannot be read");
    return 0;
  }
  ObjectCopy copy(document, ctx);
  copy.CopyCatalog(table->RootNumber(), table->RootGeneration(), *catalog.GetDict());
  return 1;
}

int pdfw_copy_info_graph(const PdfDocument& document, PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return 0;
  pdfw_check_scope(ctx, kScopeDocument, "pdfw_copy_info_graph");
  const CrossRefTable* table = document.Table();
  if (table == nullptr || !table->Trailer().IsDict() || (pdfw_scope(ctx) & kScopeDocument) == 0) {
    return 0;
  }
  const PdfDict& trailer = *table->Trailer().GetDict();
  const PdfObject info = trailer.Lookup("Info");
  if (!info.IsDict()) return 0;
  if (!ctx->newDocument.sourceFixed) {
    ctx->newDocument.currentSource = pdfw_register_source(ctx, document.FileName().Text(), 0);
  }
  ObjectCopy copy(document, ctx);
  copy.CopyInfo(trailer.LookupRaw("Info"), *info.GetDict());
  return 1;
}

std::int32_t pdfw_catalog_copy(const PdfWriter* ctx, CatalogCopyFlag entry) {
  return ctx->newDocument.catalogCopyFlags.at(entry);
}

void pdfw_set_catalog_copy(PdfWriter* ctx, CatalogCopyFlag entry, bool copy) {
  ctx->newDocument.catalogCopyFlags.at(entry) = copy;
}

void pdfw_fix_source(PdfWriter* ctx, const char* fileName) {
  ctx->newDocument.currentSource = pdfw_register_source(ctx, fileName, 1);
  ctx->newDocument.sourceFixed = true;
}

bool pdfw_source_fixed(const PdfWriter* ctx) { return ctx->newDocument.sourceFixed; }

std::int32_t pdfw_current_source(const PdfWriter* ctx) { return ctx->newDocument.currentSource; }

}  // namespace tv
