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
#include "engine/writer/WriterParameters.h"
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

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> Fresh(std::string_view body, int level) {
  std::vector<std::uint8_t> stream;
  SmallDeflate(Bytes(body), level, stream);
  return stream;
}

// The streams are bytes of every written file: an encoder change that still
// inflates right would change every stamped file. The checksum was taken
// from the bit-by-bit encoder the tables replaced.
TEST(SmallDeflateTest, ShortBodiesKeepTheirExactStreams) {
  uLong crc = crc32(0, nullptr, 0);
  for (const BodyKind kind :
       {BodyKind::kContent, BodyKind::kBinary, BodyKind::kRun, BodyKind::kRepeatedBlock}) {
    for (std::size_t n = 0; n <= kSmallDeflateLimit; ++n) {
      for (int level = 1; level <= 9; ++level) {
        const std::vector<std::uint8_t> stream = Fresh(Body(kind, n), level);
        crc = crc32(crc, stream.data(), static_cast<uInt>(stream.size()));
      }
    }
  }
  EXPECT_EQ(crc, 0x978440D4u);
}

TEST(SmallDeflateTest, MemoGivesTheStreamOfAFreshCompression) {
  const std::string image = "q 100 0 0 50 495 742 cm /IGQNPS1 Do Q ";
  std::vector<std::string> cycle;  // more distinct bodies than the memo holds
  for (std::size_t i = 0; i < SmallDeflateMemo::kEntries + 3; ++i) {
    cycle.push_back("BT (Page " + std::to_string(i) + " of 11)Tj ET ");
  }
  struct Step {
    std::string body;
    int level;
  };
  std::vector<Step> steps = {
      {"q ", 6}, {"Q ", 6}, {"", 6}, {image, 6}, {"q ", 6}, {"", 6}, {image, 6},
      // The same bytes at other levels: other headers, other match searches.
      {image, 1}, {image, 9}, {image, -4}, {"", 9},
      // Only the last byte differs.
      {image.substr(0, image.size() - 1) + "!", 6}, {image, 6},
      // Around the memo's limit: the longest body it keeps, then one it does not.
      {Body(BodyKind::kContent, kSmallDeflateLimit), 6},
      {Body(BodyKind::kContent, kSmallDeflateLimit + 1), 6},
      {Body(BodyKind::kContent, kSmallDeflateLimit), 6},
      {Body(BodyKind::kContent, 20000), 6}};
  for (int round = 0; round < 2; ++round) {
    for (const std::string& body : cycle) steps.push_back({body, 6});
  }
  steps.push_back({"q ", 6});
  steps.push_back({image, 6});

  SmallDeflateMemo memo;
  std::string buffer;  // reused for every body, as the writer reuses its held body
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + ", " + std::to_string(steps[i].body.size()) +
                 " bytes, level " + std::to_string(steps[i].level));
    buffer = steps[i].body;
    const std::span<const std::uint8_t> stream = memo.Deflate(Bytes(buffer), steps[i].level);
    EXPECT_EQ(std::vector<std::uint8_t>(stream.begin(), stream.end()),
              Fresh(steps[i].body, steps[i].level));
  }
}

TEST(SmallDeflateTest, MemoReusesTheStreamOfARepeatedBody) {
  SmallDeflateMemo memo;
  const std::span<const std::uint8_t> first = memo.Deflate(Bytes("0 0 m 10 10 l S "), 6);
  const std::uint8_t* const kept = first.data();
  memo.Deflate(Bytes("q "), 6);
  EXPECT_EQ(memo.Deflate(Bytes("0 0 m 10 10 l S "), 6).data(), kept);
  EXPECT_NE(memo.Deflate(Bytes("0 0 m 10 10 l s "), 6).data(), kept);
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
  pdfw_set_value(ctx, "compress", static_cast<float>(GetParam()));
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
