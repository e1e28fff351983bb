// The ends of the documents that continue a file the raw scanner read: the
// catalog edit that adds new pages under the old page-tree root and the end
// of a raw update; and the procedure sets of a page merged into an existing
// page's resources.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "ContextTestSupport.h"
#include "WriterTestSupport.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/StreamCipher.h"
#include "tests/engine/writer/RawTestSupport.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::BindUpdateTarget;
using testing::ContinueOutputAfter;
using testing::EncryptApart;
using testing::EncryptWithZeroKey;
using testing::EndAsCatalogEdit;
using testing::EndAsParsedUpdate;
using testing::EndAsRawUpdate;
using testing::FetchObject;
using testing::FindTargetRoots;
using testing::ListRawPages;
using testing::OpenWithAction;
using testing::OpenWritten;
using testing::PageObject;
using testing::UseFile;
using testing::UsePageMode;
using testing::UseTextOnPage;
using testing::UseViewerPreferences;
using testing::WriterFixture;

// A small input file (objects numbered from 1, of generation 0 unless
// `generations` gives theirs, a classic table, object 1 the catalog) and a
// context set up as the raw scan of it sets one up for appending: offsets
// go on from the input's end, new objects are numbered after its last one,
// the raw scanner reads the input.
class InputFile {
 public:
  InputFile(std::string path, const std::vector<std::string>& objects,
            std::vector<std::int32_t> generations = {})
      : path_(std::move(path)), generations_(std::move(generations)) {
    generations_.resize(objects.size());
    std::string text = "%PDF-1.4\n";
    offsets_.assign(1, 0);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      offsets_.push_back(static_cast<std::int64_t>(text.size()));
      texts_.push_back(std::to_string(i + 1) + " " + std::to_string(generations_[i]) + " obj\n" +
                       objects[i] + "\nendobj\n");
      text += texts_.back();
    }
    xref_ = static_cast<std::int64_t>(text.size());
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      char row[32];
      std::snprintf(row, sizeof row, "%010lld %05d n \n", static_cast<long long>(offsets_[i]),
                    generations_[i - 1]);
      text += row;
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref_) + "\n%%EOF\n";
    size_ = static_cast<std::int64_t>(text.size());
    FilePtr file = OpenFileUtf8(path_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file.get());
  }

  const std::string& Path() const { return path_; }
  // The object's text as the raw scanner copies it, "endobj" included.
  std::string ObjectText(std::int32_t n) const {
    const std::string& text = texts_.at(static_cast<std::size_t>(n - 1));
    return text.substr(0, text.rfind("endobj") + 6);
  }

  // How the update ends.
  enum class Ending { kCatalogEdit, kRawUpdate, kParsedUpdate };

  // Binds the context to the input: it reads through the raw scanner and
  // appends its update to the file, wherever its reads left it, as the raw
  // update's own file does.
  void Bind(PdfWriter* ctx, Ending ending) {
    file_ = OpenFileUtf8(path_.c_str(), "a+b");
    ASSERT_NE(file_, nullptr);
    std::fseek(file_.get(), 0, SEEK_END);
    ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
    pdfw_take_output(ctx);
    switch (ending) {
      case Ending::kCatalogEdit:
        EndAsCatalogEdit(ctx);
        break;
      case Ending::kRawUpdate:
        EndAsRawUpdate(ctx);
        break;
      case Ending::kParsedUpdate:
        EndAsParsedUpdate(ctx);
        break;
    }
    ContinueOutputAfter(ctx, size_);
    UseFile(ctx, file_.get());
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      pdfw_set_parsed_object(ctx, static_cast<std::int32_t>(i), offsets_[i], generations_[i - 1],
                             kParsedRecordFirst);
    }
    BindUpdateTarget(ctx, {.objects = static_cast<std::int32_t>(offsets_.size() - 1),
                           .root = 1,
                           .prev = xref_,
                           .size = size_});
  }
  // Flushes the update to the file.
  void Finish() { file_.reset(); }

 private:
  std::string path_;
  std::vector<std::int32_t> generations_;
  std::vector<std::string> texts_;
  std::vector<std::int64_t> offsets_;
  std::int64_t xref_ = 0;
  std::int64_t size_ = 0;
  FilePtr file_;
};

class ParsedFileEndTest : public WriterFixture {
 protected:
  // The input's catalog, its page tree (given), one page with content, a
  // kids array (5) and a procedure-set array (6).
  std::vector<std::string> Objects(const std::string& pagesRoot) {
    return {"<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone /OpenAction [3 0 R /Fit] >>",
            pagesRoot,
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
            "<< /Length 15 >>\nstream\n0 0 m 90 90 l S\nendstream",
            "[3 0 R]",
            "[/PDF]"};
  }
  // The raw scan's part: the catalog, the old root and the old page.
  void ScanInput(const InputFile& input) {
    FindTargetRoots(ctx, input.ObjectText(1), 2, input.ObjectText(2), 1);
    ListRawPages(ctx, {3});
  }
};

// New pages go into a subtree under the old root, whose count grows; the
// catalog's open action and page mode are replaced in place.
TEST_F(ParsedFileEndTest, TheCatalogEditAddsPagesUnderTheOldRoot) {
  for (const char* root :
       {"<< /Type /Pages /Count 1 /Kids [3 0 R] >>", "<< /Type /Pages /Count 1 /Kids 5 0 R >>"}) {
    SCOPED_TRACE(root);
    const TempFolder folder(TempFolder::Keep::kOnFailure);
    InputFile input((folder / "input.pdf").string(), Objects(root));
    input.Bind(ctx, InputFile::Ending::kCatalogEdit);
    ScanInput(input);
    UsePageMode(ctx, 2);
    OpenWithAction(ctx, 2, 3);
    UseViewerPreferences(ctx, 0x10000);
    for (int i = 0; i < 12; ++i) {
      pdfw_begin_page(ctx, 300, 300, 0);
      pdfw_moveto(ctx, 0, 0);
      pdfw_lineto(ctx, 300, 300);
      pdfw_stroke(ctx);
      pdfw_end_page(ctx);
    }
    const std::int32_t second = pdfw_object_base(ctx) + PageObject(ctx, 2);
    ASSERT_EQ(pdfw_close(ctx), 1);
    input.Finish();

    ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 13}));
    const auto document = OpenWritten(input.Path());
    EXPECT_EQ(document->Catalog()->PageRefAt(1).number, 3);
    const PdfObject catalog = FetchObject(*document, 1);
    EXPECT_TRUE(catalog.GetDict()->Lookup("PageMode").IsName("UseOutlines"));
    const PdfObject action = catalog.GetDict()->Lookup("OpenAction");
    EXPECT_EQ(action.GetArray()->GetRaw(0).GetRefNum(), second);
    EXPECT_TRUE(action.GetArray()->Get(1).IsName("FitH"));
    EXPECT_TRUE(
        catalog.GetDict()->Lookup("ViewerPreferences").GetDict()->Lookup("CenterWindow").GetBool());
    EXPECT_EQ(FetchObject(*document, 2).GetDict()->Lookup("Count").GetInt(), 13);
  }
}

// The catalog, the old root and its page of generation 1: the catalog edit
// writes the first two again under their generation, which their rows, the
// trailer's /Root, the new subtree's /Parent and an open action on the old
// page name.
TEST_F(ParsedFileEndTest, TheCatalogEditNamesTheInputsObjectsByTheirGeneration) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  std::vector<std::string> objects = Objects("<< /Type /Pages /Count 1 /Kids [3 1 R] >>");
  objects[0] = "<< /Type /Catalog /Pages 2 1 R >>";
  objects[2] = "<< /Type /Page /Parent 2 1 R /MediaBox [0 0 200 200] /Contents 4 0 R >>";
  InputFile input((folder / "input.pdf").string(), objects, {1, 1, 1});
  input.Bind(ctx, InputFile::Ending::kCatalogEdit);
  ScanInput(input);
  OpenWithAction(ctx, 2, 1);
  pdfw_begin_page(ctx, 300, 300, 0);
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);
  input.Finish();

  ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 2}));
  const auto document = OpenWritten(input.Path());
  const CrossRefTable& table = *document->Table();
  EXPECT_EQ(table.RootGeneration(), 1);
  for (const std::int32_t number : {1, 2, 3}) {
    EXPECT_EQ(table.Entry(number).generation, 1) << "object " << number;
  }
  const PdfObject action =
      table.Fetch(1, 1, 0).GetDict()->Lookup("OpenAction").GetArray()->GetRaw(0);
  EXPECT_EQ(action.GetRefNum(), 3);
  EXPECT_EQ(action.GetRefGen(), 1);
  const PdfObject subtree = document->Catalog()->PageDictAt(2).GetDict()->LookupRaw("Parent");
  const PdfObject parent = subtree.Resolve(&table, 0).GetDict()->LookupRaw("Parent");
  EXPECT_EQ(parent.GetRefNum(), 2);
  EXPECT_EQ(parent.GetRefGen(), 1);
}

// Catalog values the edit replaces are taken whole, whatever they are: a
// string holding a blank, a hex string, a name glued to a comment.
TEST_F(ParsedFileEndTest, TheCatalogEditReplacesStringValuesWhole) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  std::vector<std::string> objects = Objects("<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
  objects[0] =
      "<< /Type /Catalog /Pages 2 0 R /PageMode (Use None) /OpenAction <4142>"
      "/ViewerPreferences /None%note\n>>";
  InputFile input((folder / "input.pdf").string(), objects);
  input.Bind(ctx, InputFile::Ending::kCatalogEdit);
  ScanInput(input);
  UsePageMode(ctx, 2);
  OpenWithAction(ctx, 2, 1);
  UseViewerPreferences(ctx, 0x10000);
  pdfw_begin_page(ctx, 300, 300, 0);
  pdfw_moveto(ctx, 0, 0);
  pdfw_lineto(ctx, 300, 300);
  pdfw_stroke(ctx);
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);
  input.Finish();

  ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 2}));
  const auto document = OpenWritten(input.Path());
  const PdfObject catalog = FetchObject(*document, 1);
  EXPECT_TRUE(catalog.GetDict()->Lookup("PageMode").IsName("UseOutlines"));
  EXPECT_TRUE(catalog.GetDict()->Lookup("OpenAction").IsArray());
  EXPECT_TRUE(catalog.GetDict()->Lookup("ViewerPreferences").IsDict());
}

// An indirect /Kids array the catalog edit writes into the old root takes
// the root's key: a string among its elements, encrypted for the array
// object in the input, is encrypted for the root. (Streams are kept plain
// and the trailer names no /Encrypt: readers take the file as a plain one
// whose strings hold those bytes.)
TEST_F(ParsedFileEndTest, TheKidsArrayWrittenIntoTheRootHasItsStringsEncryptedForIt) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string note = "a note";
  const std::vector<std::uint8_t> plain(note.begin(), note.end());
  EncryptWithZeroKey(ctx, kWriterCryptRc4, 5);
  std::vector<std::string> objects = Objects("<< /Type /Pages /Count 2 /Kids 5 0 R >>");
  // A page written inline, which qpdf warns of.
  objects[4] = "[3 0 R << /Type /Page /MediaBox [0 0 200 200] /Note <" +
               pdfw_hex_digits(pdfw_encrypt_string(ctx, plain, 5, 0), true) + "> >>]";
  InputFile input((folder / "input.pdf").string(), objects);
  input.Bind(ctx, InputFile::Ending::kCatalogEdit);
  EncryptWithZeroKey(ctx, kWriterCryptRc4, 5);
  EncryptApart(ctx, kWriterCryptAsDocument, kWriterCryptNone);
  FindTargetRoots(ctx, input.ObjectText(1), 2, input.ObjectText(2), 2);
  ListRawPages(ctx, {3});
  pdfw_begin_page(ctx, 300, 300, 0);
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);
  input.Finish();
  ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 3, .qpdfWarningsAllowed = true}));

  // The root as the update writes it, after the input's table.
  const std::string output = testing::ReadFileText(input.Path());
  std::size_t at = output.find("xref");
  do {
    at = output.find("2 0 obj", at + 1);
  } while (at != std::string::npos && std::isdigit(static_cast<unsigned char>(output[at - 1])));
  ASSERT_NE(at, std::string::npos);
  const EditedText root(output.substr(at, output.find("endobj", at) + 6 - at));
  const PdfTextReading& reading = root.Reading();
  const PdfTextReading::Index kids = root.Find(root.Dictionary(), "Kids");
  ASSERT_NE(kids, PdfTextReading::kNone);
  const PdfTextReading::Index page = reading.NextIn(kids, reading.FirstIn(kids));
  ASSERT_NE(page, PdfTextReading::kNone);
  const PdfTextReading::Index string = root.Find(page, "Note");
  ASSERT_NE(string, PdfTextReading::kNone);
  ASSERT_TRUE(root[string].object.IsString());
  const std::string_view stored = root[string].object.GetString()->View();
  const std::vector<std::uint8_t> decrypted = pdfw_decrypt_string(
      ctx, {reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()}, 2, 0);
  EXPECT_EQ(std::string(decrypted.begin(), decrypted.end()), note);
}

TEST_F(ParsedFileEndTest, ARawUpdateEndsWithInfoTableAndTrailer) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  InputFile input((folder / "input.pdf").string(),
                  Objects("<< /Type /Pages /Count 1 /Kids [3 0 R] >>"));
  input.Bind(ctx, InputFile::Ending::kRawUpdate);
  ScanInput(input);
  pdfw_set_info(ctx, kInfoTitle, "Updated");
  {
    Reports reports;  // an update of no page is reported
    ASSERT_EQ(pdfw_close(ctx), 1);
  }
  input.Finish();
  ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 1}));
  const auto document = OpenWritten(input.Path());
  const PdfObject info = document->Table()->Trailer().GetDict()->Lookup("Info");
  const PdfObject title = info.GetDict()->Lookup("Title");
  EXPECT_EQ(std::string(title.GetString()->Text(), title.GetString()->Length()), "Updated");
}

// The page's procedure sets (here /Text) merged into resources of every form.
TEST_F(ParsedFileEndTest, ProcedureSetsMergeIntoExistingResources) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  pdfw_begin_page(ctx, 100, 100, 0);
  UseTextOnPage(ctx);
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"<< /ProcSet [/PDF /Text] >>", "<< /ProcSet [/PDF /Text] >>"},
      {"<< /ProcSet [/PDF] /Font << >> >>", "<< /ProcSet [/PDF/Text] /Font << >> >>"},
      {"<< /Font << /F1 5 0 R >> >>", "<</ProcSet[/PDF /Text]  /Font << /F1 5 0 R >> >>"},
      {"<< /ProcSet /PDF >>", "<< /ProcSet [/PDF/Text ]  >>"},
  };
  for (const Case& c : cases) {
    std::string resources = c.before;
    pdfw_merge_procset(ctx, resources);
    EXPECT_EQ(resources, c.after) << c.before;
  }
  std::string object = "12 0 obj [/PDF /ImageB] endobj";
  pdfw_merge_procset_object(ctx, object);
  EXPECT_EQ(object, "12 0 obj [/PDF /ImageB/Text] endobj");
  pdfw_end_page(ctx);
  EXPECT_EQ(pdfw_close(ctx), 1);
  Output();
}

// On the raw road an indirect /ProcSet array is written again with the
// names added and listed as rewritten; the resources text stays as it was.
TEST_F(ParsedFileEndTest, AnIndirectProcSetArrayIsWrittenAgain) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  InputFile input((folder / "input.pdf").string(),
                  Objects("<< /Type /Pages /Count 1 /Kids [3 0 R] /Resources << /ProcSet 6 0 R "
                          ">> >>"));
  input.Bind(ctx, InputFile::Ending::kRawUpdate);
  ScanInput(input);
  pdfw_set_scope(ctx, kScopePage);
  UseTextOnPage(ctx);
  std::string resources = "<< /ProcSet 6 0 R >>";
  const std::int64_t at = pdfw_tell(ctx);
  pdfw_merge_procset(ctx, resources);
  EXPECT_EQ(resources, "<< /ProcSet 6 0 R >>");
  EXPECT_EQ(pdfw_parsed_offset(ctx, 6), at);
  EXPECT_EQ(pdfw_update_target(ctx).rewrittenObjects[0], 6);
  EXPECT_EQ(pdfw_update_target(ctx).rewrittenObjects[1], -1);
  pdfw_set_scope(ctx, kScopeDocument);
  ASSERT_EQ(pdfw_close(ctx), 1);
  input.Finish();
}

}  // namespace
}  // namespace tv
