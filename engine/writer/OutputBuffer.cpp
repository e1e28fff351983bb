/*
 * Collects the writer's output in a growable buffer and hands it to the write callback on each
 * flush, or keeps it for pdfw_take_output when there is no callback. Stream bodies opened by
 * pdfw_compress_begin and closed by pdfw_compress_end are deflated: small ones are held and
 * compressed in one piece, and larger ones are streamed through a zlib state that is kept for
 * reuse. Bodies are also encrypted, with RC4 in place as their bytes are produced or with AES over
 * the whole body at the end. Flushing waits while a body is open, so the body stays whole in the
 * buffer from bodyStart on. Alongside sit the number formatting behind the printf-like calls and
 * the writers of literal strings, names and hex strings.
 */
#include "engine/writer/OutputBuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/reader/EngineError.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

// Room made before each Z_FINISH round in pdfw_compress_end; the loop repeats until deflate
// reports the stream's end, so this only sets the step, not a bound.
constexpr std::size_t kFinishReserve = 128;
// Reals whose magnitude is below this print as "0" in pdfw_format_real, as NaNs do.
constexpr double kRealZeroLimit = 0.000015;
// From this magnitude on, a real prints as a rounded integer with no fraction.
constexpr double kRealIntegerLimit = 32768.0;
// Largest magnitude printed; larger values, infinity included, are reported and clamped to it.
constexpr double kRealMaximum = 2147483647.0;

// zlib's allocator, routed through the context's allocator; a request whose items * size overflows
// size_t is refused with Z_NULL, checked by dividing back.
voidpf DeflateAlloc(voidpf opaque, uInt items, uInt size) {
  auto* ctx = static_cast<PdfWriter*>(opaque);
  const std::size_t bytes = static_cast<std::size_t>(items) * size;
  if (size != 0 && bytes / size != items) return Z_NULL;
  return ctx->alloc(ctx, bytes, "deflate");
}

void DeflateFree(voidpf opaque, voidpf block) {
  auto* ctx = static_cast<PdfWriter*>(opaque);
  ctx->free(ctx, block);
}

// While a body is compressed or encrypted as it is written, its bytes must stay in the buffer from
// bodyStart on, so pdfw_flush does nothing while this holds.
bool BodyHeld(const OutputBuffer& output) { return output.compressing || output.plainBody; }

// The bytes always land in the buffer, because pdfw_buffer_reserve first grows or flushes it until
// n bytes fit after used.
void AppendBytes(PdfWriter* ctx, const std::uint8_t* bytes, std::size_t n) {
  pdfw_buffer_reserve(ctx, n);
  OutputBuffer& output = *ctx->output;
  if (n > 0) std::memcpy(output.storage.data() + output.used, bytes, n);
  output.used += n;
}

// One deflate call into the free room of the buffer; in RC4 documents what
// it produced is encrypted in place. Returns deflate's result.
int DeflateIntoRoom(PdfWriter* ctx, int flush) {
  OutputBuffer& output = *ctx->output;
  const std::size_t room = output.storage.size() - output.used;
  output.deflate.next_out = output.storage.data() + output.used;
  // avail_out is a uInt, so the room handed to deflate is capped at 2^30 bytes; the rest of the
  // room serves a later call.
  output.deflate.avail_out = static_cast<uInt>(std::min<std::size_t>(room, 0x40000000));
  const uInt before = output.deflate.avail_out;
  const int result = ::deflate(&output.deflate, flush);
  // These are the bytes deflate wrote in this call. The RC4 state advances with each byte, so the
  // pieces are encrypted one by one in the order they stand in the buffer.
  const std::size_t produced = before - output.deflate.avail_out;
  if (produced > 0 && pdfw_streams_use_rc4(ctx)) {
    std::uint8_t* fresh = output.storage.data() + output.used;
    pdfw_crypt(ctx, fresh, produced, fresh);
  }
  output.used += produced;
  return result;
}

void CompressBytes(PdfWriter* ctx, const std::uint8_t* bytes, std::size_t n) {
  OutputBuffer& output = *ctx->output;
  output.deflate.next_in = const_cast<Bytef*>(bytes);  // zlib does not write its input
  output.deflate.avail_in = static_cast<uInt>(n);
  while (output.deflate.avail_in > 0) {
    // The buffer grows only when it is full, by a quarter of the input still waiting plus 16: 4000
    // bytes left gives 1016 more. While compressing, pdfw_flush does nothing, so the reserve grows
    // the buffer.
    if (output.used == output.storage.size())
      pdfw_buffer_reserve(ctx, output.deflate.avail_in / 4 + 16);
    const int result = DeflateIntoRoom(ctx, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress for lack of room; the loop grows the buffer and calls
    // again.
    if (result != Z_OK && result != Z_BUF_ERROR) {
      pdfw_report(ctx, kWriterErrInternal, "deflate error {0:d}", result);
      break;
    }
  }
}

// Starts the deflate state for the open body (made once, reset for later
// bodies) and hands it what the body held so far. False when zlib cannot
// start: the body is then written as it is.
bool StartStreaming(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  const int level = output.bodyLevel;
  // A state from an earlier body is reused when it was made at the same level and resets;
  // otherwise it is ended and made again at this level.
  bool ready = output.deflateOpen && output.deflateLevel == level &&
               deflateReset(&output.deflate) == Z_OK;
  if (!ready) {
    if (output.deflateOpen) deflateEnd(&output.deflate);
    output.deflateOpen = false;
    output.deflate = z_stream{};
    output.deflate.zalloc = DeflateAlloc;
    output.deflate.zfree = DeflateFree;
    output.deflate.opaque = ctx;
    ready = deflateInit(&output.deflate, level) == Z_OK;
    output.deflateOpen = ready;
    output.deflateLevel = level;
  }
  // The held bytes are moved out first, so heldBody is empty while they are written or compressed;
  // afterwards the vector goes back empty and keeps its capacity.
  std::vector<std::uint8_t> held;
  held.swap(output.heldBody);
  if (!ready) {
    pdfw_report(ctx, kWriterErrInternal, "deflate cannot start");
    // With compressing cleared, the pdfw_write below and each later write of this body take the
    // plain path.
    output.compressing = false;
    pdfw_write(ctx, held.data(), held.size());
  } else {
    // Set before compressing, so that later writes of this body go straight to CompressBytes
    // rather than being held.
    output.streaming = true;
    CompressBytes(ctx, held.data(), held.size());
  }
  held.clear();
  held.swap(output.heldBody);  // keeps its storage for the next body
  return ready;
}

// Compresses the held body in one piece into the buffer.
void DeflateHeldBody(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  // Serves bodies that never grew past kSmallDeflateLimit; the result is a complete stream, so
  // pdfw_compress_end needs no finishing round for it.
  const std::span<const std::uint8_t> stream =
      output.smallDeflate.Deflate(output.heldBody, output.bodyLevel);
  output.heldBody.clear();
  // The offset is kept rather than a pointer because AppendBytes may move storage; the pointer for
  // RC4 is taken after the append.
  const std::size_t start = output.used;
  AppendBytes(ctx, stream.data(), stream.size());
  if (pdfw_streams_use_rc4(ctx)) {
    std::uint8_t* fresh = output.storage.data() + start;
    pdfw_crypt(ctx, fresh, stream.size(), fresh);
  }
}

}  // namespace

// ---- buffer ------------------------------------------------------------------

void pdfw_output_init(PdfWriter* ctx) { ctx->output = std::make_unique<OutputBuffer>(); }

// False before pdfw_output_init has made the buffer.
bool pdfw_output_failed(const PdfWriter* ctx) { return ctx->output && ctx->output->writeFailed; }

// Resets the buffer for a new output: any deflate state kept from earlier bodies is ended, and the
// initial size and every flag are restored.
void pdfw_buffer_create(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  if (output.deflateOpen) {
    deflateEnd(&output.deflate);
    output.deflateOpen = false;
  }
  output.storage.assign(kOutputInitialSize, 0);
  output.used = 0;
  output.flushed = 0;
  output.compressing = false;
  output.streaming = false;
  output.heldBody.clear();
  output.plainBody = false;
  output.writeFailed = false;
  output.deflate = z_stream{};
  output.deflate.zalloc = DeflateAlloc;
  output.deflate.zfree = DeflateFree;
  output.deflate.opaque = ctx;
}

void pdfw_buffer_reserve(PdfWriter* ctx, std::size_t n) {
  OutputBuffer& output = *ctx->output;
  // The flush bits are tested in turn. Bit 0x10 of the output mode flushes at any size; bit 0x20
  // flushes only once storage is above kOutputFlushThreshold. Either flush may do nothing (no
  // callback, a body held), and the buffer then doubles until n bytes fit.
  while (output.used + n > output.storage.size()) {
    if (ctx->outputMode & 0x10) {
      pdfw_flush(ctx);
      if (output.used + n <= output.storage.size()) return;
    }
    if ((ctx->outputMode & 0x20) && output.storage.size() > kOutputFlushThreshold) {
      pdfw_flush(ctx);
      if (output.used + n <= output.storage.size()) return;
    }
    // Doubling keeps writing N bytes linear in N.
    output.storage.resize(std::max(output.storage.size() * 2, kOutputInitialSize));
  }
}

void pdfw_flush(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  // Without a write callback the bytes stay for pdfw_take_output; while a body is held or
  // heldForEdit is set, they stay so that they can still be changed in place.
  if (ctx->write == nullptr || BodyHeld(output) || output.heldForEdit || output.used == 0) return;
  if (output.writeFailed) {
    output.used = 0;  // the document is lost already; drop what follows
    return;
  }
  // A write that takes fewer bytes than offered marks the output failed: the buffer is dropped,
  // and each later flush discards what was put in.
  const std::size_t written = ctx->write(ctx, output.storage.data(), output.used);
  if (written != output.used) {
    output.storage = {};
    output.used = 0;
    output.writeFailed = true;
    pdfw_report(ctx, kWriterErrIO, "short write to the output file");
    return;
  }
  // flushed counts the bytes handed on, so flushed + used is the output offset of the next byte.
  output.flushed += static_cast<std::int64_t>(output.used);
  output.used = 0;
}

void pdfw_buffer_free(PdfWriter* ctx) {
  if (!ctx->output) return;
  if (ctx->output->deflateOpen) deflateEnd(&ctx->output->deflate);
  ctx->output.reset();
}

// The offset the next byte will have; pdfw_take_output adds to flushed as well, so the offset
// stays right without a callback.
std::int64_t pdfw_tell(const PdfWriter* ctx) {
  return ctx->output->flushed + static_cast<std::int64_t>(ctx->output->used);
}

std::size_t pdfw_output_capacity(const PdfWriter* ctx) { return ctx->output->storage.size(); }

std::size_t pdfw_output_room(const PdfWriter* ctx) {
  return ctx->output->storage.size() - ctx->output->used;
}

std::uint32_t pdfw_output_mode(const PdfWriter* ctx) { return ctx->outputMode; }

// 1 only when there is no callback and bytes are waiting for pdfw_take_output.
int pdfw_has_unfetched_output(const PdfWriter* ctx) {
  return ctx->write == nullptr && ctx->output && ctx->output->used > 0 ? 1 : 0;
}

std::vector<std::uint8_t> pdfw_take_output(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  std::vector<std::uint8_t> bytes(
      output.storage.begin(), output.storage.begin() + static_cast<std::ptrdiff_t>(output.used));
  // Counted as flushed, so that pdfw_tell keeps giving offsets into the whole output.
  output.flushed += static_cast<std::int64_t>(output.used);
  output.used = 0;
  return bytes;
}

// ---- writing -------------------------------------------------------------------

namespace {

// Where n bytes written as they are would go: the buffer's free end, or
// null when a write of them must take the long way (a body held,
// compressed or encrypted, a buffer that must grow or flush).
std::uint8_t* PlainRoom(OutputBuffer& output, std::size_t n) {
  // The size test is written as a subtraction, so that used + n cannot overflow.
  if (output.compressing || output.plainBody || n > output.storage.size() - output.used) {
    return nullptr;
  }
  return output.storage.data() + output.used;
}

// Every write but plain bytes that fit the buffer: a body held or
// compressed, an encrypted body, a buffer that must grow or flush. Kept
// out of line so that the common write stays a few instructions.
[[gnu::noinline]] std::size_t WriteThroughBodyOrGrow(PdfWriter* ctx, const std::uint8_t* data, std::size_t n) {
  OutputBuffer& output = *ctx->output;
  if (output.compressing) {
    // Body bytes are held while the whole body stays within kSmallDeflateLimit, then compressed in
    // one piece at the end; the first write that would pass the limit starts streaming with what
    // was held. Bytes taken into a compressed body return 0.
    if (!output.streaming && output.heldBody.size() + n <= kSmallDeflateLimit) {
      output.heldBody.insert(output.heldBody.end(), data, data + n);
      return 0;
    }
    if (output.streaming || StartStreaming(ctx)) {
      CompressBytes(ctx, data, n);
      return 0;
    }
    // zlib failed to start: the body goes on as it is.
    return pdfw_write(ctx, data, n);
  }
  // The plain path also serves the uncompressed body of an encrypted document: RC4 encrypts the
  // appended bytes in place, while AES waits for pdfw_compress_end.
  const std::size_t start = output.used;
  AppendBytes(ctx, data, n);
  if (output.plainBody && pdfw_streams_use_rc4(ctx)) {
    std::uint8_t* fresh = ctx->output->storage.data() + start;
    pdfw_crypt(ctx, fresh, n, fresh);
  }
  return n;
}

}  // namespace

std::size_t pdfw_write(PdfWriter* ctx, const void* bytes, std::size_t n) {
  // A null context writes nothing and returns 0.
  if (ctx == nullptr) return 0;
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  OutputBuffer& output = *ctx->output;
  // Nearly every write: plain bytes that fit the buffer, one copy.
  if (std::uint8_t* room = PlainRoom(output, n)) {
    if (n > 0) std::memcpy(room, data, n);
    output.used += n;
    return n;
  }
  return WriteThroughBodyOrGrow(ctx, data, n);
}

void pdfw_puts(PdfWriter* ctx, std::string_view text) { pdfw_write(ctx, text.data(), text.size()); }

void pdfw_putc(PdfWriter* ctx, char byte) { pdfw_write(ctx, &byte, 1); }

// Writes head, then the integer padded to width (clamped to 0..24) with fill, then tail: value 12
// with tail " 0 R" writes "12 0 R".
void pdfw_put_int(PdfWriter* ctx, std::int64_t value, std::string_view tail, int width,
                  char fill, std::string_view head) {
  constexpr std::size_t kNumberRoom = 32;
  if (ctx == nullptr) return;
  // Mostly an object header or a length: made right in the buffer when
  // nothing needs cutting.
  const std::size_t longest = head.size() + kNumberRoom + tail.size();
  // The fast path asks for room for the longest possible result, but advances used only by what
  // was written.
  if (longest <= kFormatBufferSize) {
    OutputBuffer& output = *ctx->output;
    if (std::uint8_t* room = PlainRoom(output, longest)) {
      char* const start = reinterpret_cast<char*>(room);
      if (!head.empty()) std::memcpy(start, head.data(), head.size());
      char* end = pdfw_format_int(start + head.size(), value, std::clamp(width, 0, 24), fill, 10);
      if (!tail.empty()) std::memcpy(end, tail.data(), tail.size());
      output.used += static_cast<std::size_t>(end - start) + tail.size();
      return;
    }
  }
  char text[kFormatBufferSize];
  // The slow path keeps kNumberRoom free for the number by cutting head, then cuts tail to what is
  // left, so the text stays within kFormatBufferSize.
  head = head.substr(0, std::min(head.size(), sizeof text - kNumberRoom));
  if (!head.empty()) std::memcpy(text, head.data(), head.size());
  char* end = pdfw_format_int(text + head.size(), value, std::clamp(width, 0, 24), fill, 10);
  const std::size_t room = static_cast<std::size_t>(text + sizeof text - end);
  const std::size_t tailLength = std::min(tail.size(), room);
  if (tailLength > 0) std::memcpy(end, tail.data(), tailLength);
  pdfw_write(ctx, text, static_cast<std::size_t>(end - text) + tailLength);
}

namespace {

// "00" to "99": two decimal digits per division.
constexpr std::array<char, 200> MakeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}
// Pair i sits at index 2i: 47 gives '4' and '7' at indexes 94 and 95.
constexpr std::array<char, 200> kDigitPairs = MakeDigitPairs();

int DecimalDigitCount(std::uint64_t value) {
  // The count stops at 20, the most digits a 64-bit value has, before limit would overflow: 999
  // gives 3 and 1000 gives 4.
  int count = 1;
  for (std::uint64_t limit = 10; count < 20 && value >= limit; limit *= 10) ++count;
  return count;
}

int HexDigitCount(std::uint64_t value) {
  // Four bits per hex digit, rounded up: 0x1F0 has a bit width of 9, so it takes 3 digits.
  return value == 0 ? 1 : (std::bit_width(value) + 3) / 4;
}

}  // namespace

// Writes exactly count digits from right to left, two per step from kDigitPairs and the odd
// leading one last: 12345 with count 5 gives "45", "23", then "1". A count below the value's digit
// count drops its high digits.
void pdfw_format_digits(char* out, std::uint64_t value, int count) {
  char* at = out + count;
  for (; at - out >= 2; value /= 100) {
    at -= 2;
    std::memcpy(at, &kDigitPairs[2 * (value % 100)], 2);
  }
  if (at > out) *--at = static_cast<char>('0' + value % 10);
}

char* pdfw_format_int(char* out, std::int64_t value, int width, char fill, int radix) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Zero prints as max(width, 1) '0' characters, whatever the fill.
  if (value == 0) {
    const int count = std::max(width, 1);
    for (int i = 0; i < count; ++i) *out++ = '0';
    return out;
  }
  std::uint64_t magnitude;
  // Hex takes only the low 32 bits of the value: -1 prints as FFFFFFFF.
  if (radix == 16) {
    magnitude = static_cast<std::uint32_t>(value);  // negative values as unsigned 32-bit
  } else if (value < 0) {
    *out++ = '-';
    // -(value + 1) + 1 avoids negating INT64_MIN, whose magnitude has no int64 form.
    magnitude = static_cast<std::uint64_t>(-(value + 1)) + 1;
  } else {
    magnitude = static_cast<std::uint64_t>(value);
  }
  const int count = radix == 16 ? HexDigitCount(magnitude) : DecimalDigitCount(magnitude);
  // The width counts digits only, and the fill goes after a sign: -5 at width 3 with fill '0'
  // gives "-005".
  for (int pad = count; pad < width; ++pad) *out++ = fill;
  if (radix == 16) {
    for (int i = count - 1; i >= 0; --i, magnitude >>= 4) out[i] = kDigits[magnitude & 15];
  } else {
    pdfw_format_digits(out, magnitude, count);
  }
  return out + count;
}

char* pdfw_format_real(PdfWriter* ctx, char* out, double value) {
  // Tiny values and NaN print as a bare "0", with no sign.
  if (std::fabs(value) < kRealZeroLimit || std::isnan(value)) {
    *out++ = '0';
    return out;
  }
  char* const start = out;
  if (value < 0) {
    *out++ = '-';
    value = -value;
  }
  // The value is rounded half up: 40000.6 prints as 40001.
  if (value >= kRealIntegerLimit) {
    if (value > kRealMaximum) {
      pdfw_report(ctx, kWriterErrArgument, "number too large to print");
      value = kRealMaximum;
    }
    return pdfw_format_int(out, static_cast<std::int64_t>(std::floor(value + 0.5)), 0, ' ', 10);
  }
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  // The number of digits after the point comes from the context's floatDigits, or 4 without a
  // context. It is clamped to 1..9, so kPowersOfTen is never indexed outside its range.
  const int digits = std::clamp(ctx ? ctx->floatDigits : 4, 1, 9);
  const double scale = kPowersOfTen[digits];
  auto integer = static_cast<std::int64_t>(value);
  auto fraction =
      static_cast<std::int64_t>(std::floor((value - static_cast<double>(integer)) * scale + 0.5));
  // Rounding the fraction can reach the next whole number: 1.99996 at 4 digits gives a fraction of
  // 10000, which carries and prints as "2".
  if (fraction == static_cast<std::int64_t>(scale)) {
    ++integer;
    fraction = 0;
  }
  // A value just past the zero limit may still round to nothing, as -0.00002 does at 4 digits; the
  // '-' already written is then overwritten.
  if (integer == 0 && fraction == 0) {
    *start = '0';  // the sign is taken back
    return start + 1;
  }
  out = pdfw_format_int(out, integer, 0, ' ', 10);
  if (fraction == 0) return out;
  *out++ = '.';
  // The fraction is zero-padded to digits and its trailing zeros are trimmed: 1.05 gives 500, then
  // "0500", then "1.05"; 0.5 gives "0.5".
  char* fractionEnd = pdfw_format_int(out, fraction, digits, '0', 10);
  while (fractionEnd[-1] == '0') --fractionEnd;
  return fractionEnd;
}

// Formats a subset of printf into out, which must hold kFormatBufferSize bytes: %d, %ld, %X, %lX,
// %f, %s, %c and %%, each with an optional '0' fill and a width of up to 24. The result is cut at
// kLimit bytes and ends with a NUL; the function returns its length. Missing arguments count as 0
// or as an empty text.
std::size_t pdfw_vformat(PdfWriter* ctx, char* out, std::string_view format,
                         std::span<const FormatArg> args) {
  // Every item is at most 32 bytes except texts, which are cut at the limit.
  constexpr std::size_t kLimit = kFormatBufferSize - 1;
  constexpr std::size_t kItemRoom = 40;
  std::size_t length = 0;
  std::size_t next = 0;
  auto argument = [&]() -> const FormatArg* {
    return next < args.size() ? &args[next++] : nullptr;
  };
  auto intOf = [](const FormatArg* arg) -> std::int64_t {
    if (arg == nullptr) return 0;
    return arg->kind == FormatArg::kReal ? static_cast<std::int64_t>(arg->real) : arg->integer;
  };
  // The loop stops once length reaches kLimit, and the rest of the format is skipped.
  for (std::size_t i = 0; i < format.size() && length < kLimit; ++i) {
    if (format[i] != '%') {
      out[length++] = format[i];
      continue;
    }
    if (++i >= format.size()) break;  // a trailing "%" ends the formatting
    char fill = ' ';
    if (format[i] == '0') {
      fill = '0';
      ++i;
    }
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      width = std::min(width * 10 + (format[i] - '0'), 24);
      ++i;
    }
    // A format that ends inside a directive ends the formatting there.
    if (i >= format.size()) break;
    bool wide = false;
    if (format[i] == 'l') {
      wide = true;
      if (++i >= format.size()) break;
      // After 'l' only d or X is taken; any other letter is reported, consumes an argument and is
      // skipped.
      if (format[i] != 'd' && format[i] != 'X') {
        pdfw_report(ctx, kWriterErrInternal, "unknown format directive");
        argument();
        continue;
      }
    }
    // An item goes straight to its place when it surely fits; near the
    // limit it is made aside and cut.
    const bool roomy = kLimit - length >= kItemRoom;
    // With at least kItemRoom bytes left, any item but a text fits in place; otherwise the item is
    // made in aside and cut to what remains.
    char aside[kItemRoom];
    char* const item = roomy ? out + length : aside;
    char* end = item;
    switch (format[i]) {
      case 'd': {
        // For example, 3000000000 prints as -1294967296 with "%d" and unchanged with "%ld".
        const std::int64_t value = intOf(argument());
        // "%d" is 32-bit; "%ld" keeps the whole value, so offsets beyond 2 GB print right.
        end =
            pdfw_format_int(item, wide ? value : static_cast<std::int32_t>(value), width, fill, 10);
        break;
      }
      case 'X':
        end = pdfw_format_int(item, intOf(argument()), width, fill, 16);
        break;
      case 'f': {
        const FormatArg* arg = argument();
        const double value = arg == nullptr                  ? 0.0
                             : arg->kind == FormatArg::kReal ? arg->real
                                                             : static_cast<double>(arg->integer);
        end = pdfw_format_real(ctx, item, value);
        break;
      }
      case 's': {
        const FormatArg* arg = argument();
        // A missing argument, a non-text argument or a null text prints nothing; the text is
        // copied byte by byte up to the limit.
        const char* text =
            arg != nullptr && arg->kind == FormatArg::kText && arg->text ? arg->text : "";
        while (*text != '\0' && length < kLimit) out[length++] = *text++;
        continue;
      }
      case 'c':
        *end++ = static_cast<char>(intOf(argument()));
        break;
      case '%':
        *end++ = '%';
        break;
      default:
        // An unknown letter is reported and skipped without consuming an argument.
        pdfw_report(ctx, kWriterErrInternal, "unknown format directive");
        continue;
    }
    const std::size_t itemLength = std::min<std::size_t>(end - item, kLimit - length);
    if (!roomy) std::memcpy(out + length, aside, itemLength);
    length += itemLength;
  }
  out[length] = '\0';
  return length;
}

// The text is formatted on the stack and written in one call, so a result longer than kLimit loses
// its end.
void pdfw_printf_args(PdfWriter* ctx, std::string_view format, std::span<const FormatArg> args) {
  char buffer[kFormatBufferSize];
  const std::size_t length = pdfw_vformat(ctx, buffer, format, args);
  pdfw_write(ctx, buffer, length);
}

// ---- stream bodies -----------------------------------------------------------------

void pdfw_compress_begin(PdfWriter* ctx, std::int32_t objectNumber, std::int32_t generation) {
  OutputBuffer& output = *ctx->output;
  // Marks where this body begins in the buffer. pdfw_encrypt_stream_tail encrypts from here, which
  // works because pdfw_flush waits while a body is held.
  output.bodyStart = output.used;
  if (pdfw_encrypts_streams(ctx)) {
    // The number is offset by objectBase before the RC4 key is made from it, so the key is ready
    // before the first body byte.
    output.objectNumber = ctx->objectBase + objectNumber;
    output.generation = generation;
    if (pdfw_streams_use_rc4(ctx)) pdfw_object_key(ctx);
  }
  if (ctx->compressLevel == 0) {
    // Uncompressed bodies of an encrypted document are encrypted all the same.
    output.compressing = false;
    // Without encryption, neither flag is set and the body's bytes go through the plain path.
    output.plainBody = pdfw_encrypts_streams(ctx);
    return;
  }
  // A level set through the writer parameters may lie outside what zlib takes.
  output.bodyLevel = std::clamp(ctx->compressLevel, 1, 9);
  output.heldBody.clear();
  output.streaming = false;
  output.compressing = true;
}

// Must come after objectNumber and generation are set, because the key is derived from them into
// output.rc4.
void pdfw_object_key(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  pdfw_rc4_object_key(ctx->crypt, output.objectNumber, output.generation, output.rc4);
}

const Rc4State& pdfw_object_cipher(const PdfWriter* ctx) { return ctx->output->rc4; }

// Each call advances the shared RC4 state, so bytes must be passed in the order they stand in the
// output.
void pdfw_crypt(PdfWriter* ctx, const std::uint8_t* input, std::size_t length,
                std::uint8_t* output) {
  Rc4Crypt(ctx->output->rc4, input, output, length);
}

void pdfw_encrypt_stream_tail(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  // Takes the body from bodyStart to the end of the buffer and replaces it with the AES result,
  // whose length can differ; std::min keeps start within used.
  const std::size_t start = std::min(output.bodyStart, output.used);
  const std::span<const std::uint8_t> body(output.storage.data() + start, output.used - start);
  const std::vector<std::uint8_t> encrypted =
      pdfw_aes_crypt(ctx, body, output.objectNumber, output.generation);
  output.used = start;
  AppendBytes(ctx, encrypted.data(), encrypted.size());
}

void pdfw_compress_end(PdfWriter* ctx) {
  OutputBuffer& output = *ctx->output;
  // A plain body was already RC4-encrypted as it was written, so only AES is left to do.
  if (output.plainBody) {
    output.plainBody = false;
    if (pdfw_streams_use_aes(ctx)) pdfw_encrypt_stream_tail(ctx);
    return;
  }
  if (!output.compressing) return;
  // A body that never started streaming is compressed now, in one piece.
  if (!output.streaming) {
    DeflateHeldBody(ctx);
    output.compressing = false;
    if (pdfw_streams_use_aes(ctx)) pdfw_encrypt_stream_tail(ctx);
    return;
  }
  // Finishing feeds no new input. Each round makes kFinishReserve bytes of room, and because
  // compressing still holds flushes off, the buffer grows rather than flushes; the rounds repeat
  // until deflate reports the stream's end.
  output.streaming = false;
  output.deflate.next_in = nullptr;
  output.deflate.avail_in = 0;
  for (;;) {
    pdfw_buffer_reserve(ctx, kFinishReserve);
    const int result = DeflateIntoRoom(ctx, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK && result != Z_BUF_ERROR) {
      pdfw_report(ctx, kWriterErrInternal, "deflate error {0:d}", result);
      break;  // a broken stream state would never finish
    }
  }
  output.compressing = false;
  if (pdfw_streams_use_aes(ctx)) pdfw_encrypt_stream_tail(ctx);
  // The state stays for the next body; the buffer's end releases it.
}

bool pdfw_compressing(const PdfWriter* ctx) { return ctx->output->compressing; }

bool pdfw_keeps_deflate_state(const PdfWriter* ctx) { return ctx->output->deflateOpen; }

// ---- strings and names ---------------------------------------------------------------

void pdfw_put_literal(PdfWriter* ctx, const std::uint8_t* bytes, std::size_t n) {
  // The reserve allows one escape per eight bytes plus the parentheses; more escapes just let the
  // string grow. For example, "a(b" writes "(a\(b)".
  std::string text;
  text.reserve(n + n / 8 + 2);
  text += '(';
  for (std::size_t i = 0; i < n; ++i) {
    const char byte = static_cast<char>(bytes[i]);
    switch (byte) {
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '(':
      case ')':
      case '\\':
        text += '\\';
        text += byte;
        break;
      default:
        text += byte;
        break;
    }
  }
  text += ')';
  pdfw_puts(ctx, text);
}

// Counts bytes up to the first two consecutive zero bytes, at any offset: FE FF 00 41 00 00 gives
// 4.
std::size_t pdfw_utf16_length(const char* text) {
  std::size_t i = 0;
  while (!(text[i] == '\0' && text[i + 1] == '\0')) ++i;
  return i;
}

// Gives the size including the terminator. A text starting with FE FF is taken as UTF-16 and ends
// in two zero bytes, both counted; any other text ends at its first zero byte, which is also
// counted.
std::size_t pdfw_text_size(const char* text) {
  if (static_cast<std::uint8_t>(text[0]) == 0xFE && static_cast<std::uint8_t>(text[1]) == 0xFF) {
    return pdfw_utf16_length(text) + 2;
  }
  return std::strlen(text) + 1;
}

void pdfw_put_text(PdfWriter* ctx, const char* text) {
  const bool utf16 =
      static_cast<std::uint8_t>(text[0]) == 0xFE && static_cast<std::uint8_t>(text[1]) == 0xFF;
  // The terminator's bytes are left out, while the FE FF mark stays in the literal.
  const std::size_t size = pdfw_text_size(text) - (utf16 ? 2 : 1);
  pdfw_put_literal(ctx, reinterpret_cast<const std::uint8_t*>(text), size);
}

// Two digits per byte, high nibble first: 0xA5 gives "A5" or "a5".
std::string pdfw_hex_digits(std::span<const std::uint8_t> bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

void pdfw_put_hex_text(PdfWriter* ctx, std::int32_t objectNumber, std::int32_t generation,
                       const char* text) {
  pdfw_put_hex_bytes(ctx, objectNumber, generation,
                     std::span(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
}

// Encrypts the bytes for the given object, offset by objectBase, and writes them as uppercase hex
// digits without angle brackets. It sets output.objectNumber and output.generation, which stream
// bodies also use.
void pdfw_put_hex_bytes(PdfWriter* ctx, std::int32_t objectNumber, std::int32_t generation,
                        std::span<const std::uint8_t> plain) {
  OutputBuffer& output = *ctx->output;
  output.objectNumber = ctx->objectBase + objectNumber;
  output.generation = generation;
  pdfw_puts(ctx, pdfw_hex_digits(
                     pdfw_encrypt_string(ctx, plain, output.objectNumber, output.generation), true));
}

std::string pdfw_name_text(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  static constexpr std::string_view kEscaped = "()<>[]{}/%#";
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Bytes outside 0x21..0x7E, and the delimiters in kEscaped, are written as '#' followed by two
    // uppercase hex digits: "A B" gives "A#20B".
    if (byte < 0x21 || byte > 0x7E || kEscaped.find(c) != std::string_view::npos) {
      text += '#';
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    } else {
      text += c;
    }
  }
  return text;
}

void pdfw_put_name(PdfWriter* ctx, const std::uint8_t* bytes, std::size_t n) {
  pdfw_puts(ctx, pdfw_name_text(std::string_view(reinterpret_cast<const char*>(bytes), n)));
}

WriterBlock<char> pdfw_strdup(PdfWriter* ctx, const char* text) {
  // A null text gives an empty block; a failed allocation also gives a block that holds null.
  if (text == nullptr) return WriterBlock<char>(nullptr, WriterBlockDeleter{ctx});
  const std::size_t size = pdfw_text_size(text);
  // Allocates one byte more than the text's size and sets it to zero, after a copy that already
  // includes the terminator (both zero bytes for UTF-16).
  auto* copy = static_cast<char*>(ctx->alloc(ctx, size + 1, "pdfw_strdup"));
  if (copy != nullptr) {
    std::memcpy(copy, text, size);
    copy[size] = '\0';
  }
  return WriterBlock<char>(copy, WriterBlockDeleter{ctx});
}

const char* pdfw_getenv(const char* name) { return std::getenv(name); }

}  // namespace tv
