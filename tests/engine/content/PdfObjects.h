// PDF objects for the content tests, written as PDF text and read back
// through the reader: the text becomes an object of a small file with a
// cross-reference table, so that references to other objects of the file
// resolve and stream objects carry their data.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv::test {

// The text of a stream object with the dictionary entries and the data.
inline std::string StreamText(std::string_view entries, std::string_view data) {
  return "<< " + std::string(entries) + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + std::string(data) + "\nendstream";
}

class ObjectFile {
 public:
  // Object number (generation 0) of the file.
  void Define(int number, std::string text) { objects_[number] = std::move(text); }

  // The text as one more object of the file, read back. The object lives
  // while this file does.
  PdfObject Read(std::string_view text) {
    std::map<int, std::string> objects = objects_;
    const int number = objects.empty() ? 1 : objects.rbegin()->first + 1;
    objects[number] = text;
    Built& built = built_.emplace_back();
    built.bytes = Write(objects);
    built.source = MakeStream<MemoryDataStream>(
        reinterpret_cast<const std::uint8_t*>(built.bytes.data()), 0,
        static_cast<std::int64_t>(built.bytes.size()), PdfObject::MakeNull());
    built.table = std::make_unique<CrossRefTable>(built.source.get(), false);
    if (built.table->WasReconstructed()) throw std::logic_error("the test file has a broken table");
    return built.table->Fetch(number, 0, 0);
  }

 private:
  struct Built {
    std::string bytes;
    StreamHolder<SourceStream> source;
    std::unique_ptr<CrossRefTable> table;
  };

  static std::string Write(const std::map<int, std::string>& objects) {
    std::string file = "%PDF-1.4\n";
    std::map<int, std::size_t> offsets;
    for (const auto& [number, text] : objects) {
      offsets[number] = file.size();
      file += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
    }
    const int size = objects.rbegin()->first + 1;
    const std::size_t xref = file.size();
    file += "xref\n0 " + std::to_string(size) + "\n";
    for (int number = 0; number < size; ++number) {
      char line[24];
      const auto found = offsets.find(number);
      if (found == offsets.end()) {
        std::snprintf(line, sizeof line, "0000000000 65535 f \n");
      } else {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", found->second);
      }
      file += line;
    }
    // The table wants a Root reference; nothing reads what it names.
    file += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
    return file;
  }

  std::map<int, std::string> objects_;
  std::deque<Built> built_;
};

// An object of a file of its own, for texts without references.
inline PdfObject Obj(std::string_view text) {
  static ObjectFile file;
  return file.Read(text);
}

}  // namespace tv::test
