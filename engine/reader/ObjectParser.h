// Builds PdfObject values from the tokens of an ObjectLexer: arrays and
// dictionaries with their nesting, indirect references, stream objects whose
// data is located in place in the source, and decrypted strings and streams
// when a file key is given. Two tokens of look-ahead recognise "n g R" and a
// dictionary followed by "stream".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/reader/ObjectLexer.h"
#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable;

// Told where each value a parse reads stands in its input, in the order of
// the input: a container's opening, each dictionary key, each value that
// holds no other, and a container's end. Positions are those of the
// lexer's one stream (-1 where the input ended); the lexer must keep its
// tokens' starts (ObjectLexer::KeepTokenStarts) from before the parser is
// made.
class ParsedValueSink {
 public:
  // A dictionary or array opens with its "<<" or "[" at begin.
  virtual void Open(std::int64_t begin) = 0;
  // A dictionary's key, [begin, end); its value is told next, unless the
  // dictionary ends first.
  virtual void Key(std::int64_t begin, std::int64_t end, std::string_view name) = 0;
  // A value that holds no other (a reference is one), [begin, end);
  // `whole` unless the input ended inside it (a string that never closes).
  virtual void Scalar(std::int64_t begin, std::int64_t end, const PdfObject& value, bool whole) = 0;
  // The container opened last ends just before end; `closed` when its own
  // ">>" or "]" ended it (not the input's end, nor a stray token).
  virtual void Close(std::int64_t end, const PdfObject& value, bool closed) = 0;

 protected:
  ~ParsedValueSink() = default;
};

class ObjectParser {
 public:
  // Arrays and dictionaries nested deeper are not parsed: their "[" and "<<"
  // come back as commands. Bounds the recursion on hostile input.
  static constexpr std::int32_t kMaxNesting = 500;
  // Added to a stream's length when "endstream" does not follow its data
  // and none is found after it (a table finds it; without one, or when the
  // file has none, the data runs this much further).
  static constexpr std::int64_t kMissingEndstreamSlack = 5000;
  // A stream's /Length is read as far as this, longer than any file: past
  // it, as up to it, the data reach past the end of the file, and the
  // positions counted from the data's start keep within 64 bits.
  static constexpr std::int64_t kLongestLength = std::int64_t{1} << 62;

  // table may be null; allow_streams lets a dictionary followed by "stream"
  // become a stream object.
  ObjectParser(const CrossRefTable* table, std::unique_ptr<ObjectLexer> lexer, bool allow_streams);
  ObjectParser(const ObjectParser&) = delete;
  ObjectParser& operator=(const ObjectParser&) = delete;

  // One object. simple_only reads single tokens ("[" and "<<" as commands).
  // With a file key (null when the document is not encrypted) strings and
  // streams are decrypted with the key of object (number, generation).
  PdfObject GetObject(bool simple_only, const std::uint8_t* file_key, int algorithm,
                      std::int32_t key_length, std::int32_t number, std::int32_t generation,
                      std::int32_t depth);
  // The same without decryption.
  PdfObject GetObject(bool simple_only = false, std::int32_t depth = 0) {
    return GetObject(simple_only, nullptr, 0, 0, 0, 0, depth);
  }

  ObjectLexer& Lexer() { return *lexer_; }

  // Tells `sink` (null: nobody) where the values read from now on stand.
  void SetSink(ParsedValueSink* sink) { sink_ = sink; }
  // The token after the last value read, and where it begins (with the
  // lexer keeping its tokens' starts; -1 otherwise and at the end).
  const PdfObject& NextToken() const { return first_; }
  std::int64_t NextTokenStart() const { return first_at_.begin; }

  // True once an array or a dictionary ran into the end of the data before
  // it closed, or a stream's data ran past that end: its /Length, counted
  // from the data's start, reaches past it (an "endstream" before it or
  // not), or nothing ends the data before it. Whatever is appended to the
  // data would read as part of it.
  bool ReachedEndInsideObject() const { return reached_end_inside_; }

  // Starts over at position of the lexer's one stream, with the settings
  // of a new parser; false (nothing changed) when the lexer cannot.
  bool Restart(std::int64_t position);

  // With a file key, streams of /Type /Metadata are still read as stored
  // (a document may leave its metadata unencrypted).
  void SetPlainMetadata(bool plain) { plain_metadata_ = plain; }
  // With a file key, strings are decrypted with this algorithm instead of
  // the one given for streams (kCryptNone: strings are stored as they are).
  void SetStringAlgorithm(int algorithm) { string_algorithm_ = algorithm; }

 private:
  struct Key {
    const std::uint8_t* file_key;
    int algorithm;
    std::int32_t key_length;
    std::int32_t number;
    std::int32_t generation;
  };

  PdfObject ParseArray(const Key& key, std::int32_t depth);
  PdfObject ParseDict(const Key& key, std::int32_t depth);
  PdfObject MakeStreamObject(PdfObject dict, const Key& key, std::int32_t depth);
  // Moves the look-ahead to position; true, past it, when the next token
  // there is "endstream".
  bool EndstreamAt(DataStream& source, std::int64_t position);
  // Where the data starting at data_start ends, from the table's "endstream"
  // keywords: right before the first one, less the end of line (LF, CR or
  // CR LF) that stands directly before it; blanks before it on its line are
  // data. The look-ahead is left past "endstream". False without a table or
  // without such a keyword.
  bool FindDataEnd(DataStream& source, std::int64_t data_start, std::int64_t& data_end);
  PdfObject DecryptString(const PdfObject& string, const Key& key);
  // Reads the lexer's next token into the look-ahead's second place.
  // Inline: the parser reads every token through it.
  void ReadSecond() {
    lexer_->NextToken(second_);
    if (placed_) second_at_ = {lexer_->TokenStart(), lexer_->Position(), lexer_->TokenCut()};
  }
  // Fills the look-ahead with the lexer's next two tokens.
  void ReadLookAhead();
  void Advance();
  void Report(std::string_view message) const;

  const CrossRefTable* table_;
  std::unique_ptr<ObjectLexer> lexer_;
  bool allow_streams_;
  PdfObject first_;
  PdfObject second_;
  // Where the look-ahead's tokens stand, and where the last token advanced
  // past ended: kept only when the lexer keeps its tokens' starts.
  struct TokenPlace {
    std::int64_t begin = -1;
    std::int64_t end = -1;
    bool cut = false;  // the input ended inside the token
  };
  bool placed_ = false;
  TokenPlace first_at_;
  TokenPlace second_at_;
  std::int64_t passed_end_ = -1;
  ParsedValueSink* sink_ = nullptr;
  std::int32_t inline_image_countdown_ = 0;
  bool plain_metadata_ = false;
  bool reached_end_inside_ = false;
  std::optional<int> string_algorithm_;
};

}  // namespace tv
