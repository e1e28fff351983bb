#include "engine/writer/ParsedUpdate.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "engine/reader/CharClasses.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/PdfTextCursor.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PageTree.h"
#include "engine/writer/ParsedObjects.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"

namespace tv {

namespace {

// Progress values of the open.
constexpr std::int32_t kProgressTableStart = 17;
constexpr std::int32_t kProgressTableHalf = 18;
constexpr std::int32_t kProgressPagesStart = 19;
constexpr std::int32_t kProgressPagesHalf = 20;

constexpr char kTempNameAlphabet[] = "XVUTEQYONMLGIHJZFSDCBARKWP";

// How much of the update may wait in stdio's buffer before it is pushed to
// the file (and a failing write found).
constexpr std::size_t kInputFlushBytes = 16 * 1024;

void SetProgress(std::int32_t* progress, std::int32_t value) {
  if (progress != nullptr) *progress = value;
}

// Truncated towards zero, held within the 32-bit range (a hostile box may
// hold any number).
std::int32_t Truncate(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

// Every write goes to the end of the parsed document's file: the reader
// reads through the same file, and every byte of the update belongs after
// what is there. Only the update writes to it, so after the first write
// the end is known, and placing the position there asks nothing of the
// system. What stdio holds is pushed to the file every kInputFlushBytes, so
// that a file that cannot grow fails a page soon after, not only the close.
std::size_t WriteToInputFile(PdfWriter* ctx, const void* bytes, std::size_t count) {
  SharedFile* file = ctx->inputFile.get();
  if (file == nullptr) return 0;
  const bool placed = ctx->inputFileEnd >= 0 ? file->Seek(ctx->inputFileEnd, SEEK_SET)
                                             : file->Seek(0, SEEK_END);
  if (!placed) return 0;
  std::size_t written = file->Write(bytes, count);
  ctx->inputFileHeld += written;
  if (written == count && ctx->inputFileHeld >= kInputFlushBytes) {
    ctx->inputFileHeld = 0;
    if (!file->Flush()) written = 0;
  }
  ctx->inputFileEnd = written == count ? file->Tell() : -1;
  return written;
}

// The generation an object of the parsed file is read with: its entry's in
// the file, 0 inside an object stream (that entry holds its index there).
std::int32_t InputGeneration(const CrossRefTable& table, std::int32_t number) {
  const CrossRefEntry entry = table.Entry(number);
  return entry.kind == kEntryInFile ? std::max(entry.generation, 0) : 0;
}

// While it lives, serialised strings are encrypted for (number, generation).
class ObjectKey {
 public:
  ObjectKey(PdfWriter* ctx, std::int32_t number, std::int32_t generation)
      : ctx_(ctx), number_(ctx->output->objectNumber), generation_(ctx->output->generation) {
    ctx_->output->objectNumber = number;
    ctx_->output->generation = generation;
  }
  ~ObjectKey() {
    ctx_->output->objectNumber = number_;
    ctx_->output->generation = generation_;
  }
  ObjectKey(const ObjectKey&) = delete;
  ObjectKey& operator=(const ObjectKey&) = delete;

 private:
  PdfWriter* ctx_;
  std::int32_t number_;
  std::int32_t generation_;
};

void AppendValue(PdfWriter* ctx, const PdfObject& value, std::string& text) {
  pdfw_serialize_object(ctx, value, text, kSerializeAsIs, 0);
}

void AppendKey(std::string_view key, std::string& text) { pdfw_append_name(key, text); }

// "number generation" and the word after it; formatted in place, as
// every page object holds a few of these.
void AppendNumberPair(std::string& text, long long number, std::int32_t generation,
                      std::string_view word) {
  constexpr std::size_t kNumberBytes = 24;  // room for any long long
  char line[2 * kNumberBytes];
  char* end = std::to_chars(line, line + kNumberBytes, number).ptr;
  *end++ = ' ';
  end = std::to_chars(end, line + sizeof line, generation).ptr;
  text.append(line, static_cast<std::size_t>(end - line));
  text += word;
}

void AppendReference(std::string& text, long long number, std::int32_t generation) {
  AppendNumberPair(text, number, generation, " R ");
}

void AppendObjectHeader(std::string& text, std::int32_t number, std::int32_t generation) {
  AppendNumberPair(text, number, generation, " obj ");
}

void AppendBox(PdfWriter* ctx, const PdfBox& box, std::string& text) {
  text += "[ ";
  for (double value : {box.x1, box.y1, box.x2, box.y2}) {
    AppendValue(ctx, PdfObject::MakeReal(value), text);
  }
  text += "] ";
}

void AppendTextString(PdfWriter* ctx, std::string_view bytes, std::string& text) {
  AppendValue(ctx, PdfObject::MakeString(EngineString(bytes)), text);
}

// The elements of an array value (its own or, for a reference, the array it
// names), serialised; false when the value is no array.
bool AppendArrayElements(PdfWriter* ctx, const PdfObject& raw, const CrossRefTable& table,
                         std::string& text) {
  const PdfObject value = raw.IsRef() ? raw.Resolve(&table, 0) : raw;
  if (!value.IsArray()) return false;
  const PdfArray& array = *value.GetArray();
  for (std::int32_t i = 0; i < array.Count(); ++i) AppendValue(ctx, array.ItemAt(i), text);
  return true;
}

// ---- opening ---------------------------------------------------------------------------

WriterInputObjectReader MakeInputReader(const PdfDocument& document, PdfWriter* ctx) {
  return [&document, ctx](std::int32_t number, std::int32_t asNumber,
                          std::int32_t asGeneration) -> std::optional<WriterInputObject> {
    ++ctx->parsedState->inputReads;
    const CrossRefTable* table = document.Table();
    if (table == nullptr || number <= 0 || number >= table->Size()) return std::nullopt;
    const std::int32_t generation = InputGeneration(*table, number);
    const PdfObject object = table->Fetch(number, generation, 0);
    // A stream cannot be written back from its dictionary's text, nor
    // nothing from nothing.
    if (!object.IsDict() && !object.IsArray()) return std::nullopt;
    WriterInputObject read;
    read.generation = generation;
    const ObjectKey key(ctx, asNumber < 0 ? number : asNumber,
                        asNumber < 0 ? generation : asGeneration);
    AppendValue(ctx, object, read.text);
    return read;
  };
}

// Whether a document's Info reference may be rewritten under its number:
// it names a dictionary that is none of the objects the update writes
// otherwise (a hostile trailer may name the catalog or a page).
bool IsRewritableInfo(const PdfDocument& document, const PdfObject& info) {
  const CrossRefTable& table = *document.Table();
  const std::int32_t number = info.GetRefNum();
  if (number <= 0 || number >= table.Size() || number == table.RootNumber() ||
      document.IsPageObject(number)) {
    return false;
  }
  const PdfDict* trailer = table.Trailer().IsDict() ? table.Trailer().GetDict() : nullptr;
  const PdfObject encrypt = trailer != nullptr ? trailer->LookupRaw("Encrypt") : PdfObject();
  if (encrypt.IsRef() && encrypt.GetRefNum() == number) return false;
  return table.Fetch(number, info.GetRefGen(), 0).IsDict();
}

// Takes the document's encryption: new objects are written with its method
// and file key; its /Encrypt stays where it is.
bool TakeEncryption(PdfWriter* ctx, const CrossRefTable& table) {
  if (!pdfw_take_parsed_encryption(ctx, table, false)) return false;
  if (!table.IsEncrypted()) return true;
  const PdfDict& trailer = *table.Trailer().GetDict();
  const PdfObject encrypt = trailer.LookupRaw("Encrypt");
  if (encrypt.IsRef()) {
    ctx->crypt.encryptObject = encrypt.GetRefNum();
    ctx->crypt.encryptGeneration = encrypt.GetRefGen();
  } else if (encrypt.IsDict()) {
    // Held in the trailer itself: the new trailer holds it too, as stored.
    const std::int32_t kind = ctx->crypt.kind;
    ctx->crypt.kind = kWriterCryptNone;
    pdfw_serialize_object(ctx, encrypt, ctx->crypt.storedDictionary, kSerializeAsIs, 0);
    ctx->crypt.kind = kind;
  }
  return true;
}

// The identifiers of the trailer, whole and cut to 16 bytes (an empty one
// gives way to a 16-byte one). The first is the one the file key derives
// from, when it does, whatever its length: an empty string when the trailer
// has none, so that the new trailer gives the same key.
void TakeIdentifiers(PdfWriter* ctx, const CrossRefTable& table) {
  const PdfObject ids = table.Trailer().GetDict()->Lookup("ID");
  if (ids.IsArray()) {
    const PdfArray& array = *ids.GetArray();
    for (std::int32_t i = 0; i < 2 && i < array.Count(); ++i) {
      const PdfObject id = array.Get(i);
      if (!id.IsString() || id.GetString()->Length() == 0) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(id.GetString()->Text());
      const auto length = static_cast<std::size_t>(id.GetString()->Length());
      pdfw_set_file_id(ctx, static_cast<std::size_t>(i), {bytes, length});
    }
  }
  if (const std::optional<std::vector<std::uint8_t>> key = pdfw_key_identifier(table)) {
    pdfw_set_file_id(ctx, 0, *key);
  }
}

// The Info entries the stamp text codes show, as the document holds them.
void ReadInfoTexts(PdfWriter* ctx, const PdfObject& info) {
  static constexpr std::pair<const char*, WriterInfoText> kEntries[] = {
      {"Title", kInfoTitle},
      {"Author", kInfoAuthor},
      {"Subject", kInfoSubject},
      {"Keywords", kInfoKeywords},
      {"Creator", kInfoCreator},
      {"Producer", kInfoProducer},
      {"CreationDate", kInfoCreationDate},
      {"ModDate", kInfoModDate},
      {"Trapped", kInfoTrapped}};
  for (const auto& [key, slot] : kEntries) {
    if (std::optional<std::string> text = pdfw_copy_info_string(info, key)) {
      ctx->info[slot] = std::move(*text);
    }
  }
}

bool BindDocument(PdfWriter* ctx, const PdfDocument& document, std::int32_t* progress) {
  const CrossRefTable& table = *document.Table();
  const PdfCatalog& catalog = *document.Catalog();
  for (std::int32_t i = 1; i <= catalog.PageCount(); ++i) {
    if (catalog.PageRefAt(i).IsInline()) {
      pdfw_report(ctx, kWriterErrArgument,
                  "page {0:d} is written inline in the page tree and cannot be rewritten", i);
      return false;
    }
  }
  if (!TakeEncryption(ctx, table)) return false;
  const std::shared_ptr<SharedFile>& file = document.File();
  if (!file || !file->IsOpen()) {
    pdfw_report(ctx, kWriterErrIO, "the document's file is not open");
    return false;
  }
  const std::int64_t size = file->Size();
  if (size < document.HeaderOffset()) {
    pdfw_report(ctx, kWriterErrIO, "the document's file size cannot be read");
    return false;
  }
  ctx->inputFile = file;
  ctx->inputFileEnd = -1;
  ctx->inputFileHeld = 0;
  ctx->write = WriteToInputFile;
  ctx->read = nullptr;
  ctx->seek = nullptr;
  ctx->tell = nullptr;
  ctx->path = document.FileName().Text();
  ctx->hasPath = true;
  ctx->target.inputSize = size;

  SetProgress(progress, kProgressTableStart);
  ctx->objectBase = std::max(table.Last(), 0);
  ctx->target.rootObject = table.RootNumber();
  auto& state = *ctx->parsedState;
  state.rootGeneration = std::max(table.RootGeneration(), 0);
  pdfw_set_parsed_object(ctx, ctx->target.rootObject, -1, state.rootGeneration, kParsedRecordFirst);
  SetProgress(progress, kProgressTableHalf);

  const PdfDict& trailer = *table.Trailer().GetDict();
  const PdfObject infoRef = trailer.LookupRaw("Info");
  if (infoRef.IsRef() && IsRewritableInfo(document, infoRef)) {
    state.infoParsed = true;
    state.infoGeneration = std::max(infoRef.GetRefGen(), 0);
    ctx->target.parsedInfoObject = infoRef.GetRefNum();
    pdfw_set_parsed_object(ctx, ctx->target.parsedInfoObject, -1, state.infoGeneration,
                           kParsedRecordFirst);
    ReadInfoTexts(ctx, table.Fetch(infoRef.GetRefNum(), infoRef.GetRefGen(), 0));
  }
  TakeIdentifiers(ctx, table);
  ctx->target.prevOffset = table.StartXrefOffset();

  // The page table holds every page's number less the base; pages are
  // counted into the leaves of the new tree as they come.
  SetProgress(progress, kProgressPagesStart);
  const std::int32_t pages = catalog.PageCount();
  std::unordered_map<std::int32_t, std::int32_t> uses;
  for (std::int32_t i = 1; i <= pages; ++i) {
    ++ctx->pageCount;
    while (static_cast<std::size_t>(ctx->pageCount) + 1 >= ctx->pageObjects.size()) {
      pdfw_grow_page_table(ctx);
    }
    const PageRef ref = catalog.PageRefAt(i);
    const std::int32_t number = ref.number;
    ctx->pageObjects[static_cast<std::size_t>(i)] = number - ctx->objectBase;
    // The generation the page is written again under, which the new tree
    // and links name: the object's own, whatever a kid's reference says
    // (the reader resolves an object-stream member by any generation).
    ctx->target.pageGenerations.push_back(InputGeneration(table, number));
    pdfw_next_page_parent(ctx);
    ++uses[number];
    if (i == pages / 2) SetProgress(progress, kProgressPagesHalf);
  }
  for (const auto& [number, count] : uses) {
    if (count > 1) state.repeatedUses.emplace(number, count);
  }
  SetProgress(progress, kProgressPagesHalf);

  // Offsets of the update count from the header, as the file's own do.
  ctx->output->flushed = size - document.HeaderOffset();
  state.headerOffset = document.HeaderOffset();
  state.documentPages = pages;
  // A row per page stamped: grown by doubling, the table would hold up to
  // twice the rows of a document whose every page is stamped.
  state.writtenPages.reserve(static_cast<std::size_t>(pages));
  ctx->catalogObject = ctx->target.rootObject;
  ctx->infoObject = ctx->target.parsedInfoObject;
  ctx->changed = false;
  ctx->target.parsedUpdate = true;
  ctx->road = ctx->parsedState.get();
  ctx->target.readInputObject = MakeInputReader(document, ctx);
  return true;
}

// ---- the page object ------------------------------------------------------------------

// Whether the reference names, plainly in the file, a dictionary or a
// stream: its object begins "N G obj <<". Read from the bytes at its offset,
// so that a page's content stream is not parsed (and its stream set up)
// only to learn that it is no array. False whenever that is not certain.
bool NamesDictionaryInFile(const PdfDocument& document, const PdfObject& reference) {
  const CrossRefTable& table = *document.Table();
  const CrossRefEntry entry = table.Entry(reference.GetRefNum());
  const std::shared_ptr<SharedFile>& file = document.File();
  if (entry.kind != kEntryInFile || entry.offset < 0 || !file) return false;
  constexpr std::size_t kHeadBytes = 64;
  std::uint8_t head[kHeadBytes];
  const std::size_t read = file->ReadAt(table.HeaderOffset() + entry.offset, head, kHeadBytes);
  std::size_t at = 0;
  auto skipBlanks = [&] {
    while (at < read && IsPdfWhiteSpace(head[at])) ++at;
  };
  auto number = [&](std::int64_t& value) {
    const std::size_t start = at;
    value = 0;
    while (at < read && at - start < 10 && head[at] >= '0' && head[at] <= '9') {
      value = value * 10 + (head[at++] - '0');
    }
    return at > start && at < read && IsPdfWhiteSpace(head[at]);
  };
  std::int64_t objectNumber = 0;
  std::int64_t generation = 0;
  skipBlanks();
  if (!number(objectNumber) || objectNumber != reference.GetRefNum()) return false;
  skipBlanks();
  if (!number(generation) || generation != reference.GetRefGen()) return false;
  skipBlanks();
  if (at + 3 > read || std::memcmp(head + at, "obj", 3) != 0) return false;
  at += 3;
  skipBlanks();
  return at + 2 <= read && head[at] == '<' && head[at + 1] == '<';
}

// Whether an entry of a /Contents array names a stream (a reference that
// names a dictionary in the file is taken as its stream, as the content of
// a page almost always is, without parsing it). A free or missing object,
// one of another kind, or a direct value is no content: readers call such
// an entry an error.
bool IsContentStream(const PdfDocument& document, const PdfObject& entry) {
  if (!entry.IsRef()) return false;
  if (NamesDictionaryInFile(document, entry)) return true;
  return document.Table()->Fetch(entry.GetRefNum(), entry.GetRefGen(), 0).IsStream();
}

// The old content as elements of the new /Contents array: the streams of
// an array (the page's own or one it names), or the stream it names. What
// draws nothing (a free or missing object, a number, null) is left out: in
// the new array, which holds the page's streams, readers would call it an
// error where the page alone may not have been one.
std::string OldContents(PdfWriter* ctx, const PdfDocument& document, const PdfDict& page) {
  const CrossRefTable& table = *document.Table();
  std::string elements;
  const PdfObject raw = page.LookupRaw("Contents");
  if (raw.IsRef() && NamesDictionaryInFile(document, raw)) {
    AppendValue(ctx, raw, elements);
    return elements;
  }
  const PdfObject value = raw.IsRef() ? raw.Resolve(&table, 0) : raw;
  if (value.IsArray()) {
    const PdfArray& array = *value.GetArray();
    for (std::int32_t i = 0; i < array.Count(); ++i) {
      const PdfObject& entry = array.ItemAt(i);
      if (IsContentStream(document, entry)) AppendValue(ctx, entry, elements);
    }
  } else if (raw.IsRef() && value.IsStream()) {
    AppendValue(ctx, raw, elements);
  }
  return elements;
}

std::string NewContents(const PdfWriter* ctx, std::string_view old) {
  constexpr std::size_t kReferenceBytes = 16;  // "123456 0 R " and some
  std::string text;
  text.reserve(old.size() + (ctx->contentStreams.size() + 1) * kReferenceBytes);
  text += "[ ";
  auto streams = [&](bool before) {
    for (std::size_t i = 0; i < ctx->contentStreams.size(); ++i) {
      const bool tagged = i < ctx->contentLayers.size() && ctx->contentLayers[i] != 0;
      if (tagged == before) {
        AppendReference(text, static_cast<long long>(ctx->objectBase) + ctx->contentStreams[i], 0);
      }
    }
  };
  streams(true);
  text += old;
  streams(false);
  text += "] ";
  return text;
}

// The page's resources with everything the drawing used merged in, in the
// order procedure sets, fonts, colour spaces, patterns, images. Fails when
// the fonts cannot be merged.
bool MergeResources(PdfWriter* ctx, std::string& resources) {
  pdfw_merge_procset(ctx, resources);
  if (pdfw_merge_font_resources(ctx, resources) < 0) return false;
  pdfw_merge_colorspace_resources(ctx, resources);
  pdfw_merge_pattern_resources(ctx, resources);
  pdfw_merge_xobject_resources(ctx, resources, pdfw_input_object_loader(ctx));
  return true;
}

// The text of the resource dictionary `resources` written for the page
// object being written; the last one is kept for the next page.
const std::string& ResourcesText(PdfWriter* ctx, const PdfObject& resources) {
  ParsedUpdateState::ResourcesText& kept = ctx->parsedState->lastResources;
  const OutputBuffer& output = *ctx->output;
  const bool sameObject =
      kept.objectNumber == output.objectNumber && kept.generation == output.generation;
  if (!kept.dictionary.IsDict() || kept.dictionary.GetDict() != resources.GetDict() ||
      (pdfw_encrypts_strings(ctx) && !sameObject)) {
    kept.text.clear();
    AppendValue(ctx, resources, kept.text);
    kept.dictionary = resources;
    kept.objectNumber = output.objectNumber;
    kept.generation = output.generation;
  }
  return kept.text;
}

// What the page's drawing used, read without taking the marks; filled in
// place, so that its texts and lists keep their room from page to page.
void ReadResourceUses(const PdfWriter* ctx, ParsedUpdateState::ResourceUses& uses) {
  uses.objectBase = ctx->objectBase;
  uses.prefix = ctx->resourcePrefix.data();
  uses.procSets = pdfw_page_procset_flags(ctx);
  uses.fonts = pdfw_used_font_references(ctx);
  const auto usedRows = [](const auto& rows, std::vector<std::int32_t>& used) {
    used.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].usedOnPage == 0) continue;
      used.push_back(static_cast<std::int32_t>(i));
      used.push_back(rows[i].objectNumber);
    }
  };
  usedRows(ctx->colorSpaces, uses.colorSpaces);
  usedRows(ctx->patterns, uses.patterns);
  uses.images.clear();
  if (ctx->images) {
    for (const std::int32_t entry : ctx->images->usedOnPage) {
      uses.images.push_back(entry);
      uses.images.push_back(ctx->images->xobjects[static_cast<std::size_t>(entry)].objectNumber);
    }
  }
}

// Takes the page's marks as the merges do.
void ClearResourceUses(PdfWriter* ctx) {
  pdfw_clear_used_fonts(ctx);
  for (WriterColorSpace& row : ctx->colorSpaces) row.usedOnPage = 0;
  for (WriterPattern& row : ctx->patterns) row.usedOnPage = 0;
  if (ctx->images) {
    for (const std::int32_t entry : ctx->images->usedOnPage) {
      ctx->images->xobjects[static_cast<std::size_t>(entry)].flags &= ~kXObjectUsedOnPage;
    }
    ctx->images->usedOnPage.clear();
  }
}

// MergeResources, given the last result again when the page starts from
// the same text and used the same resources. Only a merge that read no
// object of the input is kept: its result depends on nothing else (a
// merge into an indirect dictionary recorded before adds nothing when the
// same resources come again).
bool MergeResourcesOnce(PdfWriter* ctx, std::string& resources) {
  ParsedUpdateState& state = *ctx->parsedState;
  ParsedUpdateState::ResourceUses& uses = state.pageUses;
  ReadResourceUses(ctx, uses);
  ParsedUpdateState::MergedResources& last = state.lastMerge;
  if (uses == last.uses && resources == last.given) {
    ClearResourceUses(ctx);
    resources = last.merged;
    return true;
  }
  std::string given = resources;
  const std::uint64_t reads = state.inputReads;
  if (!MergeResources(ctx, resources)) return false;
  if (state.inputReads == reads) {
    last.given = std::move(given);
    last.uses = uses;
    last.merged = resources;
  }
  return true;
}

struct PageParts {
  std::string contents;   // elements of the new /Contents array
  std::string resources;  // the merged dictionary
  std::string annots;     // elements of /Annots, or empty to keep the entry
  bool annotsChanged = false;
};

bool BuildPageParts(PdfWriter* ctx, const PdfDocument& document, const PdfPage& pdfPage,
                    const PdfDict& page, const ParsedUpdateState::RewrittenPage* before,
                    PageParts& parts) {
  const CrossRefTable& table = *document.Table();
  parts.contents = NewContents(ctx, before ? before->contents : OldContents(ctx, document, page));
  // Without a resource dictionary of its own or inherited, the page starts
  // from an empty one.
  if (before != nullptr) {
    parts.resources = before->resources;
  } else if (pdfPage.Attributes().resources.IsDict()) {
    parts.resources = ResourcesText(ctx, pdfPage.Attributes().resources);
  } else {
    parts.resources = "<< >> ";
  }
  if (!MergeResourcesOnce(ctx, parts.resources)) return false;

  if (before != nullptr && before->ownAnnots) {
    // The array written last time holds annotations the page had not.
    parts.annots = before->annots;
    parts.annotsChanged = true;
  } else if (before != nullptr) {
    parts.annots = before->annots;
  } else {
    AppendArrayElements(ctx, page.LookupRaw("Annots"), table, parts.annots);
  }
  if (!ctx->annotations.empty()) {
    parts.annots += pdfw_number_annotations(ctx);
    parts.annotsChanged = true;
  }
  return true;
}

// How far up the page tree a page's inherited media box is looked for.
constexpr int kMaxInheritedBoxDepth = 64;

// The node's own media box with its numbers as written, when it has one of
// four plain numbers in order (lower left first).
std::optional<ParsedUpdateState::NodeBox> OwnMediaBox(PdfWriter* ctx, const PdfDict& node) {
  ParsedUpdateState::NodeBox found;
  if (!PageAttributes::ReadBox(node, "MediaBox", found.box)) return std::nullopt;
  const PdfObject array = node.Lookup("MediaBox");
  const PdfBox& box = found.box;
  const double ordered[4] = {box.x1, box.y1, box.x2, box.y2};
  found.text = "[ ";
  for (std::int32_t i = 0; i < 4; ++i) {
    const PdfObject& value = array.GetArray()->ItemAt(i);
    if ((!value.IsInt() && !value.IsReal()) || value.GetNum() != ordered[i]) {
      found.text.clear();  // a box the reader put in order: written from its values
      return found;
    }
    AppendValue(ctx, value, found.text);
  }
  found.text += "] ";
  return found;
}

// The text of the media box the page inherits, as the node that holds it
// writes its numbers; empty when it is not at hand (the box is then
// written from the page's attributes).
std::string_view InheritedMediaBoxText(PdfWriter* ctx, const CrossRefTable& table,
                                       const PdfDict& page, const PdfBox& inherited) {
  auto& known = ctx->parsedState->nodeMediaBoxes;
  PdfObject parent = page.LookupRaw("Parent");
  // The pages under a node met before find its box at once.
  if (parent.IsRef()) {
    if (const auto kept = known.find(parent.GetRefNum()); kept != known.end()) {
      return kept->second.box == inherited ? std::string_view(kept->second.text)
                                           : std::string_view();
    }
  }
  std::vector<std::int32_t> walked;
  ParsedUpdateState::NodeBox found;
  for (int depth = 0; depth < kMaxInheritedBoxDepth && parent.IsRef(); ++depth) {
    const std::int32_t number = parent.GetRefNum();
    if (const auto kept = known.find(number); kept != known.end()) {
      found = kept->second;
      break;
    }
    if (std::find(walked.begin(), walked.end(), number) != walked.end()) break;
    walked.push_back(number);
    const PdfObject node = table.Fetch(number, parent.GetRefGen(), 0);
    if (!node.IsDict()) break;
    if (std::optional<ParsedUpdateState::NodeBox> own = OwnMediaBox(ctx, *node.GetDict())) {
      found = std::move(*own);
      break;
    }
    parent = node.GetDict()->LookupRaw("Parent");
  }
  if (walked.empty()) return {};
  for (const std::int32_t number : walked) known[number] = found;
  const ParsedUpdateState::NodeBox& kept = known[walked.front()];
  return kept.box == inherited ? std::string_view(kept.text) : std::string_view();
}

// The boxes and rotation a page written again takes along: entries of its
// own that the reader could not use give way to what it inherited, and
// those it lacks are added, so that it keeps them under any parent.
class PageGeometry {
 public:
  PageGeometry(PdfWriter* ctx, const CrossRefTable& table, const PdfDict& page,
               const PageAttributes& inherited)
      : ctx_(ctx), table_(table), page_(page), inherited_(inherited) {}

  // Appends the value of the page's entry `key`.
  void AppendEntry(const std::string& key, const PdfObject& value, std::string& text) {
    PdfBox box;
    if (key == "MediaBox") {
      mediaBox_ = true;
      if (!PageAttributes::ReadBox(page_, "MediaBox", box)) {
        AppendInheritedMediaBox(text);  // not a box: the reader used the inherited one
        return;
      }
    } else if (key == "Rotate") {
      rotate_ = true;
      if (!page_.Lookup("Rotate").IsInt()) {
        AppendValue(ctx_, PdfObject::MakeInt(inherited_.rotation), text);
        return;
      }
    }
    cropBox_ = cropBox_ || key == "CropBox";
    AppendValue(ctx_, value, text);
  }

  // Appends the entries the page did not have.
  void AppendMissing(std::string& text) const {
    if (!mediaBox_) {
      text += "/MediaBox ";
      AppendInheritedMediaBox(text);
    }
    if (!cropBox_ && inherited_.has_crop_box != 0) {
      text += "/CropBox ";
      AppendBox(ctx_, inherited_.crop_box, text);
    }
    if (!rotate_ && inherited_.rotation != 0) {
      text += "/Rotate ";
      AppendValue(ctx_, PdfObject::MakeInt(inherited_.rotation), text);
    }
  }

 private:
  // The inherited media box, with the numbers of the node that holds it.
  void AppendInheritedMediaBox(std::string& text) const {
    const std::string_view written =
        InheritedMediaBoxText(ctx_, table_, page_, inherited_.media_box);
    if (written.empty()) {
      AppendBox(ctx_, inherited_.media_box, text);
    } else {
      text += written;
    }
  }

  PdfWriter* ctx_;
  const CrossRefTable& table_;
  const PdfDict& page_;
  const PageAttributes& inherited_;
  bool mediaBox_ = false;
  bool cropBox_ = false;
  bool rotate_ = false;
};

// An array of elements written each with its blank after it.
void AppendArray(std::string_view elements, std::string& text) {
  text += "[ ";
  text += elements;
  text += "] ";
}

// The page's dictionary again, entry by entry: /Contents, /Resources,
// /Parent and /Annots replaced, every other entry as the page has it; then
// what it inherited and no longer finds under its new parent. parentAt
// receives where the parent's number stands in the text.
std::string PageText(PdfWriter* ctx, const CrossRefTable& table, const PdfPage& pdfPage,
                     const PdfDict& page, const PageParts& parts, std::int32_t number,
                     std::int32_t generation, std::int32_t leaf, std::size_t& parentAt) {
  PageGeometry geometry(ctx, table, page, pdfPage.Attributes());
  // Room for the parts and the page's other entries, which are short.
  constexpr std::size_t kEntryBytes = 256;
  std::string text;
  text.reserve(parts.contents.size() + parts.resources.size() + parts.annots.size() + kEntryBytes);
  AppendObjectHeader(text, number, generation);
  text += "<< ";
  bool contents = false;
  bool resources = false;
  bool parent = false;
  bool annots = false;
  for (std::int32_t i = 0; i < page.Count(); ++i) {
    const std::string& key = page.GetKey(i);
    const PdfObject& value = page.ValueAt(i);
    AppendKey(key, text);
    if (key == "Contents") {
      contents = true;
      text += parts.contents;
    } else if (key == "Resources") {
      resources = true;
      text += parts.resources;
    } else if (key == "Parent") {
      parent = true;
      parentAt = text.size();
      AppendReference(text, static_cast<long long>(ctx->objectBase) + leaf, 0);
    } else if (key == "Annots" && parts.annotsChanged) {
      annots = true;
      AppendArray(parts.annots, text);
    } else {
      annots = annots || key == "Annots";
      geometry.AppendEntry(key, value, text);
    }
  }
  if (!contents) {
    const std::string entry = "/Contents " + parts.contents;
    text.insert(text.find("<< ") + 3, entry);
    if (parent) parentAt += entry.size();
  }
  if (!resources) {
    text += "/Resources ";
    text += parts.resources;
  }
  if (!parent) {
    text += "/Parent ";
    parentAt = text.size();
    AppendReference(text, static_cast<long long>(ctx->objectBase) + leaf, 0);
  }
  if (!annots && parts.annotsChanged) {
    text += "/Annots ";
    AppendArray(parts.annots, text);
  }
  geometry.AppendMissing(text);
  text += ">> endobj ";
  return text;
}

// The leaf of the new page tree that the page at `position` (from 1) joins.
std::int32_t LeafOf(const PdfWriter* ctx, std::int32_t position) {
  const auto index = static_cast<std::size_t>(std::max(position - 1, 0) / 10);
  return index < ctx->leafTable.size() ? ctx->leafTable[index] : 0;
}

void RememberWrittenPage(PdfWriter* ctx, std::int32_t number, const std::string& text,
                         std::size_t parentAt, std::int32_t leaf) {
  // A page text beyond 4 GiB is not built; its row would be wrong.
  if (text.size() > UINT32_MAX) return;
  ParsedUpdateState& state = *ctx->parsedState;
  if (number < 0 || state.writtenPages.size() >= INT32_MAX) return;
  const auto index = static_cast<std::size_t>(number);
  if (index >= state.lastWrittenRow.size()) state.lastWrittenRow.resize(index + 1, -1);
  state.lastWrittenRow[index] = static_cast<std::int32_t>(state.writtenPages.size());
  state.writtenPages.push_back({pdfw_tell(ctx) + state.headerOffset,
                                static_cast<std::uint32_t>(text.size()),
                                static_cast<std::uint32_t>(parentAt), number, leaf});
}

// The /Contents, /Resources and /Annots values of a page text this update
// wrote, each with its brackets, when they are arrays (a dictionary for
// /Resources). Only the page dictionary's own entries are taken: values
// are stepped over whole, strings and nesting included.
struct OwnEntries {
  std::string_view contents;
  std::string_view resources;
  std::string_view annots;
};

std::optional<OwnEntries> ReadOwnEntries(std::string_view text) {
  PdfTextCursor cursor(text);
  // The object's number, generation and "obj" before its dictionary.
  for (cursor.SkipBlanks(); !cursor.LooksAt("<<"); cursor.SkipBlanks()) {
    if (!cursor.SkipValue()) return std::nullopt;
  }
  cursor.Advance(2);
  OwnEntries found;
  for (cursor.SkipBlanks(); !cursor.LooksAt(">>"); cursor.SkipBlanks()) {
    // A page the update wrote nests as deep as the reader read it.
    constexpr int kDepth = ObjectParser::kMaxNesting;
    if (cursor.Peek() != '/') {
      if (!cursor.SkipValue(kDepth)) return std::nullopt;  // a reference's further parts
      continue;
    }
    const std::string_view name = cursor.NameText();
    cursor.SkipBlanks();
    const std::size_t value = cursor.Pos();
    if (!cursor.SkipValue(kDepth)) return std::nullopt;
    std::string_view* target = nullptr;
    if (name == "Contents" && text[value] == '[') target = &found.contents;
    if (name == "Resources" && text.substr(value).starts_with("<<")) target = &found.resources;
    if (name == "Annots" && text[value] == '[') target = &found.annots;
    if (target != nullptr && target->empty()) *target = text.substr(value, cursor.Pos() - value);
  }
  if (found.contents.empty() || found.resources.empty()) return std::nullopt;
  return found;
}

// The elements of an array value "[ ... ]" as the update writes them: each
// followed by one blank.
std::string ArrayElements(std::string_view array) {
  std::string_view inner = array.substr(1, array.size() - 2);
  while (!inner.empty() && IsPdfWhiteSpace(static_cast<std::uint8_t>(inner.front()))) {
    inner.remove_prefix(1);
  }
  std::string elements(inner);
  if (!elements.empty() && elements.back() != ' ') elements += ' ';
  return elements;
}

// What this update wrote last for the page object `number`, read back from
// the file, when it wrote it already; a failure to read it is reported.
bool ReadWrittenPage(PdfWriter* ctx, std::int32_t number,
                     std::optional<ParsedUpdateState::RewrittenPage>& page) {
  const ParsedUpdateState& state = *ctx->parsedState;
  const auto index = static_cast<std::size_t>(number);
  if (number < 0 || index >= state.lastWrittenRow.size() || state.lastWrittenRow[index] < 0) {
    return true;
  }
  const ParsedUpdateState::WrittenPage& written =
      state.writtenPages[static_cast<std::size_t>(state.lastWrittenRow[index])];
  pdfw_flush(ctx);
  std::string text(written.length, '\0');
  std::optional<OwnEntries> entries;
  if (ctx->inputFile != nullptr &&
      ctx->inputFile->ReadAt(written.filePosition, text.data(), text.size()) == text.size()) {
    entries = ReadOwnEntries(text);
  }
  if (!entries) {
    pdfw_report(ctx, kWriterErrIO, "object {0:d} written by this update cannot be read back",
                number);
    return false;
  }
  page = ParsedUpdateState::RewrittenPage{ArrayElements(entries->contents),
                                          std::string(entries->resources) + ' ',
                                          entries->annots.empty() ? std::string()
                                                                  : ArrayElements(entries->annots),
                                          !entries->annots.empty()};
  return true;
}

// Whether the page may be rewritten under its number: not an object the end
// of the update writes as something else.
bool IsRewritablePage(const PdfWriter* ctx, std::int32_t number) {
  return number > 0 && number != ctx->target.rootObject &&
         !(ctx->parsedState->infoParsed && number == ctx->target.parsedInfoObject) &&
         number != ctx->crypt.encryptObject;
}

bool WritePage(PdfWriter* ctx, const PdfDocument& document, std::int32_t pageIndex) {
  const PdfCatalog& catalog = *document.Catalog();
  const PageRef ref = catalog.PageRefAt(pageIndex);
  if (ref.IsInline() || !IsRewritablePage(ctx, ref.number)) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} has no object the update can rewrite",
                pageIndex);
    return false;
  }
  const PdfObject page = document.Table()->Fetch(ref.number, ref.generation, 0);
  if (!page.IsDict()) {
    pdfw_report(ctx, kWriterErrIO, "page {0:d} cannot be read again", pageIndex);
    return false;
  }
  const std::int32_t generation = InputGeneration(*document.Table(), ref.number);
  const ObjectKey key(ctx, ref.number, generation);
  // A page object standing for several pages keeps what was written of it;
  // any other page stamped again in this update is read back.
  ParsedUpdateState& state = *ctx->parsedState;
  std::optional<ParsedUpdateState::RewrittenPage> writtenBefore;
  const ParsedUpdateState::RewrittenPage* before = nullptr;
  if (state.repeatedUses.contains(ref.number)) {
    const auto kept = state.repeated.find(ref.number);
    if (kept != state.repeated.end()) before = &kept->second;
  } else {
    if (!ReadWrittenPage(ctx, ref.number, writtenBefore)) return false;
    if (writtenBefore) before = &*writtenBefore;
  }
  PageParts parts;
  if (!BuildPageParts(ctx, document, *catalog.PageAt(pageIndex), *page.GetDict(), before, parts)) {
    return false;
  }
  const std::int32_t leaf = LeafOf(ctx, pdfw_update_page_position(ctx, pageIndex));
  std::size_t parentAt = 0;
  const std::string text = PageText(ctx, *document.Table(), *catalog.PageAt(pageIndex),
                                    *page.GetDict(), parts, ref.number, generation, leaf, parentAt);

  if (state.repeatedUses.contains(ref.number)) {
    state.repeated[ref.number] = {parts.contents.substr(2, parts.contents.size() - 4),
                                  std::move(parts.resources), std::move(parts.annots),
                                  parts.annotsChanged};
  }
  RememberWrittenPage(ctx, ref.number, text, parentAt, leaf);
  pdfw_set_parsed_object(ctx, ref.number, pdfw_tell(ctx), generation, kParsedRewritten);
  pdfw_puts(ctx, text);
  return true;
}

// ---- the end ---------------------------------------------------------------------------------

// The Info dictionary again: every entry as the document has it, the date of
// this change, and a producer and creation date when it had none.
void WriteParsedInfo(PdfWriter* ctx, const PdfDocument& document) {
  const ParsedUpdateState& state = *ctx->parsedState;
  const std::int32_t number = ctx->target.parsedInfoObject;
  const PdfObject info = document.Table()->Fetch(number, state.infoGeneration, 0);
  const ObjectKey key(ctx, number, state.infoGeneration);
  std::string text;
  AppendObjectHeader(text, number, state.infoGeneration);
  text += "<< ";
  bool producer = false;
  bool created = false;
  if (info.IsDict()) {
    const PdfDict& dict = *info.GetDict();
    for (std::int32_t i = 0; i < dict.Count(); ++i) {
      const std::string& name = dict.GetKey(i);
      if (name == "ModDate") continue;
      producer = producer || name == "Producer";
      created = created || name == "CreationDate";
      AppendKey(name, text);
      AppendValue(ctx, dict.ValueAt(i), text);
    }
  }
  const std::string now = pdfw_format_date(ctx->clock->Now());
  if (!producer) {
    text += "/Producer ";
    AppendTextString(ctx, kDefaultProducer, text);
  }
  if (!created) {
    text += "/CreationDate ";
    AppendTextString(ctx, now, text);
  }
  text += "/ModDate ";
  AppendTextString(ctx, now, text);
  text += ">> endobj ";
  pdfw_puts(ctx, text);
}

// The catalog again, its /Pages naming the new page tree.
void WriteCatalog(PdfWriter* ctx, const PdfDocument& document, std::int32_t pagesRoot) {
  const ParsedUpdateState& state = *ctx->parsedState;
  const PdfObject catalog = document.Table()->Fetch(ctx->target.rootObject, state.rootGeneration, 0);
  const ObjectKey key(ctx, ctx->target.rootObject, state.rootGeneration);
  std::string text;
  AppendObjectHeader(text, ctx->target.rootObject, state.rootGeneration);
  text += "<< ";
  bool pages = false;
  const auto appendPages = [&] {
    AppendReference(text, static_cast<long long>(ctx->objectBase) + pagesRoot, 0);
  };
  if (catalog.IsDict()) {
    const PdfDict& dict = *catalog.GetDict();
    for (std::int32_t i = 0; i < dict.Count(); ++i) {
      const std::string& name = dict.GetKey(i);
      AppendKey(name, text);
      if (name == "Pages") {
        pages = true;
        appendPages();
      } else {
        AppendValue(ctx, dict.ValueAt(i), text);
      }
    }
  }
  if (!pages) {
    text += "/Pages ";
    appendPages();
  }
  text += ">> endobj ";
  pdfw_puts(ctx, text);
}

// ---- pages added by the update -----------------------------------------------------------

// How far up the page tree a page's inherited resources are looked for.
constexpr std::int32_t kMaxInheritedResourcesDepth = 256;

// The resources a page of the parsed file inherits, as its nearest
// ancestor holds them (a reference stays a reference), found from its old
// parent; null when none holds any. Remembered per parent node: the pages
// under one node share it.
class InheritedResources {
 public:
  explicit InheritedResources(const CrossRefTable& table) : table_(table) {}

  PdfObject Of(const PdfDict& page) {
    const PdfObject parent = page.LookupRaw("Parent");
    if (!parent.IsRef()) return PdfObject::MakeNull();
    const auto known = byNode_.find(parent.GetRefNum());
    if (known != byNode_.end()) return known->second;
    PdfObject found = PdfObject::MakeNull();
    PdfObject node = parent;
    // A parent chain that loops ends at this bound; past it, the resources
    // the reader found for the page are written.
    for (std::int32_t depth = 0; depth < kMaxInheritedResourcesDepth && node.IsRef(); ++depth) {
      const PdfObject dict = table_.Fetch(node.GetRefNum(), node.GetRefGen(), 0);
      if (!dict.IsDict()) break;
      const PdfObject resources = dict.GetDict()->LookupRaw("Resources");
      if (!resources.IsNull() && resources.Resolve(&table_, 0).IsDict()) {
        found = resources;
        break;
      }
      node = dict.GetDict()->LookupRaw("Parent");
    }
    byNode_.emplace(parent.GetRefNum(), found);
    return found;
  }

 private:
  const CrossRefTable& table_;
  std::unordered_map<std::int32_t, PdfObject> byNode_;
};

// Page `documentPage` of the parsed file again, unchanged but for its
// /Parent, which names `leaf`, and for what it inherited from its old
// parents (boxes, rotation, resources), which it now holds itself.
bool RewriteOldPage(PdfWriter* ctx, const PdfDocument& document, std::int32_t documentPage,
                    std::int32_t leaf, InheritedResources& inheritedResources) {
  const PdfCatalog& catalog = *document.Catalog();
  const PageRef ref = catalog.PageRefAt(documentPage);
  if (ref.IsInline() || !IsRewritablePage(ctx, ref.number)) return false;
  const PdfObject fetched = document.Table()->Fetch(ref.number, ref.generation, 0);
  if (!fetched.IsDict()) return false;
  const PdfDict& page = *fetched.GetDict();
  const PageAttributes& inherited = catalog.PageAt(documentPage)->Attributes();
  const std::int32_t generation = InputGeneration(*document.Table(), ref.number);
  const ObjectKey key(ctx, ref.number, generation);
  std::string text;
  AppendObjectHeader(text, ref.number, generation);
  text += "<< ";
  const auto appendInheritedResources = [&] {
    const PdfObject held = inheritedResources.Of(page);
    if (!held.IsNull()) {
      AppendValue(ctx, held, text);
    } else if (inherited.resources.IsDict()) {
      AppendValue(ctx, inherited.resources, text);
    } else {
      text += "<< >> ";
    }
  };
  PageGeometry geometry(ctx, *document.Table(), page, inherited);
  bool parent = false;
  bool resources = false;
  for (std::int32_t i = 0; i < page.Count(); ++i) {
    const std::string& name = page.GetKey(i);
    AppendKey(name, text);
    if (name == "Resources" && !page.Lookup("Resources").IsDict()) {
      // Not a dictionary: the reader used the inherited one.
      resources = true;
      appendInheritedResources();
      continue;
    }
    if (name == "Parent") {
      parent = true;
      AppendReference(text, static_cast<long long>(ctx->objectBase) + leaf, 0);
      continue;
    }
    resources = resources || name == "Resources";
    geometry.AppendEntry(name, page.ValueAt(i), text);
  }
  if (!parent) {
    text += "/Parent ";
    AppendReference(text, static_cast<long long>(ctx->objectBase) + leaf, 0);
  }
  geometry.AppendMissing(text);
  if (!resources && (inherited.resources.IsDict() || !inheritedResources.Of(page).IsNull())) {
    text += "/Resources ";
    appendInheritedResources();
  }
  text += ">> endobj ";
  pdfw_set_parsed_object(ctx, ref.number, pdfw_tell(ctx), generation, kParsedRewritten);
  pdfw_puts(ctx, text);
  return true;
}

// A page this update wrote already, under another leaf: its text is read
// back from the file and written again with the leaf's number as parent.
bool MovePageToLeaf(PdfWriter* ctx, ParsedUpdateState::WrittenPage& written, std::int32_t leaf) {
  pdfw_flush(ctx);
  const long long base = ctx->objectBase;
  const std::size_t oldDigits = std::to_string(base + written.leaf).size();
  std::string text(written.length, '\0');
  if (ctx->inputFile == nullptr || written.parentAt + oldDigits > text.size() ||
      ctx->inputFile->ReadAt(written.filePosition, text.data(), text.size()) != text.size()) {
    return false;
  }
  text.replace(written.parentAt, oldDigits, std::to_string(base + leaf));
  const std::int32_t generation = pdfw_parsed_generation(ctx, written.number);
  written = {pdfw_tell(ctx) + ctx->parsedState->headerOffset,
             static_cast<std::uint32_t>(text.size()), written.parentAt, written.number, leaf};
  pdfw_set_parsed_object(ctx, written.number, pdfw_tell(ctx), generation, kParsedRewritten);
  pdfw_puts(ctx, text);
  return true;
}

// The pending text of a new page with its parent's number written over the
// provisional one (the blanks after it leave room for a longer number).
void PatchPendingParent(std::string& text, long long parent) {
  static constexpr std::string_view kKey = "/Parent ";
  const std::size_t key = text.find(kKey);
  if (key == std::string::npos) return;
  const std::size_t from = key + kKey.size();
  std::size_t digitsEnd = from;
  while (digitsEnd < text.size() && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') ++digitsEnd;
  std::size_t blanksEnd = digitsEnd;
  while (blanksEnd < text.size() && text[blanksEnd] == ' ') ++blanksEnd;
  std::string digits = std::to_string(parent);
  const std::size_t room = blanksEnd - from;
  // One blank must stay between the number and the generation.
  digits.append(digits.size() < room ? room - digits.size() : 1, ' ');
  text.replace(from, room, digits);
}

// After the tree of an update that added pages: every page is written under
// its leaf. New pages from their pending texts; pages of the parsed file
// fetched and written again (those this update rewrote already are read
// back, when their leaf changed).
void WritePagesUnderLeaves(PdfWriter* ctx, const PdfDocument& document) {
  ParsedUpdateState& state = *ctx->parsedState;
  std::unordered_map<std::int32_t, std::size_t> pendingByNumber;
  for (std::size_t i = 0; i < ctx->pendingPages.size(); ++i) {
    pendingByNumber.emplace(ctx->pendingPages[i].objectNumber, i);
  }
  // The last row of each page written, by number.
  std::vector<ParsedUpdateState::WrittenPage>& written = state.writtenPages;
  std::stable_sort(written.begin(), written.end(),
                   [](const auto& a, const auto& b) { return a.number < b.number; });
  state.lastWrittenRow.clear();  // its row indexes no longer hold
  const auto lastWrite = [&written](std::int32_t number) -> ParsedUpdateState::WrittenPage* {
    const auto end =
        std::upper_bound(written.begin(), written.end(), number,
                         [](std::int32_t n, const auto& row) { return n < row.number; });
    return end != written.begin() && std::prev(end)->number == number ? &*std::prev(end) : nullptr;
  };
  InheritedResources inheritedResources(*document.Table());
  std::unordered_set<std::int32_t> done;
  std::int32_t documentPage = 0;
  const long long base = ctx->objectBase;
  for (std::int32_t position = 1; position <= ctx->pageCount; ++position) {
    const std::int32_t entry = ctx->pageObjects[static_cast<std::size_t>(position)];
    const std::int32_t leaf = LeafOf(ctx, position);
    if (entry > 0) {  // a new page
      const auto pending = pendingByNumber.find(static_cast<std::int32_t>(base + entry));
      if (pending == pendingByNumber.end()) continue;
      PendingPageText& page = ctx->pendingPages[pending->second];
      PatchPendingParent(page.text, base + leaf);
      if (static_cast<std::size_t>(entry) < ctx->offsets.size()) {
        ctx->offsets[static_cast<std::size_t>(entry)] = pdfw_tell(ctx);
      }
      pdfw_puts(ctx, page.text);
      continue;
    }
    ++documentPage;
    const auto number = static_cast<std::int32_t>(base + entry);
    if (!done.insert(number).second) continue;  // listed twice: one parent
    if (ParsedUpdateState::WrittenPage* row = lastWrite(number)) {
      if (row->leaf != leaf && !MovePageToLeaf(ctx, *row, leaf)) {
        pdfw_report(ctx, kWriterErrIO, "page {0:d} cannot be read back to move it", position);
      }
      continue;
    }
    if (documentPage <= state.documentPages &&
        !RewriteOldPage(ctx, document, documentPage, leaf, inheritedResources)) {
      pdfw_report(ctx, kWriterErrIO, "page {0:d} cannot be written under its new parent", position);
    }
  }
  ctx->pendingPages.clear();
}

}  // namespace

void ParsedUpdateStateDeleter::operator()(ParsedUpdateState* state) const { delete state; }

// ---- the road's hooks --------------------------------------------------------------------

void ParsedUpdateEnd::WriteEnd(PdfWriter& /*ctx*/) {}

bool ParsedUpdateState::MayBeginPage(PdfWriter& ctx) {
  if ((pdfw_scope(&ctx) & (kScopePage | kScopePath)) == 0 || newPageOpen) return true;
  // A page being rewritten ends with pdfw_end_page_update, which knows it.
  pdfw_report(&ctx, kWriterErrNesting, "a page is begun while a page is rewritten");
  return false;
}

std::int32_t ParsedUpdateState::NewPagePosition(const PdfWriter& ctx,
                                                std::int32_t requested) const {
  return requested >= 1 && requested <= ctx.pageCount ? requested : 0;
}

void ParsedUpdateState::PageRegistered(PdfWriter& ctx) {
  pdfw_note_added_page(&ctx, ctx.insertPosition);
}

bool ParsedUpdateState::MayEndPage(PdfWriter& ctx) {
  if ((pdfw_scope(&ctx) & (kScopePage | kScopePath)) == 0 || newPageOpen) return true;
  pdfw_report(&ctx, kWriterErrNesting, "a rewritten page ends with pdfw_end_page_update");
  return false;
}

void ParsedUpdateState::PageEnded(PdfWriter& /*ctx*/) { newPageOpen = false; }

bool pdfw_update_bound(const PdfWriter* ctx) { return ctx->target.parsedUpdate; }

bool pdfw_update_new_page_open(const PdfWriter* ctx) {
  return ctx->parsedState && ctx->parsedState->newPageOpen;
}

std::int32_t pdfw_update_page_position(const PdfWriter* ctx, std::int32_t documentPage) {
  if (!ctx->parsedState) return documentPage;
  const std::vector<std::int32_t>& gaps = ctx->parsedState->addedPageGaps;
  // Pages in the gaps before this page (gap g < documentPage) come first.
  const auto before = std::lower_bound(gaps.begin(), gaps.end(), documentPage) - gaps.begin();
  return documentPage + static_cast<std::int32_t>(before);
}

std::int32_t pdfw_update_open_page_position(const PdfWriter* ctx) {
  if (!ctx->parsedState || (pdfw_scope(ctx) & (kScopePage | kScopePath)) == 0) return 0;
  if (ctx->parsedState->newPageOpen) return ctx->parsedState->newPagePosition;
  return pdfw_update_page_position(ctx, ctx->currentPage);
}

void pdfw_note_added_page(PdfWriter* ctx, std::int32_t position) {
  ParsedUpdateState& state = *ctx->parsedState;
  std::int32_t gap = state.documentPages;
  if (position >= 1) {
    // The gap before the parsed file's first page that stands at `position`
    // or later: after the last one standing before it.
    std::int32_t low = 0;
    std::int32_t high = state.documentPages;
    while (low < high) {
      const std::int32_t middle = low + (high - low + 1) / 2;
      if (pdfw_update_page_position(ctx, middle) < position) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    gap = low;
  }
  state.addedPageGaps.insert(
      std::upper_bound(state.addedPageGaps.begin(), state.addedPageGaps.end(), gap), gap);
  const std::size_t at =
      position >= 1 ? static_cast<std::size_t>(position - 1) : ctx->target.pageGenerations.size();
  ctx->target.pageGenerations.insert(ctx->target.pageGenerations.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                 at, ctx->target.pageGenerations.size())),
                              0);
  state.newPageOpen = true;
  state.newPagePosition = position >= 1 ? position : ctx->pageCount;
}

// ---- interface ----------------------------------------------------------------------------

PdfWriter* pdfw_open_parsed(const PdfDocument& document, std::int32_t* progress) {
  if (!document.Ok() || document.Table() == nullptr || document.Catalog() == nullptr ||
      !document.Table()->Trailer().IsDict()) {
    pdfw_report(nullptr, kWriterErrNesting, "the document is not open");
    return nullptr;
  }
  PdfWriter* ctx = pdfw_new();
  if (ctx == nullptr) return nullptr;
  pdfw_reset_document(ctx);
  static ParsedUpdateEnd unbound;  // no state of its own: shared
  ctx->road = &unbound;
  ctx->parsedState.reset(new ParsedUpdateState());
  if (document.OpenMode() == PdfCatalog::kOpenLight) return ctx;  // bound to nothing
  if (!BindDocument(ctx, document, progress)) {
    // Nothing was written: the document keeps its file.
    ctx->inputFile.reset();
    pdfw_set_scope(ctx, kScopeObject);
    pdfw_end_document(ctx);
    pdfw_delete(ctx);
    return nullptr;
  }
  return ctx;
}

int pdfw_begin_page_update(const PdfDocument& document, PdfWriter* ctx, std::int32_t page) {
  if (!pdfw_is_context(ctx)) return 0;
  if (!ctx->target.parsedUpdate || document.Catalog() == nullptr) {
    pdfw_report(ctx, kWriterErrNesting, "no parsed document is open for update");
    return 0;
  }
  if ((pdfw_scope(ctx) & kScopeDocument) == 0) {
    pdfw_report(ctx, kWriterErrNesting, "a page update begins while a page is open");
    return 0;
  }
  if (page < 1 || page > document.Catalog()->PageCount()) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} does not exist", page);
    return 0;
  }
  const PageAttributes& attributes = document.Catalog()->PageAt(page)->Attributes();
  const PdfBox& box = attributes.has_crop_box != 0 ? attributes.crop_box : attributes.media_box;
  pdfw_begin_page_state(ctx);
  ctx->pageX = Truncate(box.x1);
  ctx->pageY = Truncate(box.y1);
  ctx->pageWidth = Truncate(box.x2 - box.x1);
  ctx->pageHeight = Truncate(box.y2 - box.y1);
  ctx->pageBoxWidth = static_cast<float>(box.x2 - box.x1);
  ctx->pageBoxHeight = static_cast<float>(box.y2 - box.y1);
  ctx->pageRotation = attributes.rotation;
  ctx->contentStreams.clear();
  ctx->contentLayers.clear();
  ctx->streamOpen = false;
  ctx->currentPage = page;
  pdfw_clear_page_image_procsets(ctx);
  pdfw_set_scope(ctx, kScopePage);

  pdfw_begin_stream(ctx);
  ctx->contentLayers.back() = 1;
  pdfw_save(ctx);
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);
  pdfw_restore(ctx);
  pdfw_end_stream(ctx);
  pdfw_begin_stream(ctx);
  return 1;
}

int pdfw_end_page_update(const PdfDocument& document, PdfWriter* ctx, std::int32_t page) {
  if (!pdfw_is_context(ctx)) return 0;
  // A path left open ends with the page; its operators stay unpainted.
  while (pdfw_scope(ctx) == kScopePath && ctx->scopeDepth > 0) pdfw_end_path(ctx);
  if ((pdfw_scope(ctx) & kScopePage) == 0 || !ctx->target.parsedUpdate) {
    pdfw_check_scope(ctx, kScopePage, "pdfw_end_page_update");
    return 0;
  }
  if (ctx->parsedState->newPageOpen) {
    pdfw_report(ctx, kWriterErrNesting, "a new page is open: pdfw_end_page ends it");
    return 0;
  }
  if (page != ctx->currentPage) {
    pdfw_report(ctx, kWriterErrArgument, "page {0:d} ends, but page {1:d} is open", page,
                ctx->currentPage);
  }
  pdfw_reset_text_state(ctx);
  pdfw_reset_color_state(ctx);
  pdfw_end_stream(ctx);
  ctx->graphicsLevel = 0;
  ctx->changed = true;  // its streams are written: the update must name them
  const bool written = WritePage(ctx, document, ctx->currentPage);
  if (written) pdfw_write_annotations(ctx);
  pdfw_release_page_annotations(ctx);
  pdfw_clear_page_image_procsets(ctx);
  ctx->pageUsesText = false;
  pdfw_set_scope(ctx, kScopeDocument);
  if (ctx->outputMode & 0x01) pdfw_flush(ctx);
  return written && !ctx->output->writeFailed ? 1 : 0;
}

void pdfw_write_update_end(PdfWriter* ctx, const PdfDocument& document) {
  pdfw_write_fonts(ctx);
  pdfw_write_font_merges(ctx);
  pdfw_write_xobject_merges(ctx);
  pdfw_write_colorspaces(ctx);
  std::int32_t pagesRoot = 0;
  if (ctx->pageCount >= 1) {
    const std::span<const std::int32_t> pages(ctx->pageObjects.data() + 1,
                                              static_cast<std::size_t>(ctx->pageCount));
    pagesRoot =
        pdfw_write_page_tree(ctx, -1, ctx->leafTable, pages, ctx->pageCount, ctx->target.pageGenerations);
    // Pages were added: every page goes under its leaf of the new tree.
    if (!ctx->pendingPages.empty()) WritePagesUnderLeaves(ctx, document);
  }
  const std::int64_t infoOffset = pdfw_tell(ctx);
  if (ctx->parsedState->infoParsed) {
    WriteParsedInfo(ctx, document);
  } else {
    pdfw_write_update_info(ctx);  // a new Info object among the update's own
  }
  std::int64_t catalogOffset = -1;
  if (pagesRoot >= 1) {
    catalogOffset = pdfw_tell(ctx);
    WriteCatalog(ctx, document, pagesRoot);
  }
  pdfw_puts(ctx, "\r");
  const std::int64_t xrefOffset = pdfw_tell(ctx);
  pdfw_write_xref_trailer(ctx, infoOffset, catalogOffset);
  pdfw_write_startxref(ctx, xrefOffset, true);
}

int pdfw_finish_update(PdfWriter* ctx, const PdfDocument& document) {
  if (!pdfw_is_context(ctx)) return 0;
  bool ok = true;
  if (pdfw_scope(ctx) & (kScopePage | kScopePath)) {
    // A page left open ends first: its streams are written already.
    if (ctx->parsedState && ctx->parsedState->newPageOpen) {
      pdfw_end_page(ctx);
    } else {
      ok = pdfw_end_page_update(document, ctx, ctx->currentPage) == 1;
    }
  }
  if (ctx->changed && ctx->target.parsedUpdate) pdfw_write_update_end(ctx, document);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);  // closes the document's file, and checks the close
  pdfw_set_scope(ctx, kScopeObject);
  ok = ok && !ctx->output->writeFailed;
  pdfw_delete(ctx);
  return ok ? 1 : 0;
}

std::optional<std::string> pdfw_copy_info_string(const PdfObject& dictionary,
                                                 std::string_view key) {
  if (!dictionary.IsDict()) return std::nullopt;
  const PdfObject value = dictionary.GetDict()->Lookup(key);
  if (!value.IsString()) return std::nullopt;
  return std::string(value.GetString()->View());
}

std::string MakeTempFileName(const platform::Clock& clock) {
  const std::string digits = std::to_string(clock.MonotonicMilliseconds() & 0xFFFFFFFFu);
  const std::size_t from = std::max<std::size_t>(digits.size(), 5);
  std::string letters;
  for (std::size_t i = 1; i <= 5; ++i) {
    const std::size_t at = from - i;
    const unsigned char code = at < digits.size() ? static_cast<unsigned char>(digits[at]) : 0;
    letters += kTempNameAlphabet[code % 26];
  }
  return letters;
}

void pdfw_release_page_annotations(PdfWriter* ctx) { pdfw_free_annotations(ctx); }

}  // namespace tv
