// States no writer function reaches, shared by the writer's tests and the
// fuzz harnesses: they set the context up as opening a file, an update or a
// road would. Free of the test framework, so that harnesses can use it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/writer/DocumentEnd.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/RawUpdateEnd.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/WriterContext.h"

namespace tv::testing {

// A document written at PDF level `level` (14 for 1.4), whatever it was
// created with: the level the header states and the features it allows.
inline void WriteAtPdfLevel(PdfWriter* ctx, std::int32_t level) { ctx->version = level; }

// Object numbers given out from 1 again, as in a fresh document.
inline void RestartObjectNumbers(PdfWriter* ctx) { ctx->lastObject = 0; }

// The numbering of an update: the context's objects are numbered after the
// `count` objects of the parsed file.
inline void NumberObjectsAfter(PdfWriter* ctx, std::int32_t count) { ctx->objectBase = count; }

// The parsed file an update reads its objects from: `file` (not owned; may
// be null when the callbacks read from elsewhere) through `read` and `seek`
// (null: no file to read).
inline void ReadInputFrom(PdfWriter* ctx, std::FILE* file, WriterReadCallback read,
                          WriterSeekCallback seek) {
  ctx->file = file;
  ctx->read = read;
  ctx->seek = seek;
}

// Gives the input file back to the test that opened it: the context holds
// none, so it does not close it.
inline void ReleaseInputFile(PdfWriter* ctx) { ctx->file = nullptr; }

// The context reads and writes `file` (not owned) through the file
// callbacks, as a document opened on a file does.
inline void UseFile(PdfWriter* ctx, std::FILE* file) {
  ReadInputFrom(ctx, file, pdfw_file_read, pdfw_file_seek);
  ctx->write = pdfw_file_write;
  ctx->tell = pdfw_file_tell;
}

// The output goes on after the `size` bytes of the file it appends to: its
// offsets count from there.
inline void ContinueOutputAfter(PdfWriter* ctx, std::int64_t size) { ctx->output->flushed = size; }

// The bytes the output counts as handed on: those written out, or the size
// of the file it appends to.
inline std::int64_t FlushedOutputBytes(const PdfWriter* ctx) { return ctx->output->flushed; }

// Flushed output goes to `write` (null: it stays in memory).
inline void WriteThrough(PdfWriter* ctx, WriterWriteCallback write) { ctx->write = write; }

// A record the writer's operations must not take for a live context.
inline void MarkNotAContext(PdfWriter& record) { record.magic = 0; }

// What the scan of the file an update appends to found in its trailer: its
// objects (new ones are numbered after them), its catalog, its Info
// dictionary (0: none), where its last cross-reference section starts and
// its size.
struct TargetTrailer {
  std::int32_t objects = 0;
  std::int32_t root = 0;
  std::int32_t info = 0;
  std::int64_t prev = 0;
  std::int64_t size = 0;
};
// Binds the context to such a file: the update appends to it.
inline void BindUpdateTarget(PdfWriter* ctx, const TargetTrailer& trailer) {
  ctx->objectBase = trailer.objects;
  ctx->target.rootObject = trailer.root;
  ctx->target.parsedInfoObject = trailer.info;
  ctx->target.prevOffset = trailer.prev;
  ctx->target.inputSize = trailer.size;
}
// The file's trailer names Info dictionary `info` (0: none).
inline void NameTargetInfo(PdfWriter* ctx, std::int32_t info) {
  ctx->target.parsedInfoObject = info;
}
// Identifier `which` (0 or 1) of the file as the raw scan found it: the
// text between its delimiters, of a literal string or a hex string.
inline void FindTargetId(PdfWriter* ctx, std::size_t which, std::string text, bool literal) {
  ctx->target.parsedIdText.at(which) = std::move(text);
  ctx->target.parsedIdLiteral.at(which) = literal;
}
// The file's catalog text and page-tree root as the raw scan found them.
inline void FindTargetRoots(PdfWriter* ctx, std::string catalogText, std::int32_t pagesRoot,
                            std::string pagesRootText, std::int32_t pageCount) {
  ctx->target.catalogText = std::move(catalogText);
  ctx->target.pagesRootObject = pagesRoot;
  ctx->target.pagesRootText = std::move(pagesRootText);
  ctx->target.pagesRootCount = pageCount;
}

// The context ends as a raw update does: pdfw_close writes the file's
// Info again, the update's table and trailer; links name the file's pages.
inline void EndAsRawUpdate(PdfWriter* ctx) {
  ctx->rawRoad.reset(new RawUpdateRoad);
  ctx->road = ctx->rawRoad.get();
}
// The context ends as an update of a parsed document does: pdfw_close
// writes nothing more, and an Info written gets no dates.
inline void EndAsParsedUpdate(PdfWriter* ctx) {
  static ParsedUpdateEnd road;
  ctx->road = &road;
}
// The context ends as a raw update that added pages under the file's page
// tree and edits its catalog: pdfw_close writes the catalog edit; links
// name the context's own page table.
inline void EndAsCatalogEdit(PdfWriter* ctx) {
  struct CatalogEditRoad : RawUpdateRoad {
    void WriteEnd(PdfWriter& ctx) override { pdfw_write_catalog_prefs(&ctx); }
    const std::vector<std::int32_t>* LinkPageObjects() const override { return nullptr; }
  };
  ctx->rawRoad.reset(new CatalogEditRoad);
  ctx->road = ctx->rawRoad.get();
}

// The input's size and where its objects begin, as a raw update's scan of
// its tables finds them: each object's text ends before the next begins.
inline void PlaceObjects(PdfWriter* ctx, std::int64_t inputSize, std::vector<std::int64_t> starts) {
  ctx->target.inputSize = inputSize;
  if (!ctx->rawRoad) EndAsRawUpdate(ctx);
  ctx->rawRoad->objectStarts = std::move(starts);
}

// Makes `pages` the page objects a raw update's scan of its input listed,
// in page order, without values they inherit; a context on no raw update
// gets that update's state as its road.
inline void ListRawPages(PdfWriter* ctx, std::vector<std::int32_t> pages) {
  if (!ctx->rawRoad) EndAsRawUpdate(ctx);
  ctx->rawRoad->pageObjects = std::move(pages);
}

}  // namespace tv::testing
