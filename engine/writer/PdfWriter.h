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
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/reader/streams/CipherPrimitives.h"
#include "engine/writer/NewDocumentState.h"
#include "engine/writer/ObjectOffsetTable.h"
#include "engine/writer/UpdateTarget.h"
#include "engine/writer/WriterContentState.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterFontHooks.h"
#include "engine/writer/WriterImageHooks.h"
#include "engine/writer/WriterStampRecord.h"
#include "platform/Clock.h"
#include "platform/Entropy.h"
#include "platform/Files.h"

namespace tv {

class SharedFile;
struct OutputBuffer;
struct ParsedUpdateState;
struct PdfWriter;
struct RawUpdateRoad;
class WriterRoad;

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

// The state of the update of a parsed document (engine/writer/ParsedUpdate.h),
// which only the update knows.
struct ParsedUpdateStateDeleter {
  void operator()(ParsedUpdateState* state) const;
};
// The same for the state of a raw update (engine/writer/RawUpdateState.h).
struct RawUpdateRoadDeleter {
  void operator()(RawUpdateRoad* state) const;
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

struct PdfWriter {
  std::uint32_t magic = kWriterMagic;
  std::int32_t version = 14;

  std::array<std::int32_t, 4> scopes{kScopeObject, 0, 0, 0};
  std::int32_t scopeDepth = 0;

  std::array<std::string, kInfoTextCount> info;

  // Output: file is where it goes, the file opened by path (owned) or
  // standard output for the path "-" (never closed).
  platform::OwnedFile ownedFile;
  std::FILE* file = nullptr;
  std::string path;
  bool hasPath = false;
  std::unique_ptr<OutputBuffer> output;
  std::uint32_t outputMode = 1;
  WriterWriteCallback write = nullptr;
  WriterReadCallback read = nullptr;
  WriterSeekCallback seek = nullptr;
  WriterTellCallback tell = nullptr;
  std::int32_t floatDigits = 4;

  // Memory and error callbacks and the creator's value.
  WriterErrorCallback error = nullptr;
  WriterAllocCallback alloc = nullptr;
  WriterFreeCallback free = nullptr;
  std::intptr_t opaque = 0;

  // The catalog and Info dictionary the trailer names (context-local; an
  // update's are the parsed file's).
  std::int32_t catalogObject = 0;
  std::int32_t infoObject = 0;

  // Object table: where each context-local object number was written (its
  // rows carry generation 0).
  ObjectOffsetTable offsets;
  std::int32_t lastObject = 0;

  // Pages and the page-tree leaves (one leaf per group of ten pages).
  std::vector<std::int32_t> pageObjects;
  std::int32_t pageCount = 0;
  std::vector<std::int32_t> leafTable;
  std::int32_t leafGroup = 0;
  std::int32_t pagesInGroup = 0;

  // What context-local object numbers are offset by in the file: the
  // parsed file's object count for an update, 0 for a new document.
  std::int32_t objectBase = 0;
  // The file an update appends to (UpdateTarget.h).
  UpdateTarget target;
  std::unique_ptr<ParsedUpdateState, ParsedUpdateStateDeleter> parsedState;
  // A raw update's own state (RawUpdateState.h), made when it opens.
  std::unique_ptr<RawUpdateRoad, RawUpdateRoadDeleter> rawRoad;
  // The hooks of the road the pages are written on (WriterRoad.h): the
  // parsed update's state once it is bound to its document, a raw update's
  // state, else null (a new document's defaults). Not owned.
  WriterRoad* road = nullptr;

  std::int32_t currentPage = 0;

  // What only a document written from its first byte keeps: its catalog's
  // settings, bookmarks and copied objects.
  NewDocumentState newDocument;

  // ---- pages the document gains, on every road ----
  std::vector<PendingPageText> pendingPages;
  std::int32_t insertPosition = 0;    // 1-based position among the parsed file's pages, or 0
  std::int32_t newPageRotation = 0;   // 90, 180 or 270 write /Rotate on new pages
  std::int32_t thumbnailObject = -1;  // of the open page; -1 none
  std::int32_t resourcesObject = 0;   // of the page that ends

  WriterFontTablePtr fonts = pdfw_new_font_table();

  // ---- font module (engine/writer/fonts) ----
  // Indirect font dictionaries of the parsed file that this update writes
  // again with stamp fonts added, by object number: their original text and
  // the fonts added. Each is written once, at the end of the update.
  std::map<std::int32_t, WriterFontMerge> fontMerges;
  // ---- end of font module ----

  // Image slots and XObjects of the document (engine/writer/images).
  WriterImageTablePtr images;

  // Content streams of the open page.
  std::vector<std::int32_t> contentStreams;
  std::vector<std::int32_t> contentLayers;
  bool streamOpen = false;
  std::int32_t streamLengthObject = 0;
  std::int64_t streamStart = 0;

  std::int32_t compressLevel = 6;

  Md5Context digest;
  WriterEncryption crypt;
  std::array<std::uint8_t, 16> fileId1{};
  std::array<std::uint8_t, 16> fileId2{};
  // The file identifiers written whole when set: those of a parsed file
  // (any length, empty included), kept as they were. A first one that is
  // set is also what the file key of a document whose key the writer
  // computes derives from.
  std::array<std::optional<std::vector<std::uint8_t>>, 2> fileIdBytes;

  // Page geometry of the open page.
  std::int32_t pageX = 0;
  std::int32_t pageY = 0;
  std::int32_t pageWidth = 0;
  std::int32_t pageHeight = 0;
  std::int32_t pageRotation = 0;

  // The stamp job's page mask: one byte per page of the parsed document.
  std::vector<std::uint8_t> pageMask;

  // The handle-based stamping's records, page selection and defaults.
  WriterStampingState stamping;

  std::array<char, 6> resourcePrefix{};
  bool changed = false;

  // Time and randomness, injectable for tests.
  const platform::Clock* clock = &platform::SystemClock();
  platform::EntropySource* entropy = &platform::SystemEntropy();

  // Renumbering of referenced source objects while serialising (set by the
  // object copier); without it references are written as they are.
  std::function<std::pair<std::int32_t, std::int32_t>(std::int32_t, std::int32_t)> mapObjectNumber;

  // ---- Content operators, links, parameters and document information ----
  // (graphics, colour and text state; colour-space and pattern tables; the
  // open page's links; page values set through the writer parameters; Info
  // entries and page transitions)
  std::int32_t contentMode = kContentNone;
  std::int32_t graphicsLevel = 0;
  std::array<WriterStateLevel, kGraphicsLevels> stateLevels{};
  std::int32_t textStateWritten = 0;
  bool pageUsesText = false;  // the page's /ProcSet names /Text
  std::vector<WriterColorSpace> colorSpaces;
  std::vector<WriterPattern> patterns;
  std::vector<WriterAnnotation> annotations;
  WriterBorder border;
  float pageBoxWidth = 0;  // "pagewidth" and "pageheight"
  float pageBoxHeight = 0;
  WriterPageBox cropBox;
  WriterPageBox bleedBox;
  WriterPageBox trimBox;
  WriterPageBox artBox;
  std::vector<InfoEntry> infoEntries;
  std::int32_t transitionStyle = kTransitionNone;
  float transitionDuration = 0;
  // ---- end of the content block ----

  // Made and released with the output buffer they own (WriterLifecycle.cpp).
  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;
};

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
