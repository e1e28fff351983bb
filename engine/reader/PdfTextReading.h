// The text of an existing object, or of one value, read by the reader's own
// parser over the text in memory: every value it holds, as the reader reads
// it, with where it stands in the text. The writer finds and edits the
// entries of existing objects through it, so that it never reads their
// bytes otherwise than the reader does: a comment is white space wherever
// it stands (inside a reference, after "obj", between an array's items), a
// reference is "n g R" as the parser takes it (leading zeros and signs
// included), keywords are whole tokens, a string holds whatever bytes it
// holds, a key is a name compared with its escapes resolved, the first of
// two equal keys wins, and values nest as deep as the parser nests them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reader/PdfObject.h"

namespace tv {

class PdfTextReading {
 public:
  using Index = std::int32_t;
  static constexpr Index kNone = -1;
  static constexpr std::size_t kNowhere = std::string_view::npos;

  // One value of the text: the root value, an entry of a dictionary or an
  // element of an array, laid out in the order of the text, each container
  // before all it holds.
  struct Value {
    PdfObject object;               // as the parser made it (strings as stored)
    std::size_t begin = 0;          // its first byte; kNowhere once edited away
    std::size_t end = 0;            // just past its last
    std::size_t key = kNowhere;     // a dictionary entry's key: where its "/" stands
    std::size_t keyEnd = kNowhere;  // just past the key's last byte
    std::string name;               // that key's name, escapes resolved
    Index parent = kNone;
    Index after = 0;  // the first value past this one and all it holds
    // A dictionary or array whose own ">>" or "]" ended it, a string the
    // text did not end inside; other values are always closed. One left
    // open runs into what follows it.
    bool closed = true;
  };

  // What stands after an object's value.
  enum class Follower { kNothing, kEndobj, kStream, kOther };

  PdfTextReading() = default;

  // The value at `pos`, blanks and comments before it skipped.
  static PdfTextReading OfValue(std::string_view text, std::size_t pos = 0);
  // An object's text: its header "n g obj", its value and what follows it.
  // A text without that header reads as no value.
  static PdfTextReading OfObject(std::string_view text);
  // OfObject for a text that begins with an object's header, OfValue for
  // any other.
  static PdfTextReading Of(std::string_view text);

  bool Empty() const { return values_.empty(); }
  // The value read (an object's own value); kNone when there is none.
  Index Root() const { return values_.empty() ? kNone : 0; }
  const Value& operator[](Index index) const { return values_[static_cast<std::size_t>(index)]; }
  Index Count() const { return static_cast<Index>(values_.size()); }

  // The values a dictionary or array holds, in order: the first, and the
  // one after `value`; kNone past the last.
  Index FirstIn(Index container) const;
  Index NextIn(Index container, Index value) const;
  // The value of a dictionary's first entry whose key is `key` (without
  // its "/"), compared byte for byte; kNone when there is none or `dict`
  // is no dictionary.
  Index Find(Index dict, std::string_view key) const;
  // The same where a null value counts as no entry, as the reader takes
  // it.
  Index FindNonNull(Index dict, std::string_view key) const;

  // Whether the value and every dictionary, array and string in it closed:
  // read whole, it takes in nothing that follows it.
  bool ReadsWhole(Index value) const;
  // Where a dictionary that closed has its closing ">>"; kNowhere for any
  // other value.
  std::size_t DictionaryClose(Index dict) const;
  // Just past a dictionary's "<<"; kNowhere for any other value.
  std::size_t DictionaryOpenEnd(Index dict) const;

  // The object's header, when the text was read as an object.
  bool HasHeader() const { return hasHeader_; }
  std::int64_t ObjectNumber() const { return number_; }
  std::int64_t ObjectGeneration() const { return generation_; }
  // What follows the object's value, and where that token begins.
  Follower After() const { return follower_; }
  std::size_t FollowerAt() const { return followerAt_; }

  // ---- keeping a reading in step with an edited text ----

  // Every position follows an edit of the text: `removed` bytes at `at`
  // replaced by `inserted` bytes. Values inside the bytes replaced are
  // taken out; the value replaced whole keeps its place with its new
  // length (what it held is taken out), and a value the edit lies inside
  // grows or shrinks by the difference.
  void Shift(std::size_t at, std::size_t removed, std::size_t inserted);
  // The value with all it holds as a reading of its own text, positions
  // counted from the value's first byte.
  PdfTextReading Extract(Index value) const;
  // Takes in entries inserted into dictionary `dict` at `at` (after a
  // Shift made room for them): `entries` reads them wrapped as a
  // dictionary of their own, whose first entry's text begins at
  // `entriesBegin` in its text and at `at` in this one.
  void Graft(Index dict, std::size_t at, const PdfTextReading& entries, std::size_t entriesBegin);

 private:
  class Builder;
  friend class Builder;

  // The first value, from `from` on, among those the container holds,
  // that no edit took out; kNone when there is none.
  Index Present(Index container, Index from) const;

  std::vector<Value> values_;
  bool hasHeader_ = false;
  std::int64_t number_ = 0;
  std::int64_t generation_ = 0;
  Follower follower_ = Follower::kNothing;
  std::size_t followerAt_ = kNowhere;
};

}  // namespace tv
