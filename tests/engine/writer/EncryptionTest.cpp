// The standard security handler of the writer: keys and entries, object
// encryption, password checks, and whole encrypted documents that qpdf
// checks and decrypts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

#include "WriterTestSupport.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/DocumentInfo.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/SmallDeflate.h"
#include "engine/writer/WriterDataSource.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/crypt/WriterEncryption.h"
#include "tests/engine/writer/ContextTestSupport.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::EncryptForObject;
using testing::RestartObjectNumbers;
using testing::TryPasswords;
using testing::UseFileKey;
using testing::WriterFixture;

// Tests the writer's standard security handler, from the /Encrypt dictionary and the key
// derivation down to the encrypted bytes and the finished files. SetUp opens an in-memory output,
// so each test reads what the writer produced through Output(), which also drains it; tests that
// measure one piece call Output() first to throw earlier text away. The key and cipher tests
// rebuild the expected MD5 object key and RC4 or AES state by hand from the stored file key and
// compare. The parameterised suite writes a one-page document under each cipher and compression
// setting, then has CheckWrittenPdf and qpdf open, check and decrypt it.
class EncryptionTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
};

TEST_F(EncryptionTest, PermissionWordAndSwitchingOff) {
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 5, "o", "u");
  // -3904 is 0xFFFFF0C0: with no flags asked for, the bits 0x4 to 0x20 and 0x100 to 0x800 stay
  // clear and the rest of the word is set.
  EXPECT_EQ(pdfw_encryption(ctx).permissions, -3904);
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0x4 | 0x8 | 0x10 | 0x20 | 0x100 | 0x200 | 0x400 | 0x800,
                      5, "o", "u");
  // Adding all eight flags (0xF3C) to 0xFFFFF0C0 gives 0xFFFFFFFC, which is -4.
  EXPECT_EQ(pdfw_encryption(ctx).permissions, -4);
  pdfw_set_encryption(ctx, kWriterCryptNone, 0, 5, "o", "u");
  EXPECT_FALSE(pdfw_is_encrypted(ctx));
  pdfw_set_value(ctx, "compress", 0);  // the writer encrypts only compressed documents
  // Order matters: compression is already off here, so this request leaves the document
  // unencrypted. The document cases below switch compression off after choosing encryption and
  // still encrypt.
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 5, "o", "u");
  EXPECT_FALSE(pdfw_is_encrypted(ctx));
}

TEST_F(EncryptionTest, EncryptDictionaryForms) {
  struct Case {
    std::int32_t kind, keyLength;
    std::string head;
  };
  const Case cases[] = {
      {kWriterCryptRc4, 5, "1 0 obj  <</Filter /Standard /V 2 /Length 40 /R 2 /P -3904 /O<"},
      {kWriterCryptRc4, 16, "1 0 obj  <</Filter /Standard /V 2 /Length 128 /R 3 /P -3904 /O<"},
      {kWriterCryptAes128, 16,
       "1 0 obj  <</Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length 16/AuthEvent/DocOpen/"
       "CFM/AESV2>>>>/StrF/StdCF/StmF/StdCF /P -3904 /O<"},
  };
  for (const auto& c : cases) {
    RestartObjectNumbers(ctx);
    pdfw_set_encryption(ctx, c.kind, 0, c.keyLength, "owner", "user");
    pdfw_write_encrypt_dict(ctx);
    const std::string out = Output();
    ASSERT_EQ(out.compare(0, c.head.size(), c.head), 0) << out;
    // 64 hex digits of O, then U, then the end of the object.
    const std::string rest = out.substr(c.head.size());
    // O and U are 32 bytes each, written as 64 hex digits. With "> /U<" (5) and "> >> endobj "
    // (12) the tail is 145 characters, and the closing text starts at 64 + 5 + 64 = 133.
    ASSERT_EQ(rest.size(), 64 + 5 + 64 + 12u) << rest;
    EXPECT_EQ(rest.substr(64, 5), "> /U<");
    EXPECT_EQ(rest.substr(133), "> >> endobj ");
    // The dictionary was written as object 1 after the numbers restarted, and the context records
    // that number.
    EXPECT_EQ(pdfw_encryption(ctx).encryptObject, 1);
  }
}

TEST_F(EncryptionTest, OnlyTheFirst32BytesOfAPasswordCount) {
  const std::string long40(40, 'p');
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, long40, long40);
  const auto owner = pdfw_encryption(ctx).owner;
  const auto fileId = pdfw_file_id(ctx, 0);
  // The same identifier and a 32-byte cut give the same /O.
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, long40.substr(0, 32), long40.substr(0, 32));
  // Putting the first file identifier back before recomputing /O leaves the password cut as the
  // only thing that could change the result.
  pdfw_set_file_id(ctx, 0, fileId);
  pdfw_compute_owner_key(ctx);
  EXPECT_EQ(pdfw_encryption(ctx).owner, owner);
}

TEST_F(EncryptionTest, PasswordChecksRecoverTheFileKey) {
  for (std::int32_t keyLength : {5, 16}) {
    pdfw_set_encryption(ctx, kWriterCryptRc4, 0, keyLength, "the owner", "the user");
    const auto key = pdfw_encryption(ctx).fileKey;
    // The stored key is overwritten first, so a match afterwards shows that the password check
    // rebuilt it.
    UseFileKey(ctx, {});
    EXPECT_EQ(pdfw_check_user_password(ctx), 1) << keyLength;
    EXPECT_EQ(pdfw_encryption(ctx).fileKey, key);

    // The owner password opens the document too, with the same key.
    UseFileKey(ctx, {});
    EXPECT_EQ(pdfw_check_owner_password(ctx), 1) << keyLength;
    EXPECT_EQ(pdfw_encryption(ctx).fileKey, key);

    // A wrong password fails and leaves the stored key alone.
    std::array<std::uint8_t, 32> nines;
    nines.fill(9);
    UseFileKey(ctx, nines);
    // The wrong passwords have the same lengths as the right ones, so only their bytes differ.
    TryPasswords(ctx, "xxxxxxxxx", "xxxxxxxx");  // as long as "the owner" and "the user"
    EXPECT_EQ(pdfw_authenticate(ctx), 0);
    // After the failed check the key still starts with the 9 written before it.
    EXPECT_EQ(pdfw_encryption(ctx).fileKey[0], 9);
  }
}

TEST_F(EncryptionTest, EmptyOwnerPasswordIsPaddedAsItStands) {
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "", "user");
  const auto withEmpty = pdfw_encryption(ctx).owner;
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "user", "user");
  // If an empty owner password were replaced by the user password, both /O values would match; the
  // inequality shows the empty string is padded as it stands.
  EXPECT_NE(withEmpty, pdfw_encryption(ctx).owner);
}

TEST_F(EncryptionTest, Rc4ObjectKeysHave10Or16Bytes) {
  for (std::int32_t keyLength : {5, 16}) {
    pdfw_set_encryption(ctx, kWriterCryptRc4, 0, keyLength, "o", "u");
    EncryptForObject(ctx, 1, 0);
    pdfw_object_key(ctx);
    const Rc4State state = pdfw_object_cipher(ctx);
    const auto& fileKey = pdfw_encryption(ctx).fileKey;
    // The expected key is MD5 of the first keyLength bytes of the file key, then the object number
    // in three bytes low first (1, 0, 0), then the generation in two (0, 0).
    std::vector<std::uint8_t> material(fileKey.begin(), fileKey.begin() + keyLength);
    for (std::uint8_t byte : {1, 0, 0, 0, 0}) material.push_back(byte);
    const Md5DigestBytes digest = Md5Digest(material);
    Rc4State expected;
    // Only keyLength + 5 digest bytes are used, capped at 16: a 5-byte key gives 10, and a 16-byte
    // key gives 21, cut to 16.
    Rc4SetKey(expected, {digest.data(), keyLength == 5 ? 10u : 16u});
    EXPECT_EQ(state.table, expected.table) << keyLength;
  }
}

TEST_F(EncryptionTest, AesBodiesCarryAFreshVectorAndDecryptBack) {
  pdfw_set_encryption(ctx, kWriterCryptAes128, 0, 16, "o", "u");
  const std::string plain(16, 'k');
  const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
  const auto first = pdfw_aes_crypt(ctx, bytes, 5, 0);
  const auto second = pdfw_aes_crypt(ctx, bytes, 5, 0);
  // 16 plain bytes fill one block exactly, so the padding adds a whole block: 16 vector + 16 data
  // + 16 pad = 48.
  ASSERT_EQ(first.size(), 48u);  // vector, the block and a whole pad block
  // Two calls on the same object give different first blocks, so the vector is drawn fresh for
  // each call.
  EXPECT_FALSE(std::equal(first.begin(), first.begin() + 16, second.begin()));

  const auto& fileKey = pdfw_encryption(ctx).fileKey;
  std::vector<std::uint8_t> material(fileKey.begin(), fileKey.begin() + 16);
  // For AES the material is the file key, object 5 in three bytes, generation 0 in two, then four
  // fixed bytes.
  for (std::uint8_t byte : {5, 0, 0, 0, 0, 0x73, 0x41, 0x6C, 0x54}) material.push_back(byte);
  AesCipher cipher;
  cipher.SetKey(Md5Digest(material));
  AesBlock chain;
  std::copy_n(first.begin(), 16, chain.begin());
  std::vector<std::uint8_t> out(32);
  // The first 16 output bytes are the CBC chain's starting vector; the remaining 32 are decrypted.
  ASSERT_TRUE(AesCbcDecrypt(cipher, chain, first.data() + 16, out.data(), 32));
  EXPECT_EQ(std::string(out.begin(), out.begin() + 16), plain);
  // The pad block holds the value 16 in every byte, the last one included.
  EXPECT_EQ(out[31], 16);
}

TEST_F(EncryptionTest, AesStreamBodyLengthFollowsTheDeflatedLength) {
  pdfw_set_encryption(ctx, kWriterCryptAes128, 0, 16, "o", "u");
  pdfw_puts(ctx, " stream\r\n");
  // The stream header is drained here, so the size measured below covers only the body.
  Output();
  pdfw_compress_begin(ctx, 3, 0);
  for (int i = 0; i < 300; ++i) pdfw_printf(ctx, "%d %d m ", i, i * 3);
  pdfw_compress_end(ctx);
  const std::size_t encrypted = Output().size();

  // The same body deflated without encryption gives the plain deflated size to compare against.
  pdfw_set_encryption(ctx, kWriterCryptNone, 0, 0, "", "");
  pdfw_compress_begin(ctx, 3, 0);
  for (int i = 0; i < 300; ++i) pdfw_printf(ctx, "%d %d m ", i, i * 3);
  pdfw_compress_end(ctx);
  const std::size_t deflated = Output().size();
  // A 16-byte vector plus the deflated bytes padded up to the next whole block. For example, 1000
  // deflated bytes give 16 + 16 × 63 = 1024.
  EXPECT_EQ(encrypted, 16 + 16 * (deflated / 16 + 1));
}

// The body start is where the body began, not the last "stream" found
// searching backwards: a body holding that word is encrypted whole.
TEST_F(EncryptionTest, AesBodyThatContainsTheStreamKeywordIsEncryptedWhole) {
  pdfw_set_encryption(ctx, kWriterCryptAes128, 0, 16, "o", "u");
  pdfw_set_value(ctx, "compress", 0);
  pdfw_begin_stream(ctx);
  const std::string content = "BT (a stream\r\nof words) Tj ET ";
  pdfw_puts(ctx, content);
  pdfw_end_stream(ctx);
  const std::string out = Output();
  // The first "stream\r\n" is the header's, so the body starts 8 bytes after it; the plain body's
  // own "stream\r\n" is encrypted and never reaches the output.
  const std::size_t start = out.find("stream\r\n") + 8;
  const std::size_t end = out.find("\rendstream");
  // The content is 30 bytes: one full block plus a padded one gives 32, and with the vector 48.
  ASSERT_EQ(end - start, 16 + 16 * (content.size() / 16 + 1));

  const auto& fileKey = pdfw_encryption(ctx).fileKey;
  std::vector<std::uint8_t> material(fileKey.begin(), fileKey.begin() + 16);
  // The stream is object 1, generation 0, keyed like the AES case above.
  for (std::uint8_t byte : {1, 0, 0, 0, 0, 0x73, 0x41, 0x6C, 0x54}) material.push_back(byte);
  AesCipher cipher;
  cipher.SetKey(Md5Digest(material));
  AesBlock chain;
  std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(start), 16, chain.begin());
  std::vector<std::uint8_t> body(out.begin() + static_cast<std::ptrdiff_t>(start) + 16,
                                 out.begin() + static_cast<std::ptrdiff_t>(end));
  ASSERT_TRUE(AesCbcDecrypt(cipher, chain, body.data(), body.data(), body.size()));
  // The last decrypted byte gives the pad length, which is cut off.
  body.resize(body.size() - body.back());
  EXPECT_EQ(std::string(body.begin(), body.end()), content);
}

// The context keeps one deflate state, reset for every body (a body begun
// twice included); the buffer's end releases it (the sanitizer build checks
// that nothing leaks).
TEST_F(EncryptionTest, LongBodiesShareOneDeflateStateUntilTheBufferEnds) {
  // One byte past kSmallDeflateLimit puts each body beyond what the small deflater handles.
  const std::string longBody(kSmallDeflateLimit + 1, 'a');
  pdfw_compress_begin(ctx, 1, 0);
  pdfw_puts(ctx, longBody);
  // A second begin while the first body is still compressing; the kept state is reset for it.
  pdfw_compress_begin(ctx, 1, 0);
  pdfw_puts(ctx, longBody);
  pdfw_compress_end(ctx);
  EXPECT_TRUE(pdfw_keeps_deflate_state(ctx));
  EXPECT_FALSE(pdfw_compressing(ctx));
  // Freeing the buffer releases the kept deflate state; output and buffer are then set up again so
  // the context stays usable.
  pdfw_buffer_free(ctx);
  pdfw_output_init(ctx);
  pdfw_buffer_create(ctx);
}

TEST_F(EncryptionTest, Rc4CopyInChunksEqualsEncryptingTheWholeBody) {
  pdfw_set_encryption(ctx, kWriterCryptRc4, 0, 16, "o", "u");
  const std::string body(2500, 'b');
  const std::vector<std::uint8_t> bytes(body.begin(), body.end());
  // Three chunks through a file source...
  char name[] = "/tmp/tvsourceXXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
  close(fd);
  WriterDataSource source = pdfw_make_file_source(name, 0, 0);
  // Both runs encrypt as object 4, generation 0, so the key and the RC4 keystream are the same.
  pdfw_put_source_encrypted(ctx, &source, 4, 0);
  const std::string chunked = Output();
  // The file's bytes have been copied out by now, so the temporary file can go.
  std::remove(name);
  // ...and one piece through a memory source.
  WriterDataSource memory = pdfw_make_memory_source(bytes);
  pdfw_put_source_encrypted(ctx, &memory, 4, 0);
  EXPECT_EQ(Output(), chunked);
  // The output differs from the plain body, so the bytes really were encrypted and not just
  // copied.
  EXPECT_NE(chunked, body);
}

// ---- whole documents, checked as every written PDF is ------------------------

struct DocumentCase {
  // Used as the test name suffix and in failure messages.
  const char* name;
  std::int32_t kind;
  std::int32_t keyLength;
  // Passed as the "compress" value; 0 switches compression off.
  int compressLevel;
};

// Makes gtest print a case by its name rather than its raw bytes.
void PrintTo(const DocumentCase& c, std::ostream* out) { *out << c.name; }

class EncryptedDocumentTest : public WriterFixture,
                              public ::testing::WithParamInterface<DocumentCase> {};

// A one-page document with an encrypted title in its information; the page
// is the writer's page 1 with its content in stream 2, and the Info object
// is written first at the end, as object 6.
constexpr int kContentObject = 2;
constexpr int kInfoObject = 6;

// Encryption is set before compression, so the uncompressed cases still encrypt.
void WriteDocument(PdfWriter* ctx, const DocumentCase& c, const std::string& content) {
  pdfw_set_encryption(ctx, c.kind, 0, c.keyLength, "owner secret", "user");
  pdfw_set_value(ctx, "compress", static_cast<float>(c.compressLevel));
  pdfw_set_info(ctx, kInfoTitle, "Stamped (title)");
  pdfw_begin_page(ctx, 200, 200, 0);
  pdfw_puts(ctx, content);
  pdfw_end_page(ctx);
  // Closing writes the document's end; 1 means it was written.
  ASSERT_EQ(pdfw_close(ctx), 1);
}

TEST_P(EncryptedDocumentTest, QpdfChecksAndDecryptsIt) {
  const DocumentCase& c = GetParam();
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "out.pdf").string();
  const std::string plainPath = (folder / "plain.pdf").string();

  std::string content;
  // Forty stroked lines, long enough for compression to matter.
  for (int i = 0; i < 40; ++i)
    content += std::to_string(i * 5) + " 0 m 100 " + std::to_string(i * 5) + " l S\n";
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  WriteDocument(ctx, c, content);
  ASSERT_TRUE(CheckWrittenPdf(
      path, {.password = c.kind != kWriterCryptNone ? "user" : nullptr, .pages = 1}));

  // The user and the owner password each open it.
  const bool encrypted = c.kind != kWriterCryptNone;
  EXPECT_TRUE(CheckWrittenPdf(path, {.password = encrypted ? "user" : nullptr, .pages = 1}));
  if (encrypted) {
    EXPECT_TRUE(CheckWrittenPdf(path, {.password = "owner secret", .pages = 1}));
  }

  int status = -1;
  // qpdf writes a decrypted copy, which must check as a plain one-page document.
  RunCommand("qpdf --password=user --decrypt '" + path + "' '" + plainPath + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(CheckWrittenPdf(plainPath, {.pages = 1}));
  // Objects as qpdf decrypts them (the decrypted copy may be renumbered).
  const std::string stream =
      RunCommand("qpdf --password=user --show-object=" + std::to_string(kContentObject) +
                     " --filtered-stream-data '" + path + "'",
                 &status);
  // --filtered-stream-data gives the decrypted and inflated bytes, which must equal the page
  // content exactly.
  EXPECT_EQ(stream, content);
  const std::string info = RunCommand(
      "qpdf --password=user --show-object=" + std::to_string(kInfoObject) + " '" + path + "'",
      &status);
  // The parentheses in the title come back escaped inside a literal string, showing that the
  // decrypted Info string kept its bytes.
  EXPECT_NE(info.find("(Stamped \\(title\\))"), std::string::npos) << info;
}

// The lambda names each instance after its case name.
INSTANTIATE_TEST_SUITE_P(Settings, EncryptedDocumentTest,
                         ::testing::Values(DocumentCase{"rc4_40", kWriterCryptRc4, 5, 6},
                                           DocumentCase{"rc4_128", kWriterCryptRc4, 16, 6},
                                           DocumentCase{"aes_128", kWriterCryptAes128, 16, 6},
                                           DocumentCase{"plain", kWriterCryptNone, 0, 6},
                                           // Encryption chosen, then compression switched off: the
                                           // bodies are encrypted though not deflated.
                                           DocumentCase{"rc4_uncompressed", kWriterCryptRc4, 16, 0},
                                           DocumentCase{"aes_uncompressed", kWriterCryptAes128, 16,
                                                        0},
                                           DocumentCase{"uncompressed", kWriterCryptNone, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv
