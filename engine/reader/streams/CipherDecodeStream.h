// Decryption of one string or stream of an encrypted document with that
// object's key, placed directly over the stored bytes below any filters.
#pragma once

#include <array>
#include <cstdint>

#include "engine/reader/streams/CipherPrimitives.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

// Algorithm codes of the document's encryption.
enum CryptAlgorithm : int {
  // An "Identity" crypt filter: the strings or the streams it covers are
  // stored as they are (no cipher stream is made for them).
  kCryptNone = -1,
  kCryptRc4 = 0,
  kCryptAes128 = 1,
  kCryptAes256 = 2,
};

// RC4 ("V2" crypt filters, revisions 2 to 4), AES-128 in CBC mode ("AESV2")
// or AES-256 in CBC mode ("AESV3"). The AES data begins with its 16-byte
// initialisation vector; the last block's padding is removed.
class CipherDecodeStream final : public DecodeStream {
 public:
  // The object key is made from the file key (key_length bytes) and the
  // object's number and generation; the stream takes the source over.
  CipherDecodeStream(StreamPtr source, const std::uint8_t* file_key, int algorithm,
                     std::int32_t key_length, std::int32_t number, std::int32_t generation);

  StreamKind GetKind() const override { return kStreamOther; }
  void Reset() override;
  int GetChar() override;
  int PeekChar() override;
  // The decrypted bytes are the "stored" bytes for the filters above.
  DataStream* GetEncodedSource() override { return this; }
  bool MayHoldBinary(bool last) override { return Source().MayHoldBinary(last); }
  std::optional<EngineString> GetPostScriptFilter(int, std::string_view) override {
    return EngineString();
  }

  // The key this object's data is decrypted with (for tests).
  std::span<const std::uint8_t> ObjectKey() const {
    return {object_key_.data(), static_cast<std::size_t>(object_key_length_)};
  }

 private:
  ~CipherDecodeStream() override = default;
  // Makes the next byte available; false at the end of the data.
  bool Fill();

  int algorithm_;
  std::int32_t object_key_length_ = 0;
  std::array<std::uint8_t, 32> object_key_{};

  Rc4State rc4_;
  int rc4_buffered_ = -1;

  AesCipher aes_;
  AesBlock chain_{};
  AesBlock output_{};
  std::int32_t output_index_ = AesCipher::kBlockSize;
  bool at_end_ = false;
};

// The decrypting stream over source for object (number, generation) with the
// document's file key (key_length bytes). The stream takes the source over.
StreamPtr CreateCipherDecodeStream(StreamPtr source, const std::uint8_t* file_key, int algorithm,
                                   std::int32_t key_length, std::int32_t number,
                                   std::int32_t generation);

}  // namespace tv
