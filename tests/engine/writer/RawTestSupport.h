// Inputs of the raw update written by the tests, and the steps every raw
// update test takes: copy an input into a folder, open it for a raw update
// with the fixture's context, draw on a page, close.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/RawPages.h"
#include "engine/writer/RawUpdate.h"
#include "engine/writer/RawUpdateOpen.h"
#include "engine/writer/TextOperators.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/ExternalTools.h"

namespace tv::testing {

inline std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string FixturePath(const std::string& name) {
  return std::string(TV_FIXTURES_DIR) + "/" + name;
}

// A classic PDF file built from object texts: object n is objects[n - 1]
// (an empty text leaves the number free). Appended updates follow it with
// sections of their own.
class RawPdf {
 public:
  explicit RawPdf(std::vector<std::string> objects, std::string trailerExtra = "/Root 1 0 R",
                  std::string header = "%PDF-1.4\n")
      : bytes_(std::move(header)) {
    std::map<std::int32_t, std::string> numbered;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (!objects[i].empty()) numbered[static_cast<std::int32_t>(i + 1)] = objects[i];
    }
    size_ = static_cast<std::int32_t>(objects.size()) + 1;
    Section(numbered, "/Size " + std::to_string(size_) + " " + trailerExtra, true);
  }

  // An update: the objects given, and a trailer with /Prev.
  void Update(const std::map<std::int32_t, std::string>& objects,
              const std::string& trailerExtra = "/Root 1 0 R") {
    for (const auto& [number, text] : objects) size_ = std::max(size_, number + 1);
    Section(objects,
            "/Size " + std::to_string(size_) + " " + trailerExtra + " /Prev " +
                std::to_string(lastXref_),
            false);
  }

  const std::string& Bytes() const { return bytes_; }
  std::int64_t Offset(std::int32_t number) const { return offsets_.at(number); }
  std::int64_t LastXref() const { return lastXref_; }

 private:
  void Section(const std::map<std::int32_t, std::string>& objects, const std::string& trailer,
               bool whole) {
    for (const auto& [number, text] : objects) {
      offsets_[number] = static_cast<std::int64_t>(bytes_.size());
      bytes_ += std::to_string(number) + " 0 obj\n" + text + "\nendobj\n";
    }
    lastXref_ = static_cast<std::int64_t>(bytes_.size());
    bytes_ += "xref\n";
    const auto row = [&](std::int64_t offset, bool inUse) {
      char text[24];
      std::snprintf(text, sizeof text, "%010lld %05d %c \n", static_cast<long long>(offset),
                    inUse ? 0 : 65535, inUse ? 'n' : 'f');
      bytes_ += text;
    };
    if (whole) {
      bytes_ += "0 " + std::to_string(size_) + "\n";
      row(0, false);
      for (std::int32_t n = 1; n < size_; ++n) {
        const bool inUse = objects.count(n) != 0;
        if (inUse) {
          row(offsets_[n], true);
        } else {
          bytes_ += "0000000000 00001 f \n";
        }
      }
    } else {
      for (const auto& [number, text] : objects) {
        bytes_ += std::to_string(number) + " 1\n";
        row(offsets_[number], true);
      }
    }
    bytes_ +=
        "trailer\n<< " + trailer + " >>\nstartxref\n" + std::to_string(lastXref_) + "\n%%EOF\n";
  }

  std::string bytes_;
  std::map<std::int32_t, std::int64_t> offsets_;
  std::int64_t lastXref_ = 0;
  std::int32_t size_ = 1;
};

// A catalog whose page tree is object 2, and a standard font dictionary.
inline constexpr const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
inline constexpr const char* kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A content stream object's text.
inline std::string StreamText(const std::string& data, const std::string& dict = "") {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// The bytes a stream decodes to.
inline std::string DecodedStream(const PdfObject& stream) {
  std::string bytes;
  if (!stream.IsStream()) return bytes;
  DataStream& data = *stream.GetStream();
  data.Reset();
  for (int c; (c = data.GetChar()) >= 0;) bytes += static_cast<char>(c);
  data.Close();
  return bytes;
}

// The text mutool finds on every page, pages apart by form feeds.
inline std::string MutoolText(const std::string& path) {
  return RunCommand("mutool draw -q -F txt -o - '" + path + "'");
}

// Draws a frame and, with a font, the label on the open page.
inline void DrawMark(PdfWriter* ctx, std::int32_t font, const std::string& label) {
  pdfw_setcolor(ctx, "stroke", "rgb", 1, 0, 0, 0);
  pdfw_rect(ctx, 5, 5, 20, 20);
  pdfw_stroke(ctx);
  if (font >= 0) {
    pdfw_setfont(ctx, font, 12);
    pdfw_show_xy(ctx, label.c_str(), 30, 30);
  }
}

}  // namespace tv::testing
