#include "engine/reader/ObjectParser.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/CipherDecodeStream.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {

namespace {

// Whether the source's data ends before position (no byte at position - 1);
// the source is left where it was.
bool EndsBefore(DataStream& source, std::int64_t position) {
  const std::int64_t held = source.GetPos();
  source.SetPos(position - 1, 0);
  const bool ends = source.GetChar() < 0;
  source.SetPos(held, 0);
  return ends;
}

}  // namespace

ObjectParser::ObjectParser(const CrossRefTable* table, std::unique_ptr<ObjectLexer> lexer,
                           bool allow_streams)
    : table_(table),
      lexer_(std::move(lexer)),
      allow_streams_(allow_streams),
      placed_(lexer_->KeepsTokenStarts()) {
  ReadLookAhead();
}

bool ObjectParser::Restart(std::int64_t position) {
  if (!lexer_->Restart(position)) return false;
  inline_image_countdown_ = 0;
  plain_metadata_ = false;
  reached_end_inside_ = false;
  string_algorithm_.reset();
  ReadLookAhead();
  return true;
}

void ObjectParser::Report(std::string_view message) const {
  ReportEngineError(kErrSyntaxError, lexer_->Position(), message);
}

void ObjectParser::ReadLookAhead() {
  ReadSecond();
  first_ = std::move(second_);
  first_at_ = second_at_;
  ReadSecond();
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
  if (!placed_) {
    if (inline_image_countdown_ < 1) {
      lexer_->NextToken(second_);
    } else {
      second_ = PdfObject::MakeNull();
    }
    return;
  }
  passed_end_ = first_at_.end;
  first_at_ = second_at_;
  if (inline_image_countdown_ < 1) {
    ReadSecond();
  } else {
    second_ = PdfObject::MakeNull();
    second_at_ = {};
  }
}

PdfObject ObjectParser::GetObject(bool simple_only, const std::uint8_t* file_key, int algorithm,
                                  std::int32_t key_length, std::int32_t number,
                                  std::int32_t generation, std::int32_t depth) {
  if (inline_image_countdown_ == 2) {
    ReadLookAhead();
    inline_image_countdown_ = 0;
  }
  const Key key{file_key, algorithm, key_length, number, generation};
  if (!simple_only && depth < kMaxNesting) {
    if (first_.IsCommand("[")) return ParseArray(key, depth);
    if (first_.IsCommand("<<")) return ParseDict(key, depth);
  }
  const TokenPlace place = sink_ != nullptr ? first_at_ : TokenPlace{};
  if (first_.IsInt()) {
    PdfObject integer = std::move(first_);
    Advance();
    if (first_.IsInt() && second_.IsCommand("R")) {
      PdfObject reference = PdfObject::MakeRef(integer.GetInt(), first_.GetInt());
      Advance();
      Advance();
      if (sink_ != nullptr) sink_->Scalar(place.begin, passed_end_, reference, !place.cut);
      return reference;
    }
    if (sink_ != nullptr) sink_->Scalar(place.begin, passed_end_, integer, !place.cut);
    return integer;
  }
  const Key string_key{file_key, string_algorithm_.value_or(algorithm), key_length, number,
                       generation};
  const bool decrypt =
      first_.IsString() && file_key != nullptr && string_key.algorithm != kCryptNone;
  // The look-ahead's token itself: Advance replaces it next.
  PdfObject result = decrypt ? DecryptString(first_, string_key) : std::move(first_);
  Advance();
  if (sink_ != nullptr) sink_->Scalar(place.begin, passed_end_, result, !place.cut);
  return result;
}

PdfObject ObjectParser::ParseArray(const Key& key, std::int32_t depth) {
  if (sink_ != nullptr) sink_->Open(first_at_.begin);
  Advance();
  PdfObject array = PdfObject::MakeArray(table_);
  while (!first_.IsCommand("]") && !first_.IsEof()) {
    array.GetArray()->Add(GetObject(false, key.file_key, key.algorithm, key.key_length, key.number,
                                    key.generation, depth + 1));
  }
  const bool closed = first_.IsCommand("]");
  if (first_.IsEof()) {
    reached_end_inside_ = true;
    Report("End of file inside array");
  }
  Advance();
  if (sink_ != nullptr) sink_->Close(passed_end_, array, closed);
  return array;
}

PdfObject ObjectParser::ParseDict(const Key& key, std::int32_t depth) {
  if (sink_ != nullptr) sink_->Open(first_at_.begin);
  Advance();
  PdfObject dict = PdfObject::MakeDict(table_);
  while (!first_.IsCommand(">>") && !first_.IsEof()) {
    if (!first_.IsName()) {
      Report("Dictionary key must be a name object");
      Advance();
      continue;
    }
    PdfObject name = std::move(first_);
    if (sink_ != nullptr) sink_->Key(first_at_.begin, first_at_.end, name.GetNameView());
    Advance();
    if (first_.IsEof() || first_.IsError()) break;
    dict.GetDict()->Add(std::move(name),
                        GetObject(false, key.file_key, key.algorithm, key.key_length, key.number,
                                  key.generation, depth + 1));
  }
  const bool closed = first_.IsCommand(">>");
  if (first_.IsEof()) {
    reached_end_inside_ = true;
    Report("End of file inside dictionary");
  }
  if (allow_streams_ && second_.IsCommand("stream")) {
    if (sink_ != nullptr) sink_->Close(first_at_.end, dict, closed);
    return MakeStreamObject(std::move(dict), key, depth);
  }
  Advance();
  if (sink_ != nullptr) sink_->Close(passed_end_, dict, closed);
  return dict;
}

PdfObject ObjectParser::MakeStreamObject(PdfObject dict, const Key& key, std::int32_t depth) {
  lexer_->SkipStreamKeywordEnd();
  // Held here: advancing may move the lexer on to its next stream.
  const PdfObject current = lexer_->CurrentStreamObject();
  if (!current.IsStream()) return PdfObject::MakeError();
  DataStream& source = *current.GetStream();
  const std::int64_t data_start = source.GetPos();

  const PdfObject length_object = dict.GetDict()->Lookup("Length", depth + 1);
  const bool has_length = length_object.IsInt();
  // The length is read whole, not as its low 32 bits: a length past them
  // reaches past the end of the file too. A negative one reads as empty.
  std::int64_t length =
      has_length ? std::clamp<std::int64_t>(length_object.GetInt64(), 0, kLongestLength) : 0;
  // Readers that take the data by /Length read on into whatever is
  // appended to the file when it reaches past the end, whatever "endstream"
  // stands before that end; this reader still ends the data there.
  if (has_length && EndsBefore(source, data_start + length)) reached_end_inside_ = true;
  // A /Length that lands on "endstream" holds. Otherwise the data ends where
  // the table finds "endstream" after it.
  if (!has_length || !EndstreamAt(source, data_start + length)) {
    Report(has_length ? "Missing 'endstream'" : "Bad 'Length' attribute in stream");
    std::int64_t data_end = 0;
    if (FindDataEnd(source, data_start, data_end)) {
      length = data_end - data_start;
    } else if (has_length) {
      length += kMissingEndstreamSlack;
      // Nothing ends the data: when it runs past the end of the file,
      // whatever is appended to the file is read as part of it.
      if (EndsBefore(source, data_start + length)) reached_end_inside_ = true;
    } else {
      return PdfObject::MakeError();
    }
  }

  SourceStream* bottom = source.GetBottomStream();
  // A stream inside an object stream has no range of its own to read.
  StreamPtr stream =
      bottom != nullptr ? bottom->OpenRange(data_start, true, length, dict) : nullptr;
  if (stream == nullptr) return PdfObject::MakeError();
  if (key.file_key != nullptr && key.algorithm != kCryptNone &&
      !(plain_metadata_ && dict.GetDict()->IsOfType("Metadata"))) {
    stream = CreateCipherDecodeStream(std::move(stream), key.file_key, key.algorithm,
                                      key.key_length, key.number, key.generation);
  }
  stream = DataStream::ApplyFilters(std::move(stream), dict);
  return PdfObject::HoldStream(stream.release());
}

bool ObjectParser::EndstreamAt(DataStream& source, std::int64_t position) {
  source.SetPos(position, 0);
  Advance();
  Advance();
  if (!first_.IsCommand("endstream")) return false;
  Advance();
  return true;
}

bool ObjectParser::FindDataEnd(DataStream& source, std::int64_t data_start,
                               std::int64_t& data_end) {
  std::int64_t keyword = 0;
  if (table_ == nullptr || !table_->FindStreamEnd(data_start, keyword) || keyword < data_start) {
    return false;
  }
  // The end of line right before "endstream" is not data: LF, CR or CR LF.
  data_end = keyword;
  std::array<int, 2> last{-1, -1};
  if (keyword - data_start >= 2) {
    source.SetPos(keyword - 2, 0);
    last[0] = source.GetChar();
    last[1] = source.GetChar();
  } else if (keyword - data_start == 1) {
    source.SetPos(keyword - 1, 0);
    last[1] = source.GetChar();
  }
  if (last[1] == '\n' || last[1] == '\r') --data_end;
  if (last[1] == '\n' && last[0] == '\r') --data_end;
  EndstreamAt(source, keyword);
  return true;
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
