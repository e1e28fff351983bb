// The engine object for one PDF file. The application creates a stamp job
// per file, opens the file for an incremental update (or creates a new
// document), asks for the page count, gives options and stamps, and closes
// the job, which writes what was stamped to the end of the same file.
//
//   StampJob job;
//   int opened = job.Open(path, nullptr, nullptr);
//   if (opened == kStampJobNeedsPassword) opened = job.Open(path, password, password);
//   if (opened == kStampJobOpened) {
//     const std::int32_t pages = job.GetPageCount();
//     job.SetOption(kOptPageMask, 0, 0, mask, nullptr);
//     ...
//     const bool written = job.Close();
//   }
//
// The file a job opens for update is its work file. The job holds it under
// an exclusive lock from Open to Close, so a second job on the same file,
// in this process or another, fails to open (kStampJobInUse) and changes
// nothing. Open takes a digest of the bytes the file holds before reading
// any of them; the job writes only to a file that still holds them (before
// its first append, and before it replaces the file by a rebuilt copy),
// and reports success only for such a file, its update after them (also
// where another program's rewrite left size and times as they were). Its
// every look at the file compares the change time too, which shows a
// change that keeps size and modification time. Whatever fails after the
// open (a short write, a page that cannot be rewritten, running out of
// memory, the work file replaced, cut, removed or rewritten under the job)
// takes back exactly the bytes the job appended that end the file, through
// the job's own open file, so a failed file stays byte for byte as it was;
// a file another program changed meanwhile is left as that change made
// it, never cut or padded by the job: only bytes the job wrote before
// another program appended stay, ahead of that program's. The failure is
// reported and Close() then returns false. Close() reports success only
// once the update is on the disk.
//
// The first live stamp job of the process starts the engine; every job
// holds the engine settings while it lives, and the last one to go deletes
// them, so a batch reads the engine configuration anew for every file. One
// job is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/job/StampDrawing.h"
#include "engine/job/StampList.h"
#include "engine/job/TextBlock.h"
#include "engine/job/WriterPageValues.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "platform/Files.h"

namespace tv {

class PdfDocument;
class SharedFile;
struct PdfWriter;

// Results of StampJob::Open and StampJob::CreateNew.
enum StampJobOpenResult : int {
  kStampJobRefused = 0,         // no path, or something is open already
  kStampJobOpened = 1,          // open (or created)
  kStampJobFailed = -1,         // unreadable, damaged beyond repair, or not updatable
  kStampJobNeedsPassword = -2,  // encrypted, and neither password opens it
  kStampJobInUse = -3,          // another job holds the file: it is left alone
};

// Option codes of StampJob::SetOption.
inline constexpr std::int32_t kOptCopyEncryption = 177;
inline constexpr std::int32_t kOptCopyOutlines = 301;
inline constexpr std::int32_t kOptCopyThreads = 302;
inline constexpr std::int32_t kOptCopyAcroForm = 303;
inline constexpr std::int32_t kOptCopyMetadata = 304;
inline constexpr std::int32_t kOptCopyViewerPreferences = 305;
inline constexpr std::int32_t kOptCopyStructTreeRoot = 306;
inline constexpr std::int32_t kOptCopyAnnotations = 307;
inline constexpr std::int32_t kOptSourceDocument = 311;
inline constexpr std::int32_t kOptPageMask = 312;
inline constexpr std::int32_t kOptEncryption = 313;

// The page mask of a job without an opened document (a new one) has no page
// count to size it: it keeps at most this many bytes of the caller's.
inline constexpr std::size_t kMaxPageMaskBytes = std::size_t{1} << 20;

// What StampJob::GetEncryptionKind tells of an opened document.
enum StampJobEncryptionKind : int {
  kStampJobNotEncrypted = 0,  // or no document open
  kStampJobRc4Version1 = 1,   // RC4, 40-bit
  kStampJobRc4 = 2,           // RC4 of any later version
  kStampJobAes128 = 3,
  kStampJobAes256 = 4,
};

// Adds permission bit n (counted from 1, as in the PDF standard's /P) to value.
void AddPermissionBit(std::uint32_t& value, int n);

class StampJob {
 public:
  // What a stamp job is doing.
  enum Mode : std::int32_t {
    kModeClosed = 0,
    kModeNewDocument = 1,  // after CreateNew
    kModeUpdate = 2,       // after Open
  };

  // Draws on the page being rewritten, through the writer context, whose
  // third content stream is open. True when the page was drawn.
  using PageDrawing = std::function<bool(PdfWriter& writer)>;

  // Starts the engine on first use in the process and takes the engine
  // settings (created when no other job holds them).
  StampJob();
  // Closes the job; the settings go with the last live job.
  ~StampJob();
  StampJob(const StampJob&) = delete;
  StampJob& operator=(const StampJob&) = delete;

  // Creates a new output document at path; the version code 10..18 selects
  // the header's minor version 0..8 (any other code writes 1.4).
  // kStampJobOpened; kStampJobRefused for an empty path, a job that is not
  // closed, or a file that cannot be created.
  int CreateNew(const char* path, std::int32_t versionCode);

  // Opens the work file for an incremental update: the document is read
  // (header, cross-reference data, encryption with the given passwords,
  // catalog and pages) and the update writer is set up behind its end.
  // Passwords may be null. progress, when given, receives values from 3 to
  // 99 while this job lives. open mode 1 is the reader's light open.
  // Returns a StampJobOpenResult: kStampJobNeedsPassword leaves the job
  // closed, so it can be opened again with another password;
  // kStampJobInUse while another job has the file open. A document the
  // update cannot rewrite faithfully (pages written inline in the page tree,
  // an encryption method the writer has none for) gives kStampJobFailed.
  int Open(const char* path, const char* ownerPassword, const char* userPassword,
           std::int32_t* progress = nullptr, std::int32_t openMode = 0);

  // The opened document's page count; 0 when nothing is open.
  std::int32_t GetPageCount() const;

  // Tunes an open job (after Open or CreateNew); 1 when the code is handled,
  // 0 for an unknown code, with no open job, or when the option cannot be
  // taken. By code:
  //  301..307  value != 0: the object copier takes the catalog entry (outlines,
  //            threads, AcroForm, metadata, viewer preferences, structure tree,
  //            page annotations) into a new document.
  //  311       bytes: the file name of the source document of object copies.
  //  312       bytes: the page mask, one byte per page of the opened document,
  //            nonzero for a page to stamp; missing bytes count as 0.
  //  313       switches a new document's encryption on: value 3 AES-128, 1, 5
  //            or 40 RC4 40-bit, anything else RC4 128-bit; flags bit 1 allows
  //            printing, bit 2 copying, bit 4 changing; bytes the owner and text
  //            the user password (each cut to 32 bytes). All zero or null
  //            switches it off.
  // kOptCopyEncryption takes another job and goes through the overload below.
  int SetOption(std::int32_t code, std::int32_t value, std::int32_t flags,
                std::span<const std::uint8_t> bytes, const char* text);
  // kOptCopyEncryption: the document being written takes the encryption of
  // other's opened document as it stands (its /Encrypt dictionary, file key
  // and first file identifier), so that it opens with the same passwords;
  // strings and streams are each encrypted as that dictionary says. With
  // flags 0 a job that already encrypts keeps its own encryption. 0 when the
  // code is another one, or other's encryption cannot be taken over.
  int SetOption(std::int32_t code, const StampJob* other, std::int32_t flags);

  // The StampJobEncryptionKind of the opened document: the method of its
  // streams, or of its strings when only those are encrypted.
  int GetEncryptionKind() const;

  // Rewrites page `page` (1-based) of the opened document: new content
  // streams before and after its old content, with what draw puts on the
  // page between them; draw may end the page and go on to pages it adds
  // right after it (a text block's page breaks), the last of which is
  // ended here. The page is appended to the work file at once. On
  // any failure (draw returns false or throws, the page cannot be read or
  // written, the file is stamped only as a copy: see ApplyStamps) the
  // work file is cut back, the job closes and false is returned.
  bool StampPage(std::int32_t page, const PageDrawing& draw);

  // Puts the stamps of list on pages. Opened document, how 1: every page
  // whose page-mask byte is set (or, without a mask, page `value`) is
  // rewritten with the stamps. Any other how adds a blank page of the
  // list's size with the stamps drawn on it: `value` 0 appends it, 1 to the
  // document's present page count (pages added before included) inserts it
  // there; the mask and page numbers of how 1 keep naming the opened
  // document's own pages. A document whose cross-reference data is a
  // stream, was rebuilt by scanning or has bytes before its header, one an
  // update appended to would change (an object that runs into the end of
  // the file), or one whose object numbers come so near the highest number
  // readers take that an update's new objects may not fit below it, is
  // first copied whole into a classic file beside the work
  // file (beside the file it leads to, when it is a symbolic link, which
  // stays); that call and every later one work on the copy, which replaces
  // the work file on Close, taking its owner, group, extended attributes
  // (access lists included) and permissions, as long as the work file holds
  // what the job opened and the name it replaces is still that file itself
  // (no link to it). The job takes one of the two roads at its first write
  // and keeps it to the close: the pages the first call rewrites are read
  // before it chooses, and a file found to need the copy only after the
  // update began fails the call (and Close) as below. New document: a blank
  // page of the list's size with the stamps, or the copy of the page a
  // page-copy request names. A text block's page breaks add pages right
  // after the page it starts on: upright pages of the size a viewer shows
  // that page at, when it is a page of the opened document, else of the
  // list's size. 1 done; 0 nothing done (no list, wrong mode, page out of
  // range); kStampJobFailed when a stamp cannot be drawn or anything cannot
  // be written: the work file is then as it was at Open, no copy is left,
  // and the job is closed.
  int ApplyStamps(const StampList* list, std::int32_t how, std::int32_t value);
  // Draws the items of list on the page the writer has open (a text block
  // may end it and go on to pages it begins); false when an item cannot be
  // drawn (its font, picture or text file does not load, a pixel-buffer
  // picture, a text block that needs a page of the opened document wider or
  // taller or pages that cannot follow it).
  bool DrawStamps(const StampList& list);
  // The request to copy page n of the opened document (this job's own
  // list); null without a document or for a page beyond its count.
  StampList* PreparePageCopy(std::int32_t page);
  // Copies the page of request into this job's new document; 0 when the
  // request names no job or page.
  int CopyPage(const StampList* request);
  // Takes source's catalog entries and document information into this
  // job's new document; 0 without a source or writer, else 1.
  int CopyDocumentInfo(const StampJob* source);

  // Writes the end of the update (or of the new document) and closes the
  // file. True when everything the job wrote reached the disk, in the file
  // the work file's name still names; false after any failure (the file
  // found to need a whole copy once the update was appended included), the
  // work file then being as it was at Open. A closed job returns true and
  // may be opened again.
  bool Close();

  Mode GetMode() const { return mode_; }
  // The page mask given with kOptPageMask (empty when none).
  std::span<const std::uint8_t> PageMask() const;
  // The writer context and the opened document, lent while the job is open;
  // null otherwise.
  PdfWriter* Writer() const { return writer_.get(); }
  const PdfDocument* Document() const { return document_.get(); }
  // The passwords of the last Open (null when none was given).
  const EngineString* OwnerPassword() const { return ownerPassword_ ? &*ownerPassword_ : nullptr; }
  const EngineString* UserPassword() const { return userPassword_ ? &*userPassword_ : nullptr; }
  // The job's own stamp list: the request of a page copy (page setup,
  // source job and page; no items).
  StampList& PageCopyRequest() { return pageCopyRequest_; }

 private:
  struct WriterDeleter {
    void operator()(PdfWriter* writer) const;
  };

  // What a step of the job came to; the public entries give it as their
  // documented results (ApplyResult, OptionResult). A step that fails the
  // job cuts the work file back (Fail) before it says kFailed; a new
  // document's page that cannot be drawn fails the call alone.
  enum class Step { kDone, kNothingDone, kFailed };
  // A result of ApplyStamps or CopyPage as a step; a failure other than
  // kStampJobFailed is kept in failure_.
  Step StepOf(int result);
  // ApplyStamps' result: 1 done, 0 nothing done, else failure_.
  int ApplyResult(Step step) const;
  static int OptionResult(Step step) { return step == Step::kDone ? 1 : 0; }

  int CreateNewOnFile(platform::TemporaryFile file, std::int32_t versionCode);
  // Makes a new document's writer (null: none could be made) the job's.
  int TakeNewDocument(PdfWriter* writer);
  // Whether the document is stamped as a whole copy (see ApplyStamps).
  bool NeedsRebuild() const;
  // The road of the job's writes: the update appended to the work file, or
  // a classic copy that replaces it on Close.
  enum class Road { kUndecided, kInPlace, kCopy };
  // Chooses the road before the job's first write, once: the pages that
  // write rewrites (those of the mask when masked, else `page`, none when 0)
  // are read first as their rewrite reads them, so that what the reader
  // finds there counts, and the update must find the numbers it expects to
  // take for them (expectedObjects) below the highest one readers take.
  void ChooseRoad(bool masked, std::int32_t page, std::int64_t expectedObjects);
  // The pages of the document whose mask byte is set.
  std::int64_t MaskedPageCount() const;
  // After a write in place: false, the job failed, when the file is found
  // to need a whole copy after all (an object read since runs into the end
  // of the file, which the update's bytes would become part of).
  bool InPlaceRoadHolds();
  Step ApplyUnguarded(const StampList* list, std::int32_t how, std::int32_t value);
  Step StampMaskedPages(const StampList& list);
  // Adds a page with the stamps of list at `position` (0 appends).
  Step AddPage(const StampList& list, std::int32_t position);
  // ApplyStamps on a document that is rebuilt: the first call makes the
  // copy, later ones work on it through the follow-up job.
  Step ApplyToCopy(const StampList& list, std::int32_t how, std::int32_t value);
  // Copies the document into a classic file beside it, reopens the copy and
  // does there what ApplyStamps was asked: stamps pages (the copy is then
  // closed) or adds one (the copy stays open as the follow-up job).
  Step RebuildAndStamp(const StampList& list, std::int32_t how, std::int32_t value);
  // Writes the classic copy of the opened document; null when written, else
  // what failed.
  const char* WriteCopy(platform::TemporaryFile file, std::int32_t pages);
  void AdvanceProgress(std::int32_t page, double step, double& threshold);
  const StampPageValues& PageValues();

  int OpenDocument(const char* path, const char* ownerPassword, const char* userPassword,
                   std::int32_t* progress);
  Step SetOptionUnguarded(std::int32_t code, std::int32_t value, std::int32_t flags,
                          std::span<const std::uint8_t> bytes, const char* text);
  Step CopyEncryption(const StampJob& other, std::int32_t flags);
  Step StampPageUnguarded(std::int32_t page, const PageDrawing& draw);
  // Ends the page open in the update, rewritten or new; false when it
  // cannot be written.
  bool EndOpenUpdatePage();
  // A text block's page break in the update: the open page ends and a new
  // one of width x height begins right after it. False when no such page
  // can be made or the open one cannot be written.
  bool BreakUpdatePage(std::int32_t width, std::int32_t height);
  // The pages a text block of list is set on, from the page open now.
  TextBlockPages TextBlockPagesOf(const StampList& list);
  bool CloseUnguarded();
  // Renames the rebuilt copy, when it was written whole, over the work file
  // at the close; false, the copy removed and the work file left alone,
  // when it cannot.
  bool ReplaceWorkFile(bool copyWritten);
  // Cuts the work file back to its size at Open, drops the writer and the
  // document, reports what failed and leaves the job closed, Close() then
  // returning false.
  void Fail(const char* what);
  // Runs work and gives its result; when memory runs out inside it, fails
  // the job with what and gives `failed`.
  template <typename Work, typename Result>
  Result FailOnMemoryError(const char* what, Work&& work, Result failed);
  void RestoreWorkFile();
  // Syncs the folder once the stamped copy replaced the work file; a
  // failure is reported and leaves the job's success alone.
  void SyncWorkFolder() const;
  void ResetFields();

  // Starts the engine (whose start-up registers the map services and the
  // image decoders) and keeps the settings alive while the job lives.
  EngineSettingsLease settings_;

  StampList pageCopyRequest_;
  Mode mode_ = kModeClosed;
  std::int32_t openMode_ = 0;
  Road road_ = Road::kUndecided;
  // The stamp job of a rebuilt copy, kept open while pages go into it.
  std::unique_ptr<StampJob> followUp_;
  // The document outlives the writer that reads through it.
  std::unique_ptr<PdfDocument> document_;
  std::unique_ptr<PdfWriter, WriterDeleter> writer_;
  std::optional<EngineString> ownerPassword_;
  std::optional<EngineString> userPassword_;
  std::int32_t* progress_ = nullptr;

  // The work file: a failure takes back what the job appended to it
  // (through the document's open file, never by name).
  std::string workPath_;
  // What a rebuilt copy replaces: the work file, or the file its symbolic
  // link leads to.
  std::string replacedPath_;
  // A failure cut the work file back; Close() reports it once.
  bool failed_ = false;
  // What the ApplyStamps call under way gives when it fails: kStampJobFailed,
  // or what reopening a rebuilt copy answered.
  int failure_ = kStampJobFailed;

  // What stamping keeps per document: loaded fonts and recognised pictures,
  // and the page values the stamps read.
  StampDocumentCache stampCache_;
  std::unique_ptr<WriterPageValues> pageValues_;
  // The user's file that the file codes show, when this job stamps a
  // rebuilt copy of it.
  std::string shownWorkPath_;
};

}  // namespace tv
