// The writer context: creation with its callbacks, binding to an output,
// per-document reset, resource prefix and deletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/WriterQueries.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/WriterStamping.h"
#include "tests/engine/writer/ContextTestSupport.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using testing::WriterFixture;

// Records what the callbacks below were given. It is one global because the callbacks are plain
// functions with nothing captured, so each test resets it with g_log = {} before use.
struct CallbackLog {
  int errors = 0;
  int lastCode = 0;
  std::string lastText;
  bool contextSeen = false;
  std::intptr_t opaqueSeen = 0;
  int allocs = 0;
  int frees = 0;
};
CallbackLog g_log;

// Reads the context back through pdfw_is_context and pdfw_opaque. This lets a test check that the
// callback got a real context carrying the creator's value, even when creation itself failed.
void LogError(PdfWriter* ctx, int code, const char* text) {
  ++g_log.errors;
  g_log.lastCode = code;
  g_log.lastText = text;
  g_log.contextSeen = pdfw_is_context(ctx);
  g_log.opaqueSeen = pdfw_opaque(ctx);
}
// Refuses every request, so creation cannot get even its first block.
void* FailingAlloc(PdfWriter*, std::size_t, const char*) { return nullptr; }
// A zero-size request still gets a 1-byte block. That keeps each counted allocation a distinct
// pointer that CountingFree can later release and count.
void* CountingAlloc(PdfWriter*, std::size_t size, const char*) {
  ++g_log.allocs;
  return std::calloc(1, size == 0 ? 1 : size);
}
void* PlainRealloc(PdfWriter*, void* block, std::size_t size, const char*) {
  return std::realloc(block, size);
}
void CountingFree(PdfWriter*, void* block) {
  ++g_log.frees;
  std::free(block);
}

// Creation fails, returns null and reports kWriterErrNoContext once. The callback still sees a
// valid context holding 4711, the value passed at creation.
TEST(PdfWriterCreationTest, FailedAllocationCallsTheErrorCallbackWithTheCreatorsValue) {
  g_log = {};
  EXPECT_EQ(pdfw_new_with_callbacks(LogError, FailingAlloc, PlainRealloc, CountingFree, 4711),
            nullptr);
  EXPECT_EQ(g_log.errors, 1);
  EXPECT_EQ(g_log.lastCode, kWriterErrNoContext);
  EXPECT_TRUE(g_log.contextSeen);
  EXPECT_EQ(g_log.opaqueSeen, 4711);
}

// A writer error reaches the context's callback, with its code and text,
// and the engine's hook as a writer report, whose code is not read as one of
// the reader's categories; a reader report stays the reader's.
TEST(PdfWriterCreationTest, WriterErrorsReachTheCallbackAndTheHookAsTheWriters) {
  g_log = {};
  std::vector<std::pair<EngineErrorSource, int>> hooked;
  ScopedEngineErrorObserver observer([&](const EngineErrorRecord& record) {
    hooked.emplace_back(record.source, record.category);
  });
  PdfWriter* ctx = pdfw_new_with_callbacks(LogError, nullptr, nullptr, nullptr, 5);
  ASSERT_NE(ctx, nullptr);
  // An unknown parameter name is reported as kWriterErrArgument. The text passed is the
  // unformatted template, with its placeholder left in.
  pdfw_set_value(ctx, "no such parameter", 1);
  EXPECT_EQ(g_log.errors, 1);
  EXPECT_EQ(g_log.lastCode, kWriterErrArgument);
  EXPECT_EQ(g_log.lastText, "unknown parameter {0:s}");
  EXPECT_EQ(g_log.opaqueSeen, 5);
  // Reaches the hook as a reader report with kErrIO, but not the context's callback.
  ReportEngineError(kErrIO, -1, "a reader report");
  EXPECT_EQ(g_log.errors, 1);  // the reader's reports are not the writer's callback's
  pdfw_delete(ctx);
  const std::vector<std::pair<EngineErrorSource, int>> expected = {
      {EngineErrorSource::kWriter, kWriterErrArgument}, {EngineErrorSource::kReader, kErrIO}};
  EXPECT_EQ(hooked, expected);

  // The default callback takes the report and does nothing; the hook has it.
  hooked.clear();
  // Built with pdfw_new, so no test callback is set; the hook alone shows the report.
  ctx = pdfw_new();
  ASSERT_NE(ctx, nullptr);
  pdfw_set_value(ctx, "no such parameter", 1);
  pdfw_delete(ctx);
  EXPECT_EQ(hooked, (std::vector<std::pair<EngineErrorSource, int>>{
                        {EngineErrorSource::kWriter, kWriterErrArgument}}));
}

TEST(PdfWriterCreationTest, GivenAllocatorsServeTheRecordAndItsBlocks) {
  g_log = {};
  PdfWriter* ctx = pdfw_new_with_callbacks(nullptr, CountingAlloc, PlainRealloc, CountingFree, 1);
  ASSERT_NE(ctx, nullptr);
  // Defaults on a fresh context, checked before any document is opened. Version 14 is the one
  // whose in-memory header the tests below expect as "%PDF-1.4".
  EXPECT_EQ(pdfw_version(ctx), 14);
  EXPECT_EQ(pdfw_float_digits(ctx), 4);
  EXPECT_EQ(pdfw_compress_level(ctx), 6);
  EXPECT_EQ(pdfw_encryption(ctx).permissions, -4);
  EXPECT_EQ(pdfw_output_mode(ctx), 1u);
  EXPECT_EQ(pdfw_scope(ctx), kScopeObject);
  // An empty path opens the document in memory.
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  { auto copy = pdfw_strdup(ctx, "text"); }
  pdfw_take_output(ctx);
  pdfw_delete(ctx);
  // At least two blocks went through CountingAlloc. Equal counts mean each one came back through
  // CountingFree.
  EXPECT_GE(g_log.allocs, 2);
  EXPECT_EQ(g_log.allocs, g_log.frees);  // deflate included: nothing leaks past the callbacks
}

// Both a null pointer and a record without the context marker make pdfw_open_file return -1.
TEST(PdfWriterCreationTest, OperationsIgnoreWhatIsNotAContext) {
  EXPECT_EQ(pdfw_open_file(nullptr, ""), -1);
  PdfWriter fake;
  testing::MarkNotAContext(fake);
  EXPECT_EQ(pdfw_open_file(&fake, ""), -1);
  pdfw_delete(nullptr);
  pdfw_delete(&fake);  // no magic: nothing is freed
}

class PdfWriterTest : public WriterFixture {};

TEST_F(PdfWriterTest, InMemoryDocumentWaitsToBeFetched) {
  // Opening moves the scope from object to document.
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  EXPECT_EQ(pdfw_scope(ctx), kScopeDocument);
  EXPECT_FALSE(pdfw_has_output_path(ctx));
  EXPECT_EQ(pdfw_has_unfetched_output(ctx), 1);
  pdfw_flush(ctx);  // nowhere to go: stays
  EXPECT_EQ(Output(), "%PDF-1.4\n%TVellumark-Stmp\r\n");
}

TEST_F(PdfWriterTest, UnwritablePathLeavesTheContextReusable) {
  // A failed open returns -1 and leaves the scope at object, so the next open on the same context
  // succeeds.
  EXPECT_EQ(pdfw_open_file(ctx, "/nonexistent/folder/out.pdf"), -1);
  EXPECT_EQ(pdfw_scope(ctx), kScopeObject);
  EXPECT_EQ(pdfw_open_file(ctx, ""), 1);
}

TEST_F(PdfWriterTest, OpeningWhileADocumentIsOpenIsReportedAndGoesOn) {
  ASSERT_EQ(pdfw_open_file(ctx, ""), 1);
  Reports reports;
  // A nested open still returns 1; the only trace is one kWriterErrNesting report.
  EXPECT_EQ(pdfw_open_file(ctx, ""), 1);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
}

TEST_F(PdfWriterTest, EachDocumentRestartsNumberingAndGetsItsOwnPrefix) {
  OpenInMemory();
  // Object numbers start at 1 in each document.
  EXPECT_EQ(pdfw_alloc_object(ctx), 1);
  EXPECT_EQ(pdfw_alloc_object(ctx), 2);
  const std::string first(pdfw_resource_prefix(ctx));
  // The test itself ends the document and puts the scope back to object before opening the next
  // one.
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  // A different tick count than the first document's, so the prefix differs.
  clock.SetMilliseconds(987654);
  OpenInMemory();
  EXPECT_EQ(pdfw_alloc_object(ctx), 1);
  const std::string second(pdfw_resource_prefix(ctx));
  EXPECT_NE(first, second);
  for (const std::string& prefix : {first, second}) {
    ASSERT_EQ(prefix.size(), 5u);
    for (char c : prefix)
      EXPECT_NE(std::string_view("XVUTEQYONMLGIHJZFSDCBARKWP").find(c), std::string::npos);
  }
  // The same tick count gives the same prefix.
  clock.SetMilliseconds(123456);
  // Rebuilding the prefix at the first tick count reproduces the first prefix exactly. Each prefix
  // is 5 characters, all from the 26-letter set checked above.
  pdfw_make_resource_prefix(ctx);
  EXPECT_EQ(std::string(pdfw_resource_prefix(ctx)), first);
}

TEST_F(PdfWriterTest, ObjectTablesDoubleWhenFull) {
  OpenInMemory();
  // Five thousand objects force the offset table past its starting size. Index 0 is unused, so
  // numbers 1 to 5000 need at least 5001 slots.
  for (int i = 0; i < 5000; ++i) pdfw_begin_object(ctx, 0);
  EXPECT_EQ(pdfw_last_object(ctx), 5000);
  const ObjectOffsetTable& offsets = pdfw_object_offsets(ctx);
  EXPECT_GE(offsets.size(), 5001u);
  // "5000 0 obj " is 4 + 1 + 1 + 1 + 3 + 1 = 11 bytes. The recorded offset is where that header
  // starts.
  EXPECT_EQ(offsets[5000], pdfw_tell(ctx) - 11);  // just before "5000 0 obj "
}

TEST_F(PdfWriterTest, StampDefaults) {
  testing::ChangeStampDefaults(ctx, "builtin", 10, 1);
  // With 1, the font encoding returns to host while the frame width keeps its changed 10. With 0,
  // the frame goes back to 594 by 792 with endOfPage 0.
  pdfw_reset_stamp_defaults(ctx, 1);
  EXPECT_EQ(pdfw_stamp_font_encoding(ctx), "host");
  EXPECT_EQ(pdfw_stamp_frame(ctx).frameWidth, 10);
  pdfw_reset_stamp_defaults(ctx, 0);
  const WriterStampFrame reset = pdfw_stamp_frame(ctx);
  EXPECT_EQ(reset.frameWidth, 594);
  EXPECT_EQ(reset.frameHeight, 792);
  EXPECT_EQ(reset.endOfPage, 0);
}

TEST_F(PdfWriterTest, FileDocumentsAreWrittenOnFlushAndDeletingAnOpenOneWritesNoEnd) {
  const TempFolder folder;
  const auto path = folder / "writer.pdf";
  ASSERT_EQ(pdfw_open_file(ctx, path.string().c_str()), 1);
  pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, "null endobj ");
  // Only the header and object 1 reach the file here.
  pdfw_flush(ctx);
  pdfw_puts(ctx, "2 0 obj null endobj ");  // never flushed
  // Deleting an open document drops the unflushed object and writes no end, so the file ends after
  // object 1.
  pdfw_delete(ctx);
  ctx = nullptr;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(bytes, "%PDF-1.4\n%TVellumark-Stmp\r\n1 0 obj null endobj ");
}

// The file's last bytes reach the disk only when it is closed: a full disk
// seen then loses the document and must be reported, not pass as success.
TEST_F(PdfWriterTest, AFailingCloseOfTheOutputFileIsReported) {
  // The test needs a file whose writes fail for lack of space; without it, it is skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(pdfw_open_file(ctx, "/dev/full"), 1);
  pdfw_begin_object(ctx, 0);
  pdfw_puts(ctx, "null endobj ");
  Reports reports;
  pdfw_flush(ctx);  // small enough to wait in the stream's own buffer
  // The failure surfaces only when the document ends and the file is closed. The result is exactly
  // one kWriterErrIO and the output marked failed.
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
  EXPECT_TRUE(pdfw_output_failed(ctx));
}

TEST(PdfWriterCreateDocumentTest, CreateDocumentSetsTheVersion) {
  const TempFolder folder;
  const auto path = folder / "create.pdf";
  // Version 17 yields the 9-byte header "%PDF-1.7\n". An unwritable path yields null instead of a
  // context.
  PdfWriter* ctx = pdfw_create_document(path.string().c_str(), 17);
  ASSERT_NE(ctx, nullptr);
  pdfw_flush(ctx);
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  pdfw_delete(ctx);
  std::ifstream in(path, std::ios::binary);
  std::string header(9, '\0');
  in.read(header.data(), 9);
  EXPECT_EQ(header, "%PDF-1.7\n");
  EXPECT_EQ(pdfw_create_document("/nonexistent/x.pdf", 14), nullptr);
}

}  // namespace
}  // namespace tv
