// Writer data sources: chunking of file sources, the one-shot memory source,
// hex and deflated copies, and the reports of unreadable or short files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "WriterTestSupport.h"
#include "engine/writer/WriterDataSource.h"

namespace tv {
namespace {

using testing::WriterFixture;

// A file of the given bytes, removed with the object.
class ScratchFile {
 public:
  // mkstemp fills in the trailing Xs of `path_` in place and creates the file, so the path must be
  // a writable array; failures are only EXPECTs, so the constructor still returns.
  explicit ScratchFile(const std::string& bytes) {
    const int fd = mkstemp(path_);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  // Removes the file by the name mkstemp filled in, even after a failed expectation.
  ~ScratchFile() { std::remove(path_); }
  const char* Path() const { return path_; }

 private:
  char path_[32] = "/tmp/tvdatasourceXXXXXX";
};

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte i is i*31+7 cut to a char, so byte 0 is 7 and byte 1 is 38; since 31 is odd, the sequence
  // repeats only every 256 bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  return bytes;
}

class DataSourceTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }

  // Runs open, next until it fails, then close, and records `count` after each successful next:
  // one entry per chunk.
  std::vector<std::size_t> Chunks(WriterDataSource& source) {
    std::vector<std::size_t> sizes;
    source.open(ctx, &source);
    while (source.next(ctx, &source)) sizes.push_back(source.count);
    source.close(ctx, &source);
    return sizes;
  }
};

TEST_F(DataSourceTest, FileSourcesDeliverChunksUpToTheirLimit) {
  ScratchFile file(Pattern(3000));
  struct Case {
    std::int64_t start, limit;
    std::vector<std::size_t> chunks;
  };
  // Chunks hold at most 1024 bytes: a limit of 2500 gives 1024 + 1024 + 452, and a limit of
  // exactly 1024 gives one chunk with no empty one after it.
  const Case cases[] = {
      {0, 2500, {1024, 1024, 452}},
      {0, 0, {1024, 1024, 952}},  // no limit: to the end of the file
      {2990, 0, {10}},            // from an offset
      {0, 1024, {1024}},
  };
  for (const auto& c : cases) {
    WriterDataSource source = pdfw_make_file_source(file.Path(), c.start, c.limit);
    EXPECT_EQ(Chunks(source), c.chunks) << c.start << "/" << c.limit;
  }
  ScratchFile small(Pattern(10));
  WriterDataSource whole = pdfw_make_file_source(small.Path(), 0, 0);
  EXPECT_EQ(Chunks(whole), std::vector<std::size_t>{10});
}

TEST_F(DataSourceTest, MissingOrShortFilesAreReportedAndCopyingGoesOn) {
  Reports reports;
  WriterDataSource missing = pdfw_make_file_source("/nonexistent/font.pfb", 0, 0);
  pdfw_put_source(ctx, &missing);
  // Output() yields only what was written since its previous call, which every later expectation
  // here relies on.
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});

  reports.codes.clear();
  ScratchFile file(Pattern(100));
  // The limit asks for 500 bytes of a 100-byte file: the 100 bytes read are kept, and the
  // shortfall gives one I/O report.
  WriterDataSource shortFile = pdfw_make_file_source(file.Path(), 0, 500);
  pdfw_put_source(ctx, &shortFile);
  EXPECT_EQ(Output(), Pattern(100));  // the bytes read are written
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
}

TEST_F(DataSourceTest, MemorySourceIsCopiedOnce) {
  const std::string bytes = "image data";
  WriterDataSource source =
      pdfw_make_memory_source({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  pdfw_put_source(ctx, &source);
  EXPECT_EQ(Output(), bytes);
  // A second put of the same source writes nothing; clearing `data` makes the next put deliver the
  // bytes again.
  pdfw_put_source(ctx, &source);
  EXPECT_EQ(Output(), "");
  source.data = nullptr;
  pdfw_put_source(ctx, &source);
  EXPECT_EQ(Output(), bytes);
}

TEST_F(DataSourceTest, HexCopyBreaksLinesAcrossChunks) {
  const std::string bytes(40, '\xAB');
  WriterDataSource source =
      pdfw_make_memory_source({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  pdfw_put_source_hex(ctx, &source);
  // 40 bytes of 0xAB give 80 upper-case digits: a line of 64, a '\r', the last 16, then '>' and a
  // space.
  std::string expected(64, 'A');
  for (std::size_t i = 1; i < 64; i += 2) expected[i] = 'B';
  expected += '\r' + expected.substr(0, 16) + "> ";
  EXPECT_EQ(Output(), expected);

  // 1500 bytes in two file chunks: the digit count runs on across the chunk border.
  ScratchFile file(std::string(1500, '\x01'));
  WriterDataSource chunked = pdfw_make_file_source(file.Path(), 0, 0);
  pdfw_put_source_hex(ctx, &chunked);
  const std::string out = Output();
  // 3000 digits take 46 breaks (46 × 64 = 2944), plus the two closing characters; each break comes
  // 65 characters after the previous one.
  EXPECT_EQ(out.size(), 3000 + 3000 / 64 + 2);
  for (std::size_t at = 64; at < 3000; at += 65) ASSERT_EQ(out[at], '\r') << at;
}

TEST_F(DataSourceTest, CompressedCopyInflatesToTheFile) {
  const std::string bytes = Pattern(5000);
  ScratchFile file(bytes);
  WriterDataSource source = pdfw_make_file_source(file.Path(), 0, 0);
  pdfw_put_source_compressed(ctx, &source, 3, 0);
  const std::string body = Output();
  std::string inflated(bytes.size() + 16, '\0');
  // uncompress sets `length` to the size it produced; Z_OK also requires the body to be one
  // complete zlib stream.
  uLongf length = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                       reinterpret_cast<const Bytef*>(body.data()), body.size()),
            Z_OK);
  inflated.resize(length);
  EXPECT_EQ(inflated, bytes);
}

TEST_F(DataSourceTest, EncryptedCopyOfAnUnencryptedDocumentIsTheBodyAsItIs) {
  const std::string bytes = Pattern(2000);
  ScratchFile file(bytes);
  WriterDataSource source = pdfw_make_file_source(file.Path(), 0, 0);
  // No encryption was set on this document, so the encrypted copy is the file byte for byte.
  pdfw_put_source_encrypted(ctx, &source, 3, 0);
  EXPECT_EQ(Output(), bytes);
}

}  // namespace
}  // namespace tv
