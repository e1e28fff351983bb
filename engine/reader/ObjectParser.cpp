#include "engine/reader/ObjectParser.h"

#include <array>
#include <string>
#include <utility>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {

ObjectParser::ObjectParser(const CrossRefTable* table, std::unique_ptr<ObjectLexer> lexer,
                           bool allow_streams)
    : table_(table), lexer_(std::move(lexer)), allow_streams_(allow_streams) {
  first_ = lexer_->GetToken();
  second_ = lexer_->GetToken();
}

void ObjectParser::Report(std::string_view message) const {
  ReportEngineError(kErrSyntaxError, lexer_->Position(), message);
}

void ObjectParser::Advance() {
  if (inline_image_countdown_ > 0) {
    inline_image_countdown_ = inline_image_countdown_ == 1 ? 2 : 0;
  } else if (second_.IsCommand("ID")) {
    lexer_->GetChar();  // the white space after ID
    inline_image_countdown_ = 1;
  }
  first_ = std::move(second_);
  // After ID the caller reads the image data from the lexer's stream itself.
  second_ = inline_image_countdown_ < 1 ? lexer_->GetToken() : PdfObject::MakeNull();
}

PdfObject ObjectParser::GetObject(bool simple_only, const std::uint8_t* file_key, int algorithm,
                                  std::int32_t key_length, std::int32_t number,
                                  std::int32_t generation, std::int32_t depth) {
  if (inline_image_countdown_ == 2) {
    first_ = lexer_->GetToken();
    second_ = lexer_->GetToken();
    inline_image_countdown_ = 0;
  }
  const Key key{file_key, algorithm, key_length, number, generation};
  if (!simple_only && depth < kMaxNesting) {
    if (first_.IsCommand("[")) return ParseArray(key, depth);
    if (first_.IsCommand("<<")) return ParseDict(key, depth);
  }
  if (first_.IsInt()) {
    PdfObject integer = std::move(first_);
    Advance();
    if (first_.IsInt() && second_.IsCommand("R")) {
      PdfObject reference = PdfObject::MakeRef(integer.GetInt(), first_.GetInt());
      Advance();
      Advance();
      return reference;
    }
    return integer;
  }
  PdfObject result = first_.IsString() && file_key != nullptr ? DecryptString(first_, key) : first_;
  Advance();
  return result;
}

PdfObject ObjectParser::ParseArray(const Key& key, std::int32_t depth) {
  Advance();
  PdfObject array = PdfObject::MakeArray(table_);
  while (!first_.IsCommand("]") && !first_.IsEof()) {
    array.GetArray()->Add(GetObject(false, key.file_key, key.algorithm, key.key_length, key.number,
                                    key.generation, depth + 1));
  }
  if (first_.IsEof()) Report("End of file inside array");
  Advance();
  return array;
}

PdfObject ObjectParser::ParseDict(const Key& key, std::int32_t depth) {
  Advance();
  PdfObject dict = PdfObject::MakeDict(table_);
  while (!first_.IsCommand(">>") && !first_.IsEof()) {
    if (!first_.IsName()) {
      Report("Dictionary key must be a name object");
      Advance();
      continue;
    }
    std::string name = first_.GetName();
    Advance();
    if (first_.IsEof() || first_.IsError()) break;
    dict.GetDict()->Add(std::move(name),
                        GetObject(false, key.file_key, key.algorithm, key.key_length, key.number,
                                  key.generation, depth + 1));
  }
  if (first_.IsEof()) Report("End of file inside dictionary");
  if (allow_streams_ && second_.IsCommand("stream")) {
    return MakeStreamObject(std::move(dict), key, depth);
  }
  Advance();
  return dict;
}

PdfObject ObjectParser::MakeStreamObject(PdfObject dict, const Key& key, std::int32_t depth) {
  lexer_->SkipLine();
  // Held here: advancing may move the lexer on to its next stream.
  const PdfObject current = lexer_->CurrentStreamObject();
  if (!current.IsStream()) return PdfObject::MakeError();
  DataStream& source = *current.GetStream();
  const std::int64_t data_start = source.GetPos();

  const PdfObject length_object = dict.GetDict()->Lookup("Length", depth + 1);
  if (!length_object.IsInt()) {
    Report("Bad 'Length' attribute in stream");
    return PdfObject::MakeError();
  }
  // A negative length reads as empty; lengths stay 64-bit from here on, so
  // no position arithmetic can overflow.
  std::int64_t length = std::max<std::int64_t>(length_object.GetInt(), 0);
  std::int64_t stream_end = 0;
  if (table_ != nullptr && table_->FindStreamEnd(data_start, stream_end) &&
      stream_end >= data_start) {
    length = stream_end - data_start;
  }

  source.SetPos(data_start + length, 0);
  Advance();
  Advance();
  if (first_.IsCommand("endstream")) {
    Advance();
  } else {
    Report("Missing 'endstream'");
    length += kMissingEndstreamSlack;
  }

  SourceStream* bottom = source.GetBottomStream();
  // A stream inside an object stream has no range of its own to read.
  StreamPtr stream =
      bottom != nullptr ? bottom->OpenRange(data_start, true, length, dict) : nullptr;
  if (stream == nullptr) return PdfObject::MakeError();
  if (key.file_key != nullptr && !(plain_metadata_ && dict.GetDict()->IsOfType("Metadata"))) {
    stream = CreateCipherDecodeStream(std::move(stream), key.file_key, key.algorithm,
                                      key.key_length, key.number, key.generation);
  }
  stream = DataStream::ApplyFilters(std::move(stream), dict);
  return PdfObject::HoldStream(stream.release());
}

PdfObject ObjectParser::DecryptString(const PdfObject& string, const Key& key) {
  const EngineString& bytes = *string.GetString();
  StreamPtr plain = CreateCipherDecodeStream(
      MakeStream<MemoryDataStream>(reinterpret_cast<const std::uint8_t*>(bytes.Text()), 0,
                                   bytes.Length(), PdfObject::MakeNull()),
      key.file_key, key.algorithm, key.key_length, key.number, key.generation);
  plain->Reset();
  EngineString result;
  std::array<std::uint8_t, 256> chunk{};
  for (;;) {
    const std::int32_t read =
        plain->ReadBlock(chunk.data(), static_cast<std::int32_t>(chunk.size()));
    if (read <= 0) break;
    result.AppendBytes(reinterpret_cast<const char*>(chunk.data()), read);
  }
  plain->Close();
  return PdfObject::MakeString(std::move(result));
}

}  // namespace tv
