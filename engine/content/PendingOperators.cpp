// Operators whose work comes with the text and image code: until
// then each reports that it is not implemented. Inline images are already
// read past, so that the content after them runs.
#include "engine/content/ContentInterpreter.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/ObjectLexer.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {

// The report carries the position of the current operator. No state changes, so the content after
// the operator still runs.
void ContentInterpreter::ReportUnimplemented(std::string_view operatorName) {
  ReportEngineError(kErrUnimplemented, ErrorPosition(), "Operator '{0:s}' is not implemented",
                    operatorName);
}

// Each text and glyph operator only reports its own name. BT and ET open and close nothing, and Tf
// selects no font.
void ContentInterpreter::OpBeginText(std::span<PdfObject>) { ReportUnimplemented("BT"); }
void ContentInterpreter::OpEndText(std::span<PdfObject>) { ReportUnimplemented("ET"); }
void ContentInterpreter::OpSetCharSpacing(std::span<PdfObject>) { ReportUnimplemented("Tc"); }
void ContentInterpreter::OpSetWordSpacing(std::span<PdfObject>) { ReportUnimplemented("Tw"); }
void ContentInterpreter::OpSetHorizontalScaling(std::span<PdfObject>) { ReportUnimplemented("Tz"); }
void ContentInterpreter::OpSetTextLeading(std::span<PdfObject>) { ReportUnimplemented("TL"); }
void ContentInterpreter::OpSetFont(std::span<PdfObject>) { ReportUnimplemented("Tf"); }
void ContentInterpreter::OpSetTextRender(std::span<PdfObject>) { ReportUnimplemented("Tr"); }
void ContentInterpreter::OpSetTextRise(std::span<PdfObject>) { ReportUnimplemented("Ts"); }
void ContentInterpreter::OpTextMove(std::span<PdfObject>) { ReportUnimplemented("Td"); }
void ContentInterpreter::OpTextMoveSet(std::span<PdfObject>) { ReportUnimplemented("TD"); }
void ContentInterpreter::OpSetTextMatrix(std::span<PdfObject>) { ReportUnimplemented("Tm"); }
void ContentInterpreter::OpTextNextLine(std::span<PdfObject>) { ReportUnimplemented("T*"); }
void ContentInterpreter::OpShowText(std::span<PdfObject>) { ReportUnimplemented("Tj"); }
void ContentInterpreter::OpMoveShowText(std::span<PdfObject>) { ReportUnimplemented("'"); }
void ContentInterpreter::OpMoveSetShowText(std::span<PdfObject>) { ReportUnimplemented("\""); }
void ContentInterpreter::OpShowSpaceText(std::span<PdfObject>) { ReportUnimplemented("TJ"); }
void ContentInterpreter::OpSetCharWidth(std::span<PdfObject>) { ReportUnimplemented("d0"); }
void ContentInterpreter::OpSetCacheDevice(std::span<PdfObject>) { ReportUnimplemented("d1"); }

void ContentInterpreter::DrawImageObject(const PdfObject* /*ref*/, DataStream& /*stream*/,
                                         bool /*inlineImage*/) {
  ReportEngineError(kErrUnimplemented, ErrorPosition(), "Images are not implemented");
}

// The dictionary and data are read and handed to DrawImageObject, which at present only reports.
// Then the content is moved past the data, so the operators after EI are parsed as content.
void ContentInterpreter::OpBeginImage(std::span<PdfObject> /*args*/) {
  const StreamPtr image = ReadInlineImage();
  // A null result means an error was already reported; nothing is drawn and nothing is skipped.
  if (image == nullptr) return;
  DrawImageObject(nullptr, *image, true);
  // Skip to the bytes "EI" in the content itself, whatever the decoders
  // read.
  DataStream& source = *image->GetEncodedSource();
  // c1 holds the previous byte. The loop stops just after the first E followed by I, or at the end
  // of the source (c2 < 0). For the bytes "ab EI", it reads a, b, space, E and I, then stops.
  int c1 = source.GetChar();
  for (;;) {
    const int c2 = source.GetChar();
    if ((c1 == 'E' && c2 == 'I') || c2 < 0) break;
    c1 = c2;
  }
}

// Builds the dictionary from the key and value pairs up to ID. It then returns a decoded stream
// that reads the data in place from the content stream.
StreamPtr ContentInterpreter::ReadInlineImage() {
  PdfObject dict = PdfObject::MakeDict(xref_);
  for (;;) {
    PdfObject key = parser_->GetObject();
    // ID in the place of a key is the normal end of the dictionary.
    if (key.IsCommand("ID")) break;
    if (key.IsEof()) {
      Report(kErrSyntaxError, "End of file in inline image");
      return nullptr;
    }
    // Only the bad key is dropped; the next object is read as a key. In "/W 10 5 /H 4", the 5 is
    // reported and /H 4 is still added.
    if (!key.IsName()) {
      Report(kErrSyntaxError, "Inline image dictionary key must be a name object");
      continue;
    }
    PdfObject value = parser_->GetObject();
    if (value.IsEof()) {
      Report(kErrSyntaxError, "End of file in inline image");
      return nullptr;
    }
    // A key without a value before the data (ID taken as its value) also
    // ends the dictionary: the data must not be read as keys.
    if (value.IsError() || value.IsCommand("ID")) break;
    dict.GetDict()->Add(key.GetName(), std::move(value));
  }
  // The lexer now stands just after ID, which is where the image data begins.
  DataStream* content = parser_->Lexer().CurrentStream();
  if (content == nullptr) {
    Report(kErrSyntaxError, "Invalid inline image data");
    return nullptr;
  }
  // ApplyFilters decodes the data according to the filter entries of the dictionary just read.
  StreamPtr data = MakeStream<SubDataStream>(content, dict, false, 0);
  return DataStream::ApplyFilters(std::move(data), dict);
}

// ReadInlineImage consumes ID, and OpBeginImage skips past EI, so a handler call for either means
// the parser went wrong.
void ContentInterpreter::OpImageData(std::span<PdfObject> /*args*/) {
  Report(kErrInternal, "Got 'ID' operator");
}

void ContentInterpreter::OpEndImage(std::span<PdfObject> /*args*/) {
  Report(kErrInternal, "Got 'EI' operator");
}

}  // namespace tv
