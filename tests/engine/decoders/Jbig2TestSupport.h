// Helpers of the JBIG2 tests: decoding a stream with our decoder and with
// libjbig2dec, and comparing pages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/decoders/jbig2/Jbig2FilterStream.h"
#include "engine/reader/streams/SourceStream.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"
#include "tests/support/jbig2/Jbig2TestEncoder.h"

namespace tv::test {

inline std::filesystem::path Jbig2FixturePath(const std::string& name) {
  return std::filesystem::path(TV_FIXTURES_DIR) / "jbig2" / name;
}

inline ByteVector ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

inline std::string AsText(const ByteVector& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A JBIG2 filter stream over the page's segments, with the globals (when
// given) as a stream object.
inline StreamHolder<Jbig2FilterStream> Jbig2Stream(const ByteVector& page,
                                                   const ByteVector& globals = {}) {
  PdfObject globalsObject;
  if (!globals.empty())
    globalsObject = PdfObject::HoldStream(MemoryStream(AsText(globals)).release());
  return MakeStream<Jbig2FilterStream>(MemoryStream(AsText(page)), std::move(globalsObject));
}

// The work our decoder did for a stream.
struct DecoderWork {
  std::int64_t bitmapBytes = 0;  // written into bitmaps
  std::int64_t mmrCodes = 0;     // two-dimensional MMR codes read
};

// The page our decoder makes of the segments (0x0 when it makes none), and
// the work that took (when asked).
inline TestBitmap OurPage(const ByteVector& page, const ByteVector& globals = {},
                          DecoderWork* work = nullptr) {
  auto stream = Jbig2Stream(page, globals);
  stream->Reset();
  TestBitmap out;
  if (const Jbig2BitImage* bitmap = stream->PageBitmap()) {
    out = TestBitmap(bitmap->Width(), bitmap->Height());
    for (std::int32_t y = 0; y < bitmap->Height(); ++y)
      for (std::int32_t x = 0; x < bitmap->Width(); ++x) out.Set(x, y, bitmap->GetPixel(x, y));
  }
  if (work != nullptr) *work = {stream->BitmapBytesWritten(), stream->MmrCodesRead()};
  stream->Close();
  return out;
}

// The page libjbig2dec makes of the same embedded streams (0x0 for none).
TestBitmap ReferencePage(const ByteVector& page, const ByteVector& globals = {});

}  // namespace tv::test
