// Shared by the fuzz targets: the reader's memory stream over the input, and
// draining a stream with a cap on the output (hostile data may expand a lot).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv::fuzz {

constexpr std::int64_t kMaxOutput = 8 * 1024 * 1024;

inline StreamPtr InputStream(const std::uint8_t* data, std::size_t size) {
  return MakeStream<MemoryDataStream>(data, 0, static_cast<std::int64_t>(size),
                                      PdfObject::MakeNull());
}

// Reads the stream by blocks (up to max_output bytes), then again byte by
// byte after a reset.
inline void Drain(DataStream& stream, std::int64_t max_output = kMaxOutput) {
  std::vector<std::uint8_t> block(4096);
  stream.Reset();
  std::int64_t total = 0;
  for (std::int32_t read;
       total < max_output &&
       (read = stream.ReadBlock(block.data(), static_cast<std::int32_t>(block.size()))) > 0;) {
    total += read;
  }
  stream.Reset();
  for (std::int64_t i = 0; i < 65536 && stream.PeekChar() >= 0; ++i) stream.GetChar();
  stream.Close();
}

}  // namespace tv::fuzz
