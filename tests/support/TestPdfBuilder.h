// Small PDF files built by the tests themselves, with correct classic
// cross-reference tables: objects of any number and generation, and
// incremental updates appended to them.
//
//   TestPdfBuilder pdf;
//   pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
//   pdf.Stream(4, "", "0 0 m 10 10 l S");
//   pdf.Object(5, "[4 0 R]", 0, " % a comment on the keyword's line");
//   pdf.EndSection("/Root 1 0 R");
//   pdf.Object(9, "...");           // an update: its own section, /Prev to the last
//   pdf.Free(4);                    // object 4 freed by the update
//   pdf.EndSection("/Root 1 0 R");
//   const std::string bytes = pdf.Bytes();
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace tv {

class TestPdfBuilder {
 public:
  explicit TestPdfBuilder(const std::string& header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n")
      : bytes_(header) {}

  // `afterObj` is written between the "obj" keyword and the end of its line
  // (a comment, say).
  void Object(std::int32_t number, const std::string& body, std::int32_t generation = 0,
              const std::string& afterObj = "") {
    section_[number] = Row{static_cast<std::int64_t>(bytes_.size()), generation};
    bytes_ += std::to_string(number) + " " + std::to_string(generation) + " obj" + afterObj + "\n" +
              body + "\nendobj\n";
    highest_ = std::max(highest_, number);
  }

  void Stream(std::int32_t number, const std::string& entries, const std::string& data,
              std::int32_t generation = 0, const std::string& afterObj = "") {
    Object(number,
           "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
               "\nendstream",
           generation, afterObj);
  }

  // Lists number as free in the next section, with the generation its next
  // use would take.
  void Free(std::int32_t number, std::int32_t generation = 1) {
    section_[number] = Row{-1, generation};
    highest_ = std::max(highest_, number);
  }

  // Writes the section of the objects added since the last one, with a
  // trailer holding `entries` (and /Size, and /Prev after the first).
  void EndSection(const std::string& entries) {
    const std::int64_t start = static_cast<std::int64_t>(bytes_.size());
    bytes_ += "xref\n";
    if (previous_ < 0) section_.emplace(0, Row{-1, 65535});
    for (auto run = section_.begin(); run != section_.end();) {
      auto end = run;
      std::int32_t next = run->first;
      while (end != section_.end() && end->first == next) {
        ++end;
        ++next;
      }
      bytes_ += std::to_string(run->first) + " " + std::to_string(next - run->first) + "\n";
      for (; run != end; ++run) {
        char row[48];
        if (run->second.offset < 0) {
          std::snprintf(row, sizeof row, "%010d %05d f\r\n", 0, run->second.generation);
        } else {
          std::snprintf(row, sizeof row, "%010lld %05d n\r\n",
                        static_cast<long long>(run->second.offset), run->second.generation);
        }
        bytes_ += row;
      }
    }
    bytes_ += "trailer\n<< /Size " + std::to_string(highest_ + 1) + " " + entries;
    if (previous_ >= 0) bytes_ += " /Prev " + std::to_string(previous_);
    bytes_ += " >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    previous_ = start;
    section_.clear();
  }

  const std::string& Bytes() const { return bytes_; }

 private:
  struct Row {
    std::int64_t offset;  // -1: free
    std::int32_t generation;
  };
  std::string bytes_;
  std::map<std::int32_t, Row> section_;
  std::int32_t highest_ = 0;
  std::int64_t previous_ = -1;
};

}  // namespace tv
