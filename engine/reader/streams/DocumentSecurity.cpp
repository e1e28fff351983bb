#include "engine/reader/streams/DocumentSecurity.h"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/reader/streams/CipherPrimitives.h"

namespace tv {
namespace {

// The PDF standard's password padding string.
constexpr std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

// Revision 2 and 3 entries O and U are this long (U may be cut to the
// bytes its check reads).
constexpr std::int32_t kClassicEntryLength = 32;
// Revisions 3 and 4 check the first 16 bytes of U; revision 2 all of them.
constexpr std::int32_t kRevision3UserCheckBytes = 16;
// Revision 5 entries O and U hold a hash, a validation salt and a key salt.
constexpr std::int32_t kAes256EntryLength = 48;
constexpr std::int32_t kAes256KeyEntryLength = 32;
constexpr std::int32_t kMaxRc4KeyLength = 16;
constexpr std::int32_t kAes128KeyLength = 16;
constexpr std::int32_t kAes256KeyLength = 32;
// Revision 5 uses at most this many bytes of a password.
constexpr std::size_t kMaxAes256PasswordLength = 127;
// Bytes of the file key a revision 3 computation hashes again, 50 times.
constexpr int kRevision3HashRounds = 50;
constexpr int kRevision3Rc4Rounds = 20;
// A key length that counts as absent: when it is this length, the standard
// 40-bit key is used (a 0 to 7-bit /Length would otherwise give a zero-length
// key, which no key schedule accepts).
constexpr std::int32_t kDefaultKeyLength = 5;

using Bytes = std::vector<std::uint8_t>;

std::int32_t UserEntryBytesChecked(std::int32_t revision) {
  return revision <= 2 ? kClassicEntryLength : kRevision3UserCheckBytes;
}

void PadWithZeros(EngineString& entry, std::int32_t length) {
  while (entry.Length() < length) entry.AppendChar('\0');
}

std::span<const std::uint8_t> BytesOf(const EngineString& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.Text()),
          static_cast<std::size_t>(text.Length())};
}

std::span<const std::uint8_t> BytesOf(const EngineString* text) {
  return text != nullptr ? BytesOf(*text) : std::span<const std::uint8_t>{};
}

void Append(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The password cut or padded to 32 bytes.
std::array<std::uint8_t, 32> PadPassword(std::span<const std::uint8_t> password) {
  std::array<std::uint8_t, 32> padded{};
  const std::size_t used = std::min(password.size(), padded.size());
  std::copy_n(password.begin(), used, padded.begin());
  std::copy_n(kPasswordPadding.begin(), padded.size() - used,
              padded.begin() + static_cast<std::ptrdiff_t>(used));
  return padded;
}

void Rc4Decrypt(std::span<const std::uint8_t> key, std::uint8_t* data, std::size_t length) {
  Rc4State state;
  Rc4SetKey(state, key);
  Rc4Crypt(state, data, data, length);
}

// Revision 3 decrypts 20 times, under the key XORed with 19 down to 0.
void Rc4DecryptTwentyTimes(std::span<const std::uint8_t> key, std::uint8_t* data,
                           std::size_t length) {
  std::array<std::uint8_t, kMaxRc4KeyLength> round_key{};
  for (int round = kRevision3Rc4Rounds - 1; round >= 0; --round) {
    for (std::size_t i = 0; i < key.size(); ++i) {
      round_key[i] = static_cast<std::uint8_t>(key[i] ^ round);
    }
    Rc4Decrypt({round_key.data(), key.size()}, data, length);
  }
}

bool TryUserPassword(const StandardSecurityParams& params, std::span<const std::uint8_t> password,
                     std::uint8_t* file_key) {
  const std::int32_t n = params.key_length;
  Bytes message;
  const auto padded = PadPassword(password);
  Append(message, padded);
  Append(message, BytesOf(params.owner_entry).first(kClassicEntryLength));
  for (int shift = 0; shift < 32; shift += 8) {
    message.push_back(
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(params.permissions) >> shift));
  }
  Append(message, BytesOf(params.file_id));
  if (!params.encrypt_metadata) message.insert(message.end(), 4, 0xFF);
  Md5DigestBytes key = Md5Digest(message);
  if (params.revision == 3) {
    for (int i = 0; i < kRevision3HashRounds; ++i) {
      key = Md5Digest({key.data(), static_cast<std::size_t>(n)});
    }
  }
  const std::span<const std::uint8_t> file_key_span{key.data(), static_cast<std::size_t>(n)};
  std::array<std::uint8_t, kClassicEntryLength> user{};
  const auto user_entry = BytesOf(params.user_entry);
  std::copy_n(user_entry.begin(), std::min(user_entry.size(), user.size()), user.begin());
  bool accepted = false;
  if (params.revision == 3) {
    Rc4DecryptTwentyTimes(file_key_span, user.data(), user.size());
    Bytes expected_message(kPasswordPadding.begin(), kPasswordPadding.end());
    Append(expected_message, BytesOf(params.file_id));
    const Md5DigestBytes expected = Md5Digest(expected_message);
    accepted = std::equal(expected.begin(), expected.end(), user.begin());
  } else if (params.revision == 2) {
    Rc4Decrypt(file_key_span, user.data(), user.size());
    accepted = user == kPasswordPadding;
  }
  if (accepted) std::copy_n(key.begin(), n, file_key);
  return accepted;
}

// The owner password decrypts O into the padded user password.
bool TryOwnerPassword(const StandardSecurityParams& params, std::span<const std::uint8_t> password,
                      std::uint8_t* file_key) {
  const std::int32_t n = params.key_length;
  const auto padded = PadPassword(password);
  Md5DigestBytes key = Md5Digest(padded);
  if (params.revision == 3) {
    for (int i = 0; i < kRevision3HashRounds; ++i) {
      key = Md5Digest({key.data(), static_cast<std::size_t>(n)});
    }
  }
  const std::span<const std::uint8_t> owner_key{key.data(), static_cast<std::size_t>(n)};
  std::array<std::uint8_t, kClassicEntryLength> candidate{};
  std::copy_n(BytesOf(params.owner_entry).begin(), candidate.size(), candidate.begin());
  if (params.revision == 3) {
    Rc4DecryptTwentyTimes(owner_key, candidate.data(), candidate.size());
  } else {
    Rc4Decrypt(owner_key, candidate.data(), candidate.size());
  }
  return TryUserPassword(params, candidate, file_key);
}

Sha256DigestBytes HashWithSalts(std::span<const std::uint8_t> password,
                                std::span<const std::uint8_t> salt,
                                std::span<const std::uint8_t> user_entry) {
  Bytes message;
  Append(message, password.first(std::min(password.size(), kMaxAes256PasswordLength)));
  Append(message, salt);
  Append(message, user_entry);
  return Sha256Digest(message);
}

// Revision 5: the password's hash with the validation salt must match the
// entry's hash; the hash with the key salt decrypts OE or UE into the key.
bool TryAes256Password(std::span<const std::uint8_t> password, std::span<const std::uint8_t> entry,
                       std::span<const std::uint8_t> user_entry_part,
                       std::span<const std::uint8_t> key_entry, std::uint8_t* file_key) {
  const Sha256DigestBytes check = HashWithSalts(password, entry.subspan(32, 8), user_entry_part);
  if (!std::equal(check.begin(), check.end(), entry.begin())) return false;
  const Sha256DigestBytes key = HashWithSalts(password, entry.subspan(40, 8), user_entry_part);
  AesCipher cipher;
  cipher.SetKey(key);
  AesBlock chain{};  // zero initialisation vector, no padding
  return AesCbcDecrypt(cipher, chain, key_entry.data(), file_key, key_entry.size());
}

}  // namespace

std::unique_ptr<PasswordPair> DocumentSecurity::MakeCredentials(const EngineString* owner,
                                                                const EngineString* user) const {
  auto pair = std::make_unique<PasswordPair>();
  if (owner != nullptr) pair->owner = *owner;
  if (user != nullptr) pair->user = *user;
  return pair;
}

bool DocumentSecurity::TryPasswords(const EngineString* owner, const EngineString* user) {
  std::unique_ptr<PasswordPair> pair;
  if (owner != nullptr || user != nullptr) pair = MakeCredentials(owner, user);
  if (Authenticate(pair.get())) return true;
  for (int tries = 0; tries < kMaxAskedTries; ++tries) {
    pair = AskCredentials();
    if (pair == nullptr) return false;
    if (Authenticate(pair.get())) return true;
  }
  return false;
}

PasswordSecurity::PasswordSecurity(const PdfObject& encrypt_dict, const PdfObject& file_id_array,
                                   PasswordProvider provider)
    : DocumentSecurity(std::move(provider)) {
  if (!encrypt_dict.IsDict()) return;
  const PdfDict& dict = *encrypt_dict.GetDict();
  const PdfObject v = dict.Lookup("V");
  const PdfObject r = dict.Lookup("R");
  const PdfObject length = dict.Lookup("Length");
  const PdfObject o = dict.Lookup("O");
  const PdfObject u = dict.Lookup("U");
  const PdfObject oe = dict.Lookup("OE");
  const PdfObject ue = dict.Lookup("UE");
  const PdfObject p = dict.Lookup("P");
  if (!v.IsInt() || !r.IsInt() || !p.IsInt() || !o.IsString() || !u.IsString()) return;
  const std::int32_t o_length = o.GetString()->Length();
  const std::int32_t u_length = u.GetString()->Length();
  // Revisions 2 to 4 use all 32 bytes of O, and of U all 32 for revision 2
  // but the first 16 for revisions 3 and 4. Shorter entries are read as if
  // zero bytes followed (their writer cut them at a zero byte), as qpdf
  // reads them; longer ones are refused.
  const bool classic_entries =
      r.GetInt() <= 4 && o_length <= kClassicEntryLength && u_length <= kClassicEntryLength;
  const bool aes256_entries = r.GetInt() == 5 && o_length >= kAes256EntryLength &&
                              u_length >= kAes256EntryLength && oe.IsString() && ue.IsString() &&
                              oe.GetString()->Length() == kAes256KeyEntryLength &&
                              ue.GetString()->Length() == kAes256KeyEntryLength;
  if (!classic_entries && !aes256_entries) return;

  version_ = v.GetInt();
  revision_ = r.GetInt();
  algorithm_ = kCryptRc4;
  string_algorithm_ = kCryptRc4;
  key_length_ = kDefaultKeyLength;
  if (revision_ != 2 && length.IsInt() && length.GetInt() / 8 != 0) {
    // A bit count that is no whole number of bytes is no key length at all:
    // the 128-bit key is meant (qpdf reads it so).
    key_length_ = length.GetInt() % 8 == 0 ? length.GetInt() / 8 : kMaxRc4KeyLength;
  }

  if ((version_ == 4 || version_ == 5) && (revision_ == 4 || revision_ == 5)) {
    const PdfObject filters = dict.Lookup("CF");
    const PdfObject stream_filter = dict.Lookup("StmF");
    const PdfObject string_filter = dict.Lookup("StrF");
    if (filters.IsDict() && stream_filter.IsName() && string_filter.IsName()) {
      ReadCryptFilters(*filters.GetDict(), stream_filter, string_filter);
      const PdfObject encrypt_metadata = dict.Lookup("EncryptMetadata");
      if (encrypt_metadata.IsBool()) encrypt_metadata_ = encrypt_metadata.GetBool();
    }
  }

  permissions_ = p.GetInt();
  owner_entry_ = *o.GetString();
  user_entry_ = *u.GetString();
  if (classic_entries) {
    PadWithZeros(owner_entry_, kClassicEntryLength);
    PadWithZeros(user_entry_, UserEntryBytesChecked(revision_));
  }

  if ((version_ == 1 || version_ == 2) && (revision_ == 2 || revision_ == 3)) {
    if (file_id_array.IsArray() && file_id_array.GetArray()->Count() > 0) {
      const PdfObject first = file_id_array.GetArray()->Get(0);
      if (first.IsString()) file_id_ = *first.GetString();
    }
    if (key_length_ > kMaxRc4KeyLength || key_length_ < 0) key_length_ = kMaxRc4KeyLength;
    ok_ = true;
  } else if (version_ == 5 && revision_ == 5 && aes256_entries) {
    // (A revision 4 dictionary whose crypt filter says AESV3 has no OE and
    // UE checked above: refused.)
    owner_key_entry_ = *oe.GetString();
    user_key_entry_ = *ue.GetString();
    // The file key decrypted from OE or UE always has 32 bytes, and only
    // AES-256 uses it.
    key_length_ = kAes256KeyLength;
    if (algorithm_ != kCryptNone) algorithm_ = kCryptAes256;
    if (string_algorithm_ != kCryptNone) string_algorithm_ = kCryptAes256;
    ok_ = true;
  }
}

void PasswordSecurity::ReadCryptFilters(const PdfDict& filters, const PdfObject& stream_filter,
                                        const PdfObject& string_filter) {
  // Each kind of object follows its own filter; Identity stores it as it
  // is. The password and key computations follow the filters that encrypt.
  struct Method {
    int algorithm;
    std::int32_t version;
    std::int32_t revision;
    std::int32_t key_length;  // 0: the dictionary's
  };
  const auto read = [&filters](const PdfObject& name) -> std::optional<Method> {
    if (name.IsName("Identity")) return Method{kCryptNone, -1, -1, 0};
    const PdfObject filter = filters.Lookup(name.GetName());
    if (!filter.IsDict()) return std::nullopt;
    const PdfObject method = filter.GetDict()->Lookup("CFM");
    // A byte count; 0 or less counts as absent (no zero-length key).
    const PdfObject length = filter.GetDict()->Lookup("Length");
    const std::int32_t bytes = length.IsInt() && length.GetInt() > 0 ? length.GetInt() : 0;
    if (method.IsName("V2")) return Method{kCryptRc4, 2, 3, bytes};
    // AES-128 keys have 16 bytes, whatever the dictionary's own /Length.
    if (method.IsName("AESV2")) {
      return Method{kCryptAes128, 2, 3, bytes > 0 ? bytes : kAes128KeyLength};
    }
    if (method.IsName("AESV3")) return Method{kCryptAes256, 5, 5, bytes};
    return std::nullopt;
  };
  const std::optional<Method> streams = read(stream_filter);
  const std::optional<Method> strings = read(string_filter);
  // A method the reader does not know leaves version and revision as they
  // were: the dictionary is not usable.
  if (!streams || !strings) return;
  if (streams->algorithm == kCryptNone && strings->algorithm == kCryptNone) {
    version_ = revision_ = -1;  // nothing is encrypted: pass-through
    return;
  }
  const Method& leading = streams->algorithm != kCryptNone ? *streams : *strings;
  // Both encrypt, but one with the revision 5 computations and one
  // without: no single file key serves both.
  if (streams->algorithm != kCryptNone && strings->algorithm != kCryptNone &&
      streams->version != strings->version) {
    return;
  }
  version_ = leading.version;
  revision_ = leading.revision;
  // One file key serves both: an AES-128 filter's 16 bytes when the other
  // names no length.
  const Method& other = &leading == &*streams ? *strings : *streams;
  const std::int32_t bytes = leading.key_length > 0 ? leading.key_length : other.key_length;
  if (bytes > 0) key_length_ = bytes;
  algorithm_ = streams->algorithm;
  string_algorithm_ = strings->algorithm;
}

std::unique_ptr<PasswordPair> PasswordSecurity::AskCredentials() {
  if (!Provider()) return nullptr;
  std::optional<EngineString> password = Provider()();
  if (!password) return nullptr;
  auto pair = std::make_unique<PasswordPair>();
  pair->user = *password;
  pair->owner = std::move(password);
  return pair;
}

bool PasswordSecurity::Authenticate(const PasswordPair* pair) {
  if (!ok_) return false;
  StandardSecurityParams params;
  params.version = version_;
  params.revision = revision_;
  params.key_length = key_length_;
  params.owner_entry = &owner_entry_;
  params.user_entry = &user_entry_;
  params.owner_key_entry = &owner_key_entry_;
  params.user_key_entry = &user_key_entry_;
  params.permissions = permissions_;
  params.file_id = &file_id_;
  params.encrypt_metadata = encrypt_metadata_;
  const EngineString* owner = pair != nullptr && pair->owner ? &*pair->owner : nullptr;
  const EngineString* user = pair != nullptr && pair->user ? &*pair->user : nullptr;
  return AuthenticateOwnerOrUser(params, owner, user, file_key_.data(), owner_authenticated_);
}

bool AuthenticateOwnerOrUser(const StandardSecurityParams& params,
                             const EngineString* owner_password, const EngineString* user_password,
                             std::uint8_t* file_key, bool& owner_authenticated) {
  owner_authenticated = false;
  // Without an owner password the user's (or the empty one) is tried as the
  // owner's first: the password that opens a document is the owner's when
  // it fits as such (qpdf tells owner access so), as with user and owner
  // passwords that are equal, or an empty owner password.
  const EngineString empty;
  if (owner_password == nullptr) owner_password = user_password != nullptr ? user_password : &empty;
  if (params.revision == 5) {
    const auto owner_entry = BytesOf(params.owner_entry);
    const auto user_entry = BytesOf(params.user_entry);
    const auto owner_key_entry = BytesOf(params.owner_key_entry);
    const auto user_key_entry = BytesOf(params.user_key_entry);
    if (owner_entry.size() < kAes256EntryLength || user_entry.size() < kAes256EntryLength ||
        owner_key_entry.size() != kAes256KeyEntryLength ||
        user_key_entry.size() != kAes256KeyEntryLength) {
      return false;
    }
    if (owner_password != nullptr &&
        TryAes256Password(BytesOf(owner_password), owner_entry,
                          user_entry.first(kAes256EntryLength), owner_key_entry, file_key)) {
      owner_authenticated = true;
      return true;
    }
    // No user password given: the empty one, as for the older revisions.
    return TryAes256Password(BytesOf(user_password), user_entry, {}, user_key_entry, file_key);
  }
  if (params.revision != 2 && params.revision != 3) return false;
  if (params.key_length < 1 || params.key_length > kMaxRc4KeyLength ||
      BytesOf(params.owner_entry).size() < kClassicEntryLength ||
      BytesOf(params.user_entry).size() <
          static_cast<std::size_t>(UserEntryBytesChecked(params.revision))) {
    return false;
  }
  if (owner_password != nullptr && TryOwnerPassword(params, BytesOf(owner_password), file_key)) {
    owner_authenticated = true;
    return true;
  }
  return TryUserPassword(params, BytesOf(user_password), file_key);
}

std::unique_ptr<DocumentSecurity> MakeDocumentSecurity(const PdfObject& encrypt_dict,
                                                       const PdfObject& file_id_array,
                                                       PasswordProvider provider) {
  if (!encrypt_dict.IsDict() || !encrypt_dict.GetDict()->Lookup("Filter").IsName("Standard")) {
    return nullptr;
  }
  return std::make_unique<PasswordSecurity>(encrypt_dict, file_id_array, std::move(provider));
}

}  // namespace tv
