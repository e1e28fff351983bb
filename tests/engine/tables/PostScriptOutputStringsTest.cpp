/*
 * Checks the PostScript output text tables. Every text must pass BraceProblem, which returns an
 * empty string for a text that keeps the brace convention. Each table is then pinned by its size,
 * first and last entries, and by how often chosen texts recur. The base-font table is also tied to
 * the document strings it shares storage with.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "TextSetChecks.h"
#include "engine/tables/postscript/PostScriptOutputStrings.h"

namespace tv {
namespace {

// Covers all four tables, including the prolog, which is walked up to its terminating null instead
// of by size.
TEST(PostScriptOutputStringsTest, EveryTextKeepsTheBraceConvention) {
  for (std::string_view text : PostScriptHeaderFileNames) EXPECT_EQ(BraceProblem(text), "");
  for (std::string_view text : PostScriptDocumentStrings) EXPECT_EQ(BraceProblem(text), "") << text;
  for (std::string_view text : PostScriptShadingImageStrings) {
    EXPECT_EQ(BraceProblem(text), "") << text;
  }
  for (const char* const* line = PostScriptPrologTable.data(); *line != nullptr; ++line) {
    EXPECT_EQ(BraceProblem(*line), "") << *line;
  }
}

TEST(PostScriptOutputStringsTest, BaseFontTable) {
  ASSERT_EQ(PostScriptBaseFontTable.size(), 14u);
  // EXPECT_EQ on two const char* compares addresses, so each font row must point into the
  // document-string storage itself, not to an equal copy. For example, row 13 must point at
  // texts[15], the "ZapfDingbats" checked below.
  for (std::size_t i = 0; i < PostScriptBaseFontTable.size(); ++i) {
    // The rows name the font texts that follow the CMap prolog's two ends.
    EXPECT_EQ(PostScriptBaseFontTable[i].name, PostScriptDocumentStrings[2 + i].data());
  }
  EXPECT_STREQ(PostScriptBaseFontTable.front().name, "Courier");
  EXPECT_DOUBLE_EQ(PostScriptBaseFontTable.front().value, 0.6);
  EXPECT_STREQ(PostScriptBaseFontTable[6].name, "Helvetica-Bold");
  EXPECT_DOUBLE_EQ(PostScriptBaseFontTable[6].value, 0.889);
  EXPECT_STREQ(PostScriptBaseFontTable[9].name, "Times-Italic");
  EXPECT_DOUBLE_EQ(PostScriptBaseFontTable[9].value, 0.722);
  EXPECT_STREQ(PostScriptBaseFontTable.back().name, "ZapfDingbats");
  EXPECT_DOUBLE_EQ(PostScriptBaseFontTable.back().value, 0);
  EXPECT_STREQ(PostScriptHexDigits, "0123456789abcdef");
}

TEST(PostScriptOutputStringsTest, DocumentTextsCountsAndAnchors) {
  const auto& texts = PostScriptDocumentStrings;
  // The anchors and counts below depend on this exact size; adding or removing a document text
  // changes the indexes the base-font rows point to.
  ASSERT_EQ(texts.size(), 372u);
  EXPECT_EQ(texts[0], "end");
  EXPECT_EQ(texts[1], "end");
  EXPECT_EQ(texts[15], "ZapfDingbats");
  EXPECT_EQ(texts.back(), "grestore\n");
  // Each CountOf result is the number of entries matching the text exactly, so duplicated texts
  // are kept as separate entries.
  EXPECT_EQ(CountOf(texts, "%%EndComments\n"), 3);
  EXPECT_EQ(CountOf(texts, "%%BeginResource: font {0:t}\n"), 11);
  EXPECT_EQ(CountOf(texts, "%%EndResource\n"), 12);
  EXPECT_EQ(CountOf(texts, "pdfStartPage\n"), 3);
  EXPECT_EQ(CountOf(texts, "%Version: {0:s}\n"), 1);
  EXPECT_EQ(CountOf(texts, "%%{0:s} {1:d}x{2:d} {1:d} {2:d} 0 () ()\n"), 1);
  // Percent-sign conversions stand as they are.
  EXPECT_EQ(CountOf(texts, "c%02x"), 1);
  EXPECT_EQ(CountOf(texts, "TrueType font '%s' does not allow embedding"), 1);
  // Single braces without a placeholder, doubled ones with one.
  EXPECT_EQ(CountOf(texts, "{} settransfer\n"), 1);
  // The doubled braces are the literal PostScript brace, while {0:d} and {1:d} are placeholders,
  // as BraceProblem's cases require.
  EXPECT_EQ(CountOf(texts, "/f_{0:d}_{1:d} {{\n"), 1);
  // Heads that a following "\n" text ends, and heads without one.
  for (std::string_view head :
       {"%%DocumentProcessColors:", "%%DocumentCustomColors:", "%%+ font ",
        "%%+ {0:.4g} {1:.4g} {2:.4g} {3:.4g} ", "%%Creator: ", "%%Title: "}) {
    // "%%+ font " is the one head repeated, 11 times, the same count as the font BeginResource
    // lines above.
    EXPECT_EQ(CountOf(texts, head), head == "%%+ font " ? 11 : 1) << head;
  }
}

TEST(PostScriptOutputStringsTest, ShadingImageTextsCountsAndRepeats) {
  const auto& texts = PostScriptShadingImageStrings;
  // As with the document texts, the repeat counts below assume this size.
  ASSERT_EQ(texts.size(), 391u);
  EXPECT_EQ(texts.front(), "/mat [{0:.6g} {1:.6g} {2:.6g} {3:.6g} {4:.6g} {5:.6g}] def\n");
  EXPECT_EQ(texts.back(), "\n");
  struct Repeat {
    std::string_view text;
    int times;
  };
  const Repeat repeats[] = {
      {"true", 6},
      {"false", 6},
      {" {}", 8},
      {"\n", 9},
      {"/func ", 3},
      {"def\n", 3},
      {"/func {\n", 3},
      {"exec\n", 3},
      {"} def\n", 3},
      {"%%EndOPI\n", 1},
      {"%ALDImageResolution: {0:.4g} {1:.4g}\n", 1},
      {" /DecodeA {{{0:.4g} exp}} bind\n", 1},
      {" /DecodeABC [{16 add 116 div} bind {500 div} bind {200 div} bind]\n", 1},
      {"\\%03o", 1},
      {"\\{0:03o}", 1},
      {"#%02x", 1},
      {"#{0:02x}", 1},
  };
  // Each repeated text is counted separately, so merging duplicates into one entry would fail
  // these counts.
  for (const Repeat& repeat : repeats) {
    EXPECT_EQ(CountOf(texts, repeat.text), repeat.times) << repeat.text;
  }
}

}  // namespace
}  // namespace tv
