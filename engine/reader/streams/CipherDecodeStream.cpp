#include "engine/reader/streams/CipherDecodeStream.h"

#include <algorithm>
#include <cstring>

namespace tv {
namespace {

// What the PDF standard appends to the key material of an AES object key.
constexpr std::array<std::uint8_t, 4> kAesSalt = {0x73, 0x41, 0x6C, 0x54};
// A file key never has more bytes than this.
constexpr std::int32_t kMaxFileKeyLength = 32;
// An RC4 or AES-128 object key has at most the 16 bytes of one MD5 digest.
constexpr std::int32_t kMaxDigestKeyLength = 16;

}  // namespace

CipherDecodeStream::CipherDecodeStream(StreamPtr source, const std::uint8_t* file_key,
                                       int algorithm, std::int32_t key_length, std::int32_t number,
                                       std::int32_t generation)
    : DecodeStream(std::move(source)), algorithm_(algorithm) {
  const std::int32_t n =
      file_key == nullptr ? 0 : std::clamp<std::int32_t>(key_length, 0, kMaxFileKeyLength);
  if (algorithm_ == kCryptAes256) {
    std::copy_n(file_key, n, object_key_.begin());
    object_key_length_ = n;
    return;
  }
  if (algorithm_ != kCryptRc4 && algorithm_ != kCryptAes128) return;
  // File key, the object number's low 3 bytes and the generation's low 2
  // bytes (low byte first), and the salt for AES.
  std::array<std::uint8_t, kMaxFileKeyLength + 5 + kAesSalt.size()> material{};
  std::copy_n(file_key, n, material.begin());
  std::size_t used = static_cast<std::size_t>(n);
  for (int shift = 0; shift < 24; shift += 8) {
    material[used++] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number) >> shift);
  }
  for (int shift = 0; shift < 16; shift += 8) {
    material[used++] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(generation) >> shift);
  }
  if (algorithm_ == kCryptAes128) {
    std::copy(kAesSalt.begin(), kAesSalt.end(),
              material.begin() + static_cast<std::ptrdiff_t>(used));
    used += kAesSalt.size();
  }
  const Md5DigestBytes digest = Md5Digest({material.data(), used});
  // AES-128 always takes a 16-byte key: the whole digest, also for a short
  // file key.
  object_key_length_ =
      algorithm_ == kCryptAes128 ? kMaxDigestKeyLength : std::min(n + 5, kMaxDigestKeyLength);
  std::copy_n(digest.begin(), object_key_length_, object_key_.begin());
}

void CipherDecodeStream::Reset() {
  Source().Reset();
  at_end_ = false;
  switch (algorithm_) {
    case kCryptRc4:
      Rc4SetKey(rc4_, ObjectKey());
      rc4_buffered_ = -1;
      break;
    case kCryptAes128:
    case kCryptAes256:
      // An AES-256 file key that is not 32 bytes leaves the cipher without
      // a key: the data then reads as empty.
      if (algorithm_ == kCryptAes128 || object_key_length_ == kMaxFileKeyLength) {
        aes_.SetKey(ObjectKey());
      }
      for (auto& byte : chain_) byte = static_cast<std::uint8_t>(Source().GetChar());
      output_index_ = AesCipher::kBlockSize;
      break;
    default:
      break;
  }
}

bool CipherDecodeStream::Fill() {
  if (at_end_) return false;
  if (algorithm_ == kCryptRc4) {
    if (rc4_buffered_ >= 0) return true;
    const int byte = Source().GetChar();
    if (byte < 0) {
      at_end_ = true;
      return false;
    }
    std::uint8_t value = static_cast<std::uint8_t>(byte);
    Rc4Crypt(rc4_, &value, &value, 1);
    rc4_buffered_ = value;
    return true;
  }
  if (algorithm_ != kCryptAes128 && algorithm_ != kCryptAes256) {
    at_end_ = true;
    return false;
  }
  if (output_index_ < static_cast<std::int32_t>(AesCipher::kBlockSize)) return true;
  if (!aes_.HasKey()) {
    at_end_ = true;
    return false;
  }
  AesBlock input{};
  for (auto& byte : input) {
    const int c = Source().GetChar();
    if (c < 0) {  // an incomplete last block is dropped
      at_end_ = true;
      return false;
    }
    byte = static_cast<std::uint8_t>(c);
  }
  aes_.DecryptBlock(input.data(), output_.data());
  for (std::size_t i = 0; i < output_.size(); ++i) output_[i] ^= chain_[i];
  chain_ = input;
  output_index_ = 0;
  if (Source().PeekChar() < 0) {
    // The last block: its final byte counts the padding bytes, which are
    // not checked; 0 or above 16 removes the whole block.
    std::int32_t pad = output_.back();
    if (pad == 0 || pad > 16) pad = 16;
    for (std::int32_t i = 15; i >= pad; --i) {
      output_[static_cast<std::size_t>(i)] = output_[static_cast<std::size_t>(i - pad)];
    }
    output_index_ = pad;
    if (pad == 16) {
      at_end_ = true;
      return false;
    }
  }
  return true;
}

int CipherDecodeStream::GetChar() {
  if (!Fill()) return -1;
  if (algorithm_ == kCryptRc4) {
    const int byte = rc4_buffered_;
    rc4_buffered_ = -1;
    return byte;
  }
  return output_[static_cast<std::size_t>(output_index_++)];
}

int CipherDecodeStream::PeekChar() {
  if (!Fill()) return -1;
  if (algorithm_ == kCryptRc4) return rc4_buffered_;
  return output_[static_cast<std::size_t>(output_index_)];
}

StreamPtr CreateCipherDecodeStream(StreamPtr source, const std::uint8_t* file_key, int algorithm,
                                   std::int32_t key_length, std::int32_t number,
                                   std::int32_t generation) {
  return MakeStream<CipherDecodeStream>(std::move(source), file_key, algorithm, key_length, number,
                                        generation);
}

}  // namespace tv
