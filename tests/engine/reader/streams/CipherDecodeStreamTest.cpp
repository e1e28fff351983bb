// The decrypting stream: object keys, RC4 and AES-CBC with the padding of
// the last block, and what short or odd data gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/reader/streams/CipherPrimitives.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv {
namespace {

using test::MemoryStream;
using test::ReadAllByBlock;
using test::ReadAllByChar;

const std::uint8_t kKey16[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                 0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

StreamHolder<CipherDecodeStream> Decrypter(const std::string& data, int algorithm,
                                           const std::uint8_t* key, int key_length, int number = 12,
                                           int generation = 0) {
  return MakeStream<CipherDecodeStream>(MemoryStream(data), key, algorithm, key_length, number,
                                        generation);
}

std::string AsText(std::span<const std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// AES-CBC encryption of whole blocks under the key, the vector first.
std::string AesEncrypt(std::span<const std::uint8_t> key, const std::string& plain_blocks) {
  AesCipher cipher;
  EXPECT_TRUE(cipher.SetKey(key));
  AesBlock chain{};
  for (std::size_t i = 0; i < chain.size(); ++i) chain[i] = static_cast<std::uint8_t>(0xA0 + i);
  std::string out(chain.begin(), chain.end());
  std::string body = plain_blocks;
  AesCbcEncrypt(cipher, chain, reinterpret_cast<const std::uint8_t*>(body.data()),
                reinterpret_cast<std::uint8_t*>(body.data()), body.size());
  return out + body;
}

TEST(CipherDecodeStreamTest, ObjectKeysFollowTheStandard) {
  // RC4, 5-byte file key, object 12 generation 0: the first 10 bytes of MD5
  // of the key and 0C 00 00 00 00.
  const std::uint8_t rc4_material[10] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x0C, 0, 0, 0, 0};
  const Md5DigestBytes rc4_digest = Md5Digest(rc4_material);
  EXPECT_EQ(AsText(Decrypter("", kCryptRc4, kKey16, 5)->ObjectKey()),
            AsText({rc4_digest.data(), 10}));

  // AES-128, 16-byte file key: all of MD5 of 25 bytes (key, 5 object bytes,
  // "sAlT"); number and generation enter low byte first.
  std::vector<std::uint8_t> aes_material(kKey16, kKey16 + 16);
  for (const std::uint8_t b : {0x56, 0x34, 0x12, 0x02, 0x01, 0x73, 0x41, 0x6C, 0x54}) {
    aes_material.push_back(b);
  }
  const Md5DigestBytes aes_digest = Md5Digest(aes_material);
  EXPECT_EQ(AsText(Decrypter("", kCryptAes128, kKey16, 16, 0x123456, 0x0102)->ObjectKey()),
            AsText(aes_digest));

  // AES-128 with a 5-byte file key still takes the whole 16-byte digest.
  EXPECT_EQ(Decrypter("", kCryptAes128, kKey16, 5)->ObjectKey().size(), 16u);

  // AES-256: the file key itself.
  std::uint8_t key32[32];
  for (int i = 0; i < 32; ++i) key32[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(AsText(Decrypter("", kCryptAes256, key32, 32)->ObjectKey()), AsText(key32));
}

TEST(CipherDecodeStreamTest, Rc4DecryptsAndReadsAgainAfterReset) {
  const std::string plain = "BT /F1 12 Tf (Hello) Tj ET";
  auto probe = Decrypter("", kCryptRc4, kKey16, 16);
  Rc4State state;
  Rc4SetKey(state, probe->ObjectKey());
  std::string cipher = plain;
  Rc4Crypt(state, reinterpret_cast<const std::uint8_t*>(plain.data()),
           reinterpret_cast<std::uint8_t*>(cipher.data()), cipher.size());
  auto stream = Decrypter(cipher, kCryptRc4, kKey16, 16);
  EXPECT_EQ(ReadAllByChar(*stream), plain);
  EXPECT_EQ(ReadAllByBlock(*stream, 5), plain);  // Reset rebuilds the key stream
  stream->Reset();
  EXPECT_EQ(stream->PeekChar(), 'B');
  EXPECT_EQ(stream->PeekChar(), 'B');
  EXPECT_EQ(stream->GetChar(), 'B');
  EXPECT_EQ(stream->GetEncodedSource(), stream.get());
}

struct AesCase {
  std::string plain_blocks;  // whole blocks, padding included
  std::string tail;          // bytes after the encrypted blocks
  std::string expected;
  const char* why;
};

TEST(CipherDecodeStreamTest, AesBlocksAndPadding) {
  const std::string full_padding(16, '\x10');
  const AesCase cases[] = {
      {"0123456789abcdef" + full_padding, "", "0123456789abcdef", "whole padding block removed"},
      {full_padding, "", "", "vector and one padding block: empty"},
      {"0123456789a" + std::string(5, '\x05'), "", "0123456789a", "last byte 05: 11 bytes"},
      {"0123456789abcdef", "1234", "0123456789abcdef",
       "an incomplete last block is dropped; the first keeps its bytes"},
      {"0123456789abcde" + std::string(1, '\0'), "", "", "padding byte 0 removes the whole block"},
      {"0123456789abcde" + std::string(1, '\x11'), "", "",
       "padding byte above 16 removes the whole block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    auto probe = Decrypter("", kCryptAes128, kKey16, 16);
    const std::string data = AesEncrypt(probe->ObjectKey(), c.plain_blocks) + c.tail;
    auto stream = Decrypter(data, kCryptAes128, kKey16, 16);
    EXPECT_EQ(ReadAllByChar(*stream), c.expected);
    EXPECT_EQ(ReadAllByBlock(*stream, 7), c.expected);
  }
}

TEST(CipherDecodeStreamTest, Aes256AndDataThatGivesNothing) {
  std::uint8_t key32[32];
  for (int i = 0; i < 32; ++i) key32[i] = static_cast<std::uint8_t>(200 - i);
  const std::string data = AesEncrypt({key32, 32}, "AES-256 payload!" + std::string(16, '\x10'));
  EXPECT_EQ(ReadAllByChar(*Decrypter(data, kCryptAes256, key32, 32)), "AES-256 payload!");
  // A key that is not 32 bytes, an unknown algorithm, data shorter than the
  // vector: no data, no crash.
  EXPECT_EQ(ReadAllByChar(*Decrypter(data, kCryptAes256, key32, 16)), "");
  EXPECT_EQ(ReadAllByChar(*Decrypter(data, 7, key32, 16)), "");
  EXPECT_EQ(ReadAllByChar(*Decrypter("short", kCryptAes128, kKey16, 16)), "");
  EXPECT_EQ(ReadAllByChar(*Decrypter(data, kCryptRc4, nullptr, 16)).size(), data.size());
}

}  // namespace
}  // namespace tv
