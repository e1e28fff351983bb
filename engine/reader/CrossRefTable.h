// Where every object of an opened PDF file lives; fetches objects by number
// and generation. Reads the chain of cross-reference sections from the one
// named after "startxref" back through /Prev (classic tables, cross-reference
// streams, and tables that name an additional stream with /XRefStm), takes
// objects out of object streams, and rebuilds itself by scanning the whole
// file when the file is damaged. Once the document has authenticated, it
// keeps the encryption state and decrypts what it fetches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/reader/EngineString.h"
#include "engine/reader/PdfObject.h"

namespace tv {

class ObjectParser;
class ObjectStreamContents;
class SourceStream;

enum CrossRefEntryKind : std::int32_t {
  kEntryFree = 0,
  kEntryInFile = 1,
  kEntryInObjectStream = 2,
};

struct CrossRefEntry {
  // In the file: the byte offset counted from the header; in an object
  // stream: that stream's object number; free: the next free number.
  // -1 marks an entry no section has set.
  std::int64_t offset = -1;
  // The generation; in an object stream, the index inside it.
  std::int32_t generation = 0;
  std::int32_t kind = kEntryFree;

  bool IsSet() const { return offset != -1 || kind != kEntryFree; }
};

// Every object stream parsed is kept, so that a walk over the pages or the
// objects parses each stream once, whatever the order of its objects; only
// when the kept streams pass kept_bytes (their Footprint()) do the ones used
// longest ago make room. A stream parsed again (after it made room, or
// because it is broken) adds its footprint to a total: past reparsed_bytes
// its objects are refused, with a report. That bounds the work of a hostile
// file whose fetches cycle through more decoded data than is kept.
inline constexpr std::int64_t kKeptObjectStreamBytes = std::int64_t{256} << 20;
inline constexpr std::int64_t kMaxReparsedObjectStreamBytes = std::int64_t{1} << 30;
// A small object (not a stream) is kept parsed once it has been fetched
// kKeepAfterFetches times (a resource dictionary that every page names,
// say: each page would hold a copy of its own otherwise), while the texts
// of the objects kept this way stay within repeated_object_bytes.
inline constexpr std::int32_t kKeepAfterFetches = 3;
inline constexpr std::int64_t kKeptRepeatedObjectBytes = std::int64_t{1} << 20;

struct ObjectStreamLimits {
  std::int64_t kept_bytes = kKeptObjectStreamBytes;
  std::int64_t reparsed_bytes = kMaxReparsedObjectStreamBytes;
  std::int64_t repeated_object_bytes = kKeptRepeatedObjectBytes;
};

class CrossRefTable {
 public:
  // Error code of a table that could not be built.
  static constexpr int kDocErrDamaged = 3;
  // No object number reaches this bound: cross-reference entries above it
  // are refused, so a tiny hostile file cannot make the table allocate for
  // billions of entries.
  static constexpr std::int32_t kMaxEntries = 8388607;
  // Longest /Prev chain followed; a longer one fails the table (it can only
  // be hostile: every section is parsed once more).
  static constexpr std::int32_t kMaxSections = 1024;
  // How many object streams may be parsed inside one another (an object
  // stream's /Length or /N may live in another object stream).
  static constexpr std::int32_t kMaxObjectStreamNesting = 8;
  // Fetches one fetch may make on its behalf (a stream's indirect /Length,
  // an object stream): an object holding many streams whose lengths lead
  // back to itself would otherwise parse without end.
  static constexpr std::int32_t kMaxNestedFetches = 64;
  // An object (not a stream) whose text in the file or in its object stream
  // is at least this long is kept once parsed: every fetch parses again
  // otherwise, and many references to one large object (a Resources
  // dictionary shared by every page, say) would cost their number times its
  // size. Smaller objects stay cheap to parse; the kept ones are at most the
  // size of the file and of its decoded object streams.
  static constexpr std::int64_t kKeptObjectBytes = 4096;
  // A trailer dictionary found by the rebuild scan is read from at most
  // this many bytes.
  static constexpr std::int64_t kMaxTrailerBytes = 1 << 20;
  // Bytes at the end of the file searched for "startxref".
  static constexpr std::int64_t kStartXrefWindow = 1024;
  // Bytes read at a row's offset to find its object's header in the plain
  // form "12 0 obj"; any other form is left to the parser.
  static constexpr std::int32_t kRowHeaderBytes = 32;
  // The most bytes read at once while checking the rows.
  static constexpr std::int32_t kRowCheckBlockBytes = 16 * 1024;

  // An empty table (no file; every fetch gives null).
  CrossRefTable();
  // Builds the table over the document's file stream (not owned; it must
  // outlive the table), by reading its sections or, with reconstruct, by
  // scanning the whole file. Ok() and ErrorCode() tell the outcome.
  CrossRefTable(SourceStream* source, bool reconstruct, ObjectStreamLimits limits = {});
  ~CrossRefTable();
  CrossRefTable(const CrossRefTable&) = delete;
  CrossRefTable& operator=(const CrossRefTable&) = delete;

  bool Ok() const { return ok_; }
  int ErrorCode() const { return error_code_; }
  // Number of entries (object numbers 0..Size()-1 may be fetched).
  std::int32_t Size() const { return size_; }
  // Highest object number whose entry was set, -1 when none.
  std::int32_t Last() const { return last_; }
  // Entry of an object number; an unset entry outside 0..Size()-1.
  CrossRefEntry Entry(std::int32_t number) const;
  std::int32_t RootNumber() const { return root_number_; }
  std::int32_t RootGeneration() const { return root_generation_; }
  // The trailer dictionary (or the newest cross-reference stream's), bound
  // to this table; kind none when there is none.
  const PdfObject& Trailer() const { return trailer_; }
  // The number after "startxref" (0 when none was read).
  std::int64_t StartXrefOffset() const { return startxref_offset_; }
  // True when the section read last was a cross-reference stream, false when
  // it was a classic table or nothing was read. The /Prev chain is followed
  // from the newest section back, so this tells the oldest section's kind.
  bool LastSectionWasStream() const { return stream_flag_; }
  // True when any section read was a cross-reference stream, the one an
  // /XRefStm entry of a classic trailer names included: some objects are
  // then placed by a stream alone.
  bool ReadAStreamSection() const { return stream_read_; }
  // True when the table was rebuilt by scanning the file: offsets are then
  // those the scan found, not the file's own sections.
  bool WasReconstructed() const { return reconstructed_; }
  // True when the newest trailer dictionary ran into the end of the file
  // without closing: bytes appended to the file would be read as part of it.
  bool NewestTrailerUnclosed() const { return newest_trailer_unclosed_; }
  // True when an object read from the file so far ran into the end of the
  // file without closing (a string or dictionary left open, a stream whose
  // /Length reaches past the end): bytes appended to the file would be read
  // as part of it.
  bool ObjectRanIntoFileEnd() const { return object_ran_into_file_end_; }
  // Whether the object the rows place last in the file runs into the end
  // of the file: read whole the first time this is asked, so that one no
  // reader of the document's structures fetches (a content stream whose
  // /Length reaches past the end of the file) is told before an update is
  // appended to it.
  bool LastObjectRunsIntoFileEnd() const;
  // False when the file's own cross-reference data does not place its
  // objects as this table reads them: a row that puts an object in the file
  // finds another object's header there (or none), an object the rows do
  // not list was found by scanning, or the newest trailer's /Size is not
  // above every object number in use. Other readers rebuild such a table
  // each in their own way. The row a cross-reference stream gives itself
  // is left out: readers find such a stream by its offset, never through
  // that row, and some writers put it at another object's offset. Every
  // other row is checked once, the file read in order of offset; a rebuilt
  // table matches by what it is.
  bool RowsMatchFile() const;
  // Where the "%PDF-" header starts in the file: every offset of the table
  // counts from there.
  std::int64_t HeaderOffset() const { return start_; }

  // The object, or null when there is no such object. depth is the nesting
  // depth of the caller's parse, handed on so that chains of indirect
  // objects stay bounded.
  PdfObject Fetch(std::int32_t number, std::int32_t generation, std::int32_t depth) const;
  // Whether Fetch would give a stream, told from the object's dictionary
  // and the keyword after it without making the stream: a dictionary
  // followed by "stream" with a /Length that is a number is one; any other
  // such object is fetched whole to tell.
  bool ReadsAsStream(std::int32_t number, std::int32_t generation) const;
  // Fetches made so far: what reading the document's structures cost in
  // objects, which stays in proportion to the objects they hold.
  std::int64_t FetchCount() const { return fetch_count_; }

  // Where the first "endstream" at or after position stands (on a line of
  // its own or not); false when there is none. A rebuilt table recorded
  // them when it scanned the file; any other table scans the file for them
  // once, the first time it is asked.
  bool FindStreamEnd(std::int64_t position, std::int64_t& stream_end) const;

  // Keeps the encryption state the security handler computed; from then on
  // strings and streams of fetched objects are decrypted. When metadata is
  // not encrypted, streams of /Type /Metadata are read as stored. algorithm
  // is that of streams; strings use string_algorithm when it is given (the
  // document has crypt filters of its own for each). Either may be
  // kCryptNone: those objects are stored as they are.
  void StoreEncryption(std::int32_t permissions, bool owner_authenticated, const std::uint8_t* key,
                       std::int32_t key_length, std::int32_t version, int algorithm,
                       const EngineString& owner_entry, const EngineString& user_entry,
                       const EngineString& file_id, bool encrypt_metadata = true,
                       std::optional<int> string_algorithm = std::nullopt);
  bool IsEncrypted() const { return encrypted_; }
  std::int32_t Permissions() const { return permissions_; }
  bool IsOwnerAuthenticated() const { return owner_authenticated_; }
  // Copies the key (buffer of at least 32 bytes) and its length; false and
  // nothing copied when there is no key.
  bool GetFileKey(std::uint8_t* buffer, std::int32_t& length) const;
  std::int32_t EncryptionVersion() const { return version_; }
  // The algorithm of streams, and of strings; they differ only when the
  // document names a crypt filter for each (kCryptNone: not encrypted).
  int EncryptionAlgorithm() const { return algorithm_; }
  int StringEncryptionAlgorithm() const { return string_algorithm_; }
  // Copies of the O and U entries and of the first file identifier; null
  // until the encryption was stored.
  const EngineString* OwnerEntry() const { return owner_entry_.get(); }
  const EngineString* UserEntry() const { return user_entry_.get(); }
  const EngineString* FileId() const { return file_id_.get(); }

 private:
  // Whether start_ + offset is a position in a file (not negative, and no
  // overflow: offsets come from the file).
  bool IsFileOffset(std::int64_t offset) const {
    return offset >= 0 && offset <= std::numeric_limits<std::int64_t>::max() - start_;
  }
  bool FindStartXref();
  bool ReadSection(std::int64_t& pos, bool inside_xref_stm);
  bool ReadTable(class ObjectParser& parser, std::int64_t& pos, std::int64_t section,
                 bool inside_xref_stm);
  // Stores the rows of a classic table (at table_start, "xref" first) whose
  // every subsection and row has the usual layout, and gives the position
  // of its "trailer" keyword; -1, with nothing stored, for any other table.
  std::int64_t ReadRegularTable(std::int64_t table_start);
  // The "trailer" keyword, then its dictionary.
  bool ReadTrailer(ObjectParser& parser, std::int64_t& pos, std::int64_t section,
                   bool inside_xref_stm);
  bool ReadTrailerDict(ObjectParser& parser, std::int64_t& pos, std::int64_t section,
                       bool inside_xref_stm);
  bool ReadStreamSection(const PdfObject& stream, std::int64_t& pos);
  bool ReadStreamRows(DataStream& data, const std::array<std::int32_t, 3>& widths,
                      std::int64_t first, std::int64_t count);
  bool Reconstruct();
  // Reads the whole file once: every object header, at the start of a line
  // or right after the "endobj" before it, goes to on_header (number,
  // generation, position of its line or of the header, and whether its
  // object ended before the end of the file), the position of every
  // "endstream" to stream_ends_, and with trailers, the position right
  // after every "trailer" keyword that begins a line to them.
  using HeaderFound = std::function<void(std::int32_t number, std::int32_t generation,
                                         std::int64_t pos, bool whole)>;
  void ScanFile(const HeaderFound& on_header, std::vector<std::int64_t>* trailers) const;
  void RecordObjectHeader(std::int32_t number, std::int32_t generation, std::int64_t pos,
                          bool whole);
  // The scan a table that was not rebuilt makes when first it needs it: for
  // a stream whose end its /Length does not give, or an object whose entry
  // names another object.
  void ScanOnce() const;
  // Where the scan found the header of object number (the later one of
  // equal generations); unset when it found none, and always for a table
  // that was rebuilt (its entries are the scan).
  CrossRefEntry ScannedEntry(std::int32_t number) const;
  // Makes room for entry number (at most kMaxEntries - 1); false when the
  // number is out of bounds.
  bool GrowTo(std::int64_t count);
  // Sets an unset entry; a set one (by a newer section) keeps its value.
  void SetIfUnset(std::int32_t number, const CrossRefEntry& entry);
  PdfObject FetchEntry(std::int32_t number, std::int32_t generation, std::int32_t depth) const;
  // An object no section lists: where the scan found its header, if it did.
  PdfObject FetchUnlisted(std::int32_t number, std::int32_t generation, std::int32_t depth) const;
  bool SizeCoversObjectsInUse() const;
  bool EveryRowHoldsItsObject() const;
  // Whether the parser reads the header of (number, generation) at offset.
  bool ParserFindsHeader(std::int32_t number, std::int32_t generation, std::int64_t offset) const;
  // A parser over the file from position (the spare one when it can
  // start there) with where its stream was opened, and giving it back once
  // the fetch is done.
  std::unique_ptr<ObjectParser> FileParserAt(std::int64_t position,
                                             std::int64_t& opened_at) const;
  void KeepSpareParser(std::unique_ptr<ObjectParser> parser, std::int64_t opened_at) const;
  // Parses object (number, generation) at offset into object; false, with
  // object null, when no header of that object stands there.
  bool ParseInFile(std::int32_t number, std::int32_t generation, std::int64_t offset,
                   std::int32_t depth, PdfObject& object) const;
  PdfObject FetchFromObjectStream(std::int32_t number, const CrossRefEntry& entry) const;
  PdfObject TakeFromObjectStream(const ObjectStreamContents& contents, std::int32_t number,
                                 std::int32_t index) const;
  // Keeps a whole object just parsed (not a stream) whose text spans
  // text_bytes when it is large or has been fetched often enough; a
  // negative size (the end not known) counts as large.
  void KeepIfWorth(std::int32_t number, const PdfObject& object, std::int64_t text_bytes) const;
  // The kept contents of object stream number (now the most recently used),
  // or null.
  const ObjectStreamContents* KeptObjectStream(std::int32_t number) const;
  void KeepObjectStream(std::unique_ptr<ObjectStreamContents> contents) const;
  void ForgetObjectStreams() const;

  SourceStream* source_ = nullptr;
  std::int64_t start_ = 0;
  std::vector<CrossRefEntry> entries_;
  std::int32_t size_ = 0;
  std::int32_t last_ = -1;
  std::int32_t root_number_ = 0;
  std::int32_t root_generation_ = 0;
  bool ok_ = true;
  int error_code_ = 0;
  PdfObject trailer_;
  std::int64_t startxref_offset_ = 0;
  // Positions of the "endstream" keywords, in file order: recorded by a
  // rebuild, or by the scan made once when a stream needs its end found.
  mutable std::vector<std::int64_t> stream_ends_;
  mutable bool scanned_ = false;
  // The object headers that scan found (a table not rebuilt), by number;
  // bounded by kMaxEntries as the rebuilt entries are.
  mutable std::vector<CrossRefEntry> scanned_entries_;
  bool stream_flag_ = false;
  bool reconstructed_ = false;
  bool newest_trailer_unclosed_ = false;
  mutable bool object_ran_into_file_end_ = false;
  // Set when a row was found not to hold its object, or an object no row
  // lists was found; and whether every row was checked.
  mutable bool rows_misplaced_ = false;
  mutable bool rows_checked_ = false;
  // The numbers of the cross-reference streams read whose entry is the row
  // each gives itself (no newer section, nor its own table, listed it).
  std::vector<std::int32_t> streams_listing_themselves_;
  // Whether any section read was a cross-reference stream.
  bool stream_read_ = false;
  // Whether the object placed last in the file was read for
  // LastObjectRunsIntoFileEnd, and what that found.
  mutable bool last_object_read_ = false;
  mutable bool last_object_runs_into_end_ = false;
  // Section offsets read so far: a /Prev or /XRefStm naming one of them
  // again ends the chain instead of looping.
  std::vector<std::int64_t> sections_read_;

  // The parsed object streams kept, the most recently used at the back,
  // found by number, and their footprint; the streams parsed at least once
  // and the footprint of those parsed again; the streams being parsed right
  // now (an object stream that needs itself is refused).
  ObjectStreamLimits object_stream_limits_;
  using KeptStreams = std::list<std::unique_ptr<ObjectStreamContents>>;
  mutable KeptStreams kept_streams_;
  mutable std::unordered_map<std::int32_t, KeptStreams::iterator> kept_stream_index_;
  mutable std::int64_t kept_stream_bytes_ = 0;
  mutable std::unordered_set<std::int32_t> parsed_streams_;
  mutable std::int64_t reparsed_stream_bytes_ = 0;
  mutable std::vector<std::int32_t> object_streams_in_progress_;
  // The objects kept parsed (large ones, and small ones fetched often), by
  // object number; how often each small object was fetched (up to
  // kKeepAfterFetches), and the text bytes of the small ones kept.
  mutable std::unordered_map<std::int32_t, PdfObject> kept_objects_;
  mutable std::vector<std::uint8_t> fetch_counts_;
  mutable std::int64_t kept_repeated_bytes_ = 0;
  // Fetches running inside one another, and how many the outermost one
  // has made so far.
  mutable std::int32_t fetch_nesting_ = 0;
  mutable std::int32_t nested_fetches_ = 0;
  mutable std::int64_t fetch_count_ = 0;
  // The parser of the last object read in the file, kept for the next one:
  // building a stream, lexer and parser for every fetch costs more than
  // parsing a page's dictionary. A fetch inside a fetch builds its own.
  // Its stream was opened at spare_parser_start_; it restarts at that
  // position or after it (a stream over memory cannot go back before it).
  mutable std::unique_ptr<ObjectParser> spare_parser_;
  mutable std::int64_t spare_parser_start_ = 0;

  bool encrypted_ = false;
  std::int32_t permissions_ = 0xFFFC;
  bool owner_authenticated_ = false;
  std::array<std::uint8_t, 32> file_key_{};
  std::int32_t key_length_ = 0;
  std::int32_t version_ = 0;
  int algorithm_ = 0;
  int string_algorithm_ = 0;
  bool encrypt_metadata_ = true;
  // The Encrypt dictionary's reference: it is never decrypted when fetched.
  std::int32_t encrypt_number_ = -1;
  std::int32_t encrypt_generation_ = 0;
  std::unique_ptr<EngineString> owner_entry_;
  std::unique_ptr<EngineString> user_entry_;
  std::unique_ptr<EngineString> file_id_;
};

}  // namespace tv
