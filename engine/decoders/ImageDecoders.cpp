#include "engine/decoders/ImageDecoders.h"

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

void RegisterImageDecoders() {
  RegisterDecoder(kStreamJbig2, &Jbig2FilterStream::Create);
  RegisterDecoder(kStreamJpx, &Jpeg2000FilterStream::Create);
}

}  // namespace tv
