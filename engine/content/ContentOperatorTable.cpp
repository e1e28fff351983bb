// The content operators: name, operand count and kinds, handler; sorted by
// name in byte order for the binary search, which the compile-time checks
// below keep true.
#include <algorithm>
#include <initializer_list>

#include "engine/content/ContentInterpreter.h"

namespace tv {

// Declared a friend by ContentInterpreter, so the table can take the addresses of its private
// handlers at compile time.
struct ContentOperatorTable {
  using CI = ContentInterpreter;

  // Fills the leading entries in the order given; the rest stay value-initialised to 0 (kArgBool),
  // which KindsMatchCounts reads as unused.
  static constexpr std::array<ArgKind, kMaxOperands> Kinds(std::initializer_list<ArgKind> kinds) {
    std::array<ArgKind, kMaxOperands> result{};
    std::size_t i = 0;
    for (const ArgKind kind : kinds) result[i++] = kind;
    return result;
  }

  // Sets the first count entries to one kind and leaves the rest 0, e.g. Repeat(kArgNum, 4) for
  // the four numbers of "re" or "k".
  static constexpr std::array<ArgKind, kMaxOperands> Repeat(ArgKind kind, std::size_t count) {
    std::array<ArgKind, kMaxOperands> result{};
    for (std::size_t i = 0; i < count; ++i) result[i] = kind;
    return result;
  }

  // Rows must be written in byte order: punctuation ('"' 0x22, '\'' 0x27) comes first, then
  // capitals, then lower case. A name sorts before any longer name it begins, so "B" < "B*" <
  // "BDC", since '*' (0x2A) < 'D' (0x44). A negative count is a maximum, as for "SC" (up to four
  // numbers) and "scn" (up to 33 numbers or names).
  static constexpr std::array<ContentOperator, 73> Build() {
    // kArgNone in the first entry marks a row that takes no operands, as KindsMatchCounts
    // requires.
    constexpr std::array<ArgKind, kMaxOperands> kNoArgs = Kinds({kArgNone});
    return {{
        {"\"", 3, Kinds({kArgNum, kArgNum, kArgString}), &CI::OpMoveSetShowText},
        {"'", 1, Kinds({kArgString}), &CI::OpMoveShowText},
        {"B", 0, kNoArgs, &CI::OpFillStroke},
        {"B*", 0, kNoArgs, &CI::OpEvenOddFillStroke},
        {"BDC", 2, Kinds({kArgName, kArgDictOrName}), &CI::OpBeginMarkedContent},
        {"BI", 0, kNoArgs, &CI::OpBeginImage},
        {"BMC", 1, Kinds({kArgName}), &CI::OpBeginMarkedContent},
        {"BT", 0, kNoArgs, &CI::OpBeginText},
        {"BX", 0, kNoArgs, &CI::OpBeginCompatibility},
        {"CS", 1, Kinds({kArgName}), &CI::OpSetStrokeColourSpace},
        {"DP", 2, Kinds({kArgName, kArgDictOrName}), &CI::OpMarkPoint},
        {"Do", 1, Kinds({kArgName}), &CI::OpDrawXObject},
        {"EI", 0, kNoArgs, &CI::OpEndImage},
        {"EMC", 0, kNoArgs, &CI::OpEndMarkedContent},
        {"ET", 0, kNoArgs, &CI::OpEndText},
        {"EX", 0, kNoArgs, &CI::OpEndCompatibility},
        {"F", 0, kNoArgs, &CI::OpFill},
        {"G", 1, Kinds({kArgNum}), &CI::OpSetStrokeGray},
        {"ID", 0, kNoArgs, &CI::OpImageData},
        {"J", 1, Kinds({kArgInt}), &CI::OpSetLineCap},
        {"K", 4, Repeat(kArgNum, 4), &CI::OpSetStrokeCmyk},
        {"M", 1, Kinds({kArgNum}), &CI::OpSetMiterLimit},
        {"MP", 1, Kinds({kArgName}), &CI::OpMarkPoint},
        {"Q", 0, kNoArgs, &CI::OpRestore},
        {"RG", 3, Repeat(kArgNum, 3), &CI::OpSetStrokeRgb},
        {"S", 0, kNoArgs, &CI::OpStroke},
        {"SC", -4, Repeat(kArgNum, 4), &CI::OpSetStrokeColour},
        {"SCN", -33, Repeat(kArgNumOrName, 33), &CI::OpSetStrokeColourN},
        {"T*", 0, kNoArgs, &CI::OpTextNextLine},
        {"TD", 2, Repeat(kArgNum, 2), &CI::OpTextMoveSet},
        {"TJ", 1, Kinds({kArgArray}), &CI::OpShowSpaceText},
        {"TL", 1, Kinds({kArgNum}), &CI::OpSetTextLeading},
        {"Tc", 1, Kinds({kArgNum}), &CI::OpSetCharSpacing},
        {"Td", 2, Repeat(kArgNum, 2), &CI::OpTextMove},
        {"Tf", 2, Kinds({kArgName, kArgNum}), &CI::OpSetFont},
        {"Tj", 1, Kinds({kArgString}), &CI::OpShowText},
        {"Tm", 6, Repeat(kArgNum, 6), &CI::OpSetTextMatrix},
        {"Tr", 1, Kinds({kArgInt}), &CI::OpSetTextRender},
        {"Ts", 1, Kinds({kArgNum}), &CI::OpSetTextRise},
        {"Tw", 1, Kinds({kArgNum}), &CI::OpSetWordSpacing},
        {"Tz", 1, Kinds({kArgNum}), &CI::OpSetHorizontalScaling},
        {"W", 0, kNoArgs, &CI::OpClip},
        {"W*", 0, kNoArgs, &CI::OpEvenOddClip},
        {"b", 0, kNoArgs, &CI::OpCloseFillStroke},
        {"b*", 0, kNoArgs, &CI::OpCloseEvenOddFillStroke},
        {"c", 6, Repeat(kArgNum, 6), &CI::OpCurveTo},
        {"cm", 6, Repeat(kArgNum, 6), &CI::OpConcat},
        {"cs", 1, Kinds({kArgName}), &CI::OpSetFillColourSpace},
        {"d", 2, Kinds({kArgArray, kArgNum}), &CI::OpSetDash},
        {"d0", 2, Repeat(kArgNum, 2), &CI::OpSetCharWidth},
        {"d1", 6, Repeat(kArgNum, 6), &CI::OpSetCacheDevice},
        {"f", 0, kNoArgs, &CI::OpFill},
        {"f*", 0, kNoArgs, &CI::OpEvenOddFill},
        {"g", 1, Kinds({kArgNum}), &CI::OpSetFillGray},
        {"gs", 1, Kinds({kArgName}), &CI::OpSetExtGState},
        {"h", 0, kNoArgs, &CI::OpClosePath},
        {"i", 1, Kinds({kArgNum}), &CI::OpSetFlatness},
        {"j", 1, Kinds({kArgInt}), &CI::OpSetLineJoin},
        {"k", 4, Repeat(kArgNum, 4), &CI::OpSetFillCmyk},
        {"l", 2, Repeat(kArgNum, 2), &CI::OpLineTo},
        {"m", 2, Repeat(kArgNum, 2), &CI::OpMoveTo},
        {"n", 0, kNoArgs, &CI::OpEndPath},
        {"q", 0, kNoArgs, &CI::OpSave},
        {"re", 4, Repeat(kArgNum, 4), &CI::OpRectangle},
        {"rg", 3, Repeat(kArgNum, 3), &CI::OpSetFillRgb},
        {"ri", 1, Kinds({kArgName}), &CI::IgnoreTwoArgs},
        {"s", 0, kNoArgs, &CI::OpCloseStroke},
        {"sc", -4, Repeat(kArgNum, 4), &CI::OpSetFillColour},
        {"scn", -33, Repeat(kArgNumOrName, 33), &CI::OpSetFillColourN},
        {"sh", 1, Kinds({kArgName}), &CI::OpShadingFill},
        {"v", 4, Repeat(kArgNum, 4), &CI::OpCurveToV},
        {"w", 1, Kinds({kArgNum}), &CI::OpSetLineWidth},
        {"y", 4, Repeat(kArgNum, 4), &CI::OpCurveToY},
    }};
  }
};

namespace {

// Built as a constant expression so the static_asserts below can check the rows while compiling.
constexpr std::array<ContentOperator, 73> kRows = ContentOperatorTable::Build();

// Byte order of the names, as unsigned bytes.
constexpr int CompareNames(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The unsigned cast keeps bytes above 0x7F after ASCII whether or not char is signed.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With equal common prefixes the shorter name comes first: "T*" against "T" gives 1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Demands strictly increasing names, so a duplicate name fails as well as a misplaced one.
constexpr bool RowsAreSorted() {
  const auto& rows = kRows;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    if (CompareNames(rows[i - 1].name, rows[i].name) >= 0) return false;
  }
  return true;
}

// An operator without operands has kArgNone first; one with operands has a
// kind for each operand it may take and nothing beyond (no operator takes a
// boolean, so kind 0 marks an unused entry).
constexpr bool KindsMatchCounts() {
  for (const ContentOperator& row : kRows) {
    // A negative count is a maximum and still needs that many kinds: "SC" has -4, so entries 0 to
    // 3 are filled and 4 to 32 must be 0.
    const int count = row.argCount < 0 ? -row.argCount : row.argCount;
    // For a zero count only this first entry is checked, because the loop's test below applies
    // only when count > 0.
    if (count == 0 && row.argKinds[0] != kArgNone) return false;
    for (int i = 0; i < kMaxOperands; ++i) {
      const bool used = i < count;
      const bool filled = row.argKinds[static_cast<std::size_t>(i)] != kArgBool;
      // A kind missing inside the count, or left over beyond it, fails the check.
      if (count > 0 && used != filled) return false;
    }
  }
  return true;
}

// A violation stops compilation, so FindOperator never runs on a table out of order.
static_assert(RowsAreSorted(), "the operator table must stay sorted for the binary search");
static_assert(KindsMatchCounts(), "every row lists one kind per operand");

}  // namespace

// The span views the static array, so it stays valid for the whole program.
std::span<const ContentOperator> ContentInterpreter::OperatorTable() { return kRows; }

const ContentOperator* ContentInterpreter::FindOperator(std::string_view name) {
  const auto& rows = kRows;
  // lo and hi are exclusive bounds one outside each end. Rows at or below lo sort before name and
  // rows at or above hi sort after it.
  int lo = -1;
  int hi = static_cast<int>(rows.size());
  // The search ends with null once the bounds are adjacent. For "cm" it probes rows 36 ("Tm",
  // lower), 54 ("gs", higher), 45 ("c", lower), 49 ("d0", higher) and 47 ("cs", higher), then
  // finds the name at 46.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    // A negative result means the row sorts before the name sought, so the match can only lie
    // above mid.
    const int c = CompareNames(rows[static_cast<std::size_t>(mid)].name, name);
    if (c < 0) {
      lo = mid;
    } else if (c > 0) {
      hi = mid;
    } else {
      return &rows[static_cast<std::size_t>(mid)];
    }
  }
  return nullptr;
}

}  // namespace tv
