/*
 * Compiles a type 4 calculator program read from a PDF stream into a flat vector of code items,
 * then runs it on a CalculatorStack. CalculatorParser pulls bytes through ReadByte, which copies
 * each byte into codeText and stops at a byte limit. NextToken splits the bytes into braces,
 * number tokens and name tokens, and ParseCode turns each token into an item. For a conditional,
 * ParseCode reserves three items and fills them once the if or ifelse keyword after the blocks is
 * known. The constructor takes the byte limit from the context's shared budget, adds back what it
 * read, and primes a one-entry cache. Evaluate clips the inputs, lets Execute walk the code
 * (recursing into blocks and handing named operators to RunOperator), then pops the outputs.
 */
#include "engine/content/CalculatorFn.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/ColourValue.h"
#include "engine/content/FunctionParseContext.h"
#include "engine/content/SyntaxReport.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

namespace {

// Character classes of the calculator's tokenizer.
constexpr bool IsCalculatorSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A '-' or '.' inside a token continues a number, so "3-4" is one token that yields 3. A token
// such as "+3" starts as a name token and fails as an unknown operator.
constexpr bool IsNumberByte(int c) { return IsDigit(c) || c == '.' || c == '-'; }

// The longest leading part of the token that is a decimal number: an
// integer, or a real when the token holds a point. A part too large for its
// type saturates; a token without such a part gives 0.
CalculatorCodeItem NumberItem(std::string_view token) {
  const char* const first = token.data();
  const char* const last = token.data() + token.size();
  // Every token from NextToken holds at least one byte, so front() has an element; the sign only
  // decides which way an out-of-range value saturates.
  const bool negative = token.front() == '-';
  if (token.find('.') != std::string_view::npos) {
    double value = 0.0;
    // The fixed format takes no exponent, and from_chars stops at the first byte it cannot use, so
    // "1.5-2" gives 1.5.
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
      // Too large when a digit before the point is not 0, else too small.
      const std::string_view whole = token.substr(0, token.find('.'));
      // whole keeps any leading '-', which is not among the digits tested. A point followed by
      // hundreds of zeros and a 1 becomes 0, and with a leading '-' it becomes -0.0.
      const bool large = whole.find_first_of("123456789") != std::string_view::npos;
      value = large ? std::numeric_limits<double>::infinity() : 0.0;
      if (negative) value = -value;
    } else if (result.ec != std::errc()) {
      value = 0.0;
    }
    return CalculatorCodeItem::MakeReal(value);
  }
  std::int32_t value = 0;
  const auto result = std::from_chars(first, last, value);
  // "99999999999" becomes 2147483647 and "-99999999999" becomes -2147483648.
  if (result.ec == std::errc::result_out_of_range) {
    value = negative ? std::numeric_limits<std::int32_t>::min()
                     : std::numeric_limits<std::int32_t>::max();
  } else if (result.ec != std::errc()) {
    value = 0;
  }
  return CalculatorCodeItem::Make(kCalcInteger, value);
}

// This is a binary search over the sorted names, and the index found is the operator code, which
// the header's static_asserts tie to the enum. "if" and "ifelse" are not in the table, so anywhere
// except right after a block they are unknown operators.
std::optional<std::int32_t> FindOperator(std::string_view token) {
  const auto found =
      std::lower_bound(kCalculatorOperatorNames.begin(), kCalculatorOperatorNames.end(), token);
  if (found == kCalculatorOperatorNames.end() || *found != token) return std::nullopt;
  return static_cast<std::int32_t>(found - kCalculatorOperatorNames.begin());
}

// Tokenizes and compiles one program from its data stream.
class CalculatorParser {
 public:
  CalculatorParser(DataStream& data, std::int64_t byteLimit, CalculatorProgram& program)
      : data_(data), byteLimit_(byteLimit), program_(program) {}

  // Exactly one body is compiled, and bytes after its closing brace are never read.
  bool Parse() {
    const std::optional<std::string> first = NextToken();
    // When there is no first token, the length message is used only when the limit cut off data.
    // An empty or all-space stream falls through to the missing-brace report.
    if (!first && tooLong_) {
      ReportEnd();
      return false;
    }
    if (first != "{") {
      ReportSyntaxError("Expected '{' at start of PostScript function");
      return false;
    }
    return ParseCode(0);
  }

 private:
  // The next byte, kept in the code text; -1 at the end of the data or of
  // the bytes a program may have.
  int ReadByte() {
    // The limit is tested before reading, so codeText never grows past byteLimit_. A zero or
    // negative limit, left when the context's budget is spent, stops at the first byte.
    if (program_.codeText.Length() >= byteLimit_) {
      // tooLong_ is set only when more data follows, so a stream ending exactly at the limit
      // reports an unexpected end instead.
      tooLong_ = data_.PeekChar() >= 0;
      return -1;
    }
    const int c = data_.GetChar();
    if (c >= 0) program_.codeText.AppendChar(static_cast<char>(c));
    return c;
  }

  // Takes the next byte into the token when it continues it.
  template <typename Continues>
  void TakeWhile(std::string& token, Continues continues) {
    // The length test keeps ReadByte from returning -1 inside this loop, where it would be pushed
    // as a byte. At the limit the token simply ends, and the next ReadByte sets tooLong_.
    while (continues(data_.PeekChar()) && program_.codeText.Length() < byteLimit_) {
      token.push_back(static_cast<char>(ReadByte()));
    }
  }

  // Skips white space and comments; nothing at the end of the data.
  std::optional<std::string> NextToken() {
    bool inComment = false;
    for (;;) {
      const int c = ReadByte();
      if (c < 0) return std::nullopt;
      if (inComment) {
        // A comment ends at the first CR or LF, and that byte is consumed with it.
        inComment = c != '\n' && c != '\r';
        continue;
      }
      if (c == '%') {
        inComment = true;
        continue;
      }
      if (IsCalculatorSpace(c)) continue;
      std::string token(1, static_cast<char>(c));
      // Braces are always one-byte tokens, so "{1" splits into "{" and "1".
      if (c == '{' || c == '}') return token;
      // A number stops at a letter and a name stops at '-': "3add" gives "3" then "add", and
      // "add-1" gives "add" then "-1".
      if (IsNumberByte(c)) {
        TakeWhile(token, IsNumberByte);
      } else {
        TakeWhile(token, [](int next) { return IsAsciiLetter(next) || IsDigit(next); });
      }
      return token;
    }
  }

  // A token is needed and there is none.
  void ReportEnd() const {
    ReportSyntaxError(tooLong_ ? "PostScript function is too long"
                               : "Unexpected end of PostScript function stream");
  }

  std::int32_t Position() const { return static_cast<std::int32_t>(program_.code.size()); }
  void Append(const CalculatorCodeItem& item) { program_.code.push_back(item); }

  // One body or block, up to and with its closing brace.
  bool ParseCode(int nesting) {
    // This is a reference to the vector, not to its items, so code[p] stays usable after the
    // recursive calls grow it.
    std::vector<CalculatorCodeItem>& code = program_.code;
    for (;;) {
      std::optional<std::string> token = NextToken();
      if (!token) {
        ReportEnd();
        return false;
      }
      // Any token starting with a digit, '.' or '-' becomes a number item, however malformed it
      // is.
      if (IsNumberByte(token->front())) {
        Append(NumberItem(*token));
        continue;
      }
      if (*token == "}") {
        // The return item ends this body or block; Execute stops when it reaches it.
        Append(CalculatorCodeItem::Make(kCalcOperator, kCalcOpReturn));
        return true;
      }
      if (*token != "{") {
        const std::optional<std::int32_t> op = FindOperator(*token);
        if (!op) {
          ReportSyntaxError("Unknown operator '{0:t}' in PostScript function", *token);
          return false;
        }
        Append(CalculatorCodeItem::Make(kCalcOperator, *op));
        continue;
      }
      // A conditional: three items, then its one or two blocks.
      if (nesting >= kMaxCalculatorNesting) {
        ReportSyntaxError("PostScript function blocks nested too deeply");
        return false;
      }
      // Positions p, p + 1 and p + 2 are reserved with default items (integer 0) so that the first
      // block compiles at p + 3. For "{ 1 { 2 } if }" the code becomes: 0 integer 1, 1 if, 2
      // unused, 3 block 6, 4 integer 2, 5 return, 6 return.
      const std::size_t p = code.size();
      code.resize(p + 3);
      if (!ParseCode(nesting + 1)) return false;
      token = NextToken();
      std::optional<std::int32_t> secondBlock;
      // Comparing the optional with a string is false when there is no token; the test below then
      // reports the end.
      if (token == "{") {
        secondBlock = Position();
        if (!ParseCode(nesting + 1)) return false;
        token = NextToken();
      }
      if (!token) {
        ReportEnd();
        return false;
      }
      if (*token == "if") {
        if (secondBlock) {
          ReportSyntaxError("Got 'if' operator with two blocks in PostScript function");
          return false;
        }
        // For if, p + 1 keeps its placeholder, and Execute never reads it.
        code[p] = CalculatorCodeItem::Make(kCalcOperator, kCalcOpIf);
      } else if (*token == "ifelse") {
        if (!secondBlock) {
          ReportSyntaxError("Got 'ifelse' operator with one block in PostScript function");
          return false;
        }
        code[p] = CalculatorCodeItem::Make(kCalcOperator, kCalcOpIfElse);
        code[p + 1] = CalculatorCodeItem::Make(kCalcBlock, *secondBlock);
      } else {
        ReportSyntaxError("Expected if/ifelse operator in PostScript function");
        return false;
      }
      // Both branches in Execute resume at this position, just after the last block.
      code[p + 2] = CalculatorCodeItem::Make(kCalcBlock, Position());
    }
  }

  DataStream& data_;
  std::int64_t byteLimit_;
  CalculatorProgram& program_;
  bool tooLong_ = false;
};

// Integer arithmetic wraps around: it is done on unsigned values.
constexpr std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }
// Unsigned arithmetic is defined modulo 2^32, and converting back gives the two's-complement
// value, so integer overflow wraps instead of being undefined.
constexpr std::uint32_t Bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

void ReportDivisionByZero() { ReportSyntaxError("Division by zero in PostScript function"); }

// The operators 0 to 39. y is the top entry and x the one below it.
void RunOperator(CalculatorStack& stack, std::int32_t op) {
  constexpr std::int32_t kInt = kCalcInteger;
  // Each case pops its operands and pushes a result. When a pop fails its check, it reports,
  // removes nothing and yields 0 or false, and the case still pushes.
  switch (op) {
    case kCalcOpAbs:
      if (stack.TopIs(kInt)) {
        const std::int32_t x = stack.PopInteger();
        // The negation goes through unsigned values: -5 gives 5, and -2147483648 stays
        // -2147483648.
        stack.PushInteger(x < 0 ? Wrap(0u - Bits(x)) : x);
      } else {
        stack.PushReal(std::fabs(stack.PopNumber()));
      }
      break;
    case kCalcOpAdd:
    case kCalcOpSub:
    case kCalcOpMul:
      // Integer arithmetic is used only when both operands are integers; an integer with a real is
      // done in doubles. For example, 2147483647 1 add gives -2147483648.
      if (stack.TopTwoAre(kInt)) {
        const std::uint32_t y = Bits(stack.PopInteger());
        const std::uint32_t x = Bits(stack.PopInteger());
        stack.PushInteger(Wrap(op == kCalcOpAdd ? x + y : op == kCalcOpSub ? x - y : x * y));
      } else {
        const double y = stack.PopNumber();
        const double x = stack.PopNumber();
        stack.PushReal(op == kCalcOpAdd ? x + y : op == kCalcOpSub ? x - y : x * y);
      }
      break;
    case kCalcOpAnd:
    case kCalcOpOr:
    case kCalcOpXor:
      // Two integers combine bitwise; otherwise both must be booleans, so an integer paired with a
      // boolean reports a type mismatch.
      if (stack.TopTwoAre(kInt)) {
        const std::int32_t y = stack.PopInteger();
        const std::int32_t x = stack.PopInteger();
        stack.PushInteger(op == kCalcOpAnd ? (x & y) : op == kCalcOpOr ? (x | y) : (x ^ y));
      } else {
        const bool y = stack.PopBoolean();
        const bool x = stack.PopBoolean();
        stack.PushBoolean(op == kCalcOpAnd ? (x && y) : op == kCalcOpOr ? (x || y) : (x != y));
      }
      break;
    case kCalcOpAtan: {
      const double den = stack.PopNumber();
      const double num = stack.PopNumber();
      double angle = 0.0;
      // Both operands zero give 0. Other angles are in degrees from 0 up to 360: -1 0 atan gives
      // -90 from atan2, which becomes 270.
      if (num != 0 || den != 0) {
        angle = std::atan2(num, den) / kRadiansPerDegree;
        if (angle < 0) angle += 360.0;
      }
      stack.PushReal(angle);
      break;
    }
    case kCalcOpBitshift: {
      const std::int32_t shift = stack.PopInteger();
      const std::int32_t value = stack.PopInteger();
      std::int32_t result = value;
      // Shifts of 32 or more are undefined in C++, so those counts give 0. Right shifts are
      // logical: -8 -1 bitshift gives 2147483644.
      if (shift >= 32 || shift <= -32) {
        result = 0;
      } else if (shift > 0) {
        result = Wrap(Bits(value) << shift);
      } else if (shift < 0) {
        result = Wrap(Bits(value) >> -shift);
      }
      stack.PushInteger(result);
      break;
    }
    case kCalcOpCeiling:
    case kCalcOpFloor:
    case kCalcOpRound:
    case kCalcOpTruncate:
      // An integer operand is left as it is. round takes floor(x + 0.5), so -2.5 gives -2 and 2.5
      // gives 3.
      if (!stack.TopIs(kInt)) {
        const double x = stack.PopNumber();
        stack.PushReal(op == kCalcOpCeiling ? std::ceil(x)
                       : op == kCalcOpFloor ? std::floor(x)
                       : op == kCalcOpRound ? std::floor(x + 0.5)
                                            : std::trunc(x));
      }
      break;
    case kCalcOpCopy:
      stack.CopyTop(stack.PopInteger());
      break;
    case kCalcOpCos:
      stack.PushReal(std::cos(stack.PopNumber() * kRadiansPerDegree));
      break;
    case kCalcOpSin:
      stack.PushReal(std::sin(stack.PopNumber() * kRadiansPerDegree));
      break;
    case kCalcOpCvi:
      // An integer operand is left in place unchanged.
      if (!stack.TopIs(kInt)) stack.PushInteger(TruncateToInt32(stack.PopNumber()));
      break;
    case kCalcOpCvr:
      // A real stays as it is; an integer is popped and pushed back as a real.
      if (!stack.TopIs(kCalcReal)) stack.PushReal(stack.PopNumber());
      break;
    case kCalcOpDiv: {
      const double y = stack.PopNumber();
      const double x = stack.PopNumber();
      // The result is always a real. A zero divisor gives an infinity or not-a-number by double
      // arithmetic, with no report.
      stack.PushReal(x / y);
      break;
    }
    case kCalcOpDup:
      stack.CopyTop(1);
      break;
    case kCalcOpEq:
    case kCalcOpNe: {
      bool equal = false;
      // Two integers compare exactly, and an integer with a real compares as doubles, so 1 1.0 eq
      // is true. Anything else is taken as two booleans.
      if (stack.TopTwoAre(kInt)) {
        const std::int32_t y = stack.PopInteger();
        equal = stack.PopInteger() == y;
      } else if (stack.TopTwoAreNumbers()) {
        const double y = stack.PopNumber();
        equal = stack.PopNumber() == y;
      } else {
        const bool y = stack.PopBoolean();
        equal = stack.PopBoolean() == y;
      }
      stack.PushBoolean(op == kCalcOpEq ? equal : !equal);
      break;
    }
    case kCalcOpExch:
      stack.Roll(2, 1);
      break;
    case kCalcOpExp: {
      const double exponent = stack.PopNumber();
      const double base = stack.PopNumber();
      stack.PushReal(std::pow(base, exponent));
      break;
    }
    case kCalcOpFalse:
      stack.PushBoolean(false);
      break;
    case kCalcOpTrue:
      stack.PushBoolean(true);
      break;
    case kCalcOpGe:
    case kCalcOpGt:
    case kCalcOpLe:
    case kCalcOpLt: {
      int order = 0;  // the sign of x - y
      if (stack.TopTwoAre(kInt)) {
        const std::int32_t y = stack.PopInteger();
        const std::int32_t x = stack.PopInteger();
        order = (x > y) - (x < y);
      } else {
        const double y = stack.PopNumber();
        const double x = stack.PopNumber();
        // Not-a-number compares false every way.
        order = x > y ? 1 : x < y ? -1 : x == y ? 0 : 2;
      }
      // Order 2 (not-a-number) makes all four comparisons false.
      const bool result = op == kCalcOpGe   ? (order == 0 || order == 1)
                          : op == kCalcOpGt ? order == 1
                          : op == kCalcOpLe ? (order == 0 || order == -1)
                                            : order == -1;
      stack.PushBoolean(result);
      break;
    }
    case kCalcOpIdiv:
    case kCalcOpMod: {
      const std::int32_t y = stack.PopInteger();
      const std::int32_t x = stack.PopInteger();
      std::int32_t result = 0;
      // A zero divisor reports and pushes 0.
      if (y == 0) {
        ReportDivisionByZero();
      } else if (y == -1) {
        // The most negative integer divided by -1 stays itself.
        result = op == kCalcOpIdiv ? Wrap(0u - Bits(x)) : 0;
      } else {
        // C++ division truncates toward zero: -7 2 idiv gives -3 and -7 2 mod gives -1.
        result = op == kCalcOpIdiv ? x / y : x % y;
      }
      stack.PushInteger(result);
      break;
    }
    case kCalcOpIndex:
      // 0 index duplicates the top entry.
      stack.IndexTop(stack.PopInteger());
      break;
    case kCalcOpLn:
      // ln and log of a negative give not-a-number and of 0 an infinity, with no report.
      stack.PushReal(std::log(stack.PopNumber()));
      break;
    case kCalcOpLog:
      stack.PushReal(std::log10(stack.PopNumber()));
      break;
    case kCalcOpNeg:
      if (stack.TopIs(kInt)) {
        stack.PushInteger(Wrap(0u - Bits(stack.PopInteger())));
      } else {
        stack.PushReal(-stack.PopNumber());
      }
      break;
    case kCalcOpNot:
      if (stack.TopIs(kInt)) {
        // On an integer, not is a bitwise complement: 0 not gives -1.
        stack.PushInteger(~stack.PopInteger());
      } else {
        stack.PushBoolean(!stack.PopBoolean());
      }
      break;
    case kCalcOpPop:
      stack.Drop();
      break;
    case kCalcOpRoll: {
      // j is on top with n below it, so "a b c 3 1 roll" leaves c a b.
      const std::int32_t j = stack.PopInteger();
      const std::int32_t n = stack.PopInteger();
      stack.Roll(n, j);
      break;
    }
    case kCalcOpSqrt:
      stack.PushReal(std::sqrt(stack.PopNumber()));
      break;
    // Codes outside 0 to 39 land here. The parser's only other codes, 40 to 42, are handled by
    // Execute before this is called.
    default:
      break;
  }
}

}  // namespace

CalculatorFn::CalculatorFn(const PdfObject& obj, const PdfDict& dict,
                           FunctionParseContext& context) {
  if (!ReadDomainAndRange(dict)) return;
  if (!hasRange) {
    ReportSyntaxError("Type 4 function is missing range");
    return;
  }
  if (inputCount == 0) {
    ReportSyntaxError("Type 4 function has no inputs");
    return;
  }
  if (!obj.IsStream()) {
    ReportSyntaxError("Type 4 function isn't a stream");
    return;
  }
  // The program is built separately and stored only after a successful parse, so on failure
  // program stays null and valid stays false.
  auto built = std::make_shared<CalculatorProgram>();
  DataStream& data = *obj.GetStream();
  data.Reset();
  // The limit is whatever remains of the byte budget the context shares across its parse.
  CalculatorParser parser(data, kMaxCalculatorCodeBytes - context.codeBytes, *built);
  const bool parsed = parser.Parse();
  data.Close();
  // Bytes read count against the budget even when the parse fails.
  context.codeBytes += built->codeText.Length();
  if (!parsed) return;
  program = std::move(built);

  // Fill the cache with the outputs at the domain minimum; what the code
  // reports here does not fail the function.
  FunctionValues start{};
  FunctionValues unused{};
  // Each input starts at its domain minimum.
  for (std::size_t i = 0; i < static_cast<std::size_t>(inputCount); ++i) start[i] = domain[i][0];
  // This call stores the input and its outputs as the cache; stack or type errors during it are
  // only reported.
  Evaluate(start, unused);
  valid = true;
}

std::unique_ptr<PdfFunction> CalculatorFn::Copy() const {
  // The private copy constructor shares program and copies the cache fields.
  return std::unique_ptr<PdfFunction>(new CalculatorFn(*this));
}

void CalculatorFn::Evaluate(const FunctionValues& in, FunctionValues& out) const {
  const auto m = static_cast<std::size_t>(inputCount);
  const auto n = static_cast<std::size_t>(outputCount);
  // The cache needs exact equality of the first m inputs, so a not-a-number input never hits it.
  if (cached && std::equal(in.begin(), in.begin() + m, lastInput.begin())) {
    std::copy_n(lastOutput.begin(), n, out.begin());
    return;
  }
  CalculatorStack stack;
  // Inputs are pushed clipped and as reals, with the first input deepest.
  for (std::size_t i = 0; i < m; ++i) stack.PushReal(ClipToInterval(in[i], domain[i]));
  Execute(stack, 0);
  // The last output is the top of the stack.
  for (std::size_t j = n; j-- > 0;) out[j] = ClipToInterval(stack.PopNumber(), range[j]);
  std::copy_n(in.begin(), m, lastInput.begin());
  std::copy_n(out.begin(), n, lastOutput.begin());
  cached = true;
}

void CalculatorFn::Execute(CalculatorStack& stack, std::int32_t pos) const {
  const std::vector<CalculatorCodeItem>& code = program->code;
  const auto size = static_cast<std::int32_t>(code.size());
  // A position past the end, or a negative one, ends this call just as a return does.
  while (pos >= 0 && pos < size) {
    const CalculatorCodeItem& item = code[static_cast<std::size_t>(pos)];
    if (item.kind == kCalcInteger) {
      stack.PushInteger(item.integer);
      ++pos;
    } else if (item.kind == kCalcReal) {
      stack.PushReal(item.real);
      ++pos;
    } else if (item.kind != kCalcOperator) {
      ReportSyntaxError("Internal: bad object in PostScript function code");
      ++pos;
    } else if (item.integer == kCalcOpReturn) {
      // This ends a block, going back to the conditional that ran it, or ends the program.
      return;
    } else if (item.integer == kCalcOpIf || item.integer == kCalcOpIfElse) {
      const auto at = [&code](std::int32_t p) { return code[static_cast<std::size_t>(p)].integer; };
      // A non-boolean reports a type mismatch, pops nothing and counts as false.
      const bool condition = stack.PopBoolean();
      if (condition) {
        // The first block starts right after the three conditional items.
        Execute(stack, pos + 3);
      } else if (item.integer == kCalcOpIfElse) {
        Execute(stack, at(pos + 1));
      }
      // Either way, execution resumes after the blocks, at the position stored at pos + 2.
      pos = at(pos + 2);
    } else {
      RunOperator(stack, item.integer);
      ++pos;
    }
  }
}

}  // namespace tv
