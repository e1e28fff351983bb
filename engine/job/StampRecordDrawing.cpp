#include "engine/job/StampRecordDrawing.h"

#include "engine/reader/EngineError.h"

namespace tv {

namespace {

// TODO(stamp drawing): the three record kinds draw through the stamp job's
// text, image and line drawing once it takes a record view. Until then a
// record is refused here: the page is still rewritten, with its "q" and
// "Q" streams around the old content and an empty drawing stream.
int NotDrawnYet(PdfWriter* writer, const char* kind) {
  pdfw_report(writer, kWriterErrArgument, "a {0:s} record is not drawn", kind);
  return kRecordRefused;
}

}  // namespace

int pdfw_draw_text_record(PdfWriter* writer, const WriterStampRecord& record) {
  if (!pdfw_is_context(writer) || record.kind != kStampRecordText) return kRecordRefused;
  return NotDrawnYet(writer, "text");
}

int pdfw_draw_image_record(PdfWriter* writer, const WriterStampRecord& record) {
  if (!pdfw_is_context(writer) || record.kind != kStampRecordImage) return kRecordRefused;
  return NotDrawnYet(writer, "image");
}

int pdfw_draw_line_record(PdfWriter* writer, const WriterStampRecord& record) {
  if (!pdfw_is_context(writer) || record.kind != kStampRecordLine) return kRecordRefused;
  return NotDrawnYet(writer, "line");
}

int pdfw_draw_stamp_record(PdfWriter* writer, const WriterStampRecord& record) {
  switch (record.kind) {
    case kStampRecordImage:
      return pdfw_draw_image_record(writer, record);
    case kStampRecordText:
      return pdfw_draw_text_record(writer, record);
    case kStampRecordLine:
      return pdfw_draw_line_record(writer, record);
    default:
      return kRecordRefused;
  }
}

}  // namespace tv
