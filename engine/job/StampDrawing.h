// The drawing of one text, image or line stamp on the page a writer context
// is rewriting. Each drawing reads its stamp through a small view (so that a
// record kept elsewhere, not only a StampList item, can be drawn), the page
// through StampPageValues, and keeps what it loads once per document (fonts,
// the kind of a picture file) in a StampDocumentCache. Every drawing closes
// the content stream it drew into and opens the next one, tagging the
// streams it wrote with the stamp's layer.
//
//   StampDocumentCache cache;                  // one per document written
//   WriterPageValues values(writer, ...);      // the page being rewritten
//   StampCanvas canvas{writer, values, cache};
//   DrawTextStamp(canvas, TextStampView::Of(item), LoadStandardOrInstalledFont);
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/StampPageValues.h"
#include "engine/job/StampRecords.h"

namespace tv {

struct PdfWriter;

// The fourteen standard fonts by number.
enum Base14FontCode : std::int32_t {
  kFontTimesRoman = 100,
  kFontTimesBold = 101,
  kFontTimesItalic = 102,
  kFontTimesBoldItalic = 103,
  kFontCourier = 200,
  kFontCourierBold = 201,
  kFontCourierOblique = 202,
  kFontCourierBoldOblique = 203,
  kFontHelvetica = 300,
  kFontHelveticaBold = 301,
  kFontHelveticaOblique = 302,
  kFontHelveticaBoldOblique = 303,
  kFontSymbol = 400,
  kFontZapfDingbats = 500,
};

// The code of a standard font name, compared without regard to case; 0 for
// any other name.
std::int32_t Base14FontCodeFromName(std::string_view name);
// The standard name of a code; null for any other code.
const char* Base14FontName(std::int32_t code);

// Most lines one text stamp draws.
inline constexpr std::int32_t kMaxStampLines = 1024;
// Most blanks put in front of a line to centre or right-align it.
inline constexpr std::int32_t kMaxAlignmentBlanks = 2047;
// Pictures this wide or high, in points, are refused.
inline constexpr float kMaxStampImageSide = 14400;

// The lines a stamp text breaks into: the bytes of each in the font's codes,
// and its width in points, truncated.
struct StampTextLines {
  std::vector<std::string> texts;
  std::vector<std::int32_t> widths;
  std::int32_t widest = 0;
};

// Breaks text (bytes in the font's codes) into lines: at line feeds, where
// a line would grow wider than the box width (when > 0), and where it would
// grow wider than the page width less 2; with word wrap at the line's last
// blank. At most kMaxStampLines lines, and with a box height > 0 no more
// than box height / size.
StampTextLines SplitStampText(PdfWriter* ctx, std::int32_t font, float size, std::int32_t boxWidth,
                              std::int32_t boxHeight, bool wordWrap, std::string_view text,
                              std::int32_t pageWidth);

// Centres (or right-aligns) each line narrower than the box width by putting
// blanks in front of it: as many as stay narrower than the gap.
void AlignStampLines(PdfWriter* ctx, std::int32_t font, float size, std::int32_t boxWidth,
                     bool centre, StampTextLines& lines);

// UTF-8 text in the codes of a loaded font; characters the font's code page
// lacks become "?".
std::string StampTextInFontCodes(PdfWriter* ctx, std::int32_t font, std::string_view utf8);

// A picture file as a document's stamps use it.
struct StampPicture {
  std::int32_t type = 0;  // writer type code, 0 when not recognised
  // Writer image handles kept open for the whole document, by TIFF page
  // (1 for the other kinds): placing an open image again needs no opening.
  std::map<std::int32_t, std::int32_t> handles;
};

// What a document keeps between the pages it stamps. It holds handles of
// the document's writer: it is dropped with the document.
class StampDocumentCache {
 public:
  // Fonts by the name asked for; -1 remembers a name that did not load.
  std::map<std::string, std::int32_t, std::less<>> fonts;
  // Picture files by path.
  std::map<std::string, StampPicture, std::less<>> pictures;
};

// What every drawing works on.
struct StampCanvas {
  PdfWriter& writer;
  const StampPageValues& page;
  StampDocumentCache& cache;
};

// Loads the font of a stamp; a handle, or -1 when it cannot be loaded.
using StampFontLoader = std::function<std::int32_t(PdfWriter& writer, std::string_view name)>;
// A standard font by name (any case), else an installed face of that name.
std::int32_t LoadStandardOrInstalledFont(PdfWriter& writer, std::string_view name);
// A standard font only.
std::int32_t LoadStandardFont(PdfWriter& writer, std::string_view name);

struct TextStampView {
  std::string_view font_name;
  std::string_view text;  // UTF-8, codes unexpanded
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t color = 0;  // 0x00BBGGRR
  std::int32_t font_size = 16;
  bool outline = false;
  std::int32_t rotation = 0;
  std::int32_t layer = kLayerOverlay;
  bool word_wrap = false;
  std::int32_t box_width = 0;
  std::int32_t box_height = 0;
  bool centre = false;
  bool right = false;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::int32_t link_action = kLinkNone;
  std::string_view link_text;
  std::int32_t link_page = 0;

  static TextStampView Of(const TextStamp& stamp);
};

struct ImageStampView {
  std::string_view path;
  std::int32_t tiff_page = 1;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::int32_t rotation = 0;
  std::int32_t layer = kLayerOverlay;
  std::int32_t zoom_x = 0;
  std::int32_t zoom_y = 0;
  std::int32_t link_action = kLinkNone;
  std::string_view link_text;
  std::int32_t link_page = 0;

  static ImageStampView Of(const ImageStamp& stamp);
};

struct LineStampView {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t color = 0;
  std::int32_t line_width = 1;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::int32_t rotation = 0;
  std::int32_t layer = kLayerOverlay;
  std::int32_t percent_width = 0;
  std::int32_t percent_height = 0;

  static LineStampView Of(const LineStamp& stamp);
};

// 1 drawn; 0 when the font size is not above 0 or the font cannot be
// loaded (nothing is drawn).
int DrawTextStamp(StampCanvas& canvas, const TextStampView& stamp, const StampFontLoader& loadFont);
// 1 drawn; 0 when the file is missing, shorter than 10 bytes, of no known
// kind or cannot be imported; oversizeResult when the picture is
// kMaxStampImageSide points or more wide or high.
int DrawImageStamp(StampCanvas& canvas, const ImageStampView& stamp, int oversizeResult = 0);
// 1.
int DrawLineStamp(StampCanvas& canvas, const LineStampView& stamp);

// Sets a colour 0x00BBGGRR as RGB for "fill", "stroke" or "both".
void SetStampRgb(PdfWriter* ctx, const char* which, std::int32_t color);

// The writer type code of a picture from its first bytes: TIFF 1, JPEG 2,
// GIF 3, PNG 4, or 0.
std::int32_t StampImageSignature(std::string_view firstBytes);

}  // namespace tv
