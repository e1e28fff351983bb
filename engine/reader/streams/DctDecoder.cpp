/*
 * Connects DctCore to the filter chain. The factory turns DecodeParms into DctParams, and each
 * stream call goes to the core, which reads the owned source through input_.
 */
#include "engine/reader/streams/DctDecoder.h"

#include <utility>

namespace tv {

DctDecoder::DctDecoder(StreamPtr source, const DctParams& params)
    : DecodeStream(std::move(source)), input_(Source()), core_(input_, params) {}

StreamPtr DctDecoder::Create(StreamPtr source, const PdfObject& params) {
  return MakeStream<DctDecoder>(std::move(source), DctParams::FromParams(params));
}

void DctDecoder::Close() {
  // The core's row and frame buffers are freed before the source chain is closed.
  core_.Close();
  DecodeStream::Close();
}

std::optional<EngineString> DctDecoder::GetPostScriptFilter(int level, std::string_view indent) {
  const std::optional<std::string> own = core_.PostScriptFilter(level);
  // Without the core's own text there is no PostScript form at all.
  if (!own) return std::nullopt;
  return AppendPostScript(level, indent, *own);
}

StreamPtr CreateDctDecoder(StreamPtr source, const PdfObject& params) {
  return DctDecoder::Create(std::move(source), params);
}

}  // namespace tv
