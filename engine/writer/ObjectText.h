// The text of an existing object as the writer edits it: the text and the
// reader's reading of it (PdfTextReading), kept in step. Each entry is
// found from the one reading made of the text; an edit moves what follows
// it, and entries inserted whole are read and taken into the reading, so
// that an object is walked once however many edits it takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/reader/PdfTextReading.h"

namespace tv {

class EditedText {
 public:
  using Index = PdfTextReading::Index;
  static constexpr Index kNone = PdfTextReading::kNone;

  EditedText() = default;
  // Reads the text: an object's when it begins with an object's header,
  // else the value it holds.
  explicit EditedText(std::string text);
  EditedText(std::string text, PdfTextReading reading)
      : text_(std::move(text)), reading_(std::move(reading)) {}
  // The text of one value of another, with its part of that one's reading.
  static EditedText OfValue(const EditedText& whole, Index value);

  const std::string& Text() const { return text_; }
  const PdfTextReading& Reading() const { return reading_; }
  const PdfTextReading::Value& operator[](Index value) const { return reading_[value]; }

  // The text's dictionary: the object's value, or the value the text
  // holds, when that is a dictionary; kNone otherwise.
  Index Dictionary() const;
  // The entry `key` (without its "/") of dictionary `dict`: its value;
  // kNone without one.
  Index Find(Index dict, std::string_view key) const { return reading_.Find(dict, key); }
  // The same where a null value counts as none, as the reader takes it.
  Index FindNonNull(Index dict, std::string_view key) const {
    return reading_.FindNonNull(dict, key);
  }
  // The bytes of a value as the text holds them.
  std::string_view ValueText(Index value) const;
  // The bytes of a container's contents, between its brackets.
  std::string_view InnerText(Index container) const;

  // The value's bytes replaced by `with`; what the value held is no longer
  // found (the value itself stays where it is, with its new length).
  void Replace(Index value, std::string_view with);
  // The bytes [from, to) taken out, with the values among them; both stand
  // between tokens. A blank stays in their place where the tokens on
  // either side would otherwise run together.
  void Erase(std::size_t from, std::size_t to);
  // `entries` (" /Key value ..." as a dictionary's entries are written)
  // inserted into dictionary `dict` at `at`, between its entries: read and
  // taken into the reading, so that they are found as the others are.
  void InsertEntries(Index dict, std::size_t at, std::string_view entries);
  // The same with the entries already read, wrapped as a dictionary of
  // their own ("<<" + entries + ">>").
  void InsertEntries(Index dict, std::size_t at, std::string_view entries,
                     const PdfTextReading& wrapped);
  // Bytes inserted at `at` that need not be found (the reading only moves
  // past them): between two tokens of a dictionary or array.
  void InsertOpaque(std::size_t at, std::string_view bytes);

  std::string Take() && { return std::move(text_); }

 private:
  std::string text_;
  PdfTextReading reading_;
};

// Runs an edit of an EditedText over a plain string, for callers that hold
// the text as one: the string takes the edited text back.
template <typename Edit>
auto EditAsText(std::string& text, Edit&& edit) {
  EditedText edited(std::move(text));
  if constexpr (std::is_void_v<std::invoke_result_t<Edit&, EditedText&>>) {
    edit(edited);
    text = std::move(edited).Take();
  } else {
    auto result = edit(edited);
    text = std::move(edited).Take();
    return result;
  }
}

// The object number of a reference value; 0 for any other value, or for a
// number no table could hold.
std::int32_t ReferencedNumber(const PdfTextReading::Value& value);

// The object numbers the references in a text name, in the order of the
// text, as the reader reads them.
std::vector<std::int64_t> pdfw_text_reference_numbers(std::string_view text);

}  // namespace tv
