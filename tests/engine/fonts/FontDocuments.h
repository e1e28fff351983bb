// Font dictionaries for the font-object tests: small PDF files written by the
// tests (one page whose Font resource dictionary is object 4, the test's own
// objects from 5 on), opened through the reader so that references, streams
// and filters behave as in real files; and engine settings made from a
// configuration the test gives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fonts/PdfFont.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/settings/EngineSettingsLease.h"
#include "tests/engine/reader/DocumentTestFiles.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"
#include "tests/support/ReportLog.h"
#include "tests/support/TempFolder.h"

namespace tv::test {

// The body of a stream object with the given dictionary entries.
inline std::string StreamObject(const std::string& entries, const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data +
         "\nendstream";
}

// The same, Flate-compressed.
inline std::string FlateStreamObject(const std::string& entries, const std::string& data) {
  return StreamObject("/Filter /FlateDecode " + entries, ZlibCompress(data));
}

inline std::string AsString(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A document of one page: catalog 1, page tree 2, page 3 whose Font
// resource is object 4 (fontDict), then objects[i] as object i + 5.
inline std::unique_ptr<PdfDocument> OpenFontDocument(const std::string& fontDict,
                                                     const std::vector<std::string>& objects) {
  std::vector<std::string> bodies = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font 4 0 R >> >>",
      fontDict};
  bodies.insert(bodies.end(), objects.begin(), objects.end());
  auto doc = OpenBytes(BuildPdf(bodies));
  EXPECT_TRUE(doc->Ok());
  return doc;
}

// The fixture of every font test: HOME at a folder of its own whose
// configuration file the test may write, and a settings lease built from it
// (the engine start-up it runs registers the map services).
class FontTest : public ::testing::Test {
 protected:
  FontTest() : home_("HOME", folder_.Path()) { lease_ = std::make_unique<EngineSettingsLease>(); }

  // Settings read anew from a configuration of these lines.
  void Configure(const std::string& config) {
    lease_.reset();
    folder_.Write("quozrc", config);
    lease_ = std::make_unique<EngineSettingsLease>();
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    return folder_.Write(name, bytes);
  }

  // The font of object number in the document, tagged F1.
  static std::unique_ptr<PdfFont> FontOf(const PdfDocument& doc, std::int32_t number) {
    const PdfObject dict = Fetch(doc, number);
    if (!dict.IsDict()) {
      ADD_FAILURE() << "object " << number << " is no dictionary";
      return nullptr;
    }
    return PdfFont::Create(doc.Table(), "F1", {number, 0}, *dict.GetDict());
  }
  // The font of a dictionary given as object 5 with further objects from 6.
  static std::unique_ptr<PdfFont> BuildFont(const std::string& fontDict,
                                            const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {fontDict};
    objects.insert(objects.end(), more.begin(), more.end());
    const auto doc = OpenFontDocument("<< /F1 5 0 R >>", objects);
    return FontOf(*doc, 5);
  }

 private:
  class ScopedHome {
   public:
    ScopedHome(const char* name, const std::string& value) : name_(name) {
      if (const char* old = std::getenv(name)) old_ = old;
      ::setenv(name, value.c_str(), 1);
    }
    ~ScopedHome() {
      if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
      } else {
        ::unsetenv(name_.c_str());
      }
    }

   private:
    std::string name_;
    std::optional<std::string> old_;
  };

  TempFolder folder_;
  ScopedHome home_;
  std::unique_ptr<EngineSettingsLease> lease_;
};

// One decoded character.
struct Decoded {
  std::int32_t used = 0;
  std::uint32_t code = 0;
  std::vector<std::uint32_t> unicode;
  double dx = 0, dy = 0, ox = 0, oy = 0;
};

inline Decoded DecodeAt(const PdfFont& font, const std::string& text) {
  Decoded out;
  std::uint32_t values[8] = {};
  std::int32_t count = 0;
  out.used = font.NextChar(reinterpret_cast<const std::uint8_t*>(text.data()),
                           static_cast<std::int32_t>(text.size()), out.code, values, 8, count,
                           out.dx, out.dy, out.ox, out.oy);
  out.unicode.assign(values, values + count);
  return out;
}

}  // namespace tv::test
