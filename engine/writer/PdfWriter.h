// The writer context: one per PDF document being written, either a new
// document or an incremental update appended to a parsed one. Every writer
// operation takes it first and checks its magic word.
//
// Results, as the writer's callers read them (each declaration says which):
// - a step that may do nothing answers 1 when done, 0 when not (loading,
//   filling, copying, rewriting a page, a password check);
// - the operations on the output file answer 1 or -1, -1 when nothing was
//   or could be written (pdfw_open_file, pdfw_close);
// - an operation that makes a handle answers it, or -1 (fonts, images);
// - a merge into a page's resources answers 1 merged, 0 nothing to merge,
//   -1 text left as it was;
// - the raw update's open answers a RawOpenResult (RawUpdate.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/writer/WriterErrors.h"
#include "platform/Files.h"

namespace tv {

// The context's fields are the writer's own (WriterContext.h).
struct PdfWriter;

inline constexpr std::uint32_t kWriterMagic = 0x126960A1;

enum WriterScope : std::int32_t {
  kScopeObject = 1,    // no document open
  kScopeDocument = 2,  // a document is open
  kScopePage = 4,      // a page is open
  kScopePath = 32,     // a path is being built
};

// Encryption kinds of the writer: anything nonzero other than the two AES
// kinds is RC4. AES-256 uses the file key as it is (/V 5), so the writer
// only takes it over from a parsed document, never makes it from passwords.
// kWriterCryptAsDocument: strings or streams use the document's kind.
enum WriterCryptKind : std::int32_t {
  kWriterCryptAsDocument = -1,
  kWriterCryptNone = 0,
  kWriterCryptRc4 = 1,
  kWriterCryptAes128 = 3,
  kWriterCryptAes256 = 4,
};

// Standard security handler state (the encryption module fills it).
struct WriterEncryption {
  // The document's kind: nonzero when it is encrypted. Strings and stream
  // bodies are encrypted with it unless their own kind below says otherwise.
  std::int32_t kind = kWriterCryptNone;
  // A parsed document whose crypt filters treat strings and streams apart
  // (one of them stored as it is, say): the kind of each.
  std::int32_t stringKind = kWriterCryptAsDocument;
  std::int32_t streamKind = kWriterCryptAsDocument;
  std::int32_t encryptObject = 0;
  std::int32_t encryptGeneration = 0;
  // A parsed document's /Encrypt dictionary taken over whole ("<< ... >> "):
  // written in place of the one the writer would compose.
  std::string storedDictionary;
  // False when that dictionary keeps metadata streams unencrypted.
  bool encryptMetadata = true;
  std::array<std::uint8_t, 32> ownerPassword{};
  std::size_t ownerPasswordLength = 0;
  std::array<std::uint8_t, 32> userPassword{};
  std::size_t userPasswordLength = 0;
  std::int32_t permissions = -4;
  std::int32_t keyLength = 0;  // bytes
  // Revision of an /Encrypt dictionary read from an input; 0: implied by the
  // key length (16 bytes: revision 3), as for a document the writer encrypts.
  std::int32_t revision = 0;
  std::array<std::uint8_t, 32> owner{};
  std::array<std::uint8_t, 32> user{};
  std::array<std::uint8_t, 32> fileKey{};
};

// Document-information slots, in the context's order.
enum WriterInfoText : std::size_t {
  kInfoKeywords,
  kInfoSubject,
  kInfoTitle,
  kInfoCreator,
  kInfoAuthor,
  kInfoProducer,
  kInfoUnused,
  kInfoCreationDate,
  kInfoModDate,
  kInfoTrapped,
  kInfoTextCount,
};

using WriterErrorCallback = void (*)(PdfWriter* ctx, int code, const char* text);
using WriterAllocCallback = void* (*)(PdfWriter* ctx, std::size_t size, const char* tag);
using WriterReallocCallback = void* (*)(PdfWriter* ctx, void* block, std::size_t size,
                                        const char* tag);
using WriterFreeCallback = void (*)(PdfWriter* ctx, void* block);
using WriterWriteCallback = std::size_t (*)(PdfWriter* ctx, const void* bytes, std::size_t count);
using WriterReadCallback = std::size_t (*)(PdfWriter* ctx, void* bytes, std::size_t count);
// whence 2: from the end, 1: from the current position, else from the start.
using WriterSeekCallback = int (*)(PdfWriter* ctx, std::int64_t offset, int whence);
using WriterTellCallback = std::int64_t (*)(PdfWriter* ctx);

// A block from the context's allocator, given back through its free callback.
struct WriterBlockDeleter {
  PdfWriter* ctx = nullptr;
  void operator()(void* block) const;
};
template <typename T>
using WriterBlock = std::unique_ptr<T, WriterBlockDeleter>;

// True for a live writer context.
bool pdfw_is_context(const PdfWriter* ctx);
std::int32_t pdfw_scope(const PdfWriter* ctx);
void pdfw_set_scope(PdfWriter* ctx, std::int32_t scope);
// Reports (code 3) when the current scope is not in the mask; the caller goes on.
void pdfw_check_scope(PdfWriter* ctx, std::int32_t allowed, const char* operation);

// Creation and deletion (WriterLifecycle.cpp).
[[nodiscard]] PdfWriter* pdfw_new();
[[nodiscard]] PdfWriter* pdfw_new_default();
// `alloc` and `free` serve the context's record and the blocks the
// compressors and copies ask for (null `alloc`: the defaults); `realloc` is
// taken with them but never called.
[[nodiscard]] PdfWriter* pdfw_new_with_callbacks(WriterErrorCallback error,
                                                 WriterAllocCallback alloc,
                                                 WriterReallocCallback realloc,
                                                 WriterFreeCallback free, std::intptr_t opaque);
void pdfw_delete(PdfWriter* ctx);
// Gives a document up: nothing more is written (what is buffered is
// dropped), the output file is closed and the context deleted.
void pdfw_abandon(PdfWriter* ctx);

// Default callbacks.
void* pdfw_default_alloc(PdfWriter* ctx, std::size_t size, const char* tag);
void pdfw_default_free(PdfWriter* ctx, void* block);
std::size_t pdfw_file_write(PdfWriter* ctx, const void* bytes, std::size_t count);
std::size_t pdfw_file_read(PdfWriter* ctx, void* bytes, std::size_t count);
int pdfw_file_seek(PdfWriter* ctx, std::int64_t offset, int whence);
std::int64_t pdfw_file_tell(PdfWriter* ctx);
// Points the context's output at its stdio file, named path: writes and
// reads through the given callbacks, seeks and tells on the file.
void pdfw_use_file(PdfWriter* ctx, const char* path, WriterWriteCallback write,
                   WriterReadCallback read);

// Document binding (WriterLifecycle.cpp): the output file, and the
// per-document state of every module reset as a document begins and
// released as it ends.
void pdfw_reset_document(PdfWriter* ctx);
void pdfw_init_document(PdfWriter* ctx);
// Opens the output at path (empty: in memory, "-": standard output) and
// writes the header; 1, or -1 when there is no context or the file does not
// open.
[[nodiscard]] int pdfw_open_file(PdfWriter* ctx, const char* path);
// The same on a file the caller opened for writing already (kept under
// path); without a file, as pdfw_open_file.
[[nodiscard]] int pdfw_open_owned_file(PdfWriter* ctx, platform::OwnedFile file, const char* path);
[[nodiscard]] PdfWriter* pdfw_create_document(const char* path, std::int32_t version);
[[nodiscard]] PdfWriter* pdfw_create_document_on(platform::OwnedFile file, const char* path,
                                                 std::int32_t version);
// Closes the output file and releases the per-document tables; writes nothing.
void pdfw_end_document(PdfWriter* ctx);
void pdfw_close_file(PdfWriter* ctx);

// Keeps file identifier `which` (0 or 1) whole, and its first 16 bytes
// (zero-filled) as the 16-byte identifier.
void pdfw_set_file_id(PdfWriter* ctx, std::size_t which, std::span<const std::uint8_t> bytes);
// The 16-byte identifier `which` (0 or 1); all zeros before one is made.
const std::array<std::uint8_t, 16>& pdfw_file_id(const PdfWriter* ctx, std::size_t which);
// Raises the PDF version the document is written as to `level` (14 for
// 1.4), when it is lower.
void pdfw_raise_version(PdfWriter* ctx, std::int32_t level);

// The stamp job's page mask: one byte per page of the parsed document,
// nonzero for a page to stamp; empty when none was given.
std::span<const std::uint8_t> pdfw_page_mask(const PdfWriter* ctx);
void pdfw_set_page_mask(PdfWriter* ctx, std::vector<std::uint8_t> mask);
// Notes that the document gained something to write at its end.
void pdfw_mark_changed(PdfWriter* ctx);

// A new resource-name prefix of five capital letters, from the tick count
// (WriterLifecycle.cpp).
void pdfw_make_resource_prefix(PdfWriter* ctx);
void pdfw_reset_stamp_defaults(PdfWriter* ctx, int keepPageFields);

}  // namespace tv
