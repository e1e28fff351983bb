#include "engine/writer/OperatorText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/WriterContext.h"

namespace tv {

namespace {

// Most numbers of a run whose text is remembered: a matrix.
constexpr std::size_t kRememberedRunValues = 6;
constexpr std::size_t kRememberedRuns = 8;
// Beyond this a number is reported as too large when printed: such runs are
// always formatted, so that the report is made.
constexpr float kLargestRememberedValue = 2147483520.0f;

// One run of numbers and the text they print as, each followed by a blank.
struct RememberedRun {
  std::size_t count = 0;  // 0: the row is empty
  std::int32_t digits = 0;
  std::array<std::uint32_t, kRememberedRunValues> bits{};
  std::size_t length = 0;
  std::array<char, kRememberedRunValues * OperatorText::kNumberRoom> text{};
};

// The operators drawn on every page repeat the same matrices, and
// formatting six numbers costs far more than comparing them: the runs
// formatted lately are kept with their text. That text depends only on the
// values and the digits setting, so the rows serve every context.
struct RememberedRuns {
  std::array<RememberedRun, kRememberedRuns> rows;
  std::size_t next = 0;  // the row the next new run takes

  static bool Fits(std::span<const float> values) {
    return values.size() >= 2 && values.size() <= kRememberedRunValues &&
           std::all_of(values.begin(), values.end(),
                       [](float v) { return std::fabs(v) <= kLargestRememberedValue; });
  }
  static bool Same(const RememberedRun& row, std::span<const float> values, std::int32_t digits) {
    if (row.count != values.size() || row.digits != digits) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (row.bits[i] != std::bit_cast<std::uint32_t>(values[i])) return false;
    }
    return true;
  }
  const RememberedRun* Find(std::span<const float> values, std::int32_t digits) const {
    for (const RememberedRun& row : rows) {
      if (Same(row, values, digits)) return &row;
    }
    return nullptr;
  }
  void Keep(std::span<const float> values, std::int32_t digits, std::string_view text) {
    RememberedRun& row = rows[next];
    next = (next + 1) % rows.size();
    row.count = values.size();
    row.digits = digits;
    for (std::size_t i = 0; i < values.size(); ++i) {
      row.bits[i] = std::bit_cast<std::uint32_t>(values[i]);
    }
    row.length = std::min(text.size(), row.text.size());
    std::memcpy(row.text.data(), text.data(), row.length);
  }
};

thread_local RememberedRuns rememberedRuns;

}  // namespace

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
  if (!RememberedRuns::Fits(values)) {
    for (const float value : values) {
      Real(value);
      text_[size_++] = ' ';  // Real left room for it
    }
    return *this;
  }
  const std::int32_t digits = ctx_->floatDigits;
  if (const RememberedRun* known = rememberedRuns.Find(values, digits)) {
    return Text({known->text.data(), known->length});
  }
  // The run is formatted in one piece of the buffer, to be kept whole.
  Reserve(values.size() * kNumberRoom);
  const std::size_t start = size_;
  for (const float value : values) {
    char* end = text_.data() + size_;
    size_ += static_cast<std::size_t>(pdfw_format_real(ctx_, end, value) - end);
    text_[size_++] = ' ';
  }
  rememberedRuns.Keep(values, digits, {text_.data() + start, size_ - start});
  return *this;
}

OperatorText& OperatorText::Int(std::int64_t value) {
  Reserve(kNumberRoom);
  char* start = text_.data() + size_;
  size_ += static_cast<std::size_t>(pdfw_format_int(start, value, 0, ' ', 10) - start);
  return *this;
}

OperatorText& OperatorText::TextInPieces(std::string_view text) {
  while (!text.empty()) {
    Reserve(1);
    const std::size_t piece = std::min(text.size(), text_.size() - size_);
    std::memcpy(text_.data() + size_, text.data(), piece);
    size_ += piece;
    text.remove_prefix(piece);
  }
  return *this;
}

OperatorText& OperatorText::Literal(std::string_view bytes) {
  Text("(");
  for (const char byte : bytes) {
    Reserve(2);
    char escaped = 0;
    switch (byte) {
      case '\n':
        escaped = 'n';
        break;
      case '\r':
        escaped = 'r';
        break;
      case '(':
      case ')':
      case '\\':
        escaped = byte;
        break;
      default:
        text_[size_++] = byte;
        continue;
    }
    text_[size_++] = '\\';
    text_[size_++] = escaped;
  }
  return Text(")");
}

OperatorText& OperatorText::Prefix() { return Text(ctx_->resourcePrefix.data()); }

void OperatorText::Write() {
  if (size_ > 0) pdfw_write(ctx_, text_.data(), size_);
  size_ = 0;
}

}  // namespace tv
