#include "engine/maps/CodeToCidMap.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

// The reader's streams offer no byte access yet. Once DataStream has
// GetStreamDict, Reset, GetChar and Close, this returns an adapter that
// forwards the four calls.
std::unique_ptr<CMapStreamSource> MakeCMapStreamSource(DataStream& /*stream*/) { return nullptr; }

}  // namespace tv
