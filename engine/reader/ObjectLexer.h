// Cuts PDF object syntax into tokens, from one stream or from an array of
// streams read one after another as if they were one (a page whose content
// is split over several streams). Errors are reported and never stop the
// scan: the lexer always returns a token.
#pragma once

#include <array>
#include <cstdint>

#include "engine/reader/CharClasses.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {

class CrossRefTable;
class PdfArray;

class ObjectLexer {
 public:
  // Longest keyword kept; a longer one is cut (and reported).
  static constexpr std::int32_t kMaxCommandLength = 127;

  // Over one stream, which the lexer takes over.
  ObjectLexer(const CrossRefTable* table, StreamPtr stream);
  // Over a stream object (the lexer keeps a copy) or an array of streams
  // (used in place: the caller keeps it alive for the lexer's life).
  ObjectLexer(const CrossRefTable* table, const PdfObject& object);
  ~ObjectLexer();
  ObjectLexer(const ObjectLexer&) = delete;
  ObjectLexer& operator=(const ObjectLexer&) = delete;

  // Next byte of the concatenated input, -1 at the end of the last stream.
  int GetChar() {
    if (!current_.IsStream()) return -1;
    const int byte = current_.GetStream()->GetCharBuffered();
    return byte >= 0 ? byte : GetCharFromNextStream();
  }
  // Next byte of the current stream without consuming it; -1 at its end
  // (it does not look into the next stream).
  int PeekChar() { return current_.IsStream() ? current_.GetStream()->PeekCharBuffered() : -1; }
  PdfObject GetToken() {
    PdfObject token;
    NextToken(token);
    return token;
  }
  // The same into token, in place of what it held: the parser reads every
  // token into its look-ahead so. Inline, down to the reading of a token
  // that lies whole in the buffer.
  void NextToken(PdfObject& token) {
    if (!(keep_starts_ ? TokenInBuffer<true>(token) : TokenInBuffer<false>(token))) {
      ReadTokenInto(token);
    }
  }
  // Consumes bytes up to and including the next LF, CR or CR LF.
  void SkipLine();
  // What follows the keyword "stream" before its data: blanks, then LF, CR
  // or CR LF. Data that starts on the keyword's own line (after blanks or
  // right after the keyword) is left in place.
  void SkipStreamKeywordEnd();
  // A lexer over one stream goes on from position in that stream, as a new
  // lexer over a range starting there would; false (nothing changed) for a
  // lexer over an array of streams.
  bool Restart(std::int64_t position);

  // From now on the lexer keeps where each token begins (TokenStart): a
  // lexer over one stream of text in memory whose values the caller
  // locates. A lexer that does not keep them spends nothing on it.
  void KeepTokenStarts() { keep_starts_ = true; }
  bool KeepsTokenStarts() const { return keep_starts_; }
  // Where the token last returned began in the current stream; -1 for the
  // end of the input, or when starts are not kept.
  std::int64_t TokenStart() const { return token_start_; }
  // Whether the input ended inside that token (a string that never
  // closes), with the starts kept.
  bool TokenCut() const { return token_cut_; }

  // The stream being read; null when the input is exhausted.
  DataStream* CurrentStream() const;
  // The same as the stream object that holds it (kind none when exhausted).
  const PdfObject& CurrentStreamObject() const { return current_; }
  // Byte position in the current stream, or -1 when there is none.
  std::int64_t Position() const;

 private:
  // GetChar once the current stream has ended: the first byte of the
  // streams after it.
  int GetCharFromNextStream();
  void OpenStream(std::int32_t index);
  void StartStream();
  // The next token when it lies whole in the current stream's buffer (the
  // common case), cut there in place; false when the byte-wise reading must
  // take it (white space before it may have been consumed).
  // Instantiated twice, so that a lexer that does not keep its tokens'
  // starts (the reader's) spends nothing on them.
  template <bool kKeepStarts>
  bool TokenInBuffer(PdfObject& token);
  // A token read byte by byte, white space and comments before it.
  PdfObject ReadToken();
  // The same into token, with no start kept for it.
  void ReadTokenInto(PdfObject& token);
  PdfObject ReadLiteralString();
  PdfObject ReadHexString();
  PdfObject ReadName();
  PdfObject ReadNumber(int first);
  PdfObject ReadKeyword(int first);
  // true, false and null, or a command.
  static PdfObject KeywordObject(std::string_view keyword);
  void Report(int category, std::string_view message) const;

  // The array of streams read in place, or null when the lexer reads the
  // one stream it holds in only_ (for its whole life, as the array would).
  PdfArray* streams_ = nullptr;
  PdfObject only_;
  std::int32_t index_ = 0;
  PdfObject current_;
  bool keep_starts_ = false;
  std::int64_t token_start_ = -1;
  bool token_cut_ = false;
};

}  // namespace tv
