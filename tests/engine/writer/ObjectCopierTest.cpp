// The object copier: whole documents the reader opens copied page by page
// with their catalog into new documents, which must render like their
// sources; the numbering, stream bodies, encryption and inherited entries
// of copies; hostile sources.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/ObjectCopier.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "tests/engine/writer/ContextTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::FetchObject;
using testing::OpenWritten;
using testing::WriterFixture;

// Joins TV_FIXTURES_DIR and the name with one slash. It does not check that the file exists, so a
// wrong name only shows up when the reader fails to open it.
std::string Fixture(const std::string& name) { return std::string(TV_FIXTURES_DIR) + "/" + name; }

// Reads the whole file in binary mode, so CR and LF bytes reach the caller unchanged. A file that
// cannot be opened gives an empty string rather than an error.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Builds the string from the pointer and the stored length rather than a terminator, so NUL bytes
// inside a PDF string are kept.
std::string Text(const PdfObject& string) {
  return std::string(string.GetString()->Text(), string.GetString()->Length());
}

// A PDF file made of the object texts given (numbered from 1, the first
// the catalog) with a correct classic table.
std::string AssemblePdf(const std::vector<std::string>& objects, const std::string& trailer = "") {
  // The header is nine bytes long, so the first object's offset is 9.
  std::string text = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  // Each object's offset is taken before its text is appended, so it points at the "N 0 obj" line.
  // Object i of the vector gets number i + 1.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(text.size());
    text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // The table's byte offset becomes the startxref value written at the end.
  const std::size_t table = text.size();
  // The single subsection starts at 0 and counts objects.size() + 1 rows: the free head row plus
  // one row per object. Each row is exactly 20 bytes, as the classic table needs.
  text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // 24 bytes hold the 20-character row and its NUL. %010zu pads to ten digits, so offset 9 is
    // written as "0000000009 00000 n \n".
    char row[24];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", offset);
    text += row;
  }
  // /Size repeats the row count and /Root is always object 1. Any extra trailer text goes in just
  // before ">>".
  text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer +
          ">>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
  return text;
}

// CopierTest relies on the WriterFixture base for the writer context ctx that every test drives.
class CopierTest : public WriterFixture {
 protected:
  // Copies every page and the catalog of the source into a new document,
  // every catalog entry followed, encrypted when a kind is given.
  bool CopyDocument(const std::string& source, const char* password, const std::string& target,
                    std::int32_t crypt = kWriterCryptNone) {
    const auto document = OpenWritten(source, password);
    // ADD_FAILURE rather than ASSERT, because this helper returns a bool. Callers wrap it in
    // ASSERT_TRUE to stop the test.
    if (!document->Ok()) {
      ADD_FAILURE() << "the source " << source << " does not open";
      return false;
    }
    // The target is opened before anything is set or copied on ctx.
    EXPECT_EQ(pdfw_open_file(ctx, target.c_str()), 1);
    // Every copy gets the user password "user" and the owner password "owner". The tests later
    // open encrypted copies with "user". With kWriterCryptNone no encryption is asked for.
    pdfw_set_encryption(ctx, crypt, 0, 16, "owner", "user");
    // Sets every flag from 0 up to kCatalogCopyFlagCount - 1, so no catalog entry is left out of
    // the copy.
    for (std::size_t entry = 0; entry < kCatalogCopyFlagCount; ++entry)
      pdfw_set_catalog_copy(ctx, static_cast<CatalogCopyFlag>(entry), true);
    // Pages are numbered from 1 and copied in source order, so page n of the copy is page n of the
    // source.
    for (std::int32_t page = 1; page <= document->PageCount(); ++page) {
      EXPECT_EQ(pdfw_copy_object_graph(*document, ctx, page), 1) << page;
    }
    // The catalog is copied only after all pages, so its references to pages can name pages that
    // are already copied.
    EXPECT_EQ(pdfw_copy_catalog_graph(*document, ctx), 1);
    // Only the close result decides the return value. Failures of the earlier EXPECT_EQ calls are
    // recorded without stopping the copy.
    return pdfw_close(ctx) == 1;
  }

  // Each page drawn at a low resolution, as mutool sees it.
  static std::vector<std::string> Render(const TempFolder& folder, const std::string& path,
                                         const char* password, const std::string& stem) {
    // mutool draws every page at 18 dpi as PNM. The %d in the name gives one file per page,
    // numbered from 1.
    std::string command =
        "mutool draw -q -r 18 -F pnm -o '" + (folder / stem).string() + "%d.pnm' ";
    // Only encrypted files get -p. With a null password the option is left out.
    if (password != nullptr) command += std::string("-p ") + password + " ";
    int status = -1;
    const std::string output = RunCommand(command + "'" + path + "'", &status);
    // A failed draw is recorded, but the pages already on disk are still collected, so the size
    // comparison reports as well.
    EXPECT_EQ(status, 0) << output;
    std::vector<std::string> pages;
    // Collection stops at the first missing number. The stem keeps the source's images and the
    // copy's images apart in one folder.
    for (int n = 1; std::filesystem::exists(folder / (stem + std::to_string(n) + ".pnm")); ++n) {
      pages.push_back(ReadFile((folder / (stem + std::to_string(n) + ".pnm")).string()));
    }
    return pages;
  }
};

// One fixture to copy. name becomes the test name; file is relative to the fixtures folder;
// password opens the source (null for none); crypt is the encryption kind of the copy.
struct RenderCase {
  const char* name;
  const char* file;
  const char* password;
  std::int32_t crypt;
};

// Makes gtest print the case's name in failure output instead of the struct's raw bytes.
void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.name; }

class CopyRendersLikeItsSource : public CopierTest,
                                 public ::testing::WithParamInterface<RenderCase> {};

TEST_P(CopyRendersLikeItsSource, PageByPage) {
  const RenderCase& c = GetParam();
  // The folder survives a failed case, so the copy and its renders can be inspected.
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string source = Fixture(c.file);
  const std::string copy = (folder / "copy.pdf").string();
  ASSERT_TRUE(CopyDocument(source, c.password, copy, c.crypt));
  // "user" is the user password CopyDocument sets whenever a kind of encryption is asked for.
  const char* copyPassword = c.crypt != kWriterCryptNone ? "user" : nullptr;
  const auto original = OpenWritten(source, c.password);
  // The copy must pass CheckWrittenPdf with exactly the page count the reader finds in the source.
  ASSERT_TRUE(CheckWrittenPdf(copy, {.password = copyPassword, .pages = original->PageCount()}));
  const std::vector<std::string> expected = Render(folder, source, c.password, "source");
  const std::vector<std::string> actual = Render(folder, copy, copyPassword, "copy");
  // Page images are compared byte for byte. A PNM file's header holds the image size, so a page of
  // another size differs as well as a page drawn otherwise.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(actual[i] == expected[i]) << "page " << i + 1 << " renders otherwise";
  }
}

// The name lambda makes each case's name its test suffix, so the names must stay unique
// identifiers. The cases copy plain, damaged and encrypted fixtures either into plain copies or
// re-encrypted with AES.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CopyRendersLikeItsSource,
    ::testing::Values(
        RenderCase{"xref_stream", "pdf/xref-stream.pdf", nullptr, kWriterCryptNone},
        RenderCase{"hybrid", "pdf/hybrid.pdf", nullptr, kWriterCryptNone},
        RenderCase{"page_tree_levels", "pdf/page-tree-levels.pdf", nullptr, kWriterCryptNone},
        RenderCase{"three_pages", "pdf/three-pages.pdf", nullptr, kWriterCryptNone},
        RenderCase{"leading_garbage", "pdf/leading-garbage.pdf", nullptr, kWriterCryptNone},
        RenderCase{"shifted_offsets", "pdf/shifted-offsets.pdf", nullptr, kWriterCryptNone},
        RenderCase{"inline_page", "pdf/inline-page.pdf", nullptr, kWriterCryptNone},
        RenderCase{"repeated_page", "pdf/repeated-page.pdf", nullptr, kWriterCryptNone},
        RenderCase{"swapped_entries", "pdf/swapped-entries.pdf", nullptr, kWriterCryptNone},
        RenderCase{"objstm_wrong_index", "pdf/objstm-wrong-index.pdf", nullptr, kWriterCryptNone},
        RenderCase{"stream_without_length", "pdf/stream-without-length.pdf", nullptr,
                   kWriterCryptNone},
        RenderCase{"short_length", "pdf/short-length.pdf", nullptr, kWriterCryptNone},
        RenderCase{"aes_rebuilt", "pdf/aes-rebuilt.pdf", nullptr, kWriterCryptAes128},
        RenderCase{"crypt_filters_apart", "pdf/crypt-filters-apart.pdf", "user", kWriterCryptNone},
        RenderCase{"short_user_entry", "pdf/short-user-entry.pdf", "user", kWriterCryptAes128},
        RenderCase{"empty_owner", "pdf/empty-owner.pdf", nullptr, kWriterCryptNone},
        RenderCase{"linearized", "qpdf/linearized.pdf", nullptr, kWriterCryptNone},
        RenderCase{"objstm", "qpdf/objstm.pdf", nullptr, kWriterCryptNone},
        RenderCase{"merged", "qpdf/merged.pdf", nullptr, kWriterCryptNone},
        RenderCase{"objstm_to_aes", "qpdf/objstm.pdf", nullptr, kWriterCryptAes128},
        RenderCase{"rc4_40", "encrypted/rc4-40.pdf", "user", kWriterCryptNone},
        RenderCase{"rc4_40_to_aes", "encrypted/rc4-40.pdf", "user", kWriterCryptAes128},
        RenderCase{"rc4_128", "encrypted/rc4-128.pdf", "user", kWriterCryptNone},
        RenderCase{"rc4_128_to_aes", "encrypted/rc4-128.pdf", "user", kWriterCryptAes128},
        RenderCase{"rc4_128_long_user", "encrypted/rc4-128-long-user.pdf",
                   "0123456789abcdefghijABCDEFGHIJ0123456789", kWriterCryptNone},
        RenderCase{"rc4_128_long_user_to_aes", "encrypted/rc4-128-long-user.pdf",
                   "0123456789abcdefghijABCDEFGHIJ0123456789", kWriterCryptAes128},
        RenderCase{"rc4_128_plain_metadata", "encrypted/rc4-128-v4-plain-metadata.pdf", "user",
                   kWriterCryptNone},
        RenderCase{"rc4_128_plain_metadata_to_aes", "encrypted/rc4-128-v4-plain-metadata.pdf",
                   "user", kWriterCryptAes128},
        RenderCase{"aes_128", "encrypted/aes-128.pdf", "user", kWriterCryptNone},
        RenderCase{"aes_128_to_aes", "encrypted/aes-128.pdf", "user", kWriterCryptAes128},
        RenderCase{"aes_128_plain_metadata", "encrypted/aes-128-plain-metadata.pdf", "user",
                   kWriterCryptNone},
        RenderCase{"aes_128_plain_metadata_to_aes", "encrypted/aes-128-plain-metadata.pdf", "user",
                   kWriterCryptAes128},
        RenderCase{"aes_128_empty_user", "encrypted/aes-128-empty-user.pdf", nullptr,
                   kWriterCryptNone},
        RenderCase{"aes_128_empty_user_to_aes", "encrypted/aes-128-empty-user.pdf", nullptr,
                   kWriterCryptAes128},
        RenderCase{"aes_128_objstm", "encrypted/aes-128-objstm.pdf", "user", kWriterCryptNone},
        RenderCase{"aes_128_objstm_to_aes", "encrypted/aes-128-objstm.pdf", "user",
                   kWriterCryptAes128},
        RenderCase{"aes_256_r5", "encrypted/aes-256-r5.pdf", "user", kWriterCryptNone},
        RenderCase{"aes_256_r5_to_aes", "encrypted/aes-256-r5.pdf", "user", kWriterCryptAes128},
        RenderCase{"aes_256_r5_empty_user", "encrypted/aes-256-r5-empty-user.pdf", nullptr,
                   kWriterCryptNone},
        RenderCase{"aes_256_r5_empty_user_to_aes", "encrypted/aes-256-r5-empty-user.pdf", nullptr,
                   kWriterCryptAes128},
        RenderCase{"aes_256_r5_objstm", "encrypted/aes-256-r5-objstm.pdf", "user",
                   kWriterCryptNone},
        RenderCase{"aes_256_r5_objstm_to_aes", "encrypted/aes-256-r5-objstm.pdf", "user",
                   kWriterCryptAes128}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- generated sources ------------------------------------------------------------

constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";

// /Length is the exact size of data. The line end after "stream" and the "\n" before "endstream"
// are not counted. For data "abc" and an empty dict the result is "<<  /Length 3
// >>\nstream\nabc\nendstream".
std::string StreamObject(const std::string& dict, const std::string& data,
                         const std::string& lineEnd = "\n") {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream" + lineEnd + data +
         "\nendstream";
}

// Rewinds the stream with Reset, takes every byte GetChar yields until it returns a negative
// value, then closes the stream. The argument must hold a stream.
std::string Decoded(const PdfObject& stream) {
  std::string bytes;
  DataStream& data = *stream.GetStream();
  // Without Reset a stream read earlier would give only what is left after the earlier read.
  data.Reset();
  for (int c; (c = data.GetChar()) >= 0;) bytes += static_cast<char>(c);
  data.Close();
  return bytes;
}

// Resolves the copy's page by the object number its catalog lists. The generation number is not
// used.
PdfObject PageObject(const PdfDocument& document, std::int32_t page) {
  return FetchObject(document, document.Catalog()->PageRefAt(page).number);
}

// Stream bodies written with each of the three allowed line ends after the stream keyword must
// come back as exactly the content, with no line-end byte taken into the body.
TEST_F(CopierTest, TheStreamKeywordMayEndInLfCrLfOrCr) {
  const std::string content = "0 0 m 100 100 l S";
  for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
    // The trace shows the line end's length, 1, 2 or 1.
    SCOPED_TRACE(static_cast<int>(std::string(lineEnd).size()));
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string source = folder.Write(
        "source.pdf",
        AssemblePdf({kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                     StreamObject("", content, lineEnd)}));
    const std::string copy = (folder / "copy.pdf").string();
    ASSERT_TRUE(CopyDocument(source, nullptr, copy));
    ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 1}));
    const auto document = OpenWritten(copy);
    EXPECT_EQ(Decoded(PageObject(*document, 1).GetDict()->Lookup("Contents")), content);
  }
}

// An embedded file whose subtype holds the word "stream", with "stream"
// and "endstream" among its bytes, copied from a plain and from an
// AES-encrypted source: the copy holds the same bytes, not one more.
TEST_F(CopierTest, AnEmbeddedFileKeepsItsBytes) {
  // The body starts with the two keywords themselves and then 77 bytes of (i * 37) & 0xFF. i = 0
  // gives a NUL and i = 7 gives 259 & 0xFF = 3, so control bytes and high bytes appear too.
  std::string data = "stream\r\nendstream\n";
  for (int i = 0; i < 77; ++i) data += static_cast<char>((i * 37) & 0xFF);
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // Catalog /Names /EmbeddedFiles maps "a.bin" to the file specification 5, whose /EF /F names the
  // stream 6 holding data.
  const std::string plain = folder.Write(
      "plain.pdf",
      AssemblePdf(
          {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a.bin) 5 "
           "0 R] >> >> >>",
           "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
           StreamObject("", "0 0 m 10 10 l S"),
           "<< /Type /Filespec /F (a.bin) /EF << /F 6 0 R >> >>",
           StreamObject("/Type /EmbeddedFile /Subtype /application#2Foctet-stream", data)}));
  const std::string encrypted = (folder / "aes.pdf").string();
  int status = -1;
  // qpdf encrypts the plain source with 128-bit AES, user password "user" and owner password
  // "owner", giving an encrypted source with the same attachment.
  const std::string made = RunCommand(
      "qpdf --encrypt user owner 128 --use-aes=y -- '" + plain + "' '" + encrypted + "'", &status);
  ASSERT_EQ(status, 0) << made;

  // source is a reference; plain and encrypted both outlive the loop.
  struct Case {
    const std::string& source;
    const char* password;
    std::int32_t crypt;
  };
  // Four cases: plain to plain, plain to AES, AES to plain, and AES to RC4.
  for (const Case& c :
       {Case{plain, nullptr, kWriterCryptNone}, Case{plain, nullptr, kWriterCryptAes128},
        Case{encrypted, "user", kWriterCryptNone}, Case{encrypted, "user", kWriterCryptRc4}}) {
    SCOPED_TRACE(c.source + " " + std::to_string(c.crypt));
    // Every case writes to the same path, replacing the previous copy.
    const std::string copy = (folder / "copy.pdf").string();
    ASSERT_TRUE(CopyDocument(c.source, c.password, copy, c.crypt));
    const char* password = c.crypt != kWriterCryptNone ? "user" : nullptr;
    ASSERT_TRUE(CheckWrittenPdf(copy, {.password = password, .pages = 1}));
    std::string command = "qpdf --show-attachment=a.bin ";
    if (password != nullptr) command += "--password=user ";
    // The attachment qpdf prints must equal data byte for byte. Any extra byte taken from the
    // body's trailing line end, or a keyword cut short, makes them differ.
    EXPECT_EQ(RunCommand(command + "'" + copy + "'", &status), data);
    EXPECT_EQ(status, 0);
  }
}

// Page 3 has no /Parent, although the tree lists it; page 5 has one.
TEST_F(CopierTest, APageWithoutParentIsCopiedAsAPage) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string source = folder.Write(
      "source.pdf", AssemblePdf({kCatalog, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>",
                                 "<< /Type /Page /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                                 StreamObject("", "0 0 m 100 100 l S"),
                                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"}));
  const std::string copy = (folder / "copy.pdf").string();
  {
    // The Reports object lives only across the copy call, so the checks that follow run outside
    // its scope.
    Reports reports;
    ASSERT_TRUE(CopyDocument(source, nullptr, copy));
  }
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 2}));
  const auto document = OpenWritten(copy);
  const PdfObject first = PageObject(*document, 1);
  // The copied first page gets a /Parent of its own, that is, it hangs in the copy's page tree.
  EXPECT_TRUE(first.GetDict()->Lookup("Parent").IsDict());
  // Both pages keep their own media boxes, in the order the source lists them.
  EXPECT_EQ(document->Catalog()->PageAt(1)->Attributes().media_box, (PdfBox{0, 0, 200, 200}));
  EXPECT_EQ(document->Catalog()->PageAt(2)->Attributes().media_box, (PdfBox{0, 0, 300, 300}));
}

// The reader lists a page written inline in /Kids, and a page listed twice
// as two pages: each becomes a page object of the copy.
TEST_F(CopierTest, PagesInlineInKidsAndListedTwiceAreCopiedAsPages) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // /Kids lists object 3, then an inline page dictionary, then object 3 again, so /Count 3 matches
  // what the reader lists.
  const std::string source = folder.Write(
      "source.pdf",
      AssemblePdf({kCatalog,
                   "<< /Type /Pages /Count 3 /Kids [3 0 R << /Type /Page /MediaBox [0 0 300 300] "
                   "/Contents 4 0 R >> 3 0 R] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
                   StreamObject("", "0 0 m 100 100 l S")}));
  const auto original = OpenWritten(source);
  // Makes sure the reader really sees three pages before the copy is judged against that count.
  ASSERT_EQ(original->PageCount(), 3);
  const std::string copy = (folder / "copy.pdf").string();
  ASSERT_TRUE(CopyDocument(source, nullptr, copy));
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 3}));
  const auto copied = OpenWritten(copy);
  const PdfCatalog& catalog = *copied->Catalog();
  // The two listings of source object 3 become two distinct page objects in the copy.
  EXPECT_NE(catalog.PageRefAt(1).number, catalog.PageRefAt(3).number);
  // The inline page becomes an indirect object of its own.
  EXPECT_FALSE(catalog.PageRefAt(2).IsInline());
  EXPECT_EQ(catalog.PageAt(2)->Attributes().media_box, (PdfBox{0, 0, 300, 300}));
  EXPECT_EQ(catalog.PageAt(3)->Attributes().media_box, (PdfBox{0, 0, 200, 200}));
  // Both pages use source stream 4, so their copies name the same copied stream: it is written
  // once.
  EXPECT_EQ(PageObject(*copied, 1).GetDict()->LookupRaw("Contents").GetRefNum(),
            PageObject(*copied, 2).GetDict()->LookupRaw("Contents").GetRefNum());
}

// An outline of 50,000 items, each naming the next: the copy walks them
// without recursion and keeps every one. It runs in a child process whose
// stack is held to 1 MiB, so that a walk that recurses fails the test
// instead of ending the test program.
TEST_F(CopierTest, ALongOutlineChainIsCopiedWhole) {
  // Enough items that a walk recursing once per item would overflow a 1 MiB stack.
  constexpr int kItems = 50000;
  // 1 << 20 bytes is 1 MiB.
  constexpr rlim_t kChildStack = rlim_t{1} << 20;
  // Object 1 is the catalog, 2 the tree, 3 the only page, 4 the outline root, and 5 through 4 +
  // kItems the items. With 50,000 items /Last is object 50004.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
                                      "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                      "<< /Type /Outlines /First 5 0 R /Last " +
                                          std::to_string(4 + kItems) + " 0 R /Count " +
                                          std::to_string(kItems) + " >>"};
  for (int i = 0; i < kItems; ++i) {
    // Item i is object 5 + i.
    const int number = 5 + i;
    std::string item =
        "<< /Title (Item " + std::to_string(i) + ") /Parent 4 0 R /Dest [3 0 R /Fit]";
    // The first item has no /Prev and the last has no /Next, so the chain has two clear ends.
    if (i > 0) item += " /Prev " + std::to_string(number - 1) + " 0 R";
    if (i + 1 < kItems) item += " /Next " + std::to_string(number + 1) + " 0 R";
    objects.push_back(item + " >>");
  }
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string source = folder.Write("source.pdf", AssemblePdf(objects));
  const std::string copy = (folder / "copy.pdf").string();
  // The copy runs in a forked child. The parent's ctx is left untouched, and only the file the
  // child writes is shared.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The lower stack limit applies only to the child process.
    const rlimit stack{kChildStack, kChildStack};
    ::setrlimit(RLIMIT_STACK, &stack);
    ::_exit(CopyDocument(source, nullptr, copy) ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal, such as a stack overflow, fails here with the signal number
  // instead of bringing down the test program.
  ASSERT_TRUE(WIFEXITED(status)) << "the copy ended by signal " << WTERMSIG(status);
  // Exit status 1 means CopyDocument returned false in the child.
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The parent checks the file the child wrote before it closed and exited.
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 1}));

  const auto document = OpenWritten(copy);
  // The catalog is found through the copy's trailer root, not through a fixed number.
  const PdfObject catalog = FetchObject(*document, document->Table()->RootNumber());
  ASSERT_TRUE(catalog.IsDict());
  const PdfObject outlines = catalog.GetDict()->Lookup("Outlines");
  ASSERT_TRUE(outlines.IsDict());
  // Lookup resolves each reference, so the walk follows /Next through the copied objects and ends
  // when /Next is absent.
  PdfObject item = outlines.GetDict()->Lookup("First");
  // Every item's destination names source page 3, so each copied destination must name the copy's
  // first page.
  const std::int32_t page = document->Catalog()->PageRefAt(1).number;
  int count = 0;
  std::string last;
  while (item.IsDict()) {
    ++count;
    const PdfObject title = item.GetDict()->Lookup("Title");
    ASSERT_TRUE(title.IsString()) << "item " << count;
    last = Text(title);
    const PdfObject dest = item.GetDict()->Lookup("Dest");
    ASSERT_TRUE(dest.IsArray() && dest.GetArray()->Count() > 0) << "item " << count;
    const PdfObject target = dest.GetArray()->GetRaw(0);
    ASSERT_TRUE(target.IsRef()) << "item " << count;
    ASSERT_EQ(target.GetRefNum(), page) << "item " << count;
    item = item.GetDict()->Lookup("Next");
  }
  // The count and the last title, "Item 49999", together show the chain was neither cut short nor
  // reordered.
  EXPECT_EQ(count, kItems);
  EXPECT_EQ(last, "Item " + std::to_string(kItems - 1));
}

// Three pages using one font: the font is written once, with the first
// page; a link on page 1 to page 3 and an outline item on page 2 name the
// copied pages.
TEST_F(CopierTest, SharedObjectsAreWrittenOnceAndReferencesToPagesResolve) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // The font 7 is handed down from the root node's /Resources. Link 8 on page 1 (object 3) points
  // to page 3 (object 5), and outline item 10 points to page 2 (object 4).
  const std::string source = folder.Write(
      "source.pdf",
      AssemblePdf({"<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>",
                   "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] /MediaBox [0 0 200 200] "
                   "/Resources << /Font << /F1 7 0 R >> >> >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Annots [8 0 R] >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>",
                   StreamObject("", "BT /F1 24 Tf 20 100 Td (page) Tj ET"),
                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                   "<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest [5 0 R /Fit] >>",
                   "<< /First 10 0 R /Last 10 0 R /Count 1 >>",
                   "<< /Title (Second) /Parent 9 0 R /Dest [4 0 R /Fit] >>"}));
  const std::string copy = (folder / "copy.pdf").string();
  ASSERT_TRUE(CopyDocument(source, nullptr, copy));
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 3}));
  const std::string bytes = ReadFile(copy);
  // The first and the last occurrence of "/BaseFont" in the file coincide, so the font
  // dictionary's text is written once.
  EXPECT_EQ(bytes.find("/BaseFont"), bytes.rfind("/BaseFont"));
  const auto document = OpenWritten(copy);
  std::vector<std::int32_t> fonts;
  for (std::int32_t page = 1; page <= 3; ++page) {
    // Each copied page is read for its own /Resources, and each names font F1 by reference.
    const PdfObject resources = PageObject(*document, page).GetDict()->Lookup("Resources");
    fonts.push_back(resources.GetDict()->Lookup("Font").GetDict()->LookupRaw("F1").GetRefNum());
  }
  // All three pages name one copied font object.
  EXPECT_EQ(fonts[0], fonts[1]);
  EXPECT_EQ(fonts[0], fonts[2]);
  // The link dictionary is read through the copied page's /Annots, and its destination must name
  // the copy's third page.
  const PdfObject link = PageObject(*document, 1).GetDict()->Lookup("Annots").GetArray()->Get(0);
  EXPECT_EQ(link.GetDict()->Lookup("Dest").GetArray()->GetRaw(0).GetRefNum(),
            document->Catalog()->PageRefAt(3).number);
  const PdfObject catalog = FetchObject(*document, document->Table()->RootNumber());
  const PdfObject item = catalog.GetDict()->Lookup("Outlines").GetDict()->Lookup("First");
  EXPECT_EQ(item.GetDict()->Lookup("Dest").GetArray()->GetRaw(0).GetRefNum(),
            document->Catalog()->PageRefAt(2).number);
}

// The written /Length is the length of the body as written: an AES body is
// its vector and its padded cipher text, (n / 16 + 2) * 16 bytes; an
// indirect /Length stays indirect and holds that length.
TEST_F(CopierTest, LengthsOfAesBodies) {
  // 100 and 96 bytes. For AES, (100 / 16 + 2) * 16 = (6 + 2) * 16 = 128, and 96 gives (6 + 2) * 16
  // = 128 too, the whole last block being padding.
  const std::string hundred(100, '%');
  const std::string ninetySix(96, '%');
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // Stream 4 has a direct /Length of 100. Stream 5 takes its /Length from object 6, which holds
  // the integer 96.
  const std::string source = folder.Write(
      "source.pdf",
      AssemblePdf(
          {kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [4 0 R 5 0 R] >>",
           StreamObject("", hundred), "<< /Length 6 0 R >>\nstream\n" + ninetySix + "\nendstream",
           "96"}));
  struct Case {
    std::int32_t crypt;
    std::int32_t direct;
    std::int32_t indirect;
  };
  // Without encryption, and with RC4, which keeps the body's size, the lengths stay 100 and 96.
  // With AES both become 128.
  for (const Case& c : {Case{kWriterCryptNone, 100, 96}, Case{kWriterCryptAes128, 128, 128},
                        Case{kWriterCryptRc4, 100, 96}}) {
    SCOPED_TRACE(c.crypt);
    const std::string copy = (folder / "copy.pdf").string();
    ASSERT_TRUE(CopyDocument(source, nullptr, copy, c.crypt));
    const char* password = c.crypt != kWriterCryptNone ? "user" : nullptr;
    ASSERT_TRUE(CheckWrittenPdf(copy, {.password = password, .pages = 1}));
    const auto document = OpenWritten(copy, password);
    const PdfObject contents = PageObject(*document, 1).GetDict()->Lookup("Contents");
    const PdfObject first = contents.GetArray()->Get(0);
    const PdfObject second = contents.GetArray()->Get(1);
    // LookupRaw reads the length as written, without resolving anything.
    EXPECT_EQ(first.GetStream()->GetStreamDict()->LookupRaw("Length").GetInt(), c.direct);
    const PdfObject length = second.GetStream()->GetStreamDict()->LookupRaw("Length");
    // The indirect /Length must still be a reference, and the object it names holds the new
    // length.
    ASSERT_TRUE(length.IsRef());
    EXPECT_EQ(FetchObject(*document, length.GetRefNum()).GetInt(), c.indirect);
    // After decryption both bodies must give back the source's bytes.
    EXPECT_EQ(Decoded(first), hundred);
    EXPECT_EQ(Decoded(second), ninetySix);
  }
}

// Options 303 (widgets) and 307 (other annotations): /Annots keeps every
// element, but only those the options name are copied; the others name
// nothing in the copy. An element that is no dictionary is no widget.
TEST_F(CopierTest, AnnotationsAreCopiedByKind) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // /Annots is the indirect array 7 naming the widget 4, the link 5 and object 6, which is the
  // integer 12.
  const std::string source = folder.Write(
      "source.pdf",
      AssemblePdf(
          {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
           "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots 7 0 R >>",
           "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [0 0 20 20] /P 3 0 R >>",
           "<< /Type /Annot /Subtype /Link /Rect [30 30 60 60] /Border [0 0 0] >>", "12",
           "[4 0 R 5 0 R 6 0 R]"}));
  // widgets and others are the two options. copied says which of the three elements must resolve
  // to something in the copy.
  struct Case {
    std::int32_t widgets;
    std::int32_t others;
    std::array<bool, 3> copied;
  };
  // With only widgets, just element 0. With only others, the link and the integer, since an
  // element that is no dictionary counts as another annotation. With neither, no /Annots at all.
  for (const Case& c : {Case{1, 1, {true, true, true}}, Case{1, 0, {true, false, false}},
                        Case{0, 1, {false, true, true}}, Case{0, 0, {false, false, false}}}) {
    SCOPED_TRACE(std::to_string(c.widgets) + std::to_string(c.others));
    const std::string copy = (folder / "copy.pdf").string();
    // The source is reopened and a new file opened on ctx for each case, so no copy state carries
    // from one case to the next.
    const auto document = OpenWritten(source);
    ASSERT_EQ(pdfw_open_file(ctx, copy.c_str()), 1);
    // Only these two options are set in this test.
    pdfw_set_catalog_copy(ctx, kCopyAcroForm, c.widgets != 0);
    pdfw_set_catalog_copy(ctx, kCopyPageAnnotations, c.others != 0);
    ASSERT_EQ(pdfw_copy_object_graph(*document, ctx, 1), 1);
    ASSERT_EQ(pdfw_copy_catalog_graph(*document, ctx), 1);
    ASSERT_EQ(pdfw_close(ctx), 1);
    ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 1}));
    const auto copied = OpenWritten(copy);
    const PdfObject annots = PageObject(*copied, 1).GetDict()->Lookup("Annots");
    // The copied page has an /Annots array only when at least one of the options is on.
    ASSERT_EQ(annots.IsArray(), c.widgets || c.others);
    if (!annots.IsArray()) continue;
    // The array keeps all three slots even when some are not copied.
    ASSERT_EQ(annots.GetArray()->Count(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
      // Get resolves the element, so an element that was not copied reads as null.
      EXPECT_EQ(!annots.GetArray()->Get(i).IsNull(), c.copied[static_cast<std::size_t>(i)]) << i;
    }
  }
}

// The catalog template keeps the source's entries in their order after
// the new /Pages entry; entries whose option is off still name their
// object, which is not written.
TEST_F(CopierTest, TheCatalogKeepsItsEntriesAndLeavesOutWhatIsNotTaken) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // The source's catalog lists /Type, /Lang, /Outlines, /Pages and /PageLayout, in that order.
  // Object 4 is the outline root.
  const std::string source = folder.Write(
      "source.pdf",
      AssemblePdf({"<< /Type /Catalog /Lang (de) /Outlines 4 0 R /Pages 2 0 R /PageLayout "
                   "/TwoColumnLeft >>",
                   "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", "<< /Count 0 >>"}));
  const std::string copy = (folder / "copy.pdf").string();
  const auto document = OpenWritten(source);
  ASSERT_EQ(pdfw_open_file(ctx, copy.c_str()), 1);
  // No catalog option is set here, so the copy writes only what these calls take.
  ASSERT_EQ(pdfw_copy_object_graph(*document, ctx, 1), 1);
  ASSERT_EQ(pdfw_copy_catalog_graph(*document, ctx), 1);
  // The template is read before close, while ctx still holds it.
  ASSERT_TRUE(pdfw_catalog_template(ctx).has_value());
  const std::int32_t catalogNumber = pdfw_catalog_template(ctx)->objectNumber;
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 1}));
  const std::string bytes = ReadFile(copy);
  // The catalog is found by its exact written form, "N 0 obj << /Pages ", which puts the new
  // /Pages entry first.
  const std::size_t at = bytes.find(std::to_string(catalogNumber) + " 0 obj << /Pages ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = bytes.find("endobj", at);
  // The text runs from the object header to its "endobj".
  const std::string text = bytes.substr(at, end - at);
  // The remaining source entries keep their source order after /Pages.
  EXPECT_LT(text.find("/Type /Catalog"), text.find("/Lang (de)"));
  EXPECT_LT(text.find("/Lang (de)"), text.find("/Outlines"));
  EXPECT_LT(text.find("/Outlines"), text.find("/PageLayout /TwoColumnLeft"));
  const auto copied = OpenWritten(copy);
  const PdfObject catalog = FetchObject(*copied, copied->Table()->RootNumber());
  // /Outlines still names an object, but that object was never written, so it resolves to null.
  EXPECT_TRUE(catalog.GetDict()->LookupRaw("Outlines").IsRef());
  EXPECT_TRUE(catalog.GetDict()->Lookup("Outlines").IsNull());
}

// A page without a media box of its own takes the nearest /MediaBox up
// its /Parent chain, climbing at most kMaxInheritedLevels nodes; beyond
// that, the box the reader found for the page.
TEST_F(CopierTest, TheInheritedBoxIsSoughtAlongABoundedParentChain) {
  // One level below the bound and one level above it.
  for (const std::int32_t levels : {kMaxInheritedLevels - 1, kMaxInheritedLevels + 1}) {
    SCOPED_TRACE(levels);
    // 1 catalog, 2 the tree's root, 3 the page, 4.. the page's chain of parents.
    std::vector<std::string> objects = {kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                        "<< /Type /Page /Parent 4 0 R >>"};
    // For levels = 3, object 4 names 5 as its parent, 5 names 6, and 6 holds the media box. The
    // page climbs 3 nodes to reach the box.
    for (std::int32_t i = 0; i < levels; ++i) {
      const std::int32_t number = 4 + i;
      objects.push_back(i + 1 < levels
                            ? "<< /Type /Pages /Parent " + std::to_string(number + 1) + " 0 R >>"
                            : "<< /Type /Pages /MediaBox [0 0 222 333] >>");
    }
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string source = folder.Write("source.pdf", AssemblePdf(objects));
    const std::string copy = (folder / "copy.pdf").string();
    ASSERT_TRUE(CopyDocument(source, nullptr, copy));
    ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 1}));
    const auto copied = OpenWritten(copy);
    // Below the bound the inherited box is found. Above it, the copy holds the box the reader
    // found for the page.
    const PdfBox expected =
        levels < kMaxInheritedLevels ? PdfBox{0, 0, 222, 333} : PdfBox{0, 0, 612, 792};
    EXPECT_EQ(copied->Catalog()->PageAt(1)->Attributes().media_box, expected);
  }
  // A chain that loops ends all the same.
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // Objects 4 and 5 name each other as /Parent and no node gives a media box. The copy must still
  // end and pass the check.
  const std::string source = folder.Write(
      "loop.pdf",
      AssemblePdf({kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                   "<< /Type /Page /Parent 4 0 R >>", "<< /Type /Pages /Parent 5 0 R >>",
                   "<< /Type /Pages /Parent 4 0 R >>"}));
  const std::string copy = (folder / "copy.pdf").string();
  ASSERT_TRUE(CopyDocument(source, nullptr, copy));
  EXPECT_TRUE(CheckWrittenPdf(copy, {.pages = 1}));
}

// Pages under one node take what it hands down from the first of them;
// pages under another node take their own, and a crop box of a page's own
// cuts the media box it inherits.
TEST_F(CopierTest, SiblingsShareWhatTheirNodeHandsDown) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // 2 root, 3 and 4 nodes with their own box and resources, 5..8 pages, 9
  // and 10 fonts; page 6 has a crop box and no media box.
  const std::string source = folder.Write(
      "source.pdf",
      AssemblePdf(
          {kCatalog, "<< /Type /Pages /Count 4 /Kids [3 0 R 4 0 R] >>",
           "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [5 0 R 6 0 R] /MediaBox [0 0 200 300] "
           "/Resources << /Font << /F 9 0 R >> >> >>",
           "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [7 0 R 8 0 R] /MediaBox [0 0 400 500] "
           "/Resources << /Font << /F 10 0 R >> >> >>",
           "<< /Type /Page /Parent 3 0 R >>",
           "<< /Type /Page /Parent 3 0 R /CropBox [10 10 100 100] >>",
           "<< /Type /Page /Parent 4 0 R >>", "<< /Type /Page /Parent 4 0 R >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
           "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
  const std::string copy = (folder / "copy.pdf").string();
  ASSERT_TRUE(CopyDocument(source, nullptr, copy));
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 4}));
  const auto copied = OpenWritten(copy);
  // Pages 1 and 2 hang under node 3, with a 200 by 300 box and Helvetica. Pages 3 and 4 hang under
  // node 4, with a 400 by 500 box and Courier.
  const PdfBox boxes[] = {{0, 0, 200, 300}, {0, 0, 200, 300}, {0, 0, 400, 500}, {0, 0, 400, 500}};
  // Only page 2 has a crop box of its own. The other pages' crop boxes equal their media boxes.
  const PdfBox crops[] = {{0, 0, 200, 300}, {10, 10, 100, 100}, {0, 0, 400, 500}, {0, 0, 400, 500}};
  const char* fonts[] = {"Helvetica", "Helvetica", "Courier", "Courier"};
  for (std::int32_t page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    // Attributes are read from the copy, so they show what the copied pages carry.
    const PageAttributes& attributes = copied->Catalog()->PageAt(page)->Attributes();
    EXPECT_EQ(attributes.media_box, boxes[page - 1]);
    EXPECT_EQ(attributes.crop_box, crops[page - 1]);
    // The font F is found through each page's own resources.
    const PdfObject font = attributes.resources.GetDict()->Lookup("Font").GetDict()->Lookup("F");
    ASSERT_TRUE(font.IsDict());
    EXPECT_STREQ(font.GetDict()->Lookup("BaseFont").GetName(), fonts[page - 1]);
  }
}

// What a page inherits from the nodes above it is written into the copied
// page, which hangs under nodes that hand down nothing: its media box from
// the nearest /MediaBox (a crop box, its own or inherited, only cuts it), its
// crop box, rotation and resources. Only where no node gives a media box
// does the nearest crop box stand for it.
TEST_F(CopierTest, APageKeepsWhatItInherits) {
  struct Case {
    const char* name;
    const char* page;         // the page's own entries
    const char* parent;       // its node's
    const char* grandparent;  // the root's
    PdfBox media;
    PdfBox crop;
    std::int32_t rotation;
  };
  // Traced: in "media box nearer than the crop box", the node's 300 by 400 box wins over the
  // root's 612 by 792, while the crop box still comes from the root. In "no media box anywhere",
  // the page's crop box [10 20 100 200] serves as both boxes.
  const Case cases[] = {
      {"own crop box", "/CropBox [10 20 100 200]", "/MediaBox [0 0 600 800]", "", {0, 0, 600, 800},
       {10, 20, 100, 200}, 0},
      {"crop box from the node, media box from the root", "", "/CropBox [0 0 595 842]",
       "/MediaBox [0 0 612 900]", {0, 0, 612, 900}, {0, 0, 595, 842}, 0},
      {"media box nearer than the crop box", "", "/MediaBox [0 0 300 400]",
       "/CropBox [5 5 50 50] /MediaBox [0 0 612 792]", {0, 0, 300, 400}, {5, 5, 50, 50}, 0},
      {"rotation and crop box from the root", "/MediaBox [0 0 500 500]", "",
       "/Rotate 90 /CropBox [0 0 250 500]", {0, 0, 500, 500}, {0, 0, 250, 500}, 90},
      {"own rotation over the node's", "/Rotate 180", "/Rotate 90 /MediaBox [0 0 200 200]", "",
       {0, 0, 200, 200}, {0, 0, 200, 200}, 180},
      {"no media box anywhere", "/CropBox [10 20 100 200]", "", "", {10, 20, 100, 200},
       {10, 20, 100, 200}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    // Object 2 is the root, with the grandparent entries and the only /Resources. Object 3 is the
    // node, with the parent entries. Object 4 is the page and object 5 the font, so the resources
    // come from two levels up.
    const std::string source = folder.Write(
        "source.pdf",
        AssemblePdf({kCatalog,
                     std::string("<< /Type /Pages /Count 1 /Kids [3 0 R] ") + c.grandparent +
                         " /Resources << /Font << /F 5 0 R >> >> >>",
                     std::string("<< /Type /Pages /Parent 2 0 R /Count 1 /Kids [4 0 R] ") +
                         c.parent + " >>",
                     std::string("<< /Type /Page /Parent 3 0 R ") + c.page + " >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    const std::string copy = (folder / "copy.pdf").string();
    ASSERT_TRUE(CopyDocument(source, nullptr, copy));
    ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 1}));
    const auto copied = OpenWritten(copy);
    const PdfObject page = PageObject(*copied, 1);
    ASSERT_TRUE(page.IsDict());
    // The page dictionary itself must hold /MediaBox and /Resources, not just receive them through
    // the copy's tree.
    EXPECT_TRUE(page.GetDict()->Lookup("MediaBox").IsArray());
    EXPECT_TRUE(page.GetDict()->Lookup("Resources").IsDict());
    const PageAttributes& attributes = copied->Catalog()->PageAt(1)->Attributes();
    EXPECT_EQ(attributes.media_box, c.media);
    EXPECT_EQ(attributes.crop_box, c.crop);
    // A /Rotate of the page's own wins over its node's, and otherwise the nearest one above is
    // taken.
    EXPECT_EQ(attributes.rotation, c.rotation);
    ASSERT_TRUE(attributes.resources.IsDict());
    const PdfObject font = attributes.resources.GetDict()->Lookup("Font");
    ASSERT_TRUE(font.IsDict());
    EXPECT_TRUE(font.GetDict()->Lookup("F").IsDict());
  }
}

// References outside the source's table, objects that name themselves and
// streams the reader cannot read: the copy ends, stays sound, and the map
// of source numbers never outgrows the source's table.
TEST_F(CopierTest, HostileReferencesAndUnreadableStreams) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // The page names 999999 and 2147483647, the largest 32-bit int, both past the seven objects; the
  // number 0; the dictionary 5, which names itself and the page; and two streams with a /Length
  // that is no number or that runs past the end.
  const std::string source = folder.Write(
      "source.pdf",
      AssemblePdf({kCatalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Far 999999 0 R /Farther "
                   "2147483647 0 R /Zero 0 0 R /Self 5 0 R /Contents 4 0 R /Extra [6 0 R 7 0 R] >>",
                   StreamObject("", "0 0 m 100 100 l S"), "<< /Me 5 0 R /Page 3 0 R >>",
                   "<< /Length /Wrong >>\nstream\nabc\nendstream",
                   "<< /Length 99999 >>\nstream\nxyz\nendstream"}));
  const std::string copy = (folder / "copy.pdf").string();
  const auto document = OpenWritten(source);
  ASSERT_EQ(pdfw_open_file(ctx, copy.c_str()), 1);
  {
    // The Reports object lives only across the copy call.
    Reports reports;
    ASSERT_EQ(pdfw_copy_object_graph(*document, ctx, 1), 1);
  }
  // Numbers past the source's table get no entry in the map. With seven objects the source table's
  // size is 8.
  EXPECT_LE(pdfw_copy_source(ctx, 1).map.size(),
            static_cast<std::size_t>(document->Table()->Size()));
  ASSERT_EQ(pdfw_close(ctx), 1);
  EXPECT_TRUE(CheckWrittenPdf(copy, {.pages = 1, .readerReportsAllowed = true}));
  const auto copied = OpenWritten(copy);
  const PdfObject page = PageObject(*copied, 1);
  // References past the source's table resolve to null in the copy.
  EXPECT_TRUE(page.GetDict()->Lookup("Far").IsNull());
  EXPECT_TRUE(page.GetDict()->Lookup("Farther").IsNull());
  const PdfObject self = page.GetDict()->Lookup("Self");
  // Object 5 names itself in the source. In the copy, /Me and the page's /Self name the same new
  // number, so the cycle is kept rather than copied endlessly.
  EXPECT_EQ(self.GetDict()->LookupRaw("Me").GetRefNum(),
            page.GetDict()->LookupRaw("Self").GetRefNum());
  // A page referred to from inside an object copied with it maps to the copy's page.
  EXPECT_EQ(self.GetDict()->LookupRaw("Page").GetRefNum(), copied->Catalog()->PageRefAt(1).number);
  // Streams whose /Length is no number or runs past the file's end hold
  // what the reader found for them.
  const PdfObject extra = page.GetDict()->Lookup("Extra");
  // The stream whose /Length is a name keeps the three bytes the reader found.
  EXPECT_EQ(Decoded(extra.GetArray()->Get(0)), "abc");
  // The stream whose /Length runs past the end is only required to still be a stream.
  EXPECT_TRUE(extra.GetArray()->Get(1).IsStream());
}

TEST_F(CopierTest, APageCopiedTwiceBecomesTwoPages) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string copy = (folder / "copy.pdf").string();
  // minimal.pdf is the source for this test.
  const auto document = OpenWritten(Fixture("pdf/minimal.pdf"));
  ASSERT_EQ(pdfw_open_file(ctx, copy.c_str()), 1);
  // The same source page copied twice gives two page objects.
  ASSERT_EQ(pdfw_copy_object_graph(*document, ctx, 1), 1);
  ASSERT_EQ(pdfw_copy_object_graph(*document, ctx, 1), 1);
  // Page 2 is asked for and returns 0, and the copy's page count shows it added no page.
  EXPECT_EQ(pdfw_copy_object_graph(*document, ctx, 2), 0);
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 2}));
  const auto copied = OpenWritten(copy);
  EXPECT_NE(copied->Catalog()->PageRefAt(1).number, copied->Catalog()->PageRefAt(2).number);
  // Both copies share the one copied contents stream.
  EXPECT_EQ(PageObject(*copied, 1).GetDict()->LookupRaw("Contents").GetRefNum(),
            PageObject(*copied, 2).GetDict()->LookupRaw("Contents").GetRefNum());
}

// A new page linking to page 2 before there is one; the page copied next
// takes that place and the link reaches it.
TEST_F(CopierTest, ACopiedPageTakesThePlaceALinkNamedAlready) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string copy = (folder / "copy.pdf").string();
  const auto document = OpenWritten(Fixture("pdf/minimal.pdf"));
  ASSERT_EQ(pdfw_open_file(ctx, copy.c_str()), 1);
  // A page of the writer's own, drawn before any copy, is page 1.
  pdfw_begin_page(ctx, 200, 200, 0);
  // The link's target, page 2, does not exist yet when the link is added.
  pdfw_add_locallink(ctx, 0, 0, 50, 50, 2, nullptr);
  pdfw_end_page(ctx);
  // The copied page becomes page 2.
  ASSERT_EQ(pdfw_copy_object_graph(*document, ctx, 1), 1);
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(copy, {.pages = 2}));
  const auto copied = OpenWritten(copy);
  const PdfObject link = PageObject(*copied, 1).GetDict()->Lookup("Annots").GetArray()->Get(0);
  // The link's destination names the copied page's object.
  EXPECT_EQ(link.GetDict()->Lookup("Dest").GetArray()->GetRaw(0).GetRefNum(),
            copied->Catalog()->PageRefAt(2).number);
}

// Metadata stored in clear (EncryptMetadata false) is read as stored and
// copied so: into a plain copy as it is, into an encrypted one encrypted
// like every other stream.
TEST_F(CopierTest, MetadataInClearIsCopiedAsStored) {
  // Reads the decoded /Metadata stream of the document's root catalog.
  auto metadata = [](const PdfDocument& document) {
    const PdfObject catalog = FetchObject(document, document.Table()->RootNumber());
    return Decoded(catalog.GetDict()->Lookup("Metadata"));
  };
  for (const char* file :
       {"encrypted/aes-128-plain-metadata.pdf", "encrypted/rc4-128-v4-plain-metadata.pdf"}) {
    const auto source = OpenWritten(Fixture(file), "user");
    const std::string expected = metadata(*source);
    // The source's metadata must be readable XMP before the copies are judged against it.
    ASSERT_NE(expected.find("xmpmeta"), std::string::npos) << expected;
    // Each file is copied once plain and once with AES, four copies in all.
    for (const std::int32_t crypt : {kWriterCryptNone, kWriterCryptAes128}) {
      SCOPED_TRACE(std::string(file) + " " + std::to_string(crypt));
      const TempFolder folder(TempFolder::Keep::kOnFailure);
      const std::string copy = (folder / "copy.pdf").string();
      // CopyDocument opens its own reader on the source.
      ASSERT_TRUE(CopyDocument(Fixture(file), "user", copy, crypt));
      const char* password = crypt != kWriterCryptNone ? "user" : nullptr;
      ASSERT_TRUE(CheckWrittenPdf(copy, {.password = password, .pages = 1}));
      EXPECT_EQ(metadata(*OpenWritten(copy, password)), expected);
    }
  }
}

TEST_F(CopierTest, SourcesAreRegisteredByName) {
  // The file is opened with an empty path.
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  // The first name registered gets 1.
  const std::int32_t first = pdfw_register_source(ctx, "a.pdf", 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(pdfw_register_source(ctx, "b.pdf", 0), 2);
  // The same name with the same second argument returns its first number.
  EXPECT_EQ(pdfw_register_source(ctx, "a.pdf", 0), first);
  // Names are compared case by case, so "A.pdf" is a new source, number 3.
  EXPECT_EQ(pdfw_register_source(ctx, "A.pdf", 0), 3);
  // The same name with another second argument is a new source, number 4.
  EXPECT_EQ(pdfw_register_source(ctx, "a.pdf", 1), 4);
  // Object numbers mapped from here on belong to source 1.
  testing::CopyFromSource(ctx, first);
  bool before = true;
  // The first mapping of 17 with generation 3 reports through before that no mapping existed.
  const auto mapped = pdfw_map_object_number(ctx, 17, 3, &before);
  EXPECT_FALSE(before);
  EXPECT_EQ(mapped.second, 0);  // copies get generation 0
  // Mapping the same pair again returns the same pair and sets before to true.
  EXPECT_EQ(pdfw_map_object_number(ctx, 17, 3, &before), mapped);
  EXPECT_TRUE(before);
  // Each source has its own map, so 17 from source 2 gets another new number.
  testing::CopyFromSource(ctx, 2);
  EXPECT_NE(pdfw_map_object_number(ctx, 17, 0, &before).first, mapped.first);
  EXPECT_FALSE(before);
}

// Damaged sources: the copy holds what the reader found, in a sound file.
TEST_F(CopierTest, DamagedSourcesCopyIntoSoundFiles) {
  // Loops in the page tree, a hostile outline, wrong or missing counts, a free first row, no
  // startxref, a cycle of /Prev, and shifted offsets.
  const char* const files[] = {"pdf/page-tree-loop.pdf", "pdf/hostile-outline.pdf",
                               "pdf/bogus-count.pdf",    "pdf/missing-count.pdf",
                               "pdf/free-first-row.pdf", "pdf/no-startxref.pdf",
                               "pdf/prev-cycle.pdf",     "qpdf/damaged-qdf-shifted.pdf"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    const std::string copy = (folder / "copy.pdf").string();
    {
      Reports reports;  // the reader's reports on the damage
      ASSERT_TRUE(CopyDocument(Fixture(file), nullptr, copy));
    }
    const auto original = OpenWritten(Fixture(file));
    // The copy must hold as many pages as the reader finds in the damaged source. qpdf warnings
    // and reader reports are allowed.
    EXPECT_TRUE(CheckWrittenPdf(copy, {.pages = original->PageCount(),
                                       .qpdfWarningsAllowed = true,
                                       .readerReportsAllowed = true}));
    // What qpdf may still warn about lies inside the content the reader
    // found, never in the file's structure.
    int status = -1;
    // The output of qpdf --check must mention neither "xref" nor "reconstruct", so the table and
    // offsets of the copy are whole.
    const std::string check = RunCommand("qpdf --check '" + copy + "'", &status);
    EXPECT_EQ(check.find("xref"), std::string::npos) << check;
    EXPECT_EQ(check.find("reconstruct"), std::string::npos) << check;
  }
}

// Stream bodies are the bytes the reader found, whatever /Length says: the
// copy of a stream whose /Length is short or long holds what our reader
// reads from the source, under a /Length that fits it.
TEST_F(CopierTest, BodiesAreWhatTheReaderFound) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string copy = (folder / "copy.pdf").string();
  {
    Reports reports;
    // The Reports object lives only across this copy.
    ASSERT_TRUE(CopyDocument(Fixture("pdf/wrong-length.pdf"), nullptr, copy));
  }
  const auto source = OpenWritten(Fixture("pdf/wrong-length.pdf"));
  const auto copied = OpenWritten(copy);
  ASSERT_TRUE(copied->Ok());
  // Collects every part of page 1's contents by resolving the contents against the document's own
  // table. The contents must be an array.
  auto decoded = [](const PdfDocument& document) {
    std::vector<std::string> parts;
    const PdfObject contents =
        document.Catalog()->PageAt(1)->Contents().Resolve(document.Table(), 0);
    for (std::int32_t i = 0; i < contents.GetArray()->Count(); ++i) {
      const PdfObject part = contents.GetArray()->Get(i);
      // A part that is no stream is recorded as "not a stream", so positions and counts are
      // compared as well as bytes.
      if (!part.IsStream()) {
        parts.push_back("not a stream");
        continue;
      }
      DataStream& stream = *part.GetStream();
      std::string bytes;
      // Each part is read from its start.
      stream.Reset();
      for (int c; (c = stream.GetChar()) >= 0;) bytes += static_cast<char>(c);
      parts.push_back(bytes);
    }
    return parts;
  };
  // The copy's parts must match what the reader finds in the source, part by part.
  EXPECT_EQ(decoded(*copied), decoded(*source));
  // qpdf finds the file itself sound: nothing to reconstruct.
  int status = -1;
  const std::string check = RunCommand("qpdf --check '" + copy + "'", &status);
  // The copy's own structure must need no reconstruction, whatever /Length the source gave.
  EXPECT_EQ(check.find("reconstruct"), std::string::npos) << check;
}

}  // namespace
}  // namespace tv
