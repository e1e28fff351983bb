// Pattern and shading dictionaries as the parsers read them: defaults and
// reports of each entry, the seven shading types, the colour lookups, and
// mesh records decoded from hand-built bit streams.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/FillPattern.h"
#include "engine/content/MeshShadings.h"
#include "engine/content/ShadingDef.h"
#include "tests/engine/content/PdfObjects.h"
#include "tests/engine/content/ShadingTestSupport.h"
#include "tests/support/ReportLog.h"

namespace tv {
namespace {

using test::MeshBits;
using test::StreamText;
using Messages = std::vector<std::string>;

// An exponential function with exponent 1 over the domain 0 to 1, so its one output equals its
// input t. Any shading of types 1 to 3 over DeviceGray can use it as a valid Function.
constexpr const char* kGrayRamp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
// Three outputs rise from zero to 1, 0.5 and 0.25 at t of 1. Through the shading colour lookup
// these become 65536, 32768 and 16384, so a colour component of 1 is stored as 65536.
constexpr const char* kRgbRamp =
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0.25] /N 1 >>";

// Every helper reads its text through the one object file file_, so a reference such as 7 0 R in a
// later read finds objects that a test has put there with Define.
class ParseTest : public testing::Test {
 protected:
  // Turns PDF object syntax into a PdfObject; the parsers below receive only the object, never the
  // text.
  PdfObject Read(const std::string& text) { return file_.Read(text); }

  // Null means the object yields no pattern. A type 1 pattern is reached as a TiledFillPattern and
  // a type 2 pattern as a ShadedFillPattern, by static_cast after the kind is checked.
  std::unique_ptr<FillPattern> Pattern(const std::string& text) {
    return FillPattern::Parse(Read(text));
  }
  // Null when there is no shading; otherwise a ShadingDef whose type field selects the subclass
  // the tests cast to.
  std::unique_ptr<ShadingDef> Shading(const std::string& text) {
    return ShadingDef::Parse(Read(text));
  }

  test::ObjectFile file_;
};

// Each case gives the dictionary entries of a tiling pattern stream, the values the parser should
// store, and the exact report messages in their order. An empty message list means nothing may be
// reported.
TEST_F(ParseTest, TilingPatternEntriesAndTheirDefaults) {
  struct Case {
    std::string entries;
    std::int32_t paintType;
    BoxCorners bbox;
    double xStep;
    Matrix matrix;
    Messages messages;
  };
  // good carries PatternType, PaintType 2, TilingType and an empty Resources dictionary, and the
  // cases built on it add BBox, the steps and Matrix. In the last case PaintType 1.0 is reported
  // yet paintType ends as 1. Its three-element BBox falls back to 0 0 1 1, a zero XStep is stored
  // without a report, and a number as Resources is reported.
  const std::string good = "/PatternType 1 /PaintType 2 /TilingType 3 /Resources << >>";
  const std::vector<Case> cases = {
      {good + " /BBox [0 0 10 20] /XStep 10 /YStep 20 /Matrix [2 0 0 2 5 5]",
       2,
       {0, 0, 10, 20},
       10,
       {2, 0, 0, 2, 5, 5},
       {}},
      // A non-number element keeps its default silently; a Matrix of five
      // elements is ignored; a negative step is stored as read.
      {good + " /BBox [0 0 (a) 10] /XStep -10 /YStep 4 /Matrix [2 0 0 2 5]",
       2,
       {0, 0, 1, 10},
       -10,
       kIdentityMatrix,
       {}},
      // PaintType 3 is stored; every missing entry has a default.
      {"/PatternType 1 /PaintType 3",
       3,
       {0, 0, 1, 1},
       1,
       kIdentityMatrix,
       {"Invalid or missing TilingType in pattern", "Invalid or missing BBox in pattern",
        "Invalid or missing XStep in pattern", "Invalid or missing YStep in pattern",
        "Invalid or missing Resources in pattern"}},
      {"/PatternType 1 /PaintType 1.0 /TilingType 1 /BBox [0 0 1] /XStep 0 /YStep 1"
       " /Resources 5",
       1,
       {0, 0, 1, 1},
       0,
       kIdentityMatrix,
       {"Invalid or missing PaintType in pattern", "Invalid or missing BBox in pattern",
        "Invalid or missing Resources in pattern"}},
  };
  // Each case gets its own ReportLog, so the messages compared are only those of that case's
  // parse.
  for (const Case& c : cases) {
    const ReportLog log;
    // StreamText makes a stream from the entries and the content "0 0 1 1 re f". A tiling pattern
    // given as a plain dictionary yields no pattern, as the next test shows.
    const std::unique_ptr<FillPattern> pattern = Pattern(StreamText(c.entries, "0 0 1 1 re f"));
    ASSERT_NE(pattern, nullptr) << c.entries;
    ASSERT_EQ(pattern->patternType, kTilingPattern);
    // The cast is reached only after the two assertions above have stopped the loop on a null
    // result or on a pattern of another type.
    const auto& tiling = static_cast<const TiledFillPattern&>(*pattern);
    EXPECT_EQ(tiling.paintType, c.paintType) << c.entries;
    EXPECT_EQ(tiling.bbox, c.bbox) << c.entries;
    EXPECT_EQ(tiling.xStep, c.xStep) << c.entries;
    EXPECT_EQ(tiling.matrix, c.matrix) << c.entries;
    // The pattern keeps the stream object itself in contentStream, not only its dictionary.
    EXPECT_TRUE(tiling.contentStream.IsStream());
    EXPECT_EQ(log.Messages(), c.messages) << c.entries;
  }
}

// Which objects make a pattern at all, and how a shading pattern carries its shading.
TEST_F(ParseTest, PatternKindsAndTypes) {
  // One log spans the whole test. The final check therefore proves that the null results above
  // leave no messages and that the failed shading adds exactly one.
  const ReportLog log;
  // A tiling pattern must be a stream, a shading pattern a dictionary;
  // without a PatternType of 1 or 2 there is no pattern. None is reported.
  EXPECT_EQ(Pattern("<< /PatternType 1 /PaintType 1 >>"), nullptr);
  // The stream form is refused for type 2, just as the dictionary form is refused for type 1.
  EXPECT_EQ(Pattern(StreamText("/PatternType 2 /Shading << >>", "")), nullptr);
  EXPECT_EQ(Pattern("<< /PaintType 1 >>"), nullptr);
  EXPECT_EQ(Pattern("<< /PatternType 3 >>"), nullptr);
  // A real 2.0 is not taken as PatternType 2.
  EXPECT_EQ(Pattern("<< /PatternType 2.0 >>"), nullptr);
  // An array whose elements look like entries is not a dictionary.
  EXPECT_EQ(Pattern("[/PatternType 1]"), nullptr);
  EXPECT_TRUE(log.Messages().empty());

  // A shading pattern keeps its shading and matrix; its shading's failure
  // is the shading parser's report.
  const std::unique_ptr<FillPattern> shaded =
      Pattern(std::string("<< /PatternType 2 /Matrix [1 0 0 1 3 4] /Shading << /ShadingType 2"
                          " /ColorSpace /DeviceGray /Coords [0 0 1 0] /Function ") +
              kGrayRamp + " >> >>");
  ASSERT_NE(shaded, nullptr);
  const auto& pattern = static_cast<const ShadedFillPattern&>(*shaded);
  EXPECT_EQ(pattern.matrix, (Matrix{1, 0, 0, 1, 3, 4}));
  EXPECT_EQ(pattern.shading->type, 2);
  // Copy returns a new FillPattern of the same kind; the cast shows it is again a
  // ShadedFillPattern with the original's matrix.
  const std::unique_ptr<FillPattern> copy = shaded->Copy();
  EXPECT_EQ(static_cast<const ShadedFillPattern&>(*copy).matrix, pattern.matrix);
  // An unknown ShadingType inside makes the whole pattern null. The log holds the message's format
  // text with its placeholder, not a formatted number, so the expectation keeps the braces.
  EXPECT_EQ(Pattern("<< /PatternType 2 /Shading << /ShadingType 9 >> >>"), nullptr);
  EXPECT_EQ(log.Messages(), (Messages{"Unknown shading type {0:d}"}));
}

// The cases cover each ShadingType, how each required entry fails, and which faults are reported
// while the shading is still kept.
TEST_F(ParseTest, ShadingTypesAndTheirReports) {
  struct Case {
    std::string text;
    Messages messages;
    // A negative type marks a null result whose first report comes from another parser, so only
    // part of the log is checked.
    int type;  // 0: no shading
  };
  const std::string ramp = kGrayRamp;
  // gray supplies a valid colour space and a one-output function, so each case below differs only
  // in its type and the entries it adds.
  const std::string gray = " /ColorSpace /DeviceGray /Function " + ramp;
  // Types 4 to 7 need stream data, so given as a dictionary each fails with its own Invalid Type
  // report. Type 2 needs exactly four numeric Coords and type 3 six.
  const std::vector<Case> cases = {
      {"<< /ShadingType 1" + gray + " >>", {}, 1},
      {"<< /ShadingType 2 /Coords [0 0 1 0]" + gray + " >>", {}, 2},
      {"<< /ShadingType 3 /Coords [0 0 0 0 0 1]" + gray + " >>", {}, 3},
      {"<< /ShadingType (2)" + gray + " >>", {"Invalid ShadingType in shading dictionary"}, 0},
      {"<<" + gray + " >>", {"Invalid ShadingType in shading dictionary"}, 0},
      {"<< /ShadingType 8" + gray + " >>", {"Unknown shading type {0:d}"}, 0},
      {"<< /ShadingType 4" + gray + " >>", {"Invalid Type 4 shading object"}, 0},
      {"<< /ShadingType 5" + gray + " >>", {"Invalid Type 5 shading object"}, 0},
      {"<< /ShadingType 6" + gray + " >>", {"Invalid Type 6 shading object"}, 0},
      {"<< /ShadingType 7" + gray + " >>", {"Invalid Type 7 shading object"}, 0},
      {"<< /ShadingType 2 /Coords [0 0 1]" + gray + " >>",
       {"Missing or invalid Coords in shading dictionary"},
       0},
      {"<< /ShadingType 3 /Coords [0 0 1 1]" + gray + " >>",
       {"Missing or invalid Coords in shading dictionary"},
       0},
      {"<< /ShadingType 2 /Coords [0 0 1 /x]" + gray + " >>",
       {"Missing or invalid Coords in shading dictionary"},
       0},
      // The Function entry is required by types 1 to 3.
      {"<< /ShadingType 1 /ColorSpace /DeviceGray >>", {"(the function parser's)"}, -1},
      {"<< /ShadingType 1 /Function " + ramp + " >>",
       {"Bad color space in shading dictionary"},
       -1},
      // Background of the wrong length or with a non-number, BBox of the
      // wrong length: reported, the shading kept.
      {"<< /ShadingType 1 /Background [0 0]" + gray + " >>",
       {"Bad Background in shading dictionary"},
       1},
      {"<< /ShadingType 1 /Background [/x]" + gray + " >>",
       {"Bad Background in shading dictionary"},
       1},
      {"<< /ShadingType 1 /BBox [0 0 1]" + gray + " >>", {"Bad BBox in shading dictionary"}, 1},
      {"<< /ShadingType 1 /BBox 5 /Background 5" + gray + " >>", {}, 1},
  };
  // For a kept shading the log must match exactly and a colour space must be set. For a type of 0
  // the log must match exactly; for -1 it only has to hold something.
  for (const Case& c : cases) {
    const ReportLog log;
    const std::unique_ptr<ShadingDef> shading = Shading(c.text);
    if (c.type > 0) {
      ASSERT_NE(shading, nullptr) << c.text;
      EXPECT_EQ(shading->type, c.type) << c.text;
      EXPECT_NE(shading->colourSpace, nullptr);
      EXPECT_EQ(log.Messages(), c.messages) << c.text;
    } else {
      EXPECT_EQ(shading, nullptr) << c.text;
      if (c.type == 0) {
        EXPECT_EQ(log.Messages(), c.messages) << c.text;
      } else {
        // Another parser's report comes first.
        ASSERT_FALSE(log.Messages().empty()) << c.text;
        // The missing Function case only checks that some report was made, since its wording
        // belongs to the function parser. For the bad colour space, the shading parser's message
        // must be the last one.
        if (c.messages[0].starts_with("Bad color")) {
          EXPECT_EQ(log.Messages().back(), c.messages[0]) << c.text;
        }
      }
    }
  }
  // A number, an array or a name is no shading, without a report.
  const ReportLog log;
  // A number and a name are not dictionaries and are refused without touching the log.
  EXPECT_EQ(Shading("5"), nullptr);
  EXPECT_EQ(Shading("/Sh"), nullptr);
  EXPECT_TRUE(log.Messages().empty());
}

// Entries shared by every shading type, the Domain and Matrix of type 1, and the Domain and Extend
// of type 2.
TEST_F(ParseTest, CommonEntriesDomainsAndExtend) {
  const std::string ramp = kRgbRamp;
  std::unique_ptr<ShadingDef> shading = Shading(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Background [1 0.5 0]"
      " /BBox [100 100 0 0] /Domain [0 2 0 1] /Matrix [2 0 0 2 1 1] /Function " +
      ramp + " >>");
  ASSERT_NE(shading, nullptr);
  EXPECT_TRUE(shading->hasBackground);
  // Background components are scaled so that 1 becomes 65536 and 0.5 becomes 32768, the same unit
  // as the colour lookups.
  EXPECT_EQ(shading->background[0], 65536);
  EXPECT_EQ(shading->background[1], 32768);
  EXPECT_TRUE(shading->hasBBox);
  // Stored as given, not reordered.
  EXPECT_EQ(shading->bbox, (BoxCorners{100, 100, 0, 0}));
  // For type 1 the four Domain numbers land in x0, x1, y0 and y1, in that order.
  const auto& function = static_cast<const FunctionShadingDef&>(*shading);
  EXPECT_EQ(function.x0, 0);
  EXPECT_EQ(function.x1, 2);
  EXPECT_EQ(function.y0, 0);
  EXPECT_EQ(function.y1, 1);
  EXPECT_EQ(function.matrix, (Matrix{2, 0, 0, 2, 1, 1}));

  // A Domain or Matrix of the wrong length or with a non-number is ignored.
  shading = Shading(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 2 0]"
      " /Matrix [2 0 0 2 1 (x)] /Function " +
      ramp + " >>");
  ASSERT_NE(shading, nullptr);
  EXPECT_FALSE(shading->hasBackground);
  EXPECT_FALSE(shading->hasBBox);
  // With the three-element Domain ignored, x1 keeps its default of 1.
  EXPECT_EQ(static_cast<const FunctionShadingDef&>(*shading).x1, 1);
  EXPECT_EQ(static_cast<const FunctionShadingDef&>(*shading).matrix, kIdentityMatrix);

  struct ExtendCase {
    const char* extend;
    bool extend0;
    bool extend1;
  };
  // Extend counts only as an array of exactly two elements: three elements or a bare boolean leave
  // both flags false. In [true 1] the boolean element is read as true while the number gives
  // false. The Domain [2 4] lands in t0 and t1 in every case.
  for (const ExtendCase& c :
       {ExtendCase{"[true true]", true, true}, ExtendCase{"[false true]", false, true},
        ExtendCase{"[true true true]", false, false}, ExtendCase{"[true 1]", true, false},
        ExtendCase{"true", false, false}}) {
    shading = Shading(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0]"
                                  " /Domain [2 4] /Extend ") +
                      c.extend + " /Function " + ramp + " >>");
    ASSERT_NE(shading, nullptr) << c.extend;
    const auto& axial = static_cast<const AxialShadingDef&>(*shading);
    EXPECT_EQ(axial.extend0, c.extend0) << c.extend;
    EXPECT_EQ(axial.extend1, c.extend1) << c.extend;
    EXPECT_EQ(axial.t0, 2);
    EXPECT_EQ(axial.t1, 4);
  }
}

// The limit on the Function array, and how function outputs fill the 32-position colour.
TEST_F(ParseTest, FunctionArraysAndColourLookups) {
  const std::string ramp = kGrayRamp;
  std::string functions;
  // functions holds 32 space-separated copies of the ramp, an array exactly at the limit.
  for (int i = 0; i < 32; ++i) functions += ramp + " ";
  const std::string head = "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0]";
  {
    const ReportLog log;
    // Thirty-two functions are accepted; a thirty-third makes the shading fail with one report.
    EXPECT_NE(Shading(head + " /Function [" + functions + "] >>"), nullptr);
    EXPECT_EQ(Shading(head + " /Function [" + functions + ramp + "] >>"), nullptr);
    EXPECT_EQ(log.Messages(), (Messages{"Invalid Function array in shading dictionary"}));
  }

  // One three-output function fills components 0 to 2.
  std::unique_ptr<ShadingDef> shading =
      Shading("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function " +
              std::string(kRgbRamp) + " >>");
  ASSERT_NE(shading, nullptr);
  ColourValue colour;
  // Setting every position to -1 first shows that GetColour writes all positions: those no
  // function reaches come back as 0, as expected{} holds.
  colour.fill(-1);
  static_cast<const AxialShadingDef&>(*shading).GetColour(1, colour);
  ColourValue expected{};
  expected[0] = 65536;
  expected[1] = 32768;
  expected[2] = 16384;
  EXPECT_EQ(colour, expected);

  // Function i writes from position i on; what falls past position 31 is
  // dropped. The identity copies the 32 inputs (t, then zeros).
  shading = Shading(head + " /Function [" + ramp + " /Identity] >>");
  ASSERT_NE(shading, nullptr);
  // At t of 0.5 the ramp sets position 0 to 32768. The identity, second in the array, starts at
  // position 1, so position 1 gets t and positions 2 to 31 get its zero inputs. Its last output
  // falls past the end.
  static_cast<const AxialShadingDef&>(*shading).GetColour(0.5, colour);
  expected.fill(0);
  expected[0] = 32768;
  expected[1] = 32768;
  EXPECT_EQ(colour, expected);

  // Type 1: the pair (x, y) is the input; a copy evaluates alike.
  shading = Shading(
      "<< /ShadingType 1 /ColorSpace /DeviceRGB /Function << /FunctionType 4"
      " /Domain [0 1 0 1] /Range [0 1 0 1 0 1] /Length 14 >> >>");
  ASSERT_EQ(shading, nullptr);  // a calculator function must be a stream
  // Object 7 is defined only after this call, so here the reference finds no function and no
  // shading is made.
  shading = Shading(StreamText("/ShadingType 1 /ColorSpace /DeviceRGB /Function 7 0 R", ""));
  EXPECT_EQ(shading, nullptr);
  // The program leaves x and y on the stack and pushes their mean. From x 0.5 and y 0.25 it gives
  // 0.5, 0.25 and 0.375, which scale to 32768, 16384 and 24576.
  file_.Define(7, StreamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                             "{ 1 index 1 index add 2 div }"));
  shading = Shading("<< /ShadingType 1 /ColorSpace /DeviceRGB /Function 7 0 R >>");
  ASSERT_NE(shading, nullptr);
  // The copy is evaluated alongside the original, so both must give the same four values.
  const std::unique_ptr<ShadingDef> copy = shading->Copy();
  for (const ShadingDef* s : {shading.get(), copy.get()}) {
    static_cast<const FunctionShadingDef&>(*s).GetColour(0.5, 0.25, colour);
    EXPECT_EQ(colour[0], 32768);
    EXPECT_EQ(colour[1], 16384);
    EXPECT_EQ(colour[2], 24576);
    EXPECT_EQ(colour[3], 0);
  }
}

// Mesh shadings over DeviceGray with 8-bit fields and Decode [0 255 0 255
// 0 1]: coordinates read as they are, colour values in 1/255.
const std::string kMeshEntries8 =
    "/ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
    " /Decode [0 255 0 255 0 1]";

// Collects the vertex index triples of every triangle in order; the cast assumes a type 4 or type
// 5 shading.
std::vector<std::array<std::int32_t, 3>> TrianglesOf(const ShadingDef& shading) {
  const auto& mesh = static_cast<const TriangleMeshShadingDef&>(shading);
  std::vector<std::array<std::int32_t, 3>> triangles;
  for (std::int32_t i = 0; i < mesh.TriangleCount(); ++i) {
    triangles.push_back(mesh.Triangle(i).vertices);
  }
  return triangles;
}

TEST_F(ParseTest, FreeFormTrianglesFollowTheirFlags) {
  // Writes one vertex record of four 8-bit fields: flag, x, y and a single gray component, four
  // bytes in all.
  const auto vertex = [](MeshBits& bits, std::uint32_t flag, std::uint32_t x, std::uint32_t y,
                         std::uint32_t c) {
    bits.Record({{flag, 8}, {x, 8}, {y, 8}, {c, 8}});
  };
  const std::string entries = "/ShadingType 4 /BitsPerFlag 8 " + kMeshEntries8;
  using Triangles = std::vector<std::array<std::int32_t, 3>>;
  struct Case {
    std::vector<std::uint32_t> flags;
    Triangles triangles;
  };
  // Flag 1 joins the new vertex to the previous triangle's last two vertices, and flag 2 to its
  // first and last. A flag 0 after a triangle starts a fresh one that needs two more vertices, so
  // a lone fourth vertex adds nothing. Flags 5 and 7 on a new triangle's second and third vertices
  // are ignored.
  const std::vector<Case> cases = {
      {{0, 0, 0}, {{0, 1, 2}}},
      // A flag on the first vertex is ignored.
      {{2, 1, 1}, {{0, 1, 2}}},
      {{0, 0, 0, 1}, {{0, 1, 2}, {1, 2, 3}}},
      {{0, 0, 0, 2}, {{0, 1, 2}, {0, 2, 3}}},
      {{0, 0, 0, 1, 2}, {{0, 1, 2}, {1, 2, 3}, {1, 3, 4}}},
      {{0, 0, 0, 0}, {{0, 1, 2}}},
      {{0, 0, 0, 0, 5, 7}, {{0, 1, 2}, {3, 4, 5}}},
  };
  for (const Case& c : cases) {
    MeshBits bits;
    std::uint32_t x = 0;
    // x counts up from 0, so each vertex's x equals its index, while y and colour are the same for
    // all.
    for (const std::uint32_t flag : c.flags) vertex(bits, flag, x++, 200, 128);
    const std::unique_ptr<ShadingDef> shading = Shading(bits.Stream(entries));
    ASSERT_NE(shading, nullptr);
    EXPECT_EQ(TrianglesOf(*shading), c.triangles) << ::testing::PrintToString(c.flags);
  }

  // Decode mapping: 200 stays 200, 128 / 255 of 1 is 32896.25, truncated.
  MeshBits bits;
  vertex(bits, 0, 10, 200, 128);
  const std::unique_ptr<ShadingDef> shading = Shading(bits.Stream(entries));
  ASSERT_NE(shading, nullptr);
  // Vertex returns the decoded record; with this Decode, x and y come back unchanged.
  const MeshVertex v = static_cast<const TriangleMeshShadingDef&>(*shading).Vertex(0);
  EXPECT_EQ(v.x, 10);
  EXPECT_EQ(v.y, 200);
  EXPECT_EQ(v.colour[0], 32896);
}

TEST_F(ParseTest, MeshRecordsStartOnByteBoundaries) {
  // 4-bit flag and coordinates, an 8-bit component: 20 bits, three bytes,
  // the last four bits skipped. Decode maps coordinates to 0..30.
  MeshBits bits;
  // Record i holds x = i and y = 15 - i. The Decode range 0..30 over the 4-bit maximum 15 doubles
  // them, so the third record gives x 4 and y 26, and its component 255 decodes to 1, stored as
  // 65536.
  for (std::uint32_t i = 0; i < 3; ++i) bits.Record({{0, 4}, {i, 4}, {15 - i, 4}, {255, 8}});
  // Three records of three bytes each: the padding after each record's 20 bits is really written.
  EXPECT_EQ(bits.Bytes().size(), 9u);
  const std::unique_ptr<ShadingDef> shading = Shading(
      bits.Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 4 /BitsPerCoordinate 4"
                  " /BitsPerComponent 8 /Decode [0 30 0 30 0 1 7]"));
  ASSERT_NE(shading, nullptr);
  const auto& mesh = static_cast<const TriangleMeshShadingDef&>(*shading);
  ASSERT_EQ(mesh.VertexCount(), 3);
  EXPECT_EQ(mesh.Vertex(2).x, 4);
  EXPECT_EQ(mesh.Vertex(2).y, 26);
  EXPECT_EQ(mesh.Vertex(2).colour[0], 65536);
  // The seventh Decode element is ignored: one colour value.
  EXPECT_EQ(mesh.Vertex(2).colour[1], 0);
}

// Type 5 vertices form rows of VerticesPerRow, and each cell between two rows gives two triangles.
TEST_F(ParseTest, LatticeTrianglesComeFromFullRows) {
  MeshBits bits;
  // Three 8-bit fields per record and no flag: x is the column i % 3 and y the row i / 3. Ten
  // vertices make three full rows and one left over, so two row pairs of two cells give eight
  // triangles. The first cell, vertices 0, 1, 3 and 4, gives 0 1 3 and 1 3 4; the last cell, 4, 5,
  // 7 and 8, gives 4 5 7 and 5 7 8.
  for (std::uint32_t i = 0; i < 10; ++i) bits.Record({{i % 3, 8}, {i / 3, 8}, {0, 8}});
  const std::unique_ptr<ShadingDef> shading =
      Shading(bits.Stream("/ShadingType 5 /VerticesPerRow 3 " + kMeshEntries8));
  ASSERT_NE(shading, nullptr);
  const auto triangles = TrianglesOf(*shading);
  ASSERT_EQ(triangles.size(), 8u);
  EXPECT_EQ(triangles[0], (std::array<std::int32_t, 3>{0, 1, 3}));
  EXPECT_EQ(triangles[1], (std::array<std::int32_t, 3>{1, 3, 4}));
  EXPECT_EQ(triangles[7], (std::array<std::int32_t, 3>{5, 7, 8}));
  // The tenth vertex is kept but belongs to no triangle.
  EXPECT_EQ(static_cast<const TriangleMeshShadingDef&>(*shading).VertexCount(), 10);

  // Reading the records is charged to the caller's work.
  std::int64_t work = 0;
  // The overload with a work pointer counts kMeshRecordWork for each of the ten records read.
  EXPECT_NE(ShadingDef::Parse(
                Read(bits.Stream("/ShadingType 5 /VerticesPerRow 3 " + kMeshEntries8)), &work),
            nullptr);
  EXPECT_EQ(work, 10 * kMeshRecordWork);

  // Fewer vertices than a row make no triangle.
  MeshBits short_;
  // Record returns the builder, so the two records chain. Two vertices are fewer than one row of
  // three.
  short_.Record({{0, 8}, {0, 8}, {0, 8}}).Record({{1, 8}, {0, 8}, {0, 8}});
  const std::unique_ptr<ShadingDef> empty =
      Shading(short_.Stream("/ShadingType 5 /VerticesPerRow 3 " + kMeshEntries8));
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(TrianglesOf(*empty).empty());
}

// Each bit-width and layout entry has a range; a value outside it fails the shading with exactly
// one report.
TEST_F(ParseTest, MeshEntriesOutsideTheirRangesFailTheShading) {
  struct Case {
    std::string entries;
    std::string message;
  };
  const std::string flag = "/ShadingType 4 /ColorSpace /DeviceGray ";
  const std::string decode = " /Decode [0 1 0 1 0 1]";
  // Limits shown here: BitsPerCoordinate 1 to 32, BitsPerComponent an integer of at most 16,
  // BitsPerFlag at most 8 and required for type 4. Decode must hold six numbers for one gray
  // component, and VerticesPerRow must be at least 2. The last case gives a type 6 shading an
  // empty Function array.
  const std::vector<Case> cases = {
      {flag + "/BitsPerCoordinate 33 /BitsPerComponent 8 /BitsPerFlag 8" + decode,
       "Missing or invalid BitsPerCoordinate in shading dictionary"},
      {flag + "/BitsPerCoordinate 0 /BitsPerComponent 8 /BitsPerFlag 8" + decode,
       "Missing or invalid BitsPerCoordinate in shading dictionary"},
      {flag + "/BitsPerCoordinate 8 /BitsPerComponent 17 /BitsPerFlag 8" + decode,
       "Missing or invalid BitsPerComponent in shading dictionary"},
      {flag + "/BitsPerCoordinate 8 /BitsPerComponent 8.0 /BitsPerFlag 8" + decode,
       "Missing or invalid BitsPerComponent in shading dictionary"},
      {flag + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 9" + decode,
       "Missing or invalid BitsPerFlag in shading dictionary"},
      {flag + "/BitsPerCoordinate 8 /BitsPerComponent 8" + decode,
       "Missing or invalid BitsPerFlag in shading dictionary"},
      {flag + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0]",
       "Missing or invalid Decode array in shading dictionary"},
      {flag + "/BitsPerCoordinate 8 /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 1 0 1 0 /x]",
       "Missing or invalid Decode array in shading dictionary"},
      {"/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
       " /VerticesPerRow 0" +
           decode,
       "Missing or invalid VerticesPerRow in shading dictionary"},
      {"/ShadingType 5 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
       " /VerticesPerRow 1" +
           decode,
       "Missing or invalid VerticesPerRow in shading dictionary"},
      {"/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8"
       " /BitsPerFlag 8 /Function [" +
           std::string(33, ' ') + "]" + decode,
       ""},
  };
  for (const Case& c : cases) {
    const ReportLog log;
    // Every case gets the same four bytes of data, so only the dictionary entries decide the
    // outcome.
    const std::unique_ptr<ShadingDef> shading = Shading(StreamText(c.entries, "0000"));
    if (c.message.empty()) {
      EXPECT_NE(shading, nullptr) << c.entries;  // an empty Function array is no function
      continue;
    }
    EXPECT_EQ(shading, nullptr) << c.entries;
    EXPECT_EQ(log.Messages(), (Messages{c.message})) << c.entries;
  }
  // The widest fields are accepted: 32-bit coordinates, 16-bit components.
  MeshBits bits;
  // One 88-bit record: an 8-bit flag, two 32-bit coordinates and a 16-bit component.
  bits.Record({{0, 8}, {0xFFFFFFFF, 32}, {0, 32}, {0xFFFF, 16}});
  const std::unique_ptr<ShadingDef> wide = Shading(
      bits.Stream("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerFlag 8 /BitsPerCoordinate 32"
                  " /BitsPerComponent 16 /Decode [0 10 0 10 0 1]"));
  ASSERT_NE(wide, nullptr);
  const MeshVertex v = static_cast<const TriangleMeshShadingDef&>(*wide).Vertex(0);
  // The largest 32-bit value maps to the top of the Decode range, 10, within the rounding of the
  // division.
  EXPECT_NEAR(v.x, 10, 1e-6);
  // The largest 16-bit value decodes to 1, stored as 65536.
  EXPECT_EQ(v.colour[0], 65536);
}

// A flag-0 Coons patch record: 12 boundary points, four corner values.
void CoonsPatch(MeshBits& bits, std::uint32_t flag,
                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& points,
                const std::vector<std::uint32_t>& colours) {
  // Fields appends without ending the record, and the empty Record at the end closes it. Callers
  // pass 12 points and 4 colours for flag 0, 8 points and 2 colours for a shared-edge flag, or 16
  // points for a tensor-product patch.
  bits.Fields({{flag, 8}});
  for (const auto& [x, y] : points) bits.Fields({{x, 8}, {y, 8}});
  for (const std::uint32_t c : colours) bits.Fields({{c, 8}});
  bits.Record({});
}

// The boundary of the square 0..30 whose points lie at thirds of its sides,
// in reading order from p[0][0].
const std::vector<std::pair<std::uint32_t, std::uint32_t>> kSquare = {
    {0, 0},   {10, 0},  {20, 0},  {30, 0}, {30, 10}, {30, 20},
    {30, 30}, {20, 30}, {10, 30}, {0, 30}, {0, 20},  {0, 10}};

TEST_F(ParseTest, PatchesShareEdgesAndDeriveInnerPoints) {
  const std::string entries = "/ShadingType 6 /BitsPerFlag 8 " + kMeshEntries8;
  MeshBits bits;
  // Corner values 0, 51, 102 and 153 decode to 0, 0.2, 0.4 and 0.6 of 65536, which truncate to 0,
  // 13107, 26214 and 39321.
  CoonsPatch(bits, 0, kSquare, {0, 51, 102, 153});
  // Flag 1: eight points and two colours after the shared right edge.
  CoonsPatch(bits, 1,
             {{40, 10}, {40, 20}, {40, 30}, {50, 30}, {60, 30}, {70, 30}, {70, 20}, {70, 10}},
             {204, 255});
  const std::unique_ptr<ShadingDef> shading = Shading(bits.Stream(entries));
  ASSERT_NE(shading, nullptr);
  const auto& mesh = static_cast<const PatchMeshShadingDef&>(*shading);
  ASSERT_EQ(mesh.PatchCount(), 2);
  const MeshPatch first = mesh.Patch(0);
  const MeshPatch second = mesh.Patch(1);
  // Inner points at one third and two thirds, as a bilinear patch has them.
  EXPECT_NEAR(first.x[1][1], 10, 1e-9);
  EXPECT_NEAR(first.y[1][1], 10, 1e-9);
  EXPECT_NEAR(first.x[1][2], 20, 1e-9);
  EXPECT_NEAR(first.y[2][1], 20, 1e-9);
  EXPECT_NEAR(first.x[2][2], 20, 1e-9);
  EXPECT_NEAR(first.y[2][2], 20, 1e-9);
  EXPECT_EQ(first.x[3][0], 0);
  EXPECT_EQ(first.y[3][0], 30);
  // colour[0][1] at p[0][3] is the second value, [1][1] the third.
  EXPECT_EQ(first.colour[0][0][0], 0);
  EXPECT_EQ(first.colour[0][1][0], 13107);
  EXPECT_EQ(first.colour[1][1][0], 26214);
  EXPECT_EQ(first.colour[1][0][0], 39321);
  // Flag 1: p[0][0..3] are the first patch's p[0][3], p[1][3], p[2][3],
  // p[3][3]; colour[0][0] and [0][1] its colour[0][1] and [1][1].
  for (std::size_t j = 0; j < 4; ++j) {
    // The second patch's first row repeats the first patch's last column, point for point.
    EXPECT_EQ(second.x[0][j], first.x[j][3]);
    EXPECT_EQ(second.y[0][j], first.y[j][3]);
  }
  EXPECT_EQ(second.colour[0][0][0], first.colour[0][1][0]);
  EXPECT_EQ(second.colour[0][1][0], first.colour[1][1][0]);
  // The two new values 204 and 255 decode to 52428.8, truncated to 52428, and to exactly 65536.
  EXPECT_EQ(second.colour[1][1][0], 52428);
  EXPECT_EQ(second.colour[1][0][0], 65536);
  EXPECT_EQ(second.x[1][3], 40);
  EXPECT_EQ(second.y[1][0], 10);

  // A shared edge first, then a flag above 3: both records dropped.
  MeshBits dropped;
  // The flag 2 record has no earlier patch to share an edge with. It has the short shape of 8
  // points and 2 colours, so the flag 0 square after it is still read from the right place and
  // kept.
  CoonsPatch(dropped, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 2});
  CoonsPatch(dropped, 0, kSquare, {0, 0, 0, 0});
  CoonsPatch(dropped, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 2});
  const std::unique_ptr<ShadingDef> one = Shading(dropped.Stream(entries));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(static_cast<const PatchMeshShadingDef&>(*one).PatchCount(), 1);
}

TEST_F(ParseTest, PartialRecordsAreDroppedAndFunctionsConvertPatchValues) {
  // 30 whole tensor-product patches (16 points) and half of a 31st.
  MeshBits bits;
  // Appending four inner points to the square gives the 16 points of a tensor-product record;
  // CoonsPatch writes them all the same way.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> points = kSquare;
  points.insert(points.end(), {{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  for (int i = 0; i < 30; ++i) CoonsPatch(bits, 0, points, {0, 85, 170, 255});
  // Four bytes of a 31st record, never closed by Record; too short for a patch, so it is dropped.
  bits.Fields({{0, 8}, {1, 8}, {2, 8}, {3, 8}});
  const std::unique_ptr<ShadingDef> shading =
      Shading(bits.Stream("/ShadingType 7 /BitsPerFlag 8 " + kMeshEntries8 +
                          " /Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"));
  ASSERT_NE(shading, nullptr);
  const auto& mesh = static_cast<const PatchMeshShadingDef&>(*shading);
  ASSERT_EQ(mesh.PatchCount(), 30);
  // Tensor-product inner points are read, not derived.
  EXPECT_EQ(mesh.Patch(29).x[2][1], 10);
  // With a function the corner value is its input t.
  const MeshPatch patch = mesh.GetPatch(0);
  // Corners 0, 85, 170 and 255 are stored as 0, 21845, 43690 and 65536, and Patch returns these
  // inputs t. GetPatch runs the function, 1 - t, on the stored value: 65536 - 43690 gives 21846.
  EXPECT_EQ(mesh.Patch(0).colour[1][1][0], 43690);
  EXPECT_EQ(patch.colour[1][1][0], 65536 - 43690);
}

}  // namespace
}  // namespace tv
