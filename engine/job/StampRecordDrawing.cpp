/*
 * Adapts writer stamp records to the stamp job's drawing: each RecordView copies a record's fields
 * into the view its drawing reads, and each pdfw_draw_*_record checks the kind before drawing.
 * pdfw_draw_stamp_record dispatches on the kind.
 */
#include "engine/job/StampRecordDrawing.h"

#include <string>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterStamping.h"
#include "engine/writer/fonts/FontLoading.h"

namespace tv {

namespace {

// The TIFF page an image record places.
constexpr std::int32_t kRecordTiffPage = 1;

}  // namespace

TextStampView TextRecordView(const WriterStampRecord& record) {
  TextStampView v;
  v.font_name = record.fontName;
  v.text = record.text;
  v.x = record.x;
  v.y = record.y;
  v.color = record.color;
  v.font_size = record.fontSize;
  v.outline = record.outline != 0;
  v.rotation = record.rotation;
  v.layer = record.layer;
  // Flag bits split into word wrap and centre or right alignment; the record's width and height
  // become the text box.
  v.word_wrap = (record.flags & kStampFlagWordWrap) != 0;
  v.box_width = record.width;
  v.box_height = record.height;
  v.centre = (record.flags & kStampFlagCentre) != 0;
  v.right = (record.flags & kStampFlagRight) != 0;
  v.offset_x = record.offsetX;
  v.offset_y = record.offsetY;
  v.link_action = record.linkAction;
  v.link_text = record.linkText;
  v.link_page = record.linkPage;
  return v;
}

ImageStampView ImageRecordView(const WriterStampRecord& record) {
  ImageStampView v;
  v.path = record.imagePath;
  v.tiff_page = kRecordTiffPage;
  v.x = record.x;
  v.y = record.y;
  v.width = record.width;
  v.height = record.height;
  v.offset_x = record.offsetX;
  v.offset_y = record.offsetY;
  v.rotation = record.rotation;
  v.layer = record.layer;
  v.zoom_x = record.zoomX;
  v.zoom_y = record.zoomY;
  v.link_action = record.linkAction;
  v.link_text = record.linkText;
  v.link_page = record.linkPage;
  return v;
}

LineStampView LineRecordView(const WriterStampRecord& record) {
  LineStampView v;
  // Line records keep their point in lineX/lineY, take the record's width as line width, and reuse
  // zoomX/zoomY as percent width and height.
  v.x = record.lineX;
  v.y = record.lineY;
  v.color = record.color;
  v.line_width = record.width;
  v.offset_x = record.offsetX;
  v.offset_y = record.offsetY;
  v.rotation = record.rotation;
  v.layer = record.layer;
  v.percent_width = record.zoomX;
  v.percent_height = record.zoomY;
  return v;
}

std::int32_t LoadRecordFont(PdfWriter& writer, std::string_view name) {
  // Copied so that c_str hands the loader a terminated name; an empty name returns -1 without a
  // load attempt.
  const std::string font(name);
  if (font.empty()) return -1;
  return pdfw_load_font(&writer, font.c_str(), pdfw_stamp_font_encoding(&writer).c_str(), 0);
}

int pdfw_draw_text_record(StampCanvas& canvas, const WriterStampRecord& record) {
  // The kind check keeps a record of another kind from being read through this view.
  if (record.kind != kStampRecordText) return kRecordRefused;
  return DrawTextStamp(canvas, TextRecordView(record), LoadRecordFont);
}

int pdfw_draw_image_record(StampCanvas& canvas, const WriterStampRecord& record) {
  if (record.kind != kStampRecordImage) return kRecordRefused;
  // kRecordImageTooLarge is passed as the result the drawing gives for an oversized image.
  return DrawImageStamp(canvas, ImageRecordView(record), kRecordImageTooLarge);
}

int pdfw_draw_line_record(StampCanvas& canvas, const WriterStampRecord& record) {
  if (record.kind != kStampRecordLine) return kRecordRefused;
  return DrawLineStamp(canvas, LineRecordView(record));
}

int pdfw_draw_stamp_record(StampCanvas& canvas, const WriterStampRecord& record) {
  // Any kind other than image, text or line, such as a free record, is refused.
  switch (record.kind) {
    case kStampRecordImage:
      return pdfw_draw_image_record(canvas, record);
    case kStampRecordText:
      return pdfw_draw_text_record(canvas, record);
    case kStampRecordLine:
      return pdfw_draw_line_record(canvas, record);
    default:
      return kRecordRefused;
  }
}

}  // namespace tv
