// States of a writer context that no writer operation puts it in, made for
// tests that try one module alone: each function says what state it makes.
// This is the one place those tests know how the context holds that state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterContext.h"

namespace tv::testing {

// ---- object numbers and pages ------------------------------------------------------

// Page `page` of the document is (context-local) object `object` already.
inline void KnowPageObject(PdfWriter* ctx, std::int32_t page, std::int32_t object) {
  ctx->pageObjects.at(static_cast<std::size_t>(page)) = object;
}

// The (context-local) object of page `page` of the document.
inline std::int32_t PageObject(const PdfWriter* ctx, std::int32_t page) {
  return ctx->pageObjects.at(static_cast<std::size_t>(page));
}

// The open page shows text: its resources list the /Text procedure set.
inline void UseTextOnPage(PdfWriter* ctx) { ctx->pageUsesText = true; }

// The object of the document's Info dictionary (0: none yet).
inline std::int32_t InfoObject(const PdfWriter* ctx) { return ctx->infoObject; }

// The Info dictionary is object `object` (context-local; for an update,
// the parsed file's).
inline void NameInfoObject(PdfWriter* ctx, std::int32_t object) { ctx->infoObject = object; }

// A further Info entry, as the raw scan of a file's Info keeps one.
inline void AddInfoEntry(PdfWriter* ctx, std::string key, std::string value) {
  ctx->infoEntries.push_back({std::move(key), std::move(value)});
}
inline const std::vector<InfoEntry>& InfoEntries(const PdfWriter* ctx) { return ctx->infoEntries; }

// The page transition new pages write: its style and its duration.
inline std::int32_t TransitionStyle(const PdfWriter* ctx) { return ctx->transitionStyle; }
inline float TransitionDuration(const PdfWriter* ctx) { return ctx->transitionDuration; }

// The trailer names object `object` as the catalog.
inline void NameCatalogObject(PdfWriter* ctx, std::int32_t object) { ctx->catalogObject = object; }

// ---- the security handler ----------------------------------------------------------

// The file key the ciphers and password checks start from.
inline void UseFileKey(PdfWriter* ctx, const std::array<std::uint8_t, 32>& key) {
  ctx->crypt.fileKey = key;
}

// The passwords the key computations and checks take, each cut to 32 bytes.
inline void TryPasswords(PdfWriter* ctx, std::string_view owner, std::string_view user) {
  WriterEncryption& crypt = ctx->crypt;
  crypt.ownerPassword.fill(0);
  crypt.ownerPasswordLength = std::min<std::size_t>(owner.size(), 32);
  std::copy_n(owner.begin(), crypt.ownerPasswordLength, crypt.ownerPassword.begin());
  crypt.userPassword.fill(0);
  crypt.userPasswordLength = std::min<std::size_t>(user.size(), 32);
  std::copy_n(user.begin(), crypt.userPasswordLength, crypt.userPassword.begin());
}

// The /Encrypt dictionary an update's trailer names: object `number` of
// generation `generation` of the parsed file.
inline void NameEncryptObject(PdfWriter* ctx, std::int32_t number, std::int32_t generation = 0) {
  ctx->crypt.encryptObject = number;
  ctx->crypt.encryptGeneration = generation;
}

// The parsed file's identifier `which` (0 or 1) kept whole, or none kept.
inline void KeepFileId(PdfWriter* ctx, std::size_t which,
                       std::optional<std::vector<std::uint8_t>> bytes) {
  ctx->fileIdBytes.at(which) = std::move(bytes);
}

// The document's first identifier, of which no bytes were kept whole,
// begins with `byte`.
inline void BeginFileIdWith(PdfWriter* ctx, std::uint8_t byte) { ctx->fileId1[0] = byte; }

// The object whose strings and stream bodies the output encrypts next.
inline void EncryptForObject(PdfWriter* ctx, std::int32_t number, std::int32_t generation) {
  ctx->output->objectNumber = number;
  ctx->output->generation = generation;
}

// ---- what a new document's pages and end write ----------------------------------

// The catalog's /OpenAction: the view of pdfw_open_action_entry's `kind`, on `page`.
inline void OpenWithAction(PdfWriter* ctx, std::int32_t kind, std::int32_t page) {
  ctx->newDocument.openActionKind = kind;
  ctx->newDocument.openActionPage = page;
}

inline void UsePageMode(PdfWriter* ctx, std::int32_t mode) { ctx->newDocument.pageMode = mode; }

inline void UseViewerPreferences(PdfWriter* ctx, std::uint32_t flags) {
  ctx->newDocument.viewerPreferences = flags;
}

inline void UseUriBase(PdfWriter* ctx, std::string base) {
  ctx->newDocument.uriBase = std::move(base);
}

// The /Trans style new pages write.
inline void UseTransition(PdfWriter* ctx, std::int32_t style) { ctx->transitionStyle = style; }

// The /Thumb object of the open page.
inline void UseThumbnail(PdfWriter* ctx, std::int32_t object) { ctx->thumbnailObject = object; }

// ---- the object copier ---------------------------------------------------------------

// Objects are numbered through the map of source row `row`.
inline void CopyFromSource(PdfWriter* ctx, std::int32_t row) {
  ctx->newDocument.currentSource = row;
}

// References are written through `map` (number, generation) -> (number,
// generation), as the copier renumbers them.
inline void MapReferencesThrough(
    PdfWriter* ctx,
    std::function<std::pair<std::int32_t, std::int32_t>(std::int32_t, std::int32_t)> map) {
  ctx->mapObjectNumber = std::move(map);
}

// ---- stamping defaults ---------------------------------------------------------------

inline void ChangeStampDefaults(PdfWriter* ctx, std::string fontEncoding, std::int32_t frameWidth,
                                std::int32_t endOfPage) {
  ctx->stamping.fontEncoding = std::move(fontEncoding);
  ctx->stamping.frameWidth = frameWidth;
  ctx->stamping.endOfPage = endOfPage;
}

}  // namespace tv::testing
