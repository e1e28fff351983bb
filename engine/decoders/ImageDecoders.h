// The image decoders of this library join the reader's filter chain here.
#pragma once

namespace tv {

// Registers the JBIG2Decode and JPXDecode filters with the filter chain.
// Whoever starts the engine calls it once, before documents are read;
// calling it again changes nothing.
void RegisterImageDecoders();

}  // namespace tv
