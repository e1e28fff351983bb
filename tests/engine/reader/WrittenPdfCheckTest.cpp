// The check that every PDF a test writes must pass: it passes sound files
// and fails on each kind of fault, whichever of its three readers (ours,
// qpdf, mutool) is the one to see it.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

std::string Fixture(const char* name) { return std::string(TV_FIXTURES_DIR) + "/" + name; }

constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
constexpr const char* kPages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
constexpr const char* kPage =
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";

TEST(WrittenPdfCheckTest, SoundFilesPass) {
  EXPECT_TRUE(CheckWrittenPdf(Fixture("pdf/minimal.pdf")));
  EXPECT_TRUE(CheckWrittenPdf(Fixture("pdf/minimal.pdf"), {.pages = 1}));
  EXPECT_TRUE(CheckWrittenPdf(Fixture("pdf/three-pages.pdf"), {.pages = 3}));
  EXPECT_TRUE(CheckWrittenPdf(Fixture("encrypted/rc4-128.pdf"), {.password = "user"}));
  EXPECT_TRUE(CheckWrittenPdf(Fixture("encrypted/aes-128.pdf"), {.password = "owner"}));
}

TEST(WrittenPdfCheckTest, FaultsFail) {
  const test::TempFolder folder;
  struct Case {
    const char* what;
    std::string path;
    WrittenPdfExpectations expect;
  };
  const Case cases[] = {
      {"no file", Fixture("pdf/no-such-file.pdf"), {}},
      {"not a PDF", folder.Write("text.pdf", "Dear reader,\nthis is a letter.\n"), {}},
      {"cut short", Fixture("pdf/truncated.pdf"), {}},
      {"cut short, damage allowed",
       Fixture("pdf/truncated.pdf"),
       {.qpdfWarningsAllowed = true, .readerReportsAllowed = true}},
      {"table offsets off by a line", Fixture("pdf/shifted-offsets.pdf"), {}},
      {"stream lengths wrong", Fixture("pdf/wrong-length.pdf"), {}},
      {"a page whose content is an integer", Fixture("pdf/bad-contents.pdf"), {}},
      // Only our reader counts the pages against what the test wrote.
      {"another page count", Fixture("pdf/minimal.pdf"), {.pages = 2}},
      {"encrypted, no password", Fixture("encrypted/rc4-128.pdf"), {}},
      {"encrypted, wrong password", Fixture("encrypted/rc4-128.pdf"), {.password = "guess"}},
      // Only qpdf reads every object: an unused object whose table row
      // points at nothing.
      {"an unused object not where the table says",
       [&] {
         std::string pdf =
             test::BuildPdf({kCatalog, kPages, kPage, "stream:0 0 m 9 9 l S", "(unused)"});
         const std::size_t row = pdf.rfind(" 00000 n\r\n");
         pdf.replace(row - 10, 10, "0000000001");
         return folder.Write("unused.pdf", pdf);
       }(),
       {}},
      // Only mutool runs the content: an operator no PDF has.
      {"an unknown content operator",
       folder.Write("operator.pdf",
                    test::BuildPdf({kCatalog, kPages, kPage, "stream:0 0 m 9 9 l S stamp"})),
       {}},
      // Flate data that ends before its last block (qpdf sees it).
      {"content whose flate data is cut",
       folder.Write("flate.pdf",
                    test::BuildPdf({kCatalog, kPages, kPage,
                                    "<< /Length 4 /Filter /FlateDecode >>\nstream\nx\x9c\x2b\x06"
                                    "\nendstream"})),
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(CheckWrittenPdf(c.path, c.expect)) << c.what;
  }
}

// Damage that qpdf and mutool recover from with a warning and our reader
// with a report passes only when the test allows both.
TEST(WrittenPdfCheckTest, AllowancesAdmitRecoveredDamage) {
  const char* const path = "pdf/shifted-offsets.pdf";
  EXPECT_FALSE(CheckWrittenPdf(Fixture(path), {.qpdfWarningsAllowed = true}));
  EXPECT_FALSE(CheckWrittenPdf(Fixture(path), {.readerReportsAllowed = true}));
  EXPECT_TRUE(
      CheckWrittenPdf(Fixture(path), {.qpdfWarningsAllowed = true, .readerReportsAllowed = true}));
}

}  // namespace
}  // namespace tv
