// A cursor over PDF object text held in memory: it steps over white space,
// comments, names, numbers, strings, references and whole values, and says
// where each ends. It reads no objects; the writer uses it to find and edit
// entries in the text of existing objects, where the reader's object model
// is not at hand or would change what is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tv {

class PdfTextCursor {
 public:
  // Deepest nesting of dictionaries and arrays SkipValue walks into.
  static constexpr int kMaxValueDepth = 64;

  explicit PdfTextCursor(std::string_view text, std::size_t pos = 0)
      : text_(text), pos_(pos < text.size() ? pos : text.size()) {}

  std::string_view Text() const { return text_; }
  std::size_t Pos() const { return pos_; }
  void MoveTo(std::size_t pos) { pos_ = pos < text_.size() ? pos : text_.size(); }
  void Advance(std::size_t count = 1) { MoveTo(pos_ + count); }
  bool AtEnd() const { return pos_ >= text_.size(); }
  // The byte `ahead` bytes past the cursor (0..255), -1 past the end.
  int Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? static_cast<unsigned char>(text_[pos_ + ahead]) : -1;
  }
  // Compared byte by byte: the words are a bracket or two, looked for at
  // nearly every byte of a text.
  bool LooksAt(std::string_view word) const {
    if (text_.size() - pos_ < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
      if (text_[pos_ + i] != word[i]) return false;
    }
    return true;
  }

  // White space only (NUL and form feed included).
  void SkipWhiteSpace();
  // White space and comments.
  void SkipBlanks();
  // At "%": up to the line end, which is left for the white space.
  void SkipComment();
  // The bytes of a name, number or keyword: up to white space or a delimiter.
  void SkipRegular();

  // Each of these starts on the opening byte and stops just past the
  // closing one. False when the text ends first; the cursor is then at
  // the end.
  // "(" ... ")" with nested pairs and backslash escapes.
  bool SkipLiteralString();
  // "<" ... ">"; whatever lies between is taken as the string's.
  bool SkipHexString();

  // A string read in pieces, as from a file read block by block: where one
  // piece of text ends inside the string, the next piece continues it with
  // the same progress. Both stop just past the closing byte, or at the end
  // of the piece (false).
  struct StringProgress {
    int depth = 0;         // parentheses of a literal string still open
    bool escaped = false;  // the last piece ended on a backslash
  };
  // From the opening "(" (progress fresh) or a piece's start.
  bool ContinueLiteralString(StringProgress& progress);
  // Past the opening "<" (at a piece's start, or just after the "<").
  bool ContinueHexString();
  // "<<" ... ">>" or "[" ... "]": only brackets of the opening kind are
  // counted, strings and comments are stepped over whole. A mismatched
  // bracket of the other kind does not end the value.
  bool SkipBracketed();

  // At "/": the name's bytes as written, without the "/".
  std::string_view NameText();
  // The same with its "#XX" escapes resolved; a "#" without two hex digits
  // stays as written.
  std::string Name();

  // An indirect reference "n g R" at the cursor (n from 1, no sign): moves
  // past its "R" and answers true; otherwise the cursor stays.
  bool SkipReference();

  // One value (a dictionary or array with all it holds, a string, a name,
  // a number or keyword), blanks before it skipped. False at the end of the
  // text, at a closing or otherwise stray delimiter where a value should
  // start, or nested deeper than `maxDepth`. A reference is three values.
  bool SkipValue(int maxDepth = kMaxValueDepth);

  // Where the value at the cursor ends, the cursor left where it was: a
  // bracketed value to its match, a string to its close, a reference past
  // its "R", anything else to the end of its bytes (at least one byte).
  // npos when a bracketed value or a string is not closed.
  std::size_t ValueEnd() const;

 private:
  bool SkipValueAt(int depth, int maxDepth);

  std::string_view text_;
  std::size_t pos_;
};

// One entry of a dictionary's text: where its key's "/" stands, and where
// its value begins and ends (begin == end for a key the dictionary's ">>"
// follows at once; end is npos for a value that cannot be read to its end:
// a string or bracket that does not close, a stray delimiter, nesting too
// deep).
struct PdfTextEntry {
  std::size_t key = 0;
  std::size_t value = 0;
  std::size_t end = 0;
};

// The entries of a dictionary's text, walked key by key as the reader
// parses them: a key is a name, its value is stepped over whole (a
// dictionary or array with all it holds, a string, a reference "n g R",
// or one token), and a name among the values is never taken for a key.
// Strings are values like any other whatever they hold, comments are
// white space. Where a key should stand, anything but a name is stepped
// over alone, one token, as the reader does.
class PdfTextDictionary {
 public:
  // The dictionary whose "<<" stands at `open`; values nest at most
  // `maxDepth` deep.
  PdfTextDictionary(std::string_view text, std::size_t open,
                    int maxDepth = PdfTextCursor::kMaxValueDepth);

  // The next entry, and its key's name with its "#XX" escapes resolved
  // when `name` is given. Nothing at the dictionary's end (Closed() then
  // tells) and where the text ends first. An entry whose value cannot be
  // read is the last: the rest cannot be read as the dictionary's entries.
  std::optional<PdfTextEntry> Next(std::string* name = nullptr);
  // The first entry whose key is the name `key` (without its "/"),
  // compared byte for byte with the key's escapes resolved, as the reader
  // compares names: "/xobject" is not "/XObject", "/X#4Fbject" is.
  // Nothing when the dictionary has no such key.
  std::optional<PdfTextEntry> Find(std::string_view key);
  // Walks the entries left; whether the walk reached the dictionary's ">>".
  bool ReadToEnd();
  // Whether the walk reached the dictionary's own ">>"; the cursor then
  // stands just past it.
  bool Closed() const { return closed_; }
  std::size_t Pos() const { return cursor_.Pos(); }

 private:
  // Where a key should stand: a token that is no name, stepped over.
  void SkipStrayToken();
  // Next, with the key's name as written (its escapes unresolved).
  std::optional<PdfTextEntry> NextWritten(std::string_view& written);

  PdfTextCursor cursor_;
  int maxDepth_;
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace tv
