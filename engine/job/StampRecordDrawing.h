// Drawing of the handle-based interface's stamp records on the page that a
// raw update has open. Each kind is the stamp job's own drawing over a view
// of the record (codes expanded, lines split and aligned, placed, linked, in
// a content stream of its own tagged with the record's layer), with the
// record road's differences: a text's font always through pdfw_load_font
// (no installed face), an image's TIFF page always 1, and an image 14400
// points or more wide or high refused with -1.
#pragma once

#include "engine/job/StampDrawing.h"
#include "engine/writer/WriterStampRecord.h"

namespace tv {

// Results of drawing one record.
enum StampRecordResult : int {
  kRecordDrawn = 1,
  kRecordRefused = 0,
  kRecordImageTooLarge = -1,
};

// The views the stamp drawing reads, over a record's words.
TextStampView TextRecordView(const WriterStampRecord& record);
ImageStampView ImageRecordView(const WriterStampRecord& record);
LineStampView LineRecordView(const WriterStampRecord& record);

// The font of a text record: pdfw_load_font with the context's encoding
// keyword, embedding nothing; -1 when it cannot be loaded.
std::int32_t LoadRecordFont(PdfWriter& writer, std::string_view name);

// Each draws a record of its own kind and refuses (kRecordRefused) any
// other.
int pdfw_draw_text_record(StampCanvas& canvas, const WriterStampRecord& record);
int pdfw_draw_image_record(StampCanvas& canvas, const WriterStampRecord& record);
int pdfw_draw_line_record(StampCanvas& canvas, const WriterStampRecord& record);
// By the record's kind; kRecordRefused for a free record.
int pdfw_draw_stamp_record(StampCanvas& canvas, const WriterStampRecord& record);

}  // namespace tv
