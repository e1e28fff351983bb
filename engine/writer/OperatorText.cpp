#include "engine/writer/OperatorText.h"

#include <cstring>

#include "engine/writer/OutputBuffer.h"

namespace tv {

void OperatorText::Reserve(std::size_t bytes) {
  if (text_.size() - size_ < bytes) Write();
}

OperatorText& OperatorText::Real(double value) {
  Reserve(kNumberRoom);
  char* start = text_.data() + size_;
  size_ += static_cast<std::size_t>(pdfw_format_real(ctx_, start, value) - start);
  return *this;
}

OperatorText& OperatorText::Numbers(std::span<const float> values) {
  for (const float value : values) {
    Real(value);
    text_[size_++] = ' ';  // Real left room for it
  }
  return *this;
}

OperatorText& OperatorText::Int(std::int64_t value) {
  Reserve(kNumberRoom);
  char* start = text_.data() + size_;
  size_ += static_cast<std::size_t>(pdfw_format_int(start, value, 0, ' ', 10) - start);
  return *this;
}

OperatorText& OperatorText::Text(std::string_view text) {
  while (!text.empty()) {
    Reserve(1);
    const std::size_t piece = std::min(text.size(), text_.size() - size_);
    std::memcpy(text_.data() + size_, text.data(), piece);
    size_ += piece;
    text.remove_prefix(piece);
  }
  return *this;
}

OperatorText& OperatorText::Prefix() { return Text(ctx_->resourcePrefix.data()); }

void OperatorText::Write() {
  if (size_ > 0) pdfw_write(ctx_, text_.data(), size_);
  size_ = 0;
}

}  // namespace tv
