#include "engine/decoders/ImageDecoders.h"

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

void RegisterImageDecoders() { RegisterDecoder(kStreamJbig2, &Jbig2FilterStream::Create); }

}  // namespace tv
