/*
 * Default block and line reading built on the per-byte GetChar and PeekChar, plus a PostScript
 * filter answer for streams that add no filter.
 */
#include "engine/reader/streams/DataStream.h"

namespace tv {

std::int32_t DataStream::ReadBlock(std::uint8_t* buffer, std::int32_t count) {
  std::int32_t read = 0;
  while (read < count) {
    const int byte = GetChar();
    if (byte < 0) break;
    buffer[read++] = static_cast<std::uint8_t>(byte);
  }
  return read;
}

char* DataStream::ReadLine(char* buffer, std::int32_t size) {
  // A size of 0 returns the buffer without writing anything, not even the NUL.
  if (size < 0 || PeekChar() < 0) return nullptr;
  std::int32_t stored = 0;
  while (stored < size - 1) {
    const int byte = GetChar();
    if (byte < 0 || byte == '\n') break;
    if (byte == '\r') {
      // CR LF counts as one line end.
      if (PeekChar() == '\n') GetChar();
      break;
    }
    buffer[stored++] = static_cast<char>(byte);
  }
  if (size > 0) buffer[stored] = '\0';
  return buffer;
}

std::optional<EngineString> DataStream::GetPostScriptFilter(int /*level*/,
                                                            std::string_view /*indent*/) {
  return EngineString();
}

}  // namespace tv
