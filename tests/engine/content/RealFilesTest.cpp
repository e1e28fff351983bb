// Every page of every PDF fixture runs through the interpreter into the
// recording target without a crash, with and without walking hidden
// content; the page-content fixture gives the same drawing in every layout
// qpdf writes it in, and what its pages are built to show.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/reader/EngineError.h"
#include "tests/engine/reader/OpenDocument.h"
#include "tests/support/PageOwner.h"
#include "tests/support/RecordingTarget.h"
#include "tests/support/WrittenPdf.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

struct PageRun {
  std::vector<std::string> lines;
  std::vector<std::string> messages;
};

// Every page's lines and reports; the document opened without a password,
// else with the owner password of the fixtures.
std::vector<PageRun> RunDocument(const std::string& relative, bool walkHidden) {
  std::vector<PageRun> pages;
  std::unique_ptr<PdfDocument> document = test::OpenFixture(relative);
  if (!document->Ok()) document = test::OpenFixture(relative, "owner");
  if (!document->Ok()) return pages;
  for (std::int32_t n = 1; n <= document->PageCount(); ++n) {
    PageRun& run = pages.emplace_back();
    const ScopedEngineErrorObserver observer(
        [&](const EngineErrorRecord& r) { run.messages.emplace_back(r.message); });
    test::RecordingTarget target;
    target.processesHiddenContent = walkHidden;
    test::RunPage(*document, n, target);
    run.lines = std::move(target.lines);
  }
  return pages;
}

TEST(RealFiles, EveryPageOfEveryFixtureRuns) {
  int documents = 0;
  int pages = 0;
  for (const char* folder : {"pdf", "qpdf", "encrypted"}) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(test::FixturePath(folder))) {
      if (entry.path().extension() == ".pdf") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      const std::string relative = std::string(folder) + "/" + file.filename().string();
      SCOPED_TRACE(relative);
      for (const bool walkHidden : {false, true}) {
        const std::vector<PageRun> runs = RunDocument(relative, walkHidden);
        if (!walkHidden) {
          documents += runs.empty() ? 0 : 1;
          pages += static_cast<int>(runs.size());
        }
        // Every run ends with the page's flush.
        for (const PageRun& run : runs) {
          if (!run.lines.empty()) {
            EXPECT_EQ(run.lines.back(), "Flush");
          }
        }
      }
    }
  }
  EXPECT_GT(documents, 40);
  EXPECT_GT(pages, 100);
}

// qpdf numbers the objects anew: image lines name their reference as "R".
std::vector<std::string> WithoutObjectNumbers(std::vector<std::string> lines) {
  static const std::regex kReference(" R [0-9]+ [0-9]+ ");
  for (std::string& line : lines) line = std::regex_replace(line, kReference, " R ");
  return lines;
}

TEST(RealFiles, ContentFixtureDrawsAlikeInEveryLayout) {
  const std::vector<PageRun> original = RunDocument("pdf/content-graphics.pdf", true);
  ASSERT_EQ(original.size(), 7u);
  for (const char* variant :
       {"qpdf/content-objstm.pdf", "qpdf/content-qdf.pdf", "qpdf/content-linearized.pdf"}) {
    const std::vector<PageRun> runs = RunDocument(variant, true);
    ASSERT_EQ(runs.size(), original.size()) << variant;
    for (std::size_t page = 0; page < runs.size(); ++page) {
      EXPECT_EQ(WithoutObjectNumbers(runs[page].lines), WithoutObjectNumbers(original[page].lines))
          << variant << " page " << page + 1;
      EXPECT_EQ(runs[page].messages, original[page].messages) << variant << " page " << page + 1;
    }
  }
}

int CountPrefix(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<int>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

int CountEqual(const std::vector<std::string>& lines, std::string_view text) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

TEST(RealFiles, ContentFixturePagesShowWhatTheyAreBuiltFor) {
  const std::vector<PageRun> skip = RunDocument("pdf/content-graphics.pdf", false);
  const std::vector<PageRun> walk = RunDocument("pdf/content-graphics.pdf", true);
  ASSERT_EQ(skip.size(), 7u);

  // 1: graphics, colours, text, the shading and the image run clean. The
  // red-to-blue axial shading changes by more than the closeness limit per
  // step: a strip per step.
  const PageRun& graphics = skip[0];
  EXPECT_EQ(CountEqual(graphics.lines, "SetInShadingFill 1"), 1);
  EXPECT_EQ(CountPrefix(graphics.lines, "Fill "), 3 + 256);
  EXPECT_EQ(CountPrefix(graphics.lines, "Stroke "), 3);
  EXPECT_EQ(CountPrefix(graphics.lines, "EvenOddFill "), 1);
  EXPECT_EQ(CountEqual(graphics.lines, "UpdateFillColourSpace ICCBased"), 1);
  EXPECT_EQ(CountEqual(graphics.lines, "UpdateStrokeColourSpace Separation"), 1);
  EXPECT_EQ(CountEqual(graphics.lines, "UpdateBlendMode 2"), 1);  // [/Bogus /Screen]
  EXPECT_EQ(CountEqual(graphics.lines, "UpdateTransfer null null null null"), 1);
  EXPECT_EQ(CountPrefix(graphics.lines, "DrawImage R 56 0 2x2 DeviceGray 8 | 4 "), 1);
  EXPECT_TRUE(graphics.messages.empty()) << testing::PrintToString(graphics.messages);

  // 2: four forms and the self-drawing one 101 deep, each in a nested
  // state; the group with its own resources; the PostScript XObject.
  const PageRun& forms = skip[1];
  EXPECT_EQ(CountEqual(forms.lines, "BeginTransparencyGroup 0 0 100 100 DeviceRGB 1 0 0"), 1);
  EXPECT_EQ(CountEqual(forms.lines, "CompositeTransparencyGroup 0 0 100 100"), 1);
  EXPECT_EQ(CountEqual(forms.lines, "DrawPostScriptXObject null"), 1);
  EXPECT_EQ(CountEqual(forms.lines, "SaveState"), CountEqual(forms.lines, "RestoreState"));
  EXPECT_TRUE(forms.messages.empty());

  // 3: soft masks installed and cleared; the alpha mask's group uses the
  // mask itself, which nests until the soft-mask depth limit.
  const PageRun& masks = skip[2];
  EXPECT_EQ(CountEqual(masks.lines, "SetSoftMask 0 0 200 200 luminosity fn 32768 32768 32768"), 1);
  EXPECT_EQ(CountPrefix(masks.lines, "SetSoftMask 0 0 200 200 alpha"),
            ContentInterpreter::kMaxSoftMaskDepth + 1);
  EXPECT_GE(CountEqual(masks.lines, "ClearSoftMask"), 1);
  EXPECT_TRUE(masks.messages.empty());

  // 4: the hidden group's squares and the hidden form are not drawn; the
  // walk of hidden content sees the form and still draws nothing more.
  const PageRun& optional = skip[3];
  EXPECT_EQ(CountPrefix(optional.lines, "Fill "), 3);
  EXPECT_EQ(CountEqual(optional.lines, "BeginActualText 72 105"), 1);
  EXPECT_EQ(CountEqual(optional.lines, "SaveState"), 0);
  EXPECT_EQ(CountPrefix(walk[3].lines, "Fill "), 3);
  EXPECT_EQ(CountEqual(walk[3].lines, "SaveState"), 1);

  // 5: every fault reported, the page still drawn to its end.
  const std::vector<std::string> expected = {
      "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})",
      "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})",
      "Too many ({0:d}) args to '{1:s}' operator",
      "Unknown operator '{0:s}'",
      "Mismatched EMC operator",
      "No current point in lineto",
      "XObject '{0:s}' is unknown",
      "ExtGState '{0:s}' is unknown",
      "Bad color space '{0:s}'",
      "Bad color space (fill)",
      "Leftover args in content stream",
  };
  EXPECT_EQ(skip[4].messages, expected);
  EXPECT_EQ(CountEqual(skip[4].lines, "Stroke M 0 0 L 20 20"), 1);
  EXPECT_EQ(CountPrefix(skip[4].lines, "DrawImage inline 2x2 DeviceGray 8 inline | "), 1);

  // 6: text in every kind of font; the hidden string is counted only by the
  // walk.
  const PageRun& text = skip[5];
  EXPECT_EQ(CountPrefix(text.lines, "DrawWholeString "), 10);
  EXPECT_EQ(CountEqual(text.lines, "UpdateFont F2 12"), 1);
  // Announced again after "Tz".
  EXPECT_EQ(CountEqual(text.lines, "UpdateFont F4 24"), 2);
  EXPECT_EQ(CountEqual(text.lines, "UpdateTextRenderMode 3"), 1);
  EXPECT_EQ(CountEqual(walk[5].lines, "CountHiddenCharacters 6"), 1);
  EXPECT_EQ(CountPrefix(text.lines, "CountHidden"), 0);
  EXPECT_TRUE(text.messages.empty());

  // 7: every image crosses its filters whole: the CRC-32 of the samples
  // (the JPEG's as our decoder gives them, which its own tests hold against
  // libjpeg).
  const PageRun& images = skip[6];
  const std::vector<std::string> drawn = {
      "DrawImage R 80 0 16x16 DeviceRGB 8 | 768 51b0a81e",
      "DrawImage R 81 0 61x45 DeviceRGB 8 | 8235 0908b48e",
      "DrawImage R 82 0 4x4 DeviceGray 8 key 0 40 | 16 9a7a7951",
      "DrawImageWithMask R 83 0 8x8 DeviceRGB 8 | 192 fc0c10b3 mask 8x8 invert | 8 1793aa63",
      "DrawImageWithSoftMask R 84 0 8x8 DeviceRGB 8 | 192 fc0c10b3 smask 8x8 DeviceGray 8 | "
      "64 1bbfed6b",
      "DrawStencilMask R 85 0 8x8 invert | 8 1793aa63",
      "DrawImage inline 2x2 DeviceRGB 8 inline | 12 828cb7f6",
      "DrawImage inline 4x4 DeviceGray 8 inline | 16 9a7a7951",
      "DrawImage inline 16x16 DeviceGray 8 inline | 256 98986d4d",
      "DrawStencilMask inline 8x8 invert inline | 8 1793aa63",
  };
  std::vector<std::string> imageLines;
  for (const std::string& line : images.lines) {
    if (line.starts_with("Draw")) imageLines.push_back(line);
  }
  EXPECT_EQ(imageLines, drawn);
  EXPECT_TRUE(images.messages.empty());
  EXPECT_EQ(CountEqual(images.lines, "SaveState"), CountEqual(images.lines, "RestoreState"));
  EXPECT_EQ(CountPrefix(walk[6].lines, "Draw"), static_cast<int>(drawn.size()));
}

// The text page again with a target that takes characters one by one and
// has the interpreter run Type 3 glyphs.
TEST(RealFiles, ContentFixtureTextByCharacterAndGlyph) {
  std::unique_ptr<PdfDocument> document = test::OpenFixture("pdf/content-graphics.pdf");
  ASSERT_TRUE(document->Ok());
  std::vector<std::string> messages;
  const ScopedEngineErrorObserver observer(
      [&](const EngineErrorRecord& r) { messages.emplace_back(r.message); });
  test::RecordingTarget target;
  target.usesCharacterDrawing = true;
  target.interpretsType3Glyphs = true;
  test::RunPage(*document, 6, target);
  // The characters outside the Type 3 font one by one; its six glyphs
  // (ABAB, AB) each filled in a state of its own.
  EXPECT_EQ(CountPrefix(target.lines, "DrawCharacter "), 44);
  EXPECT_EQ(CountPrefix(target.lines, "BeginType3Glyph "), 6);
  EXPECT_EQ(CountEqual(target.lines, "EndType3Glyph"), 6);
  EXPECT_EQ(CountPrefix(target.lines, "Fill M 0 0 L 750 0 L 750 750"), 3);
  EXPECT_EQ(CountPrefix(target.lines, "Fill M 0 0 L 250 0 L 250 750"), 3);
  EXPECT_EQ(CountEqual(target.lines, "SaveState"), CountEqual(target.lines, "RestoreState"));
  EXPECT_TRUE(messages.empty());
}

TEST(RealFiles, ShadingFixturePagesPaintTheirPatternsAndShadings) {
  const std::string path = "pdf/content-shadings.pdf";
  // qpdf and mutool read it (mutool renders every page without an error).
  EXPECT_TRUE(CheckWrittenPdf(test::FixturePath(path)));
  const std::vector<PageRun> pages = RunDocument(path, false);
  ASSERT_EQ(pages.size(), 4u);
  for (const PageRun& page : pages) {
    EXPECT_TRUE(page.messages.empty()) << page.messages.front();
    EXPECT_EQ(CountEqual(page.lines, "SaveState"), CountEqual(page.lines, "RestoreState"));
  }
  // 1: tiling cells run in the interpreter, the uncoloured ones in green
  // and red, the turned CMYK cells in their own space.
  const PageRun& tiling = pages[0];
  EXPECT_GT(CountEqual(tiling.lines, "UpdateFillColour 0 39321 0"), 0);
  EXPECT_GT(CountEqual(tiling.lines, "UpdateStrokeColour 52428 0 0"), 0);
  EXPECT_GT(CountEqual(tiling.lines, "UpdateFillColourSpace DeviceCMYK"), 0);
  EXPECT_GT(CountPrefix(tiling.lines, "Fill "), 100);
  EXPECT_EQ(CountEqual(tiling.lines, "SetInShadingFill 1"), 0);
  // 2: two shading patterns and a tiling pattern inside a form.
  EXPECT_EQ(CountEqual(pages[1].lines, "SetInShadingFill 1"), 2);
  EXPECT_GT(CountEqual(pages[1].lines, "UpdateFillColour 58982 58982 58982"), 0);
  EXPECT_GT(CountPrefix(pages[1].lines, "ClipToStrokeOutline "), 0);
  // 3 and 4: each "sh" filled between its SetInShadingFill calls.
  EXPECT_EQ(CountEqual(pages[2].lines, "SetInShadingFill 1"), 3);
  EXPECT_EQ(CountEqual(pages[3].lines, "SetInShadingFill 1"), 4);
  EXPECT_EQ(CountEqual(pages[3].lines, "SetInShadingFill 0"), 4);
  EXPECT_GT(CountPrefix(pages[3].lines, "Fill "), 4 * 4);

  // A target that tiles and takes shadings itself gets them whole.
  std::unique_ptr<PdfDocument> document = test::OpenFixture(path);
  test::RecordingTarget target;
  target.drawsTilingPatterns = true;
  target.drawsShadings = true;
  target.paintsShadings = true;
  test::RunPage(*document, 1, target);
  EXPECT_EQ(CountPrefix(target.lines, "PaintTilingPattern "), 4);
  target.lines.clear();
  test::RunPage(*document, 3, target);
  EXPECT_EQ(CountPrefix(target.lines, "Fill "), 0);
  EXPECT_EQ(CountEqual(target.lines, "PaintRadialShading"), 1);
}

}  // namespace
}  // namespace tv
