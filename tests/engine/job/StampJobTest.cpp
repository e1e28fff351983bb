// The stamp job: what Open answers, the engine settings its jobs share, the
// options, the encryption kinds of opened documents, a new document that
// takes another document's encryption, and what a failure leaves of the
// work file (nothing: it is cut back to the bytes it had at Open).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineMemory.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/ObjectCopier.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterQueries.h"
#include "tests/engine/job/JobTestSupport.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/job/UpdateInputs.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PictureDocument.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using test::ReadAll;

// Reads a fixture file whole from the folder named by TV_FIXTURES_DIR, for example
// "encrypted/aes-128.pdf" becomes TV_FIXTURES_DIR + "/encrypted/aes-128.pdf".
std::string Fixture(const std::string& name) {
  return ReadAll(std::string(TV_FIXTURES_DIR) + "/" + name);
}

// Views the string's bytes as unsigned bytes without copying them, so the span is valid only while
// `text` lives; each call here passes a string that outlives the SetOption call it feeds.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A box over the page, in the stream the page update left open.
bool DrawBox(PdfWriter& writer) {
  // Always returns true, so a page stamped with DrawBox never fails for the drawing's sake; the
  // rollback tests use that to make the writer or a throwing lambda the only cause of failure.
  pdfw_rect(&writer, 10, 10, 50, 30);
  pdfw_fill_stroke(&writer);
  return true;
}

// ---- open --------------------------------------------------------------------------------

TEST(StampJobOpenTest, RefusesWithoutPathAndWhileOpen) {
  // The first file has 2 pages and the second 4, so the page counts below tell which document the
  // job holds.
  const TempFolder folder;
  const std::string path = folder.Write("plain.pdf", test::ContentsVariants("/Contents 4 0 R"));
  const std::string other = folder.Write("other.pdf", test::PageInsertedAtTwo());
  StampJob job;
  EXPECT_EQ(job.GetPageCount(), 0);
  // A null or empty path is refused before any file is touched, and the mode stays closed.
  EXPECT_EQ(job.Open(nullptr, nullptr, nullptr), kStampJobRefused);
  EXPECT_EQ(job.Open("", nullptr, nullptr), kStampJobRefused);
  EXPECT_EQ(job.GetMode(), StampJob::kModeClosed);

  std::int32_t progress = 0;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr, &progress), kStampJobOpened);
  // Open already moves the progress value the job was given, and Close brings it to 99 further
  // down, so the same pointer is written again at Close.
  EXPECT_GE(progress, 20);
  EXPECT_EQ(job.GetMode(), StampJob::kModeUpdate);
  EXPECT_EQ(job.GetPageCount(), 2);
  // A second open leaves the first document in place.
  EXPECT_EQ(job.Open(other.c_str(), nullptr, nullptr), kStampJobRefused);
  EXPECT_EQ(job.GetPageCount(), 2);
  // CreateNew is refused while an update is open, like a second Open.
  EXPECT_EQ(job.CreateNew((folder / "new.pdf").string().c_str(), 14), kStampJobRefused);

  // The file is read before Close so the comparison shows that a close without any stamped page
  // appends nothing.
  const std::string before = ReadAll(path);
  EXPECT_TRUE(job.Close());
  EXPECT_EQ(progress, 99);
  EXPECT_EQ(job.GetPageCount(), 0);
  EXPECT_EQ(job.GetMode(), StampJob::kModeClosed);
  // Nothing stamped: nothing written.
  EXPECT_EQ(ReadAll(path), before);
  // A second Close on a closed job still reports success.
  EXPECT_TRUE(job.Close());  // closing a closed job changes nothing

  // A closed job opens again.
  ASSERT_EQ(job.Open(other.c_str(), nullptr, nullptr), kStampJobOpened);
  // The same job object opens the 4-page file after closing the 2-page one, so Close resets
  // everything Open set.
  EXPECT_EQ(job.GetPageCount(), 4);
  EXPECT_TRUE(job.Close());
}

TEST(StampJobOpenTest, PasswordNeededThenGiven) {
  const TempFolder folder;
  const std::string input = Fixture("encrypted/rc4-128.pdf");
  const std::string path = folder.Write("locked.pdf", input);
  StampJob job;
  // No passwords on an encrypted file gives NeedsPassword rather than Failed, and the job stays
  // closed so the caller can retry.
  EXPECT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobNeedsPassword);
  EXPECT_EQ(job.GetMode(), StampJob::kModeClosed);
  EXPECT_EQ(job.Open(path.c_str(), "wrong", "wrong"), kStampJobNeedsPassword);
  // The passwords of the last open are kept, a failed one's too.
  ASSERT_NE(job.OwnerPassword(), nullptr);
  // Even though the open with "wrong" failed, the job keeps that password; a successful Open
  // replaces it and Close clears it, as the null check after Close shows.
  EXPECT_EQ(job.OwnerPassword()->View(), "wrong");

  ASSERT_EQ(job.Open(path.c_str(), "user", "user"), kStampJobOpened);
  EXPECT_EQ(job.UserPassword()->View(), "user");
  EXPECT_GT(job.GetPageCount(), 0);
  EXPECT_TRUE(job.Close());
  EXPECT_EQ(job.OwnerPassword(), nullptr);
  // Opening and closing an encrypted file without stamps leaves its bytes as they were.
  EXPECT_EQ(ReadAll(path), input);
}

// A page written inside its parent's /Kids has no object to rewrite.
std::string InlinePage() {
  // The second kid is a dictionary written directly in the /Kids array, so it has no object
  // number; Open must fail on it, as the failure table below expects.
  TestPdfBuilder pdf;
  test::CommonObjects(pdf, false,
                      "[3 0 R << /Type /Page /Parent 2 0 R /Contents 6 0 R >>] /Count 2");
  pdf.Object(3, test::kFirstPage);
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// A file whose trailer's /Encrypt is `encrypt`, object 9 a string.
std::string EncryptEntry(const std::string& encrypt) {
  TestPdfBuilder pdf;
  // Object 9 is a string, so "/Encrypt 9 0 R" refers to an object that exists but is no
  // dictionary.
  test::CommonObjects(pdf);
  pdf.Object(3, test::kFirstPage);
  pdf.Object(9, "(no dictionary)");
  pdf.EndSection("/Root 1 0 R " + encrypt);
  return pdf.Bytes();
}

TEST(StampJobOpenTest, FailuresLeaveTheFileAndTheJobClosed) {
  // Each row is a file Open must refuse with kStampJobFailed; `password` is passed as both user
  // and owner password.
  struct Row {
    const char* name;
    std::string input;
    const char* password;
  };
  const Row rows[] = {
      {"not a PDF", "plain text, no PDF at all\n", nullptr},
      {"page inline in the page tree", InlinePage(), nullptr},
      // Revision 6: a password may fit, but the reader cannot decrypt it.
      {"unsupported encryption", Fixture("qpdf/encrypted-aes256-r6.pdf"), "user"},
      // An encryption nobody can read: no password is asked for.
      {"/Encrypt that is no dictionary", EncryptEntry("/Encrypt [1 2]"), nullptr},
      {"/Encrypt naming no dictionary", EncryptEntry("/Encrypt 9 0 R"), "user"},
  };
  const TempFolder folder;
  // The same path is rewritten for every row, and each row gets a fresh job, so no state leaks
  // between rows.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.Write("input.pdf", row.input);
    StampJob job;
    EXPECT_EQ(job.Open(path.c_str(), row.password, row.password), kStampJobFailed);
    EXPECT_EQ(job.GetMode(), StampJob::kModeClosed);
    EXPECT_EQ(job.GetPageCount(), 0);
    // A failed Open leaves no writer behind, and Close on that job still succeeds and leaves the
    // input bytes unchanged.
    EXPECT_EQ(job.Writer(), nullptr);
    EXPECT_TRUE(job.Close());
    EXPECT_EQ(ReadAll(path), row.input);
  }
  StampJob job;
  // A path that does not exist fails rather than being refused: only a null or empty path is
  // refused.
  EXPECT_EQ(job.Open((folder / "missing.pdf").string().c_str(), nullptr, nullptr), kStampJobFailed);
}

// ---- engine settings -----------------------------------------------------------------------

TEST(StampJobEngineTest, LiveJobsShareOneSettingsObject) {
  // No job may be alive when this test starts, so the lease count is 0 and no settings object
  // exists yet.
  ASSERT_EQ(EngineSettingsLeaseCount(), 0);
  EXPECT_EQ(CurrentEngineSettings(), nullptr);
  auto first = std::make_unique<StampJob>();
  // The first job creates the shared settings; the second only adds a lease to the same object, so
  // the pointer stays equal and the count becomes 2.
  EngineSettings* settings = CurrentEngineSettings();
  ASSERT_NE(settings, nullptr);
  auto second = std::make_unique<StampJob>();
  EXPECT_EQ(CurrentEngineSettings(), settings);
  EXPECT_EQ(EngineSettingsLeaseCount(), 2);
  first.reset();
  // Dropping one of two leases keeps the settings; dropping the last one destroys them and the
  // current pointer becomes null.
  EXPECT_EQ(CurrentEngineSettings(), settings);
  second.reset();
  EXPECT_EQ(CurrentEngineSettings(), nullptr);
  EXPECT_EQ(EngineSettingsLeaseCount(), 0);
  // A job created after the count fell to zero brings up settings again.
  const StampJob third;
  EXPECT_NE(CurrentEngineSettings(), nullptr);
}

TEST(StampJobEngineTest, TheDocumentOfAJobDecodesJbig2AndJpeg2000Pictures) {
  // The engine a job starts has the image decoders: nothing else registers
  // them.
  const test::PictureDocument pictures = test::MakePictureDocument();
  TempFolder folder;
  const std::string path = folder.Write("pictures.pdf", pictures.bytes);
  StampJob job;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  const ReportLog log;
  // Fetch takes the object number, its generation and a third argument of 0; DecodedBytes runs the
  // stream through its filters, so equal bytes mean the JBIG2 and JPEG 2000 decoders were present.
  const CrossRefTable& table = *job.Document()->Table();
  EXPECT_EQ(test::DecodedBytes(table.Fetch(test::PictureDocument::kJbig2Object, 0, 0)),
            pictures.jbig2Decoded);
  EXPECT_EQ(test::DecodedBytes(table.Fetch(test::PictureDocument::kJpxObject, 0, 0)),
            pictures.jpxDecoded);
  // The streamed message is built only when the check fails, so front() is called only when there
  // is a message.
  EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();
}

// ---- options -------------------------------------------------------------------------------

TEST(StampJobOptionTest, RefusedWithoutAnOpenJobOrForUnknownCodes) {
  StampJob job;
  // Two bytes of value 1: a mask that would be valid for a 2-page document.
  const std::string mask(2, '\1');
  // Every option is refused with 0 while the job is neither opened nor created, including the
  // overload that takes another job.
  EXPECT_EQ(job.SetOption(kOptPageMask, 0, 0, Bytes(mask), nullptr), 0);
  EXPECT_EQ(job.SetOption(kOptCopyOutlines, 1, 0, {}, nullptr), 0);
  StampJob other;
  EXPECT_EQ(job.SetOption(kOptCopyEncryption, &other, 1), 0);

  const TempFolder folder;
  const std::string path = folder.Write("plain.pdf", test::ContentsVariants("/Contents 4 0 R"));
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  // An option code the job does not know is refused even on an open job, whatever values come with
  // it.
  EXPECT_EQ(job.SetOption(400, 1, 1, Bytes(mask), "x"), 0);
  // Taking encryption over needs another StampJob, so the plain integer overload is refused for
  // it, and the job overload is refused for the page mask.
  EXPECT_EQ(job.SetOption(kOptCopyEncryption, 1, 1, {}, nullptr), 0);  // needs the job typed
  EXPECT_EQ(job.SetOption(kOptPageMask, &other, 1), 0);
  EXPECT_TRUE(job.Close());
}

TEST(StampJobOptionTest, CatalogCopyFlagsAndSourceDocument) {
  const TempFolder folder;
  const std::string source = folder.Write("source.pdf", test::PageInsertedAtTwo());
  StampJob job;
  ASSERT_EQ(job.CreateNew((folder / "new.pdf").string().c_str(), 14), kStampJobOpened);
  const PdfWriter& writer = *job.Writer();
  // The catalog copy option codes are contiguous from kOptCopyOutlines to kOptCopyAnnotations, and
  // each maps to the CatalogCopyFlag of index code minus kOptCopyOutlines; any nonzero value such
  // as 7 sets the flag, 0 clears it.
  for (std::int32_t code = kOptCopyOutlines; code <= kOptCopyAnnotations; ++code) {
    SCOPED_TRACE(code);
    const auto flag = static_cast<CatalogCopyFlag>(code - kOptCopyOutlines);
    EXPECT_EQ(job.SetOption(code, 7, 0, {}, nullptr), 1);
    EXPECT_EQ(pdfw_catalog_copy(&writer, flag), 1);
    EXPECT_EQ(job.SetOption(code, 0, 0, {}, nullptr), 1);
    EXPECT_EQ(pdfw_catalog_copy(&writer, flag), 0);
  }
  // No name changes nothing.
  EXPECT_EQ(job.SetOption(kOptSourceDocument, 0, 0, {}, nullptr), 1);
  EXPECT_FALSE(pdfw_source_fixed(&writer));
  EXPECT_EQ(job.SetOption(kOptSourceDocument, 0, 0, Bytes(source), nullptr), 1);
  EXPECT_TRUE(pdfw_source_fixed(&writer));
  // Once a source is fixed, the writer's current source index is not negative.
  EXPECT_GE(pdfw_current_source(&writer), 0);
  EXPECT_TRUE(job.Close());
}

TEST(StampJobOptionTest, PageMaskTakesOneBytePerPage) {
  const TempFolder folder;
  const std::string path = folder.Write("pages.pdf", test::PageInsertedAtTwo());  // 4 pages
  StampJob job;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  // A freshly opened job has no mask until one is set.
  EXPECT_TRUE(job.PageMask().empty());
  // The length 4 is given explicitly because the bytes contain a zero, which would end a plain C
  // string.
  ASSERT_EQ(job.SetOption(kOptPageMask, 0, 0, Bytes(std::string("\1\0\1\1", 4)), nullptr), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(job.PageMask().begin(), job.PageMask().end()),
            (std::vector<std::uint8_t>{1, 0, 1, 1}));
  // A second mask replaces the first; bytes missing count as not stamped,
  // bytes past the last page are not taken.
  ASSERT_EQ(job.SetOption(kOptPageMask, 0, 0, Bytes(std::string("\0\1", 2)), nullptr), 1);
  EXPECT_EQ(std::vector<std::uint8_t>(job.PageMask().begin(), job.PageMask().end()),
            (std::vector<std::uint8_t>{0, 1, 0, 0}));
  // Nine bytes on a 4-page document keep only the first 4.
  ASSERT_EQ(job.SetOption(kOptPageMask, 0, 0, Bytes(std::string(9, '\1')), nullptr), 1);
  EXPECT_EQ(job.PageMask().size(), 4u);
  // No bytes at all: the mask stays.
  ASSERT_EQ(job.SetOption(kOptPageMask, 0, 0, {}, nullptr), 1);
  EXPECT_EQ(job.PageMask().size(), 4u);
  EXPECT_TRUE(job.Close());
}

TEST(StampJobOptionTest, PageMaskOfANewDocumentIsBounded) {
  const TempFolder folder;
  StampJob job;
  ASSERT_EQ(job.CreateNew((folder / "new.pdf").string().c_str(), 14), kStampJobOpened);
  // A new document has no pages to count, so a 3-byte mask keeps its 3 bytes; the only bound is
  // kMaxPageMaskBytes, and one byte more is cut to exactly that size.
  ASSERT_EQ(job.SetOption(kOptPageMask, 0, 0, Bytes(std::string(3, '\1')), nullptr), 1);
  EXPECT_EQ(job.PageMask().size(), 3u);
  const std::string huge(kMaxPageMaskBytes + 1, '\1');
  ASSERT_EQ(job.SetOption(kOptPageMask, 0, 0, Bytes(huge), nullptr), 1);
  EXPECT_EQ(job.PageMask().size(), kMaxPageMaskBytes);
  EXPECT_TRUE(job.Close());
}

TEST(StampJobCreateTest, ANewDocumentWithItsVersion) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  StampJob job;
  EXPECT_EQ(job.CreateNew(nullptr, 14), kStampJobRefused);
  EXPECT_EQ(job.CreateNew("", 14), kStampJobRefused);
  // The parent folder "missing" does not exist, so the file cannot be created and the call is
  // refused, not failed.
  EXPECT_EQ(job.CreateNew((folder / "missing" / "new.pdf").string().c_str(), 14), kStampJobRefused);
  EXPECT_EQ(job.GetMode(), StampJob::kModeClosed);
  const std::string path = (folder / "new.pdf").string();
  ASSERT_EQ(job.CreateNew(path.c_str(), 16), kStampJobOpened);
  EXPECT_EQ(job.GetMode(), StampJob::kModeNewDocument);
  EXPECT_EQ(job.GetPageCount(), 0);
  // While a new document is being written, Open is refused like CreateNew on an open update.
  EXPECT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobRefused);
  PdfWriter* ctx = job.Writer();
  pdfw_begin_page(ctx, 300, 200, 0);
  DrawBox(*ctx);
  pdfw_end_page(ctx);
  ASSERT_TRUE(job.Close());
  EXPECT_EQ(job.GetMode(), StampJob::kModeClosed);
  // The version argument 16 shows up in the header as "%PDF-1.6"; 14 would give 1.4.
  EXPECT_EQ(ReadAll(path).substr(0, 8), "%PDF-1.6");
  EXPECT_TRUE(CheckWrittenPdf(path, {.pages = 1}));
}

// The permission word the writer stores: the bits given, on the fixed ones.
std::int32_t PermissionWord(std::uint32_t bits) {
  return static_cast<std::int32_t>(0xFFFFF0C0u | bits);
}

TEST(StampJobOptionTest, EncryptionOfANewDocument) {
  // `value` picks the method and key length, `flags` the permissions, `owner` is passed as bytes
  // and `user` as a C string; the last three fields are what the writer is expected to store.
  struct Row {
    const char* name;
    std::int32_t value;
    std::int32_t flags;
    std::string owner;
    const char* user;
    std::int32_t kind;
    std::int32_t keyLength;
    std::int32_t permissions;
  };
  const std::string longOwner(40, 'o');
  // The flag rows add up: flags 1 gives 0x804, 2 gives 0x210 and 4 gives 0x528, and 7 gives their
  // union 0x804 | 0x210 | 0x528 = 0xF3C. Values 1, 5 and 40 give a 5-byte key, 3 gives AES-128,
  // and others such as 2 or 128 give RC4 with a 16-byte key.
  const Row rows[] = {
      {"RC4 40-bit, printing, user password only", 40, 1, "", "user", kWriterCryptRc4, 5,
       PermissionWord(0x804)},
      {"value 1 is 40-bit", 1, 0, "owner", "user", kWriterCryptRc4, 5, PermissionWord(0)},
      {"value 5 is 40-bit", 5, 0, "owner", "user", kWriterCryptRc4, 5, PermissionWord(0)},
      {"AES-128, copying", 3, 2, "owner", "user", kWriterCryptAes128, 16, PermissionWord(0x210)},
      {"any other value is RC4 128-bit, changing", 2, 4, "owner", "user", kWriterCryptRc4, 16,
       PermissionWord(0x528)},
      {"every permission", 128, 7, "owner", "user", kWriterCryptRc4, 16, PermissionWord(0xF3C)},
      {"owner password cut to 32 bytes", 2, 0, longOwner, "user", kWriterCryptRc4, 16,
       PermissionWord(0)},
  };
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = (folder / "encrypted.pdf").string();
    StampJob job;
    ASSERT_EQ(job.CreateNew(path.c_str(), 14), kStampJobOpened);
    ASSERT_EQ(job.SetOption(kOptEncryption, row.value, row.flags, Bytes(row.owner), row.user), 1);
    const WriterEncryption& crypt = pdfw_encryption(job.Writer());
    EXPECT_EQ(crypt.kind, row.kind);
    EXPECT_EQ(crypt.keyLength, row.keyLength);
    EXPECT_EQ(crypt.permissions, row.permissions);
    // The owner password is stored cut to 32 bytes, so the 40-byte one has length 32 and the empty
    // one 0; "user" always has length 4.
    EXPECT_EQ(crypt.ownerPasswordLength, std::min<std::size_t>(row.owner.size(), 32));
    EXPECT_EQ(crypt.userPasswordLength, 4u);
    PdfWriter* ctx = job.Writer();
    pdfw_begin_page(ctx, 200, 200, 0);
    DrawBox(*ctx);
    pdfw_end_page(ctx);
    ASSERT_TRUE(job.Close());
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = "user", .pages = 1}));
    // An empty owner password cannot open the file, so only rows that gave one check it; the cut
    // 32-byte prefix must open it.
    if (!row.owner.empty()) {
      EXPECT_TRUE(CheckWrittenPdf(path, {.password = row.owner.substr(0, 32).c_str(), .pages = 1}));
    }
  }
  // All zero switches it off again.
  StampJob job;
  ASSERT_EQ(job.CreateNew((folder / "plain.pdf").string().c_str(), 14), kStampJobOpened);
  ASSERT_EQ(job.SetOption(kOptEncryption, 3, 1, Bytes(std::string("o")), "u"), 1);
  // Value 0 with flags 0 and no passwords switches encryption off, even after AES-128 was set.
  ASSERT_EQ(job.SetOption(kOptEncryption, 0, 0, {}, nullptr), 1);
  EXPECT_EQ(pdfw_encryption(job.Writer()).kind, kWriterCryptNone);
  EXPECT_TRUE(job.Close());
}

TEST(StampJobOptionTest, AnUpdateKeepsTheDocumentsEncryption) {
  const TempFolder folder;
  const std::string path = folder.Write("plain.pdf", test::ContentsVariants("/Contents 4 0 R"));
  const std::string locked = folder.Write("locked.pdf", Fixture("encrypted/aes-128.pdf"));
  StampJob job;
  StampJob other;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  ASSERT_EQ(other.Open(locked.c_str(), "user", "user"), kStampJobOpened);
  const ReportLog reports;
  // An update job must keep the encryption of the file it appends to, so both setting encryption
  // and taking it from another job are refused, the writer stays unencrypted, and a report is
  // logged.
  EXPECT_EQ(job.SetOption(kOptEncryption, 3, 1, Bytes(std::string("o")), "u"), 0);
  EXPECT_EQ(job.SetOption(kOptCopyEncryption, &other, 1), 0);
  EXPECT_EQ(pdfw_encryption(job.Writer()).kind, kWriterCryptNone);
  EXPECT_FALSE(reports.Messages().empty());
  EXPECT_TRUE(job.Close());
  EXPECT_TRUE(other.Close());
}

// ---- encryption kinds and taking them over --------------------------------------------------

struct EncryptedFixture {
  // `kind` is what GetEncryptionKind reports for the opened fixture; `writerKind` is what a new
  // document's writer takes from it.
  const char* file;
  std::int32_t kind;
  std::int32_t writerKind;
};

const EncryptedFixture kEncryptedFixtures[] = {
    {"encrypted/rc4-40.pdf", kStampJobRc4Version1, kWriterCryptRc4},
    {"encrypted/rc4-128.pdf", kStampJobRc4, kWriterCryptRc4},
    {"encrypted/aes-128.pdf", kStampJobAes128, kWriterCryptAes128},
    {"encrypted/aes-256-r5.pdf", kStampJobAes256, kWriterCryptAes256},
    // Strings and streams apart: the method of whichever is encrypted.
    {"pdf/crypt-filters-strings-only.pdf", kStampJobAes128, kWriterCryptAes128},
    {"pdf/crypt-filters-rc4-streams.pdf", kStampJobRc4, kWriterCryptRc4},
};

TEST(StampJobEncryptionTest, KindsOfOpenedDocuments) {
  const TempFolder folder;
  StampJob job;
  // A job that never opened anything reports not encrypted, and so does a job after Close.
  EXPECT_EQ(job.GetEncryptionKind(), kStampJobNotEncrypted);
  const std::string plain = folder.Write("plain.pdf", test::ContentsVariants(""));
  ASSERT_EQ(job.Open(plain.c_str(), nullptr, nullptr), kStampJobOpened);
  EXPECT_EQ(job.GetEncryptionKind(), kStampJobNotEncrypted);
  EXPECT_TRUE(job.Close());
  for (const EncryptedFixture& fixture : kEncryptedFixtures) {
    SCOPED_TRACE(fixture.file);
    const std::string path = folder.Write("locked.pdf", Fixture(fixture.file));
    // Each fixture is opened with "user" as both passwords.
    ASSERT_EQ(job.Open(path.c_str(), "user", "user"), kStampJobOpened);
    EXPECT_EQ(job.GetEncryptionKind(), fixture.kind);
    EXPECT_TRUE(job.Close());
    EXPECT_EQ(job.GetEncryptionKind(), kStampJobNotEncrypted);
  }
}

// The bytes of the first identifier and of /O in a file's trailer.
struct StoredEncryption {
  std::string firstId;
  std::string owner;
  // The raw bytes of /U from the /Encrypt dictionary; any field stays empty when the file does not
  // open or lacks the entry.
  std::string user;
};

StoredEncryption ReadStoredEncryption(const std::string& path) {
  // The same string serves as user and owner password for the reader.
  EngineString password("user");
  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), &password,
                       &password);
  StoredEncryption stored;
  if (!document.Ok()) return stored;
  const PdfDict& trailer = *document.Table()->Trailer().GetDict();
  const PdfObject ids = trailer.Lookup("ID");
  // Only the first element of /ID is kept, and only when it is a string.
  if (ids.IsArray() && ids.GetArray()->Get(0).IsString()) {
    stored.firstId = std::string(ids.GetArray()->Get(0).GetString()->View());
  }
  const PdfObject encrypt = trailer.Lookup("Encrypt");
  if (encrypt.IsDict()) {
    const PdfObject owner = encrypt.GetDict()->Lookup("O");
    const PdfObject user = encrypt.GetDict()->Lookup("U");
    if (owner.IsString()) stored.owner = std::string(owner.GetString()->View());
    if (user.IsString()) stored.user = std::string(user.GetString()->View());
  }
  return stored;
}

TEST(StampJobEncryptionTest, ANewDocumentTakesAnotherJobsEncryption) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  for (const EncryptedFixture& fixture : kEncryptedFixtures) {
    SCOPED_TRACE(fixture.file);
    const std::string sourcePath = folder.Write("source.pdf", Fixture(fixture.file));
    const std::string copyPath = (folder / "copy.pdf").string();
    StampJob source;
    ASSERT_EQ(source.Open(sourcePath.c_str(), "user", "user"), kStampJobOpened);
    StampJob copy;
    ASSERT_EQ(copy.CreateNew(copyPath.c_str(), 14), kStampJobOpened);
    // The job overload with flags 1 copies the source's encryption; the writer's method must match
    // the fixture's `writerKind`.
    ASSERT_EQ(copy.SetOption(kOptCopyEncryption, &source, 1), 1);
    EXPECT_EQ(pdfw_encryption(copy.Writer()).kind, fixture.writerKind);
    PdfWriter* ctx = copy.Writer();
    // A title makes the document info carry a string that gets encrypted.
    pdfw_set_info(ctx, kInfoTitle, "A copy");
    pdfw_begin_page(ctx, 200, 200, 0);
    DrawBox(*ctx);
    pdfw_end_page(ctx);
    ASSERT_TRUE(copy.Close());
    // The source is closed only after the copy, since the copy takes its encryption from the open
    // source.
    EXPECT_TRUE(source.Close());

    // The same passwords open it: the dictionary and identifier as stored.
    EXPECT_TRUE(CheckWrittenPdf(copyPath, {.password = "user", .pages = 1}));
    // The copy opens with the source's owner password too, because it carries the source's /O and
    // /U strings and first /ID element unchanged, as compared below.
    EXPECT_TRUE(CheckWrittenPdf(copyPath, {.password = "owner", .pages = 1}));
    const StoredEncryption expected = ReadStoredEncryption(sourcePath);
    const StoredEncryption written = ReadStoredEncryption(copyPath);
    // The source must have an identifier, or the equality check below would pass on two empty
    // strings.
    ASSERT_FALSE(expected.firstId.empty());
    EXPECT_EQ(written.firstId, expected.firstId);
    EXPECT_EQ(written.owner, expected.owner);
    EXPECT_EQ(written.user, expected.user);
  }
}

TEST(StampJobEncryptionTest, TakingOverFlagsAndPlainSources) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string plainPath = folder.Write("plain.pdf", test::ContentsVariants(""));
  const std::string lockedPath = folder.Write("locked.pdf", Fixture("encrypted/aes-128.pdf"));
  StampJob plain;
  StampJob locked;
  ASSERT_EQ(plain.Open(plainPath.c_str(), nullptr, nullptr), kStampJobOpened);
  ASSERT_EQ(locked.Open(lockedPath.c_str(), "user", "user"), kStampJobOpened);

  const std::string copyPath = (folder / "copy.pdf").string();
  StampJob copy;
  ASSERT_EQ(copy.CreateNew(copyPath.c_str(), 14), kStampJobOpened);
  // A null job changes nothing.
  EXPECT_EQ(copy.SetOption(kOptCopyEncryption, nullptr, 1), 1);
  EXPECT_EQ(pdfw_encryption(copy.Writer()).kind, kWriterCryptNone);
  // Encrypting already, flags 0: its own encryption stays.
  ASSERT_EQ(copy.SetOption(kOptEncryption, 2, 0, Bytes(std::string("mine")), "mine"), 1);
  EXPECT_EQ(copy.SetOption(kOptCopyEncryption, &locked, 0), 1);
  EXPECT_EQ(pdfw_encryption(copy.Writer()).kind, kWriterCryptRc4);
  EXPECT_EQ(pdfw_encryption(copy.Writer()).keyLength, 16);
  // A document that is not encrypted switches it off and copies nothing.
  EXPECT_EQ(copy.SetOption(kOptCopyEncryption, &plain, 1), 1);
  EXPECT_EQ(pdfw_encryption(copy.Writer()).kind, kWriterCryptNone);
  PdfWriter* ctx = copy.Writer();
  pdfw_begin_page(ctx, 200, 200, 0);
  DrawBox(*ctx);
  pdfw_end_page(ctx);
  ASSERT_TRUE(copy.Close());
  EXPECT_TRUE(CheckWrittenPdf(copyPath, {.pages = 1}));
  EXPECT_TRUE(plain.Close());
  EXPECT_TRUE(locked.Close());
}

// ---- a page object listed twice --------------------------------------------------------------

std::string PageListedTwice() {
  TestPdfBuilder pdf;
  // Kids list object 3 at positions 1 and 3, so there are 3 pages but pages 1 and 3 are the same
  // object.
  test::CommonObjects(pdf, true, "[3 0 R 8 0 R 3 0 R] /Count 3");
  pdf.Object(3, test::kFirstPage);
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

TEST(StampJobUpdateTest, APageObjectListedTwiceCarriesTheStampsOfBoth) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = PageListedTwice();
  const std::string path = folder.Write("twice.pdf", input);
  StampJob job;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  ASSERT_EQ(job.GetPageCount(), 3);
  for (std::int32_t page = 1; page <= 3; ++page) {
    // Each page gets a comment line naming its page number in its content, so the final content
    // shows which stamps survived.
    ASSERT_TRUE(job.StampPage(page, [page](PdfWriter& writer) {
      pdfw_puts(&writer, "% page " + std::to_string(page) + "\n");
      return DrawBox(writer);
    }));
  }
  ASSERT_TRUE(job.Close());
  // qpdf warns of the repeated kid, in the input as in the output, and of
  // nothing else; our reader and mutool read it without a word.
  const WrittenPdfExpectations expect{.pages = 3, .qpdfWarningsAllowed = true};
  EXPECT_TRUE(written_pdf_detail::ReadWithOurReader(path, expect));
  EXPECT_TRUE(written_pdf_detail::DrawWithMutool(path, expect));
  ASSERT_TRUE(ToolInstalled("qpdf"));
  for (const std::string& file : {folder.Write("input.pdf", input), path}) {
    int status = -1;
    // qpdf --check exits with status 3 when it finds warnings but no errors; the loop below counts
    // each "WARNING" by moving one character past every match.
    const std::string check = RunCommand("qpdf --check '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 3) << check;
    std::size_t warnings = 0;
    for (std::size_t at = 0; (at = check.find("WARNING", at)) != std::string::npos; ++at) {
      ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << check;
    EXPECT_NE(check.find("appears more than once in the pages tree"), std::string::npos) << check;
  }
  const std::string output = ReadAll(path);
  // The output starts with every byte of the input: the update only appends.
  EXPECT_EQ(output.compare(0, input.size(), input), 0);

  // The object was written twice; the reader takes the last one, which holds
  // the old content once and the drawings of pages 1 and 3.
  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                       nullptr);
  ASSERT_TRUE(document.Ok());
  const PdfObject page = document.Catalog()->PageDictAt(3);
  ASSERT_TRUE(page.IsDict());
  // LookupRaw keeps the array's references instead of resolving them, so each item can be checked
  // as a reference and fetched.
  const PdfObject contents = page.GetDict()->LookupRaw("Contents");
  ASSERT_TRUE(contents.IsArray());
  std::string all;
  std::int32_t old = 0;
  for (std::int32_t i = 0; i < contents.GetArray()->Count(); ++i) {
    const PdfObject& item = contents.GetArray()->ItemAt(i);
    ASSERT_TRUE(item.IsRef());
    // `old` counts the entries that refer to object 4, the page's content before the update;
    // exactly one is expected.
    old += item.GetRefNum() == 4;
    const PdfObject stream = document.Table()->Fetch(item.GetRefNum(), item.GetRefGen(), 0);
    ASSERT_TRUE(stream.IsStream());
    DataStream* data = stream.GetStream();
    // Each stream is reset before reading and read one byte at a time until GetChar returns -1.
    data->Reset();
    for (int c; (c = data->GetChar()) != -1;) all += static_cast<char>(c);
    data->Close();
  }
  EXPECT_EQ(old, 1);
  EXPECT_NE(all.find("% page 1"), std::string::npos);
  EXPECT_NE(all.find("% page 3"), std::string::npos);
  EXPECT_EQ(all.find("% page 2"), std::string::npos);
  // Pages 1 and 3 still resolve to the same object after the update.
  EXPECT_EQ(document.Catalog()->PageRefAt(1), document.Catalog()->PageRefAt(3));
}

// ---- links between the pages of the input -----------------------------------------------

TEST(StampJobUpdateTest, LocalLinksReachThePagesOfTheInput) {
  struct Row {
    const char* name;
    std::string input;
  };
  // Page order and object order differ; a page of generation 2.
  const Row rows[] = {{"page inserted at 2", test::PageInsertedAtTwo()},
                      {"generation 2", test::GenerationTwo()}};
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.Write("links.pdf", row.input);
    std::int32_t pages = 0;
    {
      StampJob job;
      ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
      pages = job.GetPageCount();
      // Every page links to the next one, the last to the first.
      for (std::int32_t page = 1; page <= pages; ++page) {
        // The target is the next page, wrapping at the end: with 4 pages, page 2 links to 3 and
        // page 4 to 1.
        const std::int32_t target = page % pages + 1;
        ASSERT_TRUE(job.StampPage(page, [target](PdfWriter& writer) {
          // A local link over the same area as the box, pointing at the target page.
          pdfw_add_locallink(&writer, 10, 10, 50, 30, target, nullptr);
          return DrawBox(writer);
        }));
      }
      // The inner block ends the job's life before the file is read back.
      ASSERT_TRUE(job.Close());
    }
    EXPECT_TRUE(CheckWrittenPdf(path, {.pages = pages}));
    PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), nullptr,
                         nullptr);
    ASSERT_TRUE(document.Ok());
    const PdfCatalog& catalog = *document.Catalog();
    for (std::int32_t page = 1; page <= pages; ++page) {
      SCOPED_TRACE(page);
      const PdfObject annots = catalog.PageDictAt(page).GetDict()->Lookup("Annots");
      ASSERT_TRUE(annots.IsArray());
      // The link just added is the last entry of /Annots, after any annotations the page already
      // had.
      const PdfObject link = annots.GetArray()->Get(annots.GetArray()->Count() - 1);
      ASSERT_TRUE(link.IsDict());
      const PdfObject dest = link.GetDict()->Lookup("Dest");
      ASSERT_TRUE(dest.IsArray());
      const PdfObject& target = dest.GetArray()->ItemAt(0);
      ASSERT_TRUE(target.IsRef());
      // The first element of /Dest must be the reference, number and generation, of the next
      // page's object.
      const PageRef expected = catalog.PageRefAt(page % pages + 1);
      EXPECT_EQ(target.GetRefNum(), expected.number);
      EXPECT_EQ(target.GetRefGen(), expected.generation);
    }
  }
}

// ---- failures roll the work file back ----------------------------------------------------

// Bytes the failing write callback still lets through.
std::int64_t g_writeBudget = 0;
// Bytes BudgetedWrite has let through since StampThroughBudget reset it; the rollback test reads
// it afterwards as the size of a whole update.
std::int64_t g_written = 0;

// Appends to the end of the input file itself, at most what is left of the budget: with a budget
// of 10, 6 bytes written and 8 asked for, it writes 4 and returns 4. A short count is what makes
// the writer fail; no file or a failed seek gives 0.
std::size_t BudgetedWrite(PdfWriter* ctx, const void* bytes, std::size_t count) {
  SharedFile* file = pdfw_input_file(ctx);
  if (file == nullptr || !file->Seek(0, SEEK_END)) return 0;
  const auto allowed = static_cast<std::size_t>(std::max<std::int64_t>(
      0, std::min<std::int64_t>(g_writeBudget - g_written, static_cast<std::int64_t>(count))));
  const std::size_t written = allowed > 0 ? file->Write(bytes, allowed) : 0;
  g_written += static_cast<std::int64_t>(written);
  return written;
}

// Stamps every page of a file through the budgeted write: true when Close
// reported success.
bool StampThroughBudget(const std::string& path, std::int64_t budget) {
  g_writeBudget = budget;
  g_written = 0;
  StampJob job;
  if (job.Open(path.c_str(), nullptr, nullptr) != kStampJobOpened) return false;
  // From here the job's output goes through BudgetedWrite, so g_written counts every byte the
  // update appends.
  testing::WriteThrough(job.Writer(), BudgetedWrite);
  for (std::int32_t page = 1; page <= job.GetPageCount(); ++page) {
    // Stamping stops at the first failure; Close then reports whether the update as a whole
    // succeeded.
    if (!job.StampPage(page, DrawBox)) break;
  }
  return job.Close();
}

TEST(StampJobRollbackTest, AShortWriteLeavesTheFileAsItWas) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = test::PageInsertedAtTwo();
  // What a whole update writes.
  const std::string measured = folder.Write("measured.pdf", input);
  // The largest budget never cuts a write, so this run measures the full update.
  ASSERT_TRUE(StampThroughBudget(measured, std::numeric_limits<std::int64_t>::max()));
  const std::int64_t total = g_written;
  // The file grows by exactly `total`, so every appended byte went through the callback.
  ASSERT_EQ(static_cast<std::int64_t>(ReadAll(measured).size()),
            static_cast<std::int64_t>(input.size()) + total);

  // Failing in the first page, in a later page, in the end of the update,
  // and at its last byte.
  for (const std::int64_t budget :
       {std::int64_t{0}, std::int64_t{10}, total / 2, total - 40, total - 1}) {
    SCOPED_TRACE(budget);
    const std::string path = folder.Write("short.pdf", input);
    // Every one of them must make Close report failure and cut the file back to exactly the input
    // bytes.
    EXPECT_FALSE(StampThroughBudget(path, budget));
    EXPECT_EQ(ReadAll(path), input);
  }
}

TEST(StampJobRollbackTest, AFailingPageLeavesTheFileAsItWas) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string input = test::PageInsertedAtTwo();
  struct Row {
    const char* name;
    // Each row's drawing fails in its own way: by returning false, or by throwing after it has
    // already drawn, so bytes are pending when the failure happens.
    StampJob::PageDrawing draw;
  };
  const Row rows[] = {
      {"the drawing fails", [](PdfWriter&) { return false; }},
      {"out of engine memory",
       [](PdfWriter& writer) -> bool {
         DrawBox(writer);
         throw EngineMemoryError{};
       }},
      {"out of memory",
       [](PdfWriter& writer) -> bool {
         DrawBox(writer);
         throw std::bad_alloc{};
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder.Write("failing.pdf", input);
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    ASSERT_TRUE(job.StampPage(1, DrawBox));
    // A failing page closes the job at once; later stamps are refused, and the first Close reports
    // the failure.
    EXPECT_FALSE(job.StampPage(2, row.draw));
    EXPECT_EQ(job.GetMode(), StampJob::kModeClosed);
    EXPECT_FALSE(job.StampPage(3, DrawBox));
    EXPECT_FALSE(job.Close());
    EXPECT_EQ(ReadAll(path), input);
    // The failure is reported once; the job opens again.
    EXPECT_TRUE(job.Close());
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
    EXPECT_TRUE(job.Close());
  }
}

TEST(StampJobRollbackTest, APageThatCannotBeReadAgainLeavesTheFileAsItWas) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  std::string input = test::PageInsertedAtTwo();
  const std::string path = folder.Write("unreadable.pdf", input);
  StampJob job;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  ASSERT_TRUE(job.StampPage(1, DrawBox));
  // The file changes under the job: the last page's object (number 8, page
  // 3) is no longer where the table says, nor anywhere else.
  const std::size_t header = input.find("8 0 obj");
  ASSERT_NE(header, std::string::npos);
  // `input` gets the same edit, because the rollback only removes what the update appended: the
  // edited bytes stay in the file.
  input.replace(header, 7, "8 0 jbo");
  {
    // Opened for input and output so the file is overwritten in place, not truncated.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(header));
    file.write("8 0 jbo", 7);
  }
  const ReportLog reports;
  // Restamping page 3 fails with a single report of that message, and the job is closed with the
  // file cut back.
  EXPECT_FALSE(job.StampPage(3, DrawBox));
  EXPECT_EQ(reports.Count("page {0:d} cannot be read again"), 1);
  EXPECT_FALSE(job.Close());
  EXPECT_EQ(ReadAll(path), input);
}

TEST(StampJobRollbackTest, APageTheUpdateCannotRewriteLeavesTheFileAsItWas) {
  // The page tree names the catalog as a page: writing it again as a page
  // would lose the catalog.
  TestPdfBuilder pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The second kid is object 1, the catalog, so the tree counts 2 pages.
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R 1 0 R] /Count 2 /MediaBox [0 0 300 200] >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  pdf.Stream(4, "", test::kSecondContent);
  pdf.EndSection("/Root 1 0 R");
  const std::string input = pdf.Bytes();
  const TempFolder folder;
  const std::string path = folder.Write("catalog-page.pdf", input);
  StampJob job;
  ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobOpened);
  ASSERT_EQ(job.GetPageCount(), 2);
  ASSERT_TRUE(job.StampPage(1, DrawBox));
  const ReportLog reports;
  // Page 1 stamps fine; page 2 is the catalog, which the update refuses to rewrite as a page, with
  // exactly one report, and everything already written for page 1 is removed.
  EXPECT_FALSE(job.StampPage(2, DrawBox));
  EXPECT_EQ(reports.Count("page {0:d} has no object the update can rewrite"), 1);
  EXPECT_FALSE(job.Close());
  EXPECT_EQ(ReadAll(path), input);
}

}  // namespace
}  // namespace tv
