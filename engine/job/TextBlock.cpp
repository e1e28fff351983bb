/*
 * Sets a text file onto PDF pages through the pdfw writer calls. DrawTextBlock runs the steps in a
 * fixed order. ReadTextFileLines reads and converts the file and splits it with NextTextLine;
 * WrapTextLines cuts lines to the page width with FitTextLine and WordTailLength;
 * PaginateTextLines lengthens the first page or inserts form-feed lines. The draw loop then places
 * each line top-down and begins a page through TextBlockPages::nextPage at each form-feed line.
 * Lines are measured with the font LoadTextBlockFont selected, so the font is loaded before
 * wrapping. On an opened document's page, FixedPageDrawing holds a saved graphics state and
 * placement matrix until the first page break or the end.
 */
#include "engine/job/TextBlock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/job/StampDrawing.h"
#include "engine/job/StampPlacement.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PageObjects.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterErrors.h"
#include "engine/writer/WriterParameters.h"
#include "platform/CodePages.h"
#include "platform/Files.h"

namespace tv {

namespace {

constexpr char kUnmappable = '?';
// Corners of a line bar lie within this range of points.
constexpr std::int32_t kBarCoordinateLimit = 14400;
// Bar outlines are stroked at most this many points wide.
constexpr std::int32_t kMaxBarLineWidth = 1000;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The page size and rotation a list gives new pages. They are read through
// a copy of its page setup: reading normalises what a list stores, and the
// list belongs to the caller.
struct ListPage {
  std::int32_t width;
  std::int32_t height;
  std::int32_t rotation;
};

ListPage ListPageOf(const StampList& list) {
  StampList page(list.GetPageSetup());
  return {page.PageWidth(-1), page.PageHeight(-1), page.NormalizeRotation(-1)};
}

float Margins(const TextBlockItem& item) {
  return static_cast<float>(item.margin_left) + static_cast<float>(item.margin_right);
}

float TextWidth(PdfWriter* writer, const TextBlockItem& item, std::int32_t font,
                std::string_view text) {
  // A length past the int range is cut for the writer's call; an empty text measures 0 without
  // calling the writer.
  const auto length = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX));
  if (length == 0) return 0;
  return pdfw_stringwidth_len(writer, text.data(), length, font,
                              static_cast<float>(item.font_size));
}

// The whole file, or nothing when it cannot be read or is too large.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  platform::OwnedFile file = platform::OpenFile(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string bytes;
  // The file is read in 64 KiB pieces, and the size test comes before each append, so memory never
  // holds more than kMaxTextBlockFileBytes of the file.
  char chunk[65536];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
    if (got == 0) break;
    if (bytes.size() + got > kMaxTextBlockFileBytes) return std::nullopt;
    bytes.append(chunk, got);
  }
  // fread returns 0 both at the end of the file and on an error; ferror tells the two apart, so a
  // failed read is not taken for a short file.
  if (std::ferror(file.get()) != 0) return std::nullopt;
  return bytes;
}

}  // namespace

TextEncoding DetectTextEncoding(std::string_view bytes) {
  // The UTF-8 mark is tested first; with no mark at all, the bytes are taken as already in the
  // ANSI code page.
  if (bytes.starts_with("\xEF\xBB\xBF")) return kTextUtf8;
  if (bytes.starts_with("\xFF\xFE")) return kTextUtf16Le;
  if (bytes.starts_with("\xFE\xFF")) return kTextUtf16Be;
  return kTextPlain;
}

std::string TextToAnsi(std::string_view bytes, TextEncoding encoding) {
  // The mark's length is cut off by count, so the encoding must be the one DetectTextEncoding gave
  // for these same bytes.
  switch (encoding) {
    case kTextUtf8:
      return platform::ConvertUnicodeReplacing(bytes.substr(3), platform::CodePage::kUtf8,
                                               platform::CodePage::kWindows1252, kUnmappable);
    case kTextUtf16Le:
      return platform::ConvertUnicodeReplacing(bytes.substr(2),
                                               platform::CodePage::kUtf16LittleEndian,
                                               platform::CodePage::kWindows1252, kUnmappable);
    case kTextUtf16Be:
      return platform::ConvertUnicodeReplacing(bytes.substr(2), platform::CodePage::kUtf16BigEndian,
                                               platform::CodePage::kWindows1252, kUnmappable);
    case kTextPlain:
      break;
  }
  return std::string(bytes);
}

std::int32_t TextBlockTabWidth(std::int32_t value) {
  // Values out of range are not clamped to 1: 0 or a negative value gives 4, 20 gives 16, and 8
  // stays 8.
  if (value > kMaxTextBlockTabWidth) return kMaxTextBlockTabWidth;
  if (value < 1) return kDefaultTextBlockTabWidth;
  return value;
}

bool NextTextLine(std::string_view text, std::size_t& cursor, std::string& line,
                  std::int32_t tabWidth, bool formFeedLines) {
  line.clear();
  if (cursor >= text.size()) return false;
  while (cursor < text.size()) {
    const char c = text[cursor];
    // CR, LF and CR LF each end one line: "a\r\nb\n" gives "a" and "b", and no empty line follows
    // the final line end.
    if (c == '\r' || c == '\n') {
      ++cursor;
      if (c == '\r' && cursor < text.size() && text[cursor] == '\n') ++cursor;
      break;
    }
    if (c == kFormFeed) {
      if (!formFeedLines) {
        ++cursor;
        continue;
      }
      if (!line.empty()) break;  // the form feed starts the next line
      ++cursor;
      line = kFormFeed;
      return true;
    }
    if (c == '\t') {
      // Each tab becomes tabWidth blanks wherever it stands; it does not move to the next tab
      // stop.
      line.append(static_cast<std::size_t>(tabWidth), ' ');
    } else {
      line += c;
    }
    ++cursor;
  }
  // An empty line still takes a row on the page, and later steps never receive an empty line from
  // here.
  if (line.empty()) line = " ";
  return true;
}

int ReadTextFileLines(const TextBlockItem& item, TextLines& lines) {
  const std::optional<std::string> bytes = ReadWholeFile(item.path);
  if (!bytes) return 0;
  const std::string text = TextToAnsi(*bytes, DetectTextEncoding(*bytes));
  // Form feeds are kept as page breaks only when paginating without lengthening: a lengthened page
  // holds every line, and without pagination nothing breaks pages.
  const bool formFeedLines = item.lengthen_page == 0 && item.paginate != 0;
  const std::int32_t tabWidth = TextBlockTabWidth(item.tab_width);
  std::size_t cursor = 0;
  std::string line;
  while (NextTextLine(text, cursor, line, tabWidth, formFeedLines)) lines.push_back(line);
  return 1;
}

std::int64_t WordTailLength(std::string_view text, std::size_t at) {
  if (at >= text.size() || !IsLetter(text[at])) return 0;
  std::int64_t after = 0;
  for (std::size_t i = at; i < text.size() && IsLetter(text[i]); ++i) ++after;
  std::int64_t before = 0;  // letters before the cut, back to the text's start
  for (std::size_t i = at; i > 0 && IsLetter(text[i - 1]); --i) ++before;
  // The word is kept on this line when fewer of its letters follow the cut
  // than stand at and before it.
  if (after < before + 1) return after;
  return -before;
}

int FitTextLine(PdfWriter* writer, const TextBlockItem& item, std::int32_t font,
                std::int32_t pageWidth, std::string_view text, std::size_t& cursor,
                std::string& out) {
  out.clear();
  if (cursor >= text.size()) return 0;
  const std::string_view rest = text.substr(cursor);
  // room can be zero or negative when the margins fill the page; the clamp below still takes one
  // byte per piece.
  const float room = static_cast<float>(pageWidth) - Margins(item);
  // A rest that fits whole is taken in one call, with no search.
  if (TextWidth(writer, item, font, rest) <= room) {
    out = rest;
    cursor = text.size();
    return 1;
  }
  // The longest start that fits: widths only grow with the length.
  std::size_t low = 0;
  std::size_t high = rest.size();
  while (low < high) {
    // middle rounds up, so setting low = middle always moves low. low always names a prefix that
    // fits (the empty one at the start), and every prefix longer than high is known not to fit.
    const std::size_t middle = low + (high - low + 1) / 2;
    if (TextWidth(writer, item, font, rest.substr(0, middle)) <= room) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  std::size_t take = low;
  // Only wrap 1 keeps words whole; any other non-zero wrap cuts at the byte where the page ends.
  if (item.wrap == 1) {
    const std::int64_t moved = WordTailLength(rest, take);
    const std::int64_t kept = static_cast<std::int64_t>(take) + moved;
    // A word that begins the line is cut where the page ends instead.
    if (kept > 0) take = static_cast<std::size_t>(kept);
  }
  // At least one byte is taken, so the cursor always advances and WrapTextLines' loop ends even
  // when not one byte fits. The upper bound holds because a word tail is counted within rest.
  take = std::clamp<std::size_t>(take, 1, rest.size());
  out = rest.substr(0, take);
  cursor += take;
  return 1;
}

void WrapTextLines(PdfWriter* writer, const TextBlockItem& item, std::int32_t pageWidth,
                   std::int32_t font, TextLines& lines) {
  // With widen pages the page grows to fit the line instead, so nothing is cut.
  if (item.widen_pages != 0 || item.wrap == 0) return;
  TextLines pieces;
  pieces.reserve(lines.size());
  std::string piece;
  for (const std::string& line : lines) {
    std::size_t cursor = 0;
    // Each non-empty line gives at least one piece.
    while (FitTextLine(writer, item, font, pageWidth, line, cursor, piece) == 1) {
      pieces.push_back(piece);
    }
  }
  lines = std::move(pieces);
}

bool PaginateTextLines(PdfWriter* writer, const TextBlockItem& item, std::int32_t pageHeight,
                       bool firstPageGrows, TextLines& lines) {
  // Heights are worked in 64 bits so that a long file times the font size cannot overflow.
  const std::int64_t size = item.font_size;
  const std::int64_t margins = static_cast<std::int64_t>(item.margin_top) + item.margin_bottom;
  if (item.lengthen_page != 0) {
    // For example, 100 lines at 12 points with top and bottom margins of 36 need 1272 points. Only
    // when that exceeds pageHeight is the new page height set, and it is capped at
    // kMaxTextBlockPageSize.
    const std::int64_t needed = size * static_cast<std::int64_t>(lines.size()) + margins;
    if (needed > pageHeight) {
      // Returning here leaves both the lines and the writer as they were.
      if (!firstPageGrows) return false;
      const auto height =
          static_cast<std::int32_t>(std::min<std::int64_t>(needed, kMaxTextBlockPageSize));
      pdfw_set_new_page_height(writer, height);
    }
    return true;
  }
  if (item.paginate == 0) return true;
  TextLines paged;
  paged.reserve(lines.size());
  std::int64_t n = 0;
  for (std::string& line : lines) {
    // A form-feed line from the file restarts its page's count.
    if (!line.empty() && line[0] == kFormFeed) n = 0;
    // A page break before a line that would not fit; never two in a row.
    if (n > 0 && size * n + margins > pageHeight) {
      // With size 12, margins 72 and pageHeight 792, a break goes in once 61 lines stand on the
      // page (12 × 61 + 72 = 804 > 792). The n > 0 test also lets a page take one line even when
      // that line alone overflows.
      paged.emplace_back(1, kFormFeed);
      n = 0;
    }
    paged.push_back(std::move(line));
    ++n;
  }
  lines = std::move(paged);
  return true;
}

std::int32_t LoadTextBlockFont(PdfWriter* writer, const TextBlockItem& item) {
  const std::int32_t font = LoadStandardOrInstalledFont(*writer, item.font_name);
  // Selecting the font also sets its size; DrawTextBlock calls this again after each page break so
  // that the new page has the font.
  if (font >= 0) pdfw_setfont(writer, font, static_cast<float>(item.font_size));
  return font;
}

int DrawTextLineBar(PdfWriter* writer, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                    std::int32_t y2, std::int32_t lineWidth, std::int32_t strokeColor, bool fill,
                    std::int32_t fillColor) {
  // The writer's current page frame gives the height that turns the caller's top-down y into the
  // page's bottom-up space.
  return DrawTextLineBar(writer, static_cast<float>(pdfw_page_frame(writer).height), x1, y1, x2,
                         y2, lineWidth, strokeColor, fill, fillColor);
}

int DrawTextLineBar(PdfWriter* writer, float frameHeight, std::int32_t x1, std::int32_t y1,
                    std::int32_t x2, std::int32_t y2, std::int32_t lineWidth,
                    std::int32_t strokeColor, bool fill, std::int32_t fillColor) {
  const auto inside = [](std::int32_t v) { return v >= 0 && v < kBarCoordinateLimit; };
  // Both corners must lie within 0 to 14399 points and differ in both x and y; a flat or
  // out-of-range bar draws nothing and returns 0.
  if (!inside(x1) || !inside(y1) || !inside(x2) || !inside(y2) || x1 == x2 || y1 == y2) return 0;
  // The line width is clamped to 1..1000: 0 gives 1 and 5000 gives 1000.
  lineWidth = lineWidth < 1 ? 1 : lineWidth >= kMaxBarLineWidth ? kMaxBarLineWidth : lineWidth;
  // The save and restore keep the bar's colours and line width from reaching the text drawn after
  // it.
  pdfw_save(writer);
  SetStampRgb(writer, "stroke", strokeColor);
  if (fill) SetStampRgb(writer, "fill", fillColor);
  pdfw_setlinewidth(writer, static_cast<float>(lineWidth));
  const std::int32_t left = std::min(x1, x2);
  const std::int32_t bottom = std::max(y1, y2);  // top-down: the larger y is lower
  // For example, corners (10,20) and (110,32) on a 792-point frame give a rectangle at x 10, y
  // 760, 100 wide and 12 high.
  pdfw_rect(writer, static_cast<float>(left), frameHeight - static_cast<float>(bottom),
            static_cast<float>(std::abs(x2 - x1)), static_cast<float>(std::abs(y2 - y1)));
  if (fill) {
    pdfw_fill_stroke(writer);
  } else {
    pdfw_stroke(writer);
  }
  pdfw_restore(writer);
  return 1;
}

TextBlockPages ListTextBlockPages(PdfWriter* writer, const StampList& list) {
  const ListPage listPage = ListPageOf(list);
  TextBlockPages pages;
  pages.width = listPage.width;
  pages.height = listPage.height;
  pages.rotation = listPage.rotation;
  // The callback holds the writer pointer, so the writer must outlive the returned pages. It ends
  // the open page, begins one at the requested size, and never refuses.
  pages.nextPage = [writer](std::int32_t width, std::int32_t height) {
    pdfw_end_page(writer);
    pdfw_begin_page(writer, static_cast<float>(width), static_cast<float>(height), 0);
    return true;
  };
  return pages;
}

TextBlockPages FixedPageTextBlockPages(const PageFrame& frame, TextBlockPageBreak nextPage) {
  // Only 90 and 270 swap the sides: a 612 × 792 page at rotation 90 is set as 792 wide and 612
  // high, as a viewer shows it.
  const bool turned = frame.rotation == 90 || frame.rotation == 270;
  TextBlockPages pages;
  pages.width = turned ? frame.height : frame.width;
  pages.height = turned ? frame.width : frame.height;
  // Pages begun after a break are upright, so they need no /Rotate.
  pages.rotation = 0;
  pages.fixedPage = frame;
  pages.nextPage = std::move(nextPage);
  return pages;
}

namespace {

// The block's drawing on a page of an opened document: inside a saved
// graphics state (the page's other stamps and its old content keep theirs),
// its upright top-down frame turned onto the page's box, and in streams of
// its own, placed after the page's old content.
class FixedPageDrawing {
 public:
  FixedPageDrawing(PdfWriter* writer, const PageFrame& frame) : writer_(writer) {
    // Only End restores the state saved here, and it does so before ending the stream, so the save
    // and restore sit in one stream.
    pdfw_save(writer);
    const auto x0 = static_cast<float>(frame.x0);
    const auto y0 = static_cast<float>(frame.y0);
    const auto right = x0 + static_cast<float>(frame.width);
    const auto top = y0 + static_cast<float>(frame.height);
    // A viewer turns the page clockwise by its rotation: the frame's lower
    // left corner lies at the box's corner that is shown lower left.
    switch (frame.rotation) {
      case 90:
        // Maps frame point (u, v) to (right − v, y0 + u): the frame origin lands on the box's
        // lower right corner, which a 90° clockwise turn shows at the lower left.
        pdfw_concat(writer, {0, 1, -1, 0, right, y0});
        break;
      case 180:
        pdfw_concat(writer, {-1, 0, 0, -1, right, top});
        break;
      case 270:
        pdfw_concat(writer, {0, -1, 1, 0, x0, top});
        break;
      default:
        // Unrotated, the frame is only shifted to the box's lower left corner.
        pdfw_concat(writer, {1, 0, 0, 1, x0, y0});
        break;
    }
  }
  FixedPageDrawing(const FixedPageDrawing&) = delete;
  FixedPageDrawing& operator=(const FixedPageDrawing&) = delete;

  // Ends the drawing; the stream it ends is the last one it drew into.
  void End() {
    // A second End does nothing, so both the page-break path and the end of DrawTextBlock may call
    // it.
    if (!open_) return;
    open_ = false;
    pdfw_restore(writer_);
    pdfw_end_stream(writer_);
    // A fresh stream is opened for whatever the writer draws next.
    pdfw_begin_stream(writer_);
  }
  // False after End; from then on the block is on pages it began itself.
  bool Open() const { return open_; }

 private:
  PdfWriter* writer_;
  bool open_ = true;
};

}  // namespace

int DrawTextBlock(PdfWriter* writer, const TextBlockItem& item, const StampList& list) {
  return DrawTextBlock(writer, item, ListTextBlockPages(writer, list));
}

int DrawTextBlock(PdfWriter* writer, const TextBlockItem& item, const TextBlockPages& pages) {
  // Set before any page break so that the pages nextPage begins receive it.
  pdfw_set_new_page_rotation(writer, pages.rotation);
  // The item's angle turned into the opposite sense within 0..359: 90 gives 270, -90 gives 90 and
  // 450 gives 270.
  const std::int32_t lineRotation = ((360 - item.rotation % 360) % 360 + 360) % 360;

  TextLines lines;
  // The file is read before the fixed page's drawing begins, so a missing file leaves that page's
  // graphics state as it was.
  if (ReadTextFileLines(item, lines) == 0) return 0;
  std::optional<FixedPageDrawing> fixed;
  if (pages.fixedPage) fixed.emplace(writer, *pages.fixedPage);
  std::int32_t font = LoadTextBlockFont(writer, item);
  if (font < 0) return 0;
  WrapTextLines(writer, item, pages.width, font, lines);
  // Only a page the writer began may be lengthened; on a fixed page, a block taller than the box
  // is refused.
  if (!PaginateTextLines(writer, item, pages.height, !fixed, lines)) {
    pdfw_report(writer, kWriterErrArgument, "the block needs a taller page than the page's box");
    return 0;
  }

  const auto size = static_cast<float>(item.font_size);
  std::int32_t pageWidth = pages.width;
  float x = 0;
  float y = 0;
  std::int64_t k = 0;  // lines on the current page
  for (const std::string& line : lines) {
    const bool pageBreak = !line.empty() && line[0] == kFormFeed;
    const bool onFixedPage = fixed && fixed->Open();
    // At the top of each page, x and y restart at the margins; y is the top-down distance to the
    // line's top and grows by one font size per line.
    if (k == 0) {
      x = static_cast<float>(item.margin_left);
      y = static_cast<float>(item.margin_top);
    } else {
      y += size;
    }
    // Truncated to whole points, as the bar's corners are integers too.
    const auto lineWidth = std::trunc(pdfw_stringwidth(writer, line.c_str(), font, size));
    // Widening grows the current page to its widest line so far, capped at kMaxTextBlockPageSize.
    // On a fixed page, any line that is too wide, other than a form-feed line, fails the block.
    if (item.widen_pages != 0 && lineWidth + Margins(item) > static_cast<float>(pageWidth)) {
      if (onFixedPage) {
        if (!pageBreak) {
          pdfw_report(writer, kWriterErrArgument, "a line needs a wider page than the page's box");
          return 0;
        }
      } else {
        pageWidth = static_cast<std::int32_t>(
            std::min(lineWidth + Margins(item), static_cast<float>(kMaxTextBlockPageSize)));
        pdfw_set_new_page_width(writer, pageWidth);
      }
    }
    if (pageBreak) {
      // The fixed page's drawing ends before nextPage is called, so its graphics state and stream
      // are closed on that page.
      if (onFixedPage) fixed->End();
      if (!pages.nextPage || !pages.nextPage(pages.width, pages.height)) return 0;
      // A new page grows from its own width.
      pageWidth = pages.width;
      // The new page needs the font selected again.
      font = LoadTextBlockFont(writer, item);
      if (font < 0) return 0;
      k = 0;
      continue;
    }
    // The frame's height: a fixed page's as a viewer shows it, a new
    // page's as it stands (lengthened, maybe).
    const float frameHeight =
        onFixedPage ? static_cast<float>(pages.height)
                    : static_cast<float>(pdfw_page_frame(writer).height);
    if (item.background_color != -1) {
      // The bar spans the measured text, from 2 points above the line's top to 2 points above its
      // bottom, in one colour for both stroke and fill; a background colour of -1 means no bar.
      DrawTextLineBar(writer, frameHeight, static_cast<std::int32_t>(x),
                      static_cast<std::int32_t>(y - 2), static_cast<std::int32_t>(x + lineWidth),
                      static_cast<std::int32_t>(y + size - 2), 1, item.background_color, true,
                      item.background_color);
    }
    // Render mode 1 strokes the glyph outlines; it is put back to 0 after the line.
    if (item.outline != 0) pdfw_set_value(writer, "textrendering", 1);
    if (lineRotation != 0) {
      // RotatedBoxExtent turns the width and height into the turned line's extent. The origin
      // moves to that extent's centre, measured from (x, y), and the text starts half a width and
      // half a size back from it, so the line turns about its own centre.
      float extentWidth = lineWidth;
      float extentHeight = size;
      RotatedBoxExtent(extentWidth, extentHeight, lineRotation);
      pdfw_save(writer);
      pdfw_translate(writer, x + extentWidth / 2, frameHeight - extentHeight / 2 - y);
      pdfw_rotate(writer, static_cast<float>(lineRotation));
      pdfw_set_text_pos(writer, -lineWidth / 2, -(size / 2));
    } else {
      // The baseline sits one font size below the line's top: a 792-point frame, a top margin of
      // 36 and size 12 put the first line's baseline at 744.
      pdfw_set_text_pos(writer, x, frameHeight - y - size);
    }
    SetStampRgb(writer, "both", item.text_color);
    pdfw_show(writer, line.c_str());
    pdfw_continue_text(writer, "");
    // Restores only what the rotated case saved.
    if (lineRotation != 0) pdfw_restore(writer);
    if (item.outline != 0) pdfw_set_value(writer, "textrendering", 0);
    ++k;
  }
  // A block that never broke a page still ends the fixed page's drawing here.
  if (fixed) fixed->End();
  return 1;
}

}  // namespace tv
