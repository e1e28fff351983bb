// Opening the update of a parsed document: the writer bound to the
// document's file, its encryption and identifiers taken over, its Info texts
// read and its pages listed.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/ParsedObjectText.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/crypt/WriterEncryption.h"

namespace tv {

namespace {

// Progress values of the open.
constexpr std::int32_t kProgressTableStart = 17;
constexpr std::int32_t kProgressTableHalf = 18;
constexpr std::int32_t kProgressPagesStart = 19;
constexpr std::int32_t kProgressPagesHalf = 20;

// How much of the update may wait in stdio's buffer before it is pushed to
// the file (and a failing write found).
constexpr std::size_t kInputFlushBytes = 16 * 1024;

void SetProgress(std::int32_t* progress, std::int32_t value) {
  if (progress != nullptr) *progress = value;
}

// Every write goes to the end of the parsed document's file: the reader
// reads through the same file, and every byte of the update belongs after
// what is there. Only the update writes to it, so after the first write
// the end is known, and placing the position there asks nothing of the
// system. What stdio holds is pushed to the file every kInputFlushBytes, so
// that a file that cannot grow fails a page soon after, not only the close.
std::size_t WriteToInputFile(PdfWriter* ctx, const void* bytes, std::size_t count) {
  ParsedUpdateState& state = *ctx->parsedState;
  SharedFile* file = state.inputFile.get();
  if (file == nullptr) return 0;
  const bool placed =
      state.inputFileEnd >= 0 ? file->Seek(state.inputFileEnd, SEEK_SET) : file->Seek(0, SEEK_END);
  if (!placed) return 0;
  std::size_t written = file->Write(bytes, count);
  state.inputFileHeld += written;
  if (written == count && state.inputFileHeld >= kInputFlushBytes) {
    state.inputFileHeld = 0;
    if (!file->Flush()) written = 0;
  }
  state.inputFileEnd = written == count ? file->Tell() : -1;
  return written;
}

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
  for (const auto& [key, slot] : kInfoStringEntries) {
    if (std::optional<std::string> text = pdfw_copy_info_string(info, key)) {
      ctx->info[slot] = std::move(*text);
    }
  }
}

// Every page has an object of its own: a page written inline in the page
// tree has nothing to rewrite.
bool PagesHaveObjects(PdfWriter* ctx, const PdfCatalog& catalog) {
  for (std::int32_t i = 1; i <= catalog.PageCount(); ++i) {
    if (catalog.PageRefAt(i).IsInline()) {
      pdfw_report(ctx, kWriterErrArgument,
                  "page {0:d} is written inline in the page tree and cannot be rewritten", i);
      return false;
    }
  }
  return true;
}

// Points the context's output at the end of the document's open file;
// `size` receives the file's size.
bool BindInputFile(PdfWriter* ctx, const PdfDocument& document, std::int64_t& size) {
  const std::shared_ptr<SharedFile>& file = document.File();
  if (!file || !file->IsOpen()) {
    pdfw_report(ctx, kWriterErrIO, "the document's file is not open");
    return false;
  }
  size = file->Size();
  if (size < document.HeaderOffset()) {
    pdfw_report(ctx, kWriterErrIO, "the document's file size cannot be read");
    return false;
  }
  ParsedUpdateState& state = *ctx->parsedState;
  state.inputFile = file;
  state.inputFileEnd = -1;
  state.inputFileHeld = 0;
  ctx->write = WriteToInputFile;
  ctx->read = nullptr;
  ctx->seek = nullptr;
  ctx->tell = nullptr;
  ctx->path = document.FileName().Text();
  ctx->hasPath = true;
  ctx->target.inputSize = size;
  return true;
}

// The Info dictionary the trailer names, when the update may write it again:
// its number and generation recorded and the texts the stamps show read.
void TakeInfo(PdfWriter* ctx, const PdfDocument& document, const CrossRefTable& table) {
  auto& state = *ctx->parsedState;
  const PdfDict& trailer = *table.Trailer().GetDict();
  const PdfObject infoRef = trailer.LookupRaw("Info");
  if (infoRef.IsRef() && IsRewritableInfo(document, infoRef)) {
    state.infoParsed = true;
    ctx->target.parsedInfoObject = infoRef.GetRefNum();
    pdfw_set_parsed_object(ctx, ctx->target.parsedInfoObject, -1,
                           std::max(infoRef.GetRefGen(), 0), kParsedRecordFirst);
    ReadInfoTexts(ctx, table.Fetch(infoRef.GetRefNum(), infoRef.GetRefGen(), 0));
  }
}

// The page table holds every page's number less the base. Page objects
// that stand for more than one page are noted.
void ListPages(PdfWriter* ctx, const PdfCatalog& catalog, const CrossRefTable& table,
               std::int32_t* progress) {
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
    ++uses[number];
    if (i == pages / 2) SetProgress(progress, kProgressPagesHalf);
  }
  for (const auto& [number, count] : uses) {
    if (count > 1) ctx->parsedState->repeatedUses.emplace(number, count);
  }
}

bool BindDocument(PdfWriter* ctx, const PdfDocument& document, std::int32_t* progress) {
  const CrossRefTable& table = *document.Table();
  const PdfCatalog& catalog = *document.Catalog();
  if (!PagesHaveObjects(ctx, catalog) || !TakeEncryption(ctx, table)) return false;
  std::int64_t size = 0;
  if (!BindInputFile(ctx, document, size)) return false;

  SetProgress(progress, kProgressTableStart);
  // New objects follow the table's last row. A number beyond it that the
  // page tree names (a kid naming no object, a dangling reference in a
  // page) keeps naming nothing: new objects pass over it.
  ctx->objectBase = std::max(table.Last(), 0);
  pdfw_pass_over_numbers(ctx, catalog.NumbersNamedBeyondTable());
  ctx->target.rootObject = table.RootNumber();
  auto& state = *ctx->parsedState;
  state.inputTable = &table;
  pdfw_set_parsed_object(ctx, ctx->target.rootObject, -1, std::max(table.RootGeneration(), 0),
                         kParsedRecordFirst);
  SetProgress(progress, kProgressTableHalf);

  TakeInfo(ctx, document, table);
  TakeIdentifiers(ctx, table);
  ctx->target.prevOffset = table.StartXrefOffset();

  SetProgress(progress, kProgressPagesStart);
  ListPages(ctx, catalog, table, progress);
  SetProgress(progress, kProgressPagesHalf);

  // Offsets of the update count from the header, as the file's own do.
  const std::int32_t pages = catalog.PageCount();
  ctx->output->flushed = size - document.HeaderOffset();
  state.headerOffset = document.HeaderOffset();
  state.documentPages = pages;
  state.keepInputTree = !catalog.PageTreeWhole();
  state.numbersLeft = pdfw_numbers_left_for_update(ctx, 0);
  // A row per page stamped: grown by doubling, the table would hold up to
  // twice the rows of a document whose every page is stamped.
  state.writtenPages.reserve(static_cast<std::size_t>(pages));
  ctx->catalogObject = ctx->target.rootObject;
  ctx->infoObject = ctx->target.parsedInfoObject;
  ctx->changed = false;
  ctx->target.parsedUpdate = true;
  ctx->road = ctx->parsedState.get();
  ctx->target.readInputObject = MakeInputReader(document, ctx);
  ctx->writeDirectStream = [ctx](const PdfObject& stream) {
    return std::pair{pdfw_write_direct_stream(ctx, stream), 0};
  };
  return true;
}

}  // namespace

std::optional<std::int32_t> ParsedUpdateState::InputObjectGeneration(
    const PdfWriter& /*ctx*/, std::int32_t number) const {
  if (inputTable == nullptr) return std::nullopt;
  return InputGeneration(*inputTable, number);
}

void ParsedUpdateStateDeleter::operator()(ParsedUpdateState* state) const { delete state; }

std::optional<EditedText> ParsedUpdateEnd::InputObjectText(PdfWriter& ctx, std::int32_t number) {
  if (!ctx.target.readInputObject) return std::nullopt;
  std::optional<WriterInputObject> object = ctx.target.readInputObject(number, -1, 0);
  if (!object) return std::nullopt;
  // Written again under its own number: its generation goes with it.
  pdfw_set_parsed_object(&ctx, number, -1, object->generation, kParsedRecordFirst);
  std::string text = std::to_string(number) + ' ' + std::to_string(object->generation) + " obj ";
  text += object->text;
  text += "endobj ";
  return EditedText(std::move(text));
}

bool pdfw_update_numbers_left(const PdfWriter* ctx) {
  return !ctx->parsedState || ctx->parsedState->numbersLeft;
}

void pdfw_update_expect_objects(PdfWriter* ctx, std::int64_t pageObjects) {
  if (ctx->parsedState) ctx->parsedState->numbersLeft = pdfw_numbers_left_for_update(ctx, pageObjects);
}

SharedFile* pdfw_input_file(const PdfWriter* ctx) {
  return ctx->parsedState ? ctx->parsedState->inputFile.get() : nullptr;
}

void ParsedUpdateEnd::CloseRoadFile(PdfWriter& ctx) {
  if (!ctx.parsedState || !ctx.parsedState->inputFile) return;
  std::shared_ptr<SharedFile>& file = ctx.parsedState->inputFile;
  // Its last buffered bytes reach the disk only now.
  if (file->IsOpen() && !file->Close()) {
    if (ctx.output) ctx.output->writeFailed = true;
    pdfw_report(&ctx, kWriterErrIO, "the updated file cannot be written to its end");
  }
  file.reset();
  ctx.write = nullptr;
  ctx.path.clear();
  ctx.hasPath = false;
}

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
    ctx->parsedState->inputFile.reset();
    pdfw_set_scope(ctx, kScopeObject);
    pdfw_end_document(ctx);
    pdfw_delete(ctx);
    return nullptr;
  }
  return ctx;
}

}  // namespace tv
