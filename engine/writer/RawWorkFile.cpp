#include "engine/writer/RawWorkFile.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/PageListAgreement.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

// A password the context holds, or none when it is empty.
std::optional<EngineString> Password(const std::array<std::uint8_t, 32>& bytes,
                                     std::size_t length) {
  if (length == 0) return std::nullopt;
  return EngineString(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), std::min(length, bytes.size())));
}

// Whether the walk of the tree found the reader's pages: the same page
// objects in the same order and count, and an unread slot wherever the
// reader has one. A page the walk finds elsewhere would be stamped with
// another page's number, or written into an object the reader takes for a
// page-tree node, so that the pages below it could be lost to every later
// reading.
bool PagesReadAlike(PdfWriter* ctx, const PdfDocument& document) {
  const PdfCatalog* catalog = document.Catalog();
  if (catalog == nullptr) {
    pdfw_report(ctx, kWriterErrIO, "the reader finds no page tree");
    return false;
  }
  std::vector<std::int32_t> pages;
  pages.reserve(static_cast<std::size_t>(catalog->PageCount()));
  for (std::int32_t page = 1; page <= catalog->PageCount(); ++page) {
    pages.push_back(catalog->PageRefAt(page).number);
  }
  const std::optional<std::int32_t> difference = pdfw_first_page_difference(
      {pdfw_raw_pages(ctx), pdfw_raw_unread_page_slots(ctx)}, {pages, catalog->UnreadPageSlots()});
  if (difference) {
    pdfw_report(ctx, kWriterErrIO,
                "the reader's pages are not the page tree's walk's at slot {0:d}", *difference);
    return false;
  }
  return true;
}

// Whether the scan of the trailers took what the reader takes from the
// newest one for the entries the update's trailer carries on: the same
// /Root, the same /Encrypt (or none for both), an /Info the reader does not
// name otherwise, and no object numbered past the first number the update
// gives. A trailer the two read apart (a damaged one, or an entry that only
// an older trailer holds) would have the update's trailer name objects the
// reader never took for them: a file the reader could no longer decrypt,
// or whose new objects replace old ones.
bool TrailerReadAlike(PdfWriter* ctx, const PdfDocument& document) {
  const CrossRefTable& table = *document.Table();
  const PdfDict* trailer = table.Trailer().IsDict() ? table.Trailer().GetDict() : nullptr;
  const auto referenced = [trailer](const char* key) {
    const PdfObject value = trailer != nullptr ? trailer->LookupRaw(key) : PdfObject::MakeNull();
    return value.IsRef() ? value.GetRefNum() : 0;
  };
  const std::int32_t encrypt = table.IsEncrypted() ? referenced("Encrypt") : 0;
  const std::int32_t info = referenced("Info");
  if (table.RootNumber() != ctx->target.rootObject || encrypt != ctx->crypt.encryptObject ||
      (info != 0 && info != ctx->rawRoad->trailerInfo) || table.Last() > ctx->objectBase) {
    pdfw_report(ctx, kWriterErrIO, "the reader reads the file's trailer otherwise");
    return false;
  }
  return true;
}

}  // namespace

bool pdfw_raw_update_appendable(PdfWriter* ctx) {
  const std::optional<platform::LockedFile>& lock = ctx->rawRoad->outputLock;
  if (!lock) return false;
  platform::OwnedFile file = lock->Stream("rb");
  if (file == nullptr) return false;
  const std::optional<EngineString> owner =
      Password(ctx->crypt.ownerPassword, ctx->crypt.ownerPasswordLength);
  const std::optional<EngineString> user =
      Password(ctx->crypt.userPassword, ctx->crypt.userPasswordLength);
  // Kept for the update's life: its pages and objects are what the update
  // is held against.
  ctx->rawRoad->document = std::make_unique<PdfDocument>(
      std::make_shared<SharedFile>(std::move(file)), EngineString(std::string_view(ctx->path)),
      owner ? &*owner : nullptr, user ? &*user : nullptr);
  const PdfDocument& document = *ctx->rawRoad->document;
  if (!document.Ok()) {
    pdfw_report(ctx, kWriterErrIO, "the reader does not open the file");
    return false;
  }
  // The update keeps every page's content streams where they are: one
  // whose data other readers take on into the update is told only once
  // read, and any page may be asked for.
  document.ReadContentStreams(1, document.PageCount());
  if (document.UpdateNeedsRebuild()) {
    pdfw_report(ctx, kWriterErrIO,
                "readers do not follow the file's cross-reference data as it stands");
    return false;
  }
  // The raw scan reads classic tables alone: an object that only a stream
  // places (an /XRefStm's) would be read from an older row or not at all,
  // and the update would stamp an old page or drop what it cannot see.
  if (document.Table()->ReadAStreamSection()) {
    pdfw_report(ctx, kWriterErrIO, "some of the file's objects are placed by a stream");
    return false;
  }
  return TrailerReadAlike(ctx, document) && PagesReadAlike(ctx, document);
}

void pdfw_raw_take_back(PdfWriter* ctx) {
  std::optional<platform::LockedFile>& lock = ctx->rawRoad->outputLock;
  if (lock && !lock->TakeBackAndSync()) {
    pdfw_report(ctx, kWriterErrIO, "the file cannot be cut back to its size before the update");
  }
}

}  // namespace tv
