/*
 * Tests how IdentifyFontFileStream classifies font bytes delivered one at a time through a
 * callback, which returns −1 once the bytes are exhausted. Rows cover synthetic Type 1, TrueType,
 * CFF and OpenType headers, then installed fonts. Other tests drive StreamByteSource directly: a
 * window of bytes that only moves forward, and that refuses positions past kMaxSourcePosition −
 * kWindowSize without fetching.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/fonts/files/FontFileId.h"
#include "tests/engine/fonts/CffTestBuilder.h"
#include "tests/engine/fonts/FontTestFiles.h"

namespace tv {
namespace {

using test::Bytes;
using test::operator+;

// A forward-only stream over bytes, counting the bytes it delivers.
struct ByteStream {
  Bytes bytes;
  std::size_t next = 0;
  // Returns −1 at the end. next counts the bytes handed out, which the window test uses to check
  // that no byte is fetched before it is needed.
  static std::int32_t Fetch(void* data) {
    auto* stream = static_cast<ByteStream*>(data);
    return stream->next < stream->bytes.size() ? stream->bytes[stream->next++] : -1;
  }
};

FontFileKind Identify(const Bytes& bytes) {
  ByteStream stream{bytes};
  return IdentifyFontFileStream(&ByteStream::Fetch, &stream);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Be16(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
Bytes Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v); }

// An OpenType header with the given table records (tag, offset), then data.
Bytes OpenType(const std::vector<std::pair<std::string, std::uint32_t>>& tables,
               const Bytes& data = {}) {
  // A 12-byte header: the tag, the table count, and six zero bytes. Each record is 16 bytes: tag,
  // zero checksum, offset and zero length. With two tables, data therefore begins at 12 + 16 × 2 =
  // 44.
  Bytes out = Text("OTTO") + Be16(static_cast<std::uint32_t>(tables.size())) + Bytes(6, 0);
  for (const auto& [tag, offset] : tables) out = out + Text(tag) + Be32(0) + Be32(offset) + Be32(0);
  return out + data;
}

// Segment marker 0x80, type 1 (text), then a four-byte little-endian length with only its low two
// bytes set.
Bytes PfbHeader(std::uint32_t length) {
  return Bytes{0x80, 1, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
               0,    0};
}

TEST(FontFileIdTest, SyntheticHeaders) {
  test::CffParts cid;
  // A Top DICT with the CFF ROS operator (escape 30). SIDs 391 and 392 are the first strings after
  // CFF's standard strings, here "Adobe" and "Identity", which makes the font CID-keyed.
  cid.topDict = test::Int(391) + test::Int(392) + test::Int(0) + test::Op(test::Esc(30));
  cid.strings = {"Adobe", "Identity"};
  const Bytes cidCff = test::BuildCff(cid);
  const Bytes plainCff = test::BuildCff(test::CffParts());
  // Top DICTs that end right after three operands, or begin with an operator.
  const Bytes shortDict =
      Bytes{1, 0, 4, 1, 0, 0} + test::Index({test::Int(1) + test::Int(2) + test::Int(3)});
  const Bytes realFirst = Bytes{1, 0, 4, 1, 0, 0} + test::Index({Bytes{30, 0x1F, 12, 30}});
  // Places the CFF table directly after a two-record directory.
  const std::uint32_t tableAt = 12 + 16 * 2;
  struct Row {
    const char* what;
    Bytes bytes;
    FontFileKind kind;
  };
  const Row rows[] = {
      {"empty", {}, kFontFileUnknown},
      {"PFA", Text("%!PS-AdobeFont-1.0: Test 001\n"), kFontFileType1Pfa},
      {"short PFA header", Text("%!FontType1-1.1: X"), kFontFileType1Pfa},
      {"PFB", PfbHeader(418) + Text("%!PS-AdobeFont-1.0: X"), kFontFileType1Pfb},
      {"PFB, short header text", PfbHeader(11) + Text("%!FontType1"), kFontFileType1Pfb},
      {"PFB segment shorter than its header text", PfbHeader(10) + Text("%!FontType1"),
       kFontFileUnknown},
      {"PFB beginning with a binary segment", Bytes{0x80, 2, 50, 0, 0, 0} + Text("%!FontType1"),
       kFontFileUnknown},
      {"TrueType", Bytes{0, 1, 0, 0, 9, 9}, kFontFileTrueType},
      {"TrueType 'true'", Text("true"), kFontFileTrueType},
      {"collection", Text("ttcf"), kFontFileTrueTypeCollection},
      {"bare CFF", plainCff, kFontFileCff8Bit},
      {"bare CID CFF", cidCff, kFontFileCffCid},
      {"CFF after a stray byte", Bytes{'\n'} + cidCff, kFontFileCffCid},
      {"CFF after two stray bytes", Bytes{'\r', '\n'} + cidCff, kFontFileUnknown},
      {"CFF whose Top DICT ends after three operands", shortDict, kFontFileCff8Bit},
      {"CFF whose Top DICT begins with a real", realFirst, kFontFileCff8Bit},
      {"CFF with offset size 5", Bytes{1, 0, 4, 5} + Bytes(plainCff.begin() + 4, plainCff.end()),
       kFontFileUnknown},
      {"CFF without a Top DICT", Bytes{1, 0, 4, 1, 0, 0, 0, 0}, kFontFileUnknown},
      {"OpenType without tables", OpenType({}), kFontFileUnknown},
      {"OpenType without CFF", OpenType({{"glyf", 28}}, Bytes(8, 0)), kFontFileUnknown},
      {"OpenType CFF", OpenType({{"head", 0}, {"CFF ", tableAt}}, plainCff),
       kFontFileOpenTypeCff8Bit},
      {"OpenType CID CFF", OpenType({{"head", 0}, {"CFF ", tableAt}}, cidCff),
       kFontFileOpenTypeCffCid},
      {"OpenType CFF table past the end", OpenType({{"CFF ", 5000}}, plainCff), kFontFileUnknown},
      {"OpenType CFF offset 2^31 - 1", OpenType({{"CFF ", 0x7FFFFFFF}}), kFontFileUnknown},
      {"plain text", Text("hello"), kFontFileUnknown},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Identify(row.bytes), row.kind) << row.what;
  }
}

TEST(FontFileIdTest, RealFontFiles) {
  const Bytes pfb = test::InstalledFontBytes("NimbusSans-Regular.pfb");
  const Bytes otf = test::InstalledFontBytes("NimbusSans-Regular.otf");
  struct Row {
    const char* what;
    Bytes bytes;
    FontFileKind kind;
  };
  const Row rows[] = {
      {"URW PFA", test::InstalledFontBytes("NimbusSans-Regular.t1"), kFontFileType1Pfa},
      {"URW PFB", pfb, kFontFileType1Pfb},
      {"PFA made from the PFB", test::PfbToPfa(pfb), kFontFileType1Pfa},
      {"URW OpenType", otf, kFontFileOpenTypeCff8Bit},
      {"its CFF table", test::SfntTable(otf, "CFF "), kFontFileCff8Bit},
      {"DejaVu TrueType", test::InstalledFontBytes("DejaVuSans.ttf"), kFontFileTrueType},
      {"CID fixture", test::ReadFileBytes(test::FontFixturePath("cid-fdselect3.cff")),
       kFontFileCffCid},
  };
  for (const Row& row : rows) {
    // An installed font that cannot be found fails here rather than being misreported as unknown.
    ASSERT_FALSE(row.bytes.empty()) << row.what;
    EXPECT_EQ(Identify(row.bytes), row.kind) << row.what;
  }
}

TEST(FontFileIdTest, TheWindowOnlyMovesForward) {
  Bytes bytes(5000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  ByteStream stream{bytes};
  const auto source = StreamByteSource::Create(&ByteStream::Fetch, &stream);
  ASSERT_NE(source, nullptr);
  // Reading position 10 fetches positions 0–10 and nothing beyond them.
  EXPECT_EQ(source->ReadByte(10), 10);
  EXPECT_EQ(stream.next, 11u);  // read no further than needed
  std::uint32_t value = 7;
  // Spans of 5 bytes and of 0 bytes are both refused for a 32-bit read, and value is left
  // unchanged.
  EXPECT_FALSE(source->ReadBigEndian(0, 5, value));
  EXPECT_FALSE(source->ReadBigEndian(0, 0, value));
  EXPECT_EQ(value, 7u);
  // A span of 1024 bytes fits; one of 1025 does not.
  EXPECT_TRUE(source->Matches(0, std::string(reinterpret_cast<const char*>(bytes.data()), 1024)));
  EXPECT_FALSE(source->Matches(0, std::string(1025, 'x')));
  // Moving past the window drops what lies before the new position.
  EXPECT_EQ(source->ReadByte(3000), 3000 % 251);
  EXPECT_EQ(source->ReadByte(2999), -1);
  EXPECT_EQ(source->ReadByte(10), -1);
  // Within the window's reach the bytes stay.
  EXPECT_EQ(source->ReadByte(4023), 4023 % 251);
  EXPECT_EQ(source->ReadByte(3001), 3001 % 251);
  // A span that begins inside the window but reaches past it keeps the
  // bytes from its start on.
  EXPECT_TRUE(source->ReadBigEndian32(4022, value));
  EXPECT_EQ(source->WindowStart(), 4022);
  EXPECT_EQ(source->ReadByte(4021), -1);
  EXPECT_EQ(source->ReadByte(4022), 4022 % 251);
  EXPECT_TRUE(source->ReadLittleEndian32(4996, value));
  EXPECT_EQ(value, (std::uint32_t{4999 % 251} << 24) | (4998 % 251 << 16) | (4997 % 251 << 8) |
                       4996 % 251);
  EXPECT_EQ(source->ReadByte(5000), -1);  // past the end
}

TEST(FontFileIdTest, AShortStreamStillReachesTheLaterTests) {
  // The failed 16-byte PFA match keeps the four bytes read in the window.
  ByteStream stream{Bytes{'t', 't', 'c', 'f'}};
  EXPECT_EQ(IdentifyFontFileStream(&ByteStream::Fetch, &stream), kFontFileTrueTypeCollection);
}

TEST(FontFileIdTest, NoReadGoesPastTheSourceBound) {
  // A table offset near the bound would make the source skip that far.
  struct Endless {
    std::int64_t delivered = 0;
    static std::int32_t Fetch(void* data) {
      ++static_cast<Endless*>(data)->delivered;
      return 0;
    }
  };
  // The endless stream returns 0 forever and counts each fetch.
  Endless endless;
  const auto source = StreamByteSource::Create(&Endless::Fetch, &endless);
  const std::int64_t last = StreamByteSource::kMaxSourcePosition - StreamByteSource::kWindowSize;
  // One past the last allowed position is refused before any byte is fetched.
  EXPECT_EQ(source->ReadByte(last + 1), -1);
  EXPECT_EQ(endless.delivered, 0);
  // Reaching the last allowed position fetches every byte from 0 to it, last + 1 fetches in all.
  EXPECT_EQ(source->ReadByte(last), 0);
  EXPECT_EQ(endless.delivered, last + 1);
}

}  // namespace
}  // namespace tv
