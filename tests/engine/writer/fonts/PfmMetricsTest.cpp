// PFM files read into slots, built field by field for each rule.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/writer/fonts/PfmMetrics.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/engine/writer/fonts/FontTestSupport.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

using testing::WriterFixture;

// The fields of a PFM file that the reader looks at.
struct PfmFields {
  // The defaults describe an ANSI font of version 0x0100 whose three widths cover codes 32 to 34.
  // Each test changes only the fields its rule needs, and BuildPfm stores every field at a fixed
  // byte offset.
  std::uint16_t version = 0x0100;
  std::uint16_t ascent = 718;
  std::uint8_t italic = 0;
  std::uint16_t weight = 400;
  std::uint8_t charSet = 0;
  std::uint8_t pitchAndFamily = 0x21;  // variable pitch, swiss
  std::uint16_t maxWidth = 1000;
  std::uint8_t firstChar = 32;
  std::uint8_t lastChar = 34;
  // There is one width per code from firstChar to lastChar. BuildPfm writes as many widths as the
  // vector holds, so a test can make the count disagree with the range.
  std::vector<std::uint16_t> widths{278, 355, 556};
  std::string fontName = "Test-Font";
  std::int16_t capHeight = 700;
  std::int16_t xHeight = 500;
  // This is written as a positive depth; the slot's descender and bbox bottom come out negated, as
  // -210.
  std::int16_t lowerDescent = 210;
  // The slant is in tenths of a degree: -120 becomes an italic angle of -12 when the italic byte
  // is set, and the angle is 0 otherwise.
  std::int16_t slant = -120;
  // The offset is positive below the baseline, so the slot's underline position is -100.
  std::int16_t underlineOffset = 100;
  std::int16_t underlineWidth = 50;
  // RefusedFiles shows that a device name of "PCL" is refused.
  std::string device = "PostScript";
};

// The file: header, extension, extended text metrics, device name, font
// name and width table, in that order.
std::string BuildPfm(const PfmFields& f) {
  // The fixed part is 199 zero bytes. Fields not set below stay zero, and the device name begins
  // right after the fixed part, at 199.
  std::string bytes(199, '\0');
  // This is a little-endian 16-bit store; bits above 0xFFFF are dropped.
  const auto put16 = [&](std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    put16(at, value & 0xFFFF);
    put16(at + 2, value >> 16);
  };
  put16(0, f.version);
  put16(74, f.ascent);
  bytes[80] = static_cast<char>(f.italic);
  put16(83, f.weight);
  bytes[85] = static_cast<char>(f.charSet);
  bytes[90] = static_cast<char>(f.pitchAndFamily);
  put16(93, f.maxWidth);
  bytes[95] = static_cast<char>(f.firstChar);
  bytes[96] = static_cast<char>(f.lastChar);
  // Signed metrics go through uint16 so that negatives keep their two's-complement bytes: a slant
  // of -120 is stored as 0xFF88.
  put16(161, static_cast<std::uint16_t>(f.capHeight));
  put16(163, static_cast<std::uint16_t>(f.xHeight));
  put16(167, static_cast<std::uint16_t>(f.lowerDescent));
  put16(169, static_cast<std::uint16_t>(f.slant));
  put16(179, static_cast<std::uint16_t>(f.underlineOffset));
  put16(181, static_cast<std::uint16_t>(f.underlineWidth));
  // Each text ends in a zero byte, which is the terminator RefusedFiles strips to make a name
  // without its end.
  bytes += f.device + std::string(1, '\0');
  // This is written after the device name is appended, so the size is where the font name starts:
  // 199 + 11 = 210 with the default device. RefusedFiles overwrites the low byte of this offset.
  put32(139, static_cast<std::uint32_t>(bytes.size()));
  bytes += f.fontName + std::string(1, '\0');
  // In the same way, the size after the font name is where the width table starts, 220 by default,
  // and the file ends 6 bytes later at 226.
  put32(123, static_cast<std::uint32_t>(bytes.size()));
  for (const std::uint16_t width : f.widths) {
    bytes += static_cast<char>(width & 0xFF);
    bytes += static_cast<char>(width >> 8);
  }
  return bytes;
}

class PfmMetricsTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  // Each call writes a fresh file (f0.pfm, f1.pfm and so on) and loads it into slot row 0, so each
  // load replaces what the previous one left there. The result is 1 when the file is taken and 0
  // when it is refused.
  int Load(const std::string& bytes, std::int32_t encoding = 0, const char* name = "Test-Font") {
    const std::string path = folder.Write("f" + std::to_string(files++) + ".pfm", bytes);
    return pdfw_load_pfm_font(ctx, Slot(), name, encoding, path.c_str());
  }
  WriterFontSlot& Slot() { return testing::FontSlotRow(ctx, 0); }

  TempFolder folder;
  int files = 0;
};

TEST_F(PfmMetricsTest, AnAnsiFontFillsTheSlot) {
  PfmFields fields;
  // Family 1 in the high nibble is roman, which the slot records as the serif flag 0x2.
  fields.pitchAndFamily = 0x12;  // roman
  Reports reports;
  ASSERT_EQ(Load(BuildPfm(fields)), 1);
  EXPECT_TRUE(reports.codes.empty());
  const WriterFontSlot& slot = Slot();
  EXPECT_EQ(slot.name, "Test-Font");
  EXPECT_EQ(slot.kind, kFontKindType1);
  EXPECT_EQ(slot.encoding, 0);
  EXPECT_EQ(slot.encodingName, "AdobeStandardEncoding");
  EXPECT_EQ(slot.flags, 0x2u | kDescriptorNonsymbolic);  // Serif, then the flag rules
  // Weight 400 gives 87. FieldRules adds 0, 500 and 700 giving 50, 109 and 165, and all four fit
  // 50 + (weight / 65)² truncated.
  EXPECT_EQ(slot.stemV, 87);
  EXPECT_EQ(slot.stemH, 0);
  EXPECT_EQ(slot.italicAngle, 0);
  EXPECT_EQ(slot.fixedPitch, 0);
  EXPECT_EQ(slot.ascender, 718);
  EXPECT_EQ(slot.descender, -210);
  EXPECT_EQ(slot.capHeight, 700);
  EXPECT_EQ(slot.xHeight, 500);
  EXPECT_EQ(slot.underlinePosition, -100);
  EXPECT_EQ(slot.underlineThickness, 50);
  // The left edge, -200, comes from no field. The bottom is the negated descent, the right is the
  // maximum width and the top is the ascent.
  EXPECT_EQ(slot.bbox, (std::array<float, 4>{-200, -210, 1000, 718}));
  // Codes outside firstChar..lastChar take 250.
  EXPECT_EQ(slot.widths[31], 250);
  EXPECT_EQ(slot.widths[32], 278);
  EXPECT_EQ(slot.widths[34], 556);
  EXPECT_EQ(slot.widths[35], 250);
  EXPECT_TRUE(slot.charMetrics.empty());
}

TEST_F(PfmMetricsTest, FieldRules) {
  struct Case {
    const char* what;
    std::function<void(PfmFields&)> change;
    std::function<void(const WriterFontSlot&)> check;
  };
  // Each case starts from the defaults, changes one rule's fields and checks only what that rule
  // sets.
  const Case cases[] = {
      {"a decorative family is a symbol font", [](PfmFields& f) { f.pitchAndFamily = 0x52; },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.encoding, kFontEncodingBuiltin);
         EXPECT_EQ(s.encodingName, "FontSpecific");
         // The flags are symbolic alone; the nonsymbolic and family flags are gone.
         EXPECT_EQ(s.flags, kDescriptorSymbolic);
       }},
      {"the symbol character set", [](PfmFields& f) { f.charSet = 2; },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.encoding, kFontEncodingBuiltin); }},
      {"a script family", [](PfmFields& f) { f.pitchAndFamily = 0x41; },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.flags, 0x8u | kDescriptorNonsymbolic); }},
      {"weight 0", [](PfmFields& f) { f.weight = 0; },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 50); }},
      {"weight 500", [](PfmFields& f) { f.weight = 500; },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.stemV, 109); }},
      {"weight 700", [](PfmFields& f) { f.weight = 700; },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.stemV, 165);
         EXPECT_EQ(s.flags & kDescriptorForceBold, kDescriptorForceBold);
       }},
      {"italic: the slant in tenths of a degree", [](PfmFields& f) { f.italic = 1; },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.italicAngle, -12);
         EXPECT_EQ(s.flags & kDescriptorItalic, kDescriptorItalic);
       }},
      {"equal widths make a fixed pitch",
       [](PfmFields& f) {
         f.firstChar = 32;
         // 224 widths cover codes 32 through 255 exactly. Because all of them are equal the font
         // is fixed pitch, while codes 0 to 31 still take 250.
         f.lastChar = 255;
         f.widths.assign(224, 600);
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.fixedPitch, 1);
         EXPECT_EQ(s.widths[0], 250);
         EXPECT_EQ(s.widths[31], 250);
         EXPECT_EQ(s.widths[255], 600);
       }},
      {"one width is a fixed pitch too",
       [](PfmFields& f) {
         f.firstChar = f.lastChar = 65;
         f.widths = {640};
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.fixedPitch, 1);
         EXPECT_EQ(s.widths[65], 640);
       }},
      {"a last character below the first",
       [](PfmFields& f) {
         // With the last code below the first, the width table is empty and the file is still
         // read. Every code keeps 250, and the pitch is not fixed.
         f.firstChar = 66;
         f.lastChar = 65;
         f.widths.clear();
       },
       [](const WriterFontSlot& s) {
         EXPECT_EQ(s.fixedPitch, 0);
         EXPECT_EQ(s.widths[65], 250);
         EXPECT_EQ(s.widths[66], 250);
       }},
      {"version 2 and a longer device name",
       [](PfmFields& f) {
         f.version = 0x0200;
         // A longer device name moves where the font name and the widths start. The name still
         // comes out right because BuildPfm writes both offsets after the texts.
         f.device = "PostScript Printer";
       },
       [](const WriterFontSlot& s) { EXPECT_EQ(s.name, "Test-Font"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PfmFields fields;
    c.change(fields);
    // The test asks for encoding 0 only for character set 0 with a family below 0x50 (decorative),
    // and -1 otherwise, so the request agrees with what the file implies.
    const std::int32_t encoding = fields.charSet == 0 && fields.pitchAndFamily < 0x50 ? 0 : -1;
    ASSERT_EQ(Load(BuildPfm(fields), encoding), 1);
    c.check(Slot());
  }
}

TEST_F(PfmMetricsTest, RefusedFiles) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const auto built = [](const std::function<void(PfmFields&)>& change) {
    PfmFields fields;
    change(fields);
    return BuildPfm(fields);
  };
  // The default file is 226 bytes. Putting 0xF0 = 240 in the low byte of the font name offset
  // points past the end.
  std::string driverPastEnd = BuildPfm(PfmFields{});
  driverPastEnd[139] = static_cast<char>(0xF0);
  // With no widths, and lastChar 0 below firstChar 32, the font name is the last thing in the
  // file, so pop_back removes its terminating zero.
  std::string nameWithoutEnd = built([](PfmFields& f) {
    f.widths.clear();
    f.lastChar = 0;
  });
  nameWithoutEnd.pop_back();
  // Cutting one byte below removes the high byte of the last width.
  const std::string widthsPastEnd = BuildPfm(PfmFields{});
  const Case cases[] = {
      {"version 0x0300", built([](PfmFields& f) { f.version = 0x0300; })},
      {"another device", built([](PfmFields& f) { f.device = "PCL"; })},
      {"character set 128", built([](PfmFields& f) { f.charSet = 128; })},
      {"shorter than the fixed part", BuildPfm(PfmFields{}).substr(0, kPfmMinSize - 1)},
      {"a driver offset past the end", driverPastEnd},
      {"a font name without its end", nameWithoutEnd},
      {"the width table one byte past the end", widthsPastEnd.substr(0, widthsPastEnd.size() - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports reports;
    EXPECT_EQ(Load(c.bytes), 0);
    // Every refused file gets exactly one report, kWriterErrNesting, and leaves the slot's name
    // empty.
    EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
    EXPECT_EQ(Slot().name, "");
  }
  Reports reports;
  // A missing file fails with no report, unlike the refused files above.
  EXPECT_EQ(pdfw_load_pfm_font(ctx, Slot(), "X", 0, (folder / "missing.pfm").c_str()), 0);
  EXPECT_TRUE(reports.codes.empty());
  // A file over the limit is refused before it is read.
  const std::string large = folder.Write("large.pfm", BuildPfm(PfmFields{}));
  // resize_file pads the file with zero bytes. A file of exactly kPfmFileMax still loads, while
  // one byte more is refused.
  std::filesystem::resize_file(large, kPfmFileMax);
  EXPECT_EQ(pdfw_load_pfm_font(ctx, Slot(), "Test-Font", 0, large.c_str()), 1);
  std::filesystem::resize_file(large, kPfmFileMax + 1);
  EXPECT_EQ(pdfw_load_pfm_font(ctx, Slot(), "Test-Font", 0, large.c_str()), 0);
}

// A PFM font keeps its own encoding whatever is asked for; another name or
// another encoding is reported, and the load goes on.
TEST_F(PfmMetricsTest, RequestsThatDifferAreReported) {
  PfmFields symbol;
  symbol.charSet = 2;
  symbol.widths = {100, 200, 300};
  Reports reports;
  // Encoding 0 is asked for a symbol-set file. The slot stays builtin, the widths still load (code
  // 33 takes the second width, 200), and one kWriterErrRange is reported.
  ASSERT_EQ(Load(BuildPfm(symbol), 0), 1);
  EXPECT_EQ(Slot().encoding, kFontEncodingBuiltin);
  EXPECT_EQ(Slot().widths[33], 200);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrRange});
  reports.codes.clear();
  // A requested name that differs from the file's is reported in the same way, and the slot keeps
  // the file's name.
  ASSERT_EQ(Load(BuildPfm(PfmFields{}), 0, "Another"), 1);
  EXPECT_EQ(Slot().name, "Test-Font");
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrRange});
}

}  // namespace
}  // namespace tv
