/*
 * Builds decoder chains from a stream dictionary's Filter and DecodeParms entries, or their short
 * forms F and DP, through a name table and a registry of factories indexed by stream kind. The
 * registry starts with this library's decoders. RegisterDecoder may replace the CCITT fax and DCT
 * entries or fill the JBIG2 and JPEG 2000 ones, and MakeRegistered starts the engine before each
 * lookup so that start-up registrations come first. Unknown names, elements that are not names,
 * and over-long filter arrays become an EmptyDataStream, which yields no data.
 */
#include "engine/reader/streams/DecodeStream.h"

#include <array>

#include "engine/reader/EngineError.h"
#include "engine/reader/EngineMemory.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/settings/EngineStart.h"

namespace tv {
namespace {

using FactoryTable = std::array<DecoderFactory, kStreamOther + 1>;

// The decoder of each kind: this library's own from the start, JBIG2 and
// JPEG 2000 once engine start-up has registered those of a higher layer.
FactoryTable& Registry() {
  // A function-local static is initialised once, even with concurrent first callers. Kinds not set
  // here stay null until registered.
  static FactoryTable factories = [] {
    FactoryTable table{};
    table[kStreamAsciiHex] = &CreateAsciiHexDecoder;
    table[kStreamAscii85] = &CreateAscii85Decoder;
    table[kStreamLzw] = &CreateLzwDecoder;
    table[kStreamRunLength] = &CreateRunLengthDecoder;
    table[kStreamCcittFax] = &CreateCcittFaxDecoder;
    table[kStreamDct] = &CreateDctDecoder;
    table[kStreamFlate] = &CreateFlateDecoder;
    return table;
  }();
  return factories;
}

// Filter names, full and abbreviated, and the kind of their decoder.
struct FilterName {
  std::string_view name;
  StreamKind kind;
};
// CreateDecoder compares names exactly and case-sensitively. JBIG2Decode and JPXDecode have no
// short forms here.
constexpr FilterName kFilterNames[] = {
    {"ASCIIHexDecode", kStreamAsciiHex},
    {"AHx", kStreamAsciiHex},
    {"ASCII85Decode", kStreamAscii85},
    {"A85", kStreamAscii85},
    {"LZWDecode", kStreamLzw},
    {"LZW", kStreamLzw},
    {"RunLengthDecode", kStreamRunLength},
    {"RL", kStreamRunLength},
    {"CCITTFaxDecode", kStreamCcittFax},
    {"CCF", kStreamCcittFax},
    {"DCTDecode", kStreamDct},
    {"DCT", kStreamDct},
    {"FlateDecode", kStreamFlate},
    {"Fl", kStreamFlate},
    {"JBIG2Decode", kStreamJbig2},
    {"JPXDecode", kStreamJpx},
};

bool IsRegistrable(StreamKind kind) {
  return kind == kStreamCcittFax || kind == kStreamDct || kind == kStreamJbig2 ||
         kind == kStreamJpx;
}

StreamPtr MakeRegistered(StreamKind kind, std::string_view name, StreamPtr source,
                         const PdfObject& params) {
  // The decoders of higher layers join at engine start-up: a document read
  // without anything else of the engine starts it here. It is started before
  // the table is read, so that a thread never reads an entry that another
  // one's start-up is writing.
  StartEngine();
  const DecoderFactory& factory = Registry()[static_cast<std::size_t>(kind)];
  // A kind without a factory is reported and reads as empty data, but it keeps its kind, so
  // GetKind still names the filter.
  if (factory != nullptr) return factory(std::move(source), params);
  ReportEngineError(kErrUnimplemented, -1, "No decoder for the {0:s} filter", name);
  return MakeStream<EmptyDataStream>(std::move(source), kind);
}

PdfObject LookupParam(const PdfObject& params, std::string_view key) {
  // Parameters that are not a dictionary, such as null, give null, which the typed readers treat
  // as absent.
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
  // The source's text comes first, so the texts run from the bottom stream upward, each decoder's
  // own text preceded by indent. Any stream without text empties the whole result.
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
  // A size of 0 or less still gets a one-entry window, so window_[0] in GetChar and PeekChar
  // always exists.
  window_.assign(static_cast<std::size_t>(size > 0 ? size : 1), -1);
}

void LookAheadStream::Reset() {
  Source().Reset();
  // After the rewind the whole window is refilled, so entries past the end of the data hold -1.
  for (int& entry : window_) entry = Source().GetChar();
}

int LookAheadStream::GetChar() {
  const int byte = window_[0];
  // Each call shifts every entry down by one. For example, a window holding a, b, c returns a,
  // then holds b, c and the next source byte.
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
  // The check comes before any decoder is built: the whole stream reads empty, not only the extra
  // filters.
  if (filters.Count() > kMaxFilterChainLength)
    return MakeStream<EmptyDataStream>(std::move(stream));
  for (std::int32_t i = 0; i < filters.Count(); ++i) {
    const PdfObject name = filters.Get(i);
    // Parameters pair with filters by index only when DecodeParms is an array. Otherwise every
    // filter gets null, even when DecodeParms is a single dictionary.
    const PdfObject element_params =
        params.IsArray() ? params.GetArray()->Get(i) : PdfObject::MakeNull();
    if (name.IsName()) {
      // Each decoder wraps the previous one, so the first filter reads the raw data and the last
      // one is returned outermost.
      stream = CreateDecoder(name.GetName(), std::move(stream), element_params);
    } else {
      // Later filters wrap this empty stream, so they yield no data either.
      stream = MakeStream<EmptyDataStream>(std::move(stream));
    }
  }
  return stream;
}

StreamPtr DataStream::CreateDecoder(std::string_view name, StreamPtr stream,
                                    const PdfObject& params) {
  for (const FilterName& filter : kFilterNames) {
    if (filter.name == name) return MakeRegistered(filter.kind, name, std::move(stream), params);
  }
  // An unknown name is not reported, unlike a known kind without a decoder, and its stream has
  // kind kStreamOther.
  return MakeStream<EmptyDataStream>(std::move(stream));
}

}  // namespace tv
