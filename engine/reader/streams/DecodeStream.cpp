#include "engine/reader/streams/DecodeStream.h"

#include <array>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/Ascii85Decoder.h"
#include "engine/reader/streams/AsciiHexDecoder.h"
#include "engine/reader/streams/CcittFaxDecoder.h"
#include "engine/reader/streams/DctDecoder.h"
#include "engine/reader/streams/FlateDecoder.h"
#include "engine/reader/streams/LzwDecoder.h"
#include "engine/reader/streams/RunLengthDecoder.h"

namespace tv {
namespace {

using FactoryTable = std::array<DecoderFactory, kStreamOther + 1>;

// Filled at its first use: the CCITT fax and DCT decoders live in this
// library, so the chain knows them from the start; other layers add theirs.
FactoryTable& Registry() {
  static FactoryTable factories = [] {
    FactoryTable table{};
    table[kStreamCcittFax] = &CcittFaxDecoder::Create;
    table[kStreamDct] = &DctDecoder::Create;
    return table;
  }();
  return factories;
}

bool IsRegistrable(StreamKind kind) {
  return kind == kStreamCcittFax || kind == kStreamDct || kind == kStreamJbig2 ||
         kind == kStreamJpx;
}

StreamPtr MakeRegistered(StreamKind kind, StreamPtr source, const PdfObject& params) {
  const DecoderFactory factory = Registry()[static_cast<std::size_t>(kind)];
  if (factory != nullptr) return factory(std::move(source), params);
  return MakeStream<EmptyDataStream>(std::move(source), kind);
}

PdfObject LookupParam(const PdfObject& params, std::string_view key) {
  if (!params.IsDict()) return PdfObject::MakeNull();
  return params.GetDict()->Lookup(key);
}

}  // namespace

bool RegisterDecoder(StreamKind kind, DecoderFactory factory) {
  if (!IsRegistrable(kind)) return false;
  Registry()[static_cast<std::size_t>(kind)] = factory;
  return true;
}

std::int32_t FilterParamInt(const PdfObject& params, std::string_view key,
                            std::int32_t default_value) {
  const PdfObject value = LookupParam(params, key);
  return value.IsInt() ? value.GetInt() : default_value;
}

bool FilterParamBool(const PdfObject& params, std::string_view key, bool default_value) {
  const PdfObject value = LookupParam(params, key);
  return value.IsBool() ? value.GetBool() : default_value;
}

std::optional<EngineString> DecodeStream::AppendPostScript(int level, std::string_view indent,
                                                           std::string_view own_text) {
  std::optional<EngineString> text = source_->GetPostScriptFilter(level, indent);
  if (!text) return std::nullopt;
  text->AppendBytes(indent.data(), static_cast<std::int32_t>(indent.size()));
  text->AppendBytes(own_text.data(), static_cast<std::int32_t>(own_text.size()));
  return text;
}

// ---------------------------------------------------------------- look-ahead

LookAheadStream::LookAheadStream(StreamPtr source, std::int32_t size)
    : DecodeStream(std::move(source)) {
  CheckArraySize(size, sizeof(int));
  window_.assign(static_cast<std::size_t>(size > 0 ? size : 1), -1);
}

void LookAheadStream::Reset() {
  Source().Reset();
  for (int& entry : window_) entry = Source().GetChar();
}

int LookAheadStream::GetChar() {
  const int byte = window_[0];
  for (std::size_t i = 1; i < window_.size(); ++i) window_[i - 1] = window_[i];
  window_.back() = Source().GetChar();
  return byte;
}

// ---------------------------------------------------------------- the chain

StreamPtr DataStream::ApplyFilters(StreamPtr stream, const PdfObject& stream_dict) {
  if (!stream_dict.IsDict()) return stream;
  const PdfDict& dict = *stream_dict.GetDict();
  PdfObject filter = dict.Lookup("Filter");
  if (filter.IsNull()) filter = dict.Lookup("F");
  PdfObject params = dict.Lookup("DecodeParms");
  if (params.IsNull()) params = dict.Lookup("DP");

  if (filter.IsName()) return CreateDecoder(filter.GetName(), std::move(stream), params);
  if (!filter.IsArray()) return stream;
  const PdfArray& filters = *filter.GetArray();
  if (filters.Count() > kMaxFilterChainLength)
    return MakeStream<EmptyDataStream>(std::move(stream));
  for (std::int32_t i = 0; i < filters.Count(); ++i) {
    const PdfObject name = filters.Get(i);
    const PdfObject element_params =
        params.IsArray() ? params.GetArray()->Get(i) : PdfObject::MakeNull();
    if (name.IsName()) {
      stream = CreateDecoder(name.GetName(), std::move(stream), element_params);
    } else {
      stream = MakeStream<EmptyDataStream>(std::move(stream));
    }
  }
  return stream;
}

StreamPtr DataStream::CreateDecoder(std::string_view name, StreamPtr stream,
                                    const PdfObject& params) {
  if (name == "ASCIIHexDecode" || name == "AHx") {
    return MakeStream<AsciiHexDecoder>(std::move(stream));
  }
  if (name == "ASCII85Decode" || name == "A85") {
    return MakeStream<Ascii85Decoder>(std::move(stream));
  }
  if (name == "LZWDecode" || name == "LZW") {
    return MakeStream<LzwDecoder>(
        std::move(stream), FilterParamInt(params, "Predictor", 1),
        FilterParamInt(params, "Columns", 1), FilterParamInt(params, "Colors", 1),
        FilterParamInt(params, "BitsPerComponent", 8), FilterParamInt(params, "EarlyChange", 1));
  }
  if (name == "RunLengthDecode" || name == "RL") {
    return MakeStream<RunLengthDecoder>(std::move(stream));
  }
  if (name == "CCITTFaxDecode" || name == "CCF") {
    return MakeRegistered(kStreamCcittFax, std::move(stream), params);
  }
  if (name == "DCTDecode" || name == "DCT") {
    return MakeRegistered(kStreamDct, std::move(stream), params);
  }
  if (name == "FlateDecode" || name == "Fl") {
    return MakeStream<FlateDecoder>(std::move(stream), FilterParamInt(params, "Predictor", 1),
                                    FilterParamInt(params, "Columns", 1),
                                    FilterParamInt(params, "Colors", 1),
                                    FilterParamInt(params, "BitsPerComponent", 8));
  }
  if (name == "JBIG2Decode") return MakeRegistered(kStreamJbig2, std::move(stream), params);
  if (name == "JPXDecode") return MakeRegistered(kStreamJpx, std::move(stream), params);
  return MakeStream<EmptyDataStream>(std::move(stream));
}

}  // namespace tv
