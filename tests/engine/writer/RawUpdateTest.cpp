// The raw update: a file opened for appending and scanned without the
// reader (header, cross-reference sections and trailers, encryption,
// document information, catalog), its pages listed and rewritten, the
// update appended. Outputs are read back by our reader, qpdf and mutool and
// keep the input as their first bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "engine/writer/InputObjects.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawScanner.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "engine/writer/fonts/FontLoading.h"
#include "tests/engine/writer/RawTestSupport.h"
#include "tests/support/DocumentInfoEntries.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestPdfBuilder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::DecodedStream;
using testing::DrawMark;
using testing::FixturePath;
using testing::FlushedOutputBytes;
using testing::kCatalog;
using testing::kFont;
using testing::MutoolText;
using testing::OpenWritten;
using testing::RawPdf;
using testing::ReadFileText;
using testing::StreamText;
using testing::WriterFixture;

class RawUpdateTest : public WriterFixture {
 protected:
  // Opens a copy of the bytes for a raw update; its result.
  int OpenCopy(const std::string& bytes, const std::string& name = "input.pdf") {
    path_ = folder_.Write(name, bytes);
    input_ = bytes;
    return pdfw_open_update_file(ctx, path_.c_str());
  }
  int OpenFixture(const std::string& name) { return OpenCopy(ReadFileText(FixturePath(name))); }

  // Draws a frame and "stamp N" on every listed page, then closes.
  void StampEveryPage() {
    const std::int32_t font = pdfw_load_font(ctx, "Helvetica", "host", 0);
    ASSERT_GE(font, 0);
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(pdfw_raw_pages(ctx).size()); ++i) {
      pdfw_begin_raw_page_update(ctx, i);
      DrawMark(ctx, font, "stamp " + std::to_string(i + 1));
      pdfw_end_raw_page_update(ctx, i);
    }
    ASSERT_EQ(pdfw_close(ctx), 1);
  }

  std::string Output() const { return ReadFileText(path_); }

  // A file the raw road must refuse, by what is wrong with it.
  struct RefusedInput {
    const char* name;
    std::string bytes;
  };
  // Each input, opened in a fresh context, gives -1 and leaves the context
  // outside any document and the file as it was.
  void ExpectEachRefused(std::span<const RefusedInput> inputs) {
    for (const RefusedInput& input : inputs) {
      SCOPED_TRACE(input.name);
      TearDown();
      SetUp();
      EXPECT_EQ(OpenCopy(input.bytes), kRawFailed);
      EXPECT_EQ(pdfw_scope(ctx), kScopeObject);
      EXPECT_EQ(Output(), input.bytes);
    }
  }

  TempFolder folder_{TempFolder::Keep::kOnFailure};
  std::string path_;
  std::string input_;
};

// The fixtures the raw road takes: each one stamped on every page. The
// output keeps the input as its first bytes, passes every check, shows the
// old and the new text on each page, and has the new streams around the old
// content: "q" first, then the old streams, "Q", the drawing.
TEST_F(RawUpdateTest, FixturesAreStampedOnEveryPage) {
  struct Row {
    const char* name;
    std::int32_t pages;
    const char* oldText;  // text of the input's page 1
  };
  const Row rows[] = {
      {"pdf/minimal.pdf", 1, ""},
      {"pdf/three-pages.pdf", 3, "page 1"},
      {"pdf/page-tree-levels.pdf", 6, "page 1"},
      {"pdf/incremental.pdf", 1, "incremental: updated"},
      {"pdf/rc4-40-empty-user.pdf", 1, "rc4-40-empty-user"},
      {"pdf/rc4-56-empty-user.pdf", 1, "rc4-56-empty-user"},
      {"pdf/empty-owner.pdf", 1, "empty-owner"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_EQ(OpenFixture(row.name), kRawOpened);
    EXPECT_EQ(static_cast<std::int32_t>(pdfw_raw_pages(ctx).size()), row.pages);
    StampEveryPage();
    const std::string output = Output();
    EXPECT_EQ(output.compare(0, input_.size(), input_), 0) << "the input is no prefix";
    ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = row.pages}));

    const std::string text = MutoolText(path_);
    EXPECT_NE(text.find(row.oldText), std::string::npos) << text;
    for (std::int32_t page = 1; page <= row.pages; ++page) {
      EXPECT_NE(text.find("stamp " + std::to_string(page)), std::string::npos) << text;
    }

    const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
    ASSERT_TRUE(document->Ok());
    const PdfObject contents =
        document->Catalog()->PageAt(1)->Contents().Resolve(document->Table(), 0);
    ASSERT_TRUE(contents.IsArray());
    const PdfArray& streams = *contents.GetArray();
    ASSERT_GE(streams.Count(), 4);
    EXPECT_EQ(DecodedStream(streams.Get(0)), "q ");
    EXPECT_EQ(DecodedStream(streams.Get(streams.Count() - 2)), "\nQ ");
    EXPECT_NE(DecodedStream(streams.Get(streams.Count() - 1)).find("Tj"), std::string::npos);
  }
}

// The header: the six versions the raw road knows, found after up to eight
// other bytes; 1.0 and 1.7 and later are refused with their own result. A
// header after other bytes is read, but readers count the table's offsets
// from different places then: no update is appended to such a file.
TEST_F(RawUpdateTest, HeaderVersions) {
  struct Row {
    const char* header;
    int result;
  };
  const Row rows[] = {
      {"%PDF-1.1\n", kRawOpened},
      {"%pdf-1.6\n", kRawOpened},
      {"%PDF-1.7\n", kRawBadVersion},
      {"%PDF-2.0\n", kRawBadVersion},
      {"%PDF-1.0\n", kRawBadVersion},
      {"12345678%PDF-1.4\n", kRawFailed},
      {"123456789%PDF-1.4\n", kRawBadVersion},
      {"no header\n", kRawBadVersion},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.header);
    TearDown();
    SetUp();
    // The header's length shifts the offsets: the table is built for it.
    const RawPdf input({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}, "/Root 1 0 R",
                       row.header);
    EXPECT_EQ(OpenCopy(input.Bytes()), row.result);
    if (row.result == kRawOpened) {
      EXPECT_EQ(pdfw_close(ctx), 1);
    }
  }
}

// The RC4 fixture that opens without a password, its trailer's `from`
// replaced by `to` (the trailer follows every object and the table: their
// offsets stay right).
std::string Rc4InputWith(const std::string& from, const std::string& to) {
  std::string bytes = ReadFileText(FixturePath("pdf/rc4-40-empty-user.pdf"));
  const std::size_t at = bytes.rfind(from);
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

// An /Info naming the encryption dictionary is no Info: the update writes
// a new one and keeps the file's encryption.
TEST_F(RawUpdateTest, AnInfoNamingTheEncryptionIsNotWrittenOverIt) {
  ASSERT_EQ(OpenCopy(Rc4InputWith("/Info 6 0 R", "/Info 7 0 R")), kRawOpened);
  EXPECT_EQ(pdfw_update_target(ctx).parsedInfoObject, 0);
  StampEveryPage();
  EXPECT_NE(Output().find("/Encrypt 7 0 R", input_.size()), std::string::npos);
  EXPECT_EQ(Output().find("/Info 7 0 R", input_.size()), std::string::npos);
  for (const char* password : {static_cast<const char*>(nullptr), "owner"}) {
    EXPECT_TRUE(CheckWrittenPdf(path_, {.password = password, .pages = 1}));
  }
}

// One page whose content, 10 bytes of data followed by "endstream", gives
// the /Length written, and another object after it.
std::string LongLengthPage(const std::string& length) {
  return RawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                 "<< /Length " + length + " >>\nstream\n0 0 1 1 re\nendstream", "<< /Note (x) >>"})
      .Bytes();
}

// Files the raw road does not take give -1 and leave the file as it was.
TEST_F(RawUpdateTest, RefusedFilesGiveMinusOneAndStayUnchanged) {
  const std::string kEmptyTree = "<< /Type /Pages /Kids [] /Count 0 >>";
  const RawPdf good({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
  std::string noTrailer = good.Bytes();
  noTrailer.replace(noTrailer.find("trailer"), 7, "tralier");
  std::string wrongRoot = good.Bytes();
  wrongRoot.replace(wrongRoot.find("/Root 1 0 R"), 11, "/Root 9 0 R");
  // Object 1's row points at object 2's text.
  const RawPdf shifted({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
  std::string misplaced = shifted.Bytes();
  const std::string row1 = [&] {
    char text[24];
    std::snprintf(text, sizeof text, "%010lld", static_cast<long long>(shifted.Offset(1)));
    return std::string(text);
  }();
  const std::string row2 = [&] {
    char text[24];
    std::snprintf(text, sizeof text, "%010lld", static_cast<long long>(shifted.Offset(2)));
    return std::string(text);
  }();
  misplaced.replace(misplaced.find(row1), 10, row2);
  std::string farStartxref = good.Bytes() + std::string(2000, '%');

  const RefusedInput rows[] = {
      {"cross-reference stream", ReadFileText(FixturePath("pdf/xref-stream.pdf"))},
      {"no startxref", ReadFileText(FixturePath("pdf/no-startxref.pdf"))},
      {"startxref more than 1024 bytes before the end", farStartxref},
      {"crypt filters", ReadFileText(FixturePath("pdf/crypt-filters-apart.pdf"))},
      // An /Encrypt that is no dictionary, or one written in the trailer:
      // an update without it would drop the file's encryption.
      {"/Encrypt a number", RawPdf({kCatalog, kEmptyTree}, "/Root 1 0 R /Encrypt 42").Bytes()},
      {"/Encrypt naming a string",
       RawPdf({kCatalog, kEmptyTree, "(text)"}, "/Root 1 0 R /Encrypt 3 0 R").Bytes()},
      // Readers take these as no encryption at all, or read the key's
      // identifier otherwise than the raw scan (a byte that is no hex digit
      // counts as 0, an odd last digit as its high half).
      {"/Encrypt naming another generation", Rc4InputWith("/Encrypt 7 0 R", "/Encrypt 7 1 R")},
      {"identifier with a byte that is no hex digit", Rc4InputWith("[<49886F", "[<4988x6F")},
      {"identifier of an odd count of digits", Rc4InputWith("0A><", "0A0><")},
      {"/Encrypt in the trailer",
       RawPdf({kCatalog, kEmptyTree},
              "/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 /P -4 >>")
           .Bytes()},
      {"user password needed", ReadFileText(FixturePath("pdf/short-user-entry.pdf"))},
      {"no trailer keyword", noTrailer},
      {"root that is no object", wrongRoot},
      {"catalog text of another object", misplaced},
      {"truncated", ReadFileText(FixturePath("pdf/truncated.pdf"))},
      // An update appended to it would become the stream's data.
      {"a content stream running past the end of the file",
       ReadFileText(FixturePath("pdf/stream-past-end.pdf"))},
      // Content whose /Length reaches past the end of the file, whatever
      // "endstream" follows its data: readers that take the data by /Length
      // would read the update as part of it.
      {"a /Length past the end, the stream last",
       ReadFileText(FixturePath("pdf/long-length-last.pdf"))},
      {"a /Length past the end, another object after the stream",
       ReadFileText(FixturePath("pdf/long-length-not-last.pdf"))},
      {"a /Length past the end, a later update after the stream",
       ReadFileText(FixturePath("pdf/long-length-updated.pdf"))},
      // Lengths past 32 bits: their low 32 bits read as a negative number,
      // or as the 10 bytes of data that "endstream" follows.
      {"a /Length of 3000000000", ReadFileText(FixturePath("pdf/long-length-3000000000.pdf"))},
      {"a /Length of 2147483648", LongLengthPage("2147483648")},
      {"a /Length of 4294967306", LongLengthPage("4294967306")},
      // Objects placed by an /XRefStm stream alone, which the raw scan does
      // not read: the update would stamp the older revision of a page (or
      // find no page), or write a new Info without the old one's entries.
      {"a hybrid file's page tree in an object stream", ReadFileText(FixturePath("pdf/hybrid.pdf"))},
      {"a hybrid update's page in an object stream",
       ReadFileText(FixturePath("pdf/hybrid-update.pdf"))},
      {"a hybrid file's Info in an object stream",
       ReadFileText(FixturePath("pdf/hybrid-length-object.pdf"))},
      {"a hybrid file whose stream lists itself elsewhere",
       ReadFileText(FixturePath("pdf/hybrid-stream-row-elsewhere.pdf"))},
      // A value the pages inherit that does not close before its node's
      // "endobj": copied into the pages rewritten, it would carry what
      // follows the node along (the update's pages lost to a string).
      {"inherited resources ending in a string that never closes",
       ReadFileText(FixturePath("pdf/raw-reopen-fewer-pages.pdf"))},
      // An Info entry the update keeps whose value does not close before the
      // Info's "endobj" (the next object closes it): copied, it would carry
      // that object into the update.
      {"an Info string that closes in the next object",
       RawPdf({kCatalog, kEmptyTree, "<< /Title (t) /Department (Sales >>", "<< /Note (x) >>"},
              "/Root 1 0 R /Info 3 0 R")
           .Bytes()},
      {"an Info array that closes in the next object",
       RawPdf({kCatalog, kEmptyTree, "<< /Reviewers [(Ann) (Bob) >>", "[1]"},
              "/Root 1 0 R /Info 3 0 R")
           .Bytes()},
      // Brackets of one kind closing those of another: the value ends for
      // its own kind, but readers read the array on past the Info's close.
      {"an Info dictionary holding an array that never closes",
       RawPdf({kCatalog, kEmptyTree, "<< /Title (t) /Notes << /Reviewers [(Ann) >> >>",
               "<< /Note (x) >>"},
              "/Root 1 0 R /Info 3 0 R")
           .Bytes()},
      {"inherited resources holding an array that never closes",
       RawPdf({kCatalog,
               "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /ProcSet [/PDF >> >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
               StreamText("0 0 m 10 10 l S"), "]", "<< /Note (x) >>"})
           .Bytes()},
      // A dictionary where a key should stand: the reader reads it with
      // the /Encrypt after it as an entry it drops, the scan of the trailer
      // as a value on its own before the key /Encrypt. The update's trailer
      // would name that encryption, and the reader decrypt the file's plain
      // objects with it.
      {"an /Encrypt the reader drops with a dictionary where a key stands",
       RawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
               StreamText("0 0 m 10 10 l S"), "", "",
               "<< /Filter /Standard /V 1 /R 2 /Length 40 /P -4 "
               "/O <C92422687FACEE686E373F10B5C7D04738053152F7E2EE30E11C69EC442576AB> "
               "/U <EC34AC9090664CC8B6C8EC3F2709BFB340630448640E48E7EA339A9A242BF14F> >>"},
              "/Root 1 0 R /ID [<49886F12812051E20A59E71E40F8F90A>"
              "<49886F12812051E20A59E71E40F8F90A>] << >> /Encrypt 7 0 R")
           .Bytes()},
      // New objects would be numbered past the highest number readers take.
      {"/Size past the highest object number", ReadFileText(FixturePath("pdf/size-8388608.pdf"))},
      {"a table ending near the highest object number",
       ReadFileText(FixturePath("pdf/last-object-near-limit.pdf"))},
  };
  ExpectEachRefused(rows);
}

// A trailer with a stray delimiter where a value should stand, as damaged
// files have it: the scan reads over it as it reads over any value it does
// not use, and the file is stamped. The copy keeps the damaged trailer,
// which qpdf and our reader warn about, and shows the stamp.
TEST_F(RawUpdateTest, AStrayDelimiterInTheTrailerIsReadOver) {
  for (const char* stray : {"{", "}", "]", ")", ">"}) {
    SCOPED_TRACE(stray);
    TearDown();
    SetUp();
    const RawPdf input({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                        StreamText("0 0 m 10 10 l S")},
                       std::string("/Root 1 0 R /Something ") + stray);
    ASSERT_NE(input.Bytes().find(std::string("/Something ") + stray + " >>"), std::string::npos);
    ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
    EXPECT_EQ(pdfw_update_target(ctx).rootObject, 1);
    StampEveryPage();
    EXPECT_EQ(Output().compare(0, input_.size(), input_), 0);
    EXPECT_TRUE(CheckWrittenPdf(
        path_, {.pages = 1, .qpdfWarningsAllowed = true, .readerReportsAllowed = true}));
    EXPECT_NE(MutoolText(path_).find("stamp 1"), std::string::npos);
  }
}

// Four pages under two page-tree nodes (objects 3 and 4), each page
// followed by its content.
RawPdf FourPages() {
  std::vector<std::string> objects = {
      kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 300 200] >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 7 0 R] /Count 2 >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R 11 0 R] /Count 2 >>"};
  for (std::int32_t page = 5; page <= 11; page += 2) {
    objects.push_back("<< /Type /Page /Parent " + std::string(page < 9 ? "3" : "4") +
                      " 0 R /Contents " + std::to_string(page + 1) + " 0 R >>");
    objects.push_back(StreamText("0 0 m " + std::to_string(page * 10) + " 100 l S"));
  }
  return RawPdf(objects);
}

// The table row of object `number` in a file of one table, its offset
// moved by `by` bytes.
std::string MoveRow(const RawPdf& pdf, std::int32_t number, std::int64_t by) {
  const auto row = [](std::int64_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "%010lld 00000 n", static_cast<long long>(offset));
    return std::string(text);
  };
  std::string bytes = pdf.Bytes();
  const std::string from = row(pdf.Offset(number));
  return bytes.replace(bytes.find(from), from.size(), row(pdf.Offset(number) + by));
}

// A table whose rows do not hold their objects, or whose /Size lies below
// the objects in use, is one readers rebuild, each in their own way: an
// update appended to it is not read as written (qpdf drops the pages under
// a node whose row is wrong, or finds no root). The raw update has no
// other road for such a file: it refuses it and leaves it as it was.
TEST_F(RawUpdateTest, TablesOtherReadersRebuildAreRefused) {
  const RawPdf pdf = FourPages();
  std::string shortSize = pdf.Bytes();
  shortSize.replace(shortSize.find("/Size 13"), 8, "/Size 6");
  const RefusedInput rows[] = {
      {"a page-tree node's row off by 7 bytes", MoveRow(pdf, 4, 7)},
      {"a page-tree node's row at another object", MoveRow(pdf, 4, pdf.Offset(3) - pdf.Offset(4))},
      {"a content stream's row off by 3 bytes", MoveRow(pdf, 12, 3)},
      {"/Size below the objects in use", shortSize},
      {"a hybrid table's row of the content at another object",
       ReadFileText(FixturePath("pdf/hybrid-content-row-elsewhere.pdf"))},
  };
  ASSERT_EQ(OpenCopy(pdf.Bytes()), kRawOpened);
  EXPECT_EQ(pdfw_raw_pages(ctx).size(), 4u);
  ASSERT_EQ(pdfw_close(ctx), 1);
  ExpectEachRefused(rows);
}

// A page-tree root whose string never closes runs to the end of the file:
// an update appended to it would become part of it, and the file would
// lose its page tree. Such a file is refused as it is, or, stamped, opens
// again with every page it listed, in the raw scan and in our reader.
TEST_F(RawUpdateTest, AnObjectRunningToTheFileEndLosesNoPageToTheUpdate) {
  for (const char* name : {"pdf/loop-open-string-1.pdf", "pdf/loop-open-string-2.pdf"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    std::int32_t readerPages = 0;
    {
      const std::unique_ptr<PdfDocument> input = OpenWritten(FixturePath(name));
      ASSERT_TRUE(input->Ok());
      readerPages = input->PageCount();
    }
    const int opened = OpenFixture(name);
    if (opened != kRawOpened) {
      EXPECT_EQ(opened, kRawFailed);
      EXPECT_EQ(Output(), input_);
      continue;
    }
    const std::size_t pages = pdfw_raw_pages(ctx).size();
    ASSERT_GT(pages, 0u);
    const std::int32_t font = pdfw_load_font(ctx, "Helvetica", "host", 0);
    ASSERT_GE(font, 0);
    pdfw_begin_raw_page_update(ctx, 0);
    DrawMark(ctx, font, "stamp 1");
    pdfw_end_raw_page_update(ctx, 0);
    ASSERT_EQ(pdfw_close(ctx), 1);

    int result = 0;
    PdfWriter* again = pdfw_open_update(path_.c_str(), &result);
    ASSERT_NE(again, nullptr) << "the stamped file does not open again: " << result;
    EXPECT_GE(pdfw_raw_pages(again).size(), pages);
    pdfw_delete(again);
    const std::unique_ptr<PdfDocument> stamped = OpenWritten(path_);
    ASSERT_TRUE(stamped->Ok());
    EXPECT_GE(stamped->PageCount(), readerPages);
    EXPECT_FALSE(stamped->UpdateNeedsRebuild());
  }
}

// A node the reader reads apart from the raw walk (here a text it reads on
// past its "endobj" into the next object's kids) would have page entries
// written into it, and the pages the reader found below it would be lost
// to it from then on. Such a file is refused as it is.
TEST_F(RawUpdateTest, AFileWhoseTreeTheReaderReadsApartIsRefused) {
  const RefusedInput rows[] = {
      {"a node whose /Kids is mangled", ReadFileText(FixturePath("pdf/mangled-kids.pdf"))},
  };
  ExpectEachRefused(rows);
}

// The walk reads the tree as the reader does: a /Pages node without kids
// holds no page, and the page beside it is stamped (qpdf takes the node
// for a page, in the input as in the output, and says so).
TEST_F(RawUpdateTest, APagesNodeWithoutKidsHoldsNoPage) {
  const RawPdf input({kCatalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>",
                      "<< /Type /Pages /Parent 2 0 R /Count 0 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>"});
  ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
  EXPECT_EQ(pdfw_raw_pages(ctx), std::vector<std::int32_t>{4});
  StampEveryPage();
  ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 1, .qpdfWarningsAllowed = true}));
  EXPECT_NE(MutoolText(path_).find("stamp 1"), std::string::npos);
  EXPECT_EQ(Output().find("3 0 obj", input.Bytes().size()), std::string::npos);
}

// An AES file carries crypt filters (/CF) in its dictionary.
TEST_F(RawUpdateTest, AesInputIsRefused) {
  const std::string bytes = ReadFileText(FixturePath("encrypted/aes-128-empty-user.pdf"));
  EXPECT_EQ(OpenCopy(bytes), kRawFailed);
  EXPECT_EQ(Output(), bytes);
}

TEST_F(RawUpdateTest, FilesThatCannotBeOpenedForAppending) {
  EXPECT_EQ(pdfw_open_update_file(ctx, (folder_ / "missing.pdf").c_str()), kRawFailed);
  EXPECT_EQ(pdfw_open_update_file(ctx, ""), kRawFailed);
  EXPECT_EQ(pdfw_open_update_file(ctx, "-"), kRawFailed);
  EXPECT_EQ(pdfw_open_update_file(nullptr, FixturePath("pdf/minimal.pdf").c_str()), kRawFailed);

  // A read-only file keeps its mode: one who may not write it gets -1, one
  // who may (the superuser) updates it without touching the mode.
  const RawPdf input({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"});
  const std::string path = folder_.Write("read-only.pdf", input.Bytes());
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  const bool writable = ::access(path.c_str(), W_OK) == 0;
  EXPECT_EQ(pdfw_open_update_file(ctx, path.c_str()), writable ? kRawOpened : kRawFailed);
  if (writable) {
    EXPECT_EQ(pdfw_close(ctx), 1);
  }
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0444u);
  if (!writable) {
    EXPECT_EQ(ReadFileText(path), input.Bytes());
    int result = 0;
    EXPECT_EQ(pdfw_open_update(path.c_str(), &result), nullptr);
    EXPECT_EQ(result, kRawFailed);
  }
}

// The newest section is read first: an object an update rewrote keeps the
// update's offset; /Root and /Size come from the newest trailer, an /Info
// only an older trailer names is still taken.
TEST_F(RawUpdateTest, NewestSectionWins) {
  RawPdf input({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                StreamText("0 0 m 10 10 l S"), "<< /Title (old) >>"},
               "/Root 1 0 R /Info 5 0 R");
  input.Update({{4, StreamText("0 0 m 20 20 l S")}, {6, "<< /Title (new) >>"}},
               "/Root 1 0 R /Info 6 0 R");
  ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
  EXPECT_EQ(pdfw_parsed_offset(ctx, 4), input.Offset(4));
  EXPECT_EQ(pdfw_parsed_offset(ctx, 3), input.Offset(3));
  EXPECT_EQ(pdfw_update_target(ctx).parsedInfoObject, 6);
  EXPECT_EQ(pdfw_info_text(ctx, kInfoTitle), "new");
  EXPECT_EQ(pdfw_update_target(ctx).rootObject, 1);
  EXPECT_EQ(pdfw_object_base(ctx), 6);
  EXPECT_EQ(pdfw_update_target(ctx).prevOffset, input.LastXref());
  EXPECT_EQ(pdfw_update_target(ctx).inputSize, static_cast<std::int64_t>(input.Bytes().size()));
  EXPECT_EQ(FlushedOutputBytes(ctx), pdfw_update_target(ctx).inputSize);
}

// The object-number base: /Size - 1. A /Size that does not lie above every
// object in use is refused with the tables other readers rebuild (below).
TEST_F(RawUpdateTest, ObjectNumberBase) {
  struct Row {
    const char* name;
    std::string size;  // the trailer's /Size
    std::int32_t base;
  };
  // Eleven rows from 0: objects 1 to 10.
  const Row rows[] = {{"/Size as written", "/Size 11", 10},
                      {"/Size above the rows", "/Size 40", 39}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    std::vector<std::string> objects = {kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"};
    objects.resize(10, "null");
    std::string bytes = RawPdf(objects).Bytes();
    bytes.replace(bytes.find("/Size 11"), 8, row.size);
    ASSERT_EQ(OpenCopy(bytes), kRawOpened);
    EXPECT_EQ(pdfw_object_base(ctx), row.base);
    EXPECT_EQ(pdfw_alloc_object(ctx) + pdfw_object_base(ctx), row.base + 1);
  }
}

// New objects follow the table's end and pass over the numbers beyond it
// that the page tree's text names (kids naming no object, a page's
// reference): each is a free row of the update's table, counted by its
// /Size, and goes on naming nothing.
TEST_F(RawUpdateTest, NewObjectsPassOverTheNumbersThePagesName) {
  // Objects 1 to 4 (/Size 5); the kids name 7 and 9, the page 6.
  const RawPdf input({kCatalog, "<< /Type /Pages /Kids [3 0 R 7 0 R 9 0 R] /Count 3 >>",
                      "<< /Type /Page /Parent 2 0 R /Thumb 6 0 R /Rotate 0 >>", "null"});
  ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
  std::vector<std::int32_t> numbers;
  for (int i = 0; i < 3; ++i) numbers.push_back(pdfw_object_base(ctx) + pdfw_alloc_object(ctx));
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{5, 8, 10}));
  // The close writes the Info dictionary: object 11.
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_NE(Output().find("/Size 12 ", input_.size()), std::string::npos);
  const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
  ASSERT_TRUE(document->Ok());
  for (const std::int32_t named : {6, 7, 9}) {
    EXPECT_TRUE(document->Table()->Fetch(named, 0, 0).IsNull()) << named;
  }
}

// No object is numbered above 8,388,607, the highest number readers take.
// The open refuses a file that leaves an update fewer numbers than it is
// expected to need (kNewObjectsPerUpdate, and kNewObjectsPerPage per page);
// an update that needs more all the same loses its output at the first
// number past the limit and leaves the file as it was.
TEST_F(RawUpdateTest, NoObjectIsNumberedAboveTheHighestNumberReadersTake) {
  // A one-page file numbering from /Size - 1.
  const auto fromSize = [](std::int64_t size) {
    std::string bytes = RawPdf({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"})
                            .Bytes();
    return bytes.replace(bytes.find("/Size 4"), 7, "/Size " + std::to_string(size));
  };
  const std::int64_t lowestRefused =
      kMaxObjectNumber - kNewObjectsPerUpdate - kNewObjectsPerPage + 2;
  {
    ReportLog log;
    const RefusedInput refused[] = {{"one number short", fromSize(lowestRefused)}};
    ExpectEachRefused(refused);
    EXPECT_EQ(log.Count("the file's object numbers leave too few below the highest readers take"),
              1);
  }
  TearDown();
  SetUp();
  ASSERT_EQ(OpenCopy(fromSize(lowestRefused - 1)), kRawOpened);
  ReportLog log;
  std::int64_t number = 0;
  while (number <= kMaxObjectNumber && !pdfw_output_failed(ctx)) {
    number = pdfw_object_base(ctx) + pdfw_alloc_object(ctx);
  }
  EXPECT_EQ(number, kMaxObjectNumber + 1);
  EXPECT_EQ(log.Count("no object number is left for a new object"), 1);
  EXPECT_EQ(pdfw_close(ctx), -1);
  EXPECT_EQ(Output(), input_);
}

// /ID: hex strings give the two identifiers from their digits; a literal
// string with escapes is written back as it stands, its bytes unescaped
// for the identifier. The new trailer keeps the first element.
TEST_F(RawUpdateTest, FileIdentifiers) {
  const std::string hexId =
      "/ID [<00112233445566778899AABBCCDDEEFF> <FFEEDDCCBBAA99887766554433221100>]";
  const RawPdf hex({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}, "/Root 1 0 R " + hexId);
  ASSERT_EQ(OpenCopy(hex.Bytes()), kRawOpened);
  EXPECT_EQ(pdfw_file_id(ctx, 0)[0], 0x00);
  EXPECT_EQ(pdfw_file_id(ctx, 0)[15], 0xFF);
  EXPECT_EQ(pdfw_file_id(ctx, 1)[0], 0xFF);
  EXPECT_EQ(pdfw_update_target(ctx).parsedIdText[0], "00112233445566778899AABBCCDDEEFF");
  EXPECT_FALSE(pdfw_update_target(ctx).parsedIdLiteral[0]);
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_NE(Output().find("/ID[<00112233445566778899AABBCCDDEEFF><", hex.Bytes().size()),
            std::string::npos);

  TearDown();
  SetUp();
  const RawPdf literal({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"},
                       "/Root 1 0 R /ID [(a\\)b\\101(c)) (second)]");
  ASSERT_EQ(OpenCopy(literal.Bytes()), kRawOpened);
  EXPECT_EQ(pdfw_update_target(ctx).parsedIdText[0], "a\\)b\\101(c)");
  EXPECT_TRUE(pdfw_update_target(ctx).parsedIdLiteral[0]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pdfw_file_id(ctx, 0).data()), 7), "a)bA(c)");
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_NE(Output().find("/ID[(a\\)b\\101(c))<", literal.Bytes().size()), std::string::npos);
  EXPECT_TRUE(OpenWritten(path_)->Ok());

  // A NUL byte inside the first identifier is written back with it: the
  // identifier read from the updated file is the one the input had (an
  // encrypted input's key derives from it).
  TearDown();
  SetUp();
  const RawPdf withNul({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"},
                       std::string("/Root 1 0 R /ID [<4142\0\0"
                                   "4344> <00>]",
                                   35));
  ASSERT_EQ(OpenCopy(withNul.Bytes()), kRawOpened);
  const auto firstId = pdfw_file_id(ctx, 0);
  EXPECT_EQ(pdfw_update_target(ctx).parsedIdText[0].size(), 10u);
  ASSERT_EQ(pdfw_close(ctx), 1);
  TearDown();
  SetUp();
  ASSERT_EQ(pdfw_open_update_file(ctx, path_.c_str()), kRawOpened);
  EXPECT_EQ(pdfw_file_id(ctx, 0), firstId);
}

// An encrypted input: the key from its dictionary and identifier, its Info
// decrypted, and the update's trailer naming the input's /Encrypt.
// Whatever the input's first identifier (16 bytes, empty, seven bytes or
// none), the key derives from its bytes and the update keeps them: the
// output opens with the empty user password and with the owner password.
TEST_F(RawUpdateTest, Rc4InputKeepsItsEncryption) {
  struct Row {
    const char* name;
    std::int32_t keyLength;
  };
  const Row rows[] = {
      {"pdf/rc4-40-empty-user.pdf", 5},      {"pdf/rc4-56-empty-user.pdf", 7},
      {"pdf/id-empty-user-r2-empty.pdf", 5}, {"pdf/id-empty-user-r2-odd.pdf", 5},
      {"pdf/id-empty-user-r2-none.pdf", 5},  {"pdf/id-empty-user-r3-empty.pdf", 16},
      {"pdf/id-empty-user-r3-odd.pdf", 16},  {"pdf/id-empty-user-r3-none.pdf", 16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_EQ(OpenFixture(row.name), kRawOpened);
    EXPECT_EQ(pdfw_encryption(ctx).kind, kWriterCryptRc4);
    EXPECT_EQ(pdfw_encryption(ctx).keyLength, row.keyLength);
    EXPECT_EQ(pdfw_encryption(ctx).permissions, -4);
    EXPECT_EQ(pdfw_info_text(ctx, kInfoTitle), "Secret title");
    StampEveryPage();
    const std::string output = Output();
    EXPECT_NE(output.find("/Encrypt 7 0 R", input_.size()), std::string::npos);
    for (const char* password : {static_cast<const char*>(nullptr), "owner"}) {
      ASSERT_TRUE(CheckWrittenPdf(path_, {.password = password, .pages = 1}));
      const std::unique_ptr<PdfDocument> document = OpenWritten(path_, password);
      ASSERT_TRUE(document->Ok());
      const PdfObject info = document->Table()->Trailer().GetDict()->Lookup("Info");
      ASSERT_TRUE(info.IsDict());
      const PdfObject title = info.GetDict()->Lookup("Title");
      ASSERT_TRUE(title.IsString());
      EXPECT_EQ(std::string(title.GetString()->Text(), title.GetString()->Length()),
                "Secret title");
    }
  }
}

// Two pages, the first one's object of generation 1.
std::string PageOfGenerationOne() {
  TestPdfBuilder pdf;
  pdf.Object(1, kCatalog);
  pdf.Object(2, "<< /Type /Pages /Kids [3 1 R 5 0 R] /Count 2 /MediaBox [0 0 300 200] >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", 1);
  pdf.Stream(4, "", "0 0 m 100 100 l S");
  pdf.Object(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>");
  pdf.Stream(6, "", "0 0 m 50 100 l S");
  pdf.EndSection("/Root 1 0 R");
  return pdf.Bytes();
}

// A page that links to another page names that page's own object, with its
// generation: every page links to the next, the last to the first. Our
// reader and qpdf find the page the destination names.
TEST_F(RawUpdateTest, LocalLinksNameTheInputsPageObjects) {
  struct Row {
    const char* name;
    std::string input;
    std::int32_t firstPageGeneration;
  };
  const Row rows[] = {{"pdf/three-pages.pdf", ReadFileText(FixturePath("pdf/three-pages.pdf")), 0},
                      {"a page of generation 1", PageOfGenerationOne(), 1}};
  ASSERT_TRUE(ToolInstalled("qpdf"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    ASSERT_EQ(OpenCopy(row.input), kRawOpened);
    const auto pages = static_cast<std::int32_t>(pdfw_raw_pages(ctx).size());
    for (std::int32_t page = 1; page <= pages; ++page) {
      pdfw_begin_raw_page_update(ctx, page - 1);
      pdfw_add_locallink(ctx, 10, 10, 60, 30, page % pages + 1, "fitpage");
      pdfw_end_raw_page_update(ctx, page - 1);
    }
    ASSERT_EQ(pdfw_close(ctx), 1);
    ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = pages}));

    const std::string qpdfPages = RunCommand("qpdf --show-pages '" + path_ + "'");
    const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
    ASSERT_TRUE(document->Ok());
    const PdfCatalog& catalog = *document->Catalog();
    EXPECT_EQ(catalog.PageRefAt(1).generation, row.firstPageGeneration);
    for (std::int32_t page = 1; page <= pages; ++page) {
      SCOPED_TRACE(page);
      const PdfObject annots = catalog.PageDictAt(page).GetDict()->Lookup("Annots");
      ASSERT_TRUE(annots.IsArray());
      const PdfObject& linkRef = annots.GetArray()->ItemAt(annots.GetArray()->Count() - 1);
      ASSERT_TRUE(linkRef.IsRef());
      const PdfObject link = linkRef.Resolve(document->Table(), 0);
      ASSERT_TRUE(link.IsDict());
      const PdfObject dest = link.GetDict()->Lookup("Dest");
      ASSERT_TRUE(dest.IsArray());
      const PdfObject& target = dest.GetArray()->ItemAt(0);
      ASSERT_TRUE(target.IsRef());
      const std::int32_t targetPage = page % pages + 1;
      const PageRef expected = catalog.PageRefAt(targetPage);
      EXPECT_EQ(target.GetRefNum(), expected.number);
      EXPECT_EQ(target.GetRefGen(), expected.generation);

      // qpdf lists the target page under the reference the link names.
      const std::string named =
          std::to_string(target.GetRefNum()) + " " + std::to_string(target.GetRefGen()) + " R";
      EXPECT_NE(qpdfPages.find("page " + std::to_string(targetPage) + ": " + named + "\n"),
                std::string::npos)
          << qpdfPages;
      const std::string shown = RunCommand(
          "qpdf --show-object=" + std::to_string(linkRef.GetRefNum()) + " '" + path_ + "'");
      EXPECT_NE(shown.find("/Dest [ " + named + " "), std::string::npos) << shown;
    }
  }
}

// Document information: literal escapes and hex values, UTF-16 kept as
// bytes and written back as UTF-16; an Info object a newer section freed
// gives way to a new one.
TEST_F(RawUpdateTest, DocumentInformation) {
  const RawPdf input({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>",
                      "<< /Title (a\\(b\\)\\\\c\\nd\\053) /Author <4a6f> /Subject <FEFF00e9> "
                      "/Keywords (x\\\ny) /Creator 7 >>"},
                     "/Root 1 0 R /Info 3 0 R");
  ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
  EXPECT_EQ(pdfw_info_text(ctx, kInfoTitle), "a(b)\\c\nd+");
  EXPECT_EQ(pdfw_info_text(ctx, kInfoAuthor), "Jo");
  EXPECT_EQ(pdfw_info_text(ctx, kInfoSubject), std::string("\xFE\xFF\x00\xE9", 4));
  EXPECT_EQ(pdfw_info_text(ctx, kInfoKeywords), "xy");
  EXPECT_EQ(pdfw_info_text(ctx, kInfoCreator), "");
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_NE(Output().find("3 0 obj", input.Bytes().size()), std::string::npos);

  TearDown();
  SetUp();
  RawPdf freed({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>", "<< /Title (gone) >>"},
               "/Root 1 0 R /Info 3 0 R");
  std::string bytes = freed.Bytes();
  // An update that frees object 3 and names no Info.
  const std::size_t xref = bytes.size();
  bytes += "xref\n3 1\n0000000000 00001 f \ntrailer\n<< /Size 4 /Root 1 0 R /Prev " +
           std::to_string(freed.LastXref()) + " >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
  ASSERT_EQ(OpenCopy(bytes), kRawOpened);
  EXPECT_EQ(pdfw_update_target(ctx).parsedInfoObject, 0);
  EXPECT_EQ(pdfw_info_text(ctx, kInfoTitle), "");
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_NE(Output().find("/Info 4 0 R", bytes.size()), std::string::npos);
}

// Info dictionaries as hostile files write them: the entries the update
// gives no value of its own are kept as they are (twenty thousand of them,
// standard keys holding no text in place of the writer's own producer and
// creation date, a reference to a number past the table's end, which new
// objects pass over), each key once; an Info that is no dictionary keeps
// none. Our reader reads the same entries before and after.
TEST_F(RawUpdateTest, TheInfoKeepsHostileEntriesAsTheyAre) {
  struct Row {
    const char* name;
    std::string info;
    const char* passedOver = nullptr;  // the header of an object the update must not write
  };
  std::string manyKeys = "<< /Producer (p) /CreationDate (D:2024)";
  for (int i = 0; i < 20000; ++i) manyKeys += " /K" + std::to_string(i) + " " + std::to_string(i);
  manyKeys += " >>";
  const Row rows[] = {
      {"twenty thousand keys", manyKeys},
      {"standard keys holding no text",
       "<< /Producer 42 /CreationDate /Now /Title () /Author [(Ann) (Bob)] /ModDate 7 >>"},
      {"a reference past the table's end", "<< /Producer (p) /CreationDate (D:2024) /Far 7 0 R >>",
       "(^|[^0-9])7 0 obj"},
      {"a value where a key should stand",
       "<< /Producer (p) /CreationDate (D:2024) /A 1 2 /B 3 >>"},
      {"no dictionary", "(an Info that is a string)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    const RawPdf input(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>",
         "<< /Type /Page /Parent 2 0 R >>", row.info},
        "/Root 1 0 R /Info 4 0 R");
    ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
    const std::map<std::string, std::string> before = test::InfoEntries(path_, nullptr);
    StampEveryPage();
    ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 1}));
    const std::string update = Output().substr(input.Bytes().size());
    if (row.passedOver != nullptr) {
      EXPECT_FALSE(std::regex_search(update, std::regex(row.passedOver)))
          << "a number the Info names";
    }
    test::ExpectInfoKept(before, test::InfoEntries(path_, nullptr));
  }
}

// Compact text, as some producers write it: a key glued to its string
// value, ">>" inside a string, a hex string right before a dictionary's
// ">>". Keys are found and values end where the reader ends them.
TEST_F(RawUpdateTest, CompactTextKeepsKeysAndStringsWhole) {
  const RawPdf input(
      {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] >>",
       "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> "
       "/Properties << /P0 << /Name (a >> b [) /Tag <4142>>> >> >> >>",
       StreamText("BT /F1 18 Tf 20 150 Td (old text) Tj ET"), kFont,
       "<</Title(Compact title)/Author(Me)>>"},
      "/Root 1 0 R /Info 6 0 R");
  ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
  EXPECT_EQ(pdfw_info_text(ctx, kInfoTitle), "Compact title");
  EXPECT_EQ(pdfw_info_text(ctx, kInfoAuthor), "Me");
  StampEveryPage();
  ASSERT_TRUE(CheckWrittenPdf(path_, {.pages = 1}));
  const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
  const PdfObject& resources = document->Catalog()->PageAt(1)->Attributes().resources;
  ASSERT_TRUE(resources.IsDict());
  const PdfObject marked = resources.GetDict()->Lookup("Properties").GetDict()->Lookup("P0");
  ASSERT_TRUE(marked.IsDict());
  const PdfObject name = marked.GetDict()->Lookup("Name");
  EXPECT_EQ(std::string(name.GetString()->Text(), name.GetString()->Length()), "a >> b [");
  EXPECT_EQ(resources.GetDict()->Lookup("Font").GetDict()->Count(), 2);  // F1 and the stamp's
  const PdfObject title =
      document->Table()->Trailer().GetDict()->Lookup("Info").GetDict()->Lookup("Title");
  EXPECT_EQ(std::string(title.GetString()->Text(), title.GetString()->Length()), "Compact title");
}

// The trailer's entries are found by their names exactly, as the reader
// finds them: a /root beside the /Root is another key, which must not name
// the catalog.
TEST_F(RawUpdateTest, TrailerKeysAreComparedExactly) {
  const RawPdf input({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                      StreamText("0 0 m 10 10 l S")},
                     "/root 9 0 R /Root 1 0 R");
  ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
  StampEveryPage();
  EXPECT_TRUE(CheckWrittenPdf(path_, {.pages = 1}));
  EXPECT_NE(MutoolText(path_).find("stamp 1"), std::string::npos);
}

// A page the raw update cannot write again with what was drawn on it fails
// the update: the close tells of no success, and the file stays byte for
// byte as it was. Its dictionary may not end inside its object (the raw
// update fuzzer's find: a /MediaBox array left open, which readers read on
// past the page's "endobj"), may not read key by key to its end (a stray
// delimiter where a value should stand), or may name resources or fonts
// that are there but hold no dictionary.
TEST_F(RawUpdateTest, APageThatCannotTakeWhatWasDrawnFailsTheUpdate) {
  const std::string tree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  const std::string content = StreamText("0 0 m 10 10 l S");
  const auto page = [](const std::string& entries) {
    return "<< /Type /Page /Parent 2 0 R " + entries + " /Contents 4 0 R >>";
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a /MediaBox array left open",
       RawPdf({kCatalog, tree, page("/MediaBox [0 0 200 200"), content}).Bytes()},
      {"a stray delimiter as a value",
       RawPdf({kCatalog, tree, page("/MediaBox [0 0 200 200] /Note )"), content}).Bytes()},
      {"resources that name an array",
       RawPdf({kCatalog, tree, page("/MediaBox [0 0 200 200] /Resources 5 0 R"), content,
               "[/PDF /Text]"})
           .Bytes()},
      {"fonts that name an array",
       RawPdf({kCatalog, tree, page("/MediaBox [0 0 200 200] /Resources << /Font 5 0 R >>"),
               content, "[1 2]"})
           .Bytes()},
      {"the fuzzer's encrypted page", ReadFileText(FixturePath("pdf/raw-page-array-open.pdf"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Refused at the open, where the reader reads no such page, or failed
    // at the close.
    if (OpenCopy(c.bytes) == kRawOpened) {
      const std::int32_t font = pdfw_load_font(ctx, "Helvetica", "host", 0);
      ASSERT_GE(font, 0);
      pdfw_begin_raw_page_update(ctx, 0);
      DrawMark(ctx, font, "stamp 1");
      pdfw_end_raw_page_update(ctx, 0);
      EXPECT_EQ(pdfw_close(ctx), -1);
    }
    EXPECT_EQ(Output(), c.bytes);
  }
}

// Names with a '#' that two hexadecimal digits do not follow keep it and end
// at the next white space or delimiter, as other readers take them: the
// page's resources keep their names, with the stamp's font merged in beside
// them. Entries of /Contents that draw nothing (a free object, one the file
// lacks, a number) are left out of the new array, where readers would call
// them errors.
TEST_F(RawUpdateTest, LoneHashNamesAndContentEntriesThatDrawNothing) {
  const std::string picture =
      StreamText("\x40\xC0",
                 "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8");
  const std::string resources =
      "/Resources << /XObject << /Im#1 7 0 R >> /Font << /F#2 5 0 R /F#4G 5 0 R >> >>";
  // Object 6 is free; 20 is not in the file.
  const RawPdf input(
      {kCatalog, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 /MediaBox [0 0 300 200] >>",
       "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 6 0 R 8 0 R 20 0 R] " + resources + " >>",
       StreamText("q 100 0 0 50 150 20 cm /Im#1 Do Q BT /F#2 18 Tf 20 150 Td "
                  "(hash one) Tj /F#4G 18 Tf 0 -30 Td (hash two) Tj ET"),
       kFont, "", picture, "12",
       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R " + resources + " >>"});
  ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
  ASSERT_EQ(pdfw_raw_pages(ctx).size(), 2u);
  StampEveryPage();
  // The page texts keep the names as written: our reader and qpdf report the
  // stray '#', as they do on the input.
  ASSERT_TRUE(CheckWrittenPdf(
      path_, {.pages = 2, .qpdfWarningsAllowed = true, .readerReportsAllowed = true}));
  const std::string check = RunCommand("qpdf --check '" + path_ + "' 2>&1");
  EXPECT_EQ(check.find("non-stream"), std::string::npos) << check;
  const std::string drawn = RunCommand("mutool draw -q -o /dev/null -F pnm '" + path_ + "' 2>&1");
  EXPECT_EQ(drawn.find("cannot find"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find("not a stream"), std::string::npos) << drawn;
  const std::string text = MutoolText(path_);
  for (const char* shown : {"hash one", "hash two", "stamp 1", "stamp 2"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << text;
  }

  const std::unique_ptr<PdfDocument> document = OpenWritten(path_);
  ASSERT_TRUE(document->Ok());
  for (std::int32_t page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const PdfPage& written = *document->Catalog()->PageAt(page);
    const PdfObject& pageResources = written.Attributes().resources;
    ASSERT_TRUE(pageResources.IsDict());
    EXPECT_TRUE(pageResources.GetDict()->Lookup("XObject").GetDict()->Lookup("Im#1").IsStream());
    const PdfObject fonts = pageResources.GetDict()->Lookup("Font");
    ASSERT_TRUE(fonts.IsDict());
    EXPECT_TRUE(fonts.GetDict()->Lookup("F#2").IsDict());
    EXPECT_TRUE(fonts.GetDict()->Lookup("F#4G").IsDict());
    EXPECT_EQ(fonts.GetDict()->Count(), 3);  // and the stamp's
    const PdfObject contents = written.Contents().Resolve(document->Table(), 0);
    ASSERT_TRUE(contents.IsArray());
    for (std::int32_t i = 0; i < contents.GetArray()->Count(); ++i) {
      EXPECT_TRUE(contents.GetArray()->Get(i).IsStream()) << i;
    }
    // "q", the page's own stream (page 1 only), "Q" and the drawing.
    EXPECT_EQ(contents.GetArray()->Count(), page == 1 ? 4 : 3);
  }
}

// Limits against hostile tables: each named one crossed.
TEST_F(RawUpdateTest, TableLimits) {
  {
    SCOPED_TRACE("an object number beyond the tables' limit");
    std::string bytes = RawPdf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}).Bytes();
    const std::size_t xref = bytes.size();
    bytes += "xref\n" + std::to_string(kMaxRawObjectNumber + 1) +
             " 1\n0000000010 00000 n \ntrailer\n<< /Size 3 /Root 1 0 R /Prev " +
             std::to_string(bytes.find("xref")) + " >>\nstartxref\n" + std::to_string(xref) +
             "\n%%EOF\n";
    EXPECT_EQ(OpenCopy(bytes), kRawFailed);
  }
  {
    SCOPED_TRACE("more sections than followed");
    TearDown();
    SetUp();
    std::string bytes = RawPdf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}).Bytes();
    std::size_t previous = bytes.find("xref");
    for (int i = 0; i < kMaxRawXrefSections; ++i) {
      const std::size_t xref = bytes.size();
      bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Root 1 0 R /Prev " +
               std::to_string(previous) + " >>\n";
      previous = xref;
    }
    const std::string tail = "startxref\n" + std::to_string(previous) + "\n%%EOF\n";
    EXPECT_EQ(OpenCopy(bytes + tail), kRawFailed);
    // One section fewer is followed to its end.
    TearDown();
    SetUp();
    const std::size_t last = bytes.rfind("xref\n0 1");
    std::string fewer = bytes.substr(0, last);
    const std::size_t before = fewer.rfind("xref\n0 1");
    EXPECT_EQ(OpenCopy(fewer + "startxref\n" + std::to_string(before) + "\n%%EOF\n"), kRawOpened);
  }
  {
    SCOPED_TRACE("a /Prev loop");
    TearDown();
    SetUp();
    std::string bytes = RawPdf({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}).Bytes();
    const std::size_t xref = bytes.size();
    bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Root 1 0 R /Prev " +
             std::to_string(xref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    EXPECT_EQ(OpenCopy(bytes), kRawFailed);  // the loop hides the table with the root
  }
  {
    SCOPED_TRACE("an /ID string longer than kept");
    TearDown();
    SetUp();
    const RawPdf input(
        {kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"},
        "/Root 1 0 R /ID [<" + std::string(2 * kMaxRawIdStringBytes + 2, 'A') + "> <00>]");
    ASSERT_EQ(OpenCopy(input.Bytes()), kRawOpened);
    EXPECT_TRUE(pdfw_update_target(ctx).parsedIdText[0].empty());
    const RawPdf kept({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"},
                      "/Root 1 0 R /ID [<" + std::string(kMaxRawIdStringBytes, 'A') + "> <00>]");
    TearDown();
    SetUp();
    ASSERT_EQ(OpenCopy(kept.Bytes()), kRawOpened);
    EXPECT_EQ(pdfw_update_target(ctx).parsedIdText[0].size(), kMaxRawIdStringBytes);
  }
  {
    SCOPED_TRACE("an object text without endobj within the limit");
    TearDown();
    SetUp();
    const std::string padding(kMaxRawObjectTextBytes, ' ');
    const RawPdf large(std::vector<std::string>{"<< /Type /Catalog /Pages 2 0 R" + padding + ">>",
                                                "<< /Type /Pages /Kids [] /Count 0 >>"});
    EXPECT_EQ(OpenCopy(large.Bytes()), kRawFailed);
    // Above the scanner's window and below the limit, it is read whole.
    TearDown();
    SetUp();
    const RawPdf fits(std::vector<std::string>{
        "<< /Type /Catalog /Pages 2 0 R" + std::string(kScanWindowSize * 2, ' ') + ">>",
        "<< /Type /Pages /Kids [] /Count 0 >>"});
    ASSERT_EQ(OpenCopy(fits.Bytes()), kRawOpened);
    EXPECT_EQ(pdfw_update_target(ctx).pagesRootObject, 2);
  }
}

TEST(RawTextTest, LiteralsAndNumbers) {
  struct Row {
    std::string literal;
    std::string bytes;
  };
  const Row rows[] = {{"a\\nb", "a\nb"},
                      {"\\(\\)\\\\", "()\\"},
                      {"\\101\\60\\0077", "A0\a7"},
                      {"line\\\r\nend", "lineend"},
                      {"line\\\nend", "lineend"},
                      {"\\q\\t\\b\\f\\r", "q\t\b\f\r"}};
  for (const Row& row : rows) {
    std::string bytes = row.literal;
    pdfw_unescape_literal(bytes);
    EXPECT_EQ(bytes, row.bytes) << row.literal;
  }
  EXPECT_EQ(pdfw_octal_value("777"), 511);
  EXPECT_EQ(pdfw_octal_value("78"), 7);

  std::size_t pos = 1;
  EXPECT_EQ(pdfw_text_hex_string("<48 65 6>", pos), "He");  // an odd last digit is dropped
  EXPECT_EQ(pos, 9u);
}

}  // namespace
}  // namespace tv
