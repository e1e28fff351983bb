/*
 * Moves a body from a pull source into the output in chunks: each put function calls the source's
 * open, then next until it returns 0, writing each data/count chunk, then close. File sources read
 * up to kFileSourceChunk bytes at a time from startOffset, stopping at limit when one is set;
 * memory sources hand out their whole span as one chunk. The put variants differ only in what
 * happens to each chunk on its way to pdfw_write: nothing, deflation between compress_begin and
 * compress_end, encryption for one object, or hex digits. pdfw_write_stream_object frames such a
 * body as a stream and writes its length object afterwards.
 */
#include "engine/writer/WriterDataSource.h"

#include <algorithm>

#include "engine/reader/EngineError.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/StreamCipher.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

void DoNothing(PdfWriter*, WriterDataSource*) {}

// Callbacks are optional: a missing open or close is skipped, and a missing next ends the body at
// once.
void Open(PdfWriter* ctx, WriterDataSource* source) {
  if (source->open) source->open(ctx, source);
}

int Next(PdfWriter* ctx, WriterDataSource* source) {
  return source->next ? source->next(ctx, source) : 0;
}

void Close(PdfWriter* ctx, WriterDataSource* source) {
  if (source->close) source->close(ctx, source);
}

}  // namespace

WriterDataSource pdfw_make_file_source(std::string fileName, std::int64_t startOffset,
                                       std::int64_t limit) {
  WriterDataSource source;
  source.open = pdfw_file_source_open;
  source.next = pdfw_file_source_next;
  source.close = pdfw_file_source_close;
  source.fileName = std::move(fileName);
  source.startOffset = startOffset;
  source.limit = limit;
  return source;
}

WriterDataSource pdfw_make_memory_source(std::span<const std::uint8_t> bytes) {
  WriterDataSource source;
  source.open = DoNothing;
  source.next = pdfw_memory_source_next;
  source.close = DoNothing;
  source.memory = bytes;
  return source;
}

void pdfw_file_source_open(PdfWriter* ctx, WriterDataSource* source) {
  source->chunk.assign(kFileSourceChunk, 0);
  source->delivered = 0;
  source->file = OpenFileUtf8(source->fileName.c_str(), "rb");
  // A failed open or seek is reported and leaves file empty, so next returns 0 straight away and
  // the body is written empty.
  if (!source->file) {
    pdfw_report(ctx, kWriterErrIO, "{0:s}", source->fileName);
    return;
  }
  if (source->startOffset != 0 &&
      fseeko(source->file.get(), static_cast<off_t>(source->startOffset), SEEK_SET) != 0) {
    pdfw_report(ctx, kWriterErrIO, "{0:s}", source->fileName);
    source->file.reset();
  }
}

int pdfw_file_source_next(PdfWriter* /*ctx*/, WriterDataSource* source) {
  if (!source->file) return 0;
  std::size_t want = kFileSourceChunk;
  // With a limit, each read asks for at most what is left: limit 2500 gives 1024, 1024 and 452
  // bytes, then 0.
  if (source->limit > 0) {
    const std::int64_t left = source->limit - source->delivered;
    if (left <= 0) return 0;
    want = static_cast<std::size_t>(std::min<std::int64_t>(left, kFileSourceChunk));
  }
  const std::size_t got = std::fread(source->chunk.data(), 1, want, source->file.get());
  // A short read delivers what it got; zero bytes, at end of file or on a read error, ends the
  // body.
  if (got == 0) return 0;
  source->data = source->chunk.data();
  source->count = got;
  source->delivered += static_cast<std::int64_t>(got);
  return 1;
}

void pdfw_file_source_close(PdfWriter* ctx, WriterDataSource* source) {
  source->chunk = {};
  source->file.reset();
  // A body shorter than the limit, such as a file that ends first, is reported; so is a failed
  // open, which delivered nothing.
  if (source->limit > 0 && source->delivered != source->limit) {
    pdfw_report(ctx, kWriterErrIO, "{0:s}", source->fileName);
  }
}

void pdfw_source_free_buffer(PdfWriter* /*ctx*/, WriterDataSource* source) {
  source->chunk = {};
  source->data = nullptr;
  source->count = 0;
}

int pdfw_memory_source_next(PdfWriter* /*ctx*/, WriterDataSource* source) {
  // data stays set after the single chunk, so the span is handed out once; an empty span with null
  // data hands out nothing.
  if (source->data != nullptr) return 0;  // handed out already
  source->data = source->memory.data();
  source->count = source->memory.size();
  return source->data != nullptr ? 1 : 0;
}

void pdfw_put_source(PdfWriter* ctx, WriterDataSource* source) {
  Open(ctx, source);
  while (Next(ctx, source)) pdfw_write(ctx, source->data, source->count);
  Close(ctx, source);
}

void pdfw_put_source_compressed(PdfWriter* ctx, WriterDataSource* source, std::int32_t objectNumber,
                                std::int32_t generation) {
  pdfw_compress_begin(ctx, objectNumber, generation);
  pdfw_put_source(ctx, source);
  pdfw_compress_end(ctx);
}

void pdfw_put_source_encrypted(PdfWriter* ctx, WriterDataSource* source, std::int32_t objectNumber,
                               std::int32_t generation) {
  Open(ctx, source);
  OutputBuffer& output = *ctx->output;
  const bool encrypted = pdfw_encrypts_streams(ctx);
  const bool aes = pdfw_streams_use_aes(ctx);
  if (encrypted) {
    // The object is encrypted under its file number, the context-local number plus objectBase, and
    // the given generation.
    output.objectNumber = ctx->objectBase + objectNumber;
    output.generation = generation;
    if (!aes) pdfw_object_key(ctx);
  }
  // The AES body is encrypted in one piece at its end: hold it in the buffer.
  output.bodyStart = output.used;
  const bool heldBefore = output.plainBody;
  if (aes) output.plainBody = true;
  std::vector<std::uint8_t> scratch;
  while (Next(ctx, source)) {
    // Non-AES output is encrypted chunk by chunk through scratch before it is written.
    if (encrypted && !aes) {
      scratch.resize(source->count + 1);
      pdfw_crypt(ctx, source->data, source->count, scratch.data());
      pdfw_write(ctx, scratch.data(), source->count);
    } else {
      pdfw_write(ctx, source->data, source->count);
    }
  }
  if (aes) {
    // The previous plainBody setting is restored before the held body, from bodyStart, is
    // encrypted in one piece.
    output.plainBody = heldBefore;
    pdfw_encrypt_stream_tail(ctx);
  }
  Close(ctx, source);
}

void pdfw_put_source_hex(PdfWriter* ctx, WriterDataSource* source) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  constexpr int kDigitsPerLine = 64;
  Open(ctx, source);
  int column = 0;
  std::string text;
  while (Next(ctx, source)) {
    text.clear();
    for (std::size_t i = 0; i < source->count; ++i) {
      text += kDigits[source->data[i] >> 4];
      text += kDigits[source->data[i] & 15];
      // column runs across chunks, so a CR follows every 64 digits (32 input bytes) of the whole
      // body; each byte gives two uppercase digits, 0xA7 giving A7.
      column += 2;
      if (column == kDigitsPerLine) {
        text += '\r';
        column = 0;
      }
    }
    pdfw_write(ctx, text.data(), text.size());
  }
  // Closes the hex string.
  pdfw_puts(ctx, "> ");
  Close(ctx, source);
}

std::int64_t pdfw_write_stream_object(PdfWriter* ctx, std::int32_t object,
                                      std::int32_t lengthObject, WriterDataSource* source,
                                      StreamData how) {
  // CR LF, as after every stream keyword: after a lone CR a reader takes
  // data that starts with LF as starting one byte later.
  pdfw_puts(ctx, " stream\r\n");
  const std::int64_t start = pdfw_tell(ctx);
  if (source != nullptr) {
    if (how == StreamData::kCompressed) {
      pdfw_put_source_compressed(ctx, source, object, 0);
    } else {
      pdfw_put_source_encrypted(ctx, source, object, 0);
    }
  }
  // The length counts the bytes that landed between the stream keyword and endstream, after
  // compression or encryption; the CR before endstream is not counted, and a null source gives 0.
  const std::int64_t length = pdfw_tell(ctx) - start;
  pdfw_puts(ctx, "\rendstream ");
  pdfw_puts(ctx, "endobj ");
  // The length object follows the stream, since its value is known only now.
  pdfw_write_length_object(ctx, lengthObject, length);
  return length;
}

void pdfw_write_length_object(PdfWriter* ctx, std::int32_t object, std::int64_t length) {
  pdfw_begin_object(ctx, object);
  pdfw_printf(ctx, "%ld ", static_cast<long long>(length));
  pdfw_puts(ctx, "endobj ");
}

}  // namespace tv
