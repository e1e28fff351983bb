// The lexer and the parser over arbitrary bytes: every object to the end of
// the input, with stream objects (and their filter chains) read out.
#include <memory>

#include "engine/reader/ObjectParser.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lexer = std::make_unique<tv::ObjectLexer>(nullptr, tv::fuzz::InputStream(data, size));
  tv::ObjectParser parser(nullptr, std::move(lexer), true);
  for (;;) {
    tv::PdfObject object = parser.GetObject();
    if (object.IsEof()) break;
    if (object.IsStream()) tv::fuzz::Drain(*object.GetStream());
    std::string text;
    object.DumpTo(text);
  }
  return 0;
}
