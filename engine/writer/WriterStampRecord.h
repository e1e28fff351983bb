// One stamp of the handle-based stamping interface, kept in its writer
// context until the document is stamped and closed. Only text records are
// added through that interface; image and line records are drawn when the
// table holds them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tv {

enum WriterStampKind : std::int32_t {
  kStampRecordFree = 0,
  kStampRecordImage = 1,
  kStampRecordText = 2,
  kStampRecordLine = 3,
};

// Bits of a text record's flags.
enum WriterStampFlags : std::int32_t {
  kStampFlagCentre = 1,
  kStampFlagRight = 2,
  kStampFlagWordWrap = 16,
};

// The longest font name a record keeps, in bytes.
inline constexpr std::size_t kStampFontNameBytes = 63;

struct WriterStampRecord {
  std::int32_t kind = kStampRecordFree;
  std::int32_t x = 0;  // position code or top-down coordinate (text, image)
  std::int32_t y = 0;
  std::int32_t width = 0;   // text: box width; image: width; line: line width
  std::int32_t height = 0;  // text: box height; image: height
  std::string imagePath;    // image
  std::string text;         // text, codes still unexpanded
  std::int32_t color = 0;   // 0x00BBGGRR (text, line)
  std::int32_t flags = 0;   // text: WriterStampFlags
  std::int32_t lineX = 0;   // line: its start
  std::int32_t lineY = 0;
  std::int32_t rotation = 0;
  std::int32_t layer = 0;    // 0 overlay, 1 underlay
  std::int32_t outline = 0;  // text
  std::int32_t offsetX = 0;
  std::int32_t offsetY = 0;
  std::int32_t base14Code = 0;  // text: the code the caller gave
  std::string fontName;         // text: at most kStampFontNameBytes
  std::int32_t fontSize = 0;    // text
  std::int32_t zoomY = 0;       // image: vertical zoom; line: length in percent of the height
  std::int32_t zoomX = 0;       // image: horizontal zoom; line: length in percent of the width
  std::string linkText;         // text, image
  std::int32_t linkAction = 0;
  std::int32_t linkPage = 0;
};

// What the handle-based stamping keeps in its context: the records drawn on
// every selected page, the two values that select those pages (see
// pdfw_stamp_pages), and the stamping defaults.
struct WriterStampingState {
  // Free rows have kind kStampRecordFree.
  std::vector<WriterStampRecord> records;
  std::int32_t firstPage = 0;
  std::int32_t pageCount = 0;
  std::string fontEncoding = "host";
  std::int32_t frameWidth = 594;
  std::int32_t frameHeight = 792;
  std::int32_t endOfPage = 0;
  std::string pendingBookmark;
};

}  // namespace tv
