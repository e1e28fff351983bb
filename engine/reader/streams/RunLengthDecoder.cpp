/*
 * Decodes run-length data. FillBuffer reads one run into buffer_, and GetChar, PeekChar and
 * ReadBlock serve it from read_ up to end_. A length byte from 0 to 127 copies the next length + 1
 * bytes. A length byte from 129 to 255 repeats the next byte 257 - length times. A length byte of
 * 128, or the end of the source, ends the data until Reset.
 */
#include "engine/reader/streams/RunLengthDecoder.h"

#include <algorithm>
#include <cstring>

namespace tv {

void RunLengthDecoder::Reset() {
  Source().Reset();
  read_ = end_ = 0;
  at_end_ = false;
}

// Examples: length 2 gives 3 literal bytes, 255 gives 2 copies, and 129 gives 128 copies, exactly
// filling buffer_. A byte missing after the length byte becomes 0xFF.
bool RunLengthDecoder::FillBuffer() {
  if (at_end_) return false;
  const int length = Source().GetChar();
  if (length == 128 || length < 0) {
    at_end_ = true;
    return false;
  }
  read_ = 0;
  if (length < 128) {
    end_ = length + 1;
    for (std::int32_t i = 0; i < end_; ++i) {
      const int byte = Source().GetChar();
      buffer_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(byte < 0 ? 0xFF : byte);
    }
  } else {
    end_ = 257 - length;
    const int byte = Source().GetChar();
    std::fill_n(buffer_.begin(), end_, static_cast<std::uint8_t>(byte < 0 ? 0xFF : byte));
  }
  return true;
}

int RunLengthDecoder::GetChar() {
  if (read_ >= end_ && !FillBuffer()) return -1;
  return buffer_[static_cast<std::size_t>(read_++)];
}

int RunLengthDecoder::PeekChar() {
  if (read_ >= end_ && !FillBuffer()) return -1;
  return buffer_[static_cast<std::size_t>(read_)];
}

// Copies whole runs at a time. The result falls short of count only at the end of the data.
std::int32_t RunLengthDecoder::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  std::int32_t read = 0;
  while (read < count) {
    if (read_ >= end_ && !FillBuffer()) break;
    const std::int32_t run = std::min(count - read, end_ - read_);
    std::memcpy(buffer + read, buffer_.data() + read_, static_cast<std::size_t>(run));
    read_ += run;
    read += run;
  }
  return read;
}

std::optional<EngineString> RunLengthDecoder::GetPostScriptFilter(int level,
                                                                  std::string_view indent) {
  // Below level 2 no PostScript filter is given.
  if (level < 2) return std::nullopt;
  return AppendPostScript(level, indent, "/RunLengthDecode filter\n");
}

StreamPtr CreateRunLengthDecoder(StreamPtr source, const PdfObject& /*params*/) {
  return MakeStream<RunLengthDecoder>(std::move(source));
}

}  // namespace tv
