/*
 * Runs the reader's own object parser over text held in memory and, through a sink the parser
 * reports to, records each value it reads as one flat list in text order. Each entry in the list
 * carries its begin and end offsets, its key, its parent and the index just past everything it
 * holds. OfObject reads the "n g obj" header first, then the value, then sorts the token that
 * follows; Of chooses between OfObject and OfValue by trying the header. The lookups walk the list
 * by jumping along each value's after index, passing over values an edit blanked out. Shift,
 * Extract and Graft keep offsets and indices in step as the text is edited, and a Shift must make
 * room before a Graft places entries there.
 */
#include "engine/reader/PdfTextReading.h"

#include <algorithm>
#include <memory>

#include "engine/reader/ObjectLexer.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {

// Takes the parser's word of where each value stands and lays the values
// out in the order of the text, each container before what it holds.
class PdfTextReading::Builder final : public ParsedValueSink {
 public:
  // Writes straight into the reading's vector, so the reading must outlive the builder; open
  // containers are kept as indices because emplace_back may reallocate.
  Builder(PdfTextReading& reading, std::size_t textSize)
      : values_(reading.values_), textSize_(textSize) {
    // A value takes some bytes of text: room for most texts at once.
    values_.reserve(std::min<std::size_t>(textSize / 4 + 4, kReservedValues));
  }

  // The container's slot is added before its contents so that it precedes them; its index waits on
  // open_ until Close fills in its end, object and after.
  void Open(std::int64_t begin) override { open_.push_back(Add(begin)); }
  // The pending key goes to the next value Add creates and is then cleared, so a key belongs only
  // to the one value that follows it.
  void Key(std::int64_t begin, std::int64_t end, std::string_view name) override {
    key_ = Position(begin);
    keyEnd_ = Position(end);
    name_.assign(name);
  }
  // A leaf holds nothing, so its after is its own index plus one.
  void Scalar(std::int64_t begin, std::int64_t end, const PdfObject& value, bool whole) override {
    const Index index = Add(begin);
    Value& added = values_[static_cast<std::size_t>(index)];
    added.end = Position(end);
    added.object = value;
    added.after = index + 1;
    added.closed = whole;
  }
  // Ends the innermost open container; its after becomes the current size, the first index past
  // everything added since its Open. A Close with nothing open is ignored.
  void Close(std::int64_t end, const PdfObject& value, bool closed) override {
    key_ = kNowhere;  // a key the dictionary ended after is no entry
    if (open_.empty()) return;
    const Index index = open_.back();
    open_.pop_back();
    Value& container = values_[static_cast<std::size_t>(index)];
    container.end = Position(end);
    container.object = value;
    container.closed = closed;
    container.after = static_cast<Index>(values_.size());
  }

 private:
  // A position of the parse; one it cannot tell (the end of the input) is
  // the text's end.
  std::size_t Position(std::int64_t at) const {
    // Negative positions and positions past the text both clamp to its size: with a 50-byte text,
    // -1 and 70 both become 50.
    return at < 0 || static_cast<std::uint64_t>(at) > textSize_ ? textSize_
                                                                : static_cast<std::size_t>(at);
  }

  // Made in place: one for every value the parse reads.
  Index Add(std::int64_t begin) {
    // The parent is the innermost container still open; top-level values get kNone.
    const Index parent = open_.empty() ? kNone : open_.back();
    Value& value = values_.emplace_back();
    value.begin = Position(begin);
    value.parent = parent;
    if (key_ != kNowhere) {
      value.key = key_;
      value.keyEnd = keyEnd_;
      // name_ is read only while key_ is set, and Key assigns it afresh before that happens, so
      // the moved-from string is never read.
      value.name = std::move(name_);
      key_ = kNowhere;
    }
    return static_cast<Index>(values_.size() - 1);
  }

  static constexpr std::size_t kReservedValues = 4096;

  std::vector<Value>& values_;
  std::size_t textSize_;
  // Indices of containers opened and not yet closed, innermost last.
  std::vector<Index> open_;
  // Start of a key that is not yet given to a value; kNowhere when none is pending.
  std::size_t key_ = kNowhere;
  std::size_t keyEnd_ = kNowhere;
  std::string name_;
};

namespace {

// A parser over the text in memory from `pos` on, keeping where its tokens
// begin.
std::unique_ptr<ObjectParser> TextParser(std::string_view text, std::size_t pos) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  StreamPtr stream = MakeStream<MemoryDataStream>(bytes, static_cast<std::int64_t>(pos),
                                                  static_cast<std::int64_t>(text.size() - pos),
                                                  PdfObject::MakeNull());
  auto lexer = std::make_unique<ObjectLexer>(nullptr, std::move(stream));
  // Token starts are kept so that positions can be reported; OfObject also reads one through
  // NextTokenStart.
  lexer->KeepTokenStarts();
  return std::make_unique<ObjectParser>(nullptr, std::move(lexer), false);
}

// Reads "n g obj" as the reader reads an object's header.
bool ReadHeader(ObjectParser& parser, std::int64_t& number, std::int64_t& generation) {
  // All three tokens are consumed whatever they are, so a failed check leaves the parser past
  // them; Of and OfObject each start a fresh parser instead.
  const PdfObject headNumber = parser.GetObject(true);
  const PdfObject headGeneration = parser.GetObject(true);
  const PdfObject keyword = parser.GetObject(true);
  if (!headNumber.IsInt() || !headGeneration.IsInt() || !keyword.IsCommand("obj")) return false;
  number = headNumber.GetInt64();
  generation = headGeneration.GetInt64();
  return true;
}

}  // namespace

// A pos past the end of the text yields an empty reading.
PdfTextReading PdfTextReading::OfValue(std::string_view text, std::size_t pos) {
  PdfTextReading reading;
  if (pos > text.size()) return reading;
  const std::unique_ptr<ObjectParser> parser = TextParser(text, pos);
  // The sink is attached just before the single GetObject, so only the top value and what it nests
  // are recorded.
  Builder builder(reading, text.size());
  parser->SetSink(&builder);
  // An end of input where a value should stand means there is no value: any slots the sink left
  // are dropped, so Root gives kNone.
  if (parser->GetObject().IsEof()) reading.values_.clear();
  return reading;
}

PdfTextReading PdfTextReading::OfObject(std::string_view text) {
  PdfTextReading reading;
  const std::unique_ptr<ObjectParser> parser = TextParser(text, 0);
  // ReadHeader writes number_ and generation_ only on success, so a text without a header leaves
  // them 0 and hasHeader_ false.
  if (!ReadHeader(*parser, reading.number_, reading.generation_)) return reading;
  reading.hasHeader_ = true;
  // The builder is attached after the header, so the three header tokens never become values.
  Builder builder(reading, text.size());
  parser->SetSink(&builder);
  const bool none = parser->GetObject().IsEof();
  // Detached so that nothing the parser reads from here on reaches the builder.
  parser->SetSink(nullptr);
  if (none) {
    reading.values_.clear();
    return reading;
  }
  const PdfObject& next = parser->NextToken();
  const std::int64_t at = parser->NextTokenStart();
  // A token with no known start is placed at the end of the text.
  reading.followerAt_ = at < 0 ? text.size() : static_cast<std::size_t>(at);
  // For "1 0 obj << >> endobj" the follower is kEndobj at offset 14.
  if (next.IsEof()) {
    reading.follower_ = Follower::kNothing;
  } else if (next.IsCommand("endobj")) {
    reading.follower_ = Follower::kEndobj;
  } else if (next.IsCommand("stream")) {
    reading.follower_ = Follower::kStream;
  } else {
    reading.follower_ = Follower::kOther;
  }
  return reading;
}

PdfTextReading PdfTextReading::Of(std::string_view text) {
  std::int64_t number = 0;
  std::int64_t generation = 0;
  // The header is tried on a throwaway parser; the chosen path then parses again from the start.
  return ReadHeader(*TextParser(text, 0), number, generation) ? OfObject(text) : OfValue(text);
}

// Moves from sibling to sibling through each one's after, skipping nested contents in one jump,
// and stops at the container's own after. Values blanked by Shift are passed over, but their after
// still links the walk.
PdfTextReading::Index PdfTextReading::Present(Index container, Index from) const {
  const Index end = (*this)[container].after;
  for (Index at = from; at < end; at = (*this)[at].after) {
    if ((*this)[at].begin != kNowhere) return at;
  }
  return kNone;
}

PdfTextReading::Index PdfTextReading::FirstIn(Index container) const {
  if (container < 0 || container >= Count()) return kNone;
  return Present(container, container + 1);
}

PdfTextReading::Index PdfTextReading::NextIn(Index container, Index value) const {
  if (container < 0 || container >= Count() || value < 0 || value >= Count()) return kNone;
  // Resumes at the first index past value and everything nested in it.
  return Present(container, (*this)[value].after);
}

// Only entries with a key can match, and the first match in text order is returned, so a later
// duplicate key is never found.
PdfTextReading::Index PdfTextReading::Find(Index dict, std::string_view key) const {
  if (dict < 0 || dict >= Count() || !(*this)[dict].object.IsDict()) return kNone;
  for (Index entry = FirstIn(dict); entry != kNone; entry = NextIn(dict, entry)) {
    const Value& value = (*this)[entry];
    if (value.key != kNowhere && value.name == key) return entry;
  }
  return kNone;
}

PdfTextReading::Index PdfTextReading::FindNonNull(Index dict, std::string_view key) const {
  const Index entry = Find(dict, key);
  return entry != kNone && !(*this)[entry].object.IsNull() ? entry : kNone;
}

// Every index from value up to its after is checked, which covers everything nested at any depth;
// one unclosed item anywhere makes the result false.
bool PdfTextReading::ReadsWhole(Index value) const {
  if (value < 0 || value >= Count()) return false;
  for (Index i = value; i < (*this)[value].after; ++i) {
    if (!(*this)[i].closed) return false;
  }
  return true;
}

// Takes ">>" as the last two bytes of the value and needs at least the 4 bytes of "<<>>"; a
// dictionary spanning 10 to 20 gives 18.
std::size_t PdfTextReading::DictionaryClose(Index dict) const {
  if (dict < 0 || dict >= Count()) return kNowhere;
  const Value& value = (*this)[dict];
  if (!value.object.IsDict() || !value.closed || value.begin == kNowhere ||
      value.end < value.begin + 4) {
    return kNowhere;
  }
  return value.end - 2;
}

// Takes "<<" as the first two bytes: a dictionary beginning at 10 gives 12. Unlike
// DictionaryClose, this works even when the dictionary did not close.
std::size_t PdfTextReading::DictionaryOpenEnd(Index dict) const {
  if (dict < 0 || dict >= Count()) return kNowhere;
  const Value& value = (*this)[dict];
  return value.object.IsDict() && value.begin != kNowhere ? value.begin + 2 : kNowhere;
}

// One pass in index order. Because containers precede their contents, the value replaced whole is
// met before anything it holds, and every present value below its after is then blanked.
void PdfTextReading::Shift(std::size_t at, std::size_t removed, std::size_t inserted) {
  const std::size_t replacedEnd = at + removed;
  // Used only for positions at or past replacedEnd: with at 10, removed 4 and inserted 7, position
  // 20 becomes 23.
  const auto moved = [&](std::size_t pos) { return pos - removed + inserted; };
  Index replaced = kNone;  // the value whose bytes were replaced whole
  for (Index i = 0; i < Count(); ++i) {
    Value& value = values_[static_cast<std::size_t>(i)];
    if (value.begin == kNowhere) continue;
    // Blanked slots stay in the list, so indices and after links remain valid.
    if (replaced != kNone && i < values_[static_cast<std::size_t>(replaced)].after) {
      value.begin = value.end = value.key = value.keyEnd = kNowhere;
      continue;
    }
    // A zero-length removal never matches this case, so a pure insertion replaces nothing.
    if (removed > 0 && value.begin == at && value.end == replacedEnd) {
      replaced = i;
      value.end = at + inserted;
      continue;
    }
    if (removed > 0 && value.begin >= at && value.end <= replacedEnd) {
      value.begin = value.end = value.key = value.keyEnd = kNowhere;
      continue;
    }
    // Key offsets move only when the key lies wholly after the edit.
    if (value.key != kNowhere && value.key >= replacedEnd) {
      value.key = moved(value.key);
      value.keyEnd = moved(value.keyEnd);
    }
    if (value.begin >= replacedEnd) value.begin = moved(value.begin);
    // An end at or past the edit moves, so a container around the edit grows or shrinks. The test
    // end > at keeps an insertion exactly at a value's end outside that value: for a value
    // spanning 5 to 10, inserting 3 bytes at 10 leaves its end at 10.
    if (value.end >= replacedEnd && value.end > at) value.end = moved(value.end);
  }
  if (followerAt_ != kNowhere && followerAt_ >= replacedEnd) followerAt_ = moved(followerAt_);
}

// Indices drop by value and positions by its begin: taking index 5, which begins at 40, a child at
// index 6 beginning at 43 becomes index 1 beginning at 3, with parent 0. Blanked positions stay
// kNowhere.
PdfTextReading PdfTextReading::Extract(Index value) const {
  PdfTextReading piece;
  if (value < 0 || value >= Count() || (*this)[value].begin == kNowhere) return piece;
  const std::size_t base = (*this)[value].begin;
  const auto rebased = [base](std::size_t pos) { return pos == kNowhere ? pos : pos - base; };
  for (Index i = value; i < (*this)[value].after; ++i) {
    Value copy = (*this)[i];
    copy.begin = rebased(copy.begin);
    copy.end = rebased(copy.end);
    copy.key = rebased(copy.key);
    copy.keyEnd = rebased(copy.keyEnd);
    copy.parent = i == value ? kNone : copy.parent - value;
    copy.after -= value;
    piece.values_.push_back(std::move(copy));
  }
  // The root drops its key, since in its own reading it is no entry of anything.
  Value& root = piece.values_.front();
  root.key = root.keyEnd = kNowhere;
  root.name.clear();
  return piece;
}

void PdfTextReading::Graft(Index dict, std::size_t at, const PdfTextReading& entries,
                           std::size_t entriesBegin) {
  // Index 0 of entries is the wrapper dictionary and is not copied, so at least one entry value is
  // needed.
  if (dict < 0 || dict >= Count() || entries.Count() < 2) return;
  const Index added = entries.Count() - 1;  // all the wrapper holds
  // The entries go where the text has them: before the first entry that
  // begins after them.
  Index place = (*this)[dict].after;
  // If no present entry begins at or past at, place stays at dict's after and the entries go after
  // its last contents.
  for (Index entry = FirstIn(dict); entry != kNone; entry = NextIn(dict, entry)) {
    if ((*this)[entry].begin >= at) {
      place = entry;
      break;
    }
  }
  std::vector<bool> holdsPlace(static_cast<std::size_t>(Count()), false);
  // dict and each of its ancestors enclose the insertion point, so their after grows even when it
  // equals place exactly.
  for (Index node = dict; node != kNone; node = (*this)[node].parent) {
    holdsPlace[static_cast<std::size_t>(node)] = true;
  }
  for (Index i = 0; i < Count(); ++i) {
    Value& value = values_[static_cast<std::size_t>(i)];
    // With 2 entries added at place 7, a parent index of 8 becomes 10, and dict at 3 with after 7
    // gets after 9.
    if (holdsPlace[static_cast<std::size_t>(i)] || value.after > place) value.after += added;
    if (value.parent >= place) value.parent += added;
  }
  const auto moved = [&](std::size_t pos) {
    // With entriesBegin 3 and at 50, offset 3 maps to 50 and offset 10 maps to 57.
    return pos == kNowhere ? pos : pos - entriesBegin + at;
  };
  std::vector<Value> grafted;
  grafted.reserve(static_cast<std::size_t>(added));
  for (Index i = 1; i < entries.Count(); ++i) {
    Value copy = entries[i];
    copy.begin = moved(copy.begin);
    copy.end = moved(copy.end);
    copy.key = moved(copy.key);
    copy.keyEnd = moved(copy.keyEnd);
    // The wrapper's children become dict's; other parents and every after lose the wrapper's slot
    // and move to count from place. At place 7, a parent of 2 becomes 8.
    copy.parent = copy.parent == 0 ? dict : copy.parent - 1 + place;
    copy.after = copy.after - 1 + place;
    grafted.push_back(std::move(copy));
  }
  // The block is inserted only after the fix-up loop, which depends on the old indices.
  values_.insert(values_.begin() + place, std::make_move_iterator(grafted.begin()),
                 std::make_move_iterator(grafted.end()));
}

}  // namespace tv
