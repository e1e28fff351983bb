// A cursor over PDF text held in memory, read piece by piece as a file is
// read block by block: it steps over white space, comments, the bytes of a
// name, number or keyword, and strings, a string going on from one piece
// into the next. The raw update's scan of cross-reference sections and
// trailers (which are no objects) reads through it; objects are read by the
// reader's own parser (PdfTextReading).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

class PdfTextCursor {
 public:
  // Deepest nesting of dictionaries and arrays a scan walks into.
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

  // White space only (NUL and form feed included).
  void SkipWhiteSpace();
  // At "%": up to the line end, which is left for the white space.
  void SkipComment();
  // The bytes of a name, number or keyword: up to white space or a delimiter.
  void SkipRegular();

  // A string read in pieces: where one piece of text ends inside the
  // string, the next piece continues it with the same progress. Both stop
  // just past the closing byte, or at the end of the piece (false).
  struct StringProgress {
    int depth = 0;         // parentheses of a literal string still open
    bool escaped = false;  // the last piece ended on a backslash
  };
  // From the opening "(" (progress fresh) or a piece's start.
  bool ContinueLiteralString(StringProgress& progress);
  // Past the opening "<" (at a piece's start, or just after the "<").
  bool ContinueHexString();

  // At "/": the name with its "#XX" escapes resolved; a "#" without two
  // hex digits stays as written.
  std::string Name();

 private:
  std::string_view text_;
  std::size_t pos_;
};

}  // namespace tv
