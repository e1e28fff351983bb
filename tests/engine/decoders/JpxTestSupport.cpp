// libopenjp2, the JPEG 2000 tests' oracle, is used through its public API
// only; the code stream builders are our own.
#include "tests/engine/decoders/JpxTestSupport.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tv::test {
namespace {

// A read cursor over bytes that ReferenceDecode keeps alive while libopenjp2 pulls from them
// through the three callbacks below. The cursor does not own the bytes.
struct MemorySource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

// Copies at most what is left, so a short tail gives a short read. For example, with size 10,
// position 8 and count 4, it copies 2 bytes. Once the cursor is at the end it returns
// (OPJ_SIZE_T)-1, which libopenjp2 takes as end of stream, rather than 0.
OPJ_SIZE_T ReadSource(void* buffer, OPJ_SIZE_T count, void* user) {
  auto* source = static_cast<MemorySource*>(user);
  if (source->position >= source->size) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t n = std::min<std::size_t>(count, source->size - source->position);
  std::memcpy(buffer, source->data + source->position, n);
  source->position += n;
  return n;
}

// A forward skip is clamped to the bytes left, and the count actually skipped is returned. A skip
// past the end therefore leaves the cursor exactly at the end.
OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user) {
  auto* source = static_cast<MemorySource*>(user);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(count), source->size - source->position);
  source->position += n;
  return static_cast<OPJ_OFF_T>(n);
}

// Any position from 0 to size inclusive is accepted, with size meaning just past the last byte.
// Anything outside that range is refused and leaves the cursor where it was.
OPJ_BOOL SeekSource(OPJ_OFF_T position, void* user) {
  auto* source = static_cast<MemorySource*>(user);
  if (position < 0 || static_cast<std::size_t>(position) > source->size) return OPJ_FALSE;
  source->position = static_cast<std::size_t>(position);
  return OPJ_TRUE;
}

// Used for libopenjp2's info, warning and error handlers, so the oracle prints nothing; only its
// success or failure reaches the test.
void Quiet(const char*, void*) {}

// The body of the first "jp2c" box, or the data as they are when they are
// a bare code stream.
Bytes8 Codestream(const Bytes8& data) {
  // A bare code stream begins with the SOC marker 0xFF4F, while a box file begins with a
  // big-endian box length. A leading 0xFF therefore means there is no wrapper to strip.
  if (!data.empty() && data[0] == 0xFF) return data;
  std::size_t at = 0;
  while (at + 8 <= data.size()) {
    // The 32-bit big-endian box length counts the box's own header.
    const std::uint64_t length =
        (std::uint64_t{data[at]} << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3];
    const std::string type(reinterpret_cast<const char*>(&data[at + 4]), 4);
    std::size_t header = 8;
    std::uint64_t size = length;
    // A length of 1 means a 64-bit length follows the type, which makes the header 16 bytes.
    if (length == 1) {
      size = 0;
      for (int i = 0; i < 8; ++i) size = (size << 8) | data[at + 8 + i];
      header = 16;
    } else if (length == 0) {
      size = data.size() - at;
    }
    // Returns only the body of the box, without its 8- or 16-byte header.
    if (type == "jp2c") return Bytes8(data.begin() + at + header, data.begin() + at + size);
    // jp2h is a superbox, so stepping past just its header walks through its child boxes one by
    // one instead of jumping over them.
    if (type == "jp2h") {
      at += header;
      continue;
    }
    at += size;
  }
  // When no jp2c box is found the result is empty, so the reference decode fails and its ok stays
  // false.
  return {};
}

}  // namespace

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, which the
// tests assert against.
Bytes8 ReadJpxFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes8(std::istreambuf_iterator<char>(in), {});
}

JpxImage ReferenceDecode(const Bytes8& data, bool wholeJp2) {
  // Without wholeJp2 only the code stream is decoded, so palette and channel boxes are not
  // applied.
  const Bytes8 codestream = wholeJp2 ? data : Codestream(data);
  JpxImage out;
  MemorySource source{codestream.data(), codestream.size(), 0};
  opj_stream_t* stream = opj_stream_default_create(OPJ_TRUE);
  opj_stream_set_read_function(stream, ReadSource);
  opj_stream_set_skip_function(stream, SkipSource);
  opj_stream_set_seek_function(stream, SeekSource);
  opj_stream_set_user_data(stream, &source, nullptr);
  // Tells libopenjp2 the total length of the in-memory stream.
  opj_stream_set_user_data_length(stream, codestream.size());
  opj_codec_t* codec = opj_create_decompress(wholeJp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_set_info_handler(codec, Quiet, nullptr);
  opj_set_warning_handler(codec, Quiet, nullptr);
  opj_set_error_handler(codec, Quiet, nullptr);
  opj_dparameters_t parameters;
  opj_set_default_decoder_parameters(&parameters);
  opj_setup_decoder(codec, &parameters);
  opj_codec_set_threads(codec, 1);
  opj_image_t* image = nullptr;
  // The three calls run in order and stop at the first failure. Any failure leaves out.ok false
  // with no components.
  if (opj_read_header(stream, codec, &image) && opj_decode(codec, stream, image) &&
      opj_end_decompress(codec, stream)) {
    out.ok = true;
    out.x0 = image->x0;
    out.y0 = image->y0;
    out.x1 = image->x1;
    out.y1 = image->y1;
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
      const opj_image_comp_t& comp = image->comps[c];
      JpxComponent component;
      component.width = comp.w;
      component.height = comp.h;
      component.x0 = comp.x0;
      component.y0 = comp.y0;
      component.dx = comp.dx;
      component.dy = comp.dy;
      component.depth = comp.prec;
      component.isSigned = comp.sgnd != 0;
      // Copies exactly w times h samples, row by row, on the component's own grid.
      component.samples.assign(comp.data, comp.data + std::size_t{comp.w} * comp.h);
      out.components.push_back(std::move(component));
    }
  }
  // The image exists whenever the header was read, even if decoding then failed, so it is freed
  // here. The codec and the stream are destroyed in every case.
  if (image != nullptr) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(stream);
  return out;
}

// The format is a header line holding the magic word and a component count, then one line per
// component giving width, height, dx, dy, depth and a signed flag. After those lines come 16-bit
// big-endian samples, all of one component before the next.
JpxImage ReadRefFile(const std::filesystem::path& path) {
  const Bytes8 bytes = ReadJpxFile(path);
  std::size_t at = 0;
  // Returns the text up to the next newline and moves the cursor past that newline.
  const auto line = [&] {
    const std::size_t end = std::find(bytes.begin() + at, bytes.end(), '\n') - bytes.begin();
    std::string text(bytes.begin() + at, bytes.begin() + end);
    at = end + 1;
    return text;
  };
  JpxImage out;
  std::istringstream header(line());
  std::string magic;
  int count = 0;
  header >> magic >> count;
  for (int c = 0; c < count; ++c) {
    std::istringstream fields(line());
    JpxComponent component;
    int isSigned = 0;
    fields >> component.width >> component.height >> component.dx >> component.dy >>
        component.depth >> isSigned;
    component.isSigned = isSigned != 0;
    out.components.push_back(component);
  }
  for (JpxComponent& component : out.components) {
    for (std::uint32_t i = 0; i < component.width * component.height; ++i, at += 2) {
      const std::uint32_t raw = (bytes[at] << 8) | bytes[at + 1];
      // Signed samples reinterpret the 16 bits as two's complement, so 0xFFFE becomes -2;
      // unsigned, it stays 65534.
      component.samples.push_back(component.isSigned ? static_cast<std::int16_t>(raw)
                                                     : static_cast<std::int32_t>(raw));
    }
  }
  // The result is valid only with the right magic word and at least one component.
  out.ok = magic == "JPXREF" && !out.components.empty();
  if (out.ok) {
    // The image area is taken from the first component; the origins stay 0.
    out.x1 = out.components[0].width * out.components[0].dx;
    out.y1 = out.components[0].height * out.components[0].dy;
  }
  return out;
}

// bits is an accumulator that samples are shifted into from the right. held counts how many of its
// low bits have not been written yet.
std::string PackedOutput(const JpxImage& image) {
  std::string out;
  std::uint64_t bits = 0;
  std::uint32_t held = 0;
  // Maps a reference-grid coordinate to a sample index by taking ceil(reference / step) minus the
  // component origin, clamped to the range 0 to extent - 1. For example, x 5 with dx 2, origin 0
  // and width 3 gives ceil(2.5) = 3, which is clamped to 2.
  const auto index = [](std::uint32_t reference, std::uint32_t step, std::uint32_t origin,
                        std::uint32_t extent) {
    const std::uint32_t position = (reference + step - 1) / step;
    if (position <= origin) return 0u;
    return std::min(position - origin, extent - 1);
  };
  for (std::uint32_t y = image.y0; y < image.y1; ++y) {
    for (std::uint32_t x = image.x0; x < image.x1; ++x) {
      for (const JpxComponent& c : image.components) {
        const std::int32_t sample =
            c.At(index(x, c.dx, c.x0, c.width), index(y, c.dy, c.y0, c.height));
        // Masking to the depth keeps the two's-complement low bits of signed samples; for example,
        // -1 at depth 4 packs as 0xF. Bits above held are never emitted, so the accumulator's
        // overflow does not matter.
        bits = (bits << c.depth) | (static_cast<std::uint32_t>(sample) & ((1u << c.depth) - 1));
        held += c.depth;
        // Emits each complete byte from the top of the held bits.
        while (held >= 8) {
          held -= 8;
          out.push_back(static_cast<char>(bits >> held));
        }
      }
    }
    // When the last component has under 8 bits, each row ends on a byte boundary by padding the
    // tail with zero bits. For example, one 1-bit component 3 samples wide leaves 3 bits held,
    // written as bits << 5.
    if (held > 0 && image.components.back().depth < 8) {
      out.push_back(static_cast<char>(bits << (8 - held)));
      held = 0;
    }
  }
  // Deeper components are not padded per row, so whatever bits are left are flushed once at the
  // end.
  if (held > 0) out.push_back(static_cast<char>(bits << (8 - held)));
  return out;
}

// ---------------------------------------------------------------- builders

Bytes8 Siz(const SizParams& p) {
  Bytes8 body;
  Put16(body, 0);
  // Xsiz and Ysiz are the far edges on the reference grid (origin plus size), not the size itself.
  Put32(body, p.x0 + p.width);
  Put32(body, p.y0 + p.height);
  Put32(body, p.x0);
  Put32(body, p.y0);
  // A tile size of 0 makes one tile that covers the grid from 0 to the image's far edge.
  Put32(body, p.tileWidth != 0 ? p.tileWidth : p.x0 + p.width);
  Put32(body, p.tileHeight != 0 ? p.tileHeight : p.y0 + p.height);
  Put32(body, p.tileX0);
  Put32(body, p.tileY0);
  Put16(body, p.components);
  // Every component gets the same precision and the same sub-sampling.
  for (std::uint32_t c = 0; c < p.components; ++c) {
    Put8(body, p.ssiz);
    Put8(body, p.xr);
    Put8(body, p.yr);
  }
  return MarkerSegment(0x51, body);
}

Bytes8 Cod(const CodParams& p) {
  Bytes8 body;
  Put8(body, p.style);
  Put8(body, p.order);
  Put16(body, p.layers);
  Put8(body, p.transform);
  Put8(body, p.levels);
  Put8(body, p.cbWidth);
  Put8(body, p.cbHeight);
  Put8(body, p.cbStyle);
  Put8(body, p.wavelet);
  // Precinct bytes are appended exactly as given, with no check against the style or the number of
  // levels.
  for (const std::uint8_t size : p.precincts) Put8(body, size);
  return MarkerSegment(0x52, body);
}

// The top three bits hold the guard bits and the low bits hold style 0, which means no
// quantisation. There follows one byte per subband, 3 * levels + 1 of them, each holding exponent
// 9 in its top five bits. For example, 2 levels give 7 bytes.
Bytes8 QcdReversible(std::uint32_t levels, std::uint32_t guardBits) {
  Bytes8 body;
  Put8(body, guardBits << 5);
  for (std::uint32_t i = 0; i < 3 * levels + 1; ++i) Put8(body, 9 << 3);  // exponent 9
  return MarkerSegment(0x5C, body);
}

Bytes8 TilePart(std::uint32_t tile, std::uint32_t part, const Bytes8& header, const Bytes8& data,
                std::int64_t psot) {
  Bytes8 out{0xFF, 0x90};
  Put16(out, 10);
  Put16(out, tile);
  // By default Psot is 12 (the SOT marker plus its 10-byte segment), plus the header, plus 2 for
  // SOD, plus the data. For example, no header and 3 data bytes give 17. A psot of 0 or more
  // overrides this, so a test can write a length that does not match.
  Put32(out, psot >= 0 ? static_cast<std::uint32_t>(psot)
                       : static_cast<std::uint32_t>(12 + header.size() + 2 + data.size()));
  Put8(out, part);
  Put8(out, 0);
  PutBytes(out, header);
  out.push_back(0xFF);
  out.push_back(0x93);
  PutBytes(out, data);
  return out;
}

Bytes8 EmptyCodestream(const SizParams& siz, const CodParams& cod) {
  Bytes8 out{0xFF, 0x4F};
  PutBytes(out, Siz(siz));
  PutBytes(out, Cod(cod));
  PutBytes(out, QcdReversible(cod.levels));
  // One packet for each layer, resolution and component, with a single precinct each. A 0 byte is
  // an empty packet, so the defaults give exactly 1 byte.
  const std::uint32_t packets = cod.layers * (cod.levels + 1) * siz.components;
  PutBytes(out, TilePart(0, 0, {}, Bytes8(packets, 0)));
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

Bytes8 Box(const char (&type)[5], const Bytes8& body) {
  Bytes8 out;
  // The box length includes the box's own 8-byte header. Only the four type characters are
  // written; the literal's terminating NUL is left out.
  Put32(out, static_cast<std::uint32_t>(body.size() + 8));
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
  PutBytes(out, body);
  return out;
}

}  // namespace tv::test
