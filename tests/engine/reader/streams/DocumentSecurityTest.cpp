// The standard security handler: how it reads the Encrypt dictionary (key
// lengths, crypt filters, pass-through, refused shapes), the password tries,
// and a long user password. Whole qpdf files are in EncryptedFilesTest.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/reader/PdfArray.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/reader/streams/DocumentSecurity.h"
#include "tests/engine/reader/OpenDocument.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::Dict;

// Only the length is used: O, U, OE and UE are judged by byte count, so every byte is the same
// filler.
PdfObject Str(std::size_t length) {
  return PdfObject::MakeString(EngineString(std::string(length, 'x')));
}

PdfObject Name(const char* name) { return PdfObject::MakeName(name); }
PdfObject Int(int value) { return PdfObject::MakeInt(value); }

// A Standard dictionary of V and R with 32-byte O and U; extra entries
// appended.
PdfObject Encrypt(int v, int r, std::initializer_list<std::pair<const char*, PdfObject>> extra) {
  // O and U get 48 bytes for revision 5 and 32 for any other revision. P is the integer -4, which
  // keeps the base dictionary usable; a real P is refused in the next test.
  PdfObject dict = Dict({{"Filter", Name("Standard")},
                         {"V", Int(v)},
                         {"R", Int(r)},
                         {"O", Str(r == 5 ? 48 : 32)},
                         {"U", Str(r == 5 ? 48 : 32)},
                         {"P", Int(-4)}});
  // Extra entries are added after the six base entries, so a case adds OE, UE, CF, StmF, StrF or
  // Length without rebuilding the dictionary.
  for (const auto& [key, value] : extra) dict.GetDict()->Add(key, value);
  return dict;
}

// Builds a CF dictionary whose only crypt filter is named StdCF. Length is added only when a
// non-null value is passed, which separates an absent Length from an explicit Int(0).
PdfObject CryptFilters(const char* method, PdfObject length = PdfObject::MakeNull()) {
  PdfObject filter = Dict({{"CFM", Name(method)}});
  // The default null leaves the filter with no Length entry at all, the shape of the "without any
  // Length" cases.
  if (!length.IsNull()) filter.GetDict()->Add("Length", std::move(length));
  return Dict({{"StdCF", filter}});
}

// Expected readings of one Encrypt dictionary. key_length counts bytes: 5 is the 40-bit key, 16
// the 128-bit key, 32 the AES-256 key. why names the case in the failure trace.
struct DictCase {
  PdfObject encrypt;
  bool usable;
  bool pass_through;
  int version;
  int revision;
  int algorithm;
  int key_length;
  bool encrypt_metadata;
  const char* why;
  // Strings' algorithm when it is not the streams' one.
  std::optional<int> string_algorithm = std::nullopt;
};

TEST(PasswordSecurityTest, ReadsTheEncryptDictionary) {
  // A null ID array, so every handler in this test works with an empty file identifier.
  const PdfObject none = PdfObject::MakeNull();
  // Several refused cases still list version, revision and key length, because the handler has
  // already set them before refusing. For example, AESV3 under V 4 R 4 reports 5 and 5 with a
  // 5-byte key.
  const DictCase cases[] = {
      {Encrypt(2, 3, {{"Length", Int(40)}}), true, false, 2, 3, kCryptRc4, 5, true,
       "Length 40 with R 3"},
      {Encrypt(2, 3, {}), true, false, 2, 3, kCryptRc4, 5, true, "Length absent with R 3"},
      {Encrypt(1, 2, {{"Length", Int(128)}}), true, false, 1, 2, kCryptRc4, 5, true,
       "Length 128 with R 2: R 2 is always 40-bit"},
      {Encrypt(2, 3, {{"Length", Int(128)}}), true, false, 2, 3, kCryptRc4, 16, true, "Length 128"},
      {Encrypt(2, 3, {{"Length", Int(7)}}), true, false, 2, 3, kCryptRc4, 5, true,
       "Length of 0 to 7 bits counts as absent, never a zero-length key"},
      {Encrypt(2, 3, {{"Length", Int(0)}}), true, false, 2, 3, kCryptRc4, 5, true, "Length 0"},
      {Encrypt(2, 3, {{"Length", Int(256)}}), true, false, 2, 3, kCryptRc4, 16, true,
       "above 16 bytes becomes 16"},
      // As qpdf reads them (mutool refuses both).
      {Encrypt(2, 3, {{"Length", Int(60)}}), true, false, 2, 3, kCryptRc4, 16, true,
       "a Length that is no whole number of bytes means the 128-bit key"},
      {Encrypt(2, 3, {{"Length", Int(44)}}), true, false, 2, 3, kCryptRc4, 16, true,
       "Length 44 as well"},
      {Encrypt(4, 4,
               {{"CF", CryptFilters("AESV2")}, {"StmF", Name("StdCF")}, {"StrF", Name("StdCF")}}),
       true, false, 2, 3, kCryptAes128, 16, true,
       "AESV2 without any Length: AES-128 keys have 16 bytes"},
      {Encrypt(4, 4,
               {{"Length", Int(40)},
                {"CF", CryptFilters("AESV2")},
                {"StmF", Name("StdCF")},
                {"StrF", Name("StdCF")}}),
       true, false, 2, 3, kCryptAes128, 16, true,
       "AESV2 without a Length of its own: 16 bytes whatever the dictionary's Length"},
      {Encrypt(2, 3, {{"Length", Int(-64)}}), true, false, 2, 3, kCryptRc4, 16, true,
       "negative becomes 16"},
      {Encrypt(4, 4,
               {{"CF", CryptFilters("AESV2", Int(16))},
                {"StmF", Name("StdCF")},
                {"StrF", Name("StdCF")},
                {"EncryptMetadata", PdfObject::MakeBool(false)}}),
       true, false, 2, 3, kCryptAes128, 16, false, "AESV2 runs as revision 3"},
      {Encrypt(4, 4,
               {{"Length", Int(128)},
                {"CF", CryptFilters("V2", Int(0))},
                {"StmF", Name("StdCF")},
                {"StrF", Name("StdCF")}}),
       true, false, 2, 3, kCryptRc4, 16, true, "a crypt filter Length of 0 counts as absent"},
      {Encrypt(4, 4,
               {{"CF", CryptFilters("V2", Int(128))},
                {"StmF", Name("StdCF")},
                {"StrF", Name("StdCF")}}),
       true, false, 2, 3, kCryptRc4, 16, true, "a bit count in the crypt filter is cut to 16"},
      {Encrypt(
           4, 4,
           {{"CF", CryptFilters("AESV2")}, {"StmF", Name("Identity")}, {"StrF", Name("Identity")}}),
       false, true, -1, -1, kCryptRc4, 5, true, "Identity filters: pass-through"},
      {Encrypt(
           4, 4,
           {{"CF", CryptFilters("AESV2")}, {"StmF", Name("StdCF")}, {"StrF", Name("Identity")}}),
       true, false, 2, 3, kCryptAes128, 16, true, "streams through AESV2, strings as they are",
       kCryptNone},
      {Encrypt(4, 4,
               {{"CF", CryptFilters("V2", Int(16))},
                {"StmF", Name("Identity")},
                {"StrF", Name("StdCF")}}),
       true, false, 2, 3, kCryptNone, 16, true, "streams as they are, strings through V2",
       kCryptRc4},
      {Encrypt(4, 4,
               {{"CF", Dict({{"Streams", Dict({{"CFM", Name("AESV2")}})},
                             {"Strings", Dict({{"CFM", Name("V2")}})}})},
                {"StmF", Name("Streams")},
                {"StrF", Name("Strings")}}),
       true, false, 2, 3, kCryptAes128, 16, true, "two crypt filters, one AES-128 file key",
       kCryptRc4},
      {Encrypt(4, 4,
               {{"CF", Dict({{"Streams", Dict({{"CFM", Name("V2")}})},
                             {"Strings", Dict({{"CFM", Name("AESV2")}})}})},
                {"StmF", Name("Streams")},
                {"StrF", Name("Strings")}}),
       true, false, 2, 3, kCryptRc4, 16, true, "the AES-128 key also when strings take AESV2",
       kCryptAes128},
      {Encrypt(4, 4,
               {{"CF", Dict({{"Streams", Dict({{"CFM", Name("AESV3")}})},
                             {"Strings", Dict({{"CFM", Name("V2")}})}})},
                {"StmF", Name("Streams")},
                {"StrF", Name("Strings")}}),
       false, false, 4, 4, kCryptRc4, 5, true,
       "AESV3 beside an older method: no one file key serves both, refused"},
      {Encrypt(4, 4,
               {{"CF", CryptFilters("AESV2")}, {"StmF", Name("StdCF")}, {"StrF", Name("Missing")}}),
       false, false, 4, 4, kCryptRc4, 5, true, "StrF names no crypt filter: refused"},
      {Encrypt(4, 4,
               {{"CF", CryptFilters("None")}, {"StmF", Name("StdCF")}, {"StrF", Name("StdCF")}}),
       false, false, 4, 4, kCryptRc4, 5, true, "an unknown method leaves V 4 R 4: refused"},
      {Encrypt(5, 5,
               {{"CF", CryptFilters("AESV3", Int(32))},
                {"StmF", Name("StdCF")},
                {"StrF", Name("StdCF")},
                {"OE", Str(32)},
                {"UE", Str(32)}}),
       true, false, 5, 5, kCryptAes256, 32, true, "AESV3"},
      {Encrypt(5, 5,
               {{"CF", CryptFilters("AESV3", Int(16))},
                {"StmF", Name("StdCF")},
                {"StrF", Name("StdCF")},
                {"OE", Str(32)},
                {"UE", Str(32)}}),
       true, false, 5, 5, kCryptAes256, 32, true, "revision 5 keys always have 32 bytes"},
      {Encrypt(4, 4,
               {{"CF", CryptFilters("AESV3")},
                {"StmF", Name("StdCF")},
                {"StrF", Name("StdCF")},
                {"OE", Int(1)}}),
       false, false, 5, 5, kCryptAes256, 5, true,
       "revision 4 entries with an AESV3 filter: OE and UE were never checked, refused"},
      {Encrypt(5, 5, {{"OE", Str(31)}, {"UE", Str(32)}}), false, false, 0, 0, kCryptRc4, 0, true,
       "OE not 32 bytes"},
      {Encrypt(6, 6, {{"OE", Str(32)}, {"UE", Str(32)}}), false, false, 0, 0, kCryptRc4, 0, true,
       "revision 6"},
  };
  // Each case builds the handler directly with no password provider, so only the dictionary
  // reading is exercised and no password is tried.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    PasswordSecurity security(c.encrypt, none, {});
    EXPECT_EQ(security.IsUsable(), c.usable);
    EXPECT_EQ(security.IsPassThrough(), c.pass_through);
    // Only the "OE not 32 bytes" and "revision 6" cases have key_length 0; they check usability
    // alone. Every other refused case also checks the fields set before refusal.
    if (!c.usable && !c.pass_through && c.key_length == 0) continue;  // refused early
    EXPECT_EQ(security.GetVersion(), c.version);
    EXPECT_EQ(security.GetRevision(), c.revision);
    EXPECT_EQ(security.GetAlgorithm(), c.algorithm);
    // Cases without string_algorithm expect strings to use the streams' algorithm. The Identity
    // StrF case expects kCryptNone for strings while streams use AES-128.
    EXPECT_EQ(security.GetStringAlgorithm(), c.string_algorithm.value_or(c.algorithm));
    EXPECT_EQ(security.GetFileKeyLength(), c.key_length);
    EXPECT_EQ(security.EncryptsMetadata(), c.encrypt_metadata);
  }
}

TEST(PasswordSecurityTest, RefusedShapesAndOtherHandlers) {
  const PdfObject none = PdfObject::MakeNull();
  // A plain V 2 R 3 dictionary with 32-byte O and U, used below as a known-usable input for the
  // factory and the file identifier checks.
  PdfObject short_o = Encrypt(2, 3, {});
  // O and U hold the bytes their revision uses: all 32 of O, of U all 32
  // for revision 2 but the first 16 for revisions 3 and 4. A shorter entry
  // is read as if zero bytes followed (its writer cut it at a zero byte),
  // as qpdf reads it; a longer one is refused.
  struct EntryCase {
    int revision;
    std::size_t owner_length;
    std::size_t user_length;
    bool usable;
  };
  // Worked readings: {3, 32, 15} pads U to 16; {3, 32, 20} keeps all 20 bytes; {2, 31, 31} pads
  // both to 32. A 33-byte U at revision 3, or a 33-byte O at revision 2, makes the handler
  // unusable.
  for (const EntryCase c : {EntryCase{3, 32, 16, true},
                            {3, 32, 20, true},
                            {3, 32, 15, true},
                            {3, 31, 32, true},
                            {2, 31, 31, true},
                            {2, 32, 16, true},
                            {3, 32, 33, false},
                            {2, 33, 32, false}}) {
    SCOPED_TRACE(std::to_string(c.revision) + " " + std::to_string(c.owner_length) + " " +
                 std::to_string(c.user_length));
    // V is 1 for revision 2 and 2 otherwise, matching the pairs the first test accepts.
    const PdfObject dict = Dict({{"Filter", Name("Standard")},
                                 {"V", Int(c.revision == 2 ? 1 : 2)},
                                 {"R", Int(c.revision)},
                                 {"O", Str(c.owner_length)},
                                 {"U", Str(c.user_length)},
                                 {"P", Int(-4)}});
    const PasswordSecurity security(dict, none, {});
    EXPECT_EQ(security.IsUsable(), c.usable);
    if (!c.usable) continue;
    // Padded: what a copy of the encryption writes is complete.
    EXPECT_EQ(security.GetOwnerEntry().Length(), 32);
    // U is padded only up to the revision's minimum: 15 bytes at R 3 becomes max(15, 16) = 16, 20
    // stays 20, and 16 at R 2 becomes max(16, 32) = 32.
    EXPECT_EQ(security.GetUserEntry().Length(),
              std::max<std::int32_t>(static_cast<std::int32_t>(c.user_length),
                                     c.revision == 2 ? 32 : 16));
  }
  PdfObject real_p = Dict({{"Filter", Name("Standard")},
                           {"V", Int(2)},
                           {"R", Int(3)},
                           {"O", Str(32)},
                           {"U", Str(32)},
                           {"P", PdfObject::MakeReal(-4)}});
  // P as a real number, even one equal to -4, makes an otherwise valid dictionary unusable.
  EXPECT_FALSE(PasswordSecurity(real_p, none, {}).IsUsable());
  // The factory returns no handler for a filter other than Standard, or for a missing Encrypt
  // entry.
  EXPECT_EQ(MakeDocumentSecurity(Dict({{"Filter", Name("Adobe.PubSec")}}), none), nullptr);
  EXPECT_EQ(MakeDocumentSecurity(PdfObject::MakeNull(), none), nullptr);
  // ASSERT rather than EXPECT: a Standard dictionary must yield a handler.
  ASSERT_NE(MakeDocumentSecurity(short_o, none), nullptr);

  // The file identifier is the first ID string, or empty.
  PdfObject ids = PdfObject::MakeArray(nullptr);
  ids.GetArray()->Add(PdfObject::MakeString(EngineString("0123456789abcdef")));
  ids.GetArray()->Add(PdfObject::MakeString(EngineString("fedcba9876543210")));
  // With two ID strings only the first one becomes the file identifier.
  EXPECT_EQ(PasswordSecurity(short_o, ids, {}).GetFileId().View(), "0123456789abcdef");
  // An ID that is not an array gives an empty identifier instead of a refusal.
  EXPECT_EQ(PasswordSecurity(short_o, Int(3), {}).GetFileId().View(), "");
}

TEST(PasswordSecurityTest, AsksTheProviderAtMostThreeTimes) {
  // The fixture is opened with the right password only to read its Encrypt and ID entries from the
  // trailer. Each handler below is built fresh from them with its own provider.
  auto doc = test::OpenFixture("encrypted/rc4-128.pdf", nullptr, "user");
  ASSERT_TRUE(doc->Ok());
  const PdfObject encrypt = doc->Table()->Trailer().GetDict()->Lookup("Encrypt");
  const PdfObject ids = doc->Table()->Trailer().GetDict()->Lookup("ID");

  int asked = 0;
  // A provider that always answers wrongly: the tries end after kMaxAskedTries asks, and
  // TryPasswords reports failure.
  auto wrong_forever = MakeDocumentSecurity(encrypt, ids, [&]() -> std::optional<EngineString> {
    ++asked;
    return EngineString("wrong");
  });
  EXPECT_FALSE(wrong_forever->TryPasswords(nullptr, nullptr));
  EXPECT_EQ(asked, DocumentSecurity::kMaxAskedTries);

  asked = 0;
  // Asking stops at the first accepted answer, so the counter stays at 2. The answer there is the
  // owner password, which authenticates the owner, not just the user.
  auto right_second = MakeDocumentSecurity(encrypt, ids, [&]() -> std::optional<EngineString> {
    return EngineString(++asked == 2 ? "owner" : "wrong");
  });
  EXPECT_TRUE(right_second->TryPasswords(nullptr, nullptr));
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(right_second->IsOwnerAuthenticated());

  asked = 0;
  // A provider that returns nothing ends the tries at once: one ask, not kMaxAskedTries.
  auto gives_up = MakeDocumentSecurity(encrypt, ids, [&]() -> std::optional<EngineString> {
    ++asked;
    return std::nullopt;
  });
  EXPECT_FALSE(gives_up->TryPasswords(nullptr, nullptr));
  EXPECT_EQ(asked, 1);
}

TEST(PasswordSecurityTest, OnlyTheFirst32BytesOfAPasswordCount) {
  // The user password has 40 bytes; any password sharing its first 32 opens.
  EXPECT_TRUE(test::OpenFixture("encrypted/rc4-128-long-user.pdf", nullptr,
                                "0123456789abcdefghijABCDEFGHIJ01 and anything else")
                  ->Ok());
  // A 20-byte prefix of the password is not enough. Padding it to 32 bytes does not reproduce the
  // password's own bytes 21 to 32.
  EXPECT_FALSE(
      test::OpenFixture("encrypted/rc4-128-long-user.pdf", nullptr, "0123456789abcdefghij")->Ok());
}

}  // namespace
}  // namespace tv
