// One content-stream operator put together on the stack and handed to the
// output in one write. The operators drawn on every page go this way rather
// than through pdfw_printf, whose format is read anew at every call; the
// bytes are the same: numbers as its "%f" and "%d" print them.
//
//   OperatorText(ctx).Numbers({1, 0, 0, 1, x, y}).Text("cm ").Write();
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "engine/writer/PdfWriter.h"

namespace tv {

class OperatorText {
 public:
  explicit OperatorText(PdfWriter* ctx) : ctx_(ctx) {}
  // Longest text one number takes.
  static constexpr std::size_t kNumberRoom = 40;

  OperatorText(const OperatorText&) = delete;
  OperatorText& operator=(const OperatorText&) = delete;

  // A real as "%f" prints it.
  OperatorText& Real(double value);
  // Each real as "%f" prints it, followed by a blank. The text of a short
  // run is remembered and given again for the same values.
  OperatorText& Numbers(std::span<const float> values);
  OperatorText& Numbers(std::initializer_list<float> values) {
    return Numbers(std::span<const float>(values.begin(), values.size()));
  }
  // An integer as "%d" prints it.
  OperatorText& Int(std::int64_t value);
  OperatorText& Text(std::string_view text) {
    if (text.size() > text_.size() - size_) return TextInPieces(text);
    std::memcpy(text_.data() + size_, text.data(), text.size());
    size_ += text.size();
    return *this;
  }
  // A literal string as pdfw_put_literal writes it: the bytes in
  // parentheses, with line feed, carriage return, parentheses and backslash
  // escaped.
  OperatorText& Literal(std::string_view bytes);
  // The resource-name prefix of the context ("%s" of resourcePrefix).
  OperatorText& Prefix();
  // Hands what was put together to the output; the builder starts empty again.
  void Write();

 private:
  // Makes room for `bytes` by writing out what is held when it would not fit.
  void Reserve(std::size_t bytes);
  // Text longer than the room left: written out piece by piece.
  OperatorText& TextInPieces(std::string_view text);

  PdfWriter* ctx_;
  std::array<char, 256> text_;  // [0, size_) is held
  std::size_t size_ = 0;
};

}  // namespace tv
