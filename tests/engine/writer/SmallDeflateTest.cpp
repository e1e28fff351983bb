#include "engine/writer/SmallDeflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "WriterTestSupport.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfPage.h"
#include "engine/reader/streams/FlateDecoder.h"
#include "engine/writer/DocumentEnd.h"
#include "engine/writer/PageObjects.h"
#include "tests/engine/reader/streams/StreamTestHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

using testing::WriterFixture;

// Bodies of n bytes of a few kinds: content operators (short matches),
// bytes of every value (the nine-bit codes, often stored), one byte again
// and again (the longest matches at distance 1), and a random block said
// twice (matches reaching far back).
enum class BodyKind { kContent, kBinary, kRun, kRepeatedBlock };

std::string Body(BodyKind kind, std::size_t n) {
  std::mt19937 random(static_cast<unsigned>(n) * 31 + static_cast<unsigned>(kind));
  std::string body;
  switch (kind) {
    case BodyKind::kContent:
      for (int i = 0; body.size() < n; ++i) {
        body += std::to_string(i * 7919 % 1000) + " 0 m " + std::to_string(i % 50) + " 10 l S\n";
      }
      break;
    case BodyKind::kBinary:
      for (std::size_t i = 0; i < n; ++i) body += static_cast<char>(random() & 0xFF);
      break;
    case BodyKind::kRun:
      body.assign(n, 'q');
      break;
    case BodyKind::kRepeatedBlock: {
      std::string block;
      for (std::size_t i = 0; i < (n + 1) / 2; ++i) block += static_cast<char>(random() & 0xFF);
      body = block + block;
      break;
    }
  }
  body.resize(n);
  return body;
}

std::string ZlibInflate(const std::vector<std::uint8_t>& stream, std::size_t expected) {
  std::string out(expected + 64, '\0');
  uLongf length = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, stream.data(),
                 static_cast<uLong>(stream.size())) != Z_OK) {
    return "<zlib refuses the stream>";
  }
  out.resize(length);
  return out;
}

std::string OurInflate(const std::vector<std::uint8_t>& stream) {
  const StreamPtr decoder = MakeStream<FlateDecoder>(
      test::MemoryStream(std::string_view(reinterpret_cast<const char*>(stream.data()),
                                          stream.size())),
      1, 1, 1, 8);
  return test::ReadAllByBlock(*decoder);
}

std::vector<std::size_t> Sizes() {
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (std::size_t n : {1000, 4095, 4096, 4097, 20000}) sizes.push_back(n);
  return sizes;
}

TEST(SmallDeflateTest, EveryBodyInflatesToItselfInZlibAndOurReaderAtEveryLevel) {
  for (const BodyKind kind :
       {BodyKind::kContent, BodyKind::kBinary, BodyKind::kRun, BodyKind::kRepeatedBlock}) {
    for (const std::size_t n : Sizes()) {
      const std::string body = Body(kind, n);
      const std::span<const std::uint8_t> bytes(
          reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
      for (const int level : {-4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 99}) {
        SCOPED_TRACE("kind " + std::to_string(static_cast<int>(kind)) + ", " + std::to_string(n) +
                     " bytes, level " + std::to_string(level));
        std::vector<std::uint8_t> stream = {0xAA};  // appended after what is there
        SmallDeflate(bytes, level, stream);
        ASSERT_EQ(stream.front(), 0xAA);
        stream.erase(stream.begin());
        ASSERT_EQ(ZlibInflate(stream, n), body);
        ASSERT_EQ(OurInflate(stream), body);
        // Never longer than the body stored: header, block header, Adler-32.
        if (n <= kSmallDeflateLimit) {
          EXPECT_LE(stream.size(), n + 11);
        }
      }
    }
  }
}

TEST(SmallDeflateTest, ContentCompressesAboutAsWellAsZlib) {
  for (const std::size_t n : {std::size_t{64}, kSmallDeflateLimit / 2, kSmallDeflateLimit}) {
    const std::string body = Body(BodyKind::kContent, n);
    std::vector<std::uint8_t> ours;
    SmallDeflate({reinterpret_cast<const std::uint8_t*>(body.data()), n}, 6, ours);
    uLongf zlibSize = compressBound(static_cast<uLong>(n));
    std::vector<Bytef> zlib(zlibSize);
    ASSERT_EQ(compress2(zlib.data(), &zlibSize, reinterpret_cast<const Bytef*>(body.data()),
                        static_cast<uLong>(n), 6),
              Z_OK);
    EXPECT_LT(ours.size(), n * 3 / 4) << n;
    EXPECT_LE(ours.size(), zlibSize * 5 / 4 + 4) << n;
  }
}

// Whole documents at every level, also bodies zlib never sees: each
// page's content of another length, read back by our reader, qpdf and mutool.
class CompressedPagesTest : public WriterFixture, public ::testing::WithParamInterface<int> {};

TEST_P(CompressedPagesTest, ContentOfEveryLengthReadsBack) {
  const TempFolder folder(TempFolder::Keep::kOnFailure);
  const std::string path = (folder / "levels.pdf").string();
  std::vector<std::string> contents;
  for (const std::size_t n : {0, 1, 2, 3, 7, 40, 143, 144, 256, 257, 300, 30000}) {
    std::string content = Body(BodyKind::kContent, n);
    // Cut after a whole operator; a comment of bytes above 127 when it fits.
    if (const std::size_t blank = content.find_last_of(" \n"); blank != std::string::npos) {
      content.resize(blank + 1);
    } else {
      content.assign(n, ' ');
    }
    if (n >= 40) content += "%\xE9\xFF\x90\x80 high bytes\n";
    contents.push_back(content);
  }
  ASSERT_EQ(pdfw_open_file(ctx, path.c_str()), 1);
  ctx->compressLevel = GetParam();
  for (const std::string& content : contents) {
    pdfw_begin_page(ctx, 100, 100, 0);
    pdfw_puts(ctx, content);
    pdfw_end_page(ctx);
  }
  ASSERT_EQ(pdfw_close(ctx), 1);
  ASSERT_TRUE(CheckWrittenPdf(path, {.pages = static_cast<std::int32_t>(contents.size())}));

  const std::unique_ptr<PdfDocument> document = testing::OpenWritten(path);
  ASSERT_TRUE(document->Ok());
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const PdfPage* page = document->Catalog()->PageAt(static_cast<std::int32_t>(i + 1));
    PdfObject stream = page->Contents().Resolve(document->Table(), 0);
    if (stream.IsArray()) stream = stream.GetArray()->Get(0);
    ASSERT_TRUE(stream.IsStream()) << i;
    const std::string decoded = test::ReadAllByBlock(*stream.GetStream());
    EXPECT_NE(decoded.find(contents[i]), std::string::npos) << "page " << i + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, CompressedPagesTest,
                         ::testing::Values(-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12));

}  // namespace
}  // namespace tv
