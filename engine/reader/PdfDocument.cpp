/*
 * Opens a PDF file and builds its reading structures in a fixed order: header, cross-reference
 * table, encryption, catalog, then outline, optional content and the page-object flags. When the
 * first structure load fails as damaged or as a bad catalog, it is tried once more with the table
 * reconstructed. The table, catalog and others are owned here and torn down before the shared file
 * is closed. For the update writer, it also records which content objects read as streams and
 * whether an appended update would be misread.
 */
#include "engine/reader/PdfDocument.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/DocumentOutline.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/OptionalContentConfig.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DocumentSecurity.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {

namespace {

constexpr std::string_view kHeaderMarker = "%PDF-";

// Only these four whitespace bytes end the version number or are skipped before it.
bool IsVersionDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Packs the number into the high 32 bits and the generation, as unsigned, into the low ones: (5,
// 0) gives 5 << 32, and a generation of -1 fills the low word with ones instead of spreading its
// sign into the number.
std::int64_t ContentReadKey(std::int32_t number, std::int32_t generation) {
  return (static_cast<std::int64_t>(number) << 32) | static_cast<std::uint32_t>(generation);
}

}  // namespace

PdfDocument::PdfDocument(EngineString file_name, const EngineString* owner_password,
                         const EngineString* user_password, std::int32_t open_mode,
                         std::int32_t* progress)
    : open_mode_(open_mode), progress_(progress), file_name_(std::move(file_name)) {
  // The first progress value is reported before the file is even opened, so a caller sees 3 even
  // when opening fails.
  SetProgress(3);
  // On failure the document stays not Ok, with no stream, table or catalog, and every accessor
  // that depends on them returns null or 0.
  file_ = SharedFile::Open(file_name_.Text(), "r+b");
  if (file_ == nullptr) {
    ReportEngineError(kErrIO, -1, "Couldn't open file '{0:t}'", file_name_);
    error_code_ = kDocErrOpenFile;
    return;
  }
  Open(owner_password, user_password);
}

PdfDocument::PdfDocument(std::shared_ptr<SharedFile> file, EngineString file_name,
                         const EngineString* owner_password, const EngineString* user_password,
                         std::int32_t open_mode, std::int32_t* progress)
    : open_mode_(open_mode),
      progress_(progress),
      file_name_(std::move(file_name)),
      file_(std::move(file)) {
  SetProgress(3);
  // A file handed in already closed is treated exactly as one that could not be opened.
  if (file_ == nullptr || !file_->IsOpen()) {
    ReportEngineError(kErrIO, -1, "Couldn't open file '{0:t}'", file_name_);
    error_code_ = kDocErrOpenFile;
    return;
  }
  Open(owner_password, user_password);
}

PdfDocument::~PdfDocument() {
  // Everything that reads through the file goes first; the file is closed
  // last, and only when the update writer has not closed it already.
  page_object_flags_.clear();
  optional_content_.reset();
  outline_.reset();
  catalog_.reset();
  table_.reset();
  stream_.reset();
  if (file_ != nullptr && file_->IsOpen()) file_->Close();
}

std::int32_t PdfDocument::PageCount() const {
  return catalog_ != nullptr ? catalog_->PageCount() : 0;
}

bool PdfDocument::UpdateNeedsRebuild() const {
  const CrossRefTable* table = table_.get();
  if (table == nullptr) return false;
  // Any one of these conditions is enough to need a whole new copy; a header that does not start
  // the file counts because the table's offsets are relative to it.
  return table->LastSectionWasStream() || table->WasReconstructed() ||
         table->NewestTrailerUnclosed() || table->ObjectRanIntoFileEnd() || header_offset_ > 0 ||
         !table->RowsMatchFile() || table->LastObjectRunsIntoFileEnd();
}

void PdfDocument::ReadContentStreams(std::int32_t first_page, std::int32_t last_page) const {
  if (table_ == nullptr || catalog_ == nullptr) return;
  // A stream or an array that many pages name is read once.
  std::unordered_set<std::int32_t> read;
  const auto fetch = [&](const PdfObject& value) {
    // Non-references give null, as does a number already seen. The set is keyed by number only, so
    // two generations of one number are fetched once.
    if (!value.IsRef() || !read.insert(value.GetRefNum()).second) return PdfObject::MakeNull();
    PdfObject object = value.Resolve(table_.get(), 0);
    // Whatever was read is recorded here, so ReadsAsStream answers from it without asking the
    // table again.
    content_reads_[ContentReadKey(value.GetRefNum(), value.GetRefGen())] = object.IsStream();
    return object;
  };
  // The range is clamped to 1..PageCount; an empty or inverted range reads nothing.
  for (std::int32_t page = std::max(first_page, 1);
       page <= std::min(last_page, catalog_->PageCount()); ++page) {
    const PdfObject& contents = catalog_->PageAt(page)->Contents();
    // A direct array is walked as it is, while a reference is fetched first and then walked only
    // if it turned out to be an array.
    const PdfObject value = contents.IsArray() ? contents : fetch(contents);
    if (!value.IsArray()) continue;
    const PdfArray& streams = *value.GetArray();
    for (std::int32_t i = 0; i < streams.Count(); ++i) static_cast<void>(fetch(streams.ItemAt(i)));
  }
}

bool PdfDocument::ReadsAsStream(std::int32_t number, std::int32_t generation) const {
  // A page's content element is asked after at each step of its rewrite:
  // the answer is kept.
  const std::int64_t key = ContentReadKey(number, generation);
  const auto found = content_reads_.find(key);
  if (found != content_reads_.end()) return found->second;
  // Without a table the answer is false, and that false is cached as well.
  const bool stream = table_ != nullptr && table_->ReadsAsStream(number, generation);
  content_reads_.emplace(key, stream);
  return stream;
}

bool PdfDocument::IsPageObject(std::int32_t number) const {
  // Numbers outside the flag vector, negative ones included, are not pages; after a light open the
  // vector stays empty.
  return number >= 0 && static_cast<std::size_t>(number) < page_object_flags_.size() &&
         page_object_flags_[static_cast<std::size_t>(number)] != 0;
}

void PdfDocument::SetProgress(std::int32_t value) const {
  if (progress_ != nullptr) *progress_ = value;
}

void PdfDocument::Open(const EngineString* owner_password, const EngineString* user_password) {
  // The stream spans the whole file from offset 0; ReadHeader later moves its start to the header.
  stream_ = MakeStream<FileDataStream>(file_, 0, false, 0, PdfObject::MakeNull());
  ok_ = Initialise(owner_password, user_password);
}

bool PdfDocument::Initialise(const EngineString* owner_password,
                             const EngineString* user_password) {
  // Rewinds before the header is read.
  stream_->Reset();
  ReadHeader();
  // The first attempt trusts the file's own table.
  if (!LoadStructure(owner_password, user_password, false)) {
    // Errors other than damage or a bad catalog, such as encryption, are final because a rebuilt
    // table would not change them.
    if (error_code_ != kDocErrDamaged && error_code_ != kDocErrBadCatalog) return false;
    if (!LoadStructure(owner_password, user_password, true)) return false;
  }
  // A success on the second attempt clears the error code left by the first.
  error_code_ = kDocErrNone;
  // Both of these need the catalog and table that LoadStructure has just built.
  outline_ = std::make_unique<DocumentOutline>(catalog_->Outlines(), table_.get());
  optional_content_ = std::make_unique<OptionalContentConfig>(*this);
  // A light open skips the page-flag walk, so IsPageObject is false for every number.
  if (open_mode_ != PdfCatalog::kOpenLight) MarkPageObjects();
  return true;
}

void PdfDocument::ReadHeader() {
  version_ = 0;
  // Zero-filled, so bytes past a short read stay NUL.
  char head[kHeaderSearchBytes] = {};
  stream_->Reset();
  const std::int32_t read =
      stream_->ReadBlock(reinterpret_cast<std::uint8_t*>(head), kHeaderSearchBytes);
  stream_->Close();
  // A failed read, negative or zero, is searched as an empty buffer.
  const std::string_view bytes(head, static_cast<std::size_t>(read > 0 ? read : 0));
  const std::size_t at = bytes.find(kHeaderMarker);
  // The marker must leave room for at least one version byte within the searched block: with 1024
  // bytes, it may start no later than 1018.
  if (at == std::string_view::npos || at > kHeaderSearchBytes - 6) {
    ReportEngineError(kErrSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
    return;
  }
  // Set before any version check, so it holds even when the version text is missing.
  header_offset_ = static_cast<std::int64_t>(at);
  // From here on, offset 0 of the stream is the '%' of the marker.
  stream_->AdvanceStart(header_offset_);

  // Whitespace between the marker and the number is skipped, then the number runs to the next
  // delimiter or the end of the buffer.
  std::size_t begin = at + kHeaderMarker.size();
  while (begin < bytes.size() && IsVersionDelimiter(bytes[begin])) ++begin;
  std::size_t end = begin;
  while (end < bytes.size() && !IsVersionDelimiter(bytes[end])) ++end;
  if (end == begin) {
    ReportEngineError(kErrSyntaxWarning, -1, "May not be a PDF file (continuing anyway)");
    return;
  }
  const std::string_view text = bytes.substr(begin, end - begin);
  double version = 0;
  // from_chars leaves version at 0 when the text is no number, as in "%PDF-abc".
  std::from_chars(text.data(), text.data() + text.size(), version);
  version_ = version;
  // This byte directly follows the marker, so "%PDF- 1.4" still warns even though its version
  // parses.
  const char first = bytes[at + kHeaderMarker.size()];
  if (first < '0' || first > '9' || version_ > kSupportedVersion) {
    ReportEngineError(kErrSyntaxWarning, -1,
                      "PDF version {0:s} -- quoz supports version {1:s} (continuing anyway)", text,
                      "1.7");
  }
}

bool PdfDocument::LoadStructure(const EngineString* owner_password,
                                const EngineString* user_password, bool reconstruct) {
  // The old catalog is dropped first because it was built on the table that is about to be
  // replaced.
  catalog_.reset();
  // On the retry, reconstruct asks the table to be rebuilt from the file rather than read from its
  // rows.
  table_ = std::make_unique<CrossRefTable>(stream_.get(), reconstruct);
  if (!table_->Ok()) {
    ReportEngineError(kErrSyntaxError, -1, "Couldn't read xref table");
    // The table's own code is kept, which lets Initialise decide whether a reconstruction is worth
    // trying.
    error_code_ = table_->ErrorCode();
    table_.reset();
    return false;
  }
  SetProgress(5);
  // Unlocking runs before the catalog is built, so that the catalog can read encrypted objects
  // through the keys stored in the table.
  if (const DocumentError locked = UnlockEncryption(owner_password, user_password);
      locked != kDocErrNone) {
    error_code_ = locked;
    table_.reset();
    return false;
  }
  // The catalog is built with this document, whose table is by now set and unlocked.
  catalog_ = std::make_unique<PdfCatalog>(this, open_mode_);
  SetProgress(7);
  if (!catalog_->Ok()) {
    ReportEngineError(kErrSyntaxError, -1, "Couldn't read page catalog");
    error_code_ = kDocErrBadCatalog;
    // Both structures are dropped, so a failed load never leaves a table without its catalog.
    catalog_.reset();
    table_.reset();
    return false;
  }
  return true;
}

DocumentError PdfDocument::UnlockEncryption(const EngineString* owner_password,
                                            const EngineString* user_password) {
  const PdfObject& trailer = table_->Trailer();
  // A trailer that is not a dictionary is treated as unencrypted.
  if (!trailer.IsDict()) return kDocErrNone;
  const PdfObject encrypt = trailer.GetDict()->Lookup("Encrypt");
  // Null (or a reference to nothing) counts as absent; anything else that is
  // no dictionary names an encryption nobody can read.
  if (encrypt.IsNull()) return kDocErrNone;
  // Only a dictionary gets a security handler, and the trailer's ID is passed along with it.
  auto security = encrypt.IsDict() ? MakeDocumentSecurity(encrypt, trailer.GetDict()->Lookup("ID"))
                                   : nullptr;
  // A pass-through handler needs no password and stores nothing in the table.
  if (security != nullptr && security->IsPassThrough()) return kDocErrNone;
  // Asking for a password would be in vain.
  if (security == nullptr || !security->IsUsable()) {
    ReportEngineError(kErrUnimplemented, -1, "unsupported encryption");
    return kDocErrUnsupportedEncryption;
  }
  // kDocErrEncrypted means neither given password fit, unlike kDocErrUnsupportedEncryption above.
  if (!security->TryPasswords(owner_password, user_password)) return kDocErrEncrypted;
  // Everything the table needs to decrypt objects is copied out of the handler, which is not kept.
  table_->StoreEncryption(
      security->GetPermissions(), security->IsOwnerAuthenticated(), security->GetFileKey(),
      security->GetFileKeyLength(), security->GetVersion(), security->GetAlgorithm(),
      security->GetOwnerEntry(), security->GetUserEntry(), security->GetFileId(),
      security->EncryptsMetadata(), security->GetStringAlgorithm());
  return kDocErrNone;
}

void PdfDocument::MarkPageObjects() {
  // Room for the numbers 0 to last + 1 of the table, and for a page that
  // no row lists (found by scanning the file) above them.
  const std::int32_t count = catalog_->PageCount();
  std::int64_t slots = static_cast<std::int64_t>(table_->Last()) + 2;
  for (std::int32_t i = 1; i <= count; ++i) {
    slots = std::max<std::int64_t>(slots, std::int64_t{catalog_->PageRefAt(i).number} + 1);
  }
  // A negative size is clamped to an empty vector.
  page_object_flags_.assign(static_cast<std::size_t>(slots > 0 ? slots : 0), 0);
  // The progress rises about kPageProgressSteps times over the pages.
  const double step = count * (1.0 / kPageProgressSteps);
  double goal = step;
  for (std::int32_t i = 1; i <= count; ++i) {
    const PageRef ref = catalog_->PageRefAt(i);
    // Page numbers that are negative are skipped and get no flag.
    if (ref.number >= 0 && ref.number < slots) {
      page_object_flags_[static_cast<std::size_t>(ref.number)] = 1;
    }
    if (progress_ != nullptr && (step <= 1 || i >= static_cast<std::int32_t>(goal))) {
      ++*progress_;
      goal += step;
    }
  }
}

}  // namespace tv
