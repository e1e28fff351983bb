// Known-answer tests of the shared cipher and hash primitives against the
// published vectors (RFC 1321, FIPS-197, SP 800-38A, FIPS 180, RC4 test set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/streams/CipherPrimitives.h"

namespace tv {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

template <typename Container>
std::string ToHex(const Container& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

struct DigestCase {
  std::string input;
  std::string digest;
};

TEST(Md5Test, MatchesRfc1321Suite) {
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      // 62 bytes: the padding spills into a second block.
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      // 80 bytes: one full block and a tail.
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(Md5Digest(Bytes(c.input))), c.digest) << c.input;
  }
}

// Feeds the same bytes through Md5Update in pieces of several sizes and expects the same digest as
// a single Md5Digest call. Init, then the updates, then Final is the call order here.
TEST(Md5Test, PiecewiseUpdatesGiveTheOneCallDigest) {
  std::vector<std::uint8_t> data(200);
  // The pattern wraps modulo 256 (index 40 holds 280 - 256 = 24), so the bytes differ across a
  // block and a misplaced piece changes the digest.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  // Lengths are one short of the 64-byte block, exactly one block, one over, two blocks, and a
  // ragged multi-block length.
  for (std::size_t length : {63u, 64u, 65u, 128u, 200u}) {
    // Pieces of 1 and 3 bytes cross block edges partway through an update; 64 keeps updates
    // block-aligned; 70 covers a whole block plus a remainder in one call.
    for (std::size_t piece : {1u, 3u, 64u, 70u}) {
      Md5Context context;
      Md5Init(context);
      for (std::size_t at = 0; at < length; at += piece) {
        // The last piece is clipped to what is left: length 65 with piece 64 feeds 64 bytes, then
        // 1.
        Md5Update(context, data.data() + at, std::min(piece, length - at));
      }
      Md5DigestBytes digest;
      Md5Final(digest, context);
      // The reference is the one-call digest of the same prefix, not a published value. The
      // message names the length and piece of a failing combination.
      EXPECT_EQ(digest, Md5Digest({data.data(), length})) << length << "/" << piece;
    }
  }
}

TEST(Sha256Test, MatchesFips180Examples) {
  const DigestCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first padded block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToHex(Sha256Digest(Bytes(c.input))), c.digest) << c.input;
  }
  // The million-'a' vector runs many blocks through a single call.
  const std::vector<std::uint8_t> million(1000000, 'a');
  EXPECT_EQ(ToHex(Sha256Digest(million)),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Each case encrypts in place, with the same pointer as source and destination, checks the cipher
// text, then rekeys and encrypts again to get the plain text back.
TEST(Rc4Test, MatchesPublishedVectorsAndIsItsOwnInverse) {
  struct Case {
    std::string key, plain, cipher;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& c : cases) {
    Rc4State state;
    Rc4SetKey(state, Bytes(c.key));
    std::vector<std::uint8_t> data = Bytes(c.plain);
    Rc4Crypt(state, data.data(), data.data(), data.size());
    EXPECT_EQ(ToHex(data), c.cipher);
    // Rekeying restarts the key stream. Without it, the second pass would use the continued stream
    // and would not undo the first.
    Rc4SetKey(state, Bytes(c.key));
    Rc4Crypt(state, data.data(), data.data(), data.size());
    EXPECT_EQ(data, Bytes(c.plain));
  }
}

// Encrypting in one call and in a 5-byte call followed by the rest must agree. This shows the
// state carries on across calls instead of restarting.
TEST(Rc4Test, ConsecutiveCallsContinueOneKeyStream) {
  const std::vector<std::uint8_t> plain = Bytes("Attack at dawn, and bring the maps");
  Rc4State whole;
  Rc4SetKey(whole, Bytes("Secret"));
  std::vector<std::uint8_t> once(plain.size());
  Rc4Crypt(whole, plain.data(), once.data(), plain.size());
  Rc4State pieces;
  Rc4SetKey(pieces, Bytes("Secret"));
  std::vector<std::uint8_t> split(plain.size());
  Rc4Crypt(pieces, plain.data(), split.data(), 5);
  Rc4Crypt(pieces, plain.data() + 5, split.data() + 5, plain.size() - 5);
  EXPECT_EQ(once, split);
}

TEST(AesTest, BlockMatchesFips197Examples) {
  struct Case {
    std::string key, cipher;
  };
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "8ea2b7ca516745bfeafc49904b496089"},
  };
  // Both key lengths encrypt this same plain block.
  const auto plain = FromHex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    AesCipher cipher;
    // ASSERT ends the case when a key is refused, so the block calls never run on an unkeyed
    // cipher.
    ASSERT_TRUE(cipher.SetKey(FromHex(c.key)));
    AesBlock out;
    cipher.EncryptBlock(plain.data(), out.data());
    EXPECT_EQ(ToHex(out), c.cipher);
    AesBlock back;
    cipher.DecryptBlock(out.data(), back.data());
    EXPECT_EQ(ToHex(back), ToHex(plain));
  }
}

TEST(AesTest, CbcMatchesSp80038aBothDirections) {
  const std::string plainHex =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  struct Case {
    std::string key, cipher;
  };
  const Case cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  // The chain starts as this IV and each AesCbcEncrypt or AesCbcDecrypt call updates it.
  const auto iv = FromHex("000102030405060708090a0b0c0d0e0f");
  for (const auto& c : cases) {
    AesCipher cipher;
    ASSERT_TRUE(cipher.SetKey(FromHex(c.key)));
    auto data = FromHex(plainHex);
    AesBlock chain;
    std::copy(iv.begin(), iv.end(), chain.begin());
    // Two calls: the chain carries over from the first to the second.
    ASSERT_TRUE(AesCbcEncrypt(cipher, chain, data.data(), data.data(), 16));
    // 48 bytes are three more blocks, which together with the first call make the four SP 800-38A
    // blocks.
    ASSERT_TRUE(AesCbcEncrypt(cipher, chain, data.data() + 16, data.data() + 16, 48));
    EXPECT_EQ(ToHex(data), c.cipher);
    // The chain still holds what encryption left in it, so it is reset to the IV before the whole
    // 64 bytes are decrypted in one call.
    std::copy(iv.begin(), iv.end(), chain.begin());
    ASSERT_TRUE(AesCbcDecrypt(cipher, chain, data.data(), data.data(), data.size()));
    EXPECT_EQ(ToHex(data), plainHex);
  }
}

TEST(AesTest, RefusesBadKeysAndPartialBlocks) {
  AesCipher cipher;
  // A 5-byte key matches no accepted length.
  EXPECT_FALSE(cipher.SetKey(FromHex("0001020304")));
  EXPECT_FALSE(cipher.SetKey(std::vector<std::uint8_t>(24)));  // AES-192 is not used by PDF
  AesBlock chain{};
  std::vector<std::uint8_t> data(20, 7);
  const auto before = data;
  // Both keys were refused, so encryption is refused even for one whole block.
  EXPECT_FALSE(AesCbcEncrypt(cipher, chain, data.data(), data.data(), 16));
  ASSERT_TRUE(cipher.SetKey(std::vector<std::uint8_t>(16)));
  // With a valid key, 20 bytes (one block plus 4) is still refused.
  EXPECT_FALSE(AesCbcEncrypt(cipher, chain, data.data(), data.data(), 20));
  // Neither refused call wrote to the buffer.
  EXPECT_EQ(data, before);
}

}  // namespace
}  // namespace tv
