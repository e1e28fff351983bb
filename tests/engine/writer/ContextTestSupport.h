// States of a writer context that no writer operation puts it in, made for
// tests that try one module alone: each function says what state it makes.
// This is the one place those tests know how the context holds that state.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PdfWriter.h"

namespace tv::testing {

// ---- object numbers and pages ------------------------------------------------------

// The next object allocated is number 1 again.
inline void RestartObjectNumbers(PdfWriter* ctx) { ctx->lastObject = 0; }

// New objects are numbered after the `count` objects of a parsed file.
inline void NumberAfterParsedObjects(PdfWriter* ctx, std::int32_t count) {
  ctx->objectBase = count;
}

// Page `page` of the document is (context-local) object `object` already.
inline void KnowPageObject(PdfWriter* ctx, std::int32_t page, std::int32_t object) {
  ctx->pageObjects.at(static_cast<std::size_t>(page)) = object;
}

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

// The object whose strings and stream bodies the output encrypts next.
inline void EncryptForObject(PdfWriter* ctx, std::int32_t number, std::int32_t generation) {
  ctx->output->objectNumber = number;
  ctx->output->generation = generation;
}

// ---- what a new document's pages and end write ----------------------------------

// The PDF level the header states, times ten.
inline void WriteAtLevel(PdfWriter* ctx, std::int32_t version) { ctx->version = version; }

// The catalog's /OpenAction: the view of pdfw_open_action_entry's `kind`, on `page`.
inline void OpenWithAction(PdfWriter* ctx, std::int32_t kind, std::int32_t page) {
  ctx->openActionKind = kind;
  ctx->openActionPage = page;
}

inline void UsePageMode(PdfWriter* ctx, std::int32_t mode) { ctx->pageMode = mode; }

inline void UseViewerPreferences(PdfWriter* ctx, std::uint32_t flags) {
  ctx->viewerPreferences = flags;
}

inline void UseUriBase(PdfWriter* ctx, std::string base) { ctx->uriBase = std::move(base); }

// The /Trans style new pages write.
inline void UseTransition(PdfWriter* ctx, std::int32_t style) { ctx->transitionStyle = style; }

// The /Thumb object of the open page.
inline void UseThumbnail(PdfWriter* ctx, std::int32_t object) { ctx->thumbnailObject = object; }

// ---- the output's file -------------------------------------------------------------

// Flushed output goes to `write` (null: it stays in memory).
inline void WriteThrough(PdfWriter* ctx, WriterWriteCallback write) { ctx->write = write; }

// The parsed file is read through these (null: no file to read).
inline void ReadInputThrough(PdfWriter* ctx, WriterReadCallback read, WriterSeekCallback seek) {
  ctx->read = read;
  ctx->seek = seek;
}

// ---- the object copier ---------------------------------------------------------------

// Objects are numbered through the map of source row `row`.
inline void CopyFromSource(PdfWriter* ctx, std::int32_t row) { ctx->currentSource = row; }

// ---- stamping defaults and the context check -----------------------------------------

inline void ChangeStampDefaults(PdfWriter* ctx, std::string fontEncoding, std::int32_t frameWidth,
                                std::int32_t endOfPage) {
  ctx->fontEncoding = std::move(fontEncoding);
  ctx->frameWidth = frameWidth;
  ctx->endOfPage = endOfPage;
}

// A record the writer's operations must not take for a context.
inline void StripContextMark(PdfWriter& record) { record.magic = 0; }

}  // namespace tv::testing
