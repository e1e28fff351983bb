// Whole files encrypted by qpdf (tests/fixtures/encrypted/make_encrypted.sh)
// opened through the table and the standard security handler: passwords,
// keys, and the decrypted strings, streams, object streams and metadata.
#include <gtest/gtest.h>

#include <string>

#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "tests/engine/reader/OpenDocument.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::OpenFixture;
using test::ReadAllByBlock;

// The text that the first page's content stream must give back once decrypted; every case that
// opens compares against it exactly, as does the unencrypted source.
constexpr const char* kContent = "BT /F1 18 Tf 20 100 Td (encrypt-source) Tj ET";
constexpr const char* kTitle = "Secret title";

// One attempt to open one fixture: the passwords passed, whether the document must open, and what
// its table must then report.
struct PasswordCase {
  const char* file;
  const char* owner;  // null: not given
  // Null likewise means not given; the cases' own reasons show that a missing user password is
  // tried as the empty one.
  const char* user;
  // When false, only error code 4 is checked, and the remaining expectations are left at zero.
  bool opens;
  // True only where the owner password is the one that fits; when both passwords fit, the owner
  // wins.
  bool owner_authenticated;
  int algorithm;
  // Length in bytes of the file key: 5 for 40-bit RC4, 16 for 128-bit RC4 and AESV2, and 32 for
  // AES-256.
  int key_length;
  // Passed to SCOPED_TRACE so that a failure names the case it came from.
  const char* why;
};

// The failing cases show the fallback order. An owner password that does not fit leads on to the
// user password, and a missing user password is tried as empty. So the real user password given
// only in the owner slot fails for R3 and R5.
const PasswordCase kPasswordCases[] = {
    {"rc4-40.pdf", nullptr, "user", true, false, kCryptRc4, 5, "R2 user password"},
    {"rc4-40.pdf", "owner", nullptr, true, true, kCryptRc4, 5, "R2 owner password"},
    {"rc4-40.pdf", nullptr, nullptr, false, false, 0, 0, "R2 needs a password"},
    {"rc4-40.pdf", "wrong", "wrong", false, false, 0, 0, "R2 wrong passwords"},
    {"rc4-128.pdf", nullptr, "user", true, false, kCryptRc4, 16, "R3 user password"},
    {"rc4-128.pdf", "owner", nullptr, true, true, kCryptRc4, 16, "R3 owner password"},
    {"rc4-128.pdf", "user", nullptr, false, false, 0, 0,
     "R3: a failed owner try goes on with the user password (none: empty), which fails"},
    {"rc4-128-v4-plain-metadata.pdf", nullptr, "user", true, false, kCryptRc4, 16,
     "R4 V2 crypt filter, EncryptMetadata false"},
    {"rc4-128-v4-plain-metadata.pdf", "owner", nullptr, true, true, kCryptRc4, 16,
     "R4 V2 owner password with EncryptMetadata false"},
    {"aes-128.pdf", nullptr, "user", true, false, kCryptAes128, 16, "R4 AESV2 user"},
    {"aes-128.pdf", "owner", "user", true, true, kCryptAes128, 16, "owner wins when both fit"},
    {"aes-128.pdf", "wrong", nullptr, false, false, 0, 0, "AESV2 wrong owner, empty user"},
    {"aes-128-plain-metadata.pdf", nullptr, "user", true, false, kCryptAes128, 16,
     "AESV2, EncryptMetadata false"},
    {"aes-128-empty-user.pdf", nullptr, nullptr, true, false, kCryptAes128, 16,
     "empty user password: opens with no password"},
    {"aes-128-objstm.pdf", nullptr, "user", true, false, kCryptAes128, 16,
     "object streams and a cross-reference stream"},
    {"aes-256-r5.pdf", nullptr, "user", true, false, kCryptAes256, 32, "R5 user password"},
    {"aes-256-r5.pdf", "owner", nullptr, true, true, kCryptAes256, 32, "R5 owner password"},
    {"aes-256-r5.pdf", "user", nullptr, false, false, 0, 0,
     "R5 user password given as owner only: the empty user password is tried, and fails"},
    {"aes-256-r5-empty-user.pdf", nullptr, nullptr, true, false, kCryptAes256, 32,
     "R5 with no password given tries the empty one"},
    {"aes-256-r5-objstm.pdf", nullptr, "user", true, false, kCryptAes256, 32,
     "R5 with object streams"},
};

// The text of the first page's content, the Info title and the metadata.
struct DocumentTexts {
  // Each field stays empty when its object is missing or of another type, so a document that reads
  // wrongly shows as a mismatch and does not stop the loop.
  std::string content;
  std::string title;
  std::string metadata;
};

// Walks the catalog to Pages, then to the first entry of Kids and its Contents. It then reads the
// Title of the trailer's Info and the catalog's Metadata. Every step checks the type before going
// on.
DocumentTexts ReadTexts(const PdfDocument& doc) {
  DocumentTexts texts;
  // The catalog is fetched by the root's number and generation as the table gives them.
  const PdfObject catalog =
      test::Fetch(doc, doc.Table()->RootNumber(), doc.Table()->RootGeneration());
  if (!catalog.IsDict()) return texts;
  const PdfObject pages = catalog.GetDict()->Lookup("Pages");
  const PdfObject kids = pages.IsDict() ? pages.GetDict()->Lookup("Kids") : PdfObject();
  const PdfObject page = kids.IsArray() ? kids.GetArray()->Get(0) : PdfObject();
  const PdfObject content = page.IsDict() ? page.GetDict()->Lookup("Contents") : PdfObject();
  // The stream is read whole, block by block, so the comparison covers every byte it yields.
  if (content.IsStream()) texts.content = ReadAllByBlock(*content.GetStream());
  // Called only on documents whose table has loaded, so the trailer is used without a check.
  const PdfObject info = doc.Table()->Trailer().GetDict()->Lookup("Info");
  const PdfObject title = info.IsDict() ? info.GetDict()->Lookup("Title") : PdfObject();
  if (title.IsString()) texts.title = std::string(title.GetString()->View());
  // Metadata is taken from the catalog, not from the Info dictionary.
  const PdfObject metadata = catalog.GetDict()->Lookup("Metadata");
  if (metadata.IsStream()) texts.metadata = ReadAllByBlock(*metadata.GetStream());
  return texts;
}

TEST(EncryptedFilesTest, PasswordsKeysAndDecryptedObjects) {
  // The unencrypted source must give the same texts, so any difference in the encrypted runs comes
  // from opening and decryption.
  const DocumentTexts plain = ReadTexts(*OpenFixture("pdf/encrypt-source.pdf"));
  ASSERT_EQ(plain.content, kContent);
  ASSERT_EQ(plain.title, kTitle);
  // Only the XMP marker is checked here; the encrypted runs then compare their whole metadata with
  // this one.
  ASSERT_NE(plain.metadata.find("xmpmeta"), std::string::npos);
  for (const PasswordCase& c : kPasswordCases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.why);
    const auto doc = OpenFixture(std::string("encrypted/") + c.file, c.owner, c.user);
    // Every failing case must give error code 4, and the table is not examined then.
    if (!c.opens) {
      EXPECT_EQ(doc->ErrorCode(), 4);
      continue;
    }
    // Checked first, so that a missing table ends the case before it is dereferenced below.
    ASSERT_TRUE(doc->Table() != nullptr);
    ASSERT_EQ(doc->ErrorCode(), 0);
    const CrossRefTable& table = *doc->Table();
    EXPECT_TRUE(table.IsEncrypted());
    // The fixtures' tables are correct, so opening must read them as stored and not rebuild them.
    EXPECT_FALSE(table.WasReconstructed());
    EXPECT_EQ(table.IsOwnerAuthenticated(), c.owner_authenticated);
    EXPECT_EQ(table.EncryptionAlgorithm(), c.algorithm);
    // Every case that opens expects the same permission value, -4, whichever password fit.
    EXPECT_EQ(table.Permissions(), -4);
    // 32 bytes holds the longest key, the AES-256 one; GetFileKey reports in key_length how many
    // bytes it filled.
    std::uint8_t key[32];
    std::int32_t key_length = 0;
    ASSERT_TRUE(table.GetFileKey(key, key_length));
    EXPECT_EQ(key_length, c.key_length);
    const DocumentTexts texts = ReadTexts(*doc);
    EXPECT_EQ(texts.content, kContent);
    EXPECT_EQ(texts.title, kTitle);
    // Metadata left unencrypted reads as stored; encrypted metadata is
    // decrypted: both come out as the same XML.
    EXPECT_EQ(texts.metadata, plain.metadata);
  }
}

// The file key must not depend on which password unlocked it: the owner and user openings must
// give the same bytes.
TEST(EncryptedFilesTest, OwnerAndUserPasswordsGiveTheSameFileKey) {
  for (const char* file : {"encrypted/rc4-40.pdf", "encrypted/rc4-128.pdf", "encrypted/aes-128.pdf",
                           "encrypted/aes-256-r5.pdf"}) {
    SCOPED_TRACE(file);
    const auto by_owner = OpenFixture(file, "owner", nullptr);
    const auto by_user = OpenFixture(file, nullptr, "user");
    ASSERT_TRUE(by_owner->Ok() && by_user->Ok());
    std::uint8_t owner_key[32], user_key[32];
    std::int32_t owner_length = 0, user_length = 0;
    ASSERT_TRUE(by_owner->Table()->GetFileKey(owner_key, owner_length));
    ASSERT_TRUE(by_user->Table()->GetFileKey(user_key, user_length));
    // The keys are compared as strings so that a difference in length also fails.
    EXPECT_EQ(std::string(owner_key, owner_key + owner_length),
              std::string(user_key, user_key + user_length));
  }
}

// The Encrypt dictionary is fetched like any other object. Its O and U strings must equal, byte
// for byte, the owner and user entries that the table keeps, so fetching must not change them.
TEST(EncryptedFilesTest, TheEncryptDictionaryIsFetchedAsStored) {
  for (const char* file :
       {"encrypted/rc4-128.pdf", "encrypted/aes-128.pdf", "encrypted/aes-256-r5.pdf"}) {
    SCOPED_TRACE(file);
    const auto doc = OpenFixture(file, nullptr, "user");
    ASSERT_TRUE(doc->Ok());
    // LookupRaw keeps the reference unresolved, so the test can fetch the object itself by number
    // and generation.
    const PdfObject reference = doc->Table()->Trailer().GetDict()->LookupRaw("Encrypt");
    ASSERT_TRUE(reference.IsRef());
    const PdfObject encrypt = test::Fetch(*doc, reference.GetRefNum(), reference.GetRefGen());
    ASSERT_TRUE(encrypt.IsDict());
    const PdfObject o = encrypt.GetDict()->Lookup("O");
    const PdfObject u = encrypt.GetDict()->Lookup("U");
    ASSERT_TRUE(o.IsString() && u.IsString());
    // Both entries must exist before their views are read.
    ASSERT_TRUE(doc->Table()->OwnerEntry() != nullptr && doc->Table()->UserEntry() != nullptr);
    EXPECT_EQ(o.GetString()->View(), doc->Table()->OwnerEntry()->View());
    EXPECT_EQ(u.GetString()->View(), doc->Table()->UserEntry()->View());
  }
}

// The object-stream fixture keeps its table in a cross-reference stream, which must read correctly
// under encryption and place some objects inside object streams.
TEST(EncryptedFilesTest, CrossReferenceStreamsAreReadWithoutTheKey) {
  const auto doc = OpenFixture("encrypted/aes-128-objstm.pdf", nullptr, "user");
  ASSERT_TRUE(doc->Ok());
  // The last section read must have been a stream, not a classic table.
  EXPECT_TRUE(doc->Table()->LastSectionWasStream());
  std::int32_t in_object_streams = 0;
  // The loop runs through Last() inclusive.
  for (std::int32_t i = 0; i <= doc->Table()->Last(); ++i) {
    // The comparison adds one for each entry of kind kEntryInObjectStream.
    in_object_streams += doc->Table()->Entry(i).kind == kEntryInObjectStream;
  }
  EXPECT_GT(in_object_streams, 0);
}

}  // namespace
}  // namespace tv
