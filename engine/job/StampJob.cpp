#include "engine/job/StampJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "engine/job/TextBlock.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineMemory.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/ObjectCopier.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "platform/Files.h"

namespace tv {

namespace {

// The longest password kept: the security handler pads or cuts to 32 bytes.
constexpr std::size_t kPasswordBytes = 32;

// What fails a job whose update was appended in place once the file turns
// out to need a whole copy.
constexpr char kCopyFoundLate[] = "the file was found to need a whole copy after its update began";

std::optional<EngineString> CopyPassword(const char* password) {
  if (password == nullptr) return std::nullopt;
  return EngineString(password);
}

std::string_view CutPassword(std::span<const std::uint8_t> bytes) {
  const std::size_t length = std::min(bytes.size(), kPasswordBytes);
  return {reinterpret_cast<const char*>(bytes.data()), length};
}

// The writer's version level (14 for 1.4) of a header's version number. A
// damaged header may give any number ("1e9", "nan"): levels beyond 99 mean
// nothing to the writer, which writes a 1.4 header for every level it has
// no header for.
std::int32_t VersionLevel(double version) {
  constexpr double kHighestLevel = 99;
  const double level = version * 10;
  if (!(level > 0)) return 0;
  return static_cast<std::int32_t>(std::min(level, kHighestLevel));
}

std::string_view CutPassword(const char* text) {
  if (text == nullptr) return {};
  return {text, strnlen(text, kPasswordBytes)};
}

// Runs work and gives its result; when memory runs out inside it, gives
// what recover makes of that instead. Every public entry of the job runs
// its work through this, so that no allocation failure leaves the job.
template <typename Work, typename Recover>
auto RunGuarded(Work&& work, Recover&& recover) -> decltype(work()) {
  try {
    return work();
  } catch (const EngineMemoryError&) {
  } catch (const std::bad_alloc&) {
  }
  return recover();
}

}  // namespace

template <typename Work, typename Result>
Result StampJob::FailOnMemoryError(const char* what, Work&& work, Result failed) {
  return RunGuarded(std::forward<Work>(work), [&] {
    Fail(what);
    return failed;
  });
}

StampJob::Step StampJob::StepOf(int result) {
  if (result > 0) return Step::kDone;
  if (result == 0) return Step::kNothingDone;
  failure_ = result;
  return Step::kFailed;
}

int StampJob::ApplyResult(Step step) const {
  switch (step) {
    case Step::kDone:
      return 1;
    case Step::kNothingDone:
      return 0;
    case Step::kFailed:
      break;
  }
  return failure_;
}

void AddPermissionBit(std::uint32_t& value, int n) { value += 1u << (n - 1); }

void StampJob::WriterDeleter::operator()(PdfWriter* writer) const { pdfw_abandon(writer); }

StampJob::StampJob() = default;

StampJob::~StampJob() { static_cast<void>(Close()); }

int StampJob::CreateNew(const char* path, std::int32_t versionCode) {
  if (path == nullptr || *path == '\0' || mode_ != kModeClosed) return kStampJobRefused;
  return RunGuarded(
      [&]() -> int { return TakeNewDocument(pdfw_create_document(path, versionCode)); },
      [&]() -> int {
        pdfw_report(writer_.get(), kWriterErrNoContext, "out of memory creating {0:s}", path);
        writer_.reset();
        ResetFields();
        return kStampJobRefused;
      });
}

int StampJob::Open(const char* path, const char* ownerPassword, const char* userPassword,
                   std::int32_t* progress, std::int32_t openMode) {
  openMode_ = openMode;
  if (path == nullptr || *path == '\0' || mode_ != kModeClosed) return kStampJobRefused;
  return RunGuarded([&] { return OpenDocument(path, ownerPassword, userPassword, progress); },
                    [&]() -> int {
                      // Nothing was written yet: the file is as it was.
                      pdfw_report(writer_.get(), kWriterErrNoContext, "out of memory opening {0:s}",
                                  path);
                      writer_.reset();
                      document_.reset();
                      mode_ = kModeClosed;
                      return kStampJobFailed;
                    });
}

int StampJob::OpenDocument(const char* path, const char* ownerPassword, const char* userPassword,
                           std::int32_t* progress) {
  ownerPassword_ = CopyPassword(ownerPassword);
  userPassword_ = CopyPassword(userPassword);
  failed_ = false;
  platform::LockedOpen locked = platform::LockedOpen::kFailed;
  std::shared_ptr<SharedFile> file = SharedFile::OpenForUpdate(path, locked);
  if (locked == platform::LockedOpen::kInUse) {
    pdfw_report(nullptr, kWriterErrIO, "{0:s} is being stamped by another job", path);
    return kStampJobInUse;
  }
  // A file that does not open is reported by the document.
  auto document = std::make_unique<PdfDocument>(
      std::move(file), EngineString(path), ownerPassword_ ? &*ownerPassword_ : nullptr,
      userPassword_ ? &*userPassword_ : nullptr, openMode_, progress);
  if (!document->Ok()) {
    return document->ErrorCode() == kDocErrEncrypted ? kStampJobNeedsPassword : kStampJobFailed;
  }
  PdfWriter* writer = pdfw_open_parsed(*document, progress);
  if (writer == nullptr) return kStampJobFailed;
  document_ = std::move(document);
  writer_.reset(writer);
  workPath_ = path;
  progress_ = progress;
  mode_ = kModeUpdate;
  pdfw_reset_stamp_defaults(writer, 0);
  return kStampJobOpened;
}

std::int32_t StampJob::GetPageCount() const { return document_ ? document_->PageCount() : 0; }

std::span<const std::uint8_t> StampJob::PageMask() const {
  if (!writer_) return {};
  return pdfw_page_mask(writer_.get());
}

int StampJob::SetOption(std::int32_t code, std::int32_t value, std::int32_t flags,
                        std::span<const std::uint8_t> bytes, const char* text) {
  if (!writer_) return 0;
  return OptionResult(FailOnMemoryError(
      "out of memory setting an option",
      [&] { return SetOptionUnguarded(code, value, flags, bytes, text); }, Step::kFailed));
}

int StampJob::SetOption(std::int32_t code, const StampJob* other, std::int32_t flags) {
  if (!writer_ || code != kOptCopyEncryption) return 0;
  if (other == nullptr) return 1;
  return OptionResult(FailOnMemoryError(
      "out of memory taking over encryption", [&] { return CopyEncryption(*other, flags); },
      Step::kFailed));
}

StampJob::Step StampJob::SetOptionUnguarded(std::int32_t code, std::int32_t value,
                                            std::int32_t flags,
                                            std::span<const std::uint8_t> bytes,
                                            const char* text) {
  PdfWriter& writer = *writer_;
  if (code >= kOptCopyOutlines && code <= kOptCopyAnnotations) {
    pdfw_set_catalog_copy(&writer, static_cast<CatalogCopyFlag>(code - kOptCopyOutlines),
                          value != 0);
    return Step::kDone;
  }
  switch (code) {
    case kOptSourceDocument: {
      if (bytes.empty()) return Step::kDone;
      const std::string name(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      pdfw_fix_source(&writer, name.c_str());
      return Step::kDone;
    }
    case kOptPageMask: {
      if (bytes.data() == nullptr) return Step::kDone;
      // One byte per page of the opened document; bytes the caller did not
      // give stay 0 (not stamped), bytes beyond the pages are not taken.
      const std::size_t pages = document_ ? static_cast<std::size_t>(GetPageCount())
                                          : std::min(bytes.size(), kMaxPageMaskBytes);
      std::vector<std::uint8_t> mask(pages, 0);
      std::copy_n(bytes.begin(), std::min(bytes.size(), pages), mask.begin());
      pdfw_set_page_mask(&writer, std::move(mask));
      return Step::kDone;
    }
    case kOptEncryption: {
      if (mode_ == kModeUpdate) {
        // An update writes with the document's own encryption; another one
        // would leave its new objects unreadable.
        pdfw_report(writer_.get(), kWriterErrArgument, "an update keeps the document's encryption");
        return Step::kNothingDone;
      }
      if (value == 0 && flags == 0 && bytes.empty() && text == nullptr) {
        pdfw_set_encryption(&writer, kWriterCryptNone, 64, 16, {}, {});
        return Step::kDone;
      }
      std::int32_t kind = kWriterCryptRc4;
      std::int32_t keyLength = 16;
      if (value == 3) {
        kind = kWriterCryptAes128;
      } else if (value == 1 || value == 5 || value == 40) {
        keyLength = 5;
      }
      std::uint32_t permissions = 0;
      if (flags & 1) {
        AddPermissionBit(permissions, 3);   // printing
        AddPermissionBit(permissions, 12);  // high-quality printing
      }
      if (flags & 2) {
        AddPermissionBit(permissions, 5);   // copying
        AddPermissionBit(permissions, 10);  // extraction for accessibility
      }
      if (flags & 4) {
        for (int bit : {4, 6, 9, 11}) AddPermissionBit(permissions, bit);  // changing
      }
      pdfw_set_encryption(&writer, kind, permissions, keyLength, CutPassword(bytes),
                          CutPassword(text));
      return Step::kDone;
    }
    default:
      return Step::kNothingDone;
  }
}

StampJob::Step StampJob::CopyEncryption(const StampJob& other, std::int32_t flags) {
  PdfWriter* writer = writer_.get();
  if (mode_ == kModeUpdate) {
    pdfw_report(writer, kWriterErrArgument, "an update keeps the document's encryption");
    return Step::kNothingDone;
  }
  // Without flags a job that encrypts already keeps its own encryption
  // whole: mixing its kind with the other's key would open with neither.
  if (flags == 0 && pdfw_encryption(writer).kind != kWriterCryptNone) return Step::kDone;
  if (!other.document_ || other.document_->Table() == nullptr ||
      !other.document_->Table()->IsEncrypted()) {
    pdfw_drop_encryption(writer);
    return Step::kDone;
  }
  return pdfw_take_parsed_encryption(writer, *other.document_->Table(), true) ? Step::kDone
                                                                              : Step::kNothingDone;
}

int StampJob::GetEncryptionKind() const {
  if (!writer_ || !document_ || document_->Table() == nullptr) return kStampJobNotEncrypted;
  const CrossRefTable& table = *document_->Table();
  if (!table.IsEncrypted()) return kStampJobNotEncrypted;
  const int streams = table.EncryptionAlgorithm();
  switch (streams != kCryptNone ? streams : table.StringEncryptionAlgorithm()) {
    case kCryptRc4:
      return table.EncryptionVersion() == 1 ? kStampJobRc4Version1 : kStampJobRc4;
    case kCryptAes128:
      return kStampJobAes128;
    case kCryptAes256:
      return kStampJobAes256;
    default:
      return kStampJobNotEncrypted;  // stored as it is
  }
}

bool StampJob::StampPage(std::int32_t page, const PageDrawing& draw) {
  if (mode_ != kModeUpdate || !writer_ || !document_ || !pdfw_update_bound(writer_.get())) {
    pdfw_report(writer_.get(), kWriterErrNesting, "no document is open for update");
    return false;
  }
  // A page that is not written fails the job as running out of memory does.
  const Step written =
      RunGuarded([&] { return StampPageUnguarded(page, draw); }, [] { return Step::kFailed; });
  if (written != Step::kDone) {
    Fail("a page could not be rewritten");
    return false;
  }
  return InPlaceRoadHolds();
}

StampJob::Step StampJob::StampPageUnguarded(std::int32_t page, const PageDrawing& draw) {
  PdfWriter* writer = writer_.get();
  ChooseRoad(false, page, kNewObjectsPerPage);
  if (road_ != Road::kInPlace) {
    pdfw_report(writer, kWriterErrArgument,
                "the file is stamped as a whole copy: page {0:d} is not rewritten in it", page);
    return Step::kFailed;
  }
  if (pdfw_begin_page_update(*document_, writer, page) != 1) return Step::kFailed;
  const bool drawn = !draw || draw(*writer);
  // A text block that went on to pages of its own left the last one open.
  const bool written = EndOpenUpdatePage();
  pdfw_mark_changed(writer);
  return drawn && written && !pdfw_output_failed(writer) ? Step::kDone : Step::kFailed;
}

bool StampJob::EndOpenUpdatePage() {
  PdfWriter* writer = writer_.get();
  if (pdfw_update_new_page_open(writer)) {
    pdfw_end_page(writer);
    return true;
  }
  return pdfw_end_page_update(*document_, writer, pdfw_current_page(writer)) == 1;
}

bool StampJob::BreakUpdatePage(std::int32_t width, std::int32_t height) {
  PdfWriter* writer = writer_.get();
  const auto fits = [](std::int32_t side) {
    return static_cast<float>(side) >= kMinPageSize && static_cast<float>(side) <= kMaxPageSize;
  };
  if (!fits(width) || !fits(height)) {
    pdfw_report(writer, kWriterErrRange, "no page of {0:d} x {1:d} points can follow", width,
                height);
    return false;
  }
  const std::int32_t position = pdfw_update_open_page_position(writer);
  if (position < 1 || !EndOpenUpdatePage()) return false;
  // Right after the page the block came from; beyond the last page appends.
  pdfw_begin_page(writer, static_cast<float>(width), static_cast<float>(height), position + 1);
  pdfw_mark_changed(writer);
  return pdfw_update_new_page_open(writer) && !pdfw_output_failed(writer);
}

TextBlockPages StampJob::TextBlockPagesOf(const StampList& list) {
  PdfWriter* writer = writer_.get();
  if (mode_ != kModeUpdate) return ListTextBlockPages(writer, list);
  TextBlockPageBreak next = [this](std::int32_t width, std::int32_t height) {
    return BreakUpdatePage(width, height);
  };
  if (pdfw_update_new_page_open(writer)) {
    // A page the update adds has the list's size, and so have those that
    // follow it.
    TextBlockPages pages = ListTextBlockPages(writer, list);
    pages.nextPage = std::move(next);
    return pages;
  }
  return FixedPageTextBlockPages(PageValues().Frame(), std::move(next));
}

namespace {

// Progress steps of the stamping loops: the classic road's pages, and the
// rebuild's copy and stamping of the copy.
constexpr double kStampStepFactor = 1.0 / 59;
constexpr double kCopyStepFactor = 1.0 / 28;
constexpr double kCopyStampStepFactor = 1.0 / 27;

// Removes a temporary copy unless it was kept.
class CopyRemover {
 public:
  explicit CopyRemover(std::string path) : path_(std::move(path)) {}
  ~CopyRemover() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  CopyRemover(const CopyRemover&) = delete;
  CopyRemover& operator=(const CopyRemover&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// What stamping one page with the list numbers at most: the "q" and "Q"
// streams, the stream opened first and the one each item opens after it,
// each with its /Length object, and each link's annotation.
std::int64_t ObjectsPerStampedPage(const StampList& list) {
  const auto hasLink = [](const StampListNode& item) {
    if (const TextStamp* text = item.Text()) return text->link_action != kLinkNone;
    if (const ImageStamp* image = item.Image()) return image->link_action != kLinkNone;
    return false;
  };
  const std::int64_t links = std::ranges::count_if(list.Items(), hasLink);
  const auto streams = 3 + static_cast<std::int64_t>(list.Items().size());
  return 2 * streams + links;
}

// What adding a page to a document of documentPages pages numbers beyond
// its stamps: its object and its resources, and the new page tree over all
// pages, a node for every ten pages and for every ten nodes.
std::int64_t ObjectsOfAddedPage(std::int32_t documentPages) {
  std::int64_t nodes = 0;
  for (std::int64_t level = std::int64_t{documentPages} + 1; level > 1; level = (level + 9) / 10) {
    nodes += (level + 9) / 10;
  }
  return 2 + std::max<std::int64_t>(nodes, 1);
}

std::int32_t ListPageSide(const PageSetup& setup, bool width) {
  if (const std::optional<PaperSize> paper = PaperSizeFromCode(setup.paper_code)) {
    return width ? paper->width : paper->height;
  }
  return width ? setup.width : setup.height;
}

}  // namespace

int StampJob::ApplyStamps(const StampList* list, std::int32_t how, std::int32_t value) {
  if (!writer_ || mode_ == kModeClosed) return 0;
  failure_ = kStampJobFailed;
  return ApplyResult(FailOnMemoryError(
      "out of memory stamping", [&] { return ApplyUnguarded(list, how, value); },
      Step::kFailed));
}

StampJob::Step StampJob::ApplyUnguarded(const StampList* list, std::int32_t how,
                                        std::int32_t value) {
  if (mode_ == kModeNewDocument) {
    if (list == nullptr) return Step::kNothingDone;
    if (list->SourceJob() != nullptr) return StepOf(CopyPage(list));
    PdfWriter* writer = writer_.get();
    pdfw_begin_page(writer, static_cast<float>(ListPageSide(list->GetPageSetup(), true)),
                    static_cast<float>(ListPageSide(list->GetPageSetup(), false)), 0);
    const bool drawn = DrawStamps(*list);
    pdfw_end_page(writer);
    if (!drawn || pdfw_output_failed(writer)) {
      // The job stays open: only this page failed.
      pdfw_report(writer, kWriterErrIO, "a new page could not be drawn");
      return Step::kFailed;
    }
    return Step::kDone;
  }
  if (mode_ != kModeUpdate || list == nullptr) return Step::kNothingDone;
  const bool masked = how == 1 && !PageMask().empty();
  if (how == 1 && !masked && (value < 1 || value > GetPageCount())) return Step::kNothingDone;
  if (masked && progress_ != nullptr) *progress_ = 21;
  const std::int64_t perPage = ObjectsPerStampedPage(*list);
  std::int64_t expected = perPage;
  if (how != 1) expected += ObjectsOfAddedPage(GetPageCount());
  if (masked) expected = perPage * MaskedPageCount();
  ChooseRoad(masked, how == 1 ? value : 0, expected);
  // A file that needs a copy is never written itself: every call, from
  // the first on, goes to the copy, which replaces it on Close.
  if (road_ == Road::kCopy) return ApplyToCopy(*list, how, value);
  if (how != 1) return AddPage(*list, value);
  const PageDrawing draw = [this, list](PdfWriter&) { return DrawStamps(*list); };
  const Step stamped = masked ? StampMaskedPages(*list)
                              : (StampPage(value, draw) ? Step::kDone : Step::kFailed);
  if (stamped == Step::kDone) pdfw_mark_changed(writer_.get());
  return stamped;
}

StampJob::Step StampJob::AddPage(const StampList& list, std::int32_t position) {
  PdfWriter* writer = writer_.get();
  if (!pdfw_update_bound(writer)) {
    pdfw_report(writer, kWriterErrNesting, "the document was opened without its pages");
    return Step::kNothingDone;
  }
  pdfw_begin_page(writer, static_cast<float>(ListPageSide(list.GetPageSetup(), true)),
                  static_cast<float>(ListPageSide(list.GetPageSetup(), false)), position);
  if (!pdfw_update_new_page_open(writer)) {
    Fail("a page cannot be added");  // the update refused it, and said why
    return Step::kFailed;
  }
  const bool drawn = DrawStamps(list);
  pdfw_end_page(writer);
  pdfw_mark_changed(writer);
  if (!drawn || pdfw_output_failed(writer)) {
    Fail("a page cannot be added");
    return Step::kFailed;
  }
  return InPlaceRoadHolds() ? Step::kDone : Step::kFailed;
}

StampJob::Step StampJob::ApplyToCopy(const StampList& list, std::int32_t how,
                                     std::int32_t value) {
  if (!followUp_ && !document_->TempCopyName()) return RebuildAndStamp(list, how, value);
  if (!followUp_) {
    // An earlier call made and stamped the copy, and closed it: it is
    // opened again, as the follow-up job, for this one and those after.
    auto copy = std::make_unique<StampJob>();
    copy->shownWorkPath_ = workPath_;
    if (copy->Open(document_->TempCopyName()->Text(),
                   ownerPassword_ ? ownerPassword_->Text() : nullptr,
                   userPassword_ ? userPassword_->Text() : nullptr) != kStampJobOpened) {
      Fail("the copy cannot be opened again");
      return Step::kFailed;
    }
    followUp_ = std::move(copy);
  }
  // The copy holds the work file's pages in their order: the mask and page
  // numbers apply to it as they are.
  const std::span<const std::uint8_t> mask = PageMask();
  pdfw_set_page_mask(followUp_->writer_.get(), {mask.begin(), mask.end()});
  followUp_->progress_ = progress_;
  const int result = followUp_->ApplyStamps(&list, how, value);
  if (followUp_) followUp_->progress_ = nullptr;  // 99 is written when this job closes
  if (result == kStampJobFailed) Fail("the copy cannot be stamped");
  return StepOf(result);
}

StampJob::Step StampJob::StampMaskedPages(const StampList& list) {
  const PageDrawing draw = [this, &list](PdfWriter&) { return DrawStamps(list); };
  const std::span<const std::uint8_t> mask = PageMask();
  const std::int32_t pages = std::min(GetPageCount(), static_cast<std::int32_t>(mask.size()));
  const double step = GetPageCount() * kStampStepFactor;
  double threshold = step;
  for (std::int32_t page = 1; page <= pages; ++page) {
    if (mask[static_cast<std::size_t>(page - 1)] == 0) continue;
    if (!StampPage(page, draw)) return Step::kFailed;
    AdvanceProgress(page, step, threshold);
  }
  return Step::kDone;
}

void StampJob::AdvanceProgress(std::int32_t page, double step, double& threshold) {
  if (progress_ == nullptr) return;
  if (step <= 1 || page >= static_cast<std::int32_t>(threshold)) {
    ++*progress_;
    threshold += step;
  }
}

bool StampJob::NeedsRebuild() const {
  // An update needs numbers for its objects that readers take: a file whose
  // own leave too few is copied, the copy numbering its objects anew.
  return document_ &&
         (document_->UpdateNeedsRebuild() || (writer_ && !pdfw_update_numbers_left(writer_.get())));
}

std::int64_t StampJob::MaskedPageCount() const {
  const std::span<const std::uint8_t> mask = PageMask();
  const auto pages = std::min(mask.size(), static_cast<std::size_t>(std::max(GetPageCount(), 0)));
  return std::count_if(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(pages),
                       [](std::uint8_t byte) { return byte != 0; });
}

void StampJob::ChooseRoad(bool masked, std::int32_t page, std::int64_t expectedObjects) {
  if (road_ != Road::kUndecided) return;
  pdfw_update_expect_objects(writer_.get(), expectedObjects);
  // The reader finds an object that runs into the end of the file only
  // when it reads it: the content streams of every page, which the update
  // leaves where they are for other readers to read, are read now, and so
  // are the pages about to be rewritten, not after the first of them is
  // appended. The content streams come first: a page's reading then finds
  // what each element of its /Contents is in what they found. A rebuilt
  // copy, written by this program from streams read whole, gives each
  // stream the /Length it has: its content streams are not read again.
  const bool stampsRebuiltCopy = !shownWorkPath_.empty();
  if (!stampsRebuiltCopy && !NeedsRebuild()) document_->ReadContentStreams(1, GetPageCount());
  const auto read = [this](std::int32_t n) {
    if (!NeedsRebuild()) pdfw_read_page_update_inputs(*document_, writer_.get(), n);
  };
  if (masked) {
    const std::span<const std::uint8_t> mask = PageMask();
    for (std::size_t i = 0; i < mask.size(); ++i) {
      if (mask[i] != 0) read(static_cast<std::int32_t>(i + 1));
    }
  } else if (page > 0) {
    read(page);
  }
  road_ = NeedsRebuild() ? Road::kCopy : Road::kInPlace;
}

bool StampJob::InPlaceRoadHolds() {
  if (!NeedsRebuild()) return true;
  Fail(kCopyFoundLate);
  return false;
}

const StampPageValues& StampJob::PageValues() {
  if (!pageValues_) {
    // The stamps number the pages as other readers show them: a page-tree
    // slot the reader could not read, which the file keeps, counts too.
    std::int32_t pages = -1;
    std::vector<std::int32_t> unreadSlots;
    if (mode_ == kModeUpdate) {
      pages = GetPageCount();
      if (document_->Catalog()) unreadSlots = document_->Catalog()->UnreadPageSlots();
    }
    std::string path =
        document_ ? std::string(document_->FileName().View()) : pdfw_output_path(writer_.get());
    pageValues_ = std::make_unique<WriterPageValues>(*writer_, pages, std::move(path),
                                                     shownWorkPath_, std::move(unreadSlots));
  }
  return *pageValues_;
}

bool StampJob::DrawStamps(const StampList& list) {
  if (!writer_) return false;
  StampCanvas canvas{*writer_, PageValues(), stampCache_};
  for (const StampListNode& node : list.Items()) {
    int drawn = 0;
    if (const TextStamp* text = node.Text()) {
      drawn = DrawTextStamp(canvas, TextStampView::Of(*text), LoadStandardOrInstalledFont);
    } else if (const ImageStamp* image = node.Image()) {
      // The application hands pictures over as files; pixels are not drawn.
      if (image->source_kind == 0) drawn = DrawImageStamp(canvas, ImageStampView::Of(*image));
    } else if (const LineStamp* line = node.Line()) {
      drawn = DrawLineStamp(canvas, LineStampView::Of(*line));
    } else if (const TextBlockItem* block = node.TextBlock()) {
      // Its page breaks end the page and begin new ones: the items after it
      // go on the last page it began.
      drawn = DrawTextBlock(writer_.get(), *block, TextBlockPagesOf(list));
    }
    if (drawn != 1) {
      pdfw_report(writer_.get(), kWriterErrArgument, "a stamp of kind {0:d} cannot be drawn",
                  static_cast<int>(node.Kind()));
      return false;
    }
  }
  return true;
}

StampList* StampJob::PreparePageCopy(std::int32_t page) {
  if (!document_ || document_->Catalog() == nullptr || page < 1 || page > GetPageCount()) {
    return nullptr;
  }
  const PageAttributes& attributes = document_->Catalog()->PageAt(page)->Attributes();
  const PdfBox& box = attributes.crop_box;
  auto side = [](double v) { return static_cast<std::int32_t>(std::floor(v + 0.5)); };
  PageSetup setup;
  setup.paper_code = 0;
  setup.width = side(box.x2 - box.x1);
  setup.height = side(box.y2 - box.y1);
  if (attributes.rotation == 90 || attributes.rotation == 270) std::swap(setup.width, setup.height);
  pageCopyRequest_.SetPageSetup(setup);
  pageCopyRequest_.SetPageCopySource(this, page);
  return &pageCopyRequest_;
}

int StampJob::CopyPage(const StampList* request) {
  if (request == nullptr || request->SourceJob() == nullptr || !writer_) return 0;
  const StampJob& source = *request->SourceJob();
  if (!source.document_) return 0;
  PdfWriter* writer = writer_.get();
  pdfw_raise_version(writer, VersionLevel(source.document_->Version()));
  return pdfw_copy_object_graph(*source.document_, writer, request->SourcePage());
}

int StampJob::CopyDocumentInfo(const StampJob* source) {
  if (source == nullptr || !source->document_ || !writer_) return 0;
  PdfWriter* writer = writer_.get();
  const PdfDocument& document = *source->document_;
  pdfw_copy_catalog_graph(document, writer);
  const CrossRefTable* table = document.Table();
  if (table == nullptr) return 1;
  const PdfObject infoRef =
      table->Trailer().IsDict() ? table->Trailer().GetDict()->Lookup("Info") : PdfObject();
  if (!infoRef.IsDict()) return 1;
  for (const auto& [key, slot] : kInfoStringEntries) {
    if (!pdfw_info_text(writer, slot).empty()) continue;
    if (std::optional<std::string> text = pdfw_copy_info_string(infoRef, key)) {
      pdfw_set_info(writer, slot, std::move(*text));
    }
  }
  // Every other entry is kept as the document has it, as an update in
  // place keeps it.
  pdfw_copy_info_graph(document, writer);
  return 1;
}

int StampJob::CreateNewOnFile(platform::TemporaryFile file, std::int32_t versionCode) {
  if (mode_ != kModeClosed) return kStampJobRefused;
  return TakeNewDocument(
      pdfw_create_document_on(std::move(file.file), file.path.c_str(), versionCode));
}

int StampJob::TakeNewDocument(PdfWriter* writer) {
  if (writer == nullptr) return kStampJobRefused;
  writer_.reset(writer);
  pdfw_reset_stamp_defaults(writer, 0);
  mode_ = kModeNewDocument;
  failed_ = false;
  return kStampJobOpened;
}

const char* StampJob::WriteCopy(platform::TemporaryFile file, std::int32_t pages) {
  StampJob copy;
  if (copy.CreateNewOnFile(std::move(file), 14) != kStampJobOpened ||
      copy.SetOption(kOptCopyEncryption, this, 1) != 1) {
    return "the copy cannot be created or keep the document's encryption";
  }
  for (std::int32_t code = kOptCopyOutlines; code <= kOptCopyAnnotations; ++code) {
    copy.SetOption(code, 1, 0, {}, nullptr);
  }
  const double step = pages * kCopyStepFactor;
  double threshold = step;
  // The slots of the tree that the reader could not read and other readers
  // show as pages stay where they were among the pages, each before the
  // page read after it; a loop, where they show none, is left out.
  const std::vector<std::int32_t>& unread = document_->Catalog()->UnreadPageSlots();
  auto nextUnread = unread.begin();
  const auto copyUnreadSlotsBefore = [&](std::int32_t page) {
    for (; nextUnread != unread.end() && *nextUnread < page; ++nextUnread) {
      if (pdfw_copy_unread_page_slot(copy.writer_.get()) != 1) return false;
    }
    return true;
  };
  for (std::int32_t page = 1; page <= pages; ++page) {
    if (!copyUnreadSlotsBefore(page) || copy.ApplyStamps(PreparePageCopy(page), -1, -1) != 1) {
      return "a page cannot be copied";
    }
    AdvanceProgress(page, step, threshold);
  }
  if (!copyUnreadSlotsBefore(pages + 1)) return "a page cannot be copied";
  copy.CopyDocumentInfo(this);
  if (progress_ != nullptr) *progress_ = 51;
  if (!copy.Close()) return "the copy cannot be written";
  if (progress_ != nullptr) *progress_ = 52;
  return nullptr;
}

StampJob::Step StampJob::RebuildAndStamp(const StampList& list, std::int32_t how,
                                         std::int32_t value) {
  // The copy replaces the file a symbolic link leads to, and is made beside
  // it: the link stays.
  std::optional<std::string> replaced = platform::ReplacedFileName(workPath_);
  if (!replaced) {
    Fail("the file the work file's link leads to cannot be found");
    return Step::kFailed;
  }
  replacedPath_ = std::move(*replaced);
  std::optional<platform::TemporaryFile> temporary =
      platform::CreateTemporaryFileBeside(replacedPath_, pdfw_entropy(writer_.get()));
  if (!temporary) {
    Fail("no copy can be made beside the work file");
    return Step::kFailed;
  }
  const std::string copyPath = temporary->path;
  CopyRemover remover(copyPath);
  const std::int32_t pages = GetPageCount();
  if (const char* failure = WriteCopy(std::move(*temporary), pages)) {
    Fail(failure);
    return Step::kFailed;
  }
  auto reopened = std::make_unique<StampJob>();
  StampJob& stamped = *reopened;
  stamped.shownWorkPath_ = workPath_;
  const int opened =
      stamped.Open(copyPath.c_str(), ownerPassword_ ? ownerPassword_->Text() : nullptr,
                   userPassword_ ? userPassword_->Text() : nullptr);
  if (opened != kStampJobOpened) {
    Fail("the copy cannot be opened again");
    // A copy that needs a password or is in use says so.
    if (opened < 0) failure_ = opened;
    return Step::kFailed;
  }
  if (progress_ != nullptr) *progress_ = 53;
  if (how != 1) {
    // A page is added to the copy, which stays open as the follow-up job:
    // later pages go into it too, and this job's Close writes it.
    if (stamped.ApplyStamps(&list, how, value) != 1) {
      Fail("a page cannot be added to the copy");
      return Step::kFailed;
    }
    followUp_ = std::move(reopened);
    document_->SetTempCopyName(EngineString(copyPath));
    remover.Keep();
    return Step::kDone;
  }
  stamped.progress_ = progress_;
  const std::span<const std::uint8_t> mask = PageMask();
  pdfw_set_page_mask(stamped.writer_.get(), {mask.begin(), mask.end()});
  const double step = stamped.GetPageCount() * kCopyStampStepFactor;
  double threshold = step;
  const PageDrawing draw = [&stamped, &list](PdfWriter&) { return stamped.DrawStamps(list); };
  if (mask.empty() && !stamped.StampPage(value, draw)) {
    Fail("the copy cannot be stamped");
    return Step::kFailed;
  }
  const std::int32_t stampedPages =
      std::min(stamped.GetPageCount(), static_cast<std::int32_t>(mask.size()));
  for (std::int32_t page = 1; page <= stampedPages; ++page) {
    if (mask[static_cast<std::size_t>(page - 1)] == 0) continue;
    if (!stamped.StampPage(page, draw)) {
      Fail("the copy cannot be stamped");
      return Step::kFailed;
    }
    stamped.AdvanceProgress(page, step, threshold);
  }
  pdfw_mark_changed(stamped.writer_.get());
  stamped.progress_ = nullptr;  // 99 is written when this job closes
  if (!stamped.Close()) {
    Fail("the stamped copy cannot be written");
    return Step::kFailed;
  }
  document_->SetTempCopyName(EngineString(copyPath));
  remover.Keep();
  return Step::kDone;
}

bool StampJob::Close() {
  return RunGuarded([&] { return CloseUnguarded(); },
                    [&] {
                      Fail("out of memory closing");
                      failed_ = false;
                      return false;
                    });
}

bool StampJob::CloseUnguarded() {
  bool ok = !failed_;
  failed_ = false;
  if (mode_ == kModeNewDocument && writer_) {
    // pdfw_finish deletes the context when it returns.
    ok = pdfw_finish(writer_.get()) == 1 && ok;
    static_cast<void>(writer_.release());
  } else if (mode_ == kModeUpdate) {
    if (writer_) {
      const bool written = pdfw_finish_update(writer_.get(), *document_) == 1;
      static_cast<void>(writer_.release());
      // What the update's end read may show, as late as this, that the
      // update appended in place would change an object of the file.
      const bool holds = road_ != Road::kInPlace || !NeedsRebuild();
      if (!holds) {
        pdfw_report(nullptr, kWriterErrIO, "{0:s}: the file is left as it was", kCopyFoundLate);
      }
      if (!written || !holds) {
        RestoreWorkFile();
        ok = false;
      }
    }
    if (followUp_) {
      ok = followUp_->Close() && ok;
      followUp_.reset();
    }
    if (document_ && document_->TempCopyName()) ok = ReplaceWorkFile(ok);
    if (progress_ != nullptr) *progress_ = 99;
    document_.reset();
  }
  ResetFields();
  return ok;
}

bool StampJob::ReplaceWorkFile(bool copyWritten) {
  // The rebuilt copy takes what the work file is to its readers (owner,
  // attributes, mode) from the file the job opened, through the file it
  // holds, reaches the disk, then replaces the work file in one step, as
  // long as the work file still holds what the job opened and is still the
  // one the job read under both its names (the one renamed over being the
  // file itself, not a link to it); a copy that cannot be to its readers
  // what the work file was is removed, the work file left alone. Reading
  // the bytes takes longest: size, times and names are looked at after it,
  // the names last, right before the rename, so that a change made
  // meanwhile is seen.
  const std::string copy(document_->TempCopyName()->View());
  const SharedFile* work = document_->File().get();
  platform::Replaced replaced = platform::Replaced::kFailed;
  if (copyWritten && work != nullptr) replaced = work->GiveOwnerAttributesAndModeTo(copy);
  if (replaced == platform::Replaced::kDone &&
      !(platform::SyncFileToDisk(copy.c_str()) && work->HoldsOpenedAndAppendedBytes() &&
        work->Unchanged() && work->Names(replacedPath_) &&
        std::rename(copy.c_str(), replacedPath_.c_str()) == 0)) {
    replaced = platform::Replaced::kFailed;
  }
  if (replaced == platform::Replaced::kDone) {
    SyncWorkFolder();
    return true;
  }
  std::remove(copy.c_str());
  if (replaced == platform::Replaced::kOwnerNotKept) {
    pdfw_report(writer_.get(), kWriterErrIO,
                "the stamped copy cannot take the owner and group of {0:s}: the file is left as "
                "it was",
                document_->FileName().Text());
  } else if (replaced == platform::Replaced::kAttributesNotKept) {
    pdfw_report(writer_.get(), kWriterErrIO,
                "the stamped copy cannot take the access lists and extended attributes of "
                "{0:s}: the file is left as it was",
                document_->FileName().Text());
  } else {
    pdfw_report(writer_.get(), kWriterErrIO, "the stamped copy cannot replace {0:s}",
                document_->FileName().Text());
  }
  return false;
}

void StampJob::Fail(const char* what) {
  pdfw_report(writer_.get(), kWriterErrIO, "{0:s}: the file is left as it was", what);
  // Nothing more reaches the work file; closing it writes out what its
  // buffer holds, which the truncation then takes back.
  writer_.reset();
  RestoreWorkFile();
  if (followUp_) {
    // Its copy goes: nothing more is written to it.
    followUp_->writer_.reset();
    followUp_.reset();
  }
  if (document_ && document_->TempCopyName()) std::remove(document_->TempCopyName()->Text());
  document_.reset();
  ResetFields();
  failed_ = true;
}

void StampJob::SyncWorkFolder() const {
  if (platform::SyncFolderOf(replacedPath_)) return;
  // The stamped copy has taken the work file's name already, whole and on
  // the disk, and the input is gone: the job is done, and failing it now
  // would tell of a file left as it was. Only the name's change may not
  // outlast a crash, which brings the input back, never a damaged file.
  pdfw_report(writer_.get(), kWriterErrIO,
              "the folder of {0:s} cannot be synced: after a crash it may name the input again",
              document_->FileName().Text());
}

void StampJob::RestoreWorkFile() {
  if (!document_ || document_->File() == nullptr) return;
  // Through the file the job opened: its name may name another file by now.
  if (!document_->File()->TakeBack()) {
    pdfw_report(writer_.get(), kWriterErrIO, "the work file {0:s} cannot be cut back to its size",
                workPath_.c_str());
  }
}

void StampJob::ResetFields() {
  pageValues_.reset();
  stampCache_ = {};
  ownerPassword_.reset();
  userPassword_.reset();
  progress_ = nullptr;
  workPath_.clear();
  road_ = Road::kUndecided;
  replacedPath_.clear();
  mode_ = kModeClosed;
  openMode_ = 0;
}

}  // namespace tv
