// Cuts the PostScript-style text of CMaps into tokens. It interprets nothing:
// strings and hex strings keep their brackets, numbers and names stay text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace tv {

// Gives the next byte of the input as 0..255, or -1 at its end (and on every
// later call). Any value outside 0..255 is taken as the end.
//
// Over a PDF stream this is the place where the reader's stream plugs in:
// [&stream] { return stream.GetChar(); }.
using CMapGetCharFunc = std::function<int()>;

// The next byte of an open file, or -1 at its end.
int ReadFileByte(std::FILE* file);

// Token buffers of the CMap readers: a token holds at most 255 characters.
inline constexpr std::int32_t kCMapTokenBufferSize = 256;

class CMapTokenizer {
 public:
  explicit CMapTokenizer(CMapGetCharFunc getChar) : getChar_(std::move(getChar)) {}

  // Stores the next token, NUL-terminated and cut to size - 1 characters
  // (size at least 2), sets length and returns true; false with an empty
  // text at the end of the input.
  bool NextToken(char* buffer, std::int32_t size, std::int32_t& length);

  int PeekChar();
  int ReadChar();

 private:
  int Fetch();

  CMapGetCharFunc getChar_;
  int lookAhead_ = -1;
};

}  // namespace tv
