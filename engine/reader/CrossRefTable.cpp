#include "engine/reader/CrossRefTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/reader/CharClasses.h"
#include "engine/reader/EngineError.h"
#include "engine/reader/EngineMemory.h"
#include "engine/reader/ObjectParser.h"
#include "engine/reader/ObjectStreamContents.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/SourceStream.h"

namespace tv {
namespace {

// First size of the entries of a classic table, doubled as needed.
constexpr std::int64_t kFirstTableSize = 1024;
// A reconstruction rounds the entries up to a multiple of this.
constexpr std::int64_t kRebuildGrowth = 256;
// Widest field of a cross-reference stream row, in bytes: offsets of files
// past 4 GiB need more than four.
constexpr std::int32_t kMaxFieldWidth = 8;
// The generation a classic table's free-list head carries.
constexpr std::int32_t kFreeHeadGeneration = 65535;
constexpr std::string_view kEndstreamKeyword = "endstream";

// White space after "startxref" and between the parts of an object header.
bool IsHeaderSpace(int byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

bool IsDigit(int byte) { return byte >= '0' && byte <= '9'; }

// A parser over the source from an absolute position to the end of the
// file (or length bytes), bound to the table (or to none).
std::unique_ptr<ObjectParser> ParserAt(SourceStream& source, const CrossRefTable* table,
                                       std::int64_t position, bool allow_streams,
                                       bool limited = false, std::int64_t length = 0) {
  StreamPtr range = source.OpenRange(position, limited, length, PdfObject::MakeNull());
  if (range == nullptr) return nullptr;
  auto lexer = std::make_unique<ObjectLexer>(table, std::move(range));
  return std::make_unique<ObjectParser>(table, std::move(lexer), allow_streams);
}

// Decimal digits as a number; false when there are none or the value passes
// max_value.
bool ParseDigits(const char*& text, const char* end, std::int64_t max_value, std::int64_t& value) {
  if (text == end || !IsDigit(*text)) return false;
  value = 0;
  bool too_big = false;
  for (; text != end && IsDigit(*text); ++text) {
    if (!too_big) value = value * 10 + (*text - '0');
    if (value > max_value) too_big = true;
  }
  return !too_big;
}

// Whether text begins with the header "number generation obj" in its plain
// form: white space before it, single-spaced or not, "obj" ending at white
// space, a delimiter or the end of the text.
bool HeaderAt(std::string_view text, std::int32_t number, std::int32_t generation) {
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at != end && IsPdfWhiteSpace(static_cast<unsigned char>(*at))) ++at;
  std::int64_t value = 0;
  if (!ParseDigits(at, end, std::numeric_limits<std::int32_t>::max(), value) || value != number) {
    return false;
  }
  if (at == end || !IsPdfWhiteSpace(static_cast<unsigned char>(*at))) return false;
  while (at != end && IsPdfWhiteSpace(static_cast<unsigned char>(*at))) ++at;
  if (!ParseDigits(at, end, std::numeric_limits<std::int32_t>::max(), value) ||
      value != generation) {
    return false;
  }
  while (at != end && IsPdfWhiteSpace(static_cast<unsigned char>(*at))) ++at;
  if (end - at < 3 || std::memcmp(at, "obj", 3) != 0) return false;
  at += 3;
  return at == end || !IsPdfRegular(static_cast<unsigned char>(*at));
}

// Reads the bytes of a classic table in its usual layout: subsection
// headers of two numbers, then rows of exactly 20 bytes ("0000012345 00000 n"
// and a two-byte end of line).
class ByteCursor {
 public:
  explicit ByteCursor(DataStream& stream) : stream_(stream) { stream_.Reset(); }
  ~ByteCursor() { stream_.Close(); }
  ByteCursor(const ByteCursor&) = delete;
  ByteCursor& operator=(const ByteCursor&) = delete;

  std::int64_t Position() const { return position_; }
  int Peek() { return stream_.PeekChar(); }
  void SkipSpace() {
    while (IsPdfWhiteSpace(Peek())) Next();
  }
  bool Take(std::string_view text) {
    for (const char c : text) {
      if (Next() != static_cast<unsigned char>(c)) return false;
    }
    return true;
  }
  // Up to ten decimal digits.
  bool Number(std::int64_t& value) {
    value = 0;
    int digits = 0;
    for (; IsDigit(Peek()) && digits < kMaxDigits; ++digits) value = value * 10 + (Next() - '0');
    return digits > 0 && !IsDigit(Peek());
  }
  bool Row(CrossRefEntry& row) {
    // A row the stream's buffer holds whole is read there, without a copy.
    std::array<std::uint8_t, kRowBytes> copy{};
    const std::uint8_t* bytes = copy.data();
    if (const auto buffered = stream_.BufferedBytes(); buffered.size() >= kRowBytes) {
      bytes = buffered.data();
      stream_.SkipBuffered(kRowBytes);
    } else if (stream_.ReadBlock(copy.data(), kRowBytes) != kRowBytes) {
      return false;
    }
    position_ += kRowBytes;
    const auto digits = [&](std::size_t from, std::size_t count, std::int64_t& value) {
      value = 0;
      for (std::size_t i = from; i < from + count; ++i) {
        if (!IsDigit(bytes[i])) return false;
        value = value * 10 + (bytes[i] - '0');
      }
      return true;
    };
    std::int64_t offset = 0;
    std::int64_t generation = 0;
    const std::uint8_t kind = bytes[17];
    const bool line_end = (bytes[18] == ' ' && (bytes[19] == '\r' || bytes[19] == '\n')) ||
                          (bytes[18] == '\r' && bytes[19] == '\n');
    if (!digits(0, 10, offset) || bytes[10] != ' ' || !digits(11, 5, generation) ||
        bytes[16] != ' ' || (kind != 'n' && kind != 'f') || !line_end) {
      return false;
    }
    row = CrossRefEntry{offset, static_cast<std::int32_t>(generation),
                        kind == 'n' ? kEntryInFile : kEntryFree};
    return true;
  }

 private:
  static constexpr int kMaxDigits = 10;
  static constexpr std::int32_t kRowBytes = 20;

  int Next() {
    const int c = stream_.GetChar();
    if (c >= 0) ++position_;
    return c;
  }

  DataStream& stream_;
  std::int64_t position_ = 0;
};

// Whether the parser, at an object's start, reads "number generation obj".
bool ReadsObjectHeader(ObjectParser& parser, std::int32_t number, std::int32_t generation) {
  const PdfObject head_number = parser.GetObject(true);
  const PdfObject head_generation = parser.GetObject(true);
  const PdfObject keyword = parser.GetObject(true);
  return head_number.IsInt() && head_number.GetInt() == number && head_generation.IsInt() &&
         head_generation.GetInt() == generation && keyword.IsCommand("obj");
}

}  // namespace

CrossRefTable::CrossRefTable() = default;

CrossRefTable::CrossRefTable(SourceStream* source, bool reconstruct, ObjectStreamLimits limits)
    : source_(source), object_stream_limits_(limits) {
  if (source_ == nullptr) {
    ok_ = false;
    error_code_ = kDocErrDamaged;
    return;
  }
  start_ = source_->StartOffset();
  if (reconstruct) {
    ok_ = Reconstruct();
  } else {
    ok_ = FindStartXref();
    for (std::int64_t pos = startxref_offset_; ok_;) {
      // A section read before ends the chain instead of looping.
      if (std::find(sections_read_.begin(), sections_read_.end(), pos) != sections_read_.end()) {
        break;
      }
      if (static_cast<std::int32_t>(sections_read_.size()) >= kMaxSections) {
        ok_ = false;
        break;
      }
      sections_read_.push_back(pos);
      if (!ReadSection(pos, false)) break;
    }
    if (ok_) {
      const PdfObject root =
          trailer_.IsDict() ? trailer_.GetDict()->LookupRaw("Root") : PdfObject::MakeNull();
      if (root.IsRef()) {
        root_number_ = root.GetRefNum();
        root_generation_ = root.GetRefGen();
      } else {
        ok_ = Reconstruct();
      }
    }
  }
  if (!ok_) {
    error_code_ = kDocErrDamaged;
    return;
  }
  if (trailer_.IsDict()) trailer_.GetDict()->SetTable(this);
}

CrossRefTable::~CrossRefTable() {
  // The trailer may be shared with objects that outlive the table.
  if (trailer_.IsDict()) trailer_.GetDict()->SetTable(nullptr);
}

CrossRefEntry CrossRefTable::Entry(std::int32_t number) const {
  if (number < 0 || static_cast<std::size_t>(number) >= entries_.size()) return {};
  return entries_[static_cast<std::size_t>(number)];
}

bool CrossRefTable::GrowTo(std::int64_t count) {
  if (count > kMaxEntries) return false;
  if (count > size_) size_ = static_cast<std::int32_t>(count);
  return true;
}

void CrossRefTable::SetIfUnset(std::int32_t number, const CrossRefEntry& entry) {
  const auto index = static_cast<std::size_t>(number);
  // Storage follows the entries really set, not the sizes a file claims.
  if (index >= entries_.size()) {
    CheckArraySize(static_cast<std::int64_t>(index) + 1, sizeof(CrossRefEntry));
    entries_.resize(index + 1);
  }
  if (entries_[index].IsSet()) return;
  entries_[index] = entry;
  last_ = std::max(last_, number);
}

bool CrossRefTable::FindStartXref() {
  StreamPtr tail = source_->OpenRange(start_, false, 0, PdfObject::MakeNull());
  if (tail == nullptr) return false;
  tail->Reset();
  tail->SetPos(kStartXrefWindow, -1);
  std::array<std::uint8_t, kStartXrefWindow> window{};
  const std::int32_t read = tail->ReadBlock(window.data(), kStartXrefWindow);
  tail->Close();
  constexpr std::string_view kKeyword = "startxref";
  const auto length = static_cast<std::int32_t>(kKeyword.size());
  for (std::int32_t at = read - length; at >= 0; --at) {
    if (std::memcmp(window.data() + at, kKeyword.data(), kKeyword.size()) != 0) continue;
    std::int32_t i = at + length;
    while (i < read && IsHeaderSpace(window[static_cast<std::size_t>(i)])) ++i;
    // Offsets are 64-bit: a digit that would pass the largest one ends the
    // number.
    std::int64_t value = 0;
    constexpr std::int64_t kMaxOffset = std::numeric_limits<std::int64_t>::max();
    for (; i < read && IsDigit(window[static_cast<std::size_t>(i)]); ++i) {
      const int digit = window[static_cast<std::size_t>(i)] - '0';
      if (value > (kMaxOffset - digit) / 10) break;
      value = value * 10 + digit;
    }
    startxref_offset_ = value;
    return startxref_offset_ != 0;
  }
  return false;
}

bool CrossRefTable::ReadSection(std::int64_t& pos, bool inside_xref_stm) {
  const std::int64_t section = pos;
  // The stream an /XRefStm names comes after its table's rows: an indirect
  // /Length of it is fetched through them.
  const CrossRefTable* lengths = inside_xref_stm ? this : nullptr;
  auto parser = IsFileOffset(pos) ? ParserAt(*source_, lengths, start_ + pos, true) : nullptr;
  if (parser == nullptr) {
    ok_ = false;
    return false;
  }
  const PdfObject first = parser->GetObject(true);
  if (first.IsCommand("xref")) {
    // A table in the usual layout is read from its bytes; any other is read
    // token by token, with the same result.
    const std::int64_t trailer_at = ReadRegularTable(start_ + pos);
    if (trailer_at >= 0) parser = ParserAt(*source_, nullptr, trailer_at, true);
    const bool more =
        parser != nullptr && (trailer_at >= 0 ? ReadTrailer(*parser, pos, section, inside_xref_stm)
                                              : ReadTable(*parser, pos, section, inside_xref_stm));
    if (parser == nullptr) ok_ = false;
    stream_flag_ = false;
    return more;
  }
  if (first.IsInt()) {
    const PdfObject generation = parser->GetObject(true);
    const PdfObject keyword = parser->GetObject(true);
    if (generation.IsInt() && keyword.IsCommand("obj")) {
      const PdfObject stream = parser->GetObject();
      if (stream.IsStream()) {
        // Only the stream's own rows are stored in between: an entry of its
        // number set now is the row it gives itself.
        const std::int32_t own_number = first.GetInt();
        const bool listed_before = Entry(own_number).IsSet();
        const bool more = ReadStreamSection(stream, pos);
        if (!listed_before && Entry(own_number).IsSet()) {
          streams_listing_themselves_.push_back(own_number);
        }
        stream_flag_ = true;
        stream_read_ = true;
        return more;
      }
    }
  }
  ok_ = false;
  return false;
}

bool CrossRefTable::ReadTable(ObjectParser& parser, std::int64_t& pos, std::int64_t section,
                              bool inside_xref_stm) {
  PdfObject token = parser.GetObject(true);
  while (!token.IsCommand()) {
    const PdfObject count = parser.GetObject(true);
    if (!token.IsInt() || !count.IsInt() || token.GetInt() < 0 || count.GetInt() < 0) {
      ok_ = false;
      return false;
    }
    const std::int64_t first = token.GetInt();
    const std::int64_t end = first + count.GetInt();
    // The entries grow as a classic table's did: 1024, then doubling.
    std::int64_t wanted = size_ == 0 ? kFirstTableSize : size_;
    while (wanted < end) wanted *= 2;
    if (end > kMaxEntries || !GrowTo(std::min<std::int64_t>(wanted, kMaxEntries))) {
      ok_ = false;
      return false;
    }
    // A subsection that starts at 1 with the free-list head row of object 0
    // was numbered one too high by its writer.
    std::int64_t shift = 0;
    for (std::int64_t i = first; i < end; ++i) {
      const PdfObject offset = parser.GetObject(true);
      const PdfObject generation = parser.GetObject(true);
      const PdfObject kind = parser.GetObject(true);
      const bool in_file = kind.IsCommand("n");
      if (!offset.IsInt() || !generation.IsInt() || (!in_file && !kind.IsCommand("f"))) {
        ok_ = false;
        return false;
      }
      if (i == 1 && first == 1 && offset.GetInt64() == 0 &&
          generation.GetInt() == kFreeHeadGeneration && !in_file) {
        shift = 1;
      }
      SetIfUnset(static_cast<std::int32_t>(i - shift),
                 CrossRefEntry{offset.GetInt64(), generation.GetInt(),
                               in_file ? kEntryInFile : kEntryFree});
    }
    token = parser.GetObject(true);
  }
  if (!token.IsCommand("trailer")) {
    ok_ = false;
    return false;
  }
  return ReadTrailerDict(parser, pos, section, inside_xref_stm);
}

bool CrossRefTable::ReadTrailer(ObjectParser& parser, std::int64_t& pos, std::int64_t section,
                                bool inside_xref_stm) {
  if (!parser.GetObject(true).IsCommand("trailer")) {
    ok_ = false;
    return false;
  }
  return ReadTrailerDict(parser, pos, section, inside_xref_stm);
}

bool CrossRefTable::ReadTrailerDict(ObjectParser& parser, std::int64_t& pos, std::int64_t section,
                                    bool inside_xref_stm) {
  PdfObject trailer = parser.GetObject();
  if (!trailer.IsDict()) {
    ok_ = false;
    return false;
  }
  const PdfDict& dict = *trailer.GetDict();
  bool more = false;
  const PdfObject prev = dict.LookupRaw("Prev");
  if (prev.IsInt() || prev.IsRef()) {
    const std::int64_t target = prev.IsInt() ? prev.GetInt64() : prev.GetRefNum();
    if (target != section) {
      pos = target;
      more = true;
    }
  }
  const PdfObject xref_stm = dict.LookupRaw("XRefStm");
  if (trailer_.IsNone()) {
    newest_trailer_unclosed_ = parser.ReachedEndInsideObject();
    trailer_ = std::move(trailer);
  }
  // Inside the section an /XRefStm names, a further /XRefStm is not
  // followed: that keeps the reading from nesting without end.
  if (xref_stm.IsInt() && !inside_xref_stm) {
    std::int64_t stream_pos = xref_stm.GetInt64();
    if (std::find(sections_read_.begin(), sections_read_.end(), stream_pos) ==
        sections_read_.end()) {
      sections_read_.push_back(stream_pos);
      ReadSection(stream_pos, true);  // its own /Prev is ignored
      if (!ok_) return false;
    }
  }
  return more;
}

std::int64_t CrossRefTable::ReadRegularTable(std::int64_t table_start) {
  StreamPtr bytes = source_->OpenRange(table_start, false, 0, PdfObject::MakeNull());
  if (bytes == nullptr) return -1;
  ByteCursor in(*bytes);
  in.SkipSpace();
  if (!in.Take("xref")) return -1;
  // Rows are gathered first and stored only when the whole table is regular.
  struct Subsection {
    std::int64_t first;
    std::int64_t count;
    std::size_t rows;  // index of its first row
  };
  std::vector<Subsection> subsections;
  std::vector<CrossRefEntry> rows;
  for (;;) {
    in.SkipSpace();
    const int next = in.Peek();
    if (next == 't') break;
    std::int64_t first = 0;
    std::int64_t count = 0;
    if (!in.Number(first) || !in.Take(" ") || !in.Number(count)) return -1;
    in.SkipSpace();
    // The bounds, and the repair of a table numbered from 1, are left to
    // the token by token reading.
    if (first + count > kMaxEntries) return -1;
    subsections.push_back(Subsection{first, count, rows.size()});
    for (std::int64_t i = 0; i < count; ++i) {
      CrossRefEntry row;
      if (!in.Row(row)) return -1;
      if (i == 0 && first == 1 && row.offset == 0 && row.generation == kFreeHeadGeneration &&
          row.kind == kEntryFree) {
        return -1;
      }
      rows.push_back(row);
    }
  }
  const std::int64_t trailer_at = table_start + in.Position();
  if (!in.Take("trailer")) return -1;
  // Room for every row at once (each was read from the file), instead of
  // growing by one entry per row.
  std::int64_t rows_end = 0;
  for (const Subsection& subsection : subsections) {
    if (subsection.count > 0) rows_end = std::max(rows_end, subsection.first + subsection.count);
  }
  if (rows_end > static_cast<std::int64_t>(entries_.size())) {
    CheckArraySize(rows_end, sizeof(CrossRefEntry));
    entries_.resize(static_cast<std::size_t>(rows_end));
  }
  for (const Subsection& subsection : subsections) {
    const std::int64_t end = subsection.first + subsection.count;
    std::int64_t wanted = size_ == 0 ? kFirstTableSize : size_;
    while (wanted < end) wanted *= 2;
    GrowTo(std::min<std::int64_t>(wanted, kMaxEntries));
    for (std::int64_t i = 0; i < subsection.count; ++i) {
      SetIfUnset(static_cast<std::int32_t>(subsection.first + i),
                 rows[subsection.rows + static_cast<std::size_t>(i)]);
    }
  }
  return trailer_at;
}

bool CrossRefTable::ReadStreamSection(const PdfObject& stream, std::int64_t& pos) {
  DataStream& data = *stream.GetStream();
  PdfDict* dict = data.GetStreamDict();
  if (dict == nullptr) {
    ok_ = false;
    return false;
  }
  const PdfObject size = dict->LookupRaw("Size");
  if (!size.IsInt() || size.GetInt() < 0 || !GrowTo(size.GetInt())) {
    ok_ = false;
    return false;
  }
  const PdfObject widths_object = dict->LookupRaw("W");
  if (!widths_object.IsArray() || widths_object.GetArray()->Count() < 3) {
    ok_ = false;
    return false;
  }
  std::array<std::int32_t, 3> widths{};
  for (std::int32_t i = 0; i < 3; ++i) {
    const PdfObject& width = widths_object.GetArray()->ItemAt(i);
    if (!width.IsInt() || width.GetInt() < 0 || width.GetInt() > kMaxFieldWidth) {
      ok_ = false;
      return false;
    }
    widths[static_cast<std::size_t>(i)] = width.GetInt();
  }
  // Rows of no bytes would let a few bytes of file claim millions of entries.
  if (widths[0] + widths[1] + widths[2] == 0) {
    ok_ = false;
    return false;
  }
  data.Reset();
  bool read = true;
  const PdfObject index = dict->LookupRaw("Index");
  if (index.IsArray()) {
    const PdfArray& pairs = *index.GetArray();
    std::int64_t rows = 0;
    for (std::int32_t i = 1; read && i < pairs.Count(); i += 2) {
      const PdfObject& first = pairs.ItemAt(i - 1);
      const PdfObject& count = pairs.ItemAt(i);
      rows += count.IsInt() ? count.GetInt() : 0;
      read = first.IsInt() && count.IsInt() && first.GetInt() >= 0 && count.GetInt() >= 0 &&
             rows <= kMaxEntries && ReadStreamRows(data, widths, first.GetInt(), count.GetInt());
    }
  } else {
    read = ReadStreamRows(data, widths, 0, size.GetInt());
  }
  data.Close();
  if (!read) {
    ok_ = false;
    return false;
  }
  if (trailer_.IsNone()) trailer_ = PdfObject::ShareDict(dict);
  const PdfObject prev = dict->LookupRaw("Prev");
  if (!prev.IsInt()) return false;
  pos = prev.GetInt64();
  return true;
}

bool CrossRefTable::ReadStreamRows(DataStream& data, const std::array<std::int32_t, 3>& widths,
                                   std::int64_t first, std::int64_t count) {
  const std::int64_t end = first + count;
  std::int64_t wanted = size_ == 0 ? kFirstTableSize : size_;
  while (wanted < end) wanted *= 2;
  if (end > kMaxEntries || !GrowTo(std::min<std::int64_t>(wanted, kMaxEntries))) return false;
  for (std::int64_t i = first; i < end; ++i) {
    std::array<std::int64_t, 3> fields{1, 0, 0};
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (widths[f] == 0) continue;
      std::uint64_t value = 0;
      for (std::int32_t b = 0; b < widths[f]; ++b) {
        const int byte = data.GetChar();
        if (byte < 0) return false;
        value = (value << 8) | static_cast<std::uint64_t>(byte);
      }
      // An eight-byte field past the largest offset names no place in a
      // file; it stays a value no fetch accepts.
      fields[f] = static_cast<std::int64_t>(
          std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
    }
    const auto number = static_cast<std::int32_t>(i);
    if (Entry(number).IsSet()) continue;
    if (fields[0] < kEntryFree || fields[0] > kEntryInObjectStream) return false;
    // A generation or index wider than 32 bits cannot be meant.
    SetIfUnset(number, CrossRefEntry{fields[1], static_cast<std::int32_t>(fields[2]),
                                     static_cast<std::int32_t>(fields[0])});
  }
  return true;
}

// Defined here rather than beside the other values: an object's value needs
// no table, only a reference's resolution does.
PdfObject PdfObject::Resolve(const CrossRefTable* table, std::int32_t depth) const {
  if (IsRef() && table != nullptr) return table->Fetch(GetRefNum(), GetRefGen(), depth);
  return *this;
}

PdfObject CrossRefTable::Fetch(std::int32_t number, std::int32_t generation,
                               std::int32_t depth) const {
  ++fetch_count_;
  if (fetch_nesting_ == 0) {
    nested_fetches_ = 0;
  } else if (++nested_fetches_ > kMaxNestedFetches) {
    ReportEngineError(kErrSyntaxError, -1, "Too many fetches for object {0:d}", number);
    return PdfObject::MakeNull();
  }
  ++fetch_nesting_;
  PdfObject object = FetchEntry(number, generation, depth);
  --fetch_nesting_;
  return object;
}

PdfObject CrossRefTable::FetchEntry(std::int32_t number, std::int32_t generation,
                                    std::int32_t depth) const {
  if (number < 0 || number >= size_ || source_ == nullptr || depth >= ObjectParser::kMaxNesting) {
    return PdfObject::MakeNull();
  }
  const CrossRefEntry entry = Entry(number);
  if (!entry.IsSet()) return FetchUnlisted(number, generation, depth);
  if (entry.kind == kEntryInObjectStream) return FetchFromObjectStream(number, entry);
  if (entry.kind != kEntryInFile || entry.generation != generation) return PdfObject::MakeNull();
  const auto kept = kept_objects_.find(number);
  if (kept != kept_objects_.end()) return kept->second;
  PdfObject object;
  if (ParseInFile(number, generation, entry.offset, depth, object)) return object;
  // The entry names another object (rows swapped, offsets shifted): where
  // one scan of the file found this one's header, if anywhere else.
  rows_misplaced_ = true;
  const CrossRefEntry found = ScannedEntry(number);
  if (found.kind != kEntryInFile || found.generation != generation ||
      found.offset == entry.offset) {
    return PdfObject::MakeNull();
  }
  ReportEngineError(kErrSyntaxError, -1, "Object {0:d} is not where the xref table says", number);
  ParseInFile(number, generation, found.offset, depth, object);
  return object;
}

PdfObject CrossRefTable::FetchUnlisted(std::int32_t number, std::int32_t generation,
                                       std::int32_t depth) const {
  // A rebuilt table holds every header the scan found.
  if (reconstructed_) return PdfObject::MakeNull();
  const CrossRefEntry found = ScannedEntry(number);
  if (found.kind != kEntryInFile || found.generation != generation) return PdfObject::MakeNull();
  rows_misplaced_ = true;
  ReportEngineError(kErrSyntaxError, -1, "Object {0:d} is not in the xref table", number);
  PdfObject object;
  ParseInFile(number, generation, found.offset, depth, object);
  return object;
}

bool CrossRefTable::RowsMatchFile() const {
  if (reconstructed_ || source_ == nullptr) return true;
  if (!rows_checked_) {
    rows_checked_ = true;
    if (!SizeCoversObjectsInUse() || !EveryRowHoldsItsObject()) rows_misplaced_ = true;
  }
  return !rows_misplaced_;
}

bool CrossRefTable::LastObjectRunsIntoFileEnd() const {
  if (last_object_read_) return last_object_runs_into_end_;
  last_object_read_ = true;
  const CrossRefEntry* last = nullptr;
  std::int32_t last_number = 0;
  for (std::size_t number = 0; number < entries_.size(); ++number) {
    const CrossRefEntry& entry = entries_[number];
    if (entry.kind == kEntryInFile && (last == nullptr || entry.offset > last->offset)) {
      last = &entry;
      last_number = static_cast<std::int32_t>(number);
    }
  }
  if (last == nullptr) return false;
  // Told apart from what other reads found: the flag they share is set
  // again afterwards.
  const bool ran_before = std::exchange(object_ran_into_file_end_, false);
  PdfObject object;
  ParseInFile(last_number, last->generation, last->offset, 0, object);
  last_object_runs_into_end_ = object_ran_into_file_end_;
  object_ran_into_file_end_ = ran_before || object_ran_into_file_end_;
  return last_object_runs_into_end_;
}

bool CrossRefTable::SizeCoversObjectsInUse() const {
  const PdfObject size =
      trailer_.IsDict() ? trailer_.GetDict()->LookupRaw("Size") : PdfObject::MakeNull();
  if (!size.IsInt()) return true;
  for (std::size_t number = entries_.size(); number-- > 0;) {
    if (entries_[number].kind == kEntryFree) continue;
    return static_cast<std::int64_t>(number) < size.GetInt64();
  }
  return true;
}

bool CrossRefTable::EveryRowHoldsItsObject() const {
  struct Row {
    std::int64_t offset;
    std::int32_t number;
    std::int32_t generation;
  };
  std::vector<std::int32_t> streams = streams_listing_themselves_;
  std::sort(streams.begin(), streams.end());
  std::vector<Row> rows;
  for (std::size_t number = 0; number < entries_.size(); ++number) {
    const CrossRefEntry& entry = entries_[number];
    if (entry.kind != kEntryInFile ||
        std::binary_search(streams.begin(), streams.end(), static_cast<std::int32_t>(number))) {
      continue;
    }
    if (!IsFileOffset(entry.offset)) return false;
    rows.push_back(Row{entry.offset, static_cast<std::int32_t>(number), entry.generation});
  }
  // In file order the reads run through the file once (objects are most
  // often numbered in that order already).
  const auto by_offset = [](const Row& a, const Row& b) { return a.offset < b.offset; };
  if (!std::is_sorted(rows.begin(), rows.end(), by_offset)) {
    std::sort(rows.begin(), rows.end(), by_offset);
  }
  StreamPtr file = source_->OpenRange(start_, false, 0, PdfObject::MakeNull());
  if (file == nullptr) return false;
  file->Reset();
  // A block holds the headers of the rows that lie close together; rows
  // far apart are read each alone.
  std::vector<char> block(kRowCheckBlockBytes);
  std::int64_t block_start = 0;
  std::int64_t block_asked = 0;  // the end of what was asked for
  std::int64_t block_read = 0;   // the end of what was read (the file may end first)
  bool held = true;
  for (std::size_t i = 0; held && i < rows.size(); ++i) {
    const Row& row = rows[i];
    if (row.offset < block_start || row.offset + kRowHeaderBytes > block_asked) {
      std::size_t last = i;
      while (last + 1 < rows.size() &&
             rows[last + 1].offset + kRowHeaderBytes - row.offset <= kRowCheckBlockBytes) {
        ++last;
      }
      const std::int64_t wanted = rows[last].offset + kRowHeaderBytes - row.offset;
      file->SetPos(start_ + row.offset, 0);
      const std::int32_t read = file->ReadBlock(reinterpret_cast<std::uint8_t*>(block.data()),
                                                static_cast<std::int32_t>(wanted));
      block_start = row.offset;
      block_asked = row.offset + wanted;
      block_read = row.offset + std::max(read, 0);
    }
    const std::int64_t at = row.offset - block_start;
    const std::int64_t length =
        std::clamp<std::int64_t>(block_read - row.offset, 0, kRowHeaderBytes);
    const std::string_view text(block.data() + at, static_cast<std::size_t>(length));
    // What the plain form does not show, the parser decides.
    held = HeaderAt(text, row.number, row.generation) ||
           ParserFindsHeader(row.number, row.generation, row.offset);
  }
  file->Close();
  return held;
}

bool CrossRefTable::ReadsAsStream(std::int32_t number, std::int32_t generation) const {
  const CrossRefEntry entry = Entry(number);
  if (entry.kind != kEntryInFile || entry.generation != generation ||
      kept_objects_.contains(number)) {
    return Fetch(number, generation, 0).IsStream();
  }
  auto parser = IsFileOffset(entry.offset)
                    ? ParserAt(*source_, nullptr, start_ + entry.offset, false)
                    : nullptr;
  if (parser == nullptr) return false;
  if (!ReadsObjectHeader(*parser, number, generation)) return false;
  // Strings are not decrypted: only the dictionary's shape counts here.
  const PdfObject dict = parser->GetObject(false);
  if (!dict.IsDict() || !parser->NextToken().IsCommand("stream")) return false;
  if (dict.GetDict()->Lookup("Length", 1).IsInt()) return true;
  return Fetch(number, generation, 0).IsStream();
}

bool CrossRefTable::ParserFindsHeader(std::int32_t number, std::int32_t generation,
                                      std::int64_t offset) const {
  auto parser = ParserAt(*source_, nullptr, start_ + offset, false);
  if (parser == nullptr) return false;
  return ReadsObjectHeader(*parser, number, generation);
}

bool CrossRefTable::ParseInFile(std::int32_t number, std::int32_t generation, std::int64_t offset,
                                std::int32_t depth, PdfObject& object) const {
  object = PdfObject::MakeNull();
  if (!IsFileOffset(offset)) return false;
  const std::int64_t object_start = start_ + offset;
  std::int64_t opened_at = 0;
  auto parser = FileParserAt(object_start, opened_at);
  if (parser == nullptr) return false;
  if (!ReadsObjectHeader(*parser, number, generation)) {
    KeepSpareParser(std::move(parser), opened_at);
    return false;
  }
  // The Encrypt dictionary is stored as it is: its O and U entries must
  // keep their bytes.
  const bool decrypt =
      encrypted_ && !(number == encrypt_number_ && generation == encrypt_generation_);
  parser->SetPlainMetadata(decrypt && !encrypt_metadata_);
  parser->SetStringAlgorithm(string_algorithm_);
  object = parser->GetObject(false, decrypt ? file_key_.data() : nullptr, algorithm_, key_length_,
                             number, generation, depth);
  if (parser->ReachedEndInsideObject()) object_ran_into_file_end_ = true;
  // An object parsed below the top depth may have been cut short.
  if (depth == 0) {
    const std::int64_t end = parser->Lexer().Position();
    KeepIfWorth(number, object, end < 0 ? -1 : end - object_start);
  }
  KeepSpareParser(std::move(parser), opened_at);
  return true;
}

std::unique_ptr<ObjectParser> CrossRefTable::FileParserAt(std::int64_t position,
                                                          std::int64_t& opened_at) const {
  if (spare_parser_ != nullptr && position >= spare_parser_start_) {
    std::unique_ptr<ObjectParser> parser = std::move(spare_parser_);
    opened_at = spare_parser_start_;
    if (parser->Restart(position)) return parser;
  }
  opened_at = position;
  return ParserAt(*source_, this, position, true);
}

void CrossRefTable::KeepSpareParser(std::unique_ptr<ObjectParser> parser,
                                    std::int64_t opened_at) const {
  // A fetch made inside this one may have kept its parser already.
  if (spare_parser_ != nullptr || parser == nullptr) return;
  spare_parser_ = std::move(parser);
  spare_parser_start_ = opened_at;
}

void CrossRefTable::KeepIfWorth(std::int32_t number, const PdfObject& object,
                                std::int64_t text_bytes) const {
  // Streams are not kept: each fetch gets a stream of its own to read.
  if (object.IsStream() || object.IsNull()) return;
  if (text_bytes < 0 || text_bytes >= kKeptObjectBytes) {
    kept_objects_.emplace(number, object);
    return;
  }
  if (fetch_counts_.size() < static_cast<std::size_t>(size_)) {
    fetch_counts_.resize(static_cast<std::size_t>(size_), 0);
  }
  std::uint8_t& count = fetch_counts_[static_cast<std::size_t>(number)];
  if (count < kKeepAfterFetches) ++count;
  if (count < kKeepAfterFetches ||
      kept_repeated_bytes_ + text_bytes > object_stream_limits_.repeated_object_bytes) {
    return;
  }
  kept_repeated_bytes_ += text_bytes;
  kept_objects_.emplace(number, object);
}

PdfObject CrossRefTable::FetchFromObjectStream(std::int32_t number,
                                               const CrossRefEntry& entry) const {
  if (entry.offset < 0 || entry.offset >= size_) return PdfObject::MakeNull();
  const auto stream_number = static_cast<std::int32_t>(entry.offset);
  if (Entry(stream_number).kind != kEntryInFile) return PdfObject::MakeNull();
  const auto kept = kept_objects_.find(number);
  if (kept != kept_objects_.end()) return kept->second;
  if (const ObjectStreamContents* contents = KeptObjectStream(stream_number)) {
    return TakeFromObjectStream(*contents, number, entry.generation);
  }
  // An object stream whose own dictionary needs an object of itself (or of
  // a chain of object streams needing each other) is refused.
  if (std::find(object_streams_in_progress_.begin(), object_streams_in_progress_.end(),
                stream_number) != object_streams_in_progress_.end()) {
    ReportEngineError(kErrSyntaxError, -1, "Object stream {0:d} needs an object of its own",
                      stream_number);
    return PdfObject::MakeNull();
  }
  if (static_cast<std::int32_t>(object_streams_in_progress_.size()) >= kMaxObjectStreamNesting) {
    ReportEngineError(kErrSyntaxError, -1, "Object streams nested too deeply");
    return PdfObject::MakeNull();
  }
  const bool again = !parsed_streams_.insert(stream_number).second;
  if (again && reparsed_stream_bytes_ >= object_stream_limits_.reparsed_bytes) {
    ReportEngineError(kErrSyntaxError, -1,
                      "Object stream {0:d} parsed again too often: object {1:d} not read",
                      stream_number, number);
    return PdfObject::MakeNull();
  }
  object_streams_in_progress_.push_back(stream_number);
  auto contents = std::make_unique<ObjectStreamContents>(*this, stream_number);
  object_streams_in_progress_.pop_back();
  if (again) reparsed_stream_bytes_ += contents->Footprint();
  if (!contents->Ok()) return PdfObject::MakeNull();
  PdfObject object = TakeFromObjectStream(*contents, number, entry.generation);
  KeepObjectStream(std::move(contents));
  return object;
}

PdfObject CrossRefTable::TakeFromObjectStream(const ObjectStreamContents& contents,
                                              std::int32_t number, std::int32_t index) const {
  index = contents.IndexOf(index, number);
  PdfObject object = contents.GetObject(index, number);
  if (index >= 0) KeepIfWorth(number, object, contents.ObjectBytes(index));
  return object;
}

const ObjectStreamContents* CrossRefTable::KeptObjectStream(std::int32_t number) const {
  const auto found = kept_stream_index_.find(number);
  if (found == kept_stream_index_.end()) return nullptr;
  kept_streams_.splice(kept_streams_.end(), kept_streams_, found->second);
  return found->second->get();
}

void CrossRefTable::KeepObjectStream(std::unique_ptr<ObjectStreamContents> contents) const {
  // (A stream is never parsed while it is kept: it cannot arrive twice.)
  kept_stream_bytes_ += contents->Footprint();
  kept_streams_.push_back(std::move(contents));
  kept_stream_index_[kept_streams_.back()->Number()] = std::prev(kept_streams_.end());
  // The newest stays even when it alone passes the bound.
  while (kept_stream_bytes_ > object_stream_limits_.kept_bytes && kept_streams_.size() > 1) {
    kept_stream_bytes_ -= kept_streams_.front()->Footprint();
    kept_stream_index_.erase(kept_streams_.front()->Number());
    kept_streams_.pop_front();
  }
}

void CrossRefTable::ForgetObjectStreams() const {
  kept_streams_.clear();
  kept_stream_index_.clear();
  kept_stream_bytes_ = 0;
  parsed_streams_.clear();
  reparsed_stream_bytes_ = 0;
}

bool CrossRefTable::FindStreamEnd(std::int64_t position, std::int64_t& stream_end) const {
  ScanOnce();
  if (stream_ends_.empty() || stream_ends_.back() < position) return false;
  stream_end = *std::lower_bound(stream_ends_.begin(), stream_ends_.end(), position);
  return true;
}

void CrossRefTable::StoreEncryption(std::int32_t permissions, bool owner_authenticated,
                                    const std::uint8_t* key, std::int32_t key_length,
                                    std::int32_t version, int algorithm,
                                    const EngineString& owner_entry, const EngineString& user_entry,
                                    const EngineString& file_id, bool encrypt_metadata,
                                    std::optional<int> string_algorithm) {
  encrypted_ = true;
  // Objects kept before were read without decryption.
  kept_objects_.clear();
  fetch_counts_.clear();
  kept_repeated_bytes_ = 0;
  ForgetObjectStreams();
  permissions_ = permissions;
  owner_authenticated_ = owner_authenticated;
  key_length_ =
      std::clamp<std::int32_t>(key_length, 0, static_cast<std::int32_t>(file_key_.size()));
  if (key != nullptr) std::copy_n(key, key_length_, file_key_.begin());
  version_ = version;
  algorithm_ = algorithm;
  string_algorithm_ = string_algorithm.value_or(algorithm);
  encrypt_metadata_ = encrypt_metadata;
  owner_entry_ = std::make_unique<EngineString>(owner_entry);
  user_entry_ = std::make_unique<EngineString>(user_entry);
  file_id_ = std::make_unique<EngineString>(file_id);
  const PdfObject encrypt =
      trailer_.IsDict() ? trailer_.GetDict()->LookupRaw("Encrypt") : PdfObject::MakeNull();
  if (encrypt.IsRef()) {
    encrypt_number_ = encrypt.GetRefNum();
    encrypt_generation_ = encrypt.GetRefGen();
  }
}

bool CrossRefTable::GetFileKey(std::uint8_t* buffer, std::int32_t& length) const {
  if (key_length_ < 1) return false;
  std::copy_n(file_key_.begin(), key_length_, buffer);
  length = key_length_;
  return true;
}

// ------------------------------------------------------------ reconstruction

namespace {

// One word of the scan: a run of bytes that are neither white space nor
// delimiters. Only its first bytes are kept (keywords are recognised by
// them), and its value when it is all digits.
class ScanWord {
 public:
  static constexpr std::size_t kKeptBytes = 16;

  void Start(std::int64_t pos) {
    pos_ = pos;
    length_ = 0;
    value_ = 0;
    digits_ = true;
  }
  void Add(int byte) {
    if (length_ < kKeptBytes) kept_[length_] = static_cast<char>(byte);
    ++length_;
    digits_ = digits_ && IsDigit(byte);
    // Past any bound a caller checks: saturated, never overflowing.
    if (digits_) value_ = std::min<std::int64_t>(value_ * 10 + (byte - '0'), kSaturated);
  }
  std::int64_t Pos() const { return pos_; }
  // The value of a word of digits within max_value; nothing for any other.
  std::optional<std::int64_t> Number(std::int64_t max_value) const {
    if (!digits_ || value_ > max_value) return std::nullopt;
    return value_;
  }
  bool StartsWith(std::string_view text) const {
    return length_ >= text.size() && Kept().starts_with(text);
  }
  bool Is(std::string_view text) const { return length_ == text.size() && Kept() == text; }

 private:
  static constexpr std::int64_t kSaturated = std::int64_t{1} << 40;
  std::string_view Kept() const { return {kept_.data(), std::min(length_, kKeptBytes)}; }

  std::int64_t pos_ = 0;
  std::size_t length_ = 0;
  std::int64_t value_ = 0;
  bool digits_ = true;
  std::array<char, kKeptBytes> kept_{};
};

// Whether a header found later in the file replaces what an earlier one
// recorded: at equal generations the later header wins, unless its object
// was cut off by the end of the file (an update cut short) and the earlier
// one is whole.
bool LaterHeaderWins(const CrossRefEntry& recorded, std::int32_t generation, bool whole) {
  if (recorded.kind == kEntryFree) return true;
  return whole && recorded.generation <= generation;
}

}  // namespace

void CrossRefTable::ScanFile(const HeaderFound& on_header,
                             std::vector<std::int64_t>* trailers) const {
  stream_ends_.clear();
  StreamPtr scan = source_->OpenRange(start_, false, 0, PdfObject::MakeNull());
  if (scan == nullptr) return;
  scan->Reset();

  // The last header found, until its object ends: at "endobj", at the next
  // header, or cut off by the end of the file.
  struct FoundHeader {
    std::int32_t number = 0;
    std::int32_t generation = 0;
    std::int64_t pos = 0;
  };
  std::optional<FoundHeader> open;
  const auto end_object = [&](bool whole) {
    if (open) on_header(open->number, open->generation, open->pos, whole);
    open.reset();
  };

  // "N G obj" on one line, separated by header spaces; it begins a line
  // (after white space) or follows the "endobj" of the object before it, as
  // writers that put objects side by side on one line write them.
  enum class Part { kNone, kNumber, kGeneration };
  Part part = Part::kNone;
  FoundHeader header;

  // The byte in hand and its position.
  std::int64_t pos = scan->GetPos();
  int byte = scan->GetChar();
  const auto next = [&] {
    byte = scan->GetChar();
    ++pos;
  };
  std::int64_t line_start = pos;
  bool line_blank = true;     // nothing but white space since the line began
  bool after_endobj = false;  // the last word was "endobj", white space since
  ScanWord word;
  while (byte >= 0) {
    if (byte == '\n' || byte == '\r') {
      line_start = pos + 1;
      line_blank = true;
      part = Part::kNone;
      next();
      continue;
    }
    if (IsPdfWhiteSpace(byte) || IsHeaderSpace(byte)) {
      if (!IsHeaderSpace(byte)) part = Part::kNone;    // NUL
      if (!IsPdfWhiteSpace(byte)) line_blank = false;  // vertical tab
      next();
      continue;
    }
    if (IsPdfDelimiter(byte)) {
      part = Part::kNone;
      line_blank = false;
      after_endobj = false;
      next();
      continue;
    }
    word.Start(pos);
    std::size_t keyword_matched = 0;
    do {
      word.Add(byte);
      // "endstream" wherever it stands, also right after data on its line.
      if (byte == kEndstreamKeyword[keyword_matched]) {
        if (++keyword_matched == kEndstreamKeyword.size()) {
          stream_ends_.push_back(pos + 1 - static_cast<std::int64_t>(kEndstreamKeyword.size()));
          keyword_matched = 0;
        }
      } else {
        keyword_matched = byte == kEndstreamKeyword[0] ? 1 : 0;
      }
      next();
    } while (byte >= 0 && IsPdfRegular(byte) && !IsHeaderSpace(byte));
    const bool first_on_line = line_blank;
    const bool may_begin_header = first_on_line || after_endobj;
    line_blank = false;
    after_endobj = false;

    if (part == Part::kGeneration && word.StartsWith("obj")) {
      end_object(true);
      open = header;
      part = Part::kNone;
      continue;
    }
    if (part == Part::kNumber) {
      if (const auto generation = word.Number(std::numeric_limits<std::int32_t>::max())) {
        header.generation = static_cast<std::int32_t>(*generation);
        part = Part::kGeneration;
        continue;
      }
    }
    part = Part::kNone;
    // Numbers past the entry bound are not objects a table can hold.
    const auto number = may_begin_header ? word.Number(kMaxEntries - 1) : std::nullopt;
    if (number && *number >= 1) {
      header.number = static_cast<std::int32_t>(*number);
      header.pos = first_on_line ? line_start : word.Pos();
      part = Part::kNumber;
    } else if (word.Is("endobj")) {
      end_object(true);
      after_endobj = true;
    } else if (first_on_line && word.StartsWith("trailer")) {
      if (trailers != nullptr) trailers->push_back(word.Pos() + 7);
    }
  }
  end_object(false);
  scan->Close();
}

void CrossRefTable::RecordObjectHeader(std::int32_t number, std::int32_t generation,
                                       std::int64_t pos, bool whole) {
  if (number >= size_) {
    const std::int64_t grown = (std::int64_t{number} + kRebuildGrowth) & ~(kRebuildGrowth - 1);
    GrowTo(std::min<std::int64_t>(grown, kMaxEntries));
  }
  if (!LaterHeaderWins(Entry(number), generation, whole)) return;
  const auto index = static_cast<std::size_t>(number);
  if (index >= entries_.size()) {
    CheckArraySize(std::int64_t{number} + 1, sizeof(CrossRefEntry));
    entries_.resize(index + 1);
  }
  entries_[index] = CrossRefEntry{pos - start_, generation, kEntryInFile};
  last_ = std::max(last_, number);
}

void CrossRefTable::ScanOnce() const {
  // A rebuilt table holds what the scan found already.
  if (scanned_ || reconstructed_ || source_ == nullptr) return;
  scanned_ = true;
  ScanFile(
      [this](std::int32_t number, std::int32_t generation, std::int64_t pos, bool whole) {
        const auto index = static_cast<std::size_t>(number);
        if (index >= scanned_entries_.size()) {
          CheckArraySize(std::int64_t{number} + 1, sizeof(CrossRefEntry));
          scanned_entries_.resize(index + 1);
        }
        if (LaterHeaderWins(scanned_entries_[index], generation, whole)) {
          scanned_entries_[index] = CrossRefEntry{pos - start_, generation, kEntryInFile};
        }
      },
      nullptr);
}

CrossRefEntry CrossRefTable::ScannedEntry(std::int32_t number) const {
  if (reconstructed_) return {};
  ScanOnce();
  if (number < 0 || static_cast<std::size_t>(number) >= scanned_entries_.size()) return {};
  return scanned_entries_[static_cast<std::size_t>(number)];
}

bool CrossRefTable::Reconstruct() {
  reconstructed_ = true;
  entries_.clear();
  size_ = 0;
  last_ = -1;
  // Positions right after each "trailer" keyword, read after the scan.
  std::vector<std::int64_t> trailers;
  ScanFile([this](std::int32_t number, std::int32_t generation, std::int64_t pos,
                  bool whole) { RecordObjectHeader(number, generation, pos, whole); },
           &trailers);

  // The last trailer whose Root is a reference wins. Each is read only up to
  // the next "trailer" line, so the reading stays linear in the file.
  for (std::size_t i = trailers.size(); i-- > 0;) {
    std::int64_t length = kMaxTrailerBytes;
    if (i + 1 < trailers.size()) length = std::min(length, trailers[i + 1] - trailers[i]);
    auto parser = ParserAt(*source_, nullptr, trailers[i], false, true, length);
    if (parser == nullptr) continue;
    PdfObject trailer = parser->GetObject();
    if (!trailer.IsDict()) continue;
    const PdfObject root = trailer.GetDict()->LookupRaw("Root");
    if (!root.IsRef()) continue;
    root_number_ = root.GetRefNum();
    root_generation_ = root.GetRefGen();
    if (trailer_.IsDict()) trailer_.GetDict()->SetTable(nullptr);
    trailer_ = std::move(trailer);
    return true;
  }
  return false;
}

}  // namespace tv
