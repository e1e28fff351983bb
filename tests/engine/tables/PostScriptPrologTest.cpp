/*
 * Checks the PostScript prolog table: one text per line, ended by a null, in which marker lines
 * starting with '~' admit the following lines only to some of six variants (level 1, 2 or 3, each
 * ordinary or separable). Select rebuilds one variant's lines. Scan tracks brace and bracket depth
 * outside parenthesised strings. DefinedNames counts the top-level /name definitions those lines
 * make. Tests check line form, marker syntax, balanced nesting, one definition per name and which
 * variants define each procedure, as well as the CMap prolog. A final test loads every variant,
 * plus a page that uses it, into Ghostscript.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/tables/postscript/PostScriptOutputStrings.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/TempFolder.h"

namespace tv {
namespace {

struct Variant {
  char level;  // '1', '2' or '3'
  char mode;   // 'n' ordinary, 's' separable
  // Joins the two letters into the key used by the tables below, e.g. {'2', 's'} gives "2s".
  std::string Name() const { return std::string{level, mode}; }
};

const Variant kVariants[] = {{'1', 'n'}, {'1', 's'}, {'2', 'n'},
                             {'2', 's'}, {'3', 'n'}, {'3', 's'}};

// An empty line is never a marker, so the front() call is guarded.
bool IsMarker(std::string_view line) { return !line.empty() && line.front() == '~'; }

// The lines one variant outputs: a marker admits the lines after it to the
// variants whose level digit and mode letter it holds.
std::vector<std::string> Select(const Variant& variant) {
  std::vector<std::string> lines;
  // Starts admitted, so lines before the first marker reach every variant.
  bool admitted = true;
  for (const char* const* line = PostScriptPrologTable.data(); *line != nullptr; ++line) {
    const std::string_view text = *line;
    // A marker replaces the admission state and is itself never copied. For example, "~23s" admits
    // 2s and 3s but not 3n, because 'n' is missing, and not 1s, because '1' is missing.
    if (IsMarker(text)) {
      admitted = text.find(variant.level) != std::string_view::npos &&
                 text.find(variant.mode) != std::string_view::npos;
    } else if (admitted) {
      lines.emplace_back(text);
    }
  }
  return lines;
}

// Net change of brace and bracket depth over a line, strings skipped; the
// lowest depth reached goes to `lowest`.
struct Depths {
  int braces = 0;
  int brackets = 0;
};
// Depths persist across calls, so a caller scans a whole selection line by line. inString resets
// per line, so a parenthesised string cannot span lines.
void Scan(std::string_view line, Depths& depths, Depths& lowest) {
  int inString = 0;
  for (char c : line) {
    // Parentheses nest, as PostScript strings do; braces and brackets between them are skipped.
    // For example, "/x { (}) } def" nets 0 braces.
    if (c == '(') ++inString;
    if (c == ')') --inString;
    if (inString > 0) continue;
    if (c == '{') ++depths.braces;
    if (c == '}') --depths.braces;
    if (c == '[') ++depths.brackets;
    if (c == ']') --depths.brackets;
    // Lowest only goes below 0 if a close comes before its matching open; tests expect it to stay
    // 0.
    lowest.braces = std::min(lowest.braces, depths.braces);
    lowest.brackets = std::min(lowest.brackets, depths.brackets);
  }
}

// Returns the name after a leading '/', skipping blanks, up to the first blank, brace or bracket.
// "  /xycp {" gives "xycp"; a comment line gives "".
std::string DefinedName(std::string_view line) {
  const std::size_t begin = line.find_first_not_of(' ');
  if (begin == std::string_view::npos || line[begin] != '/') return "";
  const std::size_t end = line.find_first_of(" {[", begin);
  // When no delimiter follows, end is npos; the length wraps to a huge value and substr takes the
  // rest of the line, so "/foo" gives "foo".
  return std::string(line.substr(begin + 1, end - begin - 1));
}

// The names that a selection defines in vrex, with how often. A name defined
// inside "/x where { ... } { ... } ifelse" counts once; when it is x itself,
// the prolog defines it only where the interpreter lacks it.
struct Definitions {
  // How many times each name is defined at top level or inside a where test.
  std::map<std::string, int> counts;
  // The names whose where test checks the very name the branch defines.
  std::set<std::string> whereLacking;
};

Definitions DefinedNames(const std::vector<std::string>& lines) {
  Definitions result;
  Depths depths;
  Depths lowest;
  std::string testedName;                           // the name of the open where test
  std::set<std::string> inWhere;                    // names defined inside it
  // Starting at 1 keeps "vrex" itself out of the counts.
  for (std::size_t i = 1; i < lines.size(); ++i) {  // line 0 defines vrex itself
    const std::string& line = lines[i];
    // Depth here is the depth at the start of the line, because Scan runs only after
    // classification; a definition line opening its own procedure still counts.
    if (depths.braces == 0 && depths.brackets == 0) {
      if (line.ends_with(" where {")) {
        // Assumes the test starts in column 0 with '/'. "/setcustomcolor where {" gives
        // "setcustomcolor".
        testedName = line.substr(1, line.find(' ') - 1);
        inWhere.clear();
      } else if (const std::string name = DefinedName(line); !name.empty()) {
        ++result.counts[name];
      }
    } else if (depths.braces == 1 && !testedName.empty()) {
      // Names defined directly inside either branch go into a set, so a name defined in both
      // branches counts once.
      if (const std::string name = DefinedName(line); !name.empty()) inWhere.insert(name);
    }
    // Scanning after classification keeps this line's braces from affecting how the line itself is
    // classified.
    Scan(line, depths, lowest);
    // The where construct ends when braces return to 0 on a line ending "ifelse". Only then are
    // its names added.
    if (depths.braces == 0 && !testedName.empty() && line.ends_with("ifelse")) {
      for (const std::string& name : inWhere) {
        ++result.counts[name];
        if (name == testedName) result.whereLacking.insert(name);
      }
      testedName.clear();
    }
  }
  return result;
}

TEST(PostScriptPrologTest, LinesHaveTheLineForm) {
  std::size_t count = 0;
  for (const char* const* line = PostScriptPrologTable.data(); *line != nullptr; ++line) {
    const std::string_view text = *line;
    ++count;
    EXPECT_FALSE(text.empty());
    // kPostScriptPrologLineLimit caps each text; the printable-ASCII check rules out tabs and
    // control bytes.
    EXPECT_LE(text.size(), kPostScriptPrologLineLimit) << text;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= 32 && c < 127; }))
        << text;
  }
  // The count excludes the terminating null, which sits just after the last counted line.
  EXPECT_EQ(count, kPostScriptPrologLineCount);
  EXPECT_STREQ(PostScriptPrologTable.front(), "/vrex 75 dict def vrex begin");
  // The final marker readmits all six variants, so every selection ends with the "end" that closes
  // vrex.
  EXPECT_STREQ(PostScriptPrologTable[kPostScriptPrologLineCount - 2], "~123sn");
  EXPECT_STREQ(PostScriptPrologTable[kPostScriptPrologLineCount - 1], "end");
  EXPECT_EQ(PostScriptPrologTable.back(), nullptr);
  // A definition continued on a second line aligns it under the first token
  // of the procedure body.
  for (std::size_t i = 0; i + 1 < kPostScriptPrologLineCount; ++i) {
    const std::string_view line = PostScriptPrologTable[i];
    for (std::string_view head : {"/TJm { ", "/TJmV { ", "/Tclip { "}) {
      if (line.starts_with(head)) {
        const std::string_view next = PostScriptPrologTable[i + 1];
        // For example, "/TJm { " is 7 characters, so its continuation must have its first
        // non-blank at column 7.
        EXPECT_EQ(next.find_first_not_of(' '), head.size()) << next;
      }
    }
  }
  // The three lines before any marker belong to every variant.
  EXPECT_STREQ(PostScriptPrologTable[1], "% PDF special state");
  EXPECT_STREQ(PostScriptPrologTable[2], "/pdfDictSize 15 def");
  EXPECT_TRUE(IsMarker(PostScriptPrologTable[3]));
}

TEST(PostScriptPrologTest, MarkersAndSectionComments) {
  const std::vector<std::string> expectedComments = {
      "% PDF special state",         "% separation convention operators",
      "% PDF color state",           "% build a font",
      "% graphics state operators",  "% path segment operators",
      "% path painting operators",   "% clipping operators",
      "% text state operators",      "% text positioning operators",
      "% text string operators",     "% Level 1 image operators",
      "% Level 2/3 image operators", "% shading operators",
  };
  std::vector<std::string> comments;
  const char* previous = "";
  for (const char* const* line = PostScriptPrologTable.data(); *line != nullptr; ++line) {
    const std::string_view text = *line;
    if (IsMarker(text)) {
      // one or more ascending level digits, then one or more mode letters
      const std::size_t letters = text.find_first_of("sn");
      const std::string_view digits = text.substr(1, letters - 1);
      EXPECT_FALSE(digits.empty()) << text;
      EXPECT_TRUE(std::is_sorted(digits.begin(), digits.end())) << text;
      EXPECT_EQ(digits.find_first_not_of("123"), std::string_view::npos) << text;
      EXPECT_NE(letters, std::string_view::npos) << text;
      EXPECT_EQ(text.find_first_not_of("sn", letters), std::string_view::npos) << text;
    }
    // Section comments are gathered from the whole table, across every variant, so their order is
    // checked regardless of markers.
    if (text.front() == '%') comments.emplace_back(text);
    // When the previous line is the text positioning comment, this line is its first body line.
    // The text string comment must then come two entries later, so that section holds exactly two
    // lines.
    if (std::string_view(previous) == "% text positioning operators") {
      EXPECT_EQ(std::string_view(PostScriptPrologTable[line - PostScriptPrologTable.data() + 2]),
                "% text string operators");
    }
    previous = *line;
  }
  EXPECT_EQ(comments, expectedComments);
}

TEST(PostScriptPrologTest, EachVariantIsACompleteProlog) {
  // The expected number of distinct defined names per variant.
  const std::map<std::string, std::size_t> expectedNames = {{"1n", 52}, {"1s", 52}, {"2n", 65},
                                                            {"2s", 69}, {"3n", 70}, {"3s", 74}};
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.Name());
    const std::vector<std::string> lines = Select(variant);
    Depths depths;
    Depths lowest;
    for (const std::string& line : lines) {
      EXPECT_FALSE(IsMarker(line));
      Scan(line, depths, lowest);
    }
    EXPECT_EQ(depths.braces, 0);
    EXPECT_EQ(depths.brackets, 0);
    // A lowest depth of 0 means no variant ever closes a brace or bracket it did not open, even
    // where the net change is 0.
    EXPECT_EQ(lowest.braces, 0);
    EXPECT_EQ(lowest.brackets, 0);

    const Definitions definitions = DefinedNames(lines);
    // One definition per name: a duplicate across admitted sections would show as a count of 2.
    for (const auto& [name, count] : definitions.counts) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(definitions.counts.size(), expectedNames.at(variant.Name()));
    // The selection must fit the dictionary size constant.
    EXPECT_LE(definitions.counts.size(), std::size_t{kPostScriptPrologDictSize});
    // Only the separable level 2 and 3 variants define names where the
    // interpreter lacks them: the three custom-colour procedures.
    EXPECT_EQ(definitions.whereLacking.size(),
              variant.level != '1' && variant.mode == 's' ? 3u : 0u);
    EXPECT_EQ(lines.front(), "/vrex 75 dict def vrex begin");
    EXPECT_EQ(lines.back(), "end");
  }
}

TEST(PostScriptPrologTest, ProceduresStandInTheirVariants) {
  // name -> the variants that define it
  const std::map<std::string, std::string> where = {
      {"pdfStates", "1n 1s"},
      {"pdfOpNames", "1n 1s"},
      {"g", "1n"},
      {"G", "1n"},
      {"k", "1s 2s 3s"},
      {"cs", "2n 3n"},
      {"sc", "2n 3n"},
      {"ck", "2s 3s"},
      {"op", "2n 2s 3n 3s"},
      {"setcustomcolor", "2s 3s"},
      {"fCol", "1n 1s 2n 2s 3n 3s"},
      {"pdfMakeFont16L3", "3n 3s"},
      {"pdfIm1", "1n"},
      {"pdfIm1Sep", "1s"},
      {"pdfImM1", "1n 1s"},
      {"pdfImM1a", "1n 1s"},
      {"pdfImStr", "1n 1s 2n 2s 3n 3s"},
      {"pdfImBuf", "2n 2s 3n 3s"},
      {"skipEOD", "2n 2s 3n 3s"},
      {"pdfImClip", "2n 2s 3n 3s"},
      {"pdfMask", "3n 3s"},
      {"pdfMaskSrc", "3n 3s"},
      {"pdfImSep", "2s 3s"},
      {"radialSH", "2n 2s 3n 3s"},
      {"xyshow2", "1n 1s 2n 2s 3n 3s"},
      {"xycp", "1n 1s 2n 2s 3n 3s"},
      {"Tclip", "1n 1s 2n 2s 3n 3s"},
  };
  // Variants are visited in kVariants order, so the collected names build up in the same order as
  // the expected strings.
  std::map<std::string, std::string> found;
  for (const Variant& variant : kVariants) {
    const Definitions definitions = DefinedNames(Select(variant));
    for (const auto& [name, variants] : where) {
      if (definitions.counts.contains(name)) {
        // For example, "fCol" collects one name per variant and ends as "1n 1s 2n 2s 3n 3s".
        found[name] += (found[name].empty() ? "" : " ") + variant.Name();
      }
    }
  }
  for (const auto& [name, variants] : where) EXPECT_EQ(found[name], variants) << name;
}

TEST(PostScriptPrologTest, ShadingPaintersHaveOneLeafColourLineEach) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.Name());
    int ordinary = 0;
    int separable = 0;
    int xyshow2 = 0;
    int xycp = 0;
    for (const std::string& line : Select(variant)) {
      // Line endings identify each shading painter's colour line: "Col sc" in the ordinary mode
      // and "Col aload pop k" in the separable mode.
      if (line.ends_with("Col sc")) ++ordinary;
      if (line.ends_with("Col aload pop k")) ++separable;
      if (line.starts_with("  /xyshow2 {")) ++xyshow2;
      if (line.starts_with("  /xycp {")) ++xycp;
    }
    // Shading painters exist only from level 2 on, so level 1 expects none of either kind.
    const bool shadings = variant.level != '1';
    EXPECT_EQ(ordinary, shadings && variant.mode == 'n' ? 3 : 0);
    EXPECT_EQ(separable, shadings && variant.mode == 's' ? 3 : 0);
    // Both definitions, chosen when the prolog runs.
    EXPECT_EQ(xyshow2, 2);
    EXPECT_EQ(xycp, 2);
  }
}

TEST(PostScriptPrologTest, CMapPrologDefinesTheTwoIdentityCMaps) {
  std::vector<std::string> lines;
  for (const char* const* line = PostScriptCMapPrologTable.data(); *line != nullptr; ++line) {
    lines.emplace_back(*line);
  }
  // The table is walked to its null, and that length must equal the declared line count.
  ASSERT_EQ(lines.size(), kPostScriptCMapPrologLineCount);
  EXPECT_EQ(lines.front(), "/CIDInit /ProcSet findresource begin");
  EXPECT_EQ(lines[lines.size() - 2], "end");
  EXPECT_EQ(lines.back(), "end");
  // The walk of the prolog stops at its null: the CMap prolog is no part of it.
  EXPECT_EQ(std::string_view(PostScriptPrologTable[kPostScriptPrologLineCount - 1]), "end");
  // Its last two lines are the first two document texts.
  EXPECT_EQ(PostScriptCMapPrologTable[39], PostScriptDocumentStrings[0].data());
  // As with the base-font rows, these compare addresses, so the CMap prolog and the document texts
  // share the same entries.
  EXPECT_EQ(PostScriptCMapPrologTable[40], PostScriptDocumentStrings[1].data());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "  /WMode 1 def"), 1);
  // The single "/WMode 1 def" line sits at index 29.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "  /WMode 1 def") - lines.begin(), 29);
  // One codespace line for each of the two identity CMaps.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "    <0000> <ffff> 0"), 2);
  Depths depths;
  Depths lowest;
  int begins = 0;
  int ends = 0;
  for (const std::string& line : lines) {
    Scan(line, depths, lowest);
    if (line.ends_with("begin")) ++begins;
    // A line ending "begin" opens a dictionary that a bare "end" line or an "  end ..." line
    // closes; the counts must match.
    if (line == "end" || line.starts_with("  end ")) ++ends;
    EXPECT_LE(line.size(), kPostScriptPrologLineLimit);
  }
  EXPECT_EQ(depths.braces, 0);
  EXPECT_EQ(depths.brackets, 0);
  EXPECT_EQ(begins, ends);
}

// A page that runs the procedures of one variant: colours, state nesting,
// paths, clipping, text in every rendering mode, images and, from level 2
// on, the three shading painters.
std::string ExercisePage(const Variant& variant) {
  const bool separable = variant.mode == 's';
  std::ostringstream page;
  page << "vrex begin\n"
          "/F1 /Helvetica 1 1 StandardEncoding pdfMakeFont\n"
          "pdfStartPage\n";
  // Level 1 uses g/G or k/K colours. Higher levels set colour spaces, custom colours and overprint
  // instead.
  if (variant.level == '1') {
    page << (separable ? "0 1 0 0 k 1 0 0 0 K\n" : "0.5 g 0.2 G\n");
    // The 64 state dictionaries hold 63 levels below the page.
    page << "1 1 63 { pop q } for 1 1 63 { pop Q } for\n";
  } else {
    // 100 nested q/Q levels at level 2 and up, against 63 at level 1.
    page << (separable ? "0 1 0 0 k 1 0 0 0 K 0.5 0 0 1 0 (Spot) ck 1 0.5 0 0 0 (Spot) CK\n"
                       : "/DeviceRGB {} cs [1 0 0] sc /DeviceRGB {} CS [0 0 1] SC\n")
         << "true op false OP\n"
         << "1 1 100 { pop q } for 1 1 100 { pop Q } for\n";
  }
  page << "2 w 0 j 0 J 10 M [3 2] 0 d 1 i\n"
          "q [1 0 0 1 10 10] cm 10 10 100 50 re f 10 10 m 100 80 l 50 90 60 70 20 20 c h S\n"
          "20 20 30 30 re W 0 0 200 200 re f* 5 5 50 50 re W* 5 5 m 60 60 l Ws Q\n"
          "q [1 0 0 1 100 300] Tm /F1 12 Tf 0.1 Tc 0.2 Tw 1.1 Tz 1 Ts 0 Tr 0 0 Td\n"
          "(Hi) [6 0 6 0] Tj 100 TJm -50 TJmV 1 0 Td\n"
          "0 1 7 { Tr (Ab) [7 0 7 0] Tj } for Tclip Q\n";
  if (variant.level == '1') {
    page << (separable ? "2 2 8 [2 0 0 -2 0 2] pdfIm1Sep\n00ff\nff00\n00ff\nff00\n00ff\nff00\n"
                         "00ff\nff00\n"
                       : "2 2 8 [2 0 0 -2 0 2] pdfIm1\n00ff\nff00\n")
         << "8 2 true [8 0 0 -2 0 2] pdfImM1\nf0\n0f\n"
            "[<f00f>] 0 8 2 true [8 0 0 -2 0 2] pdfImM1a\n";
  } else {
    // The '>' ends the ASCIIHexDecode data, as that filter defines.
    page << "q /DeviceGray setcolorspace\n"
            "<< /ImageType 1 /Width 2 /Height 2 /ImageMatrix [2 0 0 -2 0 2]"
            " /BitsPerComponent 8 /Decode [0 1]"
            " /DataSource currentfile /ASCIIHexDecode filter >> pdfIm\n00ffff00>\n%-EOD-\nQ\n"
            "[<f0> <0f>] 0 << /ImageType 1 /Width 8 /Height 2 /ImageMatrix [8 0 0 -2 0 2]"
            " /BitsPerComponent 1 /Decode [1 0] /DataSource { pdfImStr } >> pdfImM\n"
            "%-EOD-\npop pop\n"
            "8 array 0 [0 0 1 1] pr [1 1 1 1] pr pop 2 2 pdfImClip 0 0 9 9 re f pdfImClipEnd\n";
    if (separable) {
      page << "<< /ImageType 1 /Width 2 /Height 2 /ImageMatrix [2 0 0 -2 0 2]"
              " /BitsPerComponent 8 /Decode [0 1]"
              " /DataSource currentfile /ASCIIHexDecode filter >> 0 1 0 0 (Spot) pdfImSep\n"
              "00ff80c0>\n%-EOD-\n";
    }
    if (variant.level == '3') {
      page << "currentfile /ASCIIHexDecode filter pdfMask\nf00f>\n%-EOD-\npdfMaskEnd\n"
              "[<ff> <00>] pdfMaskInit pdfMaskSrc pdfMaskSrc pdfMaskSrc\n"
              "length 0 ne { (mask source did not end) = } if pop pop\n";
    }
    // Components must equal what the functions leave. If func gets its inputs on the stack, "{ 0 0
    // }" turns two inputs into 4 values, and "{ dup 1 exch sub 0 }" turns t into t, 1-t, 0: 3
    // values.
    const char* components = separable ? "4" : "3";
    const char* twoInputs = separable ? "{ 0 0 }" : "{ 0 }";
    const char* oneInput = separable ? "{ dup 1 exch sub 0 0 }" : "{ dup 1 exch sub 0 }";
    // Only the ordinary mode sets DeviceRGB, whose 3 components match n = 3.
    if (!separable) page << "/DeviceRGB {} cs\n";
    // funcSH is called first, then axialSH twice with a changed direction, then radialSH twice,
    // the second time with encl false and angles a1/a2.
    page << "q /n " << components << " def /mat [100 0 0 100 50 450] def /func " << twoInputs
         << " def 0 0 1 1 0 funcSH Q\n"
         << "q /n " << components << " def /func " << oneInput
         << " def /t0 0 def /t1 1 def /dt 1 def /x0 200 def /y0 450 def /dx 100 def"
            " /dy 20 def /xMin 200 def /xMax 300 def /yMin 450 def /yMax 550 def"
            " 0 1 0 axialSH /dx 5 def /dy 100 def 0 1 0 axialSH Q\n"
         << "q /n " << components << " def /func " << oneInput
         << " def /t0 0 def /t1 1 def /dt 1 def /x0 400 def /y0 500 def /dx 0 def /dy 0 def"
            " /r0 5 def /dr 45 def /encl true def 0 1 0 radialSH"
            " /dx 100 def /encl false def /a1 90 def /a2 270 def 0 1 0 radialSH Q\n";
  }
  page << "pdfEndPage end\n";
  return page.str();
}

// The prolog of every variant loads in a real interpreter, and vrex then
// holds exactly the names the variant defines; a short page then runs the
// procedures of that variant.
TEST(PostScriptPrologTest, GhostscriptLoadsEveryVariant) {
  // Without gs on the path this assertion fails; the test is not skipped.
  ASSERT_TRUE(ToolInstalled("gs"));
  const TempFolder folder;
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.Name());
    const std::vector<std::string> lines = Select(variant);
    const Definitions definitions = DefinedNames(lines);
    std::ostringstream program;
    for (const std::string& line : lines) program << line << '\n';
    // Defined after the prolog's "end", so tvInVrex lives in the current dictionary, not in vrex,
    // and does not change vrex's length.
    program << "/tvInVrex 0 def\n";
    for (const auto& [name, count] : definitions.counts) {
      // A where-lacking name may already exist in Ghostscript, so it needs only to be found
      // somewhere. If it did land in vrex, it is counted in tvInVrex.
      if (definitions.whereLacking.contains(name)) {
        program << "/" << name << " where { pop } { (missing " << name << ") = } ifelse\n"
                << "vrex /" << name << " known { /tvInVrex tvInVrex 1 add def } if\n";
      } else {
        program << "vrex /" << name << " known not { (missing " << name << ") = } if\n";
      }
    }
    // For example, 2s defines 69 names, 3 of them where-lacking, so always is 66. vrex's length
    // minus the where-lacking names found in vrex must equal 66.
    const std::size_t always = definitions.counts.size() - definitions.whereLacking.size();
    program << "vrex length tvInVrex sub " << always << " ne { (stray names) = } if\n";
    program << ExercisePage(variant);
    // After the page, the operand stack must be empty and userdict current again, so every begin
    // and q in the page was balanced.
    program << "count 0 ne { (operands left) = } if\n"
            << "currentdict userdict ne { (dictionary left open) = } if\n"
            << "(done) =\n";
    const std::string path = folder.Write("prolog-" + variant.Name() + ".ps", program.str());
    int status = -1;
    const std::string output =
        RunCommand("gs -q -dNODISPLAY -dSAFER -dBATCH -dNOPAUSE " + path, &status);
    EXPECT_EQ(status, 0) << output;
    // Any message other than "done" fails here, and the output names the missing or stray item.
    EXPECT_EQ(output, "done\n");
  }
}

}  // namespace
}  // namespace tv
