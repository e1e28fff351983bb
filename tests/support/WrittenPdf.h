// The checks every PDF file a test writes must pass: our own reader opens it
// (with the password, when one is given), finds the expected number of pages
// and decodes every page's content without a report; `qpdf --check` finds no
// fault; `mutool draw` renders every page without an error. A missing qpdf or
// mutool is a failure, never a reason to skip.
//
//   EXPECT_TRUE(CheckWrittenPdf(path));
//   EXPECT_TRUE(CheckWrittenPdf(path, {.password = "user", .pages = 3}));
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfCatalog.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SharedFile.h"
#include "tests/support/ExternalTools.h"

namespace tv {

struct WrittenPdfExpectations {
  // Tried as owner and as user password.
  const char* password = nullptr;
  // The page count the file must have; -1 accepts any count above 0.
  std::int32_t pages = -1;
  // A stamped copy of a damaged input may keep what qpdf warns about (exit
  // status 3) and what mutool repairs while it draws; everything else must
  // be clean (exit status 0, nothing said).
  bool qpdfWarningsAllowed = false;
  // The same for our reader: reports while opening and decoding are a
  // failure unless the input itself was damaged.
  bool readerReportsAllowed = false;
  // The error mutool reports on the input itself and that the stamped file
  // keeps (an encryption dictionary it refuses, which an update keeps; a
  // page content it cannot parse, copied as qpdf and mutool read it): the
  // file must fail with that error first and with nothing before it.
  const char* mutoolError = nullptr;
  // The same for qpdf: an error qpdf reports on the input itself and that
  // the stamped file keeps (a loop in the page tree, which an update keeps
  // as the input has it). Every error and warning qpdf gives must be it.
  const char* qpdfError = nullptr;
};

namespace written_pdf_detail {

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Reads a content stream to its end; false when it cannot be read at all.
inline bool DecodeWhole(const PdfObject& stream, std::int64_t& bytes) {
  DataStream* data = stream.GetStream();
  if (data == nullptr) return false;
  data->Reset();
  std::vector<std::uint8_t> block(4096);
  std::int32_t got;
  while ((got = data->ReadBlock(block.data(), static_cast<std::int32_t>(block.size()))) > 0) {
    bytes += got;
  }
  data->Close();
  return true;
}

inline ::testing::AssertionResult ReadWithOurReader(const std::string& path,
                                                    const WrittenPdfExpectations& expect) {
  std::vector<std::string> reports;
  ScopedEngineErrorObserver observer([&](const EngineErrorRecord& record) {
    reports.push_back(std::to_string(record.category) + ": " + std::string(record.message));
  });
  const EngineString password(expect.password != nullptr ? expect.password : "");
  const EngineString* given = expect.password != nullptr ? &password : nullptr;
  PdfDocument document(SharedFile::Open(path.c_str(), "rb"), EngineString(path.c_str()), given,
                       given);
  if (!document.Ok()) {
    return ::testing::AssertionFailure()
           << "our reader does not open " << path << " (error " << document.ErrorCode() << ")";
  }
  const std::int32_t count = document.PageCount();
  if (expect.pages >= 0 ? count != expect.pages : count <= 0) {
    return ::testing::AssertionFailure()
           << "our reader finds " << count << " pages in " << path << ", expected "
           << (expect.pages >= 0 ? std::to_string(expect.pages) : std::string("some"));
  }
  const CrossRefTable* table = document.Table();
  for (std::int32_t n = 1; n <= count; ++n) {
    const PdfPage* page = document.Catalog()->PageAt(n);
    if (!page->HasUsableContent()) {
      return ::testing::AssertionFailure() << "page " << n << " has no usable /Contents";
    }
    const PdfObject contents = page->Contents().Resolve(table, 0);
    std::int64_t bytes = 0;
    if (contents.IsStream()) {
      if (!DecodeWhole(contents, bytes)) {
        return ::testing::AssertionFailure() << "page " << n << ": content does not decode";
      }
    } else if (contents.IsArray()) {
      for (std::int32_t i = 0; i < contents.GetArray()->Count(); ++i) {
        const PdfObject part = contents.GetArray()->Get(i);
        if (!part.IsStream() || !DecodeWhole(part, bytes)) {
          return ::testing::AssertionFailure()
                 << "page " << n << ": content part " << i << " is not a readable stream";
        }
      }
    } else if (!contents.IsNull()) {
      return ::testing::AssertionFailure() << "page " << n << ": /Contents is no stream";
    }
  }
  if (!reports.empty() && !expect.readerReportsAllowed) {
    std::ostringstream text;
    for (const std::string& report : reports) text << "\n  " << report;
    return ::testing::AssertionFailure() << "our reader reports on " << path << ":" << text.str();
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult CheckWithQpdf(const std::string& path,
                                                const WrittenPdfExpectations& expect) {
  if (::testing::AssertionResult installed = ToolInstalled("qpdf"); !installed) return installed;
  std::string command = "qpdf --check ";
  if (expect.password != nullptr) {
    command += "--password=" + Quoted(expect.password) + " ";
  }
  int status = -1;
  const std::string output = RunCommand(command + Quoted(path), &status);
  if (expect.qpdfError != nullptr) {
    std::istringstream lines(output);
    bool found = false;
    bool other = false;
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("ERROR") || line.starts_with("WARNING")) {
        (line.find(expect.qpdfError) != std::string::npos ? found : other) = true;
      }
    }
    if (status == 0 || !found || other) {
      return ::testing::AssertionFailure()
             << "qpdf --check " << path << " does not fail with \"" << expect.qpdfError
             << "\" alone (exit " << status << "):\n"
             << output;
    }
    return ::testing::AssertionSuccess();
  }
  // A file qpdf had to recover says "succeeded with warnings" (exit status 3)
  // instead of the clean verdict.
  const bool clean =
      status == 0 && output.find("No syntax or stream encoding errors") != std::string::npos;
  const bool recovered = expect.qpdfWarningsAllowed && status == 3;
  if (!clean && !recovered) {
    return ::testing::AssertionFailure() << "qpdf --check " << path << " exits " << status << ":\n"
                                         << output;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult DrawWithMutool(const std::string& path,
                                                 const WrittenPdfExpectations& expect) {
  if (::testing::AssertionResult installed = ToolInstalled("mutool"); !installed) return installed;
  std::string command = "mutool draw -q -r 18 -o /dev/null -F pnm ";
  if (expect.password != nullptr) command += "-p " + Quoted(expect.password) + " ";
  int status = -1;
  std::string output = RunCommand(command + Quoted(path), &status);
  // A mutool built without colour management says so; nothing else may be said.
  const std::string kNoIcc = "warning: ICC support is not available\n";
  for (std::size_t at; (at = output.find(kNoIcc)) != std::string::npos;) {
    output.erase(at, kNoIcc.size());
  }
  // A damaged input's copy may make mutool say how it repaired the file;
  // it must still draw every page.
  const bool quiet =
      output.find("error") == std::string::npos && output.find("warning") == std::string::npos;
  if (expect.mutoolError != nullptr) {
    const std::string error = std::string("error: ") + expect.mutoolError;
    if (status == 0 || output.find(error) != 0) {
      return ::testing::AssertionFailure() << "mutool draw " << path << " does not fail with \""
                                           << error << "\" (exit " << status << "):\n"
                                           << output;
    }
    return ::testing::AssertionSuccess();
  }
  if (status != 0 || (!quiet && !expect.qpdfWarningsAllowed)) {
    return ::testing::AssertionFailure() << "mutool draw " << path << " exits " << status << ":\n"
                                         << output;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace written_pdf_detail

inline ::testing::AssertionResult CheckWrittenPdf(const std::string& path,
                                                  const WrittenPdfExpectations& expect = {}) {
  if (!std::filesystem::is_regular_file(path)) {
    return ::testing::AssertionFailure() << "no file " << path;
  }
  ::testing::AssertionResult result = written_pdf_detail::ReadWithOurReader(path, expect);
  if (!result) return result;
  result = written_pdf_detail::CheckWithQpdf(path, expect);
  if (!result) return result;
  return written_pdf_detail::DrawWithMutool(path, expect);
}

}  // namespace tv
