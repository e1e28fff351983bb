/*
 * Tests the Type 1 program parser on hand-built inputs: joining PFB segments, finding FontName,
 * StandardEncoding and explicit encoding blocks, FontMatrix parsing, line ends, and the limits on
 * header passes and encoding lines. Segment and Join build PFB input byte by byte. Parsed owns the
 * program bytes beside the parser loaded from them, so every accessor runs while the bytes are
 * alive. Name and Code turn null results into marker strings, so comparisons are made by text.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/fonts/files/FontFileTables.h"
#include "engine/fonts/files/Type1FontFile.h"

namespace tv {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A PFB segment.
Bytes Segment(int type, const Bytes& data, std::uint32_t claimed = 0xFFFFFFFF) {
  // A claimed length replaces the real data size in the header, so a segment can announce more
  // bytes than it holds; the default 0xFFFFFFFF means the real size.
  const std::uint32_t length =
      claimed == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : claimed;
  // The header is the 0x80 marker, the segment type, and the length as four little-endian bytes.
  Bytes out{0x80,
            static_cast<std::uint8_t>(type),
            static_cast<std::uint8_t>(length),
            static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 24)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Keeps the program alive beside its parser.
struct Parsed {
  // bytes is declared before font, so it is built before Load runs and destroyed after the parser.
  Bytes bytes;
  std::unique_ptr<Type1FontFile> font;
  explicit Parsed(Bytes program) : bytes(std::move(program)) {
    font = Type1FontFile::Load(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
  std::string Name() { return font->GetName() ? font->GetName() : "<null>"; }
  std::string Code(int code) {
    // Code indexes the 256-entry table without a range check, so callers pass codes from 0 to 255.
    const char* const* encoding = font->GetEncoding();
    if (!encoding) return "<no encoding>";
    return encoding[code] ? encoding[code] : "<null>";
  }
  const Bytes Contents() const { return Bytes(font->Data(), font->Data() + font->Length()); }
};

TEST(Type1FontFileTest, PfbSegmentsAreJoined) {
  const Bytes ascii = Text("%!FontType1-1.0: Test\n/FontName /Test def\n");
  const Bytes binary = {0x00, 0x80, 0xFF, 0x0D, 0x0A};
  const Bytes tail = Text("cleartomark\n");
  // The type 1 and type 2 segments are joined without their headers, and the type 3 segment ends
  // the walk.
  Parsed joined(Join({Segment(1, ascii), Segment(2, binary), Segment(1, tail), Segment(3, {})}));
  EXPECT_EQ(joined.Contents(), Join({ascii, binary, tail}));
  EXPECT_EQ(joined.Name(), "Test");

  // A segment that claims more than remains ends the walk before it.
  Parsed cut(Join({Segment(1, ascii), Segment(2, binary, 1000)}));
  EXPECT_EQ(cut.Contents(), ascii);
  // So does a length from 2^31 on.
  Parsed huge(Join({Segment(1, ascii), Segment(2, binary, 0x80000001)}));
  EXPECT_EQ(huge.Contents(), ascii);

  // A lone end segment gives an empty program, with no name and no encoding.
  Parsed endOnly(Segment(3, {}));
  EXPECT_EQ(endOnly.font->Length(), 0);
  EXPECT_EQ(endOnly.font->GetName(), nullptr);
  EXPECT_EQ(endOnly.font->GetEncoding(), nullptr);
}

TEST(Type1FontFileTest, FontNames) {
  struct Row {
    const char* program;
    const char* name;
  };
  // FontName must start a line and be followed by a slash name, possibly on the next line.
  // Matching is case-sensitive, a CR ends the name, and the first match wins.
  const Row rows[] = {
      {"/FontName /Helvetica-Bold def\n", "Helvetica-Bold"},
      {"%!\n/FontName\n/Foo def\n", "Foo"},       // the name on the next line
      {"  /FontName /Indented def\n", "<null>"},  // not at the line's start
      {"/FontName (NoSlash) def\n", "<null>"},
      {"/FontName /\n", "<null>"},       // nothing after the slash
      {"/FontNameX /Odd def\n", "Odd"},  // the keyword is a prefix test
      {"/fontname /Lower def\n", "<null>"},
      {"/FontName /Cr\r/FontName /Second\r", "Cr"},
  };
  for (const Row& row : rows) {
    Parsed parsed(Text(row.program));
    EXPECT_EQ(parsed.Name(), row.name) << row.program;
  }
}

TEST(Type1FontFileTest, StandardEncodingIsTheSharedTable) {
  Parsed parsed(Text("/FontName /A def\n/Encoding StandardEncoding def\n"));
  EXPECT_EQ(parsed.font->GetEncoding(), Type1StandardEncoding);
  // Destroying the parser leaves the shared table unchanged.
  parsed.font.reset();
  EXPECT_STREQ(Type1StandardEncoding[32], "space");  // left intact

  Parsed none(Text("/FontName /A def\nreadonly def\n"));
  EXPECT_EQ(none.font->GetEncoding(), nullptr);
}

TEST(Type1FontFileTest, ExplicitEncodingBlock) {
  Parsed parsed(
      Text("/FontName /Enc def\n"
           "/Encoding 256 array\n"
           "0 1 255 {1 index exch /.notdef put} for\n"
           "dup 32 /space put\n"
           "dup 8#101 /A put\n"
           "\tdup 66 /B put dup 67 /C put\n"
           "dup 300 /x put\n"
           "dup 68 /D\n"  // no put: the name is stored all the same
           "dup 69 /E\r\n"
           "dup 32 /space2 put\n"  // a later entry replaces an earlier one
           "def\n"                 // a line holding only def does not end the block
           "dup 70 /F put\n"
           "readonly def\n"
           "dup 71 /G put\n"));
  // Trace: 8#101 is octal 65, code 300 is out of range and ignored, and the for-loop line stores
  // nothing, so code 0 stays null.
  EXPECT_EQ(parsed.Name(), "Enc");
  EXPECT_EQ(parsed.Code(32), "space2");
  EXPECT_EQ(parsed.Code(65), "A");
  EXPECT_EQ(parsed.Code(66), "B");
  EXPECT_EQ(parsed.Code(67), "C");
  EXPECT_EQ(parsed.Code(68), "D");
  EXPECT_EQ(parsed.Code(69), "E");  // a name ends at the line end
  EXPECT_EQ(parsed.Code(70), "F");
  EXPECT_EQ(parsed.Code(71), "<null>");  // after readonly def
  EXPECT_EQ(parsed.Code(0), "<null>");
  EXPECT_NE(parsed.font->GetEncoding(), Type1StandardEncoding);
}

TEST(Type1FontFileTest, LongCodesSaturateAndAreSkipped) {
  // Both long codes saturate and fall out of range, so counting over all 256 codes finds only A.
  Parsed parsed(
      Text("/Encoding 256 array\ndup 99999999999999999999 /x put\n"
           "dup 8#777777777777777777777 /y put\ndup 65 /A put\nreadonly def\n"));
  EXPECT_EQ(parsed.Code(65), "A");
  int named = 0;
  for (int code = 0; code < 256; ++code) named += parsed.Code(code) != "<null>";
  EXPECT_EQ(named, 1);
}

TEST(Type1FontFileTest, LineEnds) {
  // CR, LF and CR LF end lines; LF CR is two line ends.
  for (const char* end : {"\r", "\n", "\r\n", "\n\r"}) {
    const std::string e = end;
    Parsed parsed(Text("%!FontType1" + e + "/FontName /Ends def" + e + "/Encoding 256 array" + e +
                       "dup 65 /A put" + e + "readonly def" + e));
    EXPECT_EQ(parsed.Name(), "Ends");
    EXPECT_EQ(parsed.Code(65), "A");
  }
}

TEST(Type1FontFileTest, FontMatrix) {
  // The matrix reader accepts an exponent and a leading dot.
  Parsed parsed(
      Text("/FontMatrix [0.0005 0 0.25 0.0005 -1.5e1 .5] readonly def\n/FontName /M def\n"));
  EXPECT_EQ(parsed.font->GetFontMatrix(),
            (std::array<double, 6>{0.0005, 0, 0.25, 0.0005, -15, 0.5}));
  EXPECT_EQ(parsed.Name(), "M");

  // Only the leading 2 is read; the other entries keep the default {0.001, 0, 0, 0.001, 0, 0}.
  // Without a closing bracket, the whole default is kept.
  Parsed few(Text("/FontMatrix [2 x] def\n"));
  EXPECT_EQ(few.font->GetFontMatrix(), (std::array<double, 6>{2, 0, 0, 0.001, 0, 0}));
  Parsed unclosed(Text("/FontMatrix [2 0 0 2 0 0 def\n"));
  EXPECT_EQ(unclosed.font->GetFontMatrix(), (std::array<double, 6>{0.001, 0, 0, 0.001, 0, 0}));

  // Under a decimal-comma locale, 1.5 must still parse as 1.5. The locale is restored before the
  // check, so a failure does not leave it changed.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "scripts/install-deps.sh generates de_DE.UTF-8";
  Parsed comma(Text("/FontMatrix [1.5 0 0 1.5 0 0] def\n"));
  const std::array<double, 6> matrix = comma.font->GetFontMatrix();
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(matrix[0], 1.5);
}

TEST(Type1FontFileTest, TheScanStopsAfterAHundredPasses) {
  const auto program = [](int fillerLines) {
    std::string text;
    for (int i = 0; i < fillerLines; ++i) text += "% filler\n";
    return Text(text + "/FontName /Late def\n");
  };
  // Each line costs one pass: kMaxHeaderPasses - 1 filler lines still leave a pass for the
  // FontName line, and one more filler line does not.
  Parsed reached(program(Type1FontFile::kMaxHeaderPasses - 1));
  EXPECT_EQ(reached.Name(), "Late");
  Parsed missed(program(Type1FontFile::kMaxHeaderPasses));
  EXPECT_EQ(missed.Name(), "<null>");

  // The StandardEncoding and FontMatrix lines take two passes each.
  std::string text;
  // Trace: kMaxHeaderPasses - 4 filler lines, then two passes for Encoding and two for FontMatrix,
  // use up every pass, so the FontName line is never read.
  for (int i = 0; i < Type1FontFile::kMaxHeaderPasses - 4; ++i) text += "%\n";
  Parsed twoPasses(Text(
      text + "/Encoding StandardEncoding def\n/FontMatrix [1 0 0 1 0 0] def\n/FontName /X def\n"));
  EXPECT_EQ(twoPasses.font->GetEncoding(), Type1StandardEncoding);
  EXPECT_EQ(twoPasses.font->GetFontMatrix()[0], 1);
  EXPECT_EQ(twoPasses.Name(), "<null>");
}

TEST(Type1FontFileTest, AnEncodingBlockReadsAtMostThreeHundredLines) {
  const auto program = [](int lines) {
    std::string text = "/Encoding 256 array\n";
    for (int i = 0; i < lines; ++i) text += "% filler\n";
    return Text(text + "dup 65 /A put\nreadonly def\n");
  };
  // The A line is accepted when it is the kMaxEncodingLines-th line after the array line, and
  // missed when it comes one line later.
  Parsed within(program(Type1FontFile::kMaxEncodingLines - 1));
  EXPECT_EQ(within.Code(65), "A");
  Parsed beyond(program(Type1FontFile::kMaxEncodingLines));
  EXPECT_EQ(beyond.Code(65), "<null>");
}

TEST(Type1FontFileTest, ThePfaIsReadInPlaceUntilTheFirstAccessor) {
  Bytes bytes = Text("/FontName /InPlace def\n/Encoding 256 array\ndup 65 /A put\nreadonly def\n");
  const auto font = Type1FontFile::Load(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  // Load keeps the caller's buffer instead of a copy, so the first accessor reads the program in
  // place and later calls use the parser's own copies.
  EXPECT_EQ(font->Data(), bytes.data());
  ASSERT_STREQ(font->GetName(), "InPlace");
  bytes.assign(bytes.size(), 'z');  // the results are the parser's own
  EXPECT_STREQ(font->GetName(), "InPlace");
  EXPECT_STREQ(font->GetEncoding()[65], "A");
}

}  // namespace
}  // namespace tv
