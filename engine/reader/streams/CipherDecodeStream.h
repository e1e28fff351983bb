// Decryption of one string or stream of an encrypted document with that
// object's key, placed directly over the stored bytes below any filters.
#pragma once

#include <cstdint>

#include "engine/reader/streams/DataStream.h"

namespace tv {

// Algorithm codes of the document's encryption.
enum CryptAlgorithm : int {
  kCryptRc4 = 0,
  kCryptAes128 = 1,
  kCryptAes256 = 2,
};

// The decrypting stream over source for object (number, generation) with the
// document's file key (key_length bytes). The stream takes the source over.
StreamPtr CreateCipherDecodeStream(StreamPtr source, const std::uint8_t* file_key, int algorithm,
                                   std::int32_t key_length, std::int32_t number,
                                   std::int32_t generation);

}  // namespace tv
