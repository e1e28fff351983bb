#include "engine/writer/RawUpdateOpen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/reader/PdfDocument.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/ObjectText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/ReadBack.h"
#include "engine/writer/RawWorkFile.h"
#include "engine/writer/WriterContext.h"
#include "platform/Files.h"

namespace tv {

namespace {

// Reads the file behind the context's callbacks: "-" names standard output
// elsewhere in the writer, which cannot be read, so it is no input here.
std::size_t RawRead(PdfWriter* ctx, void* bytes, std::size_t count) {
  return std::fread(bytes, 1, count, ctx->file);
}

// Appends to the end of the file, through its lock. The update writes only
// to the file it opened, and only where that file still ends (where the
// update's bytes so far left it): a file replaced, cut, removed or written
// by another meanwhile is not written.
std::size_t RawAppend(PdfWriter* ctx, const void* bytes, std::size_t count) {
  std::optional<platform::LockedFile>& lock = ctx->rawRoad->outputLock;
  if (!lock || !lock->Unchanged(ctx->output->flushed)) return 0;
  return lock->Append(bytes, count);
}

void AbandonOpen(PdfWriter* ctx) {
  ctx->rawRoad->document.reset();
  ctx->readBack.rawReader.reset();
  ctx->rawRoad->outputLock.reset();  // nothing was written: nothing to check or sync
  pdfw_end_document(ctx);
  ctx->ownedFile.reset();
  ctx->file = nullptr;
  ctx->write = nullptr;
  ctx->read = nullptr;
  ctx->seek = nullptr;
  ctx->tell = nullptr;
  pdfw_set_scope(ctx, kScopeObject);
}

// The object numbers beyond the table's end that the entries the Info
// keeps name.
std::vector<std::int32_t> InfoNamedNumbers(const PdfWriter& ctx) {
  std::vector<std::int32_t> numbers;
  for (const CopiedInfoEntry& entry : ctx.copiedInfoEntries) {
    for (const std::int64_t number : pdfw_text_reference_numbers(entry.text)) {
      if (number > ctx.objectBase && number <= kMaxRawObjectNumber) {
        numbers.push_back(static_cast<std::int32_t>(number));
      }
    }
  }
  return numbers;
}

// The pages of the scanned file; false when they cannot be stamped as the
// file holds them (a value they inherit runs past its node's object), or
// the numbers left below the highest one readers take are too few for the
// update's objects. Which pages the update stamps is not known yet: room
// is asked for the document and one page, and an update that numbers more
// than is left fails at its first number past the limit, its bytes taken
// back.
bool ListPages(PdfWriter* ctx) {
  if (!pdfw_raw_load_pages(ctx)) return false;
  // An /Info that names the catalog, the page-tree root, the encryption
  // dictionary or a page is no Info: writing the Info again under its
  // number would replace that object. The update writes a new one, without
  // that object's entries.
  const std::int32_t info = ctx->target.parsedInfoObject;
  if (info != 0 && (info == ctx->target.rootObject || info == ctx->target.pagesRootObject ||
                    info == ctx->crypt.encryptObject ||
                    std::ranges::find(pdfw_raw_pages(ctx), info) != pdfw_raw_pages(ctx).end())) {
    ctx->target.parsedInfoObject = 0;
    pdfw_set_copied_info(ctx, {});
  }
  // The entries the Info keeps name what they named: new objects pass over
  // those numbers too.
  pdfw_pass_over_numbers(ctx, InfoNamedNumbers(*ctx));
  if (!pdfw_numbers_left_for_update(ctx, kNewObjectsPerPage)) {
    pdfw_report(ctx, kWriterErrRange,
                "the file's object numbers leave too few below the highest readers take");
    return false;
  }
  return true;
}

}  // namespace

RawUpdateRoad::RawUpdateRoad() = default;
RawUpdateRoad::~RawUpdateRoad() = default;

void RawUpdateRoadDeleter::operator()(RawUpdateRoad* state) const { delete state; }

// A new page asked for among the file's pages goes there; any other is appended.
std::int32_t RawUpdateRoad::NewPagePosition(const PdfWriter& ctx, std::int32_t requested) const {
  return requested >= 1 && requested <= ctx.target.pagesRootCount ? requested : 0;
}

bool RawUpdateRoad::OutputClosed(PdfWriter& ctx, bool failed) {
  if (!outputLock) return failed;
  // On the disk first; then the bytes it was opened with, then those the
  // update appended, both still as they were, and its size and times last,
  // so that a change made while it is synced is seen.
  failed = failed || ctx.output == nullptr || !outputLock->Sync() ||
           (outputLock->Appended() && !outputLock->HoldsOpenedAndAppendedBytes()) ||
           !outputLock->Unchanged(ctx.output->flushed);
  if (failed || ctx.output->writeFailed) pdfw_raw_take_back(&ctx);
  document.reset();
  ctx.readBack.rawReader.reset();
  outputLock.reset();
  return failed;
}

PdfWriter* pdfw_open_update(const char* path, int* result) {
  PdfWriter* ctx = pdfw_new_default();
  int code = kRawNoContext;
  if (ctx != nullptr) {
    code = pdfw_open_update_file(ctx, path);
    if (code != kRawOpened) {
      pdfw_delete(ctx);
      ctx = nullptr;
    }
  }
  if (result != nullptr) *result = code;
  return ctx;
}

int pdfw_open_update_file(PdfWriter* ctx, const char* path) {
  if (path == nullptr || *path == '\0' || std::strcmp(path, "-") == 0) return kRawFailed;
  // The file's permissions are its owner's business: a file that cannot be
  // opened for appending is not updated.
  const int header = pdfw_raw_check_header(path);
  if (header != kRawOpened) return header;
  if (!pdfw_is_context(ctx)) return kRawFailed;
  pdfw_check_scope(ctx, kScopeObject, "pdfw_open_update_file");

  // Held until the close: another update of the file is refused meanwhile.
  std::optional<platform::LockedFile> lock;
  const platform::LockedOpen locked =
      platform::LockedFile::Open(path, platform::LockedFile::Kind::kExclusive, lock);
  if (locked == platform::LockedOpen::kInUse) return kRawInUse;

  pdfw_reset_document(ctx);
  ctx->rawRoad.reset(new RawUpdateRoad);
  ctx->road = ctx->rawRoad.get();
  // What the file holds before the scan reads any of it: the update is
  // appended only to those bytes (LockedFile::Append, OutputClosed).
  if (lock && lock->TakeOpenedDigest()) ctx->ownedFile = lock->Stream("a+b");
  ctx->file = ctx->ownedFile.get();
  ctx->rawRoad->outputLock = std::move(lock);
  if (ctx->file == nullptr) {
    AbandonOpen(ctx);
    return kRawFailed;
  }
  pdfw_use_file(ctx, path, RawAppend, RawRead);

  if (ctx->seek(ctx, 0, 2) == 0) {
    AbandonOpen(ctx);
    return kRawFailed;
  }
  ctx->target.inputSize = ctx->tell(ctx);
  if (pdfw_raw_scan_trailer(ctx) != 1) {
    AbandonOpen(ctx);
    return kRawFailed;
  }
  if (!ListPages(ctx) || !pdfw_raw_update_appendable(ctx)) {
    AbandonOpen(ctx);
    return kRawFailed;
  }
  ctx->seek(ctx, 0, 2);
  ctx->target.inputSize = ctx->tell(ctx);
  ctx->output->flushed = ctx->target.inputSize;
  ctx->catalogObject = ctx->target.rootObject;
  ctx->infoObject = ctx->target.parsedInfoObject;
  ctx->writeDirectStream = [ctx](const PdfObject& stream) {
    return std::pair{pdfw_write_direct_stream(ctx, stream), 0};
  };
  return kRawOpened;
}

bool pdfw_is_raw_update(const PdfWriter* ctx) {
  return pdfw_is_context(ctx) && ctx->rawRoad != nullptr;
}

}  // namespace tv
