// A writer context with a fixed clock and seeded entropy, writing in memory,
// so that every byte it writes is the same on every run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/FilePaths.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/InputObjects.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/ParsedUpdate.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/RawUpdateState.h"
#include "engine/writer/WriterQueries.h"
#include "platform/Clock.h"
#include "platform/Entropy.h"
#include "tests/engine/writer/WriterSeams.h"

namespace tv::testing {

class WriterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = pdfw_new();
    ASSERT_NE(ctx, nullptr);
    pdfw_use_clock(ctx, clock);
    pdfw_use_entropy(ctx, entropy);
  }
  void TearDown() override {
    if (pdfw_is_context(ctx)) {
      if (ctx->output) pdfw_take_output(ctx);
      pdfw_delete(ctx);
    }
  }

  // Opens an in-memory document and drops its header, so that tests see
  // only what they write.
  void OpenInMemory() {
    ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
    pdfw_take_output(ctx);
  }

  std::string Output() {
    const std::vector<std::uint8_t> bytes = pdfw_take_output(ctx);
    return {bytes.begin(), bytes.end()};
  }

  // Collects the writer codes reported while it lives (the reader's
  // reports, whose categories share the numbers, are not among them).
  struct Reports {
    std::vector<int> codes;
    ScopedEngineErrorObserver observer{[this](const EngineErrorRecord& record) {
      if (record.source == EngineErrorSource::kWriter) codes.push_back(record.category);
    }};
  };

  platform::FixedClock clock{123456, platform::LocalTime{2026, 12, 12, 14, 0, 0, 60}};
  platform::DeterministicEntropy entropy{7};
  PdfWriter* ctx = nullptr;
};

// A written file opened with our reader (the password tried as owner and
// as user password).
inline std::unique_ptr<PdfDocument> OpenWritten(const std::string& path,
                                                const char* password = nullptr) {
  const EngineString given(password != nullptr ? password : "");
  const EngineString* passwords = password != nullptr ? &given : nullptr;
  return std::make_unique<PdfDocument>(SharedFile::Open(path.c_str(), "rb"),
                                       EngineString(path.c_str()), passwords, passwords);
}

// An object of a document read back, by number.
inline PdfObject FetchObject(const PdfDocument& document, std::int32_t number) {
  return document.Table()->Fetch(number, 0, 0);
}

// An incremental update a test writes onto a small input file. The input
// (objects numbered from 1, a classic table, object 1 the catalog) is
// written to `path`; Begin sets the context up as opening a parsed file for
// an update does: offsets go on from the input's end, new objects are
// numbered after its last, and the raw scanner reads the input (the context
// is on a raw update's road). Finish
// writes the update's table and trailer and appends the update to the file.
class InputUpdate {
 public:
  InputUpdate(std::string path, const std::vector<std::string>& objects) : path_(std::move(path)) {
    std::string text = "%PDF-1.4\n";
    offsets_.assign(1, 0);
    for (std::size_t i = 0; i < objects.size(); ++i) {
      offsets_.push_back(static_cast<std::int64_t>(text.size()));
      text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    xrefOffset_ = static_cast<std::int64_t>(text.size());
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t i = 1; i < offsets_.size(); ++i) {
      char row[24];
      std::snprintf(row, sizeof row, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
      text += row;
    }
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
            " /Root 1 0 R >>\nstartxref\n" + std::to_string(xrefOffset_) + "\n%%EOF\n";
    size_ = static_cast<std::int64_t>(text.size());
    Append("wb", text.data(), text.size());
  }

  const std::string& Path() const { return path_; }
  std::int64_t Offset(std::int32_t object) const {
    return offsets_.at(static_cast<std::size_t>(object));
  }

  void Begin(PdfWriter* ctx) {
    file_ = OpenFileUtf8(path_.c_str(), "rb");
    ASSERT_NE(file_, nullptr);
    ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
    pdfw_take_output(ctx);
    ContinueOutputAfter(ctx, size_);
    ReadInputFrom(ctx, file_.get(), pdfw_file_read, pdfw_file_seek);
    EndAsRawUpdate(ctx);
    for (std::size_t i = 1; i < offsets_.size(); ++i)
      pdfw_set_parsed_offset(ctx, static_cast<std::int32_t>(i), offsets_[i]);
    BindUpdateTarget(ctx, {.objects = static_cast<std::int32_t>(offsets_.size() - 1),
                           .root = 1,
                           .prev = xrefOffset_,
                           .size = size_});
  }

  // Starts writing object `object` of the input again: the update's table
  // gives it the offset where it starts now.
  void Rewrite(PdfWriter* ctx, std::int32_t object) {
    pdfw_set_parsed_object(ctx, object, pdfw_tell(ctx), -1, kParsedRewritten);
    pdfw_printf(ctx, "%ld 0 obj ", object);
  }

  // infoOffset: where the update wrote the Info object again, or -1.
  void Finish(PdfWriter* ctx, std::int64_t infoOffset = -1) {
    pdfw_write_raw_update_xref_trailer(ctx, infoOffset);
    const std::vector<std::uint8_t> update = pdfw_take_output(ctx);
    ReleaseInputFile(ctx);
    file_.reset();
    pdfw_end_document(ctx);
    pdfw_set_scope(ctx, kScopeObject);
    Append("ab", update.data(), update.size());
  }

 private:
  void Append(const char* mode, const void* bytes, std::size_t size) const {
    std::FILE* out = std::fopen(path_.c_str(), mode);
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes, 1, size, out);
    std::fclose(out);
  }

  std::string path_;
  std::vector<std::int64_t> offsets_;
  std::int64_t xrefOffset_ = 0;
  std::int64_t size_ = 0;
  FilePtr file_;
};

}  // namespace tv::testing
