#include "engine/reader/streams/CipherDecodeStream.h"

#include "engine/reader/streams/DecodeStream.h"

namespace tv {

// The ciphers are not built yet: until they are, encrypted data reads as
// empty rather than as undecrypted bytes taken for plain ones.
StreamPtr CreateCipherDecodeStream(StreamPtr source, const std::uint8_t* /*file_key*/,
                                   int /*algorithm*/, std::int32_t /*key_length*/,
                                   std::int32_t /*number*/, std::int32_t /*generation*/) {
  return MakeStream<EmptyDataStream>(std::move(source));
}

}  // namespace tv
