/*
 * Writes a page's text operators (font choice, position, showing text and the text-state
 * parameters) and measures text with a font slot's widths. All state lives in the current level's
 * WriterTextState. A show opens a text object (BT) when none is open, writes Tm where a position
 * applies, then the leading and spacing preamble, the string with its show operator, and finally
 * moves the text matrix's x by the measured width. The textStateWritten flag links these steps:
 * opening an object, resetting state, or changing leading or spacing clears it, so the next show
 * writes the preamble again. In a clipping rendering mode every show ends the text object.
 */
#include "engine/writer/TextOperators.h"

#include <cstring>

#include "engine/reader/EngineError.h"
#include "engine/writer/ContentScope.h"
#include "engine/writer/OperatorText.h"
#include "engine/writer/OutputBuffer.h"
#include "engine/writer/TextFontAccess.h"
#include "engine/writer/WriterContext.h"
#include "engine/writer/WriterErrors.h"

namespace tv {

namespace {

// Rendering modes 4 to 7 add text to the clipping path; FinishShow and pdfw_continue_text_len end
// the text object after a show in any of them.
constexpr int kFirstClippingMode = 4;

// The text state of the current level, read and changed by every function here.
WriterTextState& Text(PdfWriter* ctx) { return pdfw_level(ctx).text; }

// The byte count a length argument stands for; -1 for a negative length.
int TextLength(PdfWriter* ctx, const char* text, int length) {
  if (length < 0) {
    pdfw_report(ctx, kWriterErrArgument, "negative text length {0:d}", length);
    return -1;
  }
  // A positive length is used as given; 0 means the text up to its NUL, e.g. 0 with "abc" gives 3.
  if (length > 0) return length;
  const std::size_t size = std::strlen(text);
  // strlen's count is clamped so it still fits an int.
  return size > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
}

// The show operators need a font that the table holds.
bool HasFont(PdfWriter* ctx) {
  if (pdfw_font_slot_valid(ctx, Text(ctx).font)) return true;
  pdfw_report(ctx, kWriterErrNesting, "text shown without a font");
  return false;
}

// Leading, word and character spacing, once per text object and after they change.
void WriteTextStatePreamble(PdfWriter* ctx) {
  // Already written in this text object and unchanged since, so nothing is written.
  if (ctx->textStateWritten != 0) return;
  const WriterTextState& text = Text(ctx);
  OperatorText preamble(ctx);
  // TL is always written so that the ' operator in pdfw_continue_text_len moves down by the
  // leading the state holds; Tw and Tc follow only when nonzero.
  preamble.Numbers({text.leading}).Text("TL ");
  if (text.wordSpacing != 0) preamble.Numbers({text.wordSpacing}).Text("Tw ");
  if (text.charSpacing != 0) preamble.Numbers({text.charSpacing}).Text("Tc ");
  preamble.Write();
  // pdfw_begin_text_object, pdfw_reset_text_state and the leading and spacing setters clear this
  // again.
  ctx->textStateWritten = 1;
}

// Longest text shown through OperatorText: its escaped form fits the
// builder, so it goes out in one write as before.
constexpr int kShortLiteral = 100;

// The text as a literal string followed by the operator that shows it.
void WriteLiteral(PdfWriter* ctx, const char* text, int length, std::string_view showOperator) {
  // Longer text skips the builder: it is escaped straight into the output, and the operator is
  // written after it.
  if (length > kShortLiteral) {
    pdfw_put_literal(ctx, reinterpret_cast<const std::uint8_t*>(text),
                     static_cast<std::size_t>(length));
    pdfw_puts(ctx, showOperator);
    return;
  }
  OperatorText(ctx)
      .Literal({text, static_cast<std::size_t>(length)})
      .Text(showOperator)
      .Write();
}

// After a show: clipping modes end the text object, and the position follows the text.
void FinishShow(PdfWriter* ctx, const char* text, int length) {
  WriterTextState& state = Text(ctx);
  // In a clipping mode the object closes at once, so the next show opens a new one and writes its
  // Tm again.
  if (state.renderingMode >= kFirstClippingMode) pdfw_end_text_object(ctx);
  pdfw_font_slot_note_code_page_codes(ctx, state.font,
                                      std::string_view(text, static_cast<std::size_t>(length)));
  // Only x advances: e.g. a width of 12 from pdfw_measure_text at x 100 leaves 112, where a later
  // show in the same object continues without a Tm.
  state.textMatrix[4] += pdfw_measure_text(ctx, text, length, state.font, state.fontSize);
}

// contentMode is kContentText from the BT written below until the text object is ended.
bool InTextObject(const PdfWriter* ctx) { return ctx->contentMode == kContentText; }

}  // namespace

void pdfw_begin_text_object(PdfWriter* ctx, bool writeMatrix) {
  // Inside an open object no second BT is written, and the graphics current point is left as it
  // is; only the matrix is written, if asked for.
  if (!InTextObject(ctx)) {
    ctx->pageUsesText = true;
    ctx->contentMode = kContentText;
    ctx->textStateWritten = 0;
    pdfw_puts(ctx, "BT ");
    WriterGraphicsState& graphics = pdfw_level(ctx).graphics;
    graphics.currentX = 0;
    graphics.currentY = 0;
  }
  if (writeMatrix) {
    // Tm takes all six entries of the text matrix, so scale and skew in entries 0 to 3 are written
    // along with the position.
    OperatorText(ctx).Numbers(Text(ctx).textMatrix).Text("Tm ").Write();
  }
}

void pdfw_reset_text_state(PdfWriter* ctx) {
  // Every text parameter goes back to WriterTextState's defaults, and the preamble is written
  // again at the next show.
  Text(ctx) = WriterTextState{};
  ctx->textStateWritten = 0;
}

// Widths are in thousandths of the font size: e.g. "ab" with widths of 500 each, size 12, no
// spacing, textMatrix[0] 1 and horizScaling 1 gives 6 + 6 = 12.
float pdfw_measure_text(const PdfWriter* ctx, const char* text, int length, std::int32_t font,
                        float size) {
  // A length of 0 counts up to the NUL here as well.
  if (length == 0) length = static_cast<int>(std::strlen(text));
  // Fonts with a CMap are not measured and give 0.
  if (pdfw_font_slot_is_cmap_font(ctx, font)) return 0;
  const WriterTextState& state = pdfw_level(ctx).text;
  if (pdfw_font_slot_has_two_byte_codes(ctx, font)) {
    // Word spacing applies to the one-byte code 32 only.
    float sum = 0;
    // Codes are big-endian byte pairs; a lone last byte of an odd length adds nothing.
    for (int i = 0; i + 1 < length; i += 2) {
      const auto code = static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[i]) << 8 |
                                                   static_cast<std::uint8_t>(text[i + 1]));
      sum += static_cast<float>(pdfw_font_slot_code_width(ctx, font, code)) * size * 0.001f +
             state.charSpacing;
    }
    return sum * state.textMatrix[0] * state.horizScaling;
  }
  if (pdfw_font_slot_has_code_page_codes(ctx, font)) {
    // Word spacing applies to the one-byte code 32 only.
    std::string_view rest(text, static_cast<std::size_t>(length));
    float sum = 0;
    while (!rest.empty()) {
      // Each step takes as many bytes as the slot says the next code has, so one-byte and longer
      // codes can mix in one string.
      const std::string_view code =
          rest.substr(0, pdfw_font_slot_code_page_length(ctx, font, rest));
      // Word spacing goes only to a one-byte space code.
      if (code == " ") sum += state.wordSpacing;
      sum += static_cast<float>(pdfw_font_slot_code_page_width(ctx, font, code)) * size * 0.001f +
             state.charSpacing;
      rest.remove_prefix(code.size());
    }
    return sum * state.textMatrix[0] * state.horizScaling;
  }
  const auto& widths = pdfw_font_slot_widths(ctx, font);
  float sum = 0;
  for (int i = 0; i < length; ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    // In one-byte fonts, byte 32 gets word spacing on top of its width and character spacing.
    if (byte == ' ') sum += state.wordSpacing;
    sum += static_cast<float>(widths[byte]) * size * 0.001f + state.charSpacing;
  }
  // horizScaling is stored as a fraction, so 100 percent scales by 1.
  return sum * state.textMatrix[0] * state.horizScaling;
}

void pdfw_setfont(PdfWriter* ctx, std::int32_t font, float size) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_setfont");
  // An unloaded slot leaves font, size and output untouched.
  if (!pdfw_font_slot_valid(ctx, font)) {
    pdfw_report(ctx, kWriterErrArgument, "font {0:d} is not loaded", font);
    return;  // no slot outside the table is marked
  }
  // A size of 0 is reported but still set and written.
  if (size == 0) pdfw_report(ctx, kWriterErrArgument, "font size 0");
  pdfw_font_slot_mark_used(ctx, font);
  WriterTextState& text = Text(ctx);
  text.fontSize = size;
  text.font = font;
  // Tf needs an open text object but no matrix.
  pdfw_begin_text_object(ctx, false);
  OperatorText(ctx).Text("/F").Prefix().Int(font).Text(" ").Numbers({size}).Text("Tf ").Write();
  // The leading follows the font size, e.g. 12 after a 12-point font; this clears the preamble
  // flag only if the leading changes.
  pdfw_set_leading(ctx, size);
}

void pdfw_set_text_pos(PdfWriter* ctx, float x, float y) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_set_text_pos");
  WriterTextState& text = Text(ctx);
  // Both matrices move, because pdfw_continue_text_len sends x back to the line matrix.
  text.textMatrix[4] = text.lineMatrix[4] = x;
  text.textMatrix[5] = text.lineMatrix[5] = y;
  // The matrix is written even inside an open object, so the new position applies at once.
  pdfw_begin_text_object(ctx, true);
}

void pdfw_show(PdfWriter* ctx, const char* text) { pdfw_show_len(ctx, text, 0); }

void pdfw_show_len(PdfWriter* ctx, const char* text, int length) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_show");
  // Without a font, or with null text, nothing is written and the position does not move.
  if (!HasFont(ctx) || text == nullptr) return;
  length = TextLength(ctx, text, length);
  if (length <= 0) return;
  // Tm is written only when this call opens the object; inside an object the text goes on from
  // where the last show's advance left it.
  pdfw_begin_text_object(ctx, !InTextObject(ctx));
  WriteTextStatePreamble(ctx);
  WriteLiteral(ctx, text, length, "Tj ");
  FinishShow(ctx, text, length);
}

void pdfw_show_xy(PdfWriter* ctx, const char* text, float x, float y) {
  pdfw_show_xy_len(ctx, text, 0, x, y);
}

void pdfw_show_xy_len(PdfWriter* ctx, const char* text, int length, float x, float y) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_show_xy");
  WriterTextState& state = Text(ctx);
  // Null text only records the position in both matrices; no operator is written.
  if (text == nullptr) {
    state.textMatrix[4] = state.lineMatrix[4] = x;
    state.textMatrix[5] = state.lineMatrix[5] = y;
    return;
  }
  // Empty text returns before the font check, so it is not reported.
  if (length == 0 && text[0] == '\0') return;
  if (!HasFont(ctx)) return;
  length = TextLength(ctx, text, length);
  if (length <= 0) return;
  state.textMatrix[4] = state.lineMatrix[4] = x;
  state.textMatrix[5] = state.lineMatrix[5] = y;
  pdfw_begin_text_object(ctx, true);
  WriteTextStatePreamble(ctx);
  WriteLiteral(ctx, text, length, "Tj ");
  FinishShow(ctx, text, length);
}

void pdfw_continue_text(PdfWriter* ctx, const char* text) { pdfw_continue_text_len(ctx, text, 0); }

void pdfw_continue_text_len(PdfWriter* ctx, const char* text, int length) {
  if (!pdfw_is_context(ctx)) return;
  pdfw_check_scope(ctx, kScopeContent, "pdfw_continue_text");
  WriterTextState& state = Text(ctx);
  // The next line starts at the line matrix's x, one leading lower: e.g. leading 14 at y 700 gives
  // 686.
  state.textMatrix[4] = state.lineMatrix[4];
  state.textMatrix[5] -= state.leading;
  // Null is shown as empty text, which still moves to the next line.
  if (text == nullptr) text = "";
  length = TextLength(ctx, text, length);
  if (length < 0 || !HasFont(ctx)) return;
  // Inside an object the ' operator makes the same move itself with the TL from the preamble, so
  // no Tm is needed.
  if (InTextObject(ctx)) {
    WriteTextStatePreamble(ctx);
    WriteLiteral(ctx, text, length, "'\n");
  } else {
    // A new object gets the moved position through Tm and shows the text with Tj.
    pdfw_begin_text_object(ctx, true);
    WriteTextStatePreamble(ctx);
    WriteLiteral(ctx, text, length, "Tj ");
  }
  // Empty text adds no width, but a clipping mode still closes the object.
  if (length > 0) {
    FinishShow(ctx, text, length);
  } else if (state.renderingMode >= kFirstClippingMode) {
    pdfw_end_text_object(ctx);
  }
}

float pdfw_stringwidth(PdfWriter* ctx, const char* text, std::int32_t font, float size) {
  return pdfw_stringwidth_len(ctx, text, 0, font, size);
}

float pdfw_stringwidth_len(PdfWriter* ctx, const char* text, int length, std::int32_t font,
                           float size) {
  if (!pdfw_is_context(ctx)) return 0;
  // Allowed at document and path scope too, since it writes nothing.
  pdfw_check_scope(ctx, kScopeDocumentContent | kScopePath, "pdfw_stringwidth");
  if (!pdfw_font_slot_valid(ctx, font)) {
    pdfw_report(ctx, kWriterErrArgument, "font {0:d} is not loaded", font);
    return 0;
  }
  if (size == 0) {
    pdfw_report(ctx, kWriterErrArgument, "font size 0");
    return 0;
  }
  // Null or empty text measures 0 without a report.
  if (text == nullptr) return 0;
  length = TextLength(ctx, text, length);
  if (length <= 0) return 0;
  return pdfw_measure_text(ctx, text, length, font, size);
}

void pdfw_set_char_spacing(PdfWriter* ctx, float value) {
  if (pdfw_scope(ctx) != kScopeDocument && value == 0) {
    pdfw_begin_text_object(ctx, false);
    pdfw_printf(ctx, "%f Tc ", value);
  }
  // Clearing the flag makes the next show write Tc whenever the value is nonzero.
  Text(ctx).charSpacing = value;
  ctx->textStateWritten = 0;
}

void pdfw_set_word_spacing(PdfWriter* ctx, float value) {
  if (pdfw_scope(ctx) != kScopeDocument && value == 0) {
    pdfw_begin_text_object(ctx, false);
    pdfw_printf(ctx, "%f Tw ", value);
  }
  Text(ctx).wordSpacing = value;
  ctx->textStateWritten = 0;
}

void pdfw_set_horiz_scaling(PdfWriter* ctx, float percent) {
  if (percent == 0) pdfw_report(ctx, kWriterErrArgument, "horizontal scaling 0");
  WriterTextState& text = Text(ctx);
  // At document level the value is only stored; no content stream is open to write to.
  if (pdfw_scope(ctx) == kScopeDocument) {
    text.horizScaling = percent * 0.01f;
    return;
  }
  // Compared as the stored fraction: percent * 0.01 does not always come back
  // to the same percent when multiplied by 100 again.
  if (text.horizScaling == percent * 0.01f) return;
  pdfw_begin_text_object(ctx, false);
  // Tz takes the percent, while the state keeps the fraction that pdfw_measure_text uses, e.g. 80
  // gives 0.8.
  pdfw_printf(ctx, "%f Tz ", percent);
  text.horizScaling = percent * 0.01f;
}

void pdfw_set_leading(PdfWriter* ctx, float value) {
  WriterTextState& text = Text(ctx);
  // No operator is written here; TL reaches the output through the preamble at the next show.
  if (value == text.leading) return;
  text.leading = value;
  ctx->textStateWritten = 0;
}

void pdfw_set_text_rendering(PdfWriter* ctx, int mode) {
  // Modes 0 to 7 are accepted; from kFirstClippingMode up they clip.
  if (mode < 0 || mode > 7) {
    pdfw_report(ctx, kWriterErrRange, "text rendering mode {0:d}", mode);
    return;
  }
  WriterTextState& text = Text(ctx);
  // An unchanged mode writes nothing.
  if (mode == text.renderingMode) return;
  pdfw_begin_text_object(ctx, false);
  pdfw_printf(ctx, "%d Tr ", mode);
  text.renderingMode = mode;
}

void pdfw_set_text_rise(PdfWriter* ctx, float value) {
  WriterTextState& text = Text(ctx);
  if (pdfw_scope(ctx) == kScopeDocument) {
    text.rise = value;
    return;
  }
  // Ts is written only when the rise changes.
  if (value == text.rise) return;
  pdfw_begin_text_object(ctx, false);
  pdfw_printf(ctx, "%f Ts ", value);
  text.rise = value;
}

}  // namespace tv
