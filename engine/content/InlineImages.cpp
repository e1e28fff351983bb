// Inline images: "BI", the key-value pairs, "ID", the data and "EI" in the
// content itself. The dictionary is read from the parser, the data in
// place from the content stream through the filters it names, the image
// drawn as an image XObject would be, and the content read on past "EI".
#include "engine/content/ContentInterpreter.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/ObjectLexer.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {

void ContentInterpreter::OpBeginImage(std::span<PdfObject> /*args*/) {
  const StreamPtr image = ReadInlineImage();
  if (image == nullptr) return;
  DrawImageObject(nullptr, *image, true);
  // Skip to the bytes "EI" in the content itself, whatever the decoders
  // read.
  DataStream& source = *image->GetEncodedSource();
  int c1 = source.GetChar();
  for (;;) {
    const int c2 = source.GetChar();
    if ((c1 == 'E' && c2 == 'I') || c2 < 0) break;
    c1 = c2;
  }
}

StreamPtr ContentInterpreter::ReadInlineImage() {
  PdfObject dict = PdfObject::MakeDict(xref_);
  for (;;) {
    PdfObject key = parser_->GetObject();
    if (key.IsCommand("ID")) break;
    if (key.IsEof()) {
      Report(kErrSyntaxError, "End of file in inline image");
      return nullptr;
    }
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
  DataStream* content = parser_->Lexer().CurrentStream();
  if (content == nullptr) {
    Report(kErrSyntaxError, "Invalid inline image data");
    return nullptr;
  }
  StreamPtr data = MakeStream<SubDataStream>(content, dict, false, 0);
  return DataStream::ApplyFilters(std::move(data), dict);
}

void ContentInterpreter::OpImageData(std::span<PdfObject> /*args*/) {
  Report(kErrInternal, "Got 'ID' operator");
}

void ContentInterpreter::OpEndImage(std::span<PdfObject> /*args*/) {
  Report(kErrInternal, "Got 'EI' operator");
}

}  // namespace tv
