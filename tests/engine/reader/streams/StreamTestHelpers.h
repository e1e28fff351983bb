// Small helpers of the stream tests: a memory stream over bytes the test
// keeps alive, and reading a whole stream in several ways.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include <zlib.h>

#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv::test {

// The bytes a memory stream reads stay alive for the whole test program.
inline const std::string& KeepAlive(std::string_view bytes) {
  static std::deque<std::string> kept;
  return kept.emplace_back(bytes);
}

// A memory stream over a copy of the bytes.
inline StreamPtr MemoryStream(std::string_view bytes, PdfObject dict = PdfObject::MakeNull()) {
  const std::string& kept = KeepAlive(bytes);
  return MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(kept.data()), 0,
                                      static_cast<std::int64_t>(kept.size()), std::move(dict));
}

// Resets the stream and reads it to its end byte by byte.
inline std::string ReadAllByChar(DataStream& stream) {
  stream.Reset();
  std::string out;
  for (int c = stream.GetChar(); c >= 0; c = stream.GetChar()) out.push_back(static_cast<char>(c));
  return out;
}

// Resets the stream and reads it to its end in blocks of the given size.
inline std::string ReadAllByBlock(DataStream& stream, std::int32_t block = 1000) {
  stream.Reset();
  std::string out;
  std::string chunk(static_cast<std::size_t>(block), '\0');
  for (;;) {
    const std::int32_t read =
        stream.ReadBlock(reinterpret_cast<std::uint8_t*>(chunk.data()), block);
    if (read <= 0) break;
    out.append(chunk.data(), static_cast<std::size_t>(read));
  }
  return out;
}

// Builds a dictionary object from (key, value) pairs.
inline PdfObject Dict(std::initializer_list<std::pair<const char*, PdfObject>> entries) {
  PdfObject dict = PdfObject::MakeDict(nullptr);
  for (const auto& [key, value] : entries) dict.GetDict()->Add(key, value);
  return dict;
}

// An array of the given items (no table).
inline PdfObject Array(std::initializer_list<PdfObject> items) {
  PdfObject array = PdfObject::MakeArray(nullptr);
  for (const PdfObject& item : items) array.GetArray()->Add(item);
  return array;
}

// The bytes deflated by zlib: test input for the reader's own inflate.
inline std::string ZlibCompress(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           data.size());
  out.resize(size);
  return out;
}

inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A temporary file holding the given bytes, opened for update.
class TempFile final {
 public:
  explicit TempFile(const std::string& bytes) {
    path_ = std::filesystem::temp_directory_path() /
            ("tv_stream_" + std::to_string(std::random_device{}()) + ".bin");
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    file_ = SharedFile::Open(path_.c_str(), "r+b");
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::shared_ptr<SharedFile> File() const { return file_; }

 private:
  std::filesystem::path path_;
  std::shared_ptr<SharedFile> file_;
};

}  // namespace tv::test
