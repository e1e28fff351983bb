/*
 * Builds the standard security handler's /O, /U and file key from passwords, or takes them over
 * from a parsed document, and writes the /Encrypt dictionary. pdfw_set_encryption fixes the kind,
 * key length, permissions and passwords, then computes the file identifier, /O and /U in that
 * order. The file key hashes /O, /P and the identifier, and /U is made with that key, so each step
 * needs the one before it. Revision 3 differs from revision 2 by 50 extra MD5 rounds and 19 extra
 * RC4 passes. The password checks recompute /U in the shared crypt state, then restore a saved
 * copy and keep only a file key that matched.
 */
#include "engine/writer/crypt/WriterEncryption.h"

#include <algorithm>
#include <cstring>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"

namespace tv {

const std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

namespace {

// The extra MD5 rounds that HashRounds makes and the extra RC4 passes that CipherPasses makes for
// revision 3.
constexpr int kRevision3HashRounds = 50;
constexpr int kRevision3CipherPasses = 19;

using Bytes32 = std::array<std::uint8_t, 32>;

// Takes at most 32 bytes of the password and fills the rest from the start of the padding. A
// 5-byte password gives its 5 bytes followed by the first 27 padding bytes; an empty one gives the
// padding alone.
Bytes32 PadPassword(const std::array<std::uint8_t, 32>& password, std::size_t length) {
  Bytes32 padded;
  const std::size_t take = std::min<std::size_t>(length, 32);
  std::copy_n(password.begin(), take, padded.begin());
  std::copy_n(kPasswordPadding.begin(), 32 - take, padded.begin() + take);
  return padded;
}

// A document the writer encrypts is revision 3 exactly when its key has 16
// bytes; an input's dictionary says its revision.
bool IsRevision3(const WriterEncryption& crypt) {
  // A nonzero revision decides. pdfw_set_encryption clears it to 0, so for a document set up from
  // passwords only a key length of exactly 16 means revision 3: AES-128 always, RC4 only at 16
  // bytes.
  return crypt.revision != 0 ? crypt.revision >= 3 : crypt.keyLength == 16;
}

// MD5 of the 16-byte digest, 50 more times (revision 3).
void HashRounds(Md5DigestBytes& digest, std::size_t length) {
  for (int round = 0; round < kRevision3HashRounds; ++round) {
    // Each round hashes only the first `length` bytes of the previous digest, so a key shorter
    // than 16 bytes feeds a shorter input to every round.
    digest = Md5Digest(std::span<const std::uint8_t>(digest.data(), length));
  }
}

// RC4 with the key, then 19 more passes with the key bytes XORed with 1..19.
void CipherPasses(std::span<const std::uint8_t> key, std::uint8_t* data, std::size_t length,
                  bool revision3) {
  // Every pass rekeys the same state and works in place on the output of the pass before it.
  Rc4State state;
  Rc4SetKey(state, key);
  Rc4Crypt(state, data, data, length);
  if (!revision3) return;
  std::vector<std::uint8_t> passKey(key.begin(), key.end());
  // passKey is rebuilt from the unchanged key on each pass: pass 1 XORs every key byte with 1,
  // pass 19 with 19.
  for (int pass = 1; pass <= kRevision3CipherPasses; ++pass) {
    for (std::size_t i = 0; i < key.size(); ++i)
      passKey[i] = key[i] ^ static_cast<std::uint8_t>(pass);
    Rc4SetKey(state, passKey);
    Rc4Crypt(state, data, data, length);
  }
}

// The RC4 key for /O is MD5 of the padded owner password, with the revision 3 rounds over the file
// key length. pdfw_decrypt_owner_entry uses the same digest to undo /O.
Md5DigestBytes OwnerKeyDigest(const WriterEncryption& crypt) {
  const Bytes32 owner = PadPassword(crypt.ownerPassword, crypt.ownerPasswordLength);
  Md5DigestBytes digest = Md5Digest(owner);
  if (IsRevision3(crypt)) HashRounds(digest, pdfw_file_key_length(crypt));
  return digest;
}

// Hashes what the file key derives from: the first identifier kept whole
// (that of a parsed file, of any length, none at all when it is empty),
// else the 16-byte one.
void HashKeyIdentifier(Md5Context& context, const PdfWriter* ctx) {
  // fileIdBytes[0], once set, is hashed whole at its own length; otherwise the 16-byte fileId1 is.
  // An empty identifier adds nothing to the hash.
  const std::span<const std::uint8_t> identifier =
      ctx->fileIdBytes[0] ? std::span<const std::uint8_t>(*ctx->fileIdBytes[0]) : ctx->fileId1;
  if (!identifier.empty()) Md5Update(context, identifier.data(), identifier.size());
}

// The entries both forms of the /Encrypt dictionary end with, and the end
// of its object.
void WriteEncryptDictTail(PdfWriter* ctx, const WriterEncryption& crypt) {
  // /P is printed as a signed decimal, so permissions with their high bits set come out negative.
  pdfw_printf(ctx, "/P %d ", crypt.permissions);
  pdfw_puts(ctx, "/O<" + pdfw_hex_digits(crypt.owner, true) + "> ");
  pdfw_puts(ctx, "/U<" + pdfw_hex_digits(crypt.user, true) + "> ");
  pdfw_puts(ctx, ">> endobj ");
}

// The writer kind that encrypts as the reader's algorithm decrypts;
// nothing for one the writer has no kind for.
std::optional<std::int32_t> WriterKindOf(int algorithm) {
  // A nullopt here makes pdfw_take_parsed_encryption fail before anything is taken over.
  switch (algorithm) {
    case kCryptNone:
      return kWriterCryptNone;
    case kCryptRc4:
      return kWriterCryptRc4;
    case kCryptAes128:
      return kWriterCryptAes128;
    case kCryptAes256:
      return kWriterCryptAes256;
    default:
      return std::nullopt;
  }
}

std::span<const std::uint8_t> BytesOf(const EngineString& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.Text()),
          static_cast<std::size_t>(text.Length())};
}

// Keeps at most 32 bytes and zeroes the rest of the array; length records how many bytes are the
// password.
void CopyPassword(std::string_view text, std::array<std::uint8_t, 32>& out, std::size_t& length) {
  length = std::min<std::size_t>(text.size(), 32);
  out.fill(0);
  std::memcpy(out.data(), text.data(), length);
}

}  // namespace

void pdfw_set_encryption(PdfWriter* ctx, std::int32_t kind, std::uint32_t permissionBits,
                         std::int32_t keyLength, std::string_view ownerPassword,
                         std::string_view userPassword) {
  if (!pdfw_is_context(ctx)) return;
  WriterEncryption& crypt = ctx->crypt;
  // Clears what a taken-over encryption left behind: the stored dictionary and the per-kind
  // overrides. It also drops the parsed identifier, so the file key will hash the freshly computed
  // fileId1.
  crypt.storedDictionary.clear();
  crypt.encryptMetadata = true;
  crypt.streamKind = crypt.stringKind = kWriterCryptAsDocument;
  ctx->fileIdBytes[0].reset();
  // AES-256 is reported and then treated as kind 0, so encryption ends up off.
  if (kind == kWriterCryptAes256) {
    // Its /O and /U come from hashes of salted passwords the writer does not
    // make: AES-256 is only taken over from a parsed document.
    pdfw_report(ctx, kWriterErrArgument, "AES-256 cannot be set up from passwords");
    kind = kWriterCryptNone;
  }
  // With a compression level of 0, encryption stays off whatever kind was asked for.
  if (ctx->compressLevel == 0 || kind == kWriterCryptNone) {
    crypt.kind = kWriterCryptNone;
    return;
  }
  crypt.kind = kind;
  crypt.revision = 0;
  // AES-128 always follows the 128-bit rules; RC4 keys are 5 to 16 bytes.
  crypt.keyLength = kind == kWriterCryptAes128 ? 16 : std::clamp(keyLength, 5, 16);
  // The two lowest bits are cleared and the fixed mask is ORed in: permission bits 0x4 give
  // 0xFFFFF0C4, stored as a negative int32.
  crypt.permissions = static_cast<std::int32_t>((permissionBits & ~0x3u) | 0xFFFFF0C0u);
  CopyPassword(ownerPassword, crypt.ownerPassword, crypt.ownerPasswordLength);
  CopyPassword(userPassword, crypt.userPassword, crypt.userPasswordLength);
  // The identifier comes first, because the file key hashes it. /O comes next, because the file
  // key hashes it too. /U comes last, because computing it computes the file key.
  pdfw_compute_file_id(ctx);
  pdfw_compute_owner_key(ctx);
  if (IsRevision3(crypt)) {
    pdfw_compute_user_key_r3(ctx);
  } else {
    pdfw_compute_user_key_r2(ctx);
  }
}

// The five Info strings are hashed, then bytes that differ from run to run, and the digest becomes
// fileId1.
void pdfw_compute_file_id(PdfWriter* ctx) {
  Md5Context context;
  Md5Init(context);
  // An empty string adds nothing, so a document without Info still gets an identifier from the
  // rest.
  for (std::size_t slot : {kInfoKeywords, kInfoSubject, kInfoTitle, kInfoCreator, kInfoAuthor}) {
    const std::string& text = ctx->info[slot];
    Md5Update(context, text.data(), text.size());
  }
  // Then what makes this document differ from any other: the moment, fresh
  // random bytes, the output so far and its name.
  std::array<std::uint8_t, 16> random{};
  ctx->entropy->Fill(random);
  const std::uint64_t ticks = ctx->clock->MonotonicMilliseconds();
  const std::int64_t position = pdfw_tell(ctx);
  Md5Update(context, random.data(), random.size());
  // The integers are hashed as their raw bytes, in the host's byte order.
  Md5Update(context, &ticks, sizeof ticks);
  Md5Update(context, &position, sizeof position);
  Md5Update(context, &ctx->lastObject, sizeof ctx->lastObject);
  Md5Update(context, ctx->path.data(), ctx->path.size());
  Md5DigestBytes digest;
  Md5Final(digest, context);
  // A first byte of 0 means "not computed yet", so the identifier never starts with it.
  if (digest[0] == 0) digest[0] = 1;
  std::copy(digest.begin(), digest.end(), ctx->fileId1.begin());
}

void pdfw_compute_owner_key(PdfWriter* ctx) {
  WriterEncryption& crypt = ctx->crypt;
  const Md5DigestBytes digest = OwnerKeyDigest(crypt);
  // /O is the padded user password, 32 bytes, encrypted with the first file-key-length bytes of
  // the owner digest.
  Bytes32 data = PadPassword(crypt.userPassword, crypt.userPasswordLength);
  CipherPasses({digest.data(), pdfw_file_key_length(crypt)}, data.data(), data.size(),
               IsRevision3(crypt));
  crypt.owner = data;
}

// The file key is MD5 of the padded user password, /O, /P and the identifier, plus the revision 3
// rounds. Only the first file-key-length bytes are kept, and the rest of fileKey is zeroed.
void pdfw_compute_file_key(PdfWriter* ctx) {
  WriterEncryption& crypt = ctx->crypt;
  const Bytes32 user = PadPassword(crypt.userPassword, crypt.userPasswordLength);
  Md5Context context;
  Md5Init(context);
  Md5Update(context, user.data(), user.size());
  Md5Update(context, crypt.owner.data(), crypt.owner.size());
  const auto p = static_cast<std::uint32_t>(crypt.permissions);
  // /P goes in low byte first, whatever the host's order: 0xFFFFF0C4 gives C4 F0 FF FF.
  const std::uint8_t pBytes[4] = {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                  static_cast<std::uint8_t>(p >> 16),
                                  static_cast<std::uint8_t>(p >> 24)};
  Md5Update(context, pBytes, 4);
  HashKeyIdentifier(context, ctx);
  Md5DigestBytes digest;
  Md5Final(digest, context);
  if (IsRevision3(crypt)) HashRounds(digest, pdfw_file_key_length(crypt));
  crypt.fileKey.fill(0);
  std::copy_n(digest.begin(), pdfw_file_key_length(crypt), crypt.fileKey.begin());
}

// Revision 2: /U is the padding RC4-encrypted once with the file key.
void pdfw_compute_user_key_r2(PdfWriter* ctx) {
  pdfw_compute_file_key(ctx);
  WriterEncryption& crypt = ctx->crypt;
  Bytes32 data = kPasswordPadding;
  CipherPasses({crypt.fileKey.data(), pdfw_file_key_length(crypt)}, data.data(), data.size(),
               false);
  crypt.user = data;
}

// Revision 3: /U's first 16 bytes are MD5 of the padding and the identifier, put through the 20
// RC4 passes; its other 16 bytes are zero.
void pdfw_compute_user_key_r3(PdfWriter* ctx) {
  pdfw_compute_file_key(ctx);
  WriterEncryption& crypt = ctx->crypt;
  Md5Context context;
  Md5Init(context);
  Md5Update(context, kPasswordPadding.data(), kPasswordPadding.size());
  HashKeyIdentifier(context, ctx);
  Md5DigestBytes digest;
  Md5Final(digest, context);
  CipherPasses({crypt.fileKey.data(), pdfw_file_key_length(crypt)}, digest.data(), digest.size(),
               true);
  crypt.user.fill(0);
  std::copy(digest.begin(), digest.end(), crypt.user.begin());
}

void pdfw_write_encrypt_dict(PdfWriter* ctx) {
  WriterEncryption& stored = ctx->crypt;
  // A dictionary taken over whole is written as stored, between its object header and endobj, and
  // nothing is computed.
  if (!stored.storedDictionary.empty()) {
    stored.encryptObject = pdfw_begin_object(ctx, 0);
    pdfw_puts(ctx, stored.storedDictionary);
    pdfw_puts(ctx, "endobj ");
    return;
  }
  if (pdfw_streams_use_aes(ctx)) {
    pdfw_write_encrypt_dict_aes(ctx);
    return;
  }
  WriterEncryption& crypt = ctx->crypt;
  crypt.encryptObject = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx, "/Filter /Standard ");
  pdfw_puts(ctx, "/V 2 ");
  // /Length is in bits: a 5-byte key gives 40, and a 16-byte key gives 128.
  pdfw_printf(ctx, "/Length %d ", crypt.keyLength * 8);
  pdfw_puts(ctx, IsRevision3(crypt) ? "/R 3 " : "/R 2 ");
  WriteEncryptDictTail(ctx, crypt);
}

void pdfw_write_encrypt_dict_aes(PdfWriter* ctx) {
  WriterEncryption& crypt = ctx->crypt;
  crypt.encryptObject = pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, " <<");
  pdfw_puts(ctx,
            "/Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length 16/AuthEvent/DocOpen/CFM/"
            "AESV2>>>>/StrF/StdCF/StmF/StdCF ");
  WriteEncryptDictTail(ctx, crypt);
}

bool pdfw_take_parsed_encryption(PdfWriter* ctx, const CrossRefTable& table, bool wholeDictionary) {
  std::int32_t streams = kWriterCryptNone;
  std::int32_t strings = kWriterCryptNone;
  // An unencrypted table leaves both kinds None. An encrypted table whose stream or string
  // algorithm has no writer kind fails before crypt changes.
  if (table.IsEncrypted()) {
    const std::optional<std::int32_t> streamKind = WriterKindOf(table.EncryptionAlgorithm());
    const std::optional<std::int32_t> stringKind = WriterKindOf(table.StringEncryptionAlgorithm());
    if (!streamKind || !stringKind) {
      pdfw_report(ctx, kWriterErrArgument, "the document's encryption is no kind the writer has");
      return false;
    }
    streams = *streamKind;
    strings = *stringKind;
  }
  // The document's kind is that of streams, or of strings when streams are
  // stored as they are; each keeps its own where they differ.
  const std::int32_t kind = streams != kWriterCryptNone ? streams : strings;
  WriterEncryption& crypt = ctx->crypt;
  std::array<std::uint8_t, 32> key{};
  std::int32_t keyLength = 0;
  // The file key is asked for only when something is encrypted; otherwise keyLength stays 0 and
  // the key stays zeroed.
  if (kind != kWriterCryptNone && !table.GetFileKey(key.data(), keyLength)) {
    pdfw_report(ctx, kWriterErrArgument, "the document's file key is not known");
    return false;
  }
  crypt.kind = kind;
  // Only a kind that differs from the document's is kept; a kind that equals it becomes
  // kWriterCryptAsDocument. Streams AES-128 with strings RC4 give kind AES-128, streamKind
  // AsDocument and stringKind RC4.
  crypt.streamKind = streams != kind ? streams : kWriterCryptAsDocument;
  crypt.stringKind = strings != kind ? strings : kWriterCryptAsDocument;
  crypt.fileKey = key;
  crypt.keyLength = keyLength;
  crypt.storedDictionary.clear();
  crypt.encryptMetadata = true;
  // Without wholeDictionary only the kinds and the key are taken; /O, /U, /P and the identifier
  // keep their earlier values.
  if (!wholeDictionary || kind == kWriterCryptNone) return true;

  const PdfDict* trailer = table.Trailer().IsDict() ? table.Trailer().GetDict() : nullptr;
  const PdfObject encrypt = trailer != nullptr ? trailer->Lookup("Encrypt") : PdfObject();
  if (!encrypt.IsDict()) {
    pdfw_report(ctx, kWriterErrArgument, "the document's /Encrypt dictionary cannot be read");
    crypt.kind = kWriterCryptNone;
    return false;
  }
  // The dictionary is never encrypted: written as the reader holds it.
  crypt.kind = kWriterCryptNone;
  pdfw_serialize_object(ctx, encrypt, crypt.storedDictionary, kSerializeAsIs, 0);
  crypt.kind = kind;
  const PdfDict& dict = *encrypt.GetDict();
  const PdfObject metadata = dict.Lookup("EncryptMetadata");
  // Only an explicit false turns metadata encryption off; a missing or non-boolean entry leaves it
  // on.
  crypt.encryptMetadata = !(metadata.IsBool() && !metadata.GetBool());
  const PdfObject permissions = dict.Lookup("P");
  // /P is replaced only when the dictionary holds it as a number.
  if (permissions.IsNum()) crypt.permissions = static_cast<std::int32_t>(permissions.GetInt64());
  // Copies at most 32 bytes of a string entry into the zeroed array; a missing or non-string entry
  // leaves zeros.
  auto copyEntry = [&](const char* name, std::array<std::uint8_t, 32>& out) {
    out.fill(0);
    const PdfObject entry = dict.Lookup(name);
    if (!entry.IsString()) return;
    const EngineString& bytes = *entry.GetString();
    std::memcpy(out.data(), bytes.Text(), std::min<std::size_t>(bytes.Length(), out.size()));
  };
  copyEntry("O", crypt.owner);
  copyEntry("U", crypt.user);
  ctx->fileIdBytes[0].reset();
  // The key identifier is preferred. Without one, the first /ID string is still taken when the
  // trailer holds one; otherwise no identifier is set.
  if (const std::optional<std::vector<std::uint8_t>> key = pdfw_key_identifier(table)) {
    pdfw_set_file_id(ctx, 0, *key);
  } else if (const PdfObject ids = trailer->Lookup("ID");
             ids.IsArray() && ids.GetArray()->Count() >= 1 && ids.GetArray()->Get(0).IsString()) {
    // A revision 5 key does not depend on it: kept as the document had it.
    const PdfObject first = ids.GetArray()->Get(0);
    pdfw_set_file_id(ctx, 0, BytesOf(*first.GetString()));
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> pdfw_key_identifier(const CrossRefTable& table) {
  // Revision 5 keys derive from the passwords alone.
  if (!table.IsEncrypted() || table.EncryptionVersion() == 5 || table.FileId() == nullptr) {
    return std::nullopt;
  }
  const std::span<const std::uint8_t> bytes = BytesOf(*table.FileId());
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Recomputes /U from the stored user password, /O, /P and identifier, and compares it with the
// stored /U.
int pdfw_check_user_password(PdfWriter* ctx) {
  // A working copy, so that a failed check leaves the stored key as it was.
  WriterEncryption saved = ctx->crypt;
  if (IsRevision3(ctx->crypt)) {
    pdfw_compute_user_key_r3(ctx);
  } else {
    pdfw_compute_user_key_r2(ctx);
  }
  // Revision 3 compares the 16 bytes that carry the digest; revision 2 compares the first
  // file-key-length bytes.
  const std::size_t compared = IsRevision3(ctx->crypt) ? 16 : pdfw_file_key_length(ctx->crypt);
  const bool match =
      std::equal(ctx->crypt.user.begin(), ctx->crypt.user.begin() + compared, saved.user.begin());
  const std::array<std::uint8_t, 32> key = ctx->crypt.fileKey;
  // Everything is restored from the copy, including /U, which the recompute overwrote; on a match
  // only the new file key is kept.
  ctx->crypt = saved;
  if (!match) return 0;
  ctx->crypt.fileKey = key;
  return 1;
}

// Undoes pdfw_compute_owner_key. For revision 3, passes 19 down to 1 run first and the plain-key
// pass runs last, the reverse of the order used to encrypt. RC4 with the same key undoes itself.
std::array<std::uint8_t, 32> pdfw_decrypt_owner_entry(const PdfWriter* ctx) {
  const WriterEncryption& crypt = ctx->crypt;
  const Md5DigestBytes digest = OwnerKeyDigest(crypt);
  const std::size_t keyLength = pdfw_file_key_length(crypt);
  Bytes32 data = crypt.owner;
  Rc4State state;
  if (IsRevision3(crypt)) {
    // passKey holds 16 key bytes.
    std::array<std::uint8_t, 16> passKey{};
    for (int pass = kRevision3CipherPasses; pass >= 1; --pass) {
      for (std::size_t i = 0; i < keyLength; ++i)
        passKey[i] = digest[i] ^ static_cast<std::uint8_t>(pass);
      Rc4SetKey(state, {passKey.data(), keyLength});
      Rc4Crypt(state, data.data(), data.data(), data.size());
    }
  }
  Rc4SetKey(state, {digest.data(), keyLength});
  Rc4Crypt(state, data.data(), data.data(), data.size());
  return data;
}

int pdfw_check_owner_password(PdfWriter* ctx) {
  const Bytes32 padded = pdfw_decrypt_owner_entry(ctx);
  // The password ends where the longest tail equal to the padding's start begins.
  std::size_t length = 32;
  for (std::size_t tail = 32; tail >= 1; --tail) {
    if (std::equal(padded.end() - static_cast<std::ptrdiff_t>(tail), padded.end(),
                   kPasswordPadding.begin())) {
      length = 32 - tail;
      break;
    }
  }
  // The recovered password is checked in place of the user password. Afterwards the whole state is
  // restored, keeping only a file key that matched.
  const WriterEncryption saved = ctx->crypt;
  std::copy(padded.begin(), padded.end(), ctx->crypt.userPassword.begin());
  ctx->crypt.userPasswordLength = length;
  const int result = pdfw_check_user_password(ctx);
  const std::array<std::uint8_t, 32> key = ctx->crypt.fileKey;
  ctx->crypt = saved;
  if (result == 1) ctx->crypt.fileKey = key;
  return result;
}

int pdfw_authenticate(PdfWriter* ctx) {
  // The owner password is tried only when the user password does not match.
  if (pdfw_check_user_password(ctx) == 1) return 1;
  return pdfw_check_owner_password(ctx);
}

void pdfw_drop_encryption(PdfWriter* ctx) {
  // Only the kind and the stored dictionary change; /O, /U, the key and the identifiers remain.
  ctx->crypt.kind = kWriterCryptNone;
  ctx->crypt.storedDictionary.clear();
}

}  // namespace tv
