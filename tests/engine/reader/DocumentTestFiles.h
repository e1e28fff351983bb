// Small PDF files written by the tests themselves: objects numbered from 1
// with a correct classic table, kept in a temporary folder.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SharedFile.h"
#include "tests/engine/reader/OpenDocument.h"

namespace tv::test {

// A PDF whose object i + 1 has the body bodies[i] (a body "stream:TEXT"
// becomes a stream holding TEXT). The trailer names object 1 as the root.
inline std::string BuildPdf(const std::vector<std::string>& bodies,
                            const std::string& header = "%PDF-1.4\n") {
  std::string out = header;
  const std::size_t header_at = header.rfind("%PDF-");
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size() - header_at);
    out += std::to_string(i + 1) + " 0 obj\n";
    const std::string& body = bodies[i];
    if (body.rfind("stream:", 0) == 0) {
      const std::string data = body.substr(7);
      out += "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    } else {
      out += body;
    }
    out += "\nendobj\n";
  }
  const std::size_t xref = out.size() - header_at;
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
  for (std::size_t offset : offsets) {
    char row[21];
    std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", offset);
    out += row;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// A folder removed with its files.
class TempFolder {
 public:
  TempFolder() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("tv-doc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The document of the bytes, opened from a temporary file by its name.
inline std::unique_ptr<PdfDocument> OpenBytes(const std::string& bytes,
                                              std::int32_t* progress = nullptr,
                                              std::int32_t open_mode = 0) {
  TempFolder folder;
  const std::string path = folder.Write("doc.pdf", bytes);
  // The open handle keeps the data after the folder is gone.
  return std::make_unique<PdfDocument>(EngineString(path.c_str()), nullptr, nullptr, open_mode,
                                       progress);
}

// Every byte of a stream object.
inline std::string StreamBytes(const PdfObject& stream) {
  if (!stream.IsStream()) return {};
  DataStream& data = *stream.GetStream();
  data.Reset();
  std::string text;
  for (int c; (c = data.GetChar()) != -1;) text.push_back(static_cast<char>(c));
  data.Close();
  return text;
}

}  // namespace tv::test
