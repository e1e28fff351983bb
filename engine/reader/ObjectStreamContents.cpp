/*
 * Reads one object stream from the cross-reference table, decodes its data into memory under a
 * byte bound, and parses its header of (object number, offset) pairs into two parallel vectors:
 * numbers and start positions. A request for an object first settles its index, taking the
 * caller's index when the header agrees and otherwise searching a sorted lookup built on first
 * need. It then runs a new parser, without stream objects, over only that object's byte range.
 * Every failed construction leaves the header empty, so Count is 0 and each lookup finds nothing.
 */
#include "engine/reader/ObjectStreamContents.h"

#include <algorithm>
#include <array>
#include <memory>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {
namespace {

// Bytes asked of the decoder at a time.
constexpr std::int32_t kReadBlock = 16 * 1024;

// A parser over bytes [start, end) of the data, bound to the table, without
// stream objects.
std::unique_ptr<ObjectParser> ParserOver(const CrossRefTable& table,
                                         const std::vector<std::uint8_t>& data, std::int64_t start,
                                         std::int64_t end) {
  auto lexer = std::make_unique<ObjectLexer>(
      &table, MakeStream<MemoryDataStream>(data.data(), start, end - start, PdfObject::MakeNull()));
  return std::make_unique<ObjectParser>(&table, std::move(lexer), false);
}

// The decoded data, at most limit bytes; false when there is more.
bool ReadDecoded(DataStream& stream, std::int64_t limit, std::vector<std::uint8_t>& data) {
  std::array<std::uint8_t, kReadBlock> block;  // filled before it is read
  stream.Reset();
  bool whole = true;
  for (std::int32_t read; (read = stream.ReadBlock(block.data(), kReadBlock)) > 0;) {
    // The check comes before appending, so an overflowing block is not kept. With a limit of 64
    // MiB, 64 MiB - 100 bytes held and a read of 16384, the result is false and the held data
    // stays as it was.
    if (static_cast<std::int64_t>(data.size()) + read > limit) {
      whole = false;
      break;
    }
    data.insert(data.end(), block.begin(), block.begin() + read);
  }
  stream.Close();
  // Footprint counts capacity, so spare room is dropped here to make the figure match the bytes
  // held.
  data.shrink_to_fit();
  return whole;
}

}  // namespace

ObjectStreamContents::ObjectStreamContents(const CrossRefTable& table, std::int32_t number)
    : table_(table), number_(number) {
  const PdfObject stream = table.Fetch(number, 0, 0);
  if (!stream.IsStream() || stream.GetStream()->GetStreamDict() == nullptr) return;
  const PdfDict& dict = *stream.GetStream()->GetStreamDict();
  const PdfObject count = dict.Lookup("N");
  const PdfObject first = dict.Lookup("First");
  // /N must be in 1..kMaxObjects and /First non-negative; either failure leaves the contents not
  // ok with no data read.
  if (!count.IsInt() || count.GetInt() <= 0 || count.GetInt() > kMaxObjects) return;
  if (!first.IsInt() || first.GetInt() < 0) return;
  // Data that are too large are released along with their capacity, so the refused stream costs
  // almost nothing to keep.
  if (!ReadDecoded(*stream.GetStream(), kMaxDecodedBytes, data_)) {
    ReportEngineError(kErrSyntaxError, -1, "Object stream {0:d} is too large", number);
    data_.clear();
    data_.shrink_to_fit();
    return;
  }
  const auto size = static_cast<std::int64_t>(data_.size());
  // Offsets count from First, which the header may not fill.
  const std::int64_t objects_start = std::min<std::int64_t>(first.GetInt(), size);

  // The header is read pair by pair: memory grows with what the data holds,
  // not with what /N claims.
  auto header = ParserOver(table, data_, 0, objects_start);
  std::int64_t previous = 0;
  // When the header runs out before /N pairs, the parser yields tokens that are not integers, and
  // the whole header is rejected.
  for (std::int32_t i = 0; i < count.GetInt(); ++i) {
    const PdfObject object_number = header->GetObject(true);
    const PdfObject offset = header->GetObject(true);
    if (!object_number.IsInt() || !offset.IsInt() || object_number.GetInt() < 0 ||
        offset.GetInt() < 0 || offset.GetInt() < previous) {
      object_numbers_.clear();
      starts_.clear();
      return;
    }
    previous = offset.GetInt();
    object_numbers_.push_back(object_number.GetInt());
    // The start is clamped to the data's end. With First 40, offset 100 and 120 bytes of data, the
    // start is 120 and the object spans 0 bytes.
    starts_.push_back(std::min(objects_start + previous, size));
  }
  ok_ = true;
}

std::int32_t ObjectStreamContents::IndexOf(std::int32_t index, std::int32_t object_number) const {
  if (index >= 0 && index < Count() &&
      object_numbers_[static_cast<std::size_t>(index)] == object_number) {
    return index;
  }
  // The entry's index is wrong: the stream's own header says where the
  // object is.
  if (indexes_by_number_.empty()) {
    indexes_by_number_.reserve(object_numbers_.size());
    for (std::int32_t i = 0; i < Count(); ++i) {
      indexes_by_number_.emplace_back(object_numbers_[static_cast<std::size_t>(i)], i);
    }
    // Pairs sort by number and then index, so a lower_bound with index 0 lands on the earliest
    // header place of a duplicated number.
    std::sort(indexes_by_number_.begin(), indexes_by_number_.end());
  }
  const auto found = std::lower_bound(indexes_by_number_.begin(), indexes_by_number_.end(),
                                      std::pair<std::int32_t, std::int32_t>{object_number, 0});
  if (found == indexes_by_number_.end() || found->first != object_number) return -1;
  return found->second;
}

PdfObject ObjectStreamContents::GetObject(std::int32_t index, std::int32_t object_number) const {
  index = IndexOf(index, object_number);
  if (index < 0) return PdfObject::MakeNull();
  const auto at = static_cast<std::size_t>(index);
  // The parser's range ends where the next object starts, so the parse cannot run into a
  // neighbour. It passes no file key and uses depth 0.
  return ParserOver(table_, data_, starts_[at], starts_[at] + ObjectBytes(index))
      ->GetObject(false, 0);
}

std::int64_t ObjectStreamContents::ObjectBytes(std::int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  const auto at = static_cast<std::size_t>(index);
  const std::int64_t end =
      at + 1 < starts_.size() ? starts_[at + 1] : static_cast<std::int64_t>(data_.size());
  return end - starts_[at];
}

std::int64_t ObjectStreamContents::Footprint() const {
  // The lookup is counted at its full size whether built or not; IndexOf reserves exactly that
  // many pairs, so the figure does not change later.
  return static_cast<std::int64_t>(
      data_.capacity() + object_numbers_.capacity() * sizeof(std::int32_t) +
      starts_.capacity() * sizeof(std::int64_t) +
      object_numbers_.size() * sizeof(std::pair<std::int32_t, std::int32_t>));
}

}  // namespace tv
