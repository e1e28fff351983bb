// A small PDF holding a JBIG2 picture (with global segments) and a JPEG 2000
// one, both taken from the decoder fixtures, and the bytes each decodes to:
// for the tests that check that whoever reads a document gets its pictures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv::test {

struct PictureDocument {
  static constexpr std::int32_t kJbig2Object = 3;
  static constexpr std::int32_t kJpxObject = 5;
  std::string bytes;
  std::string jbig2Decoded;  // rows of packed bits, 1 white
  std::string jpxDecoded;    // 8-bit grey samples
};

inline std::string ReadFixture(const std::string& relative) {
  std::ifstream in(std::filesystem::path(TV_FIXTURES_DIR) / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The packed rows of a P4 file (1 black), inverted as the filter gives them.
inline std::string InvertedPbmRows(const std::string& pbm) {
  std::istringstream header(pbm);
  std::string magic;
  int width = 0, height = 0;
  header >> magic >> width >> height;
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  std::string rows = pbm.substr(start, static_cast<std::size_t>((width + 7) / 8) * height);
  for (char& byte : rows) byte = static_cast<char>(~byte);
  return rows;
}

// The 8-bit samples of a one-component reference file of the JPEG 2000
// fixtures (a header line, a line per component, 16-bit values).
inline std::string ReferenceSamples(const std::string& ref) {
  std::size_t at = ref.find('\n');
  at = ref.find('\n', at + 1) + 1;
  std::string samples;
  for (; at + 1 < ref.size(); at += 2) samples.push_back(ref[at + 1]);
  return samples;
}

inline std::string StreamObjectBody(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

inline PictureDocument MakePictureDocument() {
  const std::string jbig2Page = ReadFixture("jbig2/refined_aggregate_globals.jb2");
  const std::string jbig2Globals = ReadFixture("jbig2/refined_aggregate_globals.glob.jb2");
  const std::string jpx = ReadFixture("jpx/grey8_jp2.jp2");
  const std::string bodies[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [] /Count 0 >>",
      StreamObjectBody("/Type /XObject /Subtype /Image /Width 90 /Height 45 /ImageMask true"
                       " /Filter /JBIG2Decode /DecodeParms << /JBIG2Globals 4 0 R >>",
                       jbig2Page),
      StreamObjectBody("", jbig2Globals),
      StreamObjectBody("/Type /XObject /Subtype /Image /Width 37 /Height 29 /Filter /JPXDecode",
                       jpx),
  };
  PictureDocument document;
  std::string& out = document.bytes;
  out = "%PDF-1.5\n";
  std::string rows = "xref\n0 6\n0000000000 65535 f\r\n";
  for (std::size_t i = 0; i < std::size(bodies); ++i) {
    char row[21];
    std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", out.size());
    rows += row;
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out +=
      rows + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  document.jbig2Decoded = InvertedPbmRows(ReadFixture("jbig2/refined_aggregate_globals.pbm"));
  document.jpxDecoded = ReferenceSamples(ReadFixture("jpx/grey.ref"));
  return document;
}

// Every byte a stream object decodes to (none for anything else).
inline std::string DecodedBytes(const PdfObject& object) {
  if (!object.IsStream()) return {};
  DataStream& stream = *object.GetStream();
  stream.Reset();
  std::string bytes;
  for (int c; (c = stream.GetChar()) != -1;) bytes.push_back(static_cast<char>(c));
  stream.Close();
  return bytes;
}

}  // namespace tv::test
