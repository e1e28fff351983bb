// One shown string: decoded into characters by the font, each advance
// turned into user space, and handed to the target per character, as a
// whole, or, for Type 3 fonts, by running each glyph's procedure. Text
// filled with a pattern is drawn as a clip and the pattern fills its box.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/content/ContentInterpreter.h"
#include "engine/fonts/PdfFont.h"
#include "engine/fonts/SimpleFont.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineString.h"

namespace tv {
namespace {

// Unicode values the decoder may give one character.
constexpr std::int32_t kUnicodeCapacity = 8;

// One decoded character.
struct DecodedChar {
  std::uint32_t code = 0;
  std::array<std::uint32_t, kUnicodeCapacity> unicode{};
  std::int32_t unicodeCount = 0;
  double wx = 0;
  double wy = 0;
  double ox = 0;
  double oy = 0;
  std::int32_t byteCount = 0;
  // A one-byte code 32: the only character word spacing applies to.
  bool space = false;

  std::span<const std::uint32_t> Unicode() const {
    return {unicode.data(),
            static_cast<std::size_t>(std::clamp(unicodeCount, 0, kUnicodeCapacity))};
  }
};

// Calls visit for every character of text, in order.
template <typename Visit>
void ForEachChar(const PdfFont& font, const EngineString& text, Visit&& visit) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.Text());
  std::int32_t left = text.Length();
  while (left > 0) {
    DecodedChar c;
    c.byteCount = font.NextChar(p, left, c.code, c.unicode.data(), kUnicodeCapacity, c.unicodeCount,
                                c.wx, c.wy, c.ox, c.oy);
    // The decoder takes at least one byte and never more than are left.
    c.byteCount = std::clamp(c.byteCount, 1, left);
    c.space = c.byteCount == 1 && p[0] == 0x20;
    visit(c);
    p += c.byteCount;
    left -= c.byteCount;
  }
}

// The advance of a character in text space.
struct Advance {
  double dx;
  double dy;
};

Advance CharAdvance(const GraphicsState& s, const DecodedChar& c, bool vertical) {
  const double spacing = s.characterSpacing + (c.space ? s.wordSpacing : 0);
  if (vertical) return {c.wx * s.fontSize, c.wy * s.fontSize + spacing};
  return {(c.wx * s.fontSize + spacing) * s.horizontalScale, c.wy * s.fontSize};
}

// A text-space vector through the text matrix's linear part.
Advance ToUser(const Matrix& m, Advance v) {
  return {v.dx * m[0] + v.dy * m[2], v.dx * m[1] + v.dy * m[3]};
}

}  // namespace

void ContentInterpreter::DrawTextString(const EngineString& text) {
  const PdfFont& font = *state_->font;
  const bool vertical = font.GetWritingMode() != 0;
  const bool perCharacter = target_.UsesCharacterDrawing();
  if (perCharacter) target_.BeginCharacterRun(*state_, text);

  // Text filled with a pattern is drawn as a clip (mode 0 and 4 become 7,
  // 2 and 6 become 5) in a saved state; the pattern fills its box below.
  const bool patternFill = (state_->textRenderMode & 1) == 0 &&
                           state_->fillColourSpace != nullptr &&
                           state_->fillColourSpace->GetKind() == kColourSpacePattern;
  if (patternFill) {
    PushState();
    state_->textRenderMode = ((~state_->textRenderMode) & 2) | 5;
    target_.UpdateTextRenderMode(*state_);
  }

  const Matrix& tm = state_->textMatrix;
  const double riseX = state_->textRise * tm[2];
  const double riseY = state_->textRise * tm[3];
  const double startX = state_->currentX + riseX;
  const double startY = state_->currentY + riseY;

  const auto* type3 = font.Type() == kFontType3 ? dynamic_cast<const SimpleFont*>(&font) : nullptr;
  if (type3 != nullptr && target_.InterpretsType3Glyphs()) {
    DrawType3String(*type3, text, riseX, riseY);
  } else if (perCharacter) {
    ForEachChar(font, text, [&](const DecodedChar& c) {
      GraphicsState& s = *state_;
      const Advance advance = ToUser(s.textMatrix, CharAdvance(s, c, vertical));
      const Advance origin = ToUser(s.textMatrix, {c.ox * s.fontSize, c.oy * s.fontSize});
      target_.DrawCharacter(s, s.currentX + riseX, s.currentY + riseY, advance.dx, advance.dy,
                            origin.dx, origin.dy, c.code, c.byteCount, c.Unicode());
      s.ShiftPoint(advance.dx, advance.dy);
    });
  } else {
    double sumX = 0;
    double sumY = 0;
    std::int64_t chars = 0;
    std::int64_t spaces = 0;
    ForEachChar(font, text, [&](const DecodedChar& c) {
      sumX += c.wx;
      sumY += c.wy;
      ++chars;
      spaces += c.space ? 1 : 0;
    });
    const GraphicsState& s = *state_;
    const double spacing = s.wordSpacing * static_cast<double>(spaces) +
                           s.characterSpacing * static_cast<double>(chars);
    const Advance total =
        vertical ? Advance{sumX * s.fontSize, spacing + sumY * s.fontSize}
                 : Advance{(spacing + sumX * s.fontSize) * s.horizontalScale, sumY * s.fontSize};
    const Advance advance = ToUser(s.textMatrix, total);
    target_.DrawWholeString(*state_, text);
    state_->ShiftPoint(advance.dx, advance.dy);
  }

  if (perCharacter) target_.EndCharacterRun(*state_);
  if (patternFill) FillTextBoxWithPattern(startX, startY, riseX, riseY);
  AddWork(std::int64_t{10} * text.Length());
}

void ContentInterpreter::DrawType3String(const SimpleFont& font, const EngineString& text,
                                         double riseX, double riseY) {
  // Glyph space to device space, linear part, once per string: the font
  // matrix, the font size and horizontal scaling (which stretch glyph space
  // along the text's x axis), the text matrix and the CTM.
  const GraphicsState& s = *state_;
  const Matrix& tm = s.textMatrix;
  const Matrix& ctm = s.ctm;
  const std::array<double, 6>& fm = font.FontMatrix();
  const double ma = tm[0] * ctm[0] + tm[1] * ctm[2];
  const double mb = tm[0] * ctm[1] + tm[1] * ctm[3];
  const double mc = tm[2] * ctm[0] + tm[3] * ctm[2];
  const double md = tm[2] * ctm[1] + tm[3] * ctm[3];
  const double sx = s.fontSize * s.horizontalScale;
  const double sy = s.fontSize;
  const double ga = fm[0] * sx * ma + fm[1] * sy * mc;
  const double gb = fm[0] * sx * mb + fm[1] * sy * md;
  const double gc = fm[2] * sx * ma + fm[3] * sy * mc;
  const double gd = fm[2] * sx * mb + fm[3] * sy * md;

  // Glyphs nested too deep draw nothing and only advance.
  const bool tooDeep = type3Depth_ >= kMaxType3Depth;
  if (tooDeep && !type3DepthReported_) {
    Report(kErrSyntaxError, "Type 3 glyphs nested too deeply");
    type3DepthReported_ = true;
  }

  ForEachChar(font, text, [&](const DecodedChar& c) {
    const Advance advance = ToUser(state_->textMatrix, CharAdvance(*state_, c, false));
    if (!tooDeep) {
      const double x1 = state_->currentX + riseX;
      const double y1 = state_->currentY + riseY;
      const Matrix& m = state_->ctm;
      const double ex = x1 * m[0] + y1 * m[2] + m[4];
      const double ey = x1 * m[1] + y1 * m[3] + m[5];
      const Advance local = CharAdvance(*state_, c, false);

      // The glyph runs in a copy of the state whose changes it cannot keep.
      // A glyph starts without the current path: text is never shown in
      // the middle of one, and copying a path per glyph would be costly.
      std::unique_ptr<GraphicsState> saved = BeginNestedState(false);
      state_->SetCtm(ga, gb, gc, gd, ex, ey);
      target_.UpdateCtm(*state_, 1, 0, 0, 1, 0, 0);
      const Matrix& g = state_->ctm;
      const double gdx = local.dx * g[0] + local.dy * g[2];
      const double gdy = local.dx * g[1] + local.dy * g[3];
      if (!target_.BeginType3Glyph(*state_, x1, y1, gdx, gdy, c.code, c.Unicode())) {
        const PdfObject procedure = font.GetCharProc(c.code);
        const PdfDict* resources = font.GetType3Resources();
        if (resources != nullptr) PushResources(resources);
        if (procedure.IsStream()) {
          ++type3Depth_;
          Run(procedure, false);
          --type3Depth_;
        } else {
          Report(kErrSyntaxError, "Missing or bad Type3 CharProc entry");
        }
        target_.EndType3Glyph(*state_);
        if (resources != nullptr) PopResources();
      }
      EndNestedState(std::move(saved));
    }
    state_->ShiftPoint(advance.dx, advance.dy);
    state_->CurrentPath().MoveTo(state_->currentX, state_->currentY);
  });
}

void ContentInterpreter::FillTextBoxWithPattern(double startX, double startY, double riseX,
                                                double riseY) {
  target_.BeginPatternTextFill(*state_);
  target_.EndTextObject(*state_);
  const double endX = state_->currentX + riseX;
  const double endY = state_->currentY + riseY;
  const Matrix& tm = state_->textMatrix;
  const double size = state_->fontSize;
  // Twice the scaled font size around the line from start to end covers
  // every glyph of the string.
  const double wx = std::max(std::fabs(size * tm[0]), std::fabs(size * tm[2]));
  const double wy = std::max(std::fabs(size * tm[1]), std::fabs(size * tm[3]));
  state_->ClipToRect(std::min(startX, endX) - 2 * wx, std::min(startY, endY) - 2 * wy,
                     std::max(startX, endX) + 2 * wx, std::max(startY, endY) + 2 * wy);
  state_->textRenderMode = 0;
  target_.UpdateTextRenderMode(*state_);
  FillTextWithPattern();
  PopState();
  target_.EndPatternTextFill(*state_);
}

void ContentInterpreter::CountHiddenText(const EngineString& text) {
  if (target_.ProcessesHiddenContent()) target_.CountHiddenCharacters(text.Length());
}

void ContentInterpreter::OpSetCharWidth(std::span<PdfObject> args) {
  target_.SetGlyphWidth(*state_, args[0].GetNum(), args[1].GetNum());
}

void ContentInterpreter::OpSetCacheDevice(std::span<PdfObject> args) {
  target_.SetGlyphWidthAndBounds(*state_, args[0].GetNum(), args[1].GetNum(), args[2].GetNum(),
                                 args[3].GetNum(), args[4].GetNum(), args[5].GetNum());
}

}  // namespace tv
