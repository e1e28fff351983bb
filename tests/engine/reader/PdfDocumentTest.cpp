#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/UnprivilegedUser.h"

namespace tv {
namespace {

using test::BuildPdf;
using test::OpenBytes;
using test::TempFolder;

// The messages reported while it lives.
class ReportLog {
 public:
  ReportLog()
      : observer_([this](const EngineErrorRecord& r) { messages_.emplace_back(r.message); }) {}
  bool Has(std::string_view message) const {
    for (const auto& m : messages_) {
      if (m == message) return true;
    }
    return false;
  }
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  std::vector<std::string> messages_;
  ScopedEngineErrorObserver observer_;
};

// The text of a page's content (a stream, or the first of an array).
std::string PageText(const PdfDocument& doc, std::int32_t n) {
  const PdfObject contents = doc.Catalog()->PageAt(n)->Contents().Resolve(doc.Table(), 0);
  if (contents.IsArray()) return test::StreamBytes(contents.GetArray()->Get(0));
  return test::StreamBytes(contents);
}

// A one-level tree of n pages, each with its own content stream.
std::string ManyPages(int count) {
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    const int page = 3 + 2 * i;
    kids += std::to_string(page) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) +
                     " 0 R >>");
    bodies.push_back("stream:BT (page " + std::to_string(i + 1) + ") Tj ET");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
              " /MediaBox [0 0 612 792] >>";
  return BuildPdf(bodies);
}

// ------------------------------------------------------------ real-world files

struct RealWorldCase {
  const char* file;
  const char* user_password;
  std::vector<const char*> page_labels;  // what each page's content shows, in order
  bool reconstructed;
};

const std::vector<const char*> kSixPages = {"(page 1)", "(page 2)", "(page 3)",
                                            "(page 4)", "(page 5)", "(page 6)"};

TEST(PdfDocumentTest, RealWorldFilesOpenWithTheirPagesInOrder) {
  std::vector<const char*> merged = kSixPages;
  for (const char* label :
       {"(page 1)", "(page 2 (inherits))", "(page 3)", "(page 1)", "(page 2)"}) {
    merged.push_back(label);
  }
  const RealWorldCase cases[] = {
      {"pdf/page-tree-levels.pdf", nullptr, kSixPages, false},
      {"pdf/three-pages.pdf", nullptr, {"(page 1)", "(page 2 (inherits))", "(page 3)"}, false},
      {"pdf/xref-stream.pdf", nullptr, {"(xref-stream)"}, false},
      {"pdf/hybrid.pdf", nullptr, {"(hybrid)"}, false},
      {"pdf/leading-garbage.pdf", nullptr, {"(leading-garbage)"}, false},
      {"pdf/shifted-offsets.pdf", nullptr, {"(shifted-offsets)"}, true},
      {"qpdf/linearized.pdf", nullptr, kSixPages, false},
      {"qpdf/objstm.pdf", nullptr, kSixPages, false},
      {"qpdf/qdf.pdf", nullptr, kSixPages, false},
      {"qpdf/merged.pdf", nullptr, merged, false},
      {"qpdf/split-2-4.pdf", nullptr, {"(page 2)", "(page 3)", "(page 4)"}, false},
      {"qpdf/encrypted-aes256.pdf", "user", kSixPages, false},
      {"qpdf/encrypted-rc4.pdf", "user", kSixPages, false},
      {"qpdf/damaged-qdf-shifted.pdf", nullptr, kSixPages, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto doc = test::OpenFixture(c.file, nullptr, c.user_password);
    ASSERT_TRUE(doc->Ok()) << doc->ErrorCode();
    EXPECT_EQ(doc->Table()->WasReconstructed(), c.reconstructed);
    ASSERT_EQ(doc->PageCount(), static_cast<std::int32_t>(c.page_labels.size()));
    for (std::int32_t n = 1; n <= doc->PageCount(); ++n) {
      const PageRef ref = doc->Catalog()->PageRefAt(n);
      const PdfObject page = test::Fetch(*doc, ref.number, ref.generation);
      ASSERT_TRUE(page.IsDict()) << n;
      EXPECT_TRUE(page.GetDict()->IsOfType("Page")) << n;
      EXPECT_TRUE(doc->IsPageObject(ref.number)) << n;
      EXPECT_NE(PageText(*doc, n).find(c.page_labels[static_cast<std::size_t>(n - 1)]),
                std::string::npos)
          << "page " << n << ": " << PageText(*doc, n);
    }
    EXPECT_FALSE(doc->IsPageObject(doc->Table()->RootNumber()));
    EXPECT_FALSE(doc->IsPageObject(-1));
    EXPECT_FALSE(doc->IsPageObject(doc->Table()->Last() + 2));
  }
}

TEST(PdfDocumentTest, EveryPageAndObjectOfManyObjectStreamsIsRead) {
  // Every page-tree node of this file lives in one of 31 object streams, and
  // consecutive nodes sit in different streams: walking the tree, or the
  // object numbers, changes stream at every step. Not one may be lost.
  const char* file = "pdf/objstm-3000-pages.pdf";
  int status = -1;
  const std::string counted =
      RunCommand("qpdf --show-npages '" + test::FixturePath(file) + "'", &status);
  ASSERT_EQ(status, 0) << counted;
  const std::int32_t qpdf_pages = std::stoi(counted);
  ASSERT_EQ(qpdf_pages, 3000);

  ReportLog log;
  const auto doc = test::OpenFixture(file);
  ASSERT_TRUE(doc->Ok()) << doc->ErrorCode();
  EXPECT_EQ(doc->PageCount(), qpdf_pages);
  for (std::int32_t n = 1; n <= doc->PageCount(); ++n) {
    const PageRef ref = doc->Catalog()->PageRefAt(n);
    const PdfObject page = test::Fetch(*doc, ref.number, ref.generation);
    ASSERT_TRUE(page.IsDict() && page.GetDict()->IsOfType("Page")) << "page " << n;
    EXPECT_TRUE(doc->IsPageObject(ref.number)) << "page " << n;
  }

  // A walk over every object number of a freshly opened copy.
  const auto walked = test::OpenFixture(file);
  ASSERT_TRUE(walked->Ok());
  const CrossRefTable& table = *walked->Table();
  std::int32_t objects = 0;
  for (std::int32_t number = 1; number <= table.Last(); ++number) {
    const CrossRefEntry entry = table.Entry(number);
    if (entry.kind == kEntryFree) continue;
    const std::int32_t generation = entry.kind == kEntryInFile ? entry.generation : 0;
    EXPECT_FALSE(table.Fetch(number, generation, 0).IsNull()) << "object " << number;
    ++objects;
  }
  EXPECT_EQ(objects, table.Last());
  EXPECT_TRUE(log.Messages().empty());
}

// ------------------------------------------------------------ unusual but readable files

// What the generated fixtures' content streams show.
std::string Shown(const std::string& label, int y = 100) {
  return "BT /F1 18 Tf 20 " + std::to_string(y) + " Td (" + label + ") Tj ET";
}

// The page count a tool gives (qpdf --show-npages, or the pages mutool
// lists); -1 when it fails.
std::int32_t ToolPageCount(const std::string& tool, const std::string& path,
                           const std::string& password) {
  int status = -1;
  const std::string quoted = "'" + path + "'";
  if (tool == "qpdf") {
    // Its warnings (exit 3) are left out of what it prints.
    const std::string out = RunCommand(
        "{ qpdf --show-npages --password='" + password + "' " + quoted + " 2>/dev/null; }",
        &status);
    return (status == 0 || status == 3) && !out.empty() &&
                   std::isdigit(static_cast<unsigned char>(out.front()))
               ? std::stoi(out)
               : -1;
  }
  const std::string out = RunCommand("mutool pages -p '" + password + "' " + quoted, &status);
  std::int32_t pages = 0;
  for (std::size_t at = out.find("<page "); at != std::string::npos;
       at = out.find("<page ", at + 1)) {
    ++pages;
  }
  return status == 0 ? pages : -1;
}

struct ReadableCase {
  const char* file;
  const char* owner;  // null: not given
  const char* user;
  int error;
  // Of each page: its reference ({-1, -1}: written inline) and its (first)
  // content stream, exactly.
  std::vector<PageRef> refs;
  std::vector<std::string> contents;
  // Objects and their decoded bytes.
  std::vector<std::pair<std::int32_t, std::string>> streams;
  // The Info title; null: not looked at.
  const char* title;
  bool owner_authenticated;
  // False where mutool refuses the file (the row says why) and only qpdf
  // is asked for the page count.
  bool mutool_reads = true;
};

TEST(PdfDocumentTest, UnusualButReadableFilesReadAsQpdfAndMutoolReadThem) {
  const PageRef inline_page{};
  const PageRef p3{3, 0};
  const PageRef p4{4, 0};
  std::string image;
  for (int byte = 100; byte < 133; ++byte) image.push_back(static_cast<char>(byte));
  // clang-format off
  const ReadableCase cases[] = {
      // Page tree.
      {"pdf/inline-page.pdf", nullptr, nullptr, kDocErrNone, {inline_page, p3},
       {Shown("page 1"), Shown("page 2")}, {}, nullptr, false},
      {"pdf/repeated-page.pdf", nullptr, nullptr, kDocErrNone, {p3, p4, p3},
       {Shown("page 1 and 3"), Shown("page 2"), Shown("page 1 and 3")}, {}, nullptr, false},
      {"pdf/swapped-entries.pdf", nullptr, nullptr, kDocErrNone, {p3, p4},
       {Shown("page 1"), Shown("page 2")}, {}, nullptr, false},
      {"pdf/objstm-wrong-index.pdf", nullptr, nullptr, kDocErrNone, {p3, p4},
       {Shown("page 1"), Shown("page 2")}, {}, nullptr, false},
      // Streams.
      {"pdf/stream-without-length.pdf", nullptr, nullptr, kDocErrNone, {p3},
       {Shown("no length")}, {{6, Shown("length of a missing object", 60)}}, nullptr, false},
      {"pdf/short-length.pdf", nullptr, nullptr, kDocErrNone, {p3},
       {"q 110 0 0 10 20 20 cm /Im1 Do Q"}, {{6, image}}, nullptr, false},
      {"pdf/aes-rebuilt.pdf", nullptr, nullptr, kDocErrNone, {p3},
       {Shown("aes-rebuilt")}, {}, "Secret title", false},
      // Encryption.
      {"pdf/crypt-filters-apart.pdf", nullptr, "user", kDocErrNone, {p3},
       {Shown("crypt-filters-apart")}, {}, "Secret title", false},
      {"pdf/crypt-filters-apart.pdf", "owner", nullptr, kDocErrNone, {p3},
       {Shown("crypt-filters-apart")}, {}, "Secret title", true},
      {"pdf/crypt-filters-apart.pdf", "wrong", "wrong", kDocErrEncrypted, {}, {}, {}, nullptr,
       false},
      {"pdf/short-user-entry.pdf", nullptr, "user", kDocErrNone, {p3},
       {Shown("short-user-entry")}, {}, "Secret title", false},
      {"pdf/short-user-entry.pdf", "owner", nullptr, kDocErrNone, {p3},
       {Shown("short-user-entry")}, {}, "Secret title", true},
      {"pdf/empty-owner.pdf", nullptr, nullptr, kDocErrNone, {p3},
       {Shown("empty-owner")}, {}, "Secret title", true},
      // Cross-reference streams with offsets wider than four bytes.
      {"pdf/xref-stream-5-byte-offsets.pdf", nullptr, nullptr, kDocErrNone, {p3},
       {Shown("xref-stream-5-byte-offsets")}, {}, nullptr, false},
      {"pdf/xref-stream-8-byte-offsets.pdf", nullptr, nullptr, kDocErrNone, {p3},
       {Shown("xref-stream-8-byte-offsets")}, {}, nullptr, false},
      // Stream data that starts or ends on its keyword's line (what each
      // peer gives is in StreamDataIsWhatQpdfAndMutoolRead).
      {"pdf/endstream-same-line.pdf", nullptr, nullptr, kDocErrNone, {{10, 0}},
       {Shown("keyword on the data's line") + " "}, {}, nullptr, false},
      {"pdf/stream-keyword-edges.pdf", nullptr, nullptr, kDocErrNone,
       {{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}},
       {Shown("cr alone"), Shown("blanks then lf"), Shown("blank then data"),
        "[] 0 d " + Shown("data right away"),
        Shown("misspelled keyword") + "\nendstrem\n(, and more) Tj",
        Shown("length runs into the next object")}, {}, nullptr, false},
      // A page 300 levels down.
      {"pdf/deep-page-tree.pdf", nullptr, nullptr, kDocErrNone, {p3},
       {Shown("deep-page-tree")}, {}, nullptr, false},
      // Encryption qpdf reads and mutool refuses: an AESV2 crypt filter
      // without /Length (mutool takes 40 bits), /Length 60 (mutool: "invalid
      // encryption key length"), O and U cut before a final zero byte
      // (mutool: "missing owner password").
      {"pdf/aesv2-without-length.pdf", nullptr, "user", kDocErrNone, {p3},
       {Shown("aesv2-without-length")}, {}, "Secret title", false, false},
      {"pdf/aesv2-without-length.pdf", "owner", nullptr, kDocErrNone, {p3},
       {Shown("aesv2-without-length")}, {}, "Secret title", true, false},
      {"pdf/rc4-length-60.pdf", nullptr, "user", kDocErrNone, {p3},
       {Shown("rc4-length-60")}, {}, "Secret title", false, false},
      {"pdf/rc4-length-60.pdf", "owner", nullptr, kDocErrNone, {p3},
       {Shown("rc4-length-60")}, {}, "Secret title", true, false},
      {"pdf/short-entries-r2.pdf", nullptr, "user", kDocErrNone, {p3},
       {Shown("short-entries-r2")}, {}, "Secret title", false, false},
      {"pdf/short-entries-r2.pdf", "owner 219", nullptr, kDocErrNone, {p3},
       {Shown("short-entries-r2")}, {}, "Secret title", true, false},
      // One password that is the user's and the owner's, given as the user
      // password: owner access, as qpdf tells.
      {"pdf/same-passwords.pdf", nullptr, "same", kDocErrNone, {p3},
       {Shown("same-passwords")}, {}, "Secret title", true},
      {"pdf/password-32-bytes.pdf", nullptr, "0123456789abcdefghijABCDEFGHIJ01", kDocErrNone, {p3},
       {Shown("password-32-bytes")}, {}, "Secret title", true},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.owner ? c.owner : "-") + "/" +
                 (c.user ? c.user : "-"));
    const auto doc = test::OpenFixture(c.file, c.owner, c.user);
    EXPECT_EQ(doc->ErrorCode(), c.error);
    if (c.error != kDocErrNone || !doc->Ok()) continue;
    const std::string password = c.owner ? c.owner : (c.user ? c.user : "");
    for (const char* tool : {"qpdf", "mutool"}) {
      const std::int32_t expected = c.mutool_reads || std::string(tool) == "qpdf"
                                        ? static_cast<std::int32_t>(c.refs.size())
                                        : -1;
      EXPECT_EQ(ToolPageCount(tool, test::FixturePath(c.file), password), expected) << tool;
    }
    EXPECT_EQ(doc->PageCount(), static_cast<std::int32_t>(c.refs.size()));
    for (std::int32_t n = 1; n <= std::min<std::int32_t>(doc->PageCount(), c.refs.size()); ++n) {
      const PageRef ref = doc->Catalog()->PageRefAt(n);
      EXPECT_EQ(ref, c.refs[static_cast<std::size_t>(n - 1)]) << "page " << n;
      EXPECT_EQ(doc->IsPageObject(ref.number), !ref.IsInline()) << "page " << n;
      EXPECT_TRUE(doc->Catalog()->PageDictAt(n).IsDict()) << "page " << n;
      EXPECT_EQ(PageText(*doc, n), c.contents[static_cast<std::size_t>(n - 1)]) << "page " << n;
    }
    for (const auto& [number, bytes] : c.streams) {
      EXPECT_EQ(test::StreamBytes(test::Fetch(*doc, number)), bytes) << "object " << number;
    }
    if (c.title != nullptr) {
      const PdfObject info = doc->Table()->Trailer().GetDict()->Lookup("Info");
      const PdfObject title = info.IsDict() ? info.GetDict()->Lookup("Title") : PdfObject();
      EXPECT_EQ(title.IsString() ? title.GetString()->View() : "<none>", c.title);
    }
    EXPECT_EQ(doc->Table()->IsOwnerAuthenticated(), c.owner_authenticated);
  }
}

// The decoded bytes of a stream object as a peer gives them (stderr, where
// they warn, left out).
std::string PeerStreamBytes(const std::string& tool, const std::string& file, std::int32_t number) {
  const std::string path = "'" + test::FixturePath(file) + "'";
  const std::string command =
      tool == "qpdf"
          ? "qpdf --show-object=" + std::to_string(number) + " --filtered-stream-data " + path
          : "mutool show -b " + path + " " + std::to_string(number);
  int status = -1;
  const std::string out = RunCommand("{ " + command + " 2>/dev/null; }", &status);
  // qpdf exits 3 when it had to recover the stream's length.
  return status == 0 || status == 3 ? out : "<" + tool + " failed>";
}

// Where qpdf and mutool agree, a stream's data is theirs; where they
// disagree, the row says which one we follow.
TEST(PdfDocumentTest, StreamDataIsWhatQpdfAndMutoolRead) {
  enum class Follow {
    kBoth,
    kQpdf,
    kMutool,
    // qpdf's end of the data, less the end of line before "endstream" that
    // mutool leaves out of every stream whose /Length is wrong (and so do
    // we, as in stream-without-length.pdf and short-length.pdf).
    kQpdfLessEndOfLine,
  };
  struct Case {
    const char* file;
    std::int32_t object;
    Follow follow;
    const char* why;
  };
  const Case cases[] = {
      {"pdf/endstream-same-line.pdf", 4, Follow::kBoth,
       "a /Length too short, \" endstream\" on the data's line: the data and the blank"},
      {"pdf/stream-keyword-edges.pdf", 20, Follow::kBoth, "stream, CR alone"},
      {"pdf/stream-keyword-edges.pdf", 21, Follow::kBoth, "stream, blanks, LF"},
      {"pdf/stream-keyword-edges.pdf", 22, Follow::kQpdf,
       "stream, a blank, the data: mutool starts a byte into the data"},
      {"pdf/stream-keyword-edges.pdf", 23, Follow::kQpdf,
       "the data right after the keyword: mutool starts a byte into it"},
      {"pdf/stream-keyword-edges.pdf", 24, Follow::kMutool,
       "a misspelled endstream: the data runs to the real one"},
      {"pdf/stream-keyword-edges.pdf", 25, Follow::kQpdfLessEndOfLine,
       "a /Length into the next object: mutool reads on past the keyword"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.object) + ": " + c.why);
    const std::string qpdf = PeerStreamBytes("qpdf", c.file, c.object);
    const std::string mutool = PeerStreamBytes("mutool", c.file, c.object);
    const auto doc = test::OpenFixture(c.file);
    ASSERT_TRUE(doc->Ok());
    const std::string ours = test::StreamBytes(test::Fetch(*doc, c.object));
    EXPECT_EQ(qpdf == mutool, c.follow == Follow::kBoth);
    switch (c.follow) {
      case Follow::kBoth:
      case Follow::kQpdf:
        EXPECT_EQ(ours, qpdf);
        break;
      case Follow::kMutool:
        EXPECT_EQ(ours, mutool);
        break;
      case Follow::kQpdfLessEndOfLine:
        ASSERT_TRUE(qpdf.ends_with('\n'));
        EXPECT_EQ(ours, qpdf.substr(0, qpdf.size() - 1));
        break;
    }
  }
}

// The password that opened a document is the owner's whenever it fits as
// the owner's, as qpdf tells it ("Supplied password is owner password"):
// a password given only as the user password is tried as the owner's too.
// (One given only as the owner password is not tried as the user's: a
// revision 5 owner check that fails does not fall back on it.)
TEST(PdfDocumentTest, OwnerAccessIsWhatQpdfTells) {
  struct Case {
    const char* file;
    const char* owner;
    const char* user;
    bool owner_authenticated;
  };
  const char* const k32 = "0123456789abcdefghijABCDEFGHIJ01";
  const Case cases[] = {
      {"pdf/same-passwords.pdf", nullptr, "same", true},
      {"pdf/same-passwords.pdf", "same", "same", true},
      {"pdf/password-32-bytes.pdf", nullptr, k32, true},
      {"pdf/short-entries-r2.pdf", nullptr, "owner 219", true},
      {"pdf/short-entries-r2.pdf", nullptr, "user", false},
      {"pdf/empty-owner.pdf", nullptr, nullptr, true},
      {"pdf/rc4-40-empty-user.pdf", nullptr, nullptr, false},
      {"encrypted/rc4-128.pdf", nullptr, "owner", true},
      {"encrypted/rc4-128.pdf", nullptr, "user", false},
      {"encrypted/aes-128.pdf", nullptr, "owner", true},
      {"encrypted/aes-256-r5.pdf", nullptr, "owner", true},
      {"encrypted/aes-256-r5.pdf", nullptr, "user", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.owner ? c.owner : "-") + "/" +
                 (c.user ? c.user : "-"));
    const auto doc = test::OpenFixture(c.file, c.owner, c.user);
    ASSERT_TRUE(doc->Ok()) << doc->ErrorCode();
    EXPECT_EQ(doc->Table()->IsOwnerAuthenticated(), c.owner_authenticated);
    const std::string password = c.user ? c.user : (c.owner ? c.owner : "");
    int status = -1;
    const std::string shown = RunCommand(
        "qpdf --show-encryption --password='" + password + "' '" + test::FixturePath(c.file) + "'",
        &status);
    EXPECT_EQ(shown.find("Supplied password is owner password") != std::string::npos,
              c.owner_authenticated)
        << shown;
  }
}

TEST(PdfDocumentTest, DamagedFilesThatCannotBeRepairedFailCleanly) {
  // The pages of this file live in object streams whose cross-reference
  // stream was cut off.
  for (const char* file : {"qpdf/damaged-objstm-truncated.pdf", "pdf/truncated.pdf"}) {
    SCOPED_TRACE(file);
    const auto doc = test::OpenFixture(file);
    EXPECT_FALSE(doc->Ok());
    EXPECT_TRUE(doc->ErrorCode() == kDocErrDamaged || doc->ErrorCode() == kDocErrBadCatalog)
        << doc->ErrorCode();
    EXPECT_EQ(doc->PageCount(), 0);
    EXPECT_FALSE(doc->IsPageObject(1));
  }
}

TEST(PdfDocumentTest, PasswordsOpenEncryptedFilesAndWrongOnesAreNotRetried) {
  struct Case {
    const char* owner;
    const char* user;
    int error;
  };
  const Case cases[] = {
      {nullptr, "user", kDocErrNone},
      {"owner", nullptr, kDocErrNone},
      {nullptr, nullptr, kDocErrEncrypted},
      {"wrong", "wrong", kDocErrEncrypted},
  };
  for (const char* file : {"qpdf/encrypted-aes256.pdf", "qpdf/encrypted-rc4.pdf"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + (c.user ? c.user : "-") + (c.owner ? c.owner : "-"));
      ReportLog log;
      const auto doc = test::OpenFixture(file, c.owner, c.user);
      EXPECT_EQ(doc->ErrorCode(), c.error);
      EXPECT_EQ(doc->Ok(), c.error == kDocErrNone);
      if (c.error == kDocErrNone) {
        EXPECT_EQ(doc->PageCount(), 6);
        EXPECT_TRUE(doc->Table()->IsEncrypted());
      } else {
        // Nothing reported and no rebuild tried: the file is not damaged.
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(doc->Table(), nullptr);
        EXPECT_EQ(doc->Catalog(), nullptr);
      }
    }
  }
}

TEST(PdfDocumentTest, EncryptionNoPasswordCanOpenIsToldApartFromAWrongPassword) {
  // AES-256 revision 6 (qpdf's default), whatever the password.
  for (const char* password : {static_cast<const char*>(nullptr), "user", "owner"}) {
    SCOPED_TRACE(password != nullptr ? password : "-");
    ReportLog log;
    const auto doc = test::OpenFixture("qpdf/encrypted-aes256-r6.pdf", password, password);
    EXPECT_FALSE(doc->Ok());
    EXPECT_EQ(doc->ErrorCode(), kDocErrUnsupportedEncryption);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"unsupported encryption"});
    EXPECT_EQ(doc->Table(), nullptr);
  }

  // Written here: another handler, and a crypt filter method nobody knows;
  // a known method with no fitting password stays a password error.
  const std::string entry = "<" + std::string(64, '0') + ">";
  struct Case {
    const char* name;
    std::string encrypt;
    int error;
  };
  const Case cases[] = {
      {"other handler", "<< /Filter /Vendor /V 1 /R 2 /O " + entry + " /U " + entry + " /P -4 >>",
       kDocErrUnsupportedEncryption},
      {"unknown method",
       "<< /Filter /Standard /V 4 /R 4 /O " + entry + " /U " + entry +
           " /P -4 /CF << /StdCF << /CFM /Rot13 >> >> /StmF /StdCF /StrF /StdCF >>",
       kDocErrUnsupportedEncryption},
      {"known method",
       "<< /Filter /Standard /V 4 /R 4 /O " + entry + " /U " + entry +
           " /P -4 /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF /StrF /StdCF >>",
       kDocErrEncrypted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pdf = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", c.encrypt});
    const std::string root = "/Root 1 0 R";
    pdf.replace(pdf.find(root), root.size(),
                root +
                    " /Encrypt 3 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                    "<00112233445566778899AABBCCDDEEFF>]");
    ReportLog log;
    const auto doc = OpenBytes(pdf);
    EXPECT_EQ(doc->ErrorCode(), c.error);
    EXPECT_EQ(log.Has("unsupported encryption"), c.error == kDocErrUnsupportedEncryption);
  }
}

// An /Encrypt that is no dictionary, directly or through a reference, names
// an encryption no password opens; null, or a reference to nothing, is the
// same as no /Encrypt (as qpdf reads them).
TEST(PdfDocumentTest, AnEncryptThatIsNoDictionaryIsUnsupported) {
  struct Case {
    const char* encrypt;
    int error;
  };
  const Case cases[] = {
      {"/Encrypt 42", kDocErrUnsupportedEncryption},
      {"/Encrypt [1 2]", kDocErrUnsupportedEncryption},
      {"/Encrypt 3 0 R", kDocErrUnsupportedEncryption},  // a string
      {"/Encrypt null", kDocErrNone},
      {"/Encrypt 9 0 R", kDocErrNone},  // no such object
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encrypt);
    std::string pdf = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "(text)"});
    const std::string root = "/Root 1 0 R";
    pdf.replace(pdf.find(root), root.size(), root + " " + c.encrypt);
    ReportLog log;
    const auto doc = OpenBytes(pdf);
    EXPECT_EQ(doc->ErrorCode(), c.error);
    EXPECT_EQ(doc->Ok(), c.error == kDocErrNone);
    EXPECT_EQ(log.Has("unsupported encryption"), c.error != kDocErrNone);
    if (doc->Ok()) {
      EXPECT_FALSE(doc->Table()->IsEncrypted());
    }
  }
}

TEST(PdfDocumentTest, OffsetsPastFourGibibytesAreRead) {
  // A sparse file: the header, a hole, then every object and the table
  // past 4 GiB (and so past 2 GiB). Nothing is rebuilt by scanning.
  constexpr std::int64_t kFar = (std::int64_t{1} << 32) + 1000;
  TempFolder folder;
  const std::string path = folder.Write("big.pdf", "%PDF-1.4\n");
  const std::string content = "BT (far away) Tj ET";
  std::string body;
  std::vector<std::int64_t> offsets;
  for (const std::string& object : {std::string("<< /Type /Catalog /Pages 2 0 R >>"),
                                    std::string("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
                                    std::string("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"),
                                    "<< /Length " + std::to_string(content.size()) +
                                        " >>\nstream\n" + content + "\nendstream"}) {
    offsets.push_back(kFar + static_cast<std::int64_t>(body.size()));
    body += std::to_string(offsets.size()) + " 0 obj\n" + object + "\nendobj\n";
  }
  const std::int64_t table_at = kFar + static_cast<std::int64_t>(body.size());
  body += "xref\n0 5\n0000000000 65535 f\r\n";
  for (const std::int64_t offset : offsets) {
    char row[32];
    std::snprintf(row, sizeof row, "%010lld 00000 n\r\n", static_cast<long long>(offset));
    body += row;
  }
  body +=
      "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(table_at) + "\n%%EOF\n";
  {
    auto file = SharedFile::Open(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Seek(kFar, SEEK_SET));
    ASSERT_EQ(file->Write(body.data(), body.size()), body.size());
    ASSERT_TRUE(file->Close());
  }
  ReportLog log;
  const auto doc = std::make_unique<PdfDocument>(EngineString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc->Ok()) << doc->ErrorCode();
  EXPECT_FALSE(doc->Table()->WasReconstructed());
  EXPECT_EQ(doc->Table()->StartXrefOffset(), table_at);
  EXPECT_EQ(doc->Table()->Entry(1).offset, kFar);
  EXPECT_EQ(doc->Table()->Entry(4).offset, offsets[3]);
  ASSERT_EQ(doc->PageCount(), 1);
  EXPECT_EQ(PageText(*doc, 1), "BT (far away) Tj ET");
  EXPECT_TRUE(log.Messages().empty());
}

// ------------------------------------------------------------ header

TEST(PdfDocumentTest, OffsetsCountFromTheHeaderWhateverComesBeforeIt) {
  const std::string pdf =
      BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                "<< /Type /Page /Parent 2 0 R >>"},
               "20 bytes of garbage\n%PDF-1.4\n");
  const auto doc = OpenBytes(pdf);
  ASSERT_TRUE(doc->Ok());
  EXPECT_EQ(doc->HeaderOffset(), 20);
  EXPECT_EQ(doc->Table()->HeaderOffset(), 20);
  EXPECT_DOUBLE_EQ(doc->Version(), 1.4);
  EXPECT_EQ(doc->PageCount(), 1);
  EXPECT_FALSE(doc->Table()->WasReconstructed());

  // The header is looked for in the first kHeaderSearchBytes bytes: one
  // that ends there is found, one a byte later is not (offsets then count
  // from the file's start, and the table is rebuilt by scanning).
  const int last_start = PdfDocument::kHeaderSearchBytes - 6;
  for (const int garbage : {last_start, last_start + 1}) {
    SCOPED_TRACE(garbage);
    ReportLog log;
    const auto shifted =
        OpenBytes(BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"},
                           std::string(static_cast<std::size_t>(garbage), '#') + "%PDF-1.4\n"));
    ASSERT_TRUE(shifted->Ok());
    const bool found = garbage == last_start;
    EXPECT_EQ(shifted->HeaderOffset(), found ? garbage : 0);
    EXPECT_EQ(shifted->Table()->WasReconstructed(), !found);
    EXPECT_EQ(log.Has("May not be a PDF file (continuing anyway)"), !found);
  }

  const auto fixture = test::OpenFixture("pdf/leading-garbage.pdf");
  ASSERT_TRUE(fixture->Ok());
  EXPECT_EQ(fixture->HeaderOffset(), 100);
  EXPECT_EQ(fixture->PageCount(), 1);
}

// Pages in the file that no row lists (the table stops short of them) are
// found by scanning, counted as pages, and make the table say that its rows
// do not match the file.
TEST(PdfDocumentTest, PagesNoRowListsAreFoundAndMarked) {
  std::string pdf = ManyPages(3);  // pages 3, 5, 7 and their contents 4, 6, 8
  const std::size_t header = pdf.rfind("xref\n0 9\n");
  const std::size_t rows = header + 9;
  pdf.erase(rows + 5 * 20, 4 * 20);  // rows of objects 5 to 8
  pdf.replace(header, 9, "xref\n0 5\n");
  pdf.replace(pdf.find("/Size 9"), 7, "/Size 5");
  ReportLog log;
  const auto doc = OpenBytes(pdf);
  ASSERT_TRUE(doc->Ok());
  ASSERT_EQ(doc->PageCount(), 3);
  EXPECT_EQ(doc->Table()->Last(), 4);
  for (std::int32_t n = 1; n <= 3; ++n) {
    EXPECT_EQ(PageText(*doc, n), "BT (page " + std::to_string(n) + ") Tj ET") << n;
    EXPECT_TRUE(doc->IsPageObject(doc->Catalog()->PageRefAt(n).number)) << n;
  }
  EXPECT_TRUE(log.Has("Object {0:d} is not in the xref table"));
  EXPECT_FALSE(doc->Table()->RowsMatchFile());
}

TEST(PdfDocumentTest, VersionsAndMissingHeadersAreReportedAndOpeningGoesOn) {
  struct Case {
    const char* header;
    double version;
    const char* report;  // null: none
  };
  const Case cases[] = {
      {"%PDF-1.7\n", 1.7, nullptr},
      {"%PDF-2.0\n", 2.0, "PDF version {0:s} -- quoz supports version {1:s} (continuing anyway)"},
      {"%PDF-x1\n", 0, "PDF version {0:s} -- quoz supports version {1:s} (continuing anyway)"},
      // The version is the next token, wherever it is: here the "1" of "1 0 obj".
      {"%PDF-\n\n", 1, "PDF version {0:s} -- quoz supports version {1:s} (continuing anyway)"},
      {"%!PS-Adobe\n", 0, "May not be a PDF file (continuing anyway)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    ReportLog log;
    const auto doc = OpenBytes(BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, c.header));
    EXPECT_TRUE(doc->Ok());
    EXPECT_DOUBLE_EQ(doc->Version(), c.version);
    if (c.report != nullptr) {
      EXPECT_TRUE(log.Has(c.report));
    } else {
      EXPECT_TRUE(log.Messages().empty());
    }
  }
}

// ------------------------------------------------------------ opening the file

TEST(PdfDocumentTest, ANameIsOpenedExactlyAsGivenForUpdate) {
  TempFolder folder;
  const std::string pdf =
      BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  folder.Write("Mixed.pdf", pdf);
  // Other letter cases name other files here: no retry may open (and later
  // stamp in place) Mixed.pdf.
  for (const char* name : {"mixed.pdf", "MIXED.PDF", "missing.pdf"}) {
    SCOPED_TRACE(name);
    ReportLog log;
    std::int32_t progress = 0;
    PdfDocument doc(EngineString((folder.Path() + "/" + name).c_str()), nullptr, nullptr, 0,
                    &progress);
    EXPECT_FALSE(doc.Ok());
    EXPECT_EQ(doc.ErrorCode(), kDocErrOpenFile);
    EXPECT_EQ(doc.File(), nullptr);
    EXPECT_TRUE(log.Has("Couldn't open file '{0:t}'"));
    EXPECT_EQ(progress, 3);
  }
  PdfDocument exact(EngineString((folder.Path() + "/Mixed.pdf").c_str()), nullptr, nullptr);
  EXPECT_TRUE(exact.Ok());
}

TEST(PdfDocumentTest, AFileWithoutWriteAccessIsNotOpened) {
  TempFolder folder;
  const std::string pdf =
      BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  // The update mode needs write access, which root has to every file: the
  // open is tried as another user.
  const std::string read_only = folder.Write("read-only.pdf", pdf);
  ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
  const test::UnprivilegedUser user;
  PdfDocument refused(EngineString(read_only.c_str()), nullptr, nullptr);
  EXPECT_EQ(refused.ErrorCode(), kDocErrOpenFile);
}

// ------------------------------------------------------------ progress

TEST(PdfDocumentTest, ProgressRisesThroughThreeFiveSevenAndEightPageSteps) {
  struct Case {
    int pages;
    std::int32_t open_mode;
    std::int32_t final_progress;
    const char* why;
  };
  const Case cases[] = {
      {100, 0, 15, "3, 5, 7, then eight steps over the pages"},
      {9, 0, 15, "a step of 1.125 pages still gives eight"},
      {8, 0, 15, "one step per page"},
      {5, 0, 12, "one step per page"},
      {0, 0, 7, "no page, no step"},
      {100, 1, 7, "a light open visits no page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    std::int32_t progress = -1;
    const auto doc = OpenBytes(ManyPages(c.pages), &progress, c.open_mode);
    ASSERT_TRUE(doc->Ok());
    EXPECT_EQ(doc->PageCount(), c.pages);
    EXPECT_EQ(progress, c.final_progress);
  }
  // A wrong password stops after the table: 5.
  std::int32_t progress = -1;
  test::OpenDocument(SharedFile::Open(test::FixturePath("qpdf/encrypted-rc4.pdf").c_str(), "rb"),
                     nullptr, "wrong", &progress);
  EXPECT_EQ(progress, 5);
  // A rebuild writes 5 and 7 again; the file's one page adds one step.
  progress = -1;
  test::OpenDocument(SharedFile::Open(test::FixturePath("pdf/shifted-offsets.pdf").c_str(), "rb"),
                     nullptr, nullptr, &progress);
  EXPECT_EQ(progress, 8);
}

// ------------------------------------------------------------ the shared file

// Stands in for the update writer: appends through the document's file and
// closes it, as the writer's finishing step does.
class FakeUpdateWriter {
 public:
  explicit FakeUpdateWriter(const PdfDocument& doc) : file_(doc.File()) {}
  bool AppendAndClose(const std::string& update) {
    if (file_ == nullptr || !file_->Seek(0, SEEK_END)) return false;
    const bool written = file_->Write(update.data(), update.size()) == update.size();
    return file_->Close() && written;
  }

 private:
  std::shared_ptr<SharedFile> file_;
};

TEST(PdfDocumentTest, TheWriterAppendsThroughTheSharedFileAndClosesIt) {
  TempFolder folder;
  const std::string original = ManyPages(3);
  const std::string path = folder.Write("work.pdf", original);
  {
    auto doc = std::make_unique<PdfDocument>(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(doc->Ok());
    ASSERT_TRUE(doc->File()->IsOpen());
    FakeUpdateWriter writer(*doc);
    ASSERT_TRUE(writer.AppendAndClose("% appended update\n"));
    EXPECT_FALSE(doc->File()->IsOpen());
    // The document still answers from what it read; reads of the file give
    // nothing instead of touching the closed handle.
    EXPECT_EQ(doc->PageCount(), 3);
    EXPECT_TRUE(doc->IsPageObject(doc->Catalog()->PageRefAt(2).number));
    EXPECT_EQ(PageText(*doc, 1), "");
    EXPECT_TRUE(test::Fetch(*doc, 1).IsNull() || test::Fetch(*doc, 1).IsDict());
    doc.reset();  // no second close
  }
  EXPECT_EQ(TempFolder::Read(path), original + "% appended update\n");

  // Without a writer the document closes the file itself, flushing what was
  // written through it.
  {
    PdfDocument doc(EngineString(path.c_str()), nullptr, nullptr);
    ASSERT_TRUE(doc.Ok());
    ASSERT_TRUE(doc.File()->Seek(0, SEEK_END));
    ASSERT_EQ(doc.File()->Write("%x\n", 3), 3u);
  }
  EXPECT_EQ(TempFolder::Read(path), original + "% appended update\n%x\n");

  // The updated file opens again.
  PdfDocument reopened(EngineString(path.c_str()), nullptr, nullptr);
  EXPECT_TRUE(reopened.Ok());
  EXPECT_EQ(reopened.PageCount(), 3);
}

TEST(PdfDocumentTest, AFailedOpenStillDestroysCleanly) {
  TempFolder folder;
  const std::string path = folder.Write("damaged.pdf", "%PDF-1.4\nnothing here\n");
  PdfDocument doc(EngineString(path.c_str()), nullptr, nullptr);
  EXPECT_FALSE(doc.Ok());
  EXPECT_EQ(doc.ErrorCode(), kDocErrDamaged);
  // The file stays open for the caller to decide; the destructor closes it.
  EXPECT_TRUE(doc.File()->IsOpen());
}

// ------------------------------------------------------------ size

// Read system calls this process made so far.
std::int64_t ReadCalls() {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("syscr:", 0) == 0) return std::stoll(line.substr(6));
  }
  return -1;
}

TEST(PdfDocumentTest, OpeningReadsTheFileInWindowsAndLeavesAnnotationsForLater) {
  // 2,000 pages, each with a content stream and an annotation that is read
  // only when embedded files are asked for: its stray brace is reported
  // when it is parsed.
  const int kPages = 2000;
  std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  std::string kids;
  for (int i = 0; i < kPages; ++i) {
    const int page = 3 + 3 * i;
    kids += std::to_string(page) + " 0 R ";
    bodies.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(page + 1) +
                     " 0 R /Annots [" + std::to_string(page + 2) + " 0 R] >>");
    bodies.push_back("stream:BT (page " + std::to_string(i + 1) + ") Tj ET");
    bodies.push_back("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] { >>");
  }
  bodies[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
  TempFolder folder;
  const std::string path = folder.Write("annotated.pdf", BuildPdf(bodies));

  ReportLog log;
  const std::int64_t before = ReadCalls();
  ASSERT_GE(before, 0);
  PdfDocument doc(EngineString(path.c_str()), nullptr, nullptr);
  const std::int64_t calls = ReadCalls() - before;
  ASSERT_TRUE(doc.Ok());
  EXPECT_EQ(doc.PageCount(), kPages);
  // The file is a few hundred kilobytes: a read per window of it, not one
  // (or two) per object.
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
  EXPECT_LE(calls, 2 * (size / static_cast<std::int64_t>(SharedFile::kWindowBytes) + 1) + 8)
      << calls << " reads for " << size << " bytes";
  EXPECT_TRUE(log.Messages().empty());

  EXPECT_TRUE(doc.Catalog()->EmbeddedFiles().empty());
  EXPECT_EQ(std::count(log.Messages().begin(), log.Messages().end(), "Illegal character '{0:c}'"),
            kPages);
}

TEST(PdfDocumentTest, TenThousandPagesOpenQuickly) {
  const int kPages = 10000;
  const std::string pdf = ManyPages(kPages);
  std::int32_t progress = 0;
  const auto doc = OpenBytes(pdf, &progress);
  ASSERT_TRUE(doc->Ok());
  // Each page dictionary is read once; its contents are left for later.
  EXPECT_LE(doc->Table()->FetchCount(), kPages + 8);
  EXPECT_EQ(doc->PageCount(), kPages);
  EXPECT_EQ(progress, 15);
  EXPECT_EQ(doc->Catalog()->PageRefAt(kPages).number, 3 + 2 * (kPages - 1));
  EXPECT_TRUE(doc->IsPageObject(3 + 2 * (kPages - 1)));
  EXPECT_FALSE(doc->IsPageObject(4));
}

}  // namespace
}  // namespace tv
