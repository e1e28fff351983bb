// The font table and font loading: templates, CID fonts, the installed-font
// fallback, handles and table growth.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/tables/BuiltinEncodingTables.h"
#include "engine/tables/StandardFontTable.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontTemplates.h"
#include "engine/writer/fonts/WriterEncoding.h"
#include "tests/engine/writer/ContentTestSupport.h"

namespace tv {
namespace {

using testing::WriterFixture;

class FontLoadingTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    OpenInMemory();
  }
  const WriterFontSlot& Slot(std::int32_t handle) {
    return pdfw_font_table(ctx).slots[static_cast<std::size_t>(handle)];
  }
};

TEST_F(FontLoadingTest, ANewDocumentHasAnEmptyTableWithTheBuiltinEncodings) {
  EXPECT_EQ(pdfw_font_table(ctx).count, 0);
  EXPECT_EQ(pdfw_font_table(ctx).slots.size(), 16u);
  ASSERT_NE(pdfw_encoding_at(ctx, 0), nullptr);
  EXPECT_EQ(pdfw_encoding_at(ctx, 0)->keyword, "winansi");
  EXPECT_STREQ(pdfw_encoding_at(ctx, 0)->pdfName, "WinAnsiEncoding");
  EXPECT_EQ(pdfw_encoding_at(ctx, 1)->keyword, "macroman");
  EXPECT_EQ(pdfw_encoding_at(ctx, 3), nullptr);
}

// The writer's base-14 templates and the reader's standard-font table are
// made from the same font metrics apart: the writer must measure and
// describe each font as the reader does. Every code of the WinAnsi
// templates has the width the reader gives its glyph (codes without one
// take "space"); Symbol and ZapfDingbats agree on every code of the
// reader's encoding (their own AFM encodings name a few more). The boxes
// agree, so do the text fonts' ascent and descent, and a loaded font's flags follow from its
// metrics by the rules every loaded font goes through.
TEST_F(FontLoadingTest, TemplatesAgreeWithTheReadersStandardFonts) {
  for (const StandardFontTemplate& font : StandardFontTemplateData) {
    SCOPED_TRACE(font.name);
    std::int32_t index = 0;
    for (; index < kStandardFontCount; ++index) {
      if (std::string_view(StandardFontTable[index].name) == font.name) break;
    }
    ASSERT_LT(index, kStandardFontCount);
    const StandardFontRecord* reader = &StandardFontTable[index];
    const StandardFontWidthHash& widths = StandardFontWidths(index);
    const char* const* names = font.encoding == 0 ? WinAnsiEncodingTable : reader->builtinEncoding;
    std::uint16_t space = 0;
    ASSERT_TRUE(widths.Lookup("space", space));
    for (int code = 0; code < 256; ++code) {
      if (font.encoding != 0 && names[code] == nullptr) continue;
      std::uint16_t width = space;
      if (names[code] != nullptr) widths.Lookup(names[code], width);
      EXPECT_EQ(font.widths[code], width) << "code " << code;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(font.bbox[i], reader->bbox[i]) << "bbox " << i;
    if (font.encoding == 0) {  // Symbol and ZapfDingbats take the slot's defaults
      EXPECT_EQ(font.ascender, reader->ascent);
      EXPECT_EQ(font.descender, reader->descent);
    }

    const std::int32_t handle =
        pdfw_load_font(ctx, font.name, font.encoding == 0 ? "winansi" : "builtin", 0);
    ASSERT_GE(handle, 0);
    const WriterFontSlot& loaded = Slot(handle);
    EXPECT_EQ(loaded.fixedPitch != 0,
              std::all_of(std::begin(font.widths), std::end(font.widths),
                          [&](std::int16_t w) { return w == font.widths[0]; }));
    // The flags the rules give for what the slot holds.
    WriterFontSlot derived;
    derived.name = loaded.name;
    derived.encodingName = loaded.encodingName;
    derived.fixedPitch = loaded.fixedPitch;
    derived.italicAngle = loaded.italicAngle;
    derived.stemV = loaded.stemV;
    derived.kind = loaded.kind;
    pdfw_compute_font_flags(ctx, derived);
    EXPECT_EQ(loaded.flags, derived.flags);
    EXPECT_EQ((loaded.flags & kFontFlagItalic) != 0, font.italicAngle != 0);
    EXPECT_EQ((loaded.flags & kFontFlagFixedPitch) != 0, font.fixedPitch != 0);
  }
}

// Widths follow the template's encoding; codes without a glyph take "space".
TEST_F(FontLoadingTest, TemplateWidthsAreIndexedByTheEncodingsCodes) {
  const WriterFontSlot& helvetica = Slot(pdfw_load_font(ctx, "Helvetica", "host", 0));
  EXPECT_EQ(helvetica.widths['A'], 667);
  EXPECT_EQ(helvetica.widths[0], 278);     // no glyph: space
  EXPECT_EQ(helvetica.widths[0x80], 556);  // Euro
  EXPECT_EQ(helvetica.widths[0xA0], 278);  // space again
  EXPECT_EQ(helvetica.widths[0x27], 191);  // quotesingle
  const WriterFontSlot& times = Slot(pdfw_load_font(ctx, "Times-Roman", "host", 0));
  EXPECT_EQ(times.widths['a'], 444);
  const WriterFontSlot& symbol = Slot(pdfw_load_font(ctx, "Symbol", "builtin", 0));
  EXPECT_EQ(symbol.widths[0], 250);
  EXPECT_EQ(symbol.widths[0xA0], 750);  // Euro, a code of Symbol's own AFM encoding
  const WriterFontSlot& dingbats = Slot(pdfw_load_font(ctx, "ZapfDingbats", "builtin", 0));
  EXPECT_EQ(dingbats.widths[0], 278);
  EXPECT_EQ(dingbats.widths[128], 390);
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(Slot(pdfw_load_font(ctx, "Courier", "host", 0)).widths[code], 600);
}

TEST_F(FontLoadingTest, TheSameRequestGivesTheSameHandle) {
  const std::int32_t first = pdfw_load_font(ctx, "Helvetica", "host", 0);
  EXPECT_EQ(pdfw_load_font(ctx, "Helvetica", "winansi", 0), first);
  EXPECT_EQ(pdfw_load_font(ctx, "Helvetica", "host", 0), first);
  EXPECT_EQ(pdfw_font_table(ctx).count, 1);
  EXPECT_EQ(pdfw_last_object(ctx), Slot(first).objectNumber);
}

TEST_F(FontLoadingTest, RequestsThatNoStageServes) {
  struct Case {
    const char* what;
    const char* name;
    const char* keyword;
    std::int32_t embed;
  };
  // Courier has no installed face in the tests' fonts: the templates decide.
  const Case cases[] = {
      {"the template is winansi, not the font's own", "Courier", "builtin", 0},
      {"the template is spelled with capitals", "courier", "host", 0},
      {"no encoding and no CMap of that name", "Helvetica", "latin9", 0},
      {"templates have no program to embed", "Courier", "host", 1},
      {"a Multiple Master instance is not embedded", "MinionMM_367_400_12_", "host", 1},
      {"embed flag out of range", "Helvetica", "host", 2},
      {"empty name", "", "host", 0},
      {"missing keyword", "Helvetica", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pdfw_load_font(ctx, c.name, c.keyword, c.embed), -1);
  }
  EXPECT_EQ(pdfw_font_table(ctx).count, 0);
  EXPECT_EQ(pdfw_load_font(nullptr, "Helvetica", "host", 0), -1);
}

TEST_F(FontLoadingTest, AFailedLoadLeavesTheCountAndTheNextLoadTakesTheIndex) {
  ASSERT_EQ(pdfw_load_font(ctx, "Courier", "host", 0), 0);
  Reports reports;
  EXPECT_EQ(pdfw_load_font(ctx, "NoSuchFont", "host", 0), -1);
  // No resource file: its three categories are missing, then the font.
  EXPECT_EQ(reports.codes, (std::vector<int>{kWriterErrInternal, kWriterErrInternal,
                                             kWriterErrInternal, kWriterErrNesting}));
  EXPECT_EQ(pdfw_font_table(ctx).count, 1);
  EXPECT_EQ(pdfw_load_font(ctx, "Times-Bold", "host", 0), 1);
  EXPECT_EQ(Slot(1).name, "Times-Bold");
}

// Symbol asked for with "host" misses its template (whose encoding is the
// font's own) and reaches the installed-font stage, which gives the template.
TEST_F(FontLoadingTest, SymbolAndDingbatsAsInstalledFontsFallBackToTheTemplates) {
  const std::int32_t symbol = pdfw_load_font(ctx, "Symbol", "host", 0);
  ASSERT_GE(symbol, 0);
  EXPECT_EQ(Slot(symbol).encoding, kFontEncodingBuiltin);
  EXPECT_EQ(Slot(symbol).widths[0xA0], 750);
  const std::int32_t dingbats = pdfw_load_host_font(ctx, "zapfdingbats", 0);
  ASSERT_GE(dingbats, 0);
  EXPECT_EQ(Slot(dingbats).name, "ZapfDingbats");
  EXPECT_EQ(Slot(dingbats).flags, kDescriptorSymbolic);
  EXPECT_EQ(pdfw_load_host_font(ctx, "ZapfDingbats", 0), dingbats);
  EXPECT_EQ(pdfw_load_host_font(ctx, "Symbol", 1), symbol);  // a loaded face matches by name
  // A template has nothing to embed, and the tests' fonts hold no face of
  // that name: the face fontconfig matches best stands in.
  const std::int32_t embedded = pdfw_load_host_font(ctx, "SYMBOL", 1);
  ASSERT_GE(embedded, 0);
  EXPECT_EQ(Slot(embedded).name, "DejaVu Sans");
  EXPECT_EQ(pdfw_load_host_font(ctx, "", 0), -1);
  EXPECT_EQ(pdfw_load_host_font(nullptr, "Symbol", 0), -1);
}

TEST_F(FontLoadingTest, SeventeenthFontDoublesTheTableAndKeepsHandles) {
  const char* const cmaps[] = {"UniJIS-UCS2-H", "UniJIS-UCS2-V", "90ms-RKSJ-H"};
  std::vector<std::int32_t> handles;
  for (const StandardFontTemplate& row : StandardFontTemplateData) {
    handles.push_back(pdfw_load_font(ctx, row.name, row.encoding == 0 ? "host" : "builtin", 0));
  }
  for (const char* cmap : cmaps) handles.push_back(pdfw_load_font(ctx, "HeiseiMin-W3", cmap, 0));
  ASSERT_EQ(pdfw_font_table(ctx).count, 17);
  EXPECT_EQ(pdfw_font_table(ctx).slots.size(), 32u);
  for (std::int32_t i = 0; i < 17; ++i) EXPECT_EQ(handles[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(Slot(0).name, "Courier-Bold");
  EXPECT_EQ(Slot(13).name, "ZapfDingbats");
  EXPECT_EQ(Slot(16).encodingName, "90ms-RKSJ-H");
}

TEST_F(FontLoadingTest, ASecondDocumentStartsWithAnEmptyTable) {
  ASSERT_EQ(pdfw_load_font(ctx, "Courier", "host", 0), 0);
  ASSERT_EQ(pdfw_load_font(ctx, "Helvetica", "host", 0), 1);
  pdfw_end_document(ctx);
  pdfw_set_scope(ctx, kScopeObject);
  EXPECT_TRUE(pdfw_font_table(ctx).slots.empty());
  // A handle of the ended document is refused, not read from freed slots.
  Reports reports;
  EXPECT_EQ(pdfw_font_slot(ctx, 1), nullptr);
  EXPECT_EQ(reports.codes, std::vector<int>{kWriterErrArgument});
  OpenInMemory();
  EXPECT_EQ(pdfw_font_table(ctx).count, 0);
  EXPECT_EQ(pdfw_load_font(ctx, "Helvetica", "host", 0), 0);
}

TEST_F(FontLoadingTest, CidFontsWithPredefinedCMaps) {
  struct Case {
    const char* what;
    const char* name;
    const char* cmap;
    std::int32_t version;
    std::int32_t collection;  // -1: refused
    bool mismatchReported;
  };
  const Case cases[] = {
      {"Japanese font, Japanese CMap", "HeiseiMin-W3", "UniJIS-UCS2-H", 14, 2, false},
      {"template names compare without case", "heiseikakugo-w5", "90ms-RKSJ-H", 14, 2, false},
      {"a Chinese CMap on a Japanese font keeps Japan1", "HeiseiMin-W3", "UniGB-UCS2-H", 14, 2,
       true},
      {"Identity fits any font", "MSung-Light", "Identity-H", 14, 1, false},
      {"a font outside the templates gets the GB1 default", "MyFont", "UniKS-UCS2-H", 14, 0, true},
      {"a CMap of PDF 1.4 at compatibility 1.3", "STSong-Light", "GBKp-EUC-H", 13, -1, false},
      {"CMap names compare exactly", "HeiseiMin-W3", "unijis-ucs2-h", 14, -1, false},
      {"a PDF 1.2 document refuses CID fonts", "HeiseiMin-W3", "90ms-RKSJ-H", 12, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteAtPdfLevel(ctx, c.version);
    Reports reports;
    const std::int32_t handle = pdfw_load_font(ctx, c.name, c.cmap, 0);
    if (c.collection < 0) {
      EXPECT_EQ(handle, -1);
      continue;
    }
    ASSERT_GE(handle, 0);
    const WriterFontSlot& slot = Slot(handle);
    EXPECT_EQ(slot.kind, kFontKindCid);
    EXPECT_EQ(slot.encoding, kFontEncodingCid);
    EXPECT_EQ(slot.collection, c.collection);
    EXPECT_EQ(slot.name, c.name);
    EXPECT_EQ(slot.encodingName, c.cmap);
    EXPECT_EQ(slot.fixedPitch, 1);
    EXPECT_EQ(slot.widths[65], 0);
    EXPECT_EQ(reports.codes.size(), c.mismatchReported && c.collection != 0 ? 1u : 0u);
    EXPECT_EQ(pdfw_load_font(ctx, c.name, c.cmap, 0), handle);
  }
}

// At compatibility 1.2 the slot is counted before the load is refused, so
// it is written with the document all the same.
TEST_F(FontLoadingTest, CidRefusalAtPdf12StillCountsTheSlot) {
  testing::WriteAtPdfLevel(ctx, 12);
  EXPECT_EQ(pdfw_load_font(ctx, "HeiseiMin-W3", "90ms-RKSJ-H", 0), -1);
  EXPECT_EQ(pdfw_font_table(ctx).count, 1);
}

TEST_F(FontLoadingTest, DefaultCidSlotHasTheMetricsOfSTSong) {
  const WriterFontSlot& slot = Slot(pdfw_load_font(ctx, "Unknown", "UniGB-UCS2-H", 0));
  EXPECT_EQ(slot.flags, 4u);
  EXPECT_EQ(slot.bbox, (std::array<float, 4>{-250, -143, 600, 857}));
  EXPECT_EQ(slot.capHeight, 857);
  EXPECT_EQ(slot.xHeight, 599);
  EXPECT_EQ(slot.stemV, 91);
  EXPECT_EQ(slot.stemH, 91);
}

TEST_F(FontLoadingTest, FlagRules) {
  struct Case {
    const char* name;
    const char* encodingName;
    std::int32_t fixedPitch;
    float italic;
    std::int32_t stemV;
    std::int32_t kind;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"MinionBoldSC", "AdobeStandardEncoding", 0, 0, 80, 0, 0x20 | 0x20000 | 0x40000},
      {"MinionCaps", "FontSpecific", 1, -10, 80, 0, 0x1 | 0x4 | 0x40 | 0x20000},
      {"Heavy", "AdobeStandardEncoding", 0, 0, 136, 2, 0x20 | 0x40000},
      {"C", "AdobeStandardEncoding", 0, 0, 0, 3, 0x20},  // "C" is too short to end in "SC"
      {"SC", "FontSpecific", 0, 0, 0, 0, 0x4 | 0x20000},
      {"Bold", "AdobeStandardEncoding", 0, 0, 0, kFontKindCid, 0},  // CID fonts are left alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterFontSlot slot;
    slot.name = c.name;
    slot.encodingName = c.encodingName;
    slot.fixedPitch = c.fixedPitch;
    slot.italicAngle = c.italic;
    slot.stemV = c.stemV;
    slot.kind = c.kind;
    pdfw_compute_font_flags(ctx, slot);
    EXPECT_EQ(slot.flags, c.flags);
  }
}

TEST_F(FontLoadingTest, SlotDefaultsAndHandleChecks) {
  WriterFontSlot slot;
  slot.widths[3] = 9;
  pdfw_init_font_slot(ctx, slot);
  EXPECT_EQ(slot.encoding, kFontEncodingBuiltin);
  EXPECT_EQ(slot.ascender, 800);
  EXPECT_EQ(slot.descender, -200);
  EXPECT_EQ(slot.capHeight, 700);
  EXPECT_EQ(slot.bbox, (std::array<float, 4>{-50, -200, 1000, 900}));
  EXPECT_EQ(slot.collection, kCollectionNone);
  EXPECT_EQ(slot.widths[3], 9);  // left to the loader

  Reports reports;
  EXPECT_EQ(pdfw_font_slot(ctx, 0), nullptr);
  EXPECT_EQ(pdfw_check_font_selected(ctx, -1), -1);
  EXPECT_EQ(pdfw_load_font(ctx, "Courier", "host", 0), 0);
  EXPECT_NE(pdfw_font_slot(ctx, 0), nullptr);
  EXPECT_EQ(pdfw_font_slot(ctx, 1), nullptr);
  EXPECT_EQ(pdfw_check_font_selected(ctx, 0), 0);
  EXPECT_EQ(reports.codes,
            (std::vector<int>{kWriterErrArgument, kWriterErrNesting, kWriterErrArgument}));
}

}  // namespace
}  // namespace tv
