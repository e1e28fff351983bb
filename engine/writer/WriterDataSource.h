// Large bodies (font programs, image data) are copied into streams in chunks
// through a small pull interface, as they are, as hex, deflated or encrypted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/reader/FilePaths.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

inline constexpr std::size_t kFileSourceChunk = 1024;

struct WriterDataSource {
  const std::uint8_t* data = nullptr;  // the current chunk
  std::size_t count = 0;
  void (*open)(PdfWriter* ctx, WriterDataSource* source) = nullptr;
  int (*next)(PdfWriter* ctx, WriterDataSource* source) = nullptr;
  void (*close)(PdfWriter* ctx, WriterDataSource* source) = nullptr;
  // A file source's chunk buffer, or the data a memory source hands out.
  std::vector<std::uint8_t> chunk;
  std::span<const std::uint8_t> memory;
  std::string fileName;
  FilePtr file;
  std::int64_t startOffset = 0;  // where reading begins in the file
  std::int64_t limit = 0;        // bytes to deliver, 0: up to the end of the file
  std::int64_t delivered = 0;
};

WriterDataSource pdfw_make_file_source(std::string fileName, std::int64_t startOffset,
                                       std::int64_t limit);
WriterDataSource pdfw_make_memory_source(std::span<const std::uint8_t> bytes);

// The sources' callbacks. `next` hands out the next chunk in data/count:
// 1 while it does, 0 at the end (or on a read error).
void pdfw_file_source_open(PdfWriter* ctx, WriterDataSource* source);
int pdfw_file_source_next(PdfWriter* ctx, WriterDataSource* source);
void pdfw_file_source_close(PdfWriter* ctx, WriterDataSource* source);
int pdfw_memory_source_next(PdfWriter* ctx, WriterDataSource* source);
// Close callback that only releases the source's buffer.
void pdfw_source_free_buffer(PdfWriter* ctx, WriterDataSource* source);

void pdfw_put_source(PdfWriter* ctx, WriterDataSource* source);
void pdfw_put_source_compressed(PdfWriter* ctx, WriterDataSource* source, std::int32_t objectNumber,
                                std::int32_t generation);
void pdfw_put_source_encrypted(PdfWriter* ctx, WriterDataSource* source, std::int32_t objectNumber,
                               std::int32_t generation);
void pdfw_put_source_hex(PdfWriter* ctx, WriterDataSource* source);

// How a stream's data is put: encrypted for its object as it is, or
// deflated first.
enum class StreamData { kEncrypted, kCompressed };

// Ends a stream object whose dictionary was written up to its ">> " with
// "/Length" naming `lengthObject`: the stream keyword, the source's bytes
// put for `object` (none for a null source), "endstream" and "endobj", then
// the length object with the count of bytes written. Returns that count.
std::int64_t pdfw_write_stream_object(PdfWriter* ctx, std::int32_t object,
                                      std::int32_t lengthObject, WriterDataSource* source,
                                      StreamData how);
// An object that holds only a number, a length a stream's dictionary names.
void pdfw_write_length_object(PdfWriter* ctx, std::int32_t object, std::int64_t length);

}  // namespace tv
