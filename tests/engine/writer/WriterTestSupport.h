// A writer context with a fixed clock and seeded entropy, writing in memory,
// so that every byte it writes is the same on every run.
#pragma once

#include <functional>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/reader/EngineError.h"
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

// Writes the page tree of a one-page document and its catalog: the page has
// the media box, the content stream (0: none) and, when `resources` is given,
// a /Resources dictionary whose entries it writes. Returns the page's number.
inline std::int32_t WriteOnePageTree(PdfWriter* ctx, const char* mediaBox, std::int32_t stream,
                                     const std::function<void()>& resources = {}) {
  const std::int32_t pages = pdfw_alloc_object(ctx);
  const std::int32_t page = pdfw_alloc_object(ctx);
  pdfw_begin_object(ctx, pages);
  pdfw_printf(ctx, " <</Type /Pages /Count 1 /Kids[%ld 0 R ]>> endobj ", page);
  pdfw_begin_object(ctx, page);
  pdfw_printf(ctx, " <</Type /Page /Parent %ld 0 R /MediaBox %s ", pages, mediaBox);
  if (stream != 0) pdfw_printf(ctx, "/Contents %ld 0 R ", stream);
  if (resources) {
    pdfw_puts(ctx, "/Resources << ");
    resources();
    pdfw_puts(ctx, ">> ");
  }
  pdfw_puts(ctx, ">> endobj ");
  ctx->catalogObject = pdfw_begin_object(ctx, 0);
  pdfw_printf(ctx, " <</Type /Catalog /Pages %ld 0 R >> endobj ", pages);
  return page;
}

// Ends a whole document the test has written: the cross-reference table and
// trailer, the output flushed and the document closed.
inline void FinishNewDocument(PdfWriter* ctx) {
  pdfw_write_new_document_xref_trailer(ctx);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
}

}  // namespace tv::testing
