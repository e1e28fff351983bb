// The engine's cipher and hash primitives, shared by the reader's security
// handler and decryption streams and by the writer's encryption: MD5, RC4,
// AES-128/AES-256 (block and CBC, both directions) and SHA-256.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tv {

// MD5 (RFC 1321), fed in pieces.
struct Md5Context {
  std::array<std::uint32_t, 4> state{};
  std::uint64_t bitCount = 0;
  std::array<std::uint8_t, 64> buffer{};
};

using Md5DigestBytes = std::array<std::uint8_t, 16>;

void Md5Init(Md5Context& context);
void Md5Update(Md5Context& context, const void* data, std::size_t length);
// Writes the digest and clears the context.
void Md5Final(Md5DigestBytes& digest, Md5Context& context);
Md5DigestBytes Md5Digest(std::span<const std::uint8_t> bytes);

// RC4: one running key stream; consecutive calls continue it.
struct Rc4State {
  std::array<std::uint8_t, 256> table{};
  std::uint8_t x = 0;
  std::uint8_t y = 0;
};

void Rc4SetKey(Rc4State& state, std::span<const std::uint8_t> key);
// Input and output may be the same buffer.
void Rc4Crypt(Rc4State& state, const std::uint8_t* input, std::uint8_t* output, std::size_t length);

// AES with a 16- or 32-byte key (FIPS-197), one 16-byte block at a time.
class AesCipher {
 public:
  static constexpr std::size_t kBlockSize = 16;

  // False (and the cipher stays unusable) unless the key has 16 or 32 bytes.
  bool SetKey(std::span<const std::uint8_t> key);
  bool HasKey() const { return rounds_ != 0; }

  void EncryptBlock(const std::uint8_t* input, std::uint8_t* output) const;
  void DecryptBlock(const std::uint8_t* input, std::uint8_t* output) const;

 private:
  int rounds_ = 0;
  // Round keys as bytes, 16 per round (Nr + 1 rounds).
  std::array<std::uint8_t, 240> roundKeys_{};
};

using AesBlock = std::array<std::uint8_t, AesCipher::kBlockSize>;

// CBC over whole blocks; `chain` is the initialisation vector on entry and the
// last cipher block on return, so calls continue one chain. Returns false and
// does nothing when the cipher has no key or the length is not a multiple of
// the block size. Input and output may be the same buffer.
bool AesCbcEncrypt(const AesCipher& cipher, AesBlock& chain, const std::uint8_t* input,
                   std::uint8_t* output, std::size_t length);
bool AesCbcDecrypt(const AesCipher& cipher, AesBlock& chain, const std::uint8_t* input,
                   std::uint8_t* output, std::size_t length);

// SHA-256 (FIPS 180-4).
using Sha256DigestBytes = std::array<std::uint8_t, 32>;
Sha256DigestBytes Sha256Digest(std::span<const std::uint8_t> bytes);

}  // namespace tv
