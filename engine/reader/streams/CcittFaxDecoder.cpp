/*
 * Connects the CCITTFaxDecode stream to its decoding core. Create turns the parameters dictionary
 * into CcittFaxParams, and the constructor hands the source to the DecodeStream base before
 * wrapping it for the core.
 */
#include "engine/reader/streams/CcittFaxDecoder.h"

#include <utility>

namespace tv {

CcittFaxDecoder::CcittFaxDecoder(StreamPtr source, const CcittFaxParams& params)
    : DecodeStream(std::move(source)), input_(Source()), core_(input_, params) {}

StreamPtr CcittFaxDecoder::Create(StreamPtr source, const PdfObject& params) {
  return MakeStream<CcittFaxDecoder>(std::move(source), CcittFaxParams::FromParams(params));
}

std::optional<EngineString> CcittFaxDecoder::GetPostScriptFilter(int level,
                                                                 std::string_view indent) {
  const std::optional<std::string> own = core_.PostScriptFilter(level);
  // When the core has no text for this level, this stream reports none, and AppendPostScript is
  // never asked about the filters below.
  if (!own) return std::nullopt;
  return AppendPostScript(level, indent, *own);
}

StreamPtr CreateCcittFaxDecoder(StreamPtr source, const PdfObject& params) {
  return CcittFaxDecoder::Create(std::move(source), params);
}

}  // namespace tv
