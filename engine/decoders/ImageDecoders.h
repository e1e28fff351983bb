// The image decoders of this library join the reader's filter chain here.
#pragma once

namespace tv {

// Registers the JBIG2Decode and JPXDecode filters with the filter chain. It
// is a step of engine start-up, which this library joins wherever it is
// linked (see ImageDecoders.cpp); calling it again changes nothing.
void RegisterImageDecoders();

}  // namespace tv
