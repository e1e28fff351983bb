/*
 * Draws text, picture and line stamps onto a PdfWriter's current page and supplies the helpers
 * they share: base-14 font lookup, colour setting, text conversion into font codes, line breaking
 * and alignment. A text stamp has its page codes expanded, its font loaded or taken from the
 * per-document StampDocumentCache, its text converted and broken into lines by LineBreaker using
 * LineMeter widths, then placed with PlaceStampBox, turned, linked and shown. Pictures are opened
 * through the same cache, so each file is examined once per document. Every drawing starts from
 * FirstStampStream and ends with EndStampStreams, so its content streams take the stamp's layer.
 * Each Draw function returns 1 when it drew.
 */
#include "engine/job/StampDrawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "engine/job/StampPlacement.h"
#include "engine/job/StampTextCodes.h"
#include "engine/reader/EngineError.h"
#include "engine/writer/ColorOperators.h"
#include "engine/writer/GraphicsOperators.h"
#include "engine/writer/ImageSlotAccess.h"
#include "engine/writer/OutputSyntax.h"
#include "engine/writer/PdfWriter.h"
#include "engine/writer/TextFontAccess.h"
#include "engine/writer/TextOperators.h"
#include "engine/writer/WriterAnnotations.h"
#include "engine/writer/WriterParameters.h"
#include "engine/writer/WriterStamping.h"
#include "engine/writer/fonts/FontLoading.h"
#include "engine/writer/fonts/FontResourceWriter.h"
#include "engine/writer/images/ImageSlots.h"
#include "platform/Files.h"

namespace tv {
namespace {

// One row of the table that pairs a writer font code with its standard font name.
struct Base14Row {
  std::int32_t code;
  const char* name;
};

// Both lookups walk this table from the top and stop at the first row that matches.
constexpr Base14Row kBase14[] = {
    {kFontTimesRoman, "Times-Roman"},
    {kFontTimesBold, "Times-Bold"},
    {kFontTimesItalic, "Times-Italic"},
    {kFontTimesBoldItalic, "Times-BoldItalic"},
    {kFontCourier, "Courier"},
    {kFontCourierBold, "Courier-Bold"},
    {kFontCourierOblique, "Courier-Oblique"},
    {kFontCourierBoldOblique, "Courier-BoldOblique"},
    {kFontHelvetica, "Helvetica"},
    {kFontHelveticaBold, "Helvetica-Bold"},
    {kFontHelveticaOblique, "Helvetica-Oblique"},
    {kFontHelveticaBoldOblique, "Helvetica-BoldOblique"},
    {kFontSymbol, "Symbol"},
    {kFontZapfDingbats, "ZapfDingbats"},
};

// Only ASCII A to Z are folded; bytes above 0x7F must match exactly. Strings of different lengths
// fail before any byte is compared.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      // Adding 32 maps 'A' (65) to 'a' (97).
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Half of a size, truncated toward zero, as the placement computes it.
std::int32_t Half(std::int32_t value) { return value / 2; }

// The double is clamped into the int32 range before the cast, because casting an out-of-range
// value is undefined. NaN fails the first test and gives the minimum. In range it truncates toward
// zero: 3.9 gives 3, -3.9 gives -3.
std::int32_t Truncated(double value) {
  if (!(value > std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  if (!(value < std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// Item rotation plus page rotation, brought into 0..359.
std::int32_t TotalRotation(std::int32_t item, std::int32_t page) {
  // The sum is widened to 64 bits so that large angles cannot overflow.
  const std::int64_t sum = std::int64_t{item} + page;
  // The C++ % keeps the sign, so 360 is added before a second %. For example, item -90 and page 0
  // give -90 % 360 = -90, then 270; item 450 and page 270 give 720, then 0.
  return static_cast<std::int32_t>(((sum % 360) + 360) % 360);
}

// The index of the content stream a drawing starts writing into.
std::size_t FirstStampStream(const PdfWriter& writer) {
  // When a stream is open, the drawing continues in the last one; otherwise it goes into the
  // stream that will open next. With 3 streams the result is 2 if one is open and 3 if none is.
  const std::size_t count = pdfw_content_stream_count(&writer);
  return pdfw_content_stream_open(&writer) && count > 0 ? count - 1 : count;
}

// Every stamp gets streams of its own: the one it drew into ends, the next
// one opens, and those it wrote take its layer.
void EndStampStreams(PdfWriter& writer, std::size_t first, std::int32_t layer) {
  // The stream the stamp drew into is ended and a fresh one begun, so whatever comes next is not
  // written into this stamp's streams.
  pdfw_end_stream(&writer);
  pdfw_begin_stream(&writer);
  const std::size_t opened = pdfw_content_stream_count(&writer) - 1;
  // The layer is given to the streams from `first` up to the one just opened.
  pdfw_set_stream_layer(&writer, first, opened, layer);
}

// A link rectangle in page coordinates, in the order the annotation calls take it.
struct LinkRect {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;
};

// Chooses the annotation kind from the action. Web, file and file-page links need link text, and
// without it nothing is added. Every link added gets a solid border of width 0 first. Unknown
// actions add nothing.
void AddStampLink(PdfWriter* ctx, std::int32_t action, std::string_view linkText,
                  std::int32_t linkPage, std::int32_t pageCount, const LinkRect& r) {
  const std::string text(linkText);
  // The target page is kept within 1 to the page count. For example, with 5 pages, 0 gives 1 and 9
  // gives 5; with no pages it is always 1.
  const std::int32_t page = std::clamp(linkPage, 1, std::max(pageCount, 1));
  switch (action) {
    case kLinkWeb:
      if (text.empty()) return;
      pdfw_set_border_style(ctx, "solid", 0);
      pdfw_add_weblink(ctx, r.left, r.bottom, r.right, r.top, text.c_str());
      return;
    case kLinkLocalPage:
      pdfw_set_border_style(ctx, "solid", 0);
      pdfw_add_locallink(ctx, r.left, r.bottom, r.right, r.top, page, "retain");
      return;
    case kLinkFile: {
      if (text.empty()) return;
      std::string path = text;
      // Backslashes become forward slashes in the launch path: "a\b.pdf" gives "a/b.pdf".
      std::replace(path.begin(), path.end(), '\\', '/');
      pdfw_set_border_style(ctx, "solid", 0);
      pdfw_add_launch_link(ctx, r.left, r.bottom, r.right, r.top, path.c_str());
      return;
    }
    case kLinkFilePage:
      if (text.empty()) return;
      pdfw_set_border_style(ctx, "solid", 0);
      pdfw_add_file_link(ctx, r.left, r.bottom, r.right, r.top, text.c_str(), page, nullptr);
      return;
    default:
      return;
  }
}

// The width of a line as it grows, added up code by code in the order the
// writer's own measure adds them, so that it gives the same float. A code is
// one byte, two in a font of two-byte codes, and one or two in an installed
// CJK font shown in its code page's codes.
class LineMeter {
 public:
  // Reads the current level's text state and the font slot's kind and one-byte width table once. A
  // CMap font (zero_) measures every code as 0.
  LineMeter(const PdfWriter* ctx, std::int32_t font, float size)
      : ctx_(ctx),
        font_(font),
        size_(size),
        state_(pdfw_level(ctx).text),
        zero_(pdfw_font_slot_is_cmap_font(ctx, font)),
        twoByte_(pdfw_font_slot_has_two_byte_codes(ctx, font)),
        codePage_(pdfw_font_slot_has_code_page_codes(ctx, font)),
        widths_(pdfw_font_slot_widths(ctx, font)) {}

  // The length of a blank's code.
  std::size_t Unit() const { return twoByte_ ? 2 : 1; }
  // The length of the code that starts the text; 0 when no whole code does.
  std::size_t CodeLength(std::string_view text) const {
    // In a code-page font the slot decides whether the next code is one byte or two.
    if (codePage_) return pdfw_font_slot_code_page_length(ctx_, font_, text);
    // Returning 0 when fewer bytes than a unit remain ends each measuring loop, and a trailing
    // partial code is ignored.
    return text.size() < Unit() ? 0 : Unit();
  }
  // The term of one whole code.
  float Term(std::string_view code) const {
    // A CMap font, or a short code, adds nothing. Such text therefore breaks only at line feeds or
    // at the line limit.
    if (zero_ || code.size() < Unit()) return 0;
    if (twoByte_) {
      // The two bytes form a big-endian code: 0x30 0x42 gives 0x3042.
      const auto value = static_cast<std::uint16_t>(static_cast<std::uint8_t>(code[0]) << 8 |
                                                    static_cast<std::uint8_t>(code[1]));
      // Glyph widths are in thousandths of the font size. A width of 500 at size 16 adds 8.0, plus
      // the character spacing.
      return static_cast<float>(pdfw_font_slot_code_width(ctx_, font_, value)) * size_ * 0.001f +
             state_.charSpacing;
    }
    // Word spacing applies to the one-byte code 32 only.
    const float spacing = code == " " ? state_.wordSpacing : 0.0f;
    // A code-page font measures the code through its slot; any other one-byte font indexes its
    // 256-entry width table with the byte.
    const std::int32_t width = codePage_ ? pdfw_font_slot_code_page_width(ctx_, font_, code)
                                         : widths_[static_cast<std::uint8_t>(code[0])];
    // For example, a blank of width 250 at size 16 with word spacing 2 adds 2 + 4.0 + the
    // character spacing.
    return spacing + static_cast<float>(width) * size_ * 0.001f + state_.charSpacing;
  }
  // The raw sum is multiplied by the text matrix's first entry and the horizontal scaling, which
  // gives the width compared against the limits.
  float Scaled(float sum) const {
    return zero_ ? 0 : sum * state_.textMatrix[0] * state_.horizScaling;
  }
  // Adds the terms of whole codes from the start until CodeLength finds no further whole code.
  float Sum(std::string_view text) const {
    float sum = 0;
    for (std::size_t length = CodeLength(text); length > 0; length = CodeLength(text)) {
      sum += Term(text.substr(0, length));
      text.remove_prefix(length);
    }
    return sum;
  }

 private:
  const PdfWriter* ctx_;
  std::int32_t font_;
  float size_;
  const WriterTextState& state_;
  bool zero_;
  bool twoByte_;
  bool codePage_;
  const std::array<std::int32_t, 256>& widths_;  // of the one-byte codes
};

// The walk of the line breaker over text whose line feeds were taken out:
// each segment ends with one, but the last.
class LineBreaker {
 public:
  // The number of lines is capped by kMaxStampLines and, when a box height and a whole font size
  // are given, by height / size. For example, a box 50 high at size 16 allows 3 lines. The line
  // limit is the narrower of the box width and the page width less 2.
  LineBreaker(PdfWriter* ctx, std::int32_t font, float size, std::int32_t boxWidth,
              std::int32_t boxHeight, bool wordWrap, std::int32_t pageWidth)
      : meter_(ctx, font, size),
        unit_(meter_.Unit()),
        boxWidth_(boxWidth),
        wordWrap_(wordWrap),
        pageLimit_(std::int64_t{pageWidth} - 2) {
    // The size is truncated: a size below 1 gives 0 and skips the height cap, which also avoids a
    // division by zero.
    const auto whole = static_cast<std::int32_t>(size);
    limit_ = kMaxStampLines;
    if (boxHeight > 0 && whole > 0) limit_ = std::min(limit_, boxHeight / whole);
    // For two-byte fonts the blank is converted into font codes, so that it can be compared with
    // the text's bytes.
    blank_ = unit_ == 1 ? std::string(" ") : StampTextInFontCodes(ctx, font, " ");
    lineLimit_ = boxWidth > 0 ? std::min<std::int64_t>(boxWidth, pageLimit_) : pageLimit_;
  }

  // False once no further line may be stored.
  bool Segment(std::string_view text, bool endsWithLineFeed) {
    // Grows the line code by code until its truncated, scaled width would pass lineLimit_; the
    // line is then stored and a new one starts.
    std::size_t start = 0;
    std::size_t pos = 0;
    float sum = 0;
    while (true) {
      const std::size_t length = meter_.CodeLength(text.substr(pos));
      if (length == 0) {
        // The sum so far is this line's whole width: it is not measured again.
        const std::string_view line = text.substr(start);
        // An empty piece ending in a line feed still stores an empty line, but an empty last piece
        // does not. So "a\n" gives one line, and "a\n\n" gives "a" and an empty line.
        if (endsWithLineFeed || !line.empty()) return Store(line, sum);
        return true;
      }
      const float grown = sum + meter_.Term(text.substr(pos, length));
      const std::int32_t w = Truncated(meter_.Scaled(grown));
      if (w <= lineLimit_) {
        sum = grown;
        pos += length;
        continue;
      }
      // A box break means the box is set and the width passes it. Otherwise the limit that was
      // passed is the page's, since lineLimit_ is the narrower of the two.
      const bool boxBreak = boxWidth_ > 0 && w > boxWidth_;
      const bool pageBreak = !boxBreak;
      const std::string_view line = text.substr(start, pos - start);
      std::size_t next = pos;
      std::string_view stored = line;
      if (wordWrap_) {
        // With word wrap the line is cut at its last blank, and that blank begins the next line.
        if (const std::size_t blank = LastBlank(line); blank != std::string_view::npos) {
          stored = line.substr(0, blank);
          next = start + blank;  // the next line starts at that blank
        } else if (pageBreak) {
          // The word that does not fit the page is dropped up to its end.
          std::size_t code = meter_.CodeLength(text.substr(next));
          // With no blank in the line and the page passed, the rest of the word is skipped up to
          // the next blank. If none follows, the rest of the piece is dropped.
          while (code > 0 && text.substr(next, code) != blank_) {
            next += code;
            code = meter_.CodeLength(text.substr(next));
          }
          if (code == 0) next = text.size();
        }
      }
      // After a page break, the blanks at the start of the next line are skipped; after a box
      // break they are kept.
      if (pageBreak) {
        while (next + unit_ <= text.size() && text.substr(next, unit_) == blank_) next += unit_;
      }
      // The stored part may be shorter than the measured run, so this overload measures it again
      // from its start.
      if (!Store(stored)) return false;
      // Measuring restarts at zero for the new line.
      start = pos = next;
      sum = 0;
    }
  }

  // Moves the lines out, leaving the breaker with none.
  StampTextLines Take() { return std::move(lines_); }

 private:
  // The last blank after the line's first unit.
  std::size_t LastBlank(std::string_view line) const {
    // If the converted blank is not exactly one unit long, no blank can be found and the line is
    // not cut at a word.
    if (blank_.size() != unit_) return std::string_view::npos;
    // Steps back one unit at a time from the line's last unit down to index `unit_`, so a blank at
    // index 0 is never chosen. For example, in "ab cd" with unit 1 the scan starts at 4 and finds
    // the blank at 2.
    for (std::size_t i = line.size() >= unit_ ? line.size() - unit_ : 0; i >= unit_; i -= unit_) {
      if (line.substr(i, unit_) == blank_) return i;
    }
    return std::string_view::npos;
  }

  bool Store(std::string_view line) { return Store(line, meter_.Sum(line)); }
  // `sum`: the line's terms added up from its start.
  bool Store(std::string_view line, float sum) {
    // The stored width is the truncated, scaled sum. The widest width is kept for the default box
    // width.
    const std::int32_t width = Truncated(meter_.Scaled(sum));
    lines_.texts.emplace_back(line);
    lines_.widths.push_back(width);
    lines_.widest = std::max(lines_.widest, width);
    const auto count = static_cast<std::int32_t>(lines_.texts.size());
    // Returns false once the line count reaches kMaxStampLines or the height cap. With a cap of 3,
    // the third store returns false and the walk over the pieces stops.
    return count < kMaxStampLines && count < limit_;
  }

  LineMeter meter_;
  std::size_t unit_;
  std::int32_t boxWidth_;
  bool wordWrap_;
  std::int64_t pageLimit_;
  // Kept as 64 bits, like pageLimit_, so that a page width near the int32 minimum minus 2 cannot
  // overflow.
  std::int64_t lineLimit_;  // the narrower of the box and the page
  std::int32_t limit_ = kMaxStampLines;
  std::string blank_;
  StampTextLines lines_;
};

// The length of the UTF-8 sequence starting at text[i] (1 for a stray byte).
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  // The lead byte sets the expected length: 0xF0 and up means 4, 0xE0 up 3, 0xC0 up 2, anything
  // else 1.
  const auto lead = static_cast<std::uint8_t>(text[i]);
  std::size_t length = 1;
  if (lead >= 0xF0) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC0) {
    length = 2;
  }
  // Only continuation bytes (10xxxxxx) that are actually present are counted. A sequence cut off
  // at the end of the text gives fewer bytes, and a stray continuation byte gives 1.
  std::size_t n = 1;
  while (n < length && i + n < text.size() &&
         (static_cast<std::uint8_t>(text[i + n]) & 0xC0) == 0x80) {
    ++n;
  }
  return n;
}

// Hands each piece of the text between line feeds to visit(piece,
// endsWithLineFeed), until visit returns false.
template <typename Visit>
void ForEachLineFeedSegment(std::string_view text, Visit visit) {
  // For example, "a\nb" gives ("a", true) then ("b", false), and empty text gives ("", false). The
  // last piece's result is not checked.
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
       lf = text.find('\n', start)) {
    if (!visit(text.substr(start, lf - start), true)) return;
    start = lf + 1;
  }
  visit(text.substr(start), false);
}

// The writer type code of a picture file from its first bytes; 0 when it
// cannot be read or is of no known kind.
std::int32_t PictureFileType(const std::string& path) {
  // Reads the first 10 bytes. A file shorter than that, or one that cannot be opened, gives 0 even
  // if its start would match.
  std::array<char, 10> head{};
  std::size_t got = 0;
  if (platform::OwnedFile file = platform::OpenFile(path.c_str(), "rb")) {
    got = std::fread(head.data(), 1, head.size(), file.get());
  }
  return got == head.size() ? StampImageSignature({head.data(), head.size()}) : 0;
}

// Plain ASCII is the same bytes in every one-byte code page a font here
// shows (Windows-1252 and the CJK code pages alike): it needs no conversion.
bool IsAlreadyInFontCodes(const PdfWriter* ctx, std::int32_t font, std::string_view utf8) {
  // Every byte must be below 0x80, and the font must be neither two-byte nor CMap.
  const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii && !pdfw_font_slot_has_two_byte_codes(ctx, font) &&
         !pdfw_font_slot_is_cmap_font(ctx, font);
}

// The open image of a stamp's picture; -1 when it cannot be opened. A
// picture file is looked at once per document, and each picture is opened
// once: its handle stays open in the cache for the document's other pages.
std::int32_t OpenStampPicture(PdfWriter* ctx, StampDocumentCache& cache,
                              const ImageStampView& stamp) {
  // Pictures are cached by path. The kind is detected on the first request, and a failure (type 0)
  // is cached too, so an unreadable file is not read again for later pages.
  auto known = cache.pictures.find(stamp.path);
  if (known == cache.pictures.end()) {
    std::string path(stamp.path);
    StampPicture picture{PictureFileType(path), {}};
    known = cache.pictures.emplace(std::move(path), std::move(picture)).first;
  }
  const std::string& path = known->first;
  StampPicture& picture = known->second;
  if (picture.type == 0) return -1;
  // Only a TIFF uses the requested page as its key; every other kind is keyed 1.
  const std::int32_t page = picture.type == kImageFileTiff ? stamp.tiff_page : 1;
  if (const auto open = picture.handles.find(page); open != picture.handles.end()) {
    return open->second;
  }
  const std::int32_t handle =
      picture.type == kImageFileTiff
          ? pdfw_open_image_file_page(ctx, picture.type, path.c_str(), page)
          : pdfw_open_image_file(ctx, picture.type, path.c_str());
  // Failed opens are not cached, so they are tried again on the next page.
  if (handle >= 0) picture.handles.emplace(page, handle);
  return handle;
}

}  // namespace

// Case is ignored, so "helvetica-bold" gives kFontHelveticaBold. Unknown names give 0.
std::int32_t Base14FontCodeFromName(std::string_view name) {
  for (const Base14Row& row : kBase14) {
    if (EqualIgnoringCase(name, row.name)) return row.code;
  }
  return 0;
}

// Returns the canonical spelling, or nullptr for a code not in the table.
const char* Base14FontName(std::int32_t code) {
  for (const Base14Row& row : kBase14) {
    if (row.code == code) return row.name;
  }
  return nullptr;
}

void SetStampRgb(PdfWriter* ctx, const char* which, std::int32_t color) {
  // The colour is read as 0xBBGGRR with red in the low byte. 65793 (0x010101) gives 1/255 for each
  // component; 0x0000FF gives pure red.
  const auto component = [color](int shift) {
    return static_cast<float>((static_cast<std::uint32_t>(color) >> shift) & 0xFF) / 255.0f;
  };
  pdfw_setcolor(ctx, which, "rgb", component(0), component(8), component(16), 0);
}

// Prefixes are checked in order and the first match wins; anything else gives 0.
std::int32_t StampImageSignature(std::string_view head) {
  if (head.starts_with("II") || head.starts_with("MM")) return kImageFileTiff;
  if (head.starts_with("\xFF\xD8")) return kImageFileJpeg;
  if (head.starts_with("GIF")) return kImageFileGif;
  if (head.starts_with("\x89PNG")) return kImageFilePng;
  return 0;
}

std::string StampTextInFontCodes(PdfWriter* ctx, std::int32_t font, std::string_view utf8) {
  // Empty text gives empty codes; ASCII text in a simple one-byte font is returned as it is.
  if (utf8.empty()) return {};
  if (IsAlreadyInFontCodes(ctx, font, utf8)) return std::string(utf8);
  // Conversion failures are expected here and answered with "?": they are
  // not the caller's fault to be reported.
  ScopedEngineErrorObserver quiet([](const EngineErrorRecord&) {});
  // The whole text is converted at once when that works. Otherwise it is converted one UTF-8
  // sequence at a time, with "?" standing for each sequence that fails.
  if (std::optional<std::string> codes = pdfw_text_to_font_codes(ctx, font, utf8)) return *codes;
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8Length(utf8, i);
    std::optional<std::string> one = pdfw_text_to_font_codes(ctx, font, utf8.substr(i, length));
    // If even "?" cannot be converted, the literal byte "?" is used.
    if (!one) one = pdfw_text_to_font_codes(ctx, font, "?");
    out += one.value_or("?");
    i += length;
  }
  return out;
}

// Breaks text that is already in font codes, piece by piece between line feeds, with the same
// rules DrawTextStamp uses.
StampTextLines SplitStampText(PdfWriter* ctx, std::int32_t font, float size, std::int32_t boxWidth,
                              std::int32_t boxHeight, bool wordWrap, std::string_view text,
                              std::int32_t pageWidth) {
  LineBreaker breaker(ctx, font, size, boxWidth, boxHeight, wordWrap, pageWidth);
  ForEachLineFeedSegment(text, [&breaker](std::string_view segment, bool endsWithLineFeed) {
    return breaker.Segment(segment, endsWithLineFeed);
  });
  return breaker.Take();
}

// Right-aligns or centres lines by putting blanks in front. The stored widths are left unchanged.
void AlignStampLines(PdfWriter* ctx, std::int32_t font, float size, std::int32_t boxWidth,
                     bool centre, StampTextLines& lines) {
  const LineMeter meter(ctx, font, size);
  const std::string blank =
      meter.Unit() == 1 ? std::string(" ") : StampTextInFontCodes(ctx, font, " ");
  const float blankTerm = meter.Term(blank);
  for (std::size_t i = 0; i < lines.texts.size(); ++i) {
    // Lines already as wide as the box get no blanks.
    if (lines.widths[i] >= boxWidth) continue;
    std::int32_t gap = boxWidth - lines.widths[i];
    if (centre) gap /= 2;
    if (gap <= 0) continue;
    std::int32_t n = 0;
    float sum = 0;
    // The count of blanks is the largest whose scaled width stays strictly below the gap, up to
    // kMaxAlignmentBlanks. For example, with a box of 100, a line of 60 and centring, the gap is
    // 20; blanks of 4 give 4, 8, 12, 16, so 4 blanks. A zero-width blank adds none.
    while (n < kMaxAlignmentBlanks && blankTerm > 0) {
      sum += blankTerm;
      if (!(meter.Scaled(sum) < static_cast<float>(gap))) break;
      ++n;
    }
    if (n == 0) continue;
    std::string aligned;
    aligned.reserve(blank.size() * static_cast<std::size_t>(n) + lines.texts[i].size());
    for (std::int32_t k = 0; k < n; ++k) aligned += blank;
    lines.texts[i] = aligned + lines.texts[i];
  }
}

std::int32_t LoadStandardFont(PdfWriter& writer, std::string_view name) {
  // Converting the name to a code and back gives the canonical spelling; a name that is not
  // base-14 gives -1.
  const char* standard = Base14FontName(Base14FontCodeFromName(name));
  if (standard == nullptr) return -1;
  return pdfw_load_font(&writer, standard, pdfw_stamp_font_encoding(&writer).c_str(), 0);
}

std::int32_t LoadStandardOrInstalledFont(PdfWriter& writer, std::string_view name) {
  // Base-14 names are tried first; any other non-empty name is loaded as an installed font by its
  // face name.
  if (Base14FontCodeFromName(name) != 0) return LoadStandardFont(writer, name);
  const std::string face(name);
  if (face.empty()) return -1;
  return pdfw_load_host_font(&writer, face.c_str(), 0);
}

// Copies the record's fields; the outline and word-wrap codes become bools, and the alignment
// becomes two flags.
TextStampView TextStampView::Of(const TextStamp& s) {
  TextStampView v;
  v.font_name = s.font_name;
  v.text = s.text;
  v.x = s.x;
  v.y = s.y;
  v.color = s.color;
  v.font_size = s.font_size;
  v.outline = s.outline != 0;
  v.rotation = s.rotation;
  v.layer = s.layer;
  v.word_wrap = s.word_wrap != 0;
  v.box_width = s.box_width;
  v.box_height = s.box_height;
  v.centre = s.alignment == kAlignCentre;
  v.right = s.alignment == kAlignRight;
  v.offset_x = s.offset_x;
  v.offset_y = s.offset_y;
  v.link_action = s.link_action;
  v.link_text = s.link_text;
  v.link_page = s.link_page;
  return v;
}

ImageStampView ImageStampView::Of(const ImageStamp& s) {
  ImageStampView v;
  v.path = s.path;
  v.tiff_page = s.tiff_page;
  v.x = s.x;
  v.y = s.y;
  v.width = s.width;
  v.height = s.height;
  v.offset_x = s.offset_x;
  v.offset_y = s.offset_y;
  v.rotation = s.rotation;
  v.layer = s.layer;
  v.zoom_x = s.zoom_x;
  v.zoom_y = s.zoom_y;
  v.link_action = s.link_action;
  v.link_text = s.link_text;
  v.link_page = s.link_page;
  return v;
}

LineStampView LineStampView::Of(const LineStamp& s) {
  LineStampView v;
  v.x = s.x;
  v.y = s.y;
  v.color = s.color;
  v.line_width = s.line_width;
  v.offset_x = s.offset_x;
  v.offset_y = s.offset_y;
  v.rotation = s.rotation;
  v.layer = s.layer;
  v.percent_width = s.percent_width;
  v.percent_height = s.percent_height;
  return v;
}

// Returns 1 once drawn, or 0 for a size of 0 or less or a font that cannot be loaded.
int DrawTextStamp(StampCanvas& canvas, const TextStampView& stamp,
                  const StampFontLoader& loadFont) {
  // Text of no size shows nothing, and a negative size turns it over and
  // off its box: neither is drawn, so the file is not passed as stamped.
  if (stamp.font_size <= 0) return 0;
  PdfWriter* ctx = &canvas.writer;
  const std::string expanded = ExpandStampText(canvas.page, stamp.text);
  const std::size_t firstStream = FirstStampStream(canvas.writer);

  // The font cache also keeps failures (-1), so a font that fails to load is not tried again on
  // each page.
  std::int32_t font = -1;
  if (const auto cached = canvas.cache.fonts.find(stamp.font_name);
      cached != canvas.cache.fonts.end()) {
    font = cached->second;
  } else {
    font = loadFont ? loadFont(canvas.writer, stamp.font_name) : -1;
    canvas.cache.fonts.emplace(std::string(stamp.font_name), font);
  }
  if (font < 0) return 0;

  const auto size = static_cast<float>(stamp.font_size);
  pdfw_setfont(ctx, font, size);
  // A position of 0 is taken as 1.
  const std::int32_t x = stamp.x == 0 ? 1 : stamp.x;
  const std::int32_t y = stamp.y == 0 ? 1 : stamp.y;
  const PageFrame frame = canvas.page.Frame();

  // Line feeds are taken out before the conversion: in a font of two-byte
  // codes the byte 10 may be half of a character.
  LineBreaker breaker(ctx, font, size, stamp.box_width, stamp.box_height, stamp.word_wrap,
                      frame.width);
  // Each piece is converted on its own, and the breaker receives it in font codes.
  ForEachLineFeedSegment(expanded, [&](std::string_view segment, bool endsWithLineFeed) {
    // Text that needs no conversion is broken where it lies, without a copy.
    if (IsAlreadyInFontCodes(ctx, font, segment)) return breaker.Segment(segment, endsWithLineFeed);
    return breaker.Segment(StampTextInFontCodes(ctx, font, segment), endsWithLineFeed);
  });
  StampTextLines lines = breaker.Take();

  // Without a box width, the widest line is used. Without a box height, each line takes its size +
  // 2: size 16 with 3 lines gives 54.
  std::int32_t boxWidth = stamp.box_width < 1 ? lines.widest : stamp.box_width;
  std::int32_t boxHeight = stamp.box_height;
  if (boxHeight < 1) {
    boxHeight = Truncated((static_cast<double>(stamp.font_size) + 2) *
                          static_cast<double>(lines.texts.size()));
  }
  // Alignment is done after the box width is known, because the gap is measured against it.
  if (stamp.centre || stamp.right) AlignStampLines(ctx, font, size, boxWidth, stamp.centre, lines);

  // A turned box is placed by the extent RotatedBoxExtent gives it.
  const std::int32_t turn = TotalRotation(stamp.rotation, frame.rotation);
  std::int32_t extentW = boxWidth;
  std::int32_t extentH = boxHeight;
  if (turn != 0) {
    float w = static_cast<float>(boxWidth);
    float h = static_cast<float>(boxHeight);
    RotatedBoxExtent(w, h, turn);
    extentW = Truncated(w);
    extentH = Truncated(h);
  }
  // place.y counts down from the page top, so every vertical position below is computed as top
  // minus it.
  const StampBoxPlacement place = PlaceStampBox(frame, extentW, extentH, 1, 1, x, y);
  const StampOffset offset = RotateStampOffset(frame, stamp.offset_x, stamp.offset_y);

  pdfw_save(ctx);
  pdfw_setfont(ctx, font, size);
  SetStampRgb(ctx, "both", stamp.color);
  if (stamp.outline) pdfw_set_value(ctx, "textrendering", 1);

  const double x0 = frame.x0;
  const double top = static_cast<double>(frame.y0) + frame.height + offset.y;
  LinkRect link;
  // When turned, the origin moves to the box centre and is rotated. Text starts at the box's left
  // edge, with its first baseline one font size below the top edge. The link covers the turned
  // box's unturned extent around the centre.
  if (turn != 0) {
    const double cx = x0 + offset.x + place.centre_x;
    const double cy = top - place.centre_y;
    pdfw_translate(ctx, static_cast<float>(cx), static_cast<float>(cy));
    pdfw_rotate(ctx, static_cast<float>(turn));
    pdfw_set_text_pos(ctx, static_cast<float>(-Half(boxWidth)),
                      static_cast<float>(Half(boxHeight) - stamp.font_size));
    link = {static_cast<float>(cx - Half(extentW)), static_cast<float>(cy - Half(extentH)),
            static_cast<float>(cx + Half(extentW)), static_cast<float>(cy + Half(extentH))};
  } else {
    // The first baseline sits one font size below the box top, plus 2. For example, with top 842,
    // place.y 10 and size 16, ty is 818 and the link top is 834.
    const double tx = x0 + offset.x + place.x;
    const double ty = top - stamp.font_size - place.y + 2;
    pdfw_set_text_pos(ctx, static_cast<float>(tx), static_cast<float>(ty));
    const double linkTop = top - place.y + 2;
    link = {static_cast<float>(tx), static_cast<float>(linkTop - extentH),
            static_cast<float>(tx + extentW), static_cast<float>(linkTop)};
  }
  AddStampLink(ctx, stamp.link_action, stamp.link_text, stamp.link_page,
               canvas.page.LinkPageCount(), link);

  // Every line, empty or not, ends with a move to the next line, so empty lines still take their
  // place.
  for (const std::string& line : lines.texts) {
    if (!line.empty()) pdfw_show_len(ctx, line.data(), static_cast<int>(line.size()));
    pdfw_continue_text(ctx, "");
  }
  // Outline rendering is switched off before the restore and before the streams are ended.
  if (stamp.outline) pdfw_set_value(ctx, "textrendering", 0);
  pdfw_restore(ctx);
  EndStampStreams(canvas.writer, firstStream, stamp.layer);
  return 1;
}

// Returns 1 once drawn, 0 when the picture cannot be opened or measured or has a side of 0 or
// less, and oversizeResult when a side reaches kMaxStampImageSide.
int DrawImageStamp(StampCanvas& canvas, const ImageStampView& stamp, int oversizeResult) {
  PdfWriter* ctx = &canvas.writer;
  const PageFrame frame = canvas.page.Frame();
  const std::int32_t turn = TotalRotation(stamp.rotation, frame.rotation);

  const std::size_t firstStream = FirstStampStream(canvas.writer);
  const std::int32_t handle = OpenStampPicture(ctx, canvas.cache, stamp);
  if (handle < 0) return 0;
  WriterImageMetrics metrics;
  if (!pdfw_image_slot_metrics(ctx, handle, metrics)) return 0;
  const float iw = metrics.width;
  const float ih = metrics.height;
  if (iw >= kMaxStampImageSide || ih >= kMaxStampImageSide || !(iw > 0) || !(ih > 0)) {
    return iw >= kMaxStampImageSide || ih >= kMaxStampImageSide ? oversizeResult : 0;
  }

  float sx = 1.0f;
  float sy = 1.0f;
  std::int32_t w = Truncated(iw);
  std::int32_t h = Truncated(ih);
  // A given width or height fixes that side and sets its scale: a picture 200 wide with width 100
  // gets sx 0.5.
  if (stamp.width != 0) {
    w = stamp.width;
    sx = static_cast<float>(w) / iw;
  }
  if (stamp.height != 0) {
    h = stamp.height;
    sy = static_cast<float>(h) / ih;
  }
  // Zoom applies only to a side whose scale is still 1. For example, zoom_y 150 on a picture 100
  // high gives sy 1.5 and h 150.
  if (stamp.zoom_x > 0 && sx == 1.0f) {
    sx = static_cast<float>(stamp.zoom_x) * 0.01f;
    w = Truncated(static_cast<float>(w) * sx);
  }
  if (stamp.zoom_y > 0 && sy == 1.0f) {
    sy = static_cast<float>(stamp.zoom_y) * 0.01f;
    h = Truncated(static_cast<float>(h) * sy);
  }
  const std::int32_t x = stamp.x == 0 ? 1 : stamp.x;
  const std::int32_t y = stamp.y == 0 ? 1 : stamp.y;
  std::int32_t extentW = w;
  std::int32_t extentH = h;
  if (turn != 0) {
    float fw = static_cast<float>(w);
    float fh = static_cast<float>(h);
    RotatedBoxExtent(fw, fh, turn);
    extentW = Truncated(fw);
    extentH = Truncated(fh);
  }
  const StampBoxPlacement place = PlaceStampBox(frame, extentW, extentH, 1, 1, x, y);
  const StampOffset offset = RotateStampOffset(frame, stamp.offset_x, stamp.offset_y);

  const double top = static_cast<double>(frame.y0) + frame.height + offset.y;
  const double cx = static_cast<double>(frame.x0) + place.centre_x + offset.x;
  const double cy = top - place.centre_y;
  pdfw_save(ctx);
  if (turn != 0) {
    pdfw_translate(ctx, static_cast<float>(cx), static_cast<float>(cy));
    pdfw_rotate(ctx, static_cast<float>(turn));
  }
  // The scale comes after any turn, so the positions given to the image are divided by it.
  pdfw_scale(ctx, sx, sy);
  const double px = static_cast<double>(frame.x0) + place.x + offset.x;
  const double py = top - h - place.y;
  LinkRect link;
  // The link uses the box's extent around the centre when turned, and the drawn rectangle
  // otherwise.
  if (turn != 0) {
    link = {static_cast<float>(cx - Half(extentW)), static_cast<float>(cy - Half(extentH)),
            static_cast<float>(cx + Half(extentW)), static_cast<float>(cy + Half(extentH))};
  } else {
    link = {static_cast<float>(px), static_cast<float>(py), static_cast<float>(px + w),
            static_cast<float>(py + h)};
  }
  AddStampLink(ctx, stamp.link_action, stamp.link_text, stamp.link_page,
               canvas.page.LinkPageCount(), link);
  // When turned, the picture is centred on the moved origin, its half-size divided by the scale.
  if (turn != 0) {
    pdfw_place_image(ctx, handle, static_cast<float>(-Half(w)) / sx,
                     static_cast<float>(-Half(h)) / sy, 1.0f);
  } else {
    // Each term scaled apart, as the drawing always has.
    const float ix = static_cast<float>(frame.x0) / sx + static_cast<float>(place.x) / sx +
                     static_cast<float>(offset.x) / sx;
    // Each page position is divided by the scale, so that the scale maps it back. For example,
    // with x0 0, place.x 50 and sx 0.5, ix is 100, drawn at 50.
    const float iy = static_cast<float>(frame.y0) / sy + static_cast<float>(frame.height) / sy +
                     static_cast<float>(offset.y) / sy - static_cast<float>(h) / sy -
                     static_cast<float>(place.y) / sy;
    pdfw_place_image(ctx, handle, ix, iy, 1.0f);
  }
  pdfw_restore(ctx);
  EndStampStreams(canvas.writer, firstStream, stamp.layer);
  return 1;
}

// Strokes a horizontal line of length L and width lw, turned when a rotation applies. Returns 1.
int DrawLineStamp(StampCanvas& canvas, const LineStampView& stamp) {
  PdfWriter* ctx = &canvas.writer;
  const std::size_t firstStream = FirstStampStream(canvas.writer);
  const PageFrame frame = canvas.page.Frame();
  const std::int32_t turn = TotalRotation(stamp.rotation, frame.rotation);

  // On a page shown turned, the shares refer to the sides a viewer sees.
  const bool sideways = frame.rotation == 90 || frame.rotation == 270;
  // On a page turned 90 or 270 degrees the width and height trade places.
  const double across = sideways ? frame.height : frame.width;
  const double down = sideways ? frame.width : frame.height;
  double length = across;
  // A height share wins over a width share, and without either the line spans the full width. For
  // example, 50% of a width of 595 gives 297.5, truncated to 297.
  if (stamp.percent_height > 0) {
    length = stamp.percent_height * 0.01 * down;
  } else if (stamp.percent_width > 0) {
    length = stamp.percent_width * 0.01 * across;
  }
  const std::int32_t L = Truncated(length);
  const std::int32_t lw = stamp.line_width;

  // The line is placed as a box L long and lw high, like the other stamps.
  const StampBoxPlacement place = PlaceStampBox(frame, L, lw, 1, 1, stamp.x, stamp.y);
  const StampOffset offset = RotateStampOffset(frame, stamp.offset_x, stamp.offset_y);

  pdfw_save(ctx);
  SetStampRgb(ctx, "stroke", stamp.color);
  pdfw_setlinewidth(ctx, static_cast<float>(lw));
  double x1 = 0;
  double y1 = 0;
  const double top = static_cast<double>(frame.y0) + frame.height + offset.y;
  if (turn != 0) {
    pdfw_translate(ctx,
                   static_cast<float>(static_cast<double>(frame.x0) + place.centre_x + offset.x),
                   static_cast<float>(top - place.centre_y));
    pdfw_rotate(ctx, static_cast<float>(turn));
    // When turned, the line starts at the box's left edge relative to its centre, at half the line
    // width below the box top.
    x1 = static_cast<double>(place.x) - place.centre_x;
    y1 = static_cast<double>(place.y) + Half(lw) - place.centre_y;
  } else {
    x1 = static_cast<double>(frame.x0) + place.x + offset.x;
    // When not turned, y1 is the bottom edge of the box the line was placed in.
    y1 = top - lw - place.y;
  }
  pdfw_moveto(ctx, static_cast<float>(x1), static_cast<float>(y1));
  pdfw_lineto(ctx, static_cast<float>(x1 + L), static_cast<float>(y1));
  pdfw_stroke(ctx);
  pdfw_restore(ctx);
  EndStampStreams(canvas.writer, firstStream, stamp.layer);
  return 1;
}

}  // namespace tv
