/*
 * Implements MD5, RC4, AES-128/256 and SHA-256 using only the standard library. MD5 and SHA-256
 * each compress 64-byte blocks into a small word state with a transform function. Md5Update keeps
 * a partial block in the context between calls, while Sha256Digest hashes one whole span in a
 * single call. The AES S-box and its inverse are computed from field arithmetic into kAes, which
 * both the key schedule and the block functions read, so SetKey must succeed before any block
 * call. The CBC helpers wrap the block functions and carry the chain block from call to call, and
 * RC4 keeps its permutation and two indices in Rc4State.
 */
#include "engine/reader/streams/CipherPrimitives.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tv {

namespace {

// ---- MD5 -------------------------------------------------------------------

constexpr std::uint32_t RotateLeft(std::uint32_t value, int count) {
  // Callers pass counts from 1 to 31 only, so both shifts stay below the word width.
  return (value << count) | (value >> (32 - count));
}

// Additive constants of MD5, one for each step i of Md5Transform.
constexpr std::array<std::uint32_t, 64> kMd5Sines = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Rotation amounts, four per round: step i of round r uses entry r * 4 + i % 4.
constexpr std::array<int, 16> kMd5Shifts = {7, 12, 17, 22, 5, 9,  14, 20,
                                            4, 11, 16, 23, 6, 10, 15, 21};

// Compresses one 64-byte block into state. The block is read as sixteen little-endian words, so
// block byte 0 is the low byte of word 0.
void Md5Transform(std::array<std::uint32_t, 4>& state, const std::uint8_t* block) {
  std::uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    words[i] = std::uint32_t{block[4 * i]} | (std::uint32_t{block[4 * i + 1]} << 8) |
               (std::uint32_t{block[4 * i + 2]} << 16) | (std::uint32_t{block[4 * i + 3]} << 24);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    // Steps 0-15, 16-31, 32-47 and 48-63 form the four rounds, each with its own mixing function
    // and its own order of message words.
    const int round = i / 16;
    std::uint32_t f = 0;
    int index = 0;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        index = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        // Step 16 picks word 1, then 6, 11 and 0, stepping by 5 modulo 16.
        index = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        // Step 32 picks word 5, then 8, 11 and 14, stepping by 3.
        index = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        // Step 48 picks word 0, then 7, 14 and 5, stepping by 7.
        index = (7 * i) % 16;
        break;
    }
    // The additions wrap modulo 2^32 because they are unsigned.
    const std::uint32_t sum = a + f + kMd5Sines[i] + words[index];
    a = d;
    d = c;
    c = b;
    // For example, step 17 is in round 1 with i % 4 == 1, so it rotates by kMd5Shifts[5] = 9.
    b = b + RotateLeft(sum, kMd5Shifts[round * 4 + i % 4]);
  }
  // Adding the working words to the old state, rather than replacing it, chains each block's
  // result into the next block.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// ---- AES -------------------------------------------------------------------

constexpr std::uint8_t GfDouble(std::uint8_t value) {
  // Multiplies by x in the AES field; a bit carried out of the top is reduced with the field
  // polynomial, so 0x80 doubles to 0x1B.
  return static_cast<std::uint8_t>((value << 1) ^ ((value & 0x80) ? 0x1B : 0));
}

// Shift-and-add: for each set bit of b, the doubled a at that bit is xored into the product. For
// example, b = 0x13 (bits 0, 1 and 4) sums a, 2a and 16a.
constexpr std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = GfDouble(a);
    b >>= 1;
  }
  return product;
}

// The forward S-box and its inverse, filled in the same pass so that inverse[sbox[v]] == v.
struct AesTables {
  std::array<std::uint8_t, 256> sbox{};
  std::array<std::uint8_t, 256> inverse{};
};

// The S-box from its definition: multiplicative inverse in GF(2^8), then the
// affine transform.
constexpr AesTables BuildAesTables() {
  AesTables tables;
  for (int value = 0; value < 256; ++value) {
    std::uint8_t inverse = 0;
    // Brute-force search for the multiplicative inverse. Zero has no inverse and passes 0 to the
    // affine step.
    for (int candidate = 1; candidate < 256 && value != 0; ++candidate) {
      if (GfMultiply(static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(candidate)) == 1) {
        inverse = static_cast<std::uint8_t>(candidate);
        break;
      }
    }
    // Each output bit is the inverse's own bit xored with its bits 4 to 7 places higher
    // (wrapping), starting from 0x63. For value 0 the inverse is 0, so sbox[0] = 0x63.
    std::uint8_t result = 0x63;
    for (int bit = 0; bit < 8; ++bit) {
      const int sum = ((inverse >> bit) & 1) ^ ((inverse >> ((bit + 4) % 8)) & 1) ^
                      ((inverse >> ((bit + 5) % 8)) & 1) ^ ((inverse >> ((bit + 6) % 8)) & 1) ^
                      ((inverse >> ((bit + 7) % 8)) & 1);
      result ^= static_cast<std::uint8_t>(sum << bit);
    }
    tables.sbox[value] = result;
    tables.inverse[result] = static_cast<std::uint8_t>(value);
  }
  return tables;
}

// Built at start-up: as a constant expression the search for inverses runs
// past clang's evaluation step limit (and `make fuzz` builds with clang).
const AesTables kAes = BuildAesTables();

// Xoring in the round key undoes itself, so decryption uses this same function.
void AddRoundKey(std::uint8_t* state, const std::uint8_t* key) {
  for (int i = 0; i < 16; ++i) state[i] ^= key[i];
}

// Row r shifts r columns left: output column c of row r takes input column (c + r) % 4. For
// example, row 1, column 0 takes column 1.
void ShiftRows(std::uint8_t* s) {
  // The state is column-major: byte r + 4c is row r, column c.
  std::uint8_t t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[r + 4 * c] = s[r + 4 * ((c + r) % 4)];
  std::memcpy(s, t, 16);
}

// Writes each byte back to the place ShiftRows took it from, so the two functions undo each other.
void InverseShiftRows(std::uint8_t* s) {
  std::uint8_t t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[r + 4 * ((c + r) % 4)] = s[r + 4 * c];
  std::memcpy(s, t, 16);
}

// Multiplies each column by the fixed MixColumns matrix, writing 3a as GfDouble(a) ^ a so that
// only doublings are needed.
void MixColumns(std::uint8_t* s) {
  for (int c = 0; c < 4; ++c) {
    std::uint8_t* col = s + 4 * c;
    const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = static_cast<std::uint8_t>(GfDouble(a0) ^ GfDouble(a1) ^ a1 ^ a2 ^ a3);
    col[1] = static_cast<std::uint8_t>(a0 ^ GfDouble(a1) ^ GfDouble(a2) ^ a2 ^ a3);
    col[2] = static_cast<std::uint8_t>(a0 ^ a1 ^ GfDouble(a2) ^ GfDouble(a3) ^ a3);
    col[3] = static_cast<std::uint8_t>(GfDouble(a0) ^ a0 ^ a1 ^ a2 ^ GfDouble(a3));
  }
}

// The inverse matrix's coefficients 14, 11, 13 and 9 need the general GfMultiply loop instead of
// single doublings.
void InverseMixColumns(std::uint8_t* s) {
  for (int c = 0; c < 4; ++c) {
    std::uint8_t* col = s + 4 * c;
    const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
    col[0] = GfMultiply(a0, 14) ^ GfMultiply(a1, 11) ^ GfMultiply(a2, 13) ^ GfMultiply(a3, 9);
    col[1] = GfMultiply(a0, 9) ^ GfMultiply(a1, 14) ^ GfMultiply(a2, 11) ^ GfMultiply(a3, 13);
    col[2] = GfMultiply(a0, 13) ^ GfMultiply(a1, 9) ^ GfMultiply(a2, 14) ^ GfMultiply(a3, 11);
    col[3] = GfMultiply(a0, 11) ^ GfMultiply(a1, 13) ^ GfMultiply(a2, 9) ^ GfMultiply(a3, 14);
  }
}

// ---- SHA-256 ---------------------------------------------------------------

constexpr std::array<std::uint32_t, 64> kSha256Constants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// SHA-256 passes counts from 2 to 25 only, keeping both shifts inside the word.
constexpr std::uint32_t RotateRight(std::uint32_t value, int count) {
  return (value >> count) | (value << (32 - count));
}

// Compresses one 64-byte block. Unlike MD5, the words are read big-endian.
void Sha256Transform(std::array<std::uint32_t, 8>& state, const std::uint8_t* block) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
           (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
  }
  // Expands the 16 block words to 64, each built from four earlier ones. For example, w[16] comes
  // from w[0], w[1], w[9] and w[14].
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 =
        RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 =
        RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // Working copy; v[0] to v[7] play the eight working variables, so state is only updated after
  // all 64 rounds.
  std::array<std::uint32_t, 8> v = state;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t s1 = RotateRight(v[4], 6) ^ RotateRight(v[4], 11) ^ RotateRight(v[4], 25);
    const std::uint32_t choose = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + choose + kSha256Constants[i] + w[i];
    const std::uint32_t s0 = RotateRight(v[0], 2) ^ RotateRight(v[0], 13) ^ RotateRight(v[0], 22);
    const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    const std::uint32_t t2 = s0 + majority;
    // Moves every working word down one place, puts the new first word at 0 and adds t1 into the
    // new fifth word.
    v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (int i = 0; i < 8; ++i) state[i] += v[i];
}

}  // namespace

// The fixed MD5 starting state; Md5Update and Md5Final need it set first.
void Md5Init(Md5Context& context) {
  context.state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  context.bitCount = 0;
}

void Md5Update(Md5Context& context, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // The number of bytes waiting in the buffer follows from the running bit count: after 70 bytes,
  // 70 % 64 = 6 are buffered.
  std::size_t used = static_cast<std::size_t>((context.bitCount / 8) % 64);
  // The total is updated before any block is processed, so Md5Final sees the whole length.
  context.bitCount += static_cast<std::uint64_t>(length) * 8;
  // Tops up a partly filled buffer first. If the input ends before 64 bytes are reached, the bytes
  // stay buffered and the call returns.
  if (used > 0) {
    const std::size_t take = std::min(length, 64 - used);
    std::memcpy(context.buffer.data() + used, bytes, take);
    used += take;
    bytes += take;
    length -= take;
    if (used < 64) return;
    Md5Transform(context.state, context.buffer.data());
  }
  // Whole blocks are hashed straight from the caller's memory without copying.
  for (; length >= 64; bytes += 64, length -= 64) Md5Transform(context.state, bytes);
  // The tail goes to the start of the buffer, which at this point is either empty or just flushed.
  if (length > 0) std::memcpy(context.buffer.data(), bytes, length);
}

void Md5Final(Md5DigestBytes& digest, Md5Context& context) {
  // The length is captured before padding, because the Md5Update calls below add to bitCount.
  std::uint8_t lengthBytes[8];
  for (int i = 0; i < 8; ++i)
    lengthBytes[i] = static_cast<std::uint8_t>(context.bitCount >> (8 * i));
  const std::size_t used = static_cast<std::size_t>((context.bitCount / 8) % 64);
  // Padding brings the byte count to 56 mod 64, leaving room for 8 length bytes. With 60 bytes
  // buffered, 120 - 60 = 60 bytes of padding plus 8 give 128, which is two blocks.
  const std::size_t padding = used < 56 ? 56 - used : 120 - used;
  // Only the first padding byte is 0x80; the other bytes are zero.
  static constexpr std::uint8_t kPadding[64] = {0x80};
  Md5Update(context, kPadding, padding);
  Md5Update(context, lengthBytes, 8);
  // The state words are written little-endian, low byte first.
  for (int i = 0; i < 16; ++i)
    digest[i] = static_cast<std::uint8_t>(context.state[i / 4] >> (8 * (i % 4)));
  context = Md5Context{};
}

Md5DigestBytes Md5Digest(std::span<const std::uint8_t> bytes) {
  Md5Context context;
  Md5Init(context);
  Md5Update(context, bytes.data(), bytes.size());
  Md5DigestBytes digest;
  Md5Final(digest, context);
  return digest;
}

// RC4 key setup: starts from the identity permutation, then makes 256 swaps driven by the key,
// repeated cyclically. An empty key returns early and leaves the identity table, so the modulo
// never divides by zero.
void Rc4SetKey(Rc4State& state, std::span<const std::uint8_t> key) {
  for (int i = 0; i < 256; ++i) state.table[i] = static_cast<std::uint8_t>(i);
  state.x = 0;
  state.y = 0;
  if (key.empty()) return;
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < 256; ++i) {
    // The uint8 cast keeps j in the range 0-255, modulo 256.
    j = static_cast<std::uint8_t>(j + state.table[i] + key[i % key.size()]);
    std::swap(state.table[i], state.table[j]);
  }
}

void Rc4Crypt(Rc4State& state, const std::uint8_t* input, std::uint8_t* output,
              std::size_t length) {
  // The indices are kept in locals and stored back at the end, so the next call continues the same
  // key stream.
  std::uint8_t x = state.x;
  std::uint8_t y = state.y;
  for (std::size_t i = 0; i < length; ++i) {
    x = static_cast<std::uint8_t>(x + 1);
    y = static_cast<std::uint8_t>(y + state.table[x]);
    std::swap(state.table[x], state.table[y]);
    // input[i] is read before output[i] is written, which is why the same buffer may be used for
    // both.
    output[i] = input[i] ^ state.table[static_cast<std::uint8_t>(state.table[x] + state.table[y])];
  }
  state.x = x;
  state.y = y;
}

bool AesCipher::SetKey(std::span<const std::uint8_t> key) {
  // Any other key size clears rounds_, so HasKey reports false and the old round keys are no
  // longer used.
  if (key.size() != 16 && key.size() != 32) {
    rounds_ = 0;
    return false;
  }
  const int keyWords = static_cast<int>(key.size() / 4);
  // 4 key words give 10 rounds and 8 give 14, needing 44 or 60 words, that is 176 or 240 bytes;
  // 240 is the size of roundKeys_.
  rounds_ = keyWords + 6;
  const int totalWords = 4 * (rounds_ + 1);
  std::memcpy(roundKeys_.data(), key.data(), key.size());
  std::uint8_t roundConstant = 1;
  // Each new word is the previous word, possibly transformed, xored with the word keyWords places
  // back.
  for (int i = keyWords; i < totalWords; ++i) {
    std::uint8_t word[4];
    std::memcpy(word, roundKeys_.data() + 4 * (i - 1), 4);
    // At every keyWords-th word, the word is rotated one byte left, passed through the S-box and
    // has the round constant xored into its first byte. The constant doubles each time: 1, 2, 4
    // and so on, reaching 0x1B after 0x80.
    if (i % keyWords == 0) {
      const std::uint8_t first = word[0];
      word[0] = static_cast<std::uint8_t>(kAes.sbox[word[1]] ^ roundConstant);
      word[1] = kAes.sbox[word[2]];
      word[2] = kAes.sbox[word[3]];
      word[3] = kAes.sbox[first];
      roundConstant = GfDouble(roundConstant);
    } else if (keyWords > 6 && i % keyWords == 4) {
      for (auto& byte : word) byte = kAes.sbox[byte];
    }
    for (int b = 0; b < 4; ++b) {
      roundKeys_[4 * i + b] =
          static_cast<std::uint8_t>(roundKeys_[4 * (i - keyWords) + b] ^ word[b]);
    }
  }
  return true;
}

// Uses the initial round key, then rounds_ rounds; the last round skips MixColumns.
void AesCipher::EncryptBlock(const std::uint8_t* input, std::uint8_t* output) const {
  std::uint8_t state[16];
  std::memcpy(state, input, 16);
  AddRoundKey(state, roundKeys_.data());
  for (int round = 1; round <= rounds_; ++round) {
    for (auto& byte : state) byte = kAes.sbox[byte];
    ShiftRows(state);
    if (round != rounds_) MixColumns(state);
    AddRoundKey(state, roundKeys_.data() + 16 * round);
  }
  std::memcpy(output, state, 16);
}

// Runs from the last round key down to the first. Xoring in the round key before InverseMixColumns
// lets decryption use the encryption key schedule unchanged.
void AesCipher::DecryptBlock(const std::uint8_t* input, std::uint8_t* output) const {
  std::uint8_t state[16];
  std::memcpy(state, input, 16);
  AddRoundKey(state, roundKeys_.data() + 16 * rounds_);
  for (int round = rounds_ - 1; round >= 0; --round) {
    InverseShiftRows(state);
    for (auto& byte : state) byte = kAes.inverse[byte];
    AddRoundKey(state, roundKeys_.data() + 16 * round);
    if (round != 0) InverseMixColumns(state);
  }
  std::memcpy(output, state, 16);
}

bool AesCbcEncrypt(const AesCipher& cipher, AesBlock& chain, const std::uint8_t* input,
                   std::uint8_t* output, std::size_t length) {
  if (!cipher.HasKey() || length % AesCipher::kBlockSize != 0) return false;
  for (std::size_t offset = 0; offset < length; offset += AesCipher::kBlockSize) {
    // chain holds the previous cipher block, so xoring the plaintext into it and encrypting in
    // place gives the next cipher block. That block is also the chain for the following block.
    for (std::size_t i = 0; i < AesCipher::kBlockSize; ++i) chain[i] ^= input[offset + i];
    cipher.EncryptBlock(chain.data(), chain.data());
    std::memcpy(output + offset, chain.data(), AesCipher::kBlockSize);
  }
  return true;
}

bool AesCbcDecrypt(const AesCipher& cipher, AesBlock& chain, const std::uint8_t* input,
                   std::uint8_t* output, std::size_t length) {
  if (!cipher.HasKey() || length % AesCipher::kBlockSize != 0) return false;
  for (std::size_t offset = 0; offset < length; offset += AesCipher::kBlockSize) {
    AesBlock cipherBlock;
    // The cipher block is copied before output is written, so it survives as the next chain value
    // even when output and input overlap.
    std::memcpy(cipherBlock.data(), input + offset, AesCipher::kBlockSize);
    AesBlock plain;
    cipher.DecryptBlock(cipherBlock.data(), plain.data());
    for (std::size_t i = 0; i < AesCipher::kBlockSize; ++i)
      output[offset + i] = plain[i] ^ chain[i];
    chain = cipherBlock;
  }
  return true;
}

// Hashes the whole span in one call, with no incremental state.
Sha256DigestBytes Sha256Digest(std::span<const std::uint8_t> bytes) {
  std::array<std::uint32_t, 8> state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::size_t offset = 0;
  // Whole 64-byte blocks are hashed directly from the input.
  for (; bytes.size() - offset >= 64; offset += 64) Sha256Transform(state, bytes.data() + offset);
  // The tail, the 0x80 marker and the 64-bit bit length fill one or two blocks.
  std::uint8_t tail[128] = {};
  const std::size_t rest = bytes.size() - offset;
  if (rest > 0) std::memcpy(tail, bytes.data() + offset, rest);
  tail[rest] = 0x80;
  // A tail under 56 bytes fits with 0x80 and the 8 length bytes in one block. A tail of 56 needs
  // 56 + 1 + 8 = 65 bytes, so it takes two blocks.
  const std::size_t tailLength = rest < 56 ? 64 : 128;
  const std::uint64_t bitLength = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The bit length is stored big-endian in the last 8 bytes of the padded tail.
  for (int i = 0; i < 8; ++i)
    tail[tailLength - 1 - i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
  for (std::size_t block = 0; block < tailLength; block += 64) Sha256Transform(state, tail + block);
  Sha256DigestBytes digest;
  // The digest is written big-endian, high byte of each state word first.
  for (int i = 0; i < 32; ++i)
    digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

}  // namespace tv
