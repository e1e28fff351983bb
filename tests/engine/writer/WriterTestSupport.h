// A writer context with a fixed clock and seeded entropy, writing in memory,
// so that every byte it writes is the same on every run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfDocument.h"
#include "engine/reader/streams/SharedFile.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "platform/Clock.h"
#include "platform/Entropy.h"

namespace tv::testing {

class WriterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = pdfw_new();
    ASSERT_NE(ctx, nullptr);
    ctx->clock = &clock;
    ctx->entropy = &entropy;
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

  // Collects the writer codes reported while it lives.
  struct Reports {
    std::vector<int> codes;
    ScopedEngineErrorObserver observer{
        [this](const EngineErrorRecord& record) { codes.push_back(record.category); }};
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

}  // namespace tv::testing
