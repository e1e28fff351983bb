// Embedded Type 1 programs: PFA and PFB files streamed into the font-file
// stream with their three part lengths. The fonts are small made-up
// programs written by the tests themselves.

#include <string>

#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/fonts/Type1FontSource.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using testing::WriterFixture;

// Packs n as four little-endian bytes, lowest first, so 18 becomes the bytes 0x12 0 0 0; this is
// the length field of a PFB segment header.
std::string Le32(std::uint32_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
          static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
}

// Builds one PFB segment: the 0x80 marker, the type byte (1 for clear text and 2 for binary in
// these tests), the body length as Le32, then the body. Segment(1, "a") is therefore 7 bytes, 6 of
// header and 1 of body.
std::string Segment(int type, const std::string& body) {
  return std::string("\x80", 1) + static_cast<char>(type) +
         Le32(static_cast<std::uint32_t>(body.size())) + body;
}

class Type1EmbeddingTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    // Every test reads the written objects back through Output(), so each one starts with an
    // in-memory document.
    OpenInMemory();
  }
  // A Courier slot with the given name, embedding the program `bytes`.
  std::int32_t EmbeddedSlot(const char* name, const std::string& bytes) {
    // path is a member because slot.fontFile keeps path.c_str(); the buffer stays valid only until
    // path is assigned again by the next call.
    path = folder.Write("font.bin", bytes);
    // The slot is loaded as Courier and then renamed and pointed at the program file, so each test
    // can name its font freely.
    const std::int32_t handle = pdfw_load_font(ctx, "Courier", "host", 0);
    WriterFontSlot& slot = testing::FontSlotRow(ctx, handle);
    slot.name = name;
    slot.embed = 1;
    slot.fontFile = path.c_str();
    return handle;
  }
  // The value of the length object whose reference follows `key`.
  static long LengthOf(const std::string& out, const std::string& key) {
    // The trailing space keeps "/Length" from matching "/Length1". For "/Length1 4 0 R" the number
    // read is 4; the last "4 0 obj " is then found and the number after it is returned, for
    // example 27 from "4 0 obj 27 endobj". Either search failing gives -1.
    const std::size_t at = out.find(key + " ");
    if (at == std::string::npos) return -1;
    const long number = std::stol(out.substr(at + key.size() + 1));
    const std::string header = std::to_string(number) + " 0 obj ";
    const std::size_t object = out.rfind(header);
    return object == std::string::npos ? -1 : std::stol(out.substr(object + header.size()));
  }
  TempFolder folder;
  std::string path;
};

TEST_F(Type1EmbeddingTest, PfaPartsAreCountedByLine) {
  // The clear part ends its lines with CR LF, then a lone CR, then LF. That is why Length1 is
  // clear.size() - 1: only the CR LF pair shrinks.
  const std::string clear =
      "%!PS-AdobeFont-1.0: Made 001\r\n/FontName /Made def\rcurrentfile eexec\n";
  // Twelve hex digits with mixed case and whitespace become 6 binary bytes, 0x0A through 0x5F, as
  // the later find shows.
  const std::string binary = "0a1B2c3D\n4E 5f\n";
  std::string trailer;
  // Eight lines of 64 zeros and "cleartomark" form the trailer, which is counted byte for byte as
  // Length3.
  for (int i = 0; i < 8; ++i) trailer += std::string(64, '0') + "\n";
  trailer += "cleartomark\n";
  const std::int32_t handle = EmbeddedSlot("Made", clear + binary + trailer);
  pdfw_write_type1_font(ctx, handle);
  const std::string out = Output();
  // Line ends become LF: CR LF loses a byte, a lone CR is replaced.
  EXPECT_EQ(LengthOf(out, "/Length1"), static_cast<long>(clear.size()) - 1);
  EXPECT_EQ(LengthOf(out, "/Length2"), 6);
  EXPECT_EQ(LengthOf(out, "/Length3"), static_cast<long>(trailer.size()));
  EXPECT_EQ(LengthOf(out, "/Length"), static_cast<long>(clear.size() - 1 + 6 + trailer.size()));
  // The font-file stream is object 3 in this document.
  EXPECT_NE(out.find("/FontFile 3 0 R "), std::string::npos) << out;
  EXPECT_NE(out.find("currentfile eexec\n\x0A\x1B\x2C\x3D\x4E\x5F" + std::string(64, '0')),
            std::string::npos);
  EXPECT_NE(out.find(" stream\r\n%!PS-AdobeFont-1.0: Made 001\n"), std::string::npos);
}

TEST_F(Type1EmbeddingTest, PfbSegmentsGiveTheLengths) {
  const std::string program = Segment(1, "%!FontType1 clear\n") +
                              Segment(2, std::string("\x01\x02\x03", 3)) +
                              Segment(1, "cleartomark\n") + std::string("\x80\x03", 2);
  const std::int32_t handle = EmbeddedSlot("MadeBold", program);
  pdfw_write_type1_font(ctx, handle);
  const std::string out = Output();
  EXPECT_EQ(LengthOf(out, "/Length1"), 18);
  EXPECT_EQ(LengthOf(out, "/Length2"), 3);
  EXPECT_EQ(LengthOf(out, "/Length3"), 12);
  EXPECT_EQ(LengthOf(out, "/Length"), 33);
  // Only the segment bodies reach the stream. The 6-byte headers and the end marker are dropped,
  // and a CR comes before "endstream".
  EXPECT_NE(out.find("stream\r\n%!FontType1 clear\n\x01\x02\x03"
                     "cleartomark\n\rendstream "),
            std::string::npos);
  EXPECT_NE(out.find("/Subtype /Type1 /FirstChar 0 /LastChar 255 /Widths[ "), std::string::npos);
  EXPECT_NE(out.find("/Flags 33 "), std::string::npos);
}

// A standard name asked for with embedding takes the full form too.
TEST_F(Type1EmbeddingTest, StandardNameWithEmbeddingIsWrittenInFull) {
  // Each of the three segments holds one byte, so /Length is 3.
  const std::int32_t handle =
      EmbeddedSlot("Courier", Segment(1, "a") + Segment(2, "b") + Segment(1, "c") + "\x80\x03");
  pdfw_write_type1_font(ctx, handle);
  const std::string out = Output();
  EXPECT_NE(out.find("/Widths[ "), std::string::npos);
  EXPECT_NE(out.find("/FontDescriptor 2 0 R"), std::string::npos);
  EXPECT_EQ(LengthOf(out, "/Length"), 3);
}

TEST_F(Type1EmbeddingTest, DamagedProgramsAreReported) {
  struct Case {
    const char* what;
    std::string program;
    // The /Length expected after the fault: the bytes already streamed before the damage was
    // found.
    long written;  // bytes the stream holds
  };
  const Case cases[] = {
      {"binary part split into two segments",
       Segment(1, "ab") + Segment(2, "cd") + Segment(2, "ef") + Segment(1, "g") + "\x80\x03", 4},
      {"segment longer than the limit",
       std::string("\x80\x01", 2) + Le32(kType1SegmentMax + 1) + "abc", 0},
      {"short segment", Segment(1, "abc").substr(0, 8), 0},
      {"a stray character in the hex part", "x\ncurrentfile eexec\n0A0G\n", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Reports is built inside the loop, so each case's codes are checked on their own.
    Reports reports;
    const std::int32_t handle = EmbeddedSlot("Damaged", c.program);
    pdfw_write_type1_font(ctx, handle);
    const std::string out = Output();
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
    EXPECT_EQ(LengthOf(out, "/Length"), c.written) << out;
    // Even a damaged program leaves the stream object closed.
    EXPECT_NE(out.find("endstream endobj "), std::string::npos);
  }
}

// Without its file, the font is written without a font-file reference.
TEST_F(Type1EmbeddingTest, MissingProgramFileLeavesNoDanglingReference) {
  // EmbeddedSlot writes an empty file here; the next line points the slot at a path that does not
  // exist.
  const std::int32_t handle = EmbeddedSlot("Gone", "");
  // The literal has static storage, so the pointer kept in the slot stays valid.
  testing::FontSlotRow(ctx, handle).fontFile = "/nonexistent/font.pfb";
  Reports reports;
  pdfw_write_type1_font(ctx, handle);
  const std::string out = Output();
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrIO});
  EXPECT_EQ(out.find("/FontFile"), std::string::npos);
  // Besides the IO report, no stream object is written at all, not even an empty one.
  EXPECT_EQ(out.find("stream"), std::string::npos);
}

}  // namespace
}  // namespace tv
