
/*
 * Creates and destroys writer contexts and binds each one to one document at a time. The record is
 * placed in memory taken from the creator's allocator. Opening resets every per-document table
 * through pdfw_reset_document, then picks the output (a path, standard output or memory) and
 * writes the header. pdfw_end_document closes the output and releases the tables. pdfw_delete ends
 * any open document before destroying the record, and pdfw_abandon first discards output not yet
 * written. The scope moves from object to document on opening, and back to object on failure or
 * abandonment.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/writer/ContentLifecycle.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterRoad.h"

namespace tv {

namespace {

constexpr std::size_t kInitialObjects = 2048;
constexpr std::size_t kInitialContentStreams = 64;
constexpr std::size_t kInitialPages = 512;
constexpr std::size_t kInitialLeaves = 64;
constexpr std::size_t kInitialParsedObjects = 10240;
constexpr std::size_t kInitialRewritten = 128;
constexpr std::size_t kInitialStampRecords = 16;

constexpr char kPrefixAlphabet[] = "XVUTEQYONMLGIHJZFSDCBARKWP";

// Stands in for a missing error callback. pdfw_delete ignores a record whose error callback is
// null, so a live context always carries this one or the creator's.
void IgnoreError(PdfWriter*, int, const char*) {}

}  // namespace

PdfWriter::PdfWriter() = default;
PdfWriter::~PdfWriter() = default;

// ---- creation and deletion ---------------------------------------------------

PdfWriter* pdfw_new() { return pdfw_new_with_callbacks(nullptr, nullptr, nullptr, nullptr, 0); }

PdfWriter* pdfw_new_default() { return pdfw_new(); }

PdfWriter* pdfw_new_with_callbacks(WriterErrorCallback error, WriterAllocCallback alloc,
                                   WriterReallocCallback /*realloc*/, WriterFreeCallback free,
                                   std::intptr_t opaque) {
  if (error == nullptr) error = IgnoreError;
  // A missing allocator brings the default free with it and replaces any free callback given, so
  // default allocation is matched by the default free.
  if (alloc == nullptr) {
    alloc = pdfw_default_alloc;
    free = pdfw_default_free;
  }
  // This is raw storage only. The constructor runs below through placement new, and pdfw_delete
  // runs the destructor by hand before handing the record back to free.
  void* record = alloc(nullptr, sizeof(PdfWriter), "PdfWriter");
  if (record == nullptr) {
    // The error callback still gets a context it can read the creator's value from.
    PdfWriter substitute;
    substitute.opaque = opaque;
    error(&substitute, kWriterErrNoContext, "PdfWriter");
    pdfw_report(nullptr, kWriterErrNoContext, "the writer context cannot be allocated");
    return nullptr;
  }
  auto* ctx = new (record) PdfWriter();
  ctx->error = error;
  ctx->alloc = alloc;
  ctx->free = free;
  ctx->opaque = opaque;
  // Only output state is set up here; the per-document tables are first filled by
  // pdfw_reset_document when a file is opened.
  pdfw_output_init(ctx);
  return ctx;
}

void pdfw_delete(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx) || ctx->error == nullptr) return;
  // A scope without the object bit means a document is still open. It is reported here and then
  // ended below, so its file is still closed.
  if ((pdfw_scope(ctx) & kScopeObject) == 0) {
    pdfw_report(ctx, kWriterErrNesting, "the writer context is deleted with a document open");
  }
  if (pdfw_has_unfetched_output(ctx)) {
    pdfw_report(ctx, kWriterErrNesting, "the in-memory output was never fetched");
  }
  if (pdfw_scope(ctx) != kScopeObject) pdfw_end_document(ctx);
  pdfw_buffer_free(ctx);
  pdfw_free_resource_lists(ctx);
  // The free callback is copied out first, because reading ctx->free after the destructor has run
  // would read a destroyed object.
  WriterFreeCallback freeRecord = ctx->free;
  ctx->magic = 0;
  ctx->~PdfWriter();
  freeRecord(nullptr, ctx);
}

void pdfw_abandon(PdfWriter* ctx) {
  if (!pdfw_is_context(ctx)) return;
  if (ctx->output) {
    ctx->output->used = 0;
    ctx->output->compressing = false;
    ctx->output->plainBody = false;
    ctx->output->writeFailed = true;  // nothing more reaches the file
  }
  // Stream and nesting state are dropped rather than closed. Setting the object scope after the
  // end keeps pdfw_delete from reporting an open document and from ending it a second time.
  ctx->streamOpen = false;
  ctx->scopeDepth = 0;
  if (pdfw_scope(ctx) != kScopeObject) pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  pdfw_delete(ctx);
}

// ---- document binding ----------------------------------------------------------

void pdfw_init_document(PdfWriter* ctx) {
  // Empties each per-document table and refills it to its starting size. -1 marks an unset page
  // object, parsed offset, generation or rewritten object, and 0 marks an empty leaf. The scope
  // becomes document only at the end.
  ctx->offsets.Clear();
  ctx->offsets.GrowTo(kInitialObjects);
  ctx->lastObject = 0;
  ctx->contentStreams.clear();
  ctx->contentStreams.reserve(kInitialContentStreams);
  ctx->contentLayers.clear();
  ctx->contentLayers.reserve(kInitialContentStreams);
  ctx->streamOpen = false;
  ctx->pageObjects.assign(kInitialPages, -1);
  ctx->pageCount = 0;
  ctx->leafTable.assign(kInitialLeaves, 0);
  ctx->leafGroup = 0;
  ctx->pagesInGroup = 0;
  ctx->target = UpdateTarget{};
  ctx->target.parsedOffsets.assign(kInitialParsedObjects, -1);
  ctx->target.parsedGenerations.assign(kInitialParsedObjects, -1);
  ctx->target.rewrittenObjects.assign(kInitialRewritten, -1);
  ctx->road = nullptr;
  ctx->parsedState.reset();
  ctx->rawRoad.reset();
  ctx->pageMask.clear();
  ctx->fileIdBytes = {};
  ctx->stamping.records.assign(kInitialStampRecords, WriterStampRecord{});
  ctx->objectBase = 0;
  ctx->namedNumbers.clear();
  ctx->nextNamedNumber = 0;
  ctx->changed = false;
  Md5Init(ctx->digest);
  ctx->pendingPages.clear();
  ctx->pendingPages.reserve(kInitialPages);
  ctx->catalogObject = 0;
  ctx->insertPosition = 0;
  ctx->newPageRotation = 0;
  ctx->thumbnailObject = -1;
  // No catalog setting, bookmark, copier source or copy flag; the copier's
  // row 0 stays unused.
  ctx->newDocument = NewDocumentState{};
  ctx->newDocument.copySources.assign(1, CopySourceEntry{});
  pdfw_set_scope(ctx, kScopeDocument);
}

void pdfw_reset_document(PdfWriter* ctx) {
  // The core tables come first. The font, image, XObject and content modules then reset their own
  // parts, the output buffer is created, and a new resource prefix is drawn from the clock.
  pdfw_init_document(ctx);
  pdfw_init_fonts(ctx);
  pdfw_images_init(ctx);
  pdfw_xobjects_reset(ctx);
  pdfw_reset_content_document(ctx);  // content state, links, Info, transition
  pdfw_buffer_create(ctx);
  pdfw_make_resource_prefix(ctx);
  ctx->readBack = ReadBackLog();
}

int pdfw_open_file(PdfWriter* ctx, const char* path) {
  return pdfw_open_owned_file(ctx, nullptr, path);
}

int pdfw_open_owned_file(PdfWriter* ctx, platform::OwnedFile opened, const char* path) {
  if (!pdfw_is_context(ctx)) return -1;
  // Opening is allowed only with no document bound; the reset that follows moves the scope to
  // document.
  pdfw_check_scope(ctx, kScopeObject, "pdfw_open_file");
  pdfw_reset_document(ctx);
  // A null or empty path selects in-memory output, with no write function and no path.
  if (path == nullptr || *path == '\0') {
    ctx->write = nullptr;
    ctx->hasPath = false;
    ctx->path.clear();
  } else {
    if (opened != nullptr) {
      ctx->ownedFile = std::move(opened);
      ctx->file = ctx->ownedFile.get();
    } else if (std::strcmp(path, "-") == 0) {
      ctx->file = stdout;  // no line-end translation exists on this platform
    } else {
      ctx->ownedFile = platform::OpenFile(path, "wb");
      ctx->file = ctx->ownedFile.get();
      // On failure the scope goes back to object, undoing the document scope the reset set, so the
      // caller can open again or delete without ending a document.
      if (ctx->file == nullptr) {
        pdfw_set_scope(ctx, kScopeObject);
        return -1;
      }
    }
    pdfw_use_file(ctx, path, pdfw_file_write, pdfw_file_read);
  }
  pdfw_write_header(ctx);
  return 1;
}

PdfWriter* pdfw_create_document(const char* path, std::int32_t version) {
  return pdfw_create_document_on(nullptr, path, version);
}

PdfWriter* pdfw_create_document_on(platform::OwnedFile file, const char* path,
                                   std::int32_t version) {
  PdfWriter* ctx = pdfw_new_default();
  if (ctx == nullptr) return nullptr;
  // The version is set before opening, since the open already writes the header.
  ctx->version = version;
  if (pdfw_open_owned_file(ctx, std::move(file), path) == -1) {
    pdfw_delete(ctx);
    return nullptr;
  }
  return ctx;
}

void pdfw_close_file(PdfWriter* ctx) {
  WriterRoad& road = pdfw_road(*ctx);
  road.CloseRoadFile(*ctx);
  if (ctx->file == nullptr) return;
  if (ctx->hasPath && ctx->write != nullptr) {
    // The stream's last buffered bytes are written here: a full disk shows
    // only now, and the document is lost then.
    bool failed = ctx->ownedFile != nullptr ? !platform::CloseFile(ctx->ownedFile)
                                            : std::fflush(ctx->file) != 0;
    // The road may turn the close result either way, and its answer decides whether a failure is
    // reported.
    failed = road.OutputClosed(*ctx, failed);
    if (failed) {
      if (ctx->output) ctx->output->writeFailed = true;
      pdfw_report(ctx, kWriterErrIO, "the output file cannot be written to its end");
    }
    ctx->path.clear();
    ctx->hasPath = false;
  }
  ctx->file = nullptr;
}

void pdfw_end_document(PdfWriter* ctx) {
  pdfw_close_file(ctx);
  // The tables are assigned empty rather than cleared, so their storage is released as well.
  ctx->pendingPages = {};
  ctx->target.catalogText = {};
  ctx->target.pagesRootText = {};
  ctx->target.parsedOffsets = {};
  ctx->target.parsedGenerations = {};
  ctx->target.rewrittenObjects = {};
  ctx->target.rewrittenMarks = {};
  ctx->target.pageGenerations = {};
  ctx->target.readInputObject = nullptr;
  ctx->road = nullptr;
  ctx->parsedState.reset();
  ctx->rawRoad.reset();
  ctx->pageMask = {};
  ctx->offsets.Clear();
  ctx->namedNumbers = {};
  ctx->pageObjects = {};
  ctx->stamping.records = {};
  ctx->leafTable = {};
  ctx->contentStreams = {};
  ctx->contentLayers = {};
  ctx->digest = Md5Context{};
  // The tables go; the catalog settings and copy flags stay readable until
  // the next document begins.
  ctx->newDocument.bookmarks = {};
  ctx->newDocument.copySources = {};
  ctx->newDocument.currentSource = 0;
  ctx->newDocument.catalogTemplate.reset();
  pdfw_free_fonts(ctx);
  pdfw_images_free(ctx);
  pdfw_xobjects_free(ctx);
  pdfw_free_content_document(ctx);
}

// ---- resource prefix ---------------------------------------------------------------

void pdfw_make_resource_prefix(PdfWriter* ctx) {
  // The tick count as text, NUL-padded to 16 bytes, hashed: documents written
  // at different moments get different resource names.
  std::array<std::uint8_t, 16> buffer{};
  char digits[24];
  // The tick is masked to its low 31 bits before formatting, so the text is at most 10 digits.
  char* end = pdfw_format_int(
      digits, static_cast<std::int64_t>(ctx->clock->MonotonicMilliseconds() & 0x7FFFFFFF), 0, ' ',
      10);
  // At most 15 bytes are copied, which leaves byte 15 NUL. For a tick of 12345 the buffer is
  // "12345" followed by eleven NULs.
  std::memcpy(buffer.data(), digits, std::min<std::size_t>(end - digits, 15));
  const Md5DigestBytes digest = Md5Digest(buffer);
  // Each of the first five digest bytes picks a letter by its value modulo 26. A byte of 200 gives
  // index 18, which is 'D'.
  for (int i = 0; i < 5; ++i) ctx->resourcePrefix[i] = kPrefixAlphabet[digest[i] % 26];
  ctx->resourcePrefix[5] = '\0';
}

}  // namespace tv
