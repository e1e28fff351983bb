#include "engine/decoders/ImageDecoders.h"

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/settings/EngineStart.h"
#include "engine/reader/streams/DecodeStream.h"

namespace tv {

void RegisterImageDecoders() {
  if (!RegisterDecoder(kStreamJbig2, &Jbig2FilterStream::Create)) {
    ReportEngineError(kErrInternal, -1, "the filter chain refuses the JBIG2 decoder");
  }
  if (!RegisterDecoder(kStreamJpx, &Jpeg2000FilterStream::Create)) {
    ReportEngineError(kErrInternal, -1, "the filter chain refuses the JPEG 2000 decoder");
  }
}

}  // namespace tv

// The reader sits below this library and cannot name it: the library adds
// its registration to engine start-up as the program is loaded. Nothing else
// refers to this object file, so the library's link options name the symbol
// below to keep it in every program that links the library.
extern "C" {
extern const bool tvImageDecodersJoinStartUp;
const bool tvImageDecodersJoinStartUp =
    (tv::RegisterEngineStartStep(&tv::RegisterImageDecoders), true);
}
