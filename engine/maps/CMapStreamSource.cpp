#include "engine/maps/CodeToCidMap.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// A reader stream read as a CMap stream; holds a reference to the stream
// while the CMap is read.
class DataStreamCMapSource final : public CMapStreamSource {
 public:
  explicit DataStreamCMapSource(DataStream& stream) : stream_(&stream) { stream.AddRef(); }

  const PdfDict* GetStreamDict() override { return stream_->GetStreamDict(); }
  void Reset() override { stream_->Reset(); }
  int GetChar() override { return stream_->GetChar(); }
  void Close() override { stream_->Close(); }

 private:
  StreamPtr stream_;
};

}  // namespace

std::unique_ptr<CMapStreamSource> MakeCMapStreamSource(DataStream& stream) {
  return std::make_unique<DataStreamCMapSource>(stream);
}

}  // namespace tv
