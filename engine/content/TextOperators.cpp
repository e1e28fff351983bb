// The text operators: text objects, the text state, positioning, and the
// four showing operators, which hand each string to the text drawing. The
// text state lives in the graphics state, so "q" and "Q" keep it; a font
// change reaches the target only just before the next string.
#include <cstdio>

#include "engine/content/ContentInterpreter.h"
#include "engine/fonts/PdfFont.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"

namespace tv {

void ContentInterpreter::MoveToLineStart() {
  GraphicsState& s = *state_;
  const Matrix& m = s.textMatrix;
  // The line start is mapped through the text matrix [a b c d e f] as x = lx·a + ly·c + e and y =
  // lx·b + ly·d + f. For example, [2 0 0 2 10 20] with (3, 4) gives (16, 28).
  s.currentX = s.textLineX * m[0] + s.textLineY * m[2] + m[4];
  s.currentY = s.textLineX * m[1] + s.textLineY * m[3] + m[5];
}

void ContentInterpreter::AnnounceFontChange() {
  // This sends the font at most once per change, and only from a showing operator.
  if (!fontChanged_) return;
  target_.UpdateFont(*state_);
  fontChanged_ = false;
}

void ContentInterpreter::OpBeginText(std::span<PdfObject> /*args*/) {
  // BT sets fontChanged_, so the next string announces the font again even without a Tf.
  state_->textMatrix = kIdentityMatrix;
  state_->textLineX = 0;
  state_->textLineY = 0;
  MoveToLineStart();
  fontChanged_ = true;
  target_.UpdateTextMatrix(*state_);
  target_.UpdateTextPosition(*state_);
}

void ContentInterpreter::OpEndText(std::span<PdfObject> /*args*/) {
  target_.EndTextObject(*state_);
}

void ContentInterpreter::OpSetCharSpacing(std::span<PdfObject> args) {
  state_->characterSpacing = args[0].GetNum();
  target_.UpdateCharSpacing(*state_);
}

void ContentInterpreter::OpSetWordSpacing(std::span<PdfObject> args) {
  state_->wordSpacing = args[0].GetNum();
  target_.UpdateWordSpacing(*state_);
}

void ContentInterpreter::OpSetHorizontalScaling(std::span<PdfObject> args) {
  // The operand is a percentage: 100 gives 1.0 and 50 gives 0.5. The change also marks the font
  // for re-announcement.
  state_->horizontalScale = args[0].GetNum() * 0.01;
  fontChanged_ = true;
  target_.UpdateHorizontalScaling(*state_);
}

void ContentInterpreter::OpSetTextLeading(std::span<PdfObject> args) {
  state_->textLeading = args[0].GetNum();
}

void ContentInterpreter::OpSetFont(std::span<PdfObject> args) {
  // An unknown font name leaves the text state unchanged, without a report here. The new font and
  // size reach the target only through AnnounceFontChange.
  const PdfFont* font = resources_->LookupFont(args[0].GetName());
  if (font == nullptr) return;
  const double size = args[1].GetNum();
  if (printCommands) {
    std::printf("  font: tag=%s name='%s' %g\n", font->Tag().Text(),
                font->Name() != nullptr ? font->Name()->Text() : "???", size);
    std::fflush(stdout);
  }
  state_->fontSize = size;
  state_->font = font;
  fontChanged_ = true;
}

void ContentInterpreter::OpSetTextRender(std::span<PdfObject> args) {
  state_->textRenderMode = args[0].GetInt();
  target_.UpdateTextRenderMode(*state_);
}

void ContentInterpreter::OpSetTextRise(std::span<PdfObject> args) {
  state_->textRise = args[0].GetNum();
  target_.UpdateTextRise(*state_);
}

void ContentInterpreter::OpTextMove(std::span<PdfObject> args) {
  state_->textLineX += args[0].GetNum();
  state_->textLineY += args[1].GetNum();
  MoveToLineStart();
  target_.UpdateTextPosition(*state_);
}

void ContentInterpreter::OpTextMoveSet(std::span<PdfObject> args) {
  // The leading is the negated y offset, so TD 0 -14 sets a leading of 14, and later T* moves down
  // by 14.
  state_->textLeading = -args[1].GetNum();
  OpTextMove(args);
}

void ContentInterpreter::OpSetTextMatrix(std::span<PdfObject> args) {
  for (std::size_t i = 0; i < 6; ++i) state_->textMatrix[i] = args[i].GetNum();
  state_->textLineX = 0;
  state_->textLineY = 0;
  MoveToLineStart();
  fontChanged_ = true;
  target_.UpdateTextMatrix(*state_);
  target_.UpdateTextPosition(*state_);
}

void ContentInterpreter::OpTextNextLine(std::span<PdfObject> /*args*/) {
  state_->textLineY -= state_->textLeading;
  MoveToLineStart();
  target_.UpdateTextPosition(*state_);
}

// Draws the string while content is visible; counts it otherwise.
void ContentInterpreter::ShowString(const EngineString& text) {
  // Hidden text is counted, not drawn, and the target is not told a show began.
  if (contentVisible_) {
    target_.BeginTextShow(*state_);
    DrawTextString(text);
    target_.EndTextShow(*state_);
  } else {
    CountHiddenText(text);
  }
}

void ContentInterpreter::OpShowText(std::span<PdfObject> args) {
  // Without a font the string is neither drawn nor counted.
  if (state_->font == nullptr) {
    Report(kErrSyntaxError, "No font in show");
    return;
  }
  AnnounceFontChange();
  ShowString(*args[0].GetString());
}

void ContentInterpreter::OpMoveShowText(std::span<PdfObject> args) {
  if (state_->font == nullptr) {
    Report(kErrSyntaxError, "No font in move/show");
    return;
  }
  AnnounceFontChange();
  // The font is announced first. Then the operator moves to the next line, as T* does, and shows
  // the string.
  state_->textLineY -= state_->textLeading;
  MoveToLineStart();
  target_.UpdateTextPosition(*state_);
  ShowString(*args[0].GetString());
}

void ContentInterpreter::OpMoveSetShowText(std::span<PdfObject> args) {
  if (state_->font == nullptr) {
    Report(kErrSyntaxError, "No font in move/set/show");
    return;
  }
  AnnounceFontChange();
  // The operands are word spacing, character spacing and the string, in that order. Both spacings
  // are set before the string is shown.
  state_->wordSpacing = args[0].GetNum();
  state_->characterSpacing = args[1].GetNum();
  state_->textLineY -= state_->textLeading;
  MoveToLineStart();
  target_.UpdateWordSpacing(*state_);
  target_.UpdateCharSpacing(*state_);
  target_.UpdateTextPosition(*state_);
  ShowString(*args[2].GetString());
}

void ContentInterpreter::OpShowSpaceText(std::span<PdfObject> args) {
  if (state_->font == nullptr) {
    Report(kErrSyntaxError, "No font in show/space");
    return;
  }
  AnnounceFontChange();
  const PdfArray& array = *args[0].GetArray();
  // While hidden, only the strings are counted. The numbers move nothing.
  if (!contentVisible_) {
    for (std::int32_t i = 0; i < array.Count(); ++i) {
      const PdfObject element = array.Get(i);
      if (element.IsString()) CountHiddenText(*element.GetString());
    }
    return;
  }
  target_.BeginTextShow(*state_);
  const bool vertical = state_->font->GetWritingMode() != 0;
  for (std::int32_t i = 0; i < array.Count(); ++i) {
    const PdfObject element = array.Get(i);
    if (element.IsNum()) {
      // Thousandths of a text-space unit; positive moves the next glyph
      // left (down in vertical writing).
      const double amount = element.GetNum();
      // Worked through: amount 250 at font size 10 gives a shift of -2.5. Horizontally that is
      // scaled by horizontalScale, so at 0.5 it becomes -1.25. The vertical shift is not scaled.
      const double shift = -0.001 * amount * state_->fontSize;
      if (vertical) {
        state_->MoveTextPoint(0, shift);
      } else {
        state_->MoveTextPoint(shift * state_->horizontalScale, 0);
      }
      target_.AdjustTextPosition(*state_, amount);
    } else if (element.IsString()) {
      DrawTextString(*element.GetString());
    } else {
      // A bad element is reported and skipped, and the remaining elements are still shown.
      Report(kErrSyntaxError, "Element of show/space array must be number or string");
    }
  }
  target_.EndTextShow(*state_);
}

}  // namespace tv
