// Drawing of the handle-based interface's stamp records on the page that a
// raw update has open. Each kind is the stamp job's own drawing over a view
// of the record (codes expanded, lines split and aligned, placed, linked, in
// a content stream of its own tagged with the record's layer), with the
// record road's differences: a text's font always through pdfw_load_font,
// an image's TIFF page always 1, and an image 14400 points wide or high
// refused with -1.
#pragma once

#include <cstdint>

#include "engine/writer/PdfWriter.h"
#include "engine/writer/WriterStampRecord.h"

namespace tv {

// An image 14400 points or more wide or high is not drawn.
inline constexpr std::int32_t kMaxRecordImagePoints = 14400;

// Results of drawing one record.
enum StampRecordResult : int {
  kRecordDrawn = 1,
  kRecordRefused = 0,
  kRecordImageTooLarge = -1,
};

int pdfw_draw_text_record(PdfWriter* writer, const WriterStampRecord& record);
int pdfw_draw_image_record(PdfWriter* writer, const WriterStampRecord& record);
int pdfw_draw_line_record(PdfWriter* writer, const WriterStampRecord& record);
// By the record's kind; kRecordRefused for a free record.
int pdfw_draw_stamp_record(PdfWriter* writer, const WriterStampRecord& record);

}  // namespace tv
