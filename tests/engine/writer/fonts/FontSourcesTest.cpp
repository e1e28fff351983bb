// The sources pdfw_load_font tries after the templates: AFM and PFM files,
// installed faces and font programs of the resource file, in their order;
// encodings of the resource file; what embedding needs.
#include <string>
#include <vector>

#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceFile.h"
#include "engine/writer/fonts/WriterFontTable.h"
#include "tests/engine/writer/WriterTestSupport.h"
#include "tests/support/SfntBuilder.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFontConfig.h"

namespace tv {
namespace {

using testing::BuildTestFace;
using testing::TestFace;
using testing::WriterFixture;

const std::string kAfm =
    "StartFontMetrics 4.1\nFontName Stagey\nEncodingScheme AdobeStandardEncoding\n"
    "StartCharMetrics 2\nC 32 ; WX 250 ; N space ;\nC 65 ; WX 640 ; N A ;\nEndCharMetrics\n"
    "EndFontMetrics\n";

// A PFM file of the font "Stagey": Windows ANSI, 'A' 650 wide.
std::string Pfm() {
  std::string bytes(199, '\0');
  bytes[0] = 0;
  bytes[1] = 1;  // version 0x0100
  bytes[83] = static_cast<char>(400 & 0xFF);
  bytes[84] = static_cast<char>(400 >> 8);
  bytes[95] = bytes[96] = 'A';
  bytes += std::string("PostScript") + '\0';
  bytes[139] = static_cast<char>(bytes.size());
  bytes += std::string("Stagey") + '\0';
  bytes[123] = static_cast<char>(bytes.size());
  bytes += std::string("\x8A\x02", 2);  // 650
  return bytes;
}

class FontSourcesTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
    afm = folder.Write("stagey.afm", kAfm);
    pfm = folder.Write("stagey.pfm", Pfm());
    TestFace face;
    face.fullName = "Stagey Outline";
    face.postScriptName = "Stagey-Outline";
    outline = folder.Write("stagey.ttf", BuildTestFace(face));
  }
  // The resource file with these lines after its header.
  void UseResources(const std::string& lines) {
    pdfw_resource_lists(ctx) = FontResourceLists{};
    pdfw_resource_lists(ctx).fileName = folder.Write("fonts.upr", "Resources\n.\n" + lines);
  }
  const WriterFontSlot& Slot(std::int32_t handle) {
    return pdfw_font_table(ctx).slots[static_cast<std::size_t>(handle)];
  }

  TempFolder folder;
  std::string afm;
  std::string pfm;
  std::string outline;
};

// AFM before PFM before the font program, whether the file was read before
// the request or by it.
TEST_F(FontSourcesTest, MetricsFilesComeBeforeTheFontProgram) {
  struct Case {
    const char* what;
    bool afm;
    bool pfm;
    bool outline;
    int widthOfA;  // 0: not loaded
  };
  const Case cases[] = {
      {"all three", true, true, true, 640},
      {"PFM and program", false, true, true, 650},
      {"the program alone", false, false, true, 600},
      {"nothing", false, false, false, 0},
  };
  for (const bool readFirst : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (readFirst ? ", file read first" : ""));
      std::string lines;
      if (c.afm) lines += "FontAFM\nStagey==" + afm + "\n.\n";
      if (c.pfm) lines += "FontPFM\nStagey==" + pfm + "\n.\n";
      if (c.outline) lines += "FontOutline\nStagey==" + outline + "\n.\n";
      UseResources(lines);
      if (readFirst) pdfw_read_resource_file(ctx);
      const std::int32_t handle = pdfw_load_font(ctx, "Stagey", "host", 0);
      if (c.widthOfA == 0) {
        EXPECT_EQ(handle, -1);
        continue;
      }
      ASSERT_GE(handle, 0);
      EXPECT_EQ(Slot(handle).widths['A'], c.widthOfA);
      EXPECT_EQ(Slot(handle).fontFile, nullptr);
      pdfw_end_document(ctx);
      pdfw_set_scope(ctx, kScopeObject);
      OpenInMemory();
    }
  }
}

// A metrics file that fails its read gives way to the next source.
TEST_F(FontSourcesTest, AFailingSourceGivesWayToTheNext) {
  const std::string broken = folder.Write("broken.afm", "StartFontMetrics 4.1\n");
  UseResources("FontAFM\nStagey==" + broken + "\n.\nFontPFM\nStagey==" + pfm + "\n.\n");
  const std::int32_t handle = pdfw_load_font(ctx, "Stagey", "host", 0);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Slot(handle).widths['A'], 650);
  EXPECT_TRUE(Slot(handle).charMetrics.empty());
}

// Templates and installed faces never open the resource file.
TEST_F(FontSourcesTest, TemplatesAndInstalledFacesLeaveTheResourceFileUnread) {
  UseResources("FontAFM\nhelvetica==" + afm + "\nCourier==" + afm + "\n.\n");
  ASSERT_GE(pdfw_load_font(ctx, "Courier", "host", 0), 0);
  ASSERT_GE(pdfw_load_font(ctx, "Symbol", "host", 0), 0);
  const std::int32_t installed = pdfw_load_font(ctx, "helvetica", "host", 0);
  ASSERT_GE(installed, 0);
  EXPECT_EQ(Slot(installed).kind, kFontKindOpenTypeCff);  // Nimbus Sans
  EXPECT_FALSE(pdfw_resource_lists(ctx).fileRead);
}

// A base-14 name spelled otherwise misses its template and finds the
// installed face an alias gives it, with the encoding asked for.
TEST_F(FontSourcesTest, ABase14NameInAnotherCaseFindsAnInstalledFace) {
  const std::int32_t handle = pdfw_load_font(ctx, "helvetica", "host", 0);
  ASSERT_GE(handle, 0);
  const WriterFontSlot& slot = Slot(handle);
  EXPECT_EQ(slot.name, "helvetica");
  EXPECT_EQ(slot.baseFont, "NimbusSans-Regular");
  EXPECT_EQ(slot.kind, kFontKindOpenTypeCff);
  EXPECT_EQ(slot.encoding, 0);
  EXPECT_EQ(slot.widths['A'], 667);
  EXPECT_EQ(slot.widths[0x80], 556);  // Euro
  EXPECT_GT(slot.cffLength, 0);
  EXPECT_EQ(pdfw_load_font(ctx, "helvetica", "host", 0), handle);
  // Embedded: the installed program, with no file to name.
  const std::int32_t embedded = pdfw_load_font(ctx, "HELVETICA", "host", 1);
  ASSERT_GE(embedded, 0);
  EXPECT_FALSE(Slot(embedded).fontData.empty());
  EXPECT_EQ(Slot(embedded).fontFile, nullptr);
  EXPECT_EQ(Slot(embedded).embed, 1);
}

// A font that a source loads under another name or encoding than the one
// asked for is found again by the request: one slot, however often asked.
TEST_F(FontSourcesTest, ASecondRequestFindsTheSlotOfTheFirst) {
  UseResources("FontOutline\nStagey==" + outline + "\n.\n");
  const std::int32_t outlineFont = pdfw_load_font(ctx, "Stagey", "host", 0);
  ASSERT_GE(outlineFont, 0);
  EXPECT_EQ(Slot(outlineFont).name, "Stagey Outline");
  EXPECT_EQ(pdfw_load_font(ctx, "Stagey", "host", 0), outlineFont);
  // Symbol asked for in winansi takes its own encoding.
  const std::int32_t symbol = pdfw_load_font(ctx, "Symbol", "host", 0);
  ASSERT_GE(symbol, 0);
  EXPECT_EQ(Slot(symbol).encoding, kFontEncodingBuiltin);
  for (int page = 0; page < 3; ++page) EXPECT_EQ(pdfw_load_font(ctx, "Symbol", "host", 0), symbol);
  EXPECT_EQ(pdfw_font_table(ctx).count, 2);
}

// Keywords that name no encoding are looked up under "Encoding", and the
// file found is loaded once.
TEST_F(FontSourcesTest, EncodingsOfTheResourceFile) {
  const std::string encoding = folder.Write("swap.enc", "B 65\nA 66\n");
  const std::string bad = folder.Write("bad.enc", "A 300\n");
  UseResources("Encoding\nswap==" + encoding + "\nbad==" + bad + "\n.\nFontAFM\nStagey==" + afm +
               "\n.\n");
  const std::int32_t handle = pdfw_load_font(ctx, "Stagey", "swap", 0);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Slot(handle).encoding, 3);
  EXPECT_EQ(Slot(handle).widths[66], 640);  // "A" is at 66 in this encoding
  EXPECT_EQ(Slot(handle).widths[65], 250);
  EXPECT_EQ(pdfw_load_font(ctx, "Stagey", "swap", 0), handle);
  EXPECT_EQ(pdfw_encoding_at(ctx, 4), nullptr);
  Reports reports;
  EXPECT_EQ(pdfw_load_font(ctx, "Stagey", "latin9", 0), -1);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrNesting});
  EXPECT_EQ(pdfw_load_font(ctx, "Stagey", "bad", 0), -1);
  EXPECT_EQ(pdfw_encoding_at(ctx, 4), nullptr);
}

// Embedding needs a program: the one read with the font, or the resource
// file's program of the name for fonts known by their metrics.
TEST_F(FontSourcesTest, WhatEmbeddingNeeds) {
  UseResources("FontAFM\nStagey==" + afm + "\n.\n");
  EXPECT_EQ(pdfw_load_font(ctx, "Stagey", "host", 1), -1);
  UseResources("FontAFM\nStagey==" + afm + "\n.\nFontOutline\nStagey==" +
               std::string(testing::kNimbusSansPfb) + "\nOutline==" + outline + "\n.\n");
  const std::int32_t metrics = pdfw_load_font(ctx, "Stagey", "host", 1);
  ASSERT_GE(metrics, 0);
  EXPECT_EQ(Slot(metrics).kind, kFontKindType1);
  EXPECT_STREQ(Slot(metrics).fontFile, testing::kNimbusSansPfb);
  const std::int32_t program = pdfw_load_font(ctx, "Outline", "host", 1);
  ASSERT_GE(program, 0);
  EXPECT_EQ(Slot(program).kind, kFontKindTrueType);
  EXPECT_STREQ(Slot(program).fontFile, outline.c_str());
  EXPECT_FALSE(Slot(program).fontData.empty());
}

// A Multiple Master instance is looked up by its base name and keeps the
// whole name.
TEST_F(FontSourcesTest, AMultipleMasterInstanceTakesItsBaseFontsMetrics) {
  const std::string mm = folder.Write(
      "mm.afm",
      "StartFontMetrics 4.1\nFontName MinionMM\nFamilyName Minion MM\nStartCharMetrics 1\n"
      "C 65 ; WX 610 ; N A ;\nEndCharMetrics\nEndFontMetrics\n");
  UseResources("FontAFM\nMinionMM==" + mm + "\n.\n");
  const std::int32_t handle = pdfw_load_font(ctx, "MinionMM_367_400_12_", "host", 0);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(Slot(handle).name, "MinionMM_367_400_12_");
  EXPECT_EQ(Slot(handle).kind, kFontKindMultipleMaster);
  EXPECT_EQ(Slot(handle).widths['A'], 610);
}

}  // namespace
}  // namespace tv
