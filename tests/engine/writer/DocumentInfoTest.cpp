// The document-information object: entries in their order, bytes kept,
// UTF-16 as hex, encryption as hex, dates with the real offset from UTC;
// the page transition entry; and whole documents, new and updated, whose
// information qpdf reads back.
#include <gtest/gtest.h>

#include <regex>

#include "ContentTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::EndAsParsedUpdate;
using testing::InputUpdate;
using testing::NameTargetInfo;
using testing::WriterFixture;

// Each test starts with a new document open in memory, so its Info object takes the first object
// number.
class InfoTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  // The fixture's clock: 2026-12-12 14:00:00, one hour east of UTC.
  static constexpr const char* kNow = "D:20261212140000+01'00'";
};

TEST_F(InfoTest, ANewDocumentWithoutInformation) {
  // With no texts set, Producer and both dates are still written; the object takes number 1, and
  // `infoObject` keeps it for the trailer.
  pdfw_write_info(ctx);
  EXPECT_EQ(Output(), "1 0 obj  <</Producer (                       ) /CreationDate (" +
                          std::string(kNow) + ") /ModDate (" + kNow + ") >> endobj ");
  EXPECT_EQ(ctx->infoObject, 1);
}

TEST_F(InfoTest, DatesCarryTheOffsetOfTheLocalZone) {
  struct Case {
    int offsetMinutes;
    const char* date;
  };
  // The offset in minutes is split into hours and minutes, with its sign in front: -330 is 5 × 60
  // + 30 west, giving -05'30', and 345 gives +05'45'; zero takes '+'.
  const Case cases[] = {{60, "D:20260305070809+01'00'"},
                        {0, "D:20260305070809+00'00'"},
                        {-330, "D:20260305070809-05'30'"},
                        {345, "D:20260305070809+05'45'"},
                        {-720, "D:20260305070809-12'00'"}};
  for (const Case& c : cases) {
    // The fields are year, month, day, hour, minute, second and the offset in minutes.
    EXPECT_EQ(pdfw_format_date({2026, 3, 5, 7, 8, 9, c.offsetMinutes}), c.date);
  }
}

TEST_F(InfoTest, TheSystemClockGivesItsOwnOffset) {
  ctx->clock = &platform::SystemClock();
  // Kind 1 writes /ModDate, and with a null date the time comes from the clock just set.
  pdfw_write_info_date(ctx, nullptr, 1);
  const std::string out = Output();
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(/ModDate \(D:\d{14}[+-]\d\d'\d\d'\) )"))) << out;
  EXPECT_EQ(out.find("-08'00'"), std::string::npos);
}

TEST_F(InfoTest, EntriesInTheirOrderWithTheirBytes) {
  ctx->info[kInfoKeywords] = "k";
  ctx->info[kInfoSubject] = "s";
  ctx->info[kInfoTitle] = "T (x) \\ end";
  ctx->info[kInfoCreator] = "c";
  ctx->info[kInfoAuthor] = std::string("\xC5\xBD\xE2\x82\xAC\x00z", 7);  // UTF-8 and a NUL
  ctx->info[kInfoProducer] = "p";
  ctx->info[kInfoCreationDate] = "D:20200101000000+02'00'";
  ctx->info[kInfoModDate] = "D:1999";  // never written: the time of writing is
  ctx->info[kInfoTrapped] = "True";    // likewise
  // The keys are set out of order, yet the output keeps the writer's fixed order Title, Author,
  // Subject, Keywords, Creator, Producer, CreationDate, ModDate; parentheses and backslashes are
  // escaped, and UTF-8 and NUL bytes are copied raw.
  pdfw_write_info(ctx);
  EXPECT_EQ(Output(),
            std::string("1 0 obj  <</Title (T \\(x\\) \\\\ end) /Author (\xC5\xBD\xE2\x82\xAC") +
                std::string(1, '\0') +
                "z) /Subject (s) /Keywords (k) /Creator (c) /Producer (p) "
                "/CreationDate (D:20200101000000+02'00') /ModDate (" +
                kNow + ") >> endobj ");
}

TEST_F(InfoTest, Utf16IsWrittenAsHex) {
  // The FE FF mark selects hex: all six bytes, the mark included, become twelve lower-case digits.
  ctx->info[kInfoTitle] = std::string("\xFE\xFF\x00T\x4E\x2D", 6);
  pdfw_write_info_text(ctx, "/Title ", ctx->info[kInfoTitle]);
  EXPECT_EQ(Output(), "/Title <feff00544e2d> ");
}

TEST_F(InfoTest, AGivenDateIsEscaped) {
  // Kind 0 writes /CreationDate; the given text's ')' and '(' are escaped so the value cannot end
  // the string and open a new key.
  pdfw_write_info_date(ctx, "D:2020)/Evil (x", 0);
  pdfw_write_info_date(ctx, "D:2020", 2);  // neither creation nor modification: nothing
  EXPECT_EQ(Output(), "/CreationDate (D:2020\\)/Evil \\(x) ");
}

TEST_F(InfoTest, FurtherEntriesAndTrapped) {
  ctx->infoEntries.push_back({"Company", "A (B)"});
  ctx->infoEntries.push_back({"Trapped", "True"});
  ctx->infoEntries.push_back({"My Key", "v"});
  EndAsParsedUpdate(ctx);  // no dates
  pdfw_write_info(ctx);
  // Further entries follow Producer, each ended by '\r'; Trapped keeps its value as a name, and
  // the space in 'My Key' becomes #20.
  EXPECT_EQ(Output(),
            "1 0 obj  <</Producer (                       ) /Company (A \\(B\\))\r/Trapped /True\r"
            "/My#20Key (v)\r>> endobj ");
}

TEST_F(InfoTest, AnUpdateReusesTheInfoNumberOfItsFile) {
  // The base is not added to a number taken from the parsed file: the object is written as 12, not
  // 40 + 12 = 52, and `infoObject` stays 12.
  ctx->objectBase = 40;
  ctx->infoObject = 12;
  ctx->info[kInfoTitle] = "Old title";
  ctx->info[kInfoCreationDate] = "D:20100101";
  pdfw_write_update_info(ctx);
  EXPECT_EQ(Output(),
            "12 0 obj  <</Title (Old title) /Producer (                       ) "
            "/CreationDate (D:20100101) /ModDate (" +
                std::string(kNow) + ") >> endobj ");
  EXPECT_EQ(ctx->infoObject, 12);
}

TEST_F(InfoTest, AnUpdateWithoutInfoNumbersANewObject) {
  ctx->objectBase = 40;
  // One number is taken first, so the Info object gets local number 2, written as 40 + 2 = 42; the
  // target's parsed Info number and the offset of local object 2 are set as well.
  pdfw_alloc_object(ctx);
  pdfw_write_update_info(ctx);
  EXPECT_EQ(Output().substr(0, 11), "42 0 obj  <");
  EXPECT_EQ(ctx->infoObject, 42);
  EXPECT_EQ(pdfw_update_target(ctx).parsedInfoObject, 42);
  EXPECT_GT(ctx->offsets[2], 0);
}

TEST_F(InfoTest, EncryptedTextsAreHexStrings) {
  struct Case {
    std::int32_t kind;
    std::size_t titleDigits;
    bool upper;
  };
  // RC4 keeps the length, so the 3 bytes of 'abc' become 6 digits; AES-128 puts a 16-byte
  // initialisation vector before one padded 16-byte block, so 32 bytes become 64 digits.
  const Case cases[] = {{kWriterCryptRc4, 6, true}, {kWriterCryptAes128, 64, true}};
  for (const Case& c : cases) {
    // Ends the previous document and opens a new one, so each kind starts without the last case's
    // key and Info texts.
    pdfw_end_document(ctx);
    pdfw_set_scope(ctx, kScopeObject);
    OpenInMemory();
    pdfw_set_encryption(ctx, c.kind, 0, 16, "owner", "user");
    ctx->info[kInfoTitle] = "abc";
    ctx->info[kInfoSubject] = std::string("\xFE\xFF\x00x", 4);
    pdfw_write_info(ctx);
    const std::string out = Output();
    std::smatch title;
    ASSERT_TRUE(std::regex_search(out, title, std::regex("/Title <([0-9A-F]*)> "))) << out;
    EXPECT_EQ(title[1].length(), static_cast<long>(c.titleDigits));
    // UTF-16 keeps lower-case digits, dates are encrypted too.
    EXPECT_TRUE(std::regex_search(out, std::regex("/Subject <[0-9a-f]+> "))) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("/ModDate <[0-9A-F]+> "))) << out;
    EXPECT_EQ(out.find("abc"), std::string::npos);
    EXPECT_EQ(out.find("D:2026"), std::string::npos);
  }
}

// RC4 is its own inverse: decrypting with the key of the object the text was
// encrypted for gives the text back, with any other key it does not.
std::string Rc4ForObject(PdfWriter* ctx, const std::string& hex, std::int32_t object) {
  std::vector<std::uint8_t> bytes;
  // Takes the digits two at a time; a single digit left over at the end is dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  // The key pdfw_object_key derives depends on the object number and generation set here.
  ctx->output->objectNumber = object;
  ctx->output->generation = 0;
  pdfw_object_key(ctx);
  pdfw_crypt(ctx, bytes.data(), bytes.size(), bytes.data());
  return {bytes.begin(), bytes.end()};
}

TEST_F(InfoTest, AnUpdateEncryptsForTheNumberItsInfoObjectHasInTheFile) {
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "owner", "user");
  ctx->objectBase = 40;
  ctx->infoObject = 12;
  ctx->info[kInfoTitle] = "Old title";
  pdfw_write_update_info(ctx);
  const std::string out = Output();
  std::smatch title;
  ASSERT_TRUE(std::regex_search(out, title, std::regex("/Title <([0-9A-F]*)> "))) << out;
  // The title decrypts only with the key of object 12, its number in the file, and not with that
  // of 52, the number plus the base.
  EXPECT_EQ(Rc4ForObject(ctx, title[1], 12), "Old title");
  EXPECT_NE(Rc4ForObject(ctx, title[1], 52), "Old title");
  // A new document numbers the object as its own, base included.
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  OpenInMemory();
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "owner", "user");
  ctx->info[kInfoTitle] = "New";
  pdfw_write_info(ctx);
  const std::string fresh = Output();
  ASSERT_TRUE(std::regex_search(fresh, title, std::regex("/Title <([0-9A-F]*)> "))) << fresh;
  EXPECT_EQ(Rc4ForObject(ctx, title[1], ctx->infoObject), "New");
}

// A reader decrypts every string of an encrypted document: a further entry
// left in the clear would read back as noise.
TEST_F(InfoTest, FurtherEntriesOfAnEncryptedDocumentAreEncrypted) {
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "owner", "user");
  ctx->infoEntries.push_back({"Company", "A (B)"});
  ctx->infoEntries.push_back({"Trapped", "True"});
  EndAsParsedUpdate(ctx);
  pdfw_write_info(ctx);
  const std::string out = Output();
  EXPECT_EQ(out.find("(A \\(B\\))"), std::string::npos) << out;
  std::smatch value;
  // The further entry's value becomes upper-case hex, still followed by the entry's space and
  // '\r'.
  ASSERT_TRUE(std::regex_search(out, value, std::regex("/Company <([0-9A-F]*)> \r"))) << out;
  EXPECT_EQ(Rc4ForObject(ctx, value[1], ctx->infoObject), "A (B)");
  EXPECT_NE(out.find("/Trapped /True\r"), std::string::npos) << out;  // a name is never encrypted
}

TEST_F(InfoTest, ResetAndRelease) {
  ctx->info[kInfoTitle] = "t";
  ctx->infoEntries.push_back({"a", "b"});
  ctx->infoObject = 5;
  // Ending the document clears the texts and further entries; `infoObject` is checked once the
  // next document is open, where it starts at 0.
  pdfw_end_document(ctx);
  EXPECT_TRUE(ctx->info[kInfoTitle].empty());
  EXPECT_TRUE(ctx->infoEntries.empty());
  pdfw_set_scope(ctx, kScopeObject);
  OpenInMemory();
  EXPECT_EQ(ctx->infoObject, 0);
}

TEST_F(InfoTest, TransitionEntry) {
  std::string page = "<</Type/Page ";
  // With no style set, nothing is appended; a set style appends its /Trans entry to the text
  // passed in.
  pdfw_write_transition(ctx, page);
  EXPECT_EQ(page, "<</Type/Page ");
  ctx->transitionStyle = kTransitionWipe;
  pdfw_write_transition(ctx, page);
  EXPECT_EQ(page, "<</Type/Page /Trans <</S/Wipe>> ");
  // Replace is written as /R; 8 and -1 match no style and append nothing.
  const std::pair<std::int32_t, const char*> names[] = {{kTransitionSplit, "/Trans <</S/Split>> "},
                                                        {kTransitionReplace, "/Trans <</S/R>> "},
                                                        {8, ""},
                                                        {-1, ""}};
  for (const auto& [style, entry] : names) {
    ctx->transitionStyle = style;
    std::string text;
    pdfw_write_transition(ctx, text);
    EXPECT_EQ(text, entry) << style;
  }
}

TEST_F(InfoTest, DurationLastsUntilTheNextDocument) {
  // The "duration" parameter sets `transitionDuration` directly.
  pdfw_set_value(ctx, "duration", 2.5f);
  ctx->transitionStyle = kTransitionBox;
  EXPECT_FLOAT_EQ(ctx->transitionDuration, 2.5f);
  pdfw_set_duration(nullptr, 3);
  // Ending the document and opening the next resets both the duration and the style.
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  OpenInMemory();
  EXPECT_EQ(ctx->transitionDuration, 0);
  EXPECT_EQ(ctx->transitionStyle, kTransitionNone);
}

// ---- whole documents --------------------------------------------------------

struct InfoDocumentCase {
  const char* name;
  std::int32_t crypt;
};

class InfoDocumentTest : public WriterFixture,
                         public ::testing::WithParamInterface<InfoDocumentCase> {
 protected:
  // The Info object as qpdf reads it (decrypted with the user password).
  static std::string ShowObject(const std::string& path, std::int32_t object) {
    // The path is quoted for the shell; the user password is passed in every case, the unencrypted
    // one included.
    return RunCommand("qpdf --password=user --show-object=" + std::to_string(object) + " '" + path +
                      "'");
  }
};

// Every kind of entry in a new document: the standard texts with what must
// be escaped, UTF-16, further entries (a name for /Trapped, a key that needs
// an escape) and the dates; encrypted, each string for the Info object.
TEST_P(InfoDocumentTest, QpdfReadsEveryEntryBack) {
  // The folder is kept only when the test fails, so the written file can be inspected.
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "info.pdf").string();
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  const bool encrypted = GetParam().crypt != kWriterCryptNone;
  if (encrypted) pdfw_set_encryption(ctx, GetParam().crypt, 0, 16, "owner", "user");
  ctx->info[kInfoTitle] = "T (x) \\ end";
  ctx->info[kInfoSubject] = std::string("\xFE\xFF\x00T\x4E\x2D", 6);
  ctx->info[kInfoAuthor] = "A. Author";
  ctx->info[kInfoCreationDate] = "D:20200101000000+02'00'";
  ctx->infoEntries.push_back({"Company", "A (B)"});
  ctx->infoEntries.push_back({"Trapped", "True"});
  ctx->infoEntries.push_back({"My Key", "v"});
  // One empty 200 by 200 page, so the checker finds exactly one page.
  pdfw_begin_page(ctx, 200, 200, 0);
  pdfw_end_page(ctx);
  ASSERT_EQ(pdfw_close(ctx), 1);

  const char* password = encrypted ? "user" : nullptr;
  ASSERT_TRUE(CheckWrittenPdf(path, {.password = password, .pages = 1}));
  const auto document = testing::OpenWritten(path, password);
  ASSERT_TRUE(document->Ok());
  // The Info number comes from the trailer's /Info reference, read by the project's own reader
  // with the same password.
  const std::int32_t info = document->Table()->Trailer().GetDict()->LookupRaw("Info").GetRefNum();
  const std::string shown = ShowObject(path, info);
  // The tool decrypts every string, so each case, encrypted or not, must show the same clear
  // entries, with UTF-16 as lower-case hex.
  for (const char* entry :
       {"/Title (T \\(x\\) \\\\ end)", "/Subject <feff00544e2d>", "/Author (A. Author)",
        "/CreationDate (D:20200101000000+02'00')", "/ModDate (D:20261212140000+01'00')",
        "/Company (A \\(B\\))", "/Trapped /True", "/My#20Key (v)"}) {
    EXPECT_NE(shown.find(entry), std::string::npos) << entry << " in\n" << shown;
  }
}

// The last argument names each instance after its case, such as rc4.
INSTANTIATE_TEST_SUITE_P(Documents, InfoDocumentTest,
                         ::testing::Values(InfoDocumentCase{"plain", kWriterCryptNone},
                                           InfoDocumentCase{"rc4", kWriterCryptRc4},
                                           InfoDocumentCase{"aes", kWriterCryptAes128}),
                         [](const auto& info) { return std::string(info.param.name); });

// An update writes the file's Info object again under its own number, with
// the texts it had and the time of the update; the trailer still names it.
class InfoUpdateTest : public WriterFixture {};

TEST_F(InfoUpdateTest, TheInfoObjectOfTheFileIsWrittenAgain) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  // The fourth object given is the Info dictionary, object 4 of the input file.
  InputUpdate input(
      (folder / "update.pdf").string(),
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
       "<< /Title (Old title) /CreationDate (D:20100101) >>"});
  input.Begin(ctx);
  // Both the context and the update target take 4 as the Info number, so the object is written
  // again under that number.
  ctx->infoObject = 4;
  NameTargetInfo(ctx, 4);
  ctx->info[kInfoTitle] = "Old title";
  ctx->info[kInfoCreationDate] = "D:20100101";
  // The position before writing is where the rewritten object 4 begins, and Finish receives it.
  const std::int64_t infoOffset = pdfw_tell(ctx);
  pdfw_write_update_info(ctx);
  input.Finish(ctx, infoOffset);

  ASSERT_TRUE(CheckWrittenPdf(input.Path(), {.pages = 1}));
  // The updated file's trailer must still name object 4 as /Info.
  const std::string trailer = RunCommand("qpdf --show-object=trailer '" + input.Path() + "'");
  EXPECT_NE(trailer.find("/Info 4 0 R"), std::string::npos) << trailer;
  const std::string shown = RunCommand("qpdf --show-object=4 '" + input.Path() + "'");
  for (const char* entry :
       {"/Title (Old title)", "/CreationDate (D:20100101)", "/ModDate (D:20261212140000+01'00')"}) {
    EXPECT_NE(shown.find(entry), std::string::npos) << entry << " in\n" << shown;
  }
}

}  // namespace
}  // namespace tv
