#include "engine/writer/ObjectText.h"

#include <limits>

#include "engine/reader/CharClasses.h"

namespace tv {

namespace {

// Whether a value of the reading, a dictionary or a string, ends with the
// ">" just before `at`: one that ends none is a stray ">".
bool ValueEndsAt(const PdfTextReading& reading, std::size_t at) {
  for (PdfTextReading::Index i = 0; i < reading.Count(); ++i) {
    const PdfTextReading::Value& value = reading[i];
    if (value.begin != PdfTextReading::kNowhere && value.end == at && value.closed &&
        (value.object.IsDict() || value.object.IsString())) {
      return true;
    }
  }
  return false;
}

// Whether taking the bytes [from, to) out, both ends between tokens, would
// leave the tokens on either side touching so that they read as one: a
// number, name or keyword (or the empty name "/") running on into the
// bytes after, or a stray ">" making ">>" with the next.
bool TouchingTokensJoin(std::string_view text, const PdfTextReading& reading, std::size_t from,
                        std::size_t to) {
  if (from == 0 || to >= text.size()) return false;
  const auto before = static_cast<unsigned char>(text[from - 1]);
  const auto after = static_cast<unsigned char>(text[to]);
  if (IsPdfRegular(after)) return IsPdfRegular(before) || before == '/';
  return before == '>' && after == '>' && !ValueEndsAt(reading, from);
}

}  // namespace

EditedText::EditedText(std::string text) : text_(std::move(text)) {
  reading_ = PdfTextReading::Of(text_);
}

EditedText EditedText::OfValue(const EditedText& whole, Index value) {
  return EditedText(std::string(whole.ValueText(value)), whole.reading_.Extract(value));
}

EditedText::Index EditedText::Dictionary() const {
  const Index root = reading_.Root();
  return root != kNone && reading_[root].object.IsDict() ? root : kNone;
}

std::string_view EditedText::ValueText(Index value) const {
  if (value < 0 || value >= reading_.Count()) return {};
  const PdfTextReading::Value& read = reading_[value];
  if (read.begin == PdfTextReading::kNowhere || read.end > text_.size()) return {};
  return std::string_view(text_).substr(read.begin, read.end - read.begin);
}

std::string_view EditedText::InnerText(Index container) const {
  const std::string_view text = ValueText(container);
  const PdfTextReading::Value& read = reading_[container];
  const std::size_t open = read.object.IsDict() ? 2 : 1;
  const std::size_t close = read.closed ? open : 0;
  if (text.size() < open + close) return {};
  return text.substr(open, text.size() - open - close);
}

void EditedText::Replace(Index value, std::string_view with) {
  if (value < 0 || value >= reading_.Count()) return;
  const PdfTextReading::Value& read = reading_[value];
  if (read.begin == PdfTextReading::kNowhere) return;
  const std::size_t at = read.begin;
  const std::size_t removed = read.end - read.begin;
  text_.replace(at, removed, with);
  reading_.Shift(at, removed, with.size());
}

void EditedText::Erase(std::size_t from, std::size_t to) {
  if (from >= to || to > text_.size()) return;
  const bool join = TouchingTokensJoin(text_, reading_, from, to);
  text_.erase(from, to - from);
  reading_.Shift(from, to - from, 0);
  // What stood apart stays apart.
  if (join) InsertOpaque(from, " ");
}

void EditedText::InsertEntries(Index dict, std::size_t at, std::string_view entries) {
  InsertEntries(dict, at, entries, PdfTextReading::OfValue("<<" + std::string(entries) + ">>"));
}

void EditedText::InsertEntries(Index dict, std::size_t at, std::string_view entries,
                               const PdfTextReading& wrapped) {
  InsertOpaque(at, entries);
  reading_.Graft(dict, at, wrapped, 2);
}

void EditedText::InsertOpaque(std::size_t at, std::string_view bytes) {
  if (at > text_.size()) return;
  text_.insert(at, bytes);
  reading_.Shift(at, 0, bytes.size());
}

std::int32_t ReferencedNumber(const PdfTextReading::Value& value) {
  if (!value.object.IsRef()) return 0;
  const std::int32_t number = value.object.GetRefNum();
  return number > 0 ? number : 0;
}

std::vector<std::int64_t> pdfw_text_reference_numbers(std::string_view text) {
  std::vector<std::int64_t> numbers;
  const PdfTextReading reading = PdfTextReading::Of(text);
  for (PdfTextReading::Index i = 0; i < reading.Count(); ++i) {
    if (reading[i].object.IsRef()) numbers.push_back(reading[i].object.GetRefNum());
  }
  return numbers;
}

}  // namespace tv
