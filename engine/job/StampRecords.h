// The stamp records the application fills, one per stamp, and adds to a
// StampList. A record owns its texts; adding it to a list copies it whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

// The nine named positions, given in the x and the y field alike; any other
// value is a top-down coordinate in points.
enum StampPosition : std::int32_t {
  kPosTopLeft = -1,
  kPosTopCentre = -2,
  kPosTopRight = -3,
  kPosCentreRight = -4,
  kPosBottomRight = -5,
  kPosBottomCentre = -6,
  kPosBottomLeft = -7,
  kPosCentreLeft = -8,
  kPosCentre = -9,
};

enum StampLayer : std::int32_t {
  kLayerOverlay = 0,   // drawn over the page content
  kLayerUnderlay = 1,  // drawn beneath it
};

enum StampLinkAction : std::int32_t {
  kLinkNone = 0,
  kLinkWeb = 1,
  kLinkLocalPage = 2,
  kLinkFile = 3,
  kLinkFilePage = 4,
};

enum StampAlignment : std::int32_t {
  kAlignLeft = 16,
  kAlignCentre = 17,
  kAlignRight = 18,  // any other value draws as left
};

// Colours are 0x00BBGGRR: red in the low byte.
struct TextStamp {
  std::string font_name = "Courier";  // base-14 name or installed face name
  std::string text;                   // codes still unexpanded
  std::int32_t x = 64;                // position code or top-down x
  std::int32_t y = 64;                // position code or top-down y
  std::int32_t color = 255;
  std::int32_t font_size = 16;  // also the line distance
  std::int32_t outline = 0;     // non-zero: glyphs are stroked
  std::int32_t rotation = 0;    // degrees, added to the page's /Rotate
  std::int32_t layer = kLayerOverlay;
  // Carried in the record with the values the application gives them; no
  // operation reads either.
  std::int32_t reserved_flag = 1;
  std::int32_t word_wrap = 1;
  std::int32_t box_width = -1;   // < 1: the widest line's width
  std::int32_t box_height = -1;  // < 1: (font size + 2) x line count
  std::int32_t reserved_box_value = -1;
  std::int32_t alignment = 0;
  std::int32_t offset_x = 0;  // points, turned with the page
  std::int32_t offset_y = 0;  // positive moves the stamp down the page
  std::int32_t link_action = kLinkNone;
  std::string link_text;       // web address or file path; empty for none
  std::int32_t link_page = 0;  // 1-based
};

struct ImageStamp {
  std::int32_t source_kind = 0;  // 0: path names a file; other: pixels hold the image
  std::string path;
  std::vector<std::uint8_t> pixels;  // width x height x bytes per pixel bytes
  std::int32_t tiff_page = 1;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;   // 0: the image's own width
  std::int32_t height = 0;  // 0: the image's own height
  std::int32_t bytes_per_pixel = 0;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::int32_t rotation = 0;
  std::int32_t layer = kLayerOverlay;
  std::int32_t zoom_x = 0;  // percent; only with the image's own width
  std::int32_t zoom_y = 0;  // percent; only with the image's own height
  std::int32_t link_action = kLinkNone;
  std::string link_text;
  std::int32_t link_page = 0;
};

struct LineStamp {
  std::int32_t x = 0;  // the line's start
  std::int32_t y = 0;
  std::int32_t x2 = 0;  // carried; the drawing does not read the second point
  std::int32_t y2 = 0;
  std::int32_t color = 0;
  std::int32_t line_width = 1;
  std::int32_t offset_x = 0;
  std::int32_t offset_y = 0;
  std::int32_t rotation = 0;
  std::int32_t layer = kLayerOverlay;
  std::int32_t percent_width = 0;   // used when percent_height < 1
  std::int32_t percent_height = 0;  // used first when > 0
};

// A plain text file set line by line onto the pages of a new document.
struct TextBlockItem {
  std::string path;
  std::string font_name;
  std::int32_t font_size = 0;
  std::int32_t text_color = 0;
  std::int32_t background_color = -1;  // -1: no line background
  std::int32_t margin_left = 0;
  std::int32_t margin_right = 0;
  std::int32_t margin_top = 0;
  std::int32_t margin_bottom = 0;
  std::int32_t tab_width = 0;  // blanks per tab
  std::int32_t outline = 0;
  std::int32_t rotation = 0;
  std::int32_t widen_pages = 0;
  std::int32_t wrap = 0;
  std::int32_t lengthen_page = 0;
  std::int32_t paginate = 0;
};

}  // namespace tv
