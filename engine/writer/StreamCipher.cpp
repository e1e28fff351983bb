/*
 * Encrypts the strings and stream bodies of one object with the document's cipher kinds, and
 * decrypts a stored string back through the reader's cipher stream. The kind queries resolve a
 * string or stream kind against the document's kind, so a document kind of none turns everything
 * off. RC4 keys come per object from an MD5 of the file key with the object number and generation.
 * AES-128 builds its key the same way with four more bytes, while AES-256 takes the file key as it
 * is. AES output puts a fresh initialisation vector from the writer's entropy source in front of
 * the padded cipher text.
 */
#include "engine/writer/StreamCipher.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/reader/streams/SourceStream.h"
#include "engine/writer/WriterContext.h"

namespace tv {
namespace {

constexpr std::uint8_t kAesSalt[4] = {0x73, 0x41, 0x6C, 0x54};
constexpr std::size_t kMaxRc4ObjectKey = 16;

bool IsAes(std::int32_t kind) { return kind == kWriterCryptAes128 || kind == kWriterCryptAes256; }

// The reader's algorithm for a writer kind; nothing for none.
std::optional<int> ReaderAlgorithm(std::int32_t kind) {
  switch (kind) {
    case kWriterCryptNone:
      return std::nullopt;
    case kWriterCryptAes128:
      return kCryptAes128;
    case kWriterCryptAes256:
      return kCryptAes256;
    // Any kind other than none or the two AES kinds is treated as RC4.
    default:
      return kCryptRc4;
  }
}

// A kind of its own for strings or streams, else the document's; nothing is
// encrypted while the document's kind is none.
std::int32_t RoleKind(const WriterEncryption& crypt, std::int32_t own) {
  // A role's own kind cannot turn encryption on while the document's kind is none.
  if (crypt.kind == kWriterCryptNone) return kWriterCryptNone;
  return own != kWriterCryptAsDocument ? own : crypt.kind;
}

}  // namespace

bool pdfw_is_encrypted(const PdfWriter* ctx) { return ctx->crypt.kind != kWriterCryptNone; }

std::int32_t pdfw_string_crypt_kind(const PdfWriter* ctx) {
  return RoleKind(ctx->crypt, ctx->crypt.stringKind);
}

std::int32_t pdfw_stream_crypt_kind(const PdfWriter* ctx) {
  return RoleKind(ctx->crypt, ctx->crypt.streamKind);
}

bool pdfw_encrypts_strings(const PdfWriter* ctx) {
  return pdfw_string_crypt_kind(ctx) != kWriterCryptNone;
}

bool pdfw_encrypts_streams(const PdfWriter* ctx) {
  return pdfw_stream_crypt_kind(ctx) != kWriterCryptNone;
}

bool pdfw_streams_use_aes(const PdfWriter* ctx) { return IsAes(pdfw_stream_crypt_kind(ctx)); }

bool pdfw_streams_use_rc4(const PdfWriter* ctx) {
  return pdfw_encrypts_streams(ctx) && !pdfw_streams_use_aes(ctx);
}

std::size_t pdfw_file_key_length(const WriterEncryption& crypt) {
  // Holds keyLength to 1..16, so 40 gives 16 and 0 gives 1; the RC4 key material and the decrypt
  // key length both take this many bytes.
  return static_cast<std::size_t>(std::clamp(crypt.keyLength, 1, 16));
}

void pdfw_rc4_object_key(const WriterEncryption& crypt, std::int32_t objectNumber,
                         std::int32_t generation, Rc4State& state) {
  std::uint8_t material[16 + 5];
  const std::size_t keyLength = pdfw_file_key_length(crypt);
  std::memcpy(material, crypt.fileKey.data(), keyLength);
  // Only the low three bytes of the object number and the low two of the generation enter the key,
  // least significant first, so a 5-byte file key makes 10 bytes of material.
  material[keyLength] = static_cast<std::uint8_t>(objectNumber);
  material[keyLength + 1] = static_cast<std::uint8_t>(objectNumber >> 8);
  material[keyLength + 2] = static_cast<std::uint8_t>(objectNumber >> 16);
  material[keyLength + 3] = static_cast<std::uint8_t>(generation);
  material[keyLength + 4] = static_cast<std::uint8_t>(generation >> 8);
  const Md5DigestBytes digest = Md5Digest({material, keyLength + 5});
  // The RC4 key is the digest cut to the material length, at most 16 bytes: a 5-byte file key
  // gives a 10-byte key, and a 16-byte file key gives the whole digest.
  Rc4SetKey(state, {digest.data(), std::min(keyLength + 5, kMaxRc4ObjectKey)});
}

std::vector<std::uint8_t> pdfw_aes_crypt(PdfWriter* ctx, std::span<const std::uint8_t> plain,
                                         std::int32_t objectNumber, std::int32_t generation) {
  const WriterEncryption& crypt = ctx->crypt;
  AesCipher cipher;
  if (crypt.kind == kWriterCryptAes256) {
    cipher.SetKey(crypt.fileKey);  // AESV3: the file key for every object
  } else {
    std::uint8_t material[16 + 5 + 4];
    // Copies 16 bytes of the file key whatever keyLength says. The object number and generation
    // follow as for RC4, then the four bytes of kAesSalt.
    std::memcpy(material, crypt.fileKey.data(), 16);
    material[16] = static_cast<std::uint8_t>(objectNumber);
    material[17] = static_cast<std::uint8_t>(objectNumber >> 8);
    material[18] = static_cast<std::uint8_t>(objectNumber >> 16);
    material[19] = static_cast<std::uint8_t>(generation);
    material[20] = static_cast<std::uint8_t>(generation >> 8);
    std::memcpy(material + 21, kAesSalt, 4);
    cipher.SetKey(Md5Digest(material));
  }

  // Padding is always 1..16 bytes, each holding the pad length. A 5-byte body gets 11, making 32
  // bytes with the vector; a 16-byte body gets a whole block of 16, making 48.
  const std::size_t padLength = 16 - plain.size() % 16;
  std::vector<std::uint8_t> result(16 + plain.size() + padLength);
  AesBlock chain;
  ctx->entropy->Fill(chain);
  // The vector goes in front unencrypted; only the bytes after it are enciphered, in place.
  std::copy(chain.begin(), chain.end(), result.begin());
  std::copy(plain.begin(), plain.end(), result.begin() + 16);
  std::fill(result.begin() + 16 + static_cast<std::ptrdiff_t>(plain.size()), result.end(),
            static_cast<std::uint8_t>(padLength));
  AesCbcEncrypt(cipher, chain, result.data() + 16, result.data() + 16, result.size() - 16);
  return result;
}

std::vector<std::uint8_t> pdfw_encrypt_string(PdfWriter* ctx, std::span<const std::uint8_t> plain,
                                              std::int32_t objectNumber, std::int32_t generation) {
  const std::int32_t kind = pdfw_string_crypt_kind(ctx);
  if (IsAes(kind)) return pdfw_aes_crypt(ctx, plain, objectNumber, generation);
  std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
  if (kind != kWriterCryptNone) {
    Rc4State state;
    pdfw_rc4_object_key(ctx->crypt, objectNumber, generation, state);
    Rc4Crypt(state, bytes.data(), bytes.data(), bytes.size());
  }
  return bytes;
}

void pdfw_encrypt_stream_body(PdfWriter* ctx, const PdfDict* dict, std::vector<std::uint8_t>& body,
                              std::int32_t objectNumber) {
  // Metadata stays plain only when the dictionary is given, is typed /Metadata, and the document
  // excludes metadata; a null dict is encrypted like any other body.
  const bool plainMetadata =
      !ctx->crypt.encryptMetadata && dict != nullptr && dict->IsOfType("Metadata");
  if (!pdfw_encrypts_streams(ctx) || plainMetadata) return;
  if (pdfw_streams_use_aes(ctx)) {
    // Stream bodies always use generation 0.
    body = pdfw_aes_crypt(ctx, body, objectNumber, 0);
    return;
  }
  Rc4State state;
  pdfw_rc4_object_key(ctx->crypt, objectNumber, 0, state);
  Rc4Crypt(state, body.data(), body.data(), body.size());
}

std::vector<std::uint8_t> pdfw_decrypt_string(const PdfWriter* ctx,
                                              std::span<const std::uint8_t> stored,
                                              std::int32_t objectNumber, std::int32_t generation) {
  const std::optional<int> algorithm = ReaderAlgorithm(pdfw_string_crypt_kind(ctx));
  // With no cipher kind, or an empty string, the result is a copy of the stored bytes.
  if (!algorithm || stored.empty()) return {stored.begin(), stored.end()};
  const WriterEncryption& crypt = ctx->crypt;
  // AES-256 takes the whole file key; the others as many bytes as it has.
  const auto keyLength = *algorithm == kCryptAes256
                             ? static_cast<std::int32_t>(crypt.fileKey.size())
                             : static_cast<std::int32_t>(pdfw_file_key_length(crypt));
  StreamPtr plain = CreateCipherDecodeStream(
      MakeStream<MemoryDataStream>(stored.data(), 0, static_cast<std::int64_t>(stored.size()),
                                   PdfObject::MakeNull()),
      crypt.fileKey.data(), *algorithm, keyLength, objectNumber, generation);
  plain->Reset();
  // Decrypted, a string is never longer than stored.
  std::vector<std::uint8_t> bytes(stored.size());
  // AES drops the vector and the padding, so fewer bytes come back; a negative read count is taken
  // as nothing read.
  bytes.resize(static_cast<std::size_t>(
      std::max(plain->ReadBlock(bytes.data(), static_cast<std::int32_t>(bytes.size())), 0)));
  plain->Close();
  return bytes;
}

}  // namespace tv
