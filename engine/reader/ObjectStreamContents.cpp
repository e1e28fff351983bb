#include "engine/reader/ObjectStreamContents.h"

#include <memory>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {
namespace {

void SkipRest(DataStream& stream) {
  while (stream.GetChar() >= 0) {
  }
}

// A parser over the next length bytes of the object stream (all the rest
// when unlimited), bound to the table, without stream objects.
std::unique_ptr<ObjectParser> ParserOver(const CrossRefTable& table, DataStream& data, bool limited,
                                         std::int64_t length) {
  auto* bound = const_cast<CrossRefTable*>(&table);
  auto lexer = std::make_unique<ObjectLexer>(
      bound, MakeStream<SubDataStream>(&data, PdfObject::MakeNull(), limited, length));
  return std::make_unique<ObjectParser>(bound, std::move(lexer), false);
}

}  // namespace

ObjectStreamContents::ObjectStreamContents(const CrossRefTable& table, std::int32_t number)
    : number_(number) {
  const PdfObject stream = table.Fetch(number, 0, 0);
  if (!stream.IsStream() || stream.GetStream()->GetStreamDict() == nullptr) return;
  const PdfDict& dict = *stream.GetStream()->GetStreamDict();
  const PdfObject count = dict.Lookup("N");
  const PdfObject first = dict.Lookup("First");
  if (!count.IsInt() || count.GetInt() <= 0 || count.GetInt() > kMaxObjects) return;
  if (!first.IsInt() || first.GetInt() < 0) return;
  const std::int32_t n = count.GetInt();

  DataStream& stream_data = *stream.GetStream();
  stream_data.Reset();
  // Everything is read through one counting run of the stream.
  const auto counted = MakeStream<SubDataStream>(&stream_data, PdfObject::MakeNull(), false, 0);
  DataStream& data = *counted;
  const auto close = [&] {
    footprint_ = counted->BytesRead() + static_cast<std::int64_t>(object_numbers_.capacity()) *
                                            static_cast<std::int64_t>(sizeof(PdfObject) +
                                                                      sizeof(std::int32_t));
    stream_data.Close();
  };
  // The header is read pair by pair: memory grows with what the data holds,
  // not with what /N claims.
  std::vector<std::int32_t> offsets;
  {
    auto header = ParserOver(table, data, true, first.GetInt());
    for (std::int32_t i = 0; i < n; ++i) {
      const PdfObject object_number = header->GetObject(true);
      const PdfObject offset = header->GetObject(true);
      if (!object_number.IsInt() || !offset.IsInt() || object_number.GetInt() < 0 ||
          offset.GetInt() < 0 || (!offsets.empty() && offset.GetInt() < offsets.back())) {
        close();
        object_numbers_.clear();
        return;
      }
      object_numbers_.push_back(object_number.GetInt());
      offsets.push_back(offset.GetInt());
    }
    // The rest of the First bytes (the look-ahead stopped somewhere inside).
    if (DataStream* rest = header->Lexer().CurrentStream()) SkipRest(*rest);
  }
  // Offsets count from First: skip to the first object.
  {
    auto gap = MakeStream<SubDataStream>(&data, PdfObject::MakeNull(), true, offsets.front());
    SkipRest(*gap);
  }
  objects_.reserve(object_numbers_.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const bool last = i + 1 == offsets.size();
    const std::int64_t length = last ? 0 : std::int64_t{offsets[i + 1]} - offsets[i];
    auto parser = ParserOver(table, data, !last, length);
    objects_.push_back(parser->GetObject(false, 0));
    // The next object starts exactly at its offset.
    if (!last) {
      if (DataStream* rest = parser->Lexer().CurrentStream()) SkipRest(*rest);
    }
  }
  close();
  ok_ = true;
}

PdfObject ObjectStreamContents::GetObject(std::int32_t index, std::int32_t object_number) const {
  if (index < 0 || index >= Count() ||
      object_numbers_[static_cast<std::size_t>(index)] != object_number) {
    return PdfObject::MakeNull();
  }
  return objects_[static_cast<std::size_t>(index)];
}

}  // namespace tv
