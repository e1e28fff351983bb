#include "engine/reader/ObjectLexer.h"

#include <optional>
#include <span>
#include <string_view>

#include "engine/reader/EngineError.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// Collects a token's bytes: a short token stays in the buffer, a longer one
// goes on in an EngineString.
class TokenText {
 public:
  void Add(int byte) {
    if (used_ == buffer_.size()) Flush();
    buffer_[used_++] = static_cast<char>(byte);
  }
  EngineString Take() {
    if (!long_text_) return EngineString(buffer_.data(), static_cast<std::int32_t>(used_));
    Flush();
    return std::move(*long_text_);
  }
  // The bytes collected so far, valid until the next Add.
  std::string_view View() {
    if (!long_text_) return {buffer_.data(), used_};
    Flush();
    return long_text_->View();
  }

 private:
  void Flush() {
    if (!long_text_) long_text_.emplace();
    long_text_->AppendBytes(buffer_.data(), static_cast<std::int32_t>(used_));
    used_ = 0;
  }
  std::array<char, 128> buffer_;  // bytes 0..used_ - 1 are set
  std::size_t used_ = 0;
  std::optional<EngineString> long_text_;
};

// The tokens every object is full of, made once: a copy of one is its 16
// bytes, with no look-up of its text.
struct FrequentTokens {
  PdfObject open_array = PdfObject::MakeCommand("[");
  PdfObject close_array = PdfObject::MakeCommand("]");
  PdfObject open_dict = PdfObject::MakeCommand("<<");
  PdfObject close_dict = PdfObject::MakeCommand(">>");
  PdfObject reference = PdfObject::MakeCommand("R");
};

const FrequentTokens& Frequent() {
  static const FrequentTokens tokens;
  return tokens;
}

// A number may start with its sign: "+" as well as "-".
constexpr bool IsNumberSign(int c) { return c == '-' || c == '+'; }

}  // namespace

ObjectLexer::ObjectLexer(const CrossRefTable* /*table*/, StreamPtr stream)
    : only_(PdfObject::HoldStream(stream.release())) {
  current_ = only_;
  StartStream();
}

ObjectLexer::ObjectLexer(const CrossRefTable* /*table*/, const PdfObject& object) {
  if (object.IsArray()) {
    streams_ = object.GetArray();
    OpenStream(0);
    return;
  }
  if (object.IsStream()) {
    only_ = object;
    current_ = object;
    StartStream();
  }
}

ObjectLexer::~ObjectLexer() {
  if (current_.IsStream()) current_.GetStream()->Close();
}

void ObjectLexer::StartStream() {
  if (current_.IsStream()) current_.GetStream()->Reset();
}

// Moves to the first stream at or after index; elements that are not streams
// (a reference to a missing object, say) are skipped.
void ObjectLexer::OpenStream(std::int32_t index) {
  current_.Release();
  if (streams_ == nullptr) return;
  for (index_ = index; index_ < streams_->Count(); ++index_) {
    PdfObject element = streams_->Get(index_);
    if (element.IsStream()) {
      current_ = std::move(element);
      StartStream();
      return;
    }
  }
}

DataStream* ObjectLexer::CurrentStream() const {
  return current_.IsStream() ? current_.GetStream() : nullptr;
}

std::int64_t ObjectLexer::Position() const {
  return current_.IsStream() ? current_.GetStream()->GetPos() : -1;
}

int ObjectLexer::GetCharFromNextStream() {
  while (current_.IsStream()) {
    current_.GetStream()->Close();
    OpenStream(index_ + 1);
    if (!current_.IsStream()) break;
    const int byte = current_.GetStream()->GetCharBuffered();
    if (byte >= 0) return byte;
  }
  return -1;
}

void ObjectLexer::SkipLine() {
  for (;;) {
    const int c = GetChar();
    if (c < 0 || c == '\n') return;
    if (c == '\r') {
      if (PeekChar() == '\n') GetChar();
      return;
    }
  }
}

void ObjectLexer::SkipStreamKeywordEnd() {
  while (PeekChar() == ' ' || PeekChar() == '\t') GetChar();
  const int c = PeekChar();
  if (c == '\n') {
    GetChar();
  } else if (c == '\r') {
    GetChar();
    if (PeekChar() == '\n') GetChar();
  }
}

bool ObjectLexer::Restart(std::int64_t position) {
  if (streams_ != nullptr || !only_.IsStream()) return false;
  // The stream is current again even when the last token reached its end.
  current_ = only_;
  current_.GetStream()->SetPos(position, 0);
  return true;
}

void ObjectLexer::Report(int category, std::string_view message) const {
  ReportEngineError(category, Position(), message);
}

// Only what is certain is taken from the buffer: a token whose end the
// buffer shows (a byte after it that cannot continue it) and that needs no
// decoding. Strings, comments, escapes in names, reals and tokens running to
// the buffer's end go the byte-wise way, which reads the same tokens.
template <bool kKeepStarts>
bool ObjectLexer::TokenInBuffer(PdfObject& token) {
  if (!current_.IsStream()) return false;
  DataStream& stream = *current_.GetStream();
  // An empty buffer is loaded first (a fetch starts on one), by a peek that
  // reads nothing.
  if (stream.BufferedBytes().empty() && stream.PeekCharBuffered() < 0) return false;
  const std::span<const std::uint8_t> bytes = stream.BufferedBytes();
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* const end = begin + bytes.size();
  const std::uint8_t* at = begin;
  while (at < end && IsPdfWhiteSpace(*at)) ++at;
  // White space is skipped the same way whatever comes next.
  stream.SkipBuffered(static_cast<std::size_t>(at - begin));
  if (at == end) return false;
  if constexpr (kKeepStarts) {
    token_start_ = stream.GetPos();
    token_cut_ = false;
  }
  const auto take = [&](const std::uint8_t* token_end, PdfObject made) {
    stream.SkipBuffered(static_cast<std::size_t>(token_end - at));
    token = std::move(made);
    return true;
  };
  const auto text = [](const std::uint8_t* from, const std::uint8_t* to) {
    return std::string_view(reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from));
  };
  const auto is_digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  const std::uint8_t first = *at;
  switch (first) {
    case '[':
      return take(at + 1, Frequent().open_array);
    case ']':
      return take(at + 1, Frequent().close_array);
    case '<':
    case '>':
      // "<<" or ">>"; a hex string or a stray '>' is left to the general way.
      if (end - at < 2 || at[1] != first) return false;
      return take(at + 2, first == '<' ? Frequent().open_dict : Frequent().close_dict);
    case '/': {
      const std::uint8_t* stop = at + 1;
      while (stop < end && IsPdfRegular(*stop) && *stop != '#') ++stop;
      if (stop == end || IsPdfRegular(*stop)) return false;  // cut short, or an escape
      return take(stop, PdfObject::MakeName(text(at + 1, stop)));
    }
    default:
      break;
  }
  if (is_digit(first) || IsNumberSign(first)) {
    // An integer: the same wrapping 64-bit value ReadNumber makes.
    std::uint64_t integer = 0;
    const std::uint8_t* stop = IsNumberSign(first) ? at + 1 : at;
    for (; stop < end && is_digit(*stop); ++stop) {
      integer = integer * 10u + static_cast<std::uint64_t>(*stop - '0');
    }
    if (stop == end || *stop == '.') return false;
    return take(stop, PdfObject::MakeInt64(
                          static_cast<std::int64_t>(first == '-' ? 0u - integer : integer)));
  }
  if (!IsPdfRegular(first) || first == '.') return false;
  // A keyword, no longer than the byte-wise reading keeps whole.
  const std::uint8_t* stop = at + 1;
  while (stop < end && IsPdfRegular(*stop)) ++stop;
  if (stop == end || stop - at > kMaxCommandLength) return false;
  return take(stop, KeywordObject(text(at, stop)));
}

template bool ObjectLexer::TokenInBuffer<false>(PdfObject& token);
template bool ObjectLexer::TokenInBuffer<true>(PdfObject& token);

void ObjectLexer::ReadTokenInto(PdfObject& token) {
  if (keep_starts_) {
    token_start_ = -1;
    token_cut_ = false;
  }
  token = ReadToken();
}

PdfObject ObjectLexer::ReadToken() {
  int c;
  // White space and comments.
  for (;;) {
    c = GetChar();
    if (c < 0) return PdfObject::MakeEof();
    if (c == '%') {
      do {
        c = GetChar();
      } while (c >= 0 && c != '\r' && c != '\n');
      if (c < 0) return PdfObject::MakeEof();
      continue;
    }
    if (!IsPdfWhiteSpace(c)) break;
  }
  if (keep_starts_) token_start_ = Position() - 1;

  switch (c) {
    case '(':
      return ReadLiteralString();
    case '<':
      if (PeekChar() == '<') {
        GetChar();
        return Frequent().open_dict;
      }
      return ReadHexString();
    case '>':
      if (PeekChar() == '>') {
        GetChar();
        return Frequent().close_dict;
      }
      Report(kErrSyntaxError, "Illegal character '>'");
      return PdfObject::MakeError();
    case '[':
      return Frequent().open_array;
    case ']':
      return Frequent().close_array;
    case ')':
    case '{':
    case '}':
      ReportEngineError(kErrSyntaxError, Position(), "Illegal character '{0:c}'", c);
      return PdfObject::MakeError();
    case '/':
      return ReadName();
    default:
      break;
  }
  if ((c >= '0' && c <= '9') || IsNumberSign(c) || c == '.') return ReadNumber(c);
  return ReadKeyword(c);
}

PdfObject ObjectLexer::ReadLiteralString() {
  TokenText text;
  std::int32_t level = 1;
  for (;;) {
    int c = GetChar();
    if (c < 0) {
      Report(kErrSyntaxError, "Unterminated string");
      token_cut_ = keep_starts_;
      break;
    }
    if (c == '(') {
      ++level;
    } else if (c == ')') {
      if (--level == 0) break;
    } else if (c == '\\') {
      c = GetChar();
      switch (c) {
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        case 'b':
          c = '\b';
          break;
        case 'f':
          c = '\f';
          break;
        case '\n':
          continue;  // line continuation
        case '\r':
          if (PeekChar() == '\n') GetChar();
          continue;
        case -1:
          Report(kErrSyntaxError, "Unterminated string");
          token_cut_ = keep_starts_;
          return PdfObject::MakeString(text.Take());
        default:
          if (c >= '0' && c <= '7') {
            int value = c - '0';
            for (int digits = 1; digits < 3; ++digits) {
              const int next = PeekChar();
              if (next < '0' || next > '7') break;
              GetChar();
              value = value * 8 + (next - '0');
            }
            c = value & 0xFF;
          }
          break;
      }
    }
    text.Add(c);
  }
  return PdfObject::MakeString(text.Take());
}

PdfObject ObjectLexer::ReadHexString() {
  TokenText text;
  int high = -1;
  for (;;) {
    const int c = GetChar();
    if (c == '>') break;
    if (c < 0) {
      Report(kErrSyntaxError, "Unterminated hex string");
      token_cut_ = keep_starts_;
      break;
    }
    if (IsPdfWhiteSpace(c)) continue;
    int digit = HexDigitValue(c);
    if (digit < 0) {
      ReportEngineError(kErrSyntaxError, Position(), "Illegal character <{0:02x}> in hex string",
                        c);
      digit = 0;
    }
    if (high < 0) {
      high = digit;
    } else {
      text.Add(high * 16 + digit);
      high = -1;
    }
  }
  if (high >= 0) text.Add(high * 16);
  return PdfObject::MakeString(text.Take());
}

PdfObject ObjectLexer::ReadName() {
  TokenText text;
  while (IsPdfRegular(PeekChar())) {
    const int c = GetChar();
    if (c != '#') {
      text.Add(c);
      continue;
    }
    // Only '#' and two hexadecimal digits are an escape. A '#' without them
    // stays in the name as written (as other readers take it), and the byte
    // after it is read as any other: white space or a delimiter ends the
    // name there.
    const int high = HexDigitValue(PeekChar());
    if (high < 0) {
      text.Add(c);
      continue;
    }
    const int first = GetChar();
    const int low = HexDigitValue(PeekChar());
    if (low < 0) {
      Report(kErrSyntaxError, "Illegal digit in hex char in name");
      text.Add(c);
      text.Add(first);
      continue;
    }
    GetChar();
    text.Add(high * 16 + low);
  }
  // The name's own text ends at a NUL byte that an escape produced.
  const std::string_view name = text.View();
  return PdfObject::MakeName(name.substr(0, name.find('\0')));
}

PdfObject ObjectLexer::ReadNumber(int first) {
  const auto is_digit = [](int c) { return c >= '0' && c <= '9'; };
  const bool negative = first == '-';
  // The integer is kept to 64 bits (file offsets pass 32), wrapping beyond;
  // its low 32 bits wrap as 32-bit arithmetic does. The double keeps the
  // magnitude for a real.
  std::uint64_t integer = 0;
  double real = 0.0;
  const auto add_digit = [&](int c) {
    integer = integer * 10u + static_cast<std::uint64_t>(c - '0');
    real = real * 10.0 + (c - '0');
  };
  if (is_digit(first)) add_digit(first);
  bool fraction = first == '.';
  if (!fraction) {
    while (is_digit(PeekChar())) add_digit(GetChar());
    if (PeekChar() == '.') {
      GetChar();
      fraction = true;
    }
  }
  if (!fraction) {
    return PdfObject::MakeInt64(static_cast<std::int64_t>(negative ? 0u - integer : integer));
  }
  double weight = 0.1;
  for (;;) {
    const int next = PeekChar();
    if (next == '-') {
      ReportEngineError(kErrSyntaxWarning, Position(), "Badly formatted number");
      GetChar();
      continue;
    }
    if (!is_digit(next)) break;
    GetChar();
    real += weight * (next - '0');
    weight *= 0.1;
  }
  return PdfObject::MakeReal(negative ? -real : real);
}

PdfObject ObjectLexer::ReadKeyword(int first) {
  std::array<char, kMaxCommandLength> text;  // bytes 0..length - 1 are set
  std::int32_t length = 0;
  text[static_cast<std::size_t>(length++)] = static_cast<char>(first);
  while (IsPdfRegular(PeekChar())) {
    const int c = GetChar();
    if (length == kMaxCommandLength) {
      Report(kErrSyntaxError, "Command token too long");
      break;
    }
    text[static_cast<std::size_t>(length++)] = static_cast<char>(c);
  }
  return KeywordObject(std::string_view(text.data(), static_cast<std::size_t>(length)));
}

PdfObject ObjectLexer::KeywordObject(std::string_view keyword) {
  if (keyword.size() == 1 && keyword[0] == 'R') return Frequent().reference;
  if (keyword == "true") return PdfObject::MakeBool(true);
  if (keyword == "false") return PdfObject::MakeBool(false);
  if (keyword == "null") return PdfObject::MakeNull();
  return PdfObject::MakeCommand(keyword);
}

}  // namespace tv
