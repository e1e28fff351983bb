// Encrypted inputs stamped on both roads (an update appended to a classic
// file, a classic copy made of a file whose table is a stream): the stamped
// file opens with the input's user and owner passwords in our reader, qpdf
// and mutool, and its old and new strings and streams decrypt, whatever
// the input's first file identifier (the bytes its key derives from) and
// whichever of strings and streams its crypt filters encrypt. Inputs the
// job cannot take leave the file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/StampJob.h"
#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "tests/engine/writer/RawTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::FixturePath;
using testing::ReadFileText;

constexpr const char* kUri = "https://example.com/stamped";
constexpr const char* kTitle = "Secret title";

// A text with a web link (a new string in a new object), a picture and a
// line (new streams).
StampList EveryKindOfStamp() {
  StampList list;
  TextStamp text;
  text.font_name = "Helvetica";
  text.font_size = 12;
  text.text = "stamped \\p";
  text.x = text.y = kPosBottomCentre;
  text.link_action = kLinkWeb;
  text.link_text = kUri;
  ImageStamp picture;
  picture.path = FixturePath("dct/baseline-444.jpg");
  picture.x = picture.y = kPosTopRight;
  LineStamp line;
  line.x = line.y = kPosCentre;
  line.percent_width = 50;
  line.line_width = 2;
  line.layer = kLayerUnderlay;
  EXPECT_TRUE(list.AddText(text) && list.AddImage(picture) && list.AddLine(line));
  return list;
}

// The Info title as our reader decrypts it with the password.
std::string TitleByOurReader(const std::string& path, const char* password) {
  const EngineString given(password);
  const PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()),
                             &given, &given);
  if (!document.Ok()) return "(does not open)";
  const PdfObject info = document.Table()->Trailer().GetDict()->Lookup("Info");
  const PdfObject title = info.IsDict() ? info.GetDict()->Lookup("Title") : PdfObject();
  return title.IsString() ? std::string(title.GetString()->View()) : "(no title)";
}

// The file as qpdf decrypts it with the password (uncompressed, strings
// written plain).
std::string DecryptedByQpdf(const TempFolder& folder, const std::string& path,
                            const char* password) {
  const std::string out = (folder / "decrypted.pdf").string();
  int status = -1;
  const std::string said = RunCommand(std::string("qpdf --password='") + password +
                                          "' --decrypt --qdf --object-streams=disable '" + path +
                                          "' '" + out + "'",
                                      &status);
  EXPECT_EQ(status, 0) << said;
  return ReadFileText(out);
}

std::string TitleByMutool(const std::string& path, const char* password) {
  int status = -1;
  const std::string said = RunCommand(
      std::string("mutool show -p '") + password + "' '" + path + "' trailer/Info/Title", &status);
  EXPECT_EQ(status, 0) << said;
  return said;
}

// One fixture on one road: `base` names the classic file, the rebuild road
// takes base-xref-stream.pdf.
struct EncryptedInput {
  std::string base;
  bool rebuilt;
};

void PrintTo(const EncryptedInput& input, std::ostream* out) {
  *out << input.base << (input.rebuilt ? " (rebuilt)" : " (appended)");
}

std::string Name(const ::testing::TestParamInfo<EncryptedInput>& info) {
  std::string name = info.param.base + (info.param.rebuilt ? "_rebuilt" : "_appended");
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
}

class EncryptedStampTest : public ::testing::TestWithParam<EncryptedInput> {
 protected:
  TempFolder folder{TempFolder::Keep::kOnFailure};
};

TEST_P(EncryptedStampTest, OpensWithTheSamePasswordsAndDecrypts) {
  const EncryptedInput& param = GetParam();
  // The input's page shows its label; the stamp adds "stamped 1".
  const std::string label = param.base + (param.rebuilt ? "-xref-stream" : "");
  const std::string input = ReadFileText(FixturePath("pdf/" + label + ".pdf"));
  ASSERT_FALSE(input.empty());
  const std::string path = folder.Write("work.pdf", input);
  {
    StampJob job;
    ASSERT_EQ(job.Open(path.c_str(), nullptr, nullptr), kStampJobNeedsPassword);
    ASSERT_EQ(job.Open(path.c_str(), "user", "user"), kStampJobOpened);
    ASSERT_EQ(job.GetPageCount(), 1);
    job.SetOption(kOptPageMask, 0, 0, std::vector<std::uint8_t>{1}, nullptr);
    const StampList stamps = EveryKindOfStamp();
    ASSERT_EQ(job.ApplyStamps(&stamps, 1, 0), 1);
    ASSERT_TRUE(job.Close());
  }
  const std::string output = ReadFileText(path);
  EXPECT_EQ(output.compare(0, input.size(), input) == 0, !param.rebuilt);
  for (const char* password : {"user", "owner"}) {
    SCOPED_TRACE(password);
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = password, .pages = 1}));
    EXPECT_EQ(TitleByOurReader(path, password), kTitle);
    EXPECT_EQ(TitleByMutool(path, password), std::string("(") + kTitle + ")\n");
    const std::string decrypted = DecryptedByQpdf(folder, path, password);
    EXPECT_NE(decrypted.find(std::string("(") + kTitle + ")"), std::string::npos);
    EXPECT_NE(decrypted.find(std::string("(") + kUri + ")"), std::string::npos);
    EXPECT_NE(decrypted.find("(" + label + ") Tj"), std::string::npos);
    EXPECT_NE(decrypted.find("(stamped 1)Tj"), std::string::npos);
  }
}

// Each input on both roads.
std::vector<EncryptedInput> BothRoads(const std::vector<std::string>& bases) {
  std::vector<EncryptedInput> inputs;
  for (const std::string& base : bases) {
    inputs.push_back({base, false});
    inputs.push_back({base, true});
  }
  return inputs;
}

// Revisions 2, 3, 4 (RC4 and AES-128) and 5, each with a usual first file
// identifier, an empty one, one of seven bytes, and none.
std::vector<EncryptedInput> Identifiers() {
  std::vector<std::string> bases;
  for (const char* setting : {"r2", "r3", "r4-rc4", "r4-aes", "r5"}) {
    for (const char* identifier : {"usual", "empty", "odd", "none"}) {
      bases.push_back(std::string("id-") + setting + "-" + identifier);
    }
  }
  return BothRoads(bases);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, EncryptedStampTest, ::testing::ValuesIn(Identifiers()),
                         Name);

// Strings and streams through crypt filters of their own, one of them
// encrypted (AES-128, RC4 or AES-256), the other stored as it is: new
// strings and streams are written each with the input's own method.
std::vector<EncryptedInput> CryptFilters() {
  std::vector<std::string> bases;
  for (const char* mix : {"apart", "strings-only", "rc4-streams", "rc4-strings", "aes256-streams",
                          "aes256-strings"}) {
    bases.push_back(std::string("crypt-filters-") + mix);
  }
  return BothRoads(bases);
}

INSTANTIATE_TEST_SUITE_P(CryptFilters, EncryptedStampTest, ::testing::ValuesIn(CryptFilters()),
                         Name);

}  // namespace
}  // namespace tv
