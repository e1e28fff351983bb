// Text blocks: a plain text file set line by line onto a page, in one font,
// continuing on pages of its own. The file is read and converted to the
// Windows ANSI code page, its lines are broken to the page width and spread
// over pages by the page height, then drawn top-down from the page's top
// margin, each line optionally on a coloured bar and turned about its own
// centre.
//
// A block starts on the page the writer has open: a new page of the stamp
// list's size, or a page of an opened document, which it is set on upright
// as a viewer shows the page, within the page's box. At each page break the
// block ends the open page and begins one of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/StampList.h"
#include "engine/job/StampPageValues.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

// A text file larger than this is not set: it is read whole into memory.
inline constexpr std::size_t kMaxTextBlockFileBytes = std::size_t{8} << 20;
// Widened and lengthened pages stop at this size, in points.
inline constexpr std::int32_t kMaxTextBlockPageSize = 14400;
// A tab stands for this many blanks at most, and for the default when the
// item asks for fewer than one.
inline constexpr std::int32_t kMaxTextBlockTabWidth = 16;
inline constexpr std::int32_t kDefaultTextBlockTabWidth = 4;
inline constexpr char kFormFeed = '\f';

enum TextEncoding : int {
  kTextPlain = 1,
  kTextUtf8 = 2,
  kTextUtf16Le = 3,
  kTextUtf16Be = 4,
};

using TextLines = std::vector<std::string>;

// Ends the page open and begins the next one of width x height points;
// false when no page can follow.
using TextBlockPageBreak = std::function<bool(std::int32_t width, std::int32_t height)>;

// The pages a block is set on.
struct TextBlockPages {
  // The size lines are broken to and spread over, and that of the pages
  // the block begins.
  std::int32_t width = 0;
  std::int32_t height = 0;
  // The /Rotate of the pages the writer begins from now on.
  std::int32_t rotation = 0;
  // The frame of the opened document's page the block starts on, when it
  // starts on one. That page keeps its box: a block that needs it wider or
  // taller cannot be set. Without it the block starts on a page the writer
  // began, which grows as the block asks.
  std::optional<PageFrame> fixedPage;
  TextBlockPageBreak nextPage;
};

// A new document's pages: the list's size and rotation; each page break
// ends the page and appends one.
TextBlockPages ListTextBlockPages(PdfWriter* writer, const StampList& list);
// The pages of a block that starts on the page of `frame` and goes on,
// where it must, on upright pages of the size a viewer shows that page at.
TextBlockPages FixedPageTextBlockPages(const PageFrame& frame, TextBlockPageBreak nextPage);

// Draws the block on the page the writer has open and on the pages it
// begins: 1, or 0 when the file cannot be read, the font not loaded, a page
// cannot follow, or the block needs the fixed page wider or taller.
int DrawTextBlock(PdfWriter* writer, const TextBlockItem& item, const TextBlockPages& pages);
// The same on the pages of a new document (ListTextBlockPages).
int DrawTextBlock(PdfWriter* writer, const TextBlockItem& item, const StampList& list);

// The file's lines in the ANSI code page: 1, or 0 when it cannot be read
// or is larger than kMaxTextBlockFileBytes.
int ReadTextFileLines(const TextBlockItem& item, TextLines& lines);
// By the byte-order mark at the start.
TextEncoding DetectTextEncoding(std::string_view bytes);
// The text without its byte-order mark, in the ANSI code page; characters
// the code page lacks become "?".
std::string TextToAnsi(std::string_view bytes, TextEncoding encoding);
// The next line from the cursor (moved past it and its line end), tabs
// widened; false at the end of the text. With form-feed lines a form feed
// ends a line that has bytes and is a line of its own otherwise; without,
// form feeds are dropped. An empty line is one blank.
bool NextTextLine(std::string_view text, std::size_t& cursor, std::string& line,
                  std::int32_t tabWidth, bool formFeedLines);
// The tab width the item's value stands for.
std::int32_t TextBlockTabWidth(std::int32_t value);

// Breaks the lines to the page width (only with wrap and without widen
// pages).
void WrapTextLines(PdfWriter* writer, const TextBlockItem& item, std::int32_t pageWidth,
                   std::int32_t font, TextLines& lines);
// Takes the next piece of the text that fits the page width into `out` and
// moves the cursor past it: 1, or 0 when no text is left. A piece always
// takes at least one byte, so a word wider than the page is cut.
int FitTextLine(PdfWriter* writer, const TextBlockItem& item, std::int32_t font,
                std::int32_t pageWidth, std::string_view text, std::size_t& cursor,
                std::string& out);
// How far a cut at `at` moves to keep a word whole: + the rest of the word
// when fewer of its letters follow the cut than precede it, - the letters
// before the cut otherwise; 0 when the byte at the cut is no letter. The
// backward count stops at the text's start.
std::int64_t WordTailLength(std::string_view text, std::size_t at);

// Lengthens the first page (the page the writer has open) for all lines,
// or puts form-feed lines where a page of pageHeight is full, as the item
// asks. False, and nothing changed, when the lines need a taller first page
// and it may not grow.
bool PaginateTextLines(PdfWriter* writer, const TextBlockItem& item, std::int32_t pageHeight,
                       bool firstPageGrows, TextLines& lines);

// The item's font loaded and selected at its size; its handle, or a
// negative value when it cannot be loaded.
std::int32_t LoadTextBlockFont(PdfWriter* writer, const TextBlockItem& item);

// A rectangle between two top-down corners, stroked (and filled): 1, or 0
// when a coordinate lies outside 0..14399 or the corners share an x or a y.
int DrawTextLineBar(PdfWriter* writer, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, std::int32_t lineWidth, std::int32_t strokeColor, bool fill,
                    std::int32_t fillColor);
// The same on a frame frameHeight points high (the writer's page height
// above).
int DrawTextLineBar(PdfWriter* writer, float frameHeight, std::int32_t x1, std::int32_t y1,
                    std::int32_t x2, std::int32_t y2, std::int32_t lineWidth,
                    std::int32_t strokeColor, bool fill, std::int32_t fillColor);

}  // namespace tv
