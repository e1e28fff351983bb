// One opened PDF file: the file opened for reading and updating, its header,
// the cross-reference table (rebuilt when the file is damaged), the
// encryption unlocked with the given passwords, the catalog with its pages,
// the outline and the optional-content configuration, and which objects are
// pages.
//
// The open file is shared with the update writer: the writer takes File(),
// appends its update through it and closes it. From then on the document
// never uses the handle again (every read through a closed SharedFile gives
// nothing), and its destructor closes the file only when nobody has.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/reader/EngineString.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

class CrossRefTable;
class DocumentOutline;
class FileDataStream;
class OptionalContentConfig;
class PdfCatalog;
class SharedFile;
class SourceStream;

enum DocumentError : int {
  kDocErrNone = 0,
  kDocErrOpenFile = 1,    // the file could not be opened
  kDocErrBadCatalog = 2,  // the catalog could not be read
  kDocErrDamaged = 3,     // the cross-reference table could not be built
  kDocErrEncrypted = 4,   // no given password fits (another password may)
  // Encrypted with a handler, method or revision the reader does not
  // implement: no password can open it.
  kDocErrUnsupportedEncryption = 5,
};

class PdfDocument {
 public:
  // Bytes at the start of the file searched for "%PDF-".
  static constexpr std::int32_t kHeaderSearchBytes = 1024;
  // Highest version read without a warning (1.7, with rounding slack).
  static constexpr double kSupportedVersion = 1.7001;
  // How many times the page visit of opening raises the progress.
  static constexpr std::int32_t kPageProgressSteps = 8;

  // Opens the named file in mode "r+b" (the update is appended through the
  // same handle). The name is used exactly as given: a name that does not
  // open is not retried in another letter case, which on this system would
  // name a different file. Passwords may be null; progress, when given,
  // receives the values 3, 5, 7 and up to eight more while opening.
  PdfDocument(EngineString file_name, const EngineString* owner_password,
              const EngineString* user_password, std::int32_t open_mode = 0,
              std::int32_t* progress = nullptr);
  // Opens the document held by an already open file (kept under file_name).
  PdfDocument(std::shared_ptr<SharedFile> file, EngineString file_name,
              const EngineString* owner_password, const EngineString* user_password,
              std::int32_t open_mode = 0, std::int32_t* progress = nullptr);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  bool Ok() const { return ok_; }
  int ErrorCode() const { return error_code_; }
  // The number after "%PDF-", 0 when none was read.
  double Version() const { return version_; }
  // Where "%PDF-" starts in the file; every offset of the table counts from
  // there (0 when no header was found).
  std::int64_t HeaderOffset() const { return header_offset_; }
  std::int32_t OpenMode() const { return open_mode_; }
  const EngineString& FileName() const { return file_name_; }
  // The shared open file (null when opening it failed). The update writer
  // appends through it and closes it; see the comment at the top.
  const std::shared_ptr<SharedFile>& File() const { return file_; }
  std::int32_t* Progress() const { return progress_; }
  // Name of the rebuilt copy that replaces the work file when the stamp job
  // closes; none until the job makes one.
  const std::optional<EngineString>& TempCopyName() const { return temp_copy_name_; }
  void SetTempCopyName(EngineString name) { temp_copy_name_ = std::move(name); }

  // Null when opening failed before they were built.
  const CrossRefTable* Table() const { return table_.get(); }
  PdfCatalog* Catalog() const { return catalog_.get(); }
  DocumentOutline* Outline() const { return outline_.get(); }
  OptionalContentConfig* OptionalContent() const { return optional_content_.get(); }
  // The catalog's page count, 0 without a catalog.
  std::int32_t PageCount() const;

  // Whether the object of that number is a page (false outside the table,
  // and always false after a light open).
  bool IsPageObject(std::int32_t number) const;

  // Whether an update appended to the file would not be read as this
  // document reads the file: it would point back at data that is no classic
  // table where the update says it is (a cross-reference stream), at rows
  // that other readers do not follow (they rebuild such a table, each in
  // their own way: a table rebuilt here, rows that do not hold their
  // objects, a /Size not above every object in use, offsets counted from a
  // header that does not start the file), or it would be read as part of a
  // trailer or an object that never closed (one read so far, or the one the
  // rows place last in the file). Such a file is updated only as
  // a whole new copy. False without a table.
  bool UpdateNeedsRebuild() const;
  // Reads the content streams of pages first_page to last_page (1-based,
  // cut to the pages there are), each object once: a stream that runs into
  // the end of the file is known only once it is read, and so counts for
  // UpdateNeedsRebuild before an update is appended to the file.
  void ReadContentStreams(std::int32_t first_page, std::int32_t last_page) const;
  // Whether object (number, generation) reads as a stream: as
  // ReadContentStreams read it, else as the table tells
  // (CrossRefTable::ReadsAsStream), once. False without a table.
  bool ReadsAsStream(std::int32_t number, std::int32_t generation) const;

 private:
  void Open(const EngineString* owner_password, const EngineString* user_password);
  bool Initialise(const EngineString* owner_password, const EngineString* user_password);
  void ReadHeader();
  bool LoadStructure(const EngineString* owner_password, const EngineString* user_password,
                     bool reconstruct);
  // kDocErrNone when the document is not encrypted or a password fits.
  DocumentError UnlockEncryption(const EngineString* owner_password,
                                 const EngineString* user_password);
  void MarkPageObjects();
  void SetProgress(std::int32_t value) const;

  std::vector<std::uint8_t> page_object_flags_;
  std::int32_t open_mode_;
  std::optional<EngineString> temp_copy_name_;
  std::int32_t* progress_;
  EngineString file_name_;
  std::shared_ptr<SharedFile> file_;
  // Declared after the file: destroyed before it, as are the structures
  // that read through it.
  StreamHolder<SourceStream> stream_;
  double version_ = 0;
  std::int64_t header_offset_ = 0;
  std::unique_ptr<CrossRefTable> table_;
  // What ReadContentStreams read, by number and generation: whether each
  // object read as a stream.
  mutable std::unordered_map<std::int64_t, bool> content_reads_;
  std::unique_ptr<PdfCatalog> catalog_;
  std::unique_ptr<DocumentOutline> outline_;
  std::unique_ptr<OptionalContentConfig> optional_content_;
  bool ok_ = false;
  int error_code_ = kDocErrNone;
};

}  // namespace tv
