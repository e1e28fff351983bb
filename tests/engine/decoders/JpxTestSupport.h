// Helpers of the JPEG 2000 tests: decoding with our filter and with
// libopenjp2, fixture files, and small code streams built by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/decoders/jpx/Jpeg2000FilterStream.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/streams/SourceStream.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"

namespace tv::test {

using Bytes8 = std::vector<std::uint8_t>;

inline std::filesystem::path JpxFixturePath(const std::string& name) {
  return std::filesystem::path(TV_FIXTURES_DIR) / "jpx" / name;
}

Bytes8 ReadJpxFile(const std::filesystem::path& path);

// A filter stream over a copy of the bytes.
inline StreamHolder<Jpeg2000FilterStream> JpxStream(const Bytes8& data) {
  return MakeStream<Jpeg2000FilterStream>(
      MemoryStream(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
}

// Collects the reports made while it lives.
class ReportLog {
 public:
  ReportLog() : observer_([this](const EngineErrorRecord& r) { records.push_back(r); }) {}
  bool Has(int category, std::string_view message) const {
    for (const EngineErrorRecord& r : records)
      if (r.category == category && r.message == message) return true;
    return false;
  }
  // Reports of the given category or worse (warnings are 0).
  int CountAtLeast(int category) const {
    int count = 0;
    for (const EngineErrorRecord& r : records) count += r.category >= category ? 1 : 0;
    return count;
  }
  std::string First() const { return records.empty() ? "" : std::string(records.front().message); }
  std::vector<EngineErrorRecord> records;

 private:
  ScopedEngineErrorObserver observer_;
};

// One component as libopenjp2 or a .ref file gives it: its own grid.
struct JpxComponent {
  std::uint32_t width = 0, height = 0;
  std::uint32_t x0 = 0, y0 = 0;  // first sample on the component's grid
  std::uint32_t dx = 1, dy = 1;
  std::uint32_t depth = 0;
  bool isSigned = false;
  std::vector<std::int32_t> samples;
  std::int32_t At(std::uint32_t i, std::uint32_t j) const { return samples[j * width + i]; }
};

struct JpxImage {
  bool ok = false;
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the image area on the reference grid
  std::vector<JpxComponent> components;
};

// libopenjp2's decode of the code stream (of a JP2 file: of its first "jp2c"
// box, so that no palette or channel definition is applied), on one thread;
// with wholeJp2, of the JP2 file with what its boxes apply.
JpxImage ReferenceDecode(const Bytes8& data, bool wholeJp2 = false);

// The samples of a .ref file (component sizes from it; origins 0).
JpxImage ReadRefFile(const std::filesystem::path& path);

// The bytes the filter must deliver for an image: rows of the image area,
// components interleaved, samples at each component's depth, rows padded
// when the last component has under 8 bits.
std::string PackedOutput(const JpxImage& image);

// ---------------------------------------------------------------- builders

// Big-endian field writers.
inline void Put8(Bytes8& out, std::uint32_t v) { out.push_back(static_cast<std::uint8_t>(v)); }
inline void Put16(Bytes8& out, std::uint32_t v) {
  Put8(out, v >> 8);
  Put8(out, v);
}
inline void Put32(Bytes8& out, std::uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v);
}
inline void PutBytes(Bytes8& out, const Bytes8& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// A marker segment: 0xFF, the code, the length (body + 2) and the body.
inline Bytes8 MarkerSegment(std::uint32_t code, const Bytes8& body) {
  Bytes8 out{0xFF, static_cast<std::uint8_t>(code)};
  Put16(out, static_cast<std::uint32_t>(body.size() + 2));
  PutBytes(out, body);
  return out;
}

struct SizParams {
  std::uint32_t width = 8, height = 8;
  std::uint32_t x0 = 0, y0 = 0;
  std::uint32_t tileWidth = 0, tileHeight = 0;  // 0: the whole image
  std::uint32_t tileX0 = 0, tileY0 = 0;
  std::uint32_t components = 1;
  std::uint32_t ssiz = 7;  // 8-bit unsigned
  std::uint32_t xr = 1, yr = 1;
};
Bytes8 Siz(const SizParams& p);

struct CodParams {
  std::uint32_t style = 0;
  std::uint32_t order = 0;
  std::uint32_t layers = 1;
  std::uint32_t transform = 0;  // multiple component transform
  std::uint32_t levels = 0;
  std::uint32_t cbWidth = 4, cbHeight = 4;  // coded values (exponent - 2)
  std::uint32_t cbStyle = 0;
  std::uint32_t wavelet = 1;  // 1: 5-3
  std::vector<std::uint8_t> precincts;
};
Bytes8 Cod(const CodParams& p);
// No quantisation: one step byte per band of levels decomposition levels.
Bytes8 QcdReversible(std::uint32_t levels, std::uint32_t guardBits = 2);

// A tile-part: SOT (Psot computed unless given), the header segments, SOD,
// then the packet data.
Bytes8 TilePart(std::uint32_t tile, std::uint32_t part, const Bytes8& header, const Bytes8& data,
                std::int64_t psot = -1);

// SOC + SIZ + COD + QCD + tile-parts + EOC for a one-tile image whose
// packets are all empty (each a single 0 byte): it decodes to mid-grey.
Bytes8 EmptyCodestream(const SizParams& siz = {}, const CodParams& cod = {});

// A box: length, type and body.
Bytes8 Box(const char (&type)[5], const Bytes8& body);

}  // namespace tv::test
