// The writer's single output layer: a growable buffer per context, flushed to
// the context's write callback, with a deflate stage for stream bodies and the
// encryption of bodies and strings; on top of it the writer's own number
// formatter and the writers of PDF strings and names.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/streams/CipherPrimitives.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/SmallDeflate.h"

namespace tv {

inline constexpr std::size_t kOutputInitialSize = 65536;
inline constexpr std::size_t kOutputFlushThreshold = 0x500000;  // output mode bit 0x20
inline constexpr std::size_t kFormatBufferSize = 1024;

struct OutputBuffer {
  // The object whose strings and streams are being encrypted (base included).
  std::int32_t objectNumber = 0;
  std::int32_t generation = 0;
  Rc4State rc4;

  std::vector<std::uint8_t> storage;  // its size is the capacity
  std::size_t used = 0;               // buffered bytes: [0, used)
  std::int64_t flushed = 0;           // bytes already handed on, or the size appended to
  bool compressing = false;
  bool plainBody = false;     // an uncompressed body of an encrypted document is open
  std::size_t bodyStart = 0;  // where the open stream body starts in the buffer
  bool writeFailed = false;   // a short write lost the document's output
  // A test edits an object being written: the buffer holds it until it is
  // written whole (nothing is flushed meanwhile).
  bool heldForEdit = false;
  // A compressed body is held plain while it is short and compressed in one
  // piece at its end; once it outgrows that it streams through zlib.
  std::vector<std::uint8_t> heldBody;
  SmallDeflateMemo smallDeflate;  // the one-piece compressor, with its recent streams
  bool streaming = false;  // the open body goes through the deflate state
  int bodyLevel = 0;       // compression level of the open body
  // One deflate state per context, reset for every long body: making a
  // state costs more than compressing a content stream.
  z_stream deflate{};
  bool deflateOpen = false;
  int deflateLevel = 0;
};

// One argument of the writer's formatter.
struct FormatArg {
  enum Kind { kInt, kReal, kText, kChar } kind;
  std::int64_t integer = 0;
  double real = 0;
  const char* text = nullptr;

  FormatArg(int value) : kind(kInt), integer(value) {}
  FormatArg(long value) : kind(kInt), integer(value) {}
  FormatArg(long long value) : kind(kInt), integer(value) {}
  FormatArg(unsigned value) : kind(kInt), integer(value) {}
  FormatArg(double value) : kind(kReal), real(value) {}
  FormatArg(float value) : kind(kReal), real(value) {}
  FormatArg(const char* value) : kind(kText), text(value) {}
  FormatArg(char value) : kind(kChar), integer(static_cast<unsigned char>(value)) {}
};

// Buffer.
void pdfw_output_init(PdfWriter* ctx);
void pdfw_buffer_create(PdfWriter* ctx);
void pdfw_buffer_reserve(PdfWriter* ctx, std::size_t n);
void pdfw_flush(PdfWriter* ctx);
void pdfw_buffer_free(PdfWriter* ctx);
std::int64_t pdfw_tell(const PdfWriter* ctx);
// True once a write lost the document's output: nothing written since counts.
bool pdfw_output_failed(const PdfWriter* ctx);
int pdfw_has_unfetched_output(const PdfWriter* ctx);
// The buffered output of an in-memory document, handed over and cleared.
std::vector<std::uint8_t> pdfw_take_output(PdfWriter* ctx);
// The buffer's size, and the bytes that still fit before it must grow.
std::size_t pdfw_output_capacity(const PdfWriter* ctx);
std::size_t pdfw_output_room(const PdfWriter* ctx);
// The output-mode bits (0x01 flush after each page, 0x10 and 0x20 flush
// rather than grow).
std::uint32_t pdfw_output_mode(const PdfWriter* ctx);

// Writing.
std::size_t pdfw_write(PdfWriter* ctx, const void* bytes, std::size_t n);
void pdfw_puts(PdfWriter* ctx, std::string_view text);
void pdfw_putc(PdfWriter* ctx, char byte);
std::size_t pdfw_vformat(PdfWriter* ctx, char* out, std::string_view format,
                         std::span<const FormatArg> args);
void pdfw_printf_args(PdfWriter* ctx, std::string_view format, std::span<const FormatArg> args);
template <typename... Args>
void pdfw_printf(PdfWriter* ctx, std::string_view format, Args... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(0)};
  pdfw_printf_args(ctx, format, std::span<const FormatArg>(list, sizeof...(Args)));
}
// `head`, an integer in decimal right-aligned in `width` characters padded
// with `fill`, then `tail`, in one write: what pdfw_printf gives for
// "head%ldtail" (or "%0<width>ld"), without reading a format.
void pdfw_put_int(PdfWriter* ctx, std::int64_t value, std::string_view tail, int width = 0,
                  char fill = ' ', std::string_view head = {});
// `out` must hold the text; returns its end (no NUL is added).
char* pdfw_format_int(char* out, std::int64_t value, int width, char fill, int radix);
// The last `count` decimal digits of `value`, zeros in front, into
// out[0, count): the fixed-width fields of cross-reference rows.
void pdfw_format_digits(char* out, std::uint64_t value, int count);
char* pdfw_format_real(PdfWriter* ctx, char* out, double value);

// Stream bodies. The object number is the context's own (without the base).
void pdfw_compress_begin(PdfWriter* ctx, std::int32_t objectNumber, std::int32_t generation);
void pdfw_compress_end(PdfWriter* ctx);
// True while a stream body is open for compression.
bool pdfw_compressing(const PdfWriter* ctx);
// True when the context holds a deflate state, kept for the next long body.
bool pdfw_keeps_deflate_state(const PdfWriter* ctx);
// Encrypts in place, with AES, the stream body that ends at the buffer's end
// (the body starts after the last "stream" keyword and its line end).
void pdfw_encrypt_stream_tail(PdfWriter* ctx);

// RC4 for the buffer's current object: set the key, then encrypt pieces
// that continue one key stream.
void pdfw_object_key(PdfWriter* ctx);
// The RC4 state pdfw_object_key set, as the pieces so far left it.
const Rc4State& pdfw_object_cipher(const PdfWriter* ctx);
void pdfw_crypt(PdfWriter* ctx, const std::uint8_t* input, std::size_t length,
                std::uint8_t* output);

// Strings and names.
void pdfw_put_literal(PdfWriter* ctx, const std::uint8_t* bytes, std::size_t n);
void pdfw_put_text(PdfWriter* ctx, const char* text);
// The bytes as hex digits, two per byte, without delimiters.
std::string pdfw_hex_digits(std::span<const std::uint8_t> bytes, bool upper);
// Text as hex digits, encrypted for the object when the document is.
void pdfw_put_hex_text(PdfWriter* ctx, std::int32_t objectNumber, std::int32_t generation,
                       const char* text);
// The same for bytes, which may hold zeros.
void pdfw_put_hex_bytes(PdfWriter* ctx, std::int32_t objectNumber, std::int32_t generation,
                        std::span<const std::uint8_t> bytes);
void pdfw_put_name(PdfWriter* ctx, const std::uint8_t* bytes, std::size_t n);
// The name's text after the slash: bytes outside 33..126 and delimiters as #XX.
std::string pdfw_name_text(std::string_view bytes);
std::size_t pdfw_text_size(const char* text);
std::size_t pdfw_utf16_length(const char* text);
WriterBlock<char> pdfw_strdup(PdfWriter* ctx, const char* text);
const char* pdfw_getenv(const char* name);

}  // namespace tv
