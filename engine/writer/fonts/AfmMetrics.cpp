/*
 * Reads an AFM metrics file into a writer font slot and derives its widths. AfmReader works token
 * by token: ReadGlobals fills the header values until StartCharMetrics or EndFontMetrics. ReadFile
 * then sizes the metric rows from the declared count, ReadCharMetrics fills them, and the kerning
 * and composite sections are passed over. pdfw_load_afm_font resets the slot and runs the read; on
 * success it sets the encoding, builds the 256 widths from glyph names or codes, and computes the
 * font flags. A failed read leaves the slot reset.
 */
#include "engine/writer/fonts/AfmMetrics.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/reader/EngineError.h"
#include "engine/reader/FilePaths.h"
#include "engine/writer/PdfWriter.h"

namespace tv {

namespace {

// Each value is the index of its keyword in kAfmKeywords; kNotAKeyword is their count and also the
// answer for any other token.
enum AfmKey : int {
  kAscender,
  kB,
  kC,
  kCC,
  kCapHeight,
  kCharWidth,
  kCharacterSet,
  kCharacters,
  kComment,
  kDescender,
  kEncodingScheme,
  kEndCharMetrics,
  kEndComposites,
  kEndFontMetrics,
  kEndKernData,
  kEndKernPairs,
  kEndTrackKern,
  kFamilyName,
  kFontBBox,
  kFontName,
  kFullName,
  kIsFixedPitch,
  kItalicAngle,
  kKP,
  kKPX,
  kL,
  kN,
  kNotice,
  kPCC,
  kStartCharMetrics,
  kStartComposites,
  kStartFontMetrics,
  kStartKernData,
  kStartKernPairs,
  kStartTrackKern,
  kStdHW,
  kStdVW,
  kTrackKern,
  kUnderlinePosition,
  kUnderlineThickness,
  kVersion,
  kW,
  kWX,
  kWeight,
  kXHeight,
  kNotAKeyword,
};

// The keywords, in byte order, at the places of their AfmKey.
constexpr std::array<std::string_view, kNotAKeyword> kAfmKeywords = {
    "Ascender",
    "B",
    "C",
    "CC",
    "CapHeight",
    "CharWidth",
    "CharacterSet",
    "Characters",
    "Comment",
    "Descender",
    "EncodingScheme",
    "EndCharMetrics",
    "EndComposites",
    "EndFontMetrics",
    "EndKernData",
    "EndKernPairs",
    "EndTrackKern",
    "FamilyName",
    "FontBBox",
    "FontName",
    "FullName",
    "IsFixedPitch",
    "ItalicAngle",
    "KP",
    "KPX",
    "L",
    "N",
    "Notice",
    "PCC",
    "StartCharMetrics",
    "StartComposites",
    "StartFontMetrics",
    "StartKernData",
    "StartKernPairs",
    "StartTrackKern",
    "StdHW",
    "StdVW",
    "TrackKern",
    "UnderlinePosition",
    "UnderlineThickness",
    "Version",
    "W",
    "WX",
    "Weight",
    "XHeight",
};
// Keyword's binary search needs the table sorted, so an entry added out of order fails the build.
static_assert(std::ranges::is_sorted(kAfmKeywords));

// The keyword a token is, or kNotAKeyword; case matters.
AfmKey Keyword(std::string_view token) {
  // lower_bound finds the first entry not below the token, and only an exact match counts: "Asc"
  // or "ascender" gives kNotAKeyword.
  const auto found = std::lower_bound(kAfmKeywords.begin(), kAfmKeywords.end(), token);
  if (found == kAfmKeywords.end() || *found != token) return kNotAKeyword;
  return static_cast<AfmKey>(found - kAfmKeywords.begin());
}

// Results of the section readers.
constexpr int kSectionEnd = 0;  // the section ended as it should
constexpr int kFontEnd = 1;     // EndFontMetrics
constexpr int kInvalid = -1;    // the character metrics are not what they declare
constexpr int kFileEnd = -2;    // the file ended first (or a token was too long)

// Standard weight names and the stem they stand for; any other weight 109.
struct WeightStem {
  std::string_view weight;
  std::int32_t stemV;
};
constexpr WeightStem kWeightStems[] = {
    {"Light", 71}, {"SemiBold", 135}, {"Bold", 165}, {"ExtraBold", 201}, {"Black", 241}};
// The stem used when neither StdVW nor a known Weight gives one, and the width codes take when no
// "space" row exists.
constexpr std::int32_t kDefaultStemV = 109;
constexpr std::int32_t kDefaultAfmWidth = 250;

// An optional sign and decimal digits; reading stops at any other
// character ("718.5" is 718), no digits give 0. Saturates at the int32 range.
std::int32_t IntegerValue(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // The running value is capped at 2^32 so that it cannot overflow. The clamp then maps
    // "99999999999" to 2147483647 and "-99999999999" to -2147483648; "-" alone gives 0.
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 32);
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A signed decimal number with an optional fraction and exponent, read from
// the start of the text whatever the locale; 0 when there is none.
double DecimalValue(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // from_chars takes no sign and would take "inf" and "nan": only digits pass.
  if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
    return 0;
  }
  double value = 0;
  const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                            std::chars_format::general);
  // A value too large for a double is taken as kAfmDecimalMax; the min below also caps finite
  // values above it.
  if (error == std::errc::result_out_of_range) value = kAfmDecimalMax;
  if (error != std::errc() && error != std::errc::result_out_of_range) return 0;
  (void)end;
  value = std::min(value, kAfmDecimalMax);
  return negative ? -value : value;
}

// Holds the open file and the slot it fills. buffer_ backs the views that NextToken and RestOfLine
// return, so each view holds only until the next read.
class AfmReader {
 public:
  AfmReader(std::FILE* file, WriterFontSlot& slot) : file_(file), slot_(slot) {}

  int ReadFile();

 private:
  // The next token, or nothing at the end of the file (or past a token
  // longer than kAfmTokenMax, which ends the read as the end of the file
  // does).
  std::optional<std::string_view> NextToken();
  // The rest of the line, without leading blanks and without the line end.
  std::optional<std::string_view> RestOfLine();
  bool Skip(int count);

  int ReadGlobals();
  int ReadCharMetrics();
  int SkipSection(AfmKey end, AfmKey alsoEnd);

  std::FILE* file_;
  WriterFontSlot& slot_;
  std::string buffer_;

 public:
  // Set during the read and checked by pdfw_load_afm_font afterwards.
  bool hadCharMetrics = false;
  bool hadFontName = false;
};

std::optional<std::string_view> AfmReader::NextToken() {
  int c = std::fgetc(file_);
  // Blanks, line ends, commas and semicolons separate tokens. Inside a token a semicolon ends it,
  // but a comma does not.
  while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';') {
    c = std::fgetc(file_);
  }
  if (c == EOF) return std::nullopt;
  buffer_.clear();
  // A colon is a token of its own.
  if (c == ':') {
    buffer_ = ":";
    return std::string_view(buffer_);
  }
  while (c != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ':' && c != ';') {
    // A token that reaches kAfmTokenMax bytes yields nothing, which every caller treats as the end
    // of the file.
    if (buffer_.size() == kAfmTokenMax) return std::nullopt;
    buffer_ += static_cast<char>(c);
    c = std::fgetc(file_);
  }
  // The character that ended the token is read again, except a colon.
  if (c != EOF && c != ':') std::ungetc(c, file_);
  return std::string_view(buffer_);
}

std::optional<std::string_view> AfmReader::RestOfLine() {
  int c = std::fgetc(file_);
  while (c == ' ' || c == '\t') c = std::fgetc(file_);
  buffer_.clear();
  while (c != EOF && c != '\r' && c != '\n') {
    if (buffer_.size() == kAfmTokenMax) return std::nullopt;
    buffer_ += static_cast<char>(c);
    c = std::fgetc(file_);
  }
  // The line end stays in the file for the next NextToken to skip; an empty rest gives an empty
  // view.
  if (c != EOF) std::ungetc(c, file_);
  return std::string_view(buffer_);
}

// Fails as soon as one of the tokens cannot be read.
bool AfmReader::Skip(int count) {
  for (int i = 0; i < count; ++i) {
    if (!NextToken()) return false;
  }
  return true;
}

int AfmReader::ReadGlobals() {
  std::string weight;
  // Stays kFileEnd unless StartCharMetrics or EndFontMetrics is reached; a failed read of any
  // value ends the loop with that result.
  int result = kFileEnd;
  // A token that is not a number still stores 0; the lambda is false only when no token could be
  // read.
  const auto integer = [&](std::int32_t& field) {
    const std::optional<std::string_view> value = NextToken();
    if (value) field = IntegerValue(*value);
    return value.has_value();
  };
  const auto decimal = [&](float& field) {
    const std::optional<std::string_view> value = NextToken();
    if (value) field = static_cast<float>(DecimalValue(*value));
    return value.has_value();
  };
  for (bool reading = true; reading;) {
    const std::optional<std::string_view> token = NextToken();
    if (!token) break;
    switch (Keyword(*token)) {
      case kStartCharMetrics:
        result = kSectionEnd;
        reading = false;
        break;
      case kEndFontMetrics:
        result = kFontEnd;
        reading = false;
        break;
      case kAscender:
        reading = integer(slot_.ascender);
        break;
      case kCapHeight:
        reading = integer(slot_.capHeight);
        break;
      case kDescender:
        reading = integer(slot_.descender);
        break;
      case kStdHW:
        reading = integer(slot_.stemH);
        break;
      case kStdVW:
        reading = integer(slot_.stemV);
        break;
      case kUnderlinePosition:
        reading = integer(slot_.underlinePosition);
        break;
      case kUnderlineThickness:
        reading = integer(slot_.underlineThickness);
        break;
      case kXHeight:
        reading = integer(slot_.xHeight);
        break;
      // CharWidth's two values are skipped; the keyword alone marks the font as fixed-pitch.
      case kCharWidth:
        reading = Skip(2);
        slot_.fixedPitch = 1;
        break;
      case kCharacters:
      case kCharacterSet:
      case kStartFontMetrics:
        reading = Skip(1);
        break;
      case kComment:
      case kFullName:
      case kNotice:
      case kVersion:
        // These keywords take their whole line, so the words after them are never read as
        // keywords.
        reading = RestOfLine().has_value();
        break;
      case kEncodingScheme:
        if (const std::optional<std::string_view> value = NextToken()) {
          slot_.encodingName = *value == "StandardEncoding" ? "AdobeStandardEncoding" : *value;
        } else {
          reading = false;
        }
        break;
      case kFamilyName:
        if (const std::optional<std::string_view> value = RestOfLine()) {
          // A family name longer than three bytes that ends in " MM" sets the kind to multiple
          // master.
          if (value->size() > 3 && value->ends_with(" MM")) slot_.kind = kFontKindMultipleMaster;
        } else {
          reading = false;
        }
        break;
      case kFontBBox:
        // Four numbers; once one fails, reading turns false and the remaining edges are not read.
        for (float& edge : slot_.bbox) reading = reading && decimal(edge);
        break;
      case kFontName:
        if (const std::optional<std::string_view> value = NextToken()) {
          slot_.name = *value;
          hadFontName = true;
        } else {
          reading = false;
        }
        break;
      case kIsFixedPitch:
        if (const std::optional<std::string_view> value = NextToken()) {
          // Only the exact token "false" clears fixed pitch; any other value sets it.
          slot_.fixedPitch = *value == "false" ? 0 : 1;
        } else {
          reading = false;
        }
        break;
      case kItalicAngle:
        reading = decimal(slot_.italicAngle);
        break;
      case kWeight:
        if (const std::optional<std::string_view> value = RestOfLine()) {
          weight = *value;
        } else {
          reading = false;
        }
        break;
      // Values of unknown keywords are not consumed here; each later token is looked up as a
      // keyword in turn.
      default:
        break;  // passed over, token by token
    }
  }
  // A stemV still 0 after the header comes from the Weight line, matched whole: "Bold" gives 165,
  // and a missing or other weight gives 109.
  if (slot_.stemV == 0) {
    slot_.stemV = kDefaultStemV;
    for (const WeightStem& row : kWeightStems) {
      if (weight == row.weight) slot_.stemV = row.stemV;
    }
  }
  return result;
}

int AfmReader::ReadCharMetrics() {
  std::int32_t entries = 0;
  bool malformed = false;
  // The values of a line apply to the current row; before the first "C",
  // to the first row, when there is one.
  AfmCharMetric* row = slot_.charMetrics.empty() ? nullptr : &slot_.charMetrics.front();
  const auto integer = [&]() -> std::optional<std::int32_t> {
    const std::optional<std::string_view> value = NextToken();
    if (!value) return std::nullopt;
    return IntegerValue(*value);
  };
  for (;;) {
    const std::optional<std::string_view> token = NextToken();
    if (!token) return kFileEnd;
    switch (Keyword(*token)) {
      case kC: {
        // A C beyond the declared count makes the section invalid instead of adding a row: with a
        // count of 2, the third C returns kInvalid.
        if (entries >= slot_.charMetricCount) return kInvalid;
        row = &slot_.charMetrics[static_cast<std::size_t>(entries++)];
        const std::optional<std::int32_t> code = integer();
        if (!code) return kFileEnd;
        row->code = *code;
        break;
      }
      case kWX: {
        const std::optional<std::int32_t> wx = integer();
        if (!wx) return kFileEnd;
        // A value with no current row is read and dropped.
        if (row != nullptr) row->wx = *wx;
        break;
      }
      case kW: {
        const std::optional<std::int32_t> wx = integer();
        // W needs both numbers; the second is read only when the first was.
        const std::optional<std::int32_t> wy = wx ? integer() : std::nullopt;
        if (!wy) return kFileEnd;
        if (row != nullptr) {
          row->wx = *wx;
          row->wy = *wy;
        }
        break;
      }
      case kN: {
        const std::optional<std::string_view> value = NextToken();
        if (!value) return kFileEnd;
        if (row != nullptr) row->name = *value;
        break;
      }
      case kB: {
        std::array<float, 4> box{};
        for (float& edge : box) {
          const std::optional<std::int32_t> value = integer();
          if (!value) return kFileEnd;
          edge = static_cast<float>(*value);
        }
        if (row != nullptr) row->bbox = box;
        break;
      }
      case kL: {
        AfmLigature ligature;
        std::optional<std::string_view> value = NextToken();
        if (!value) return kFileEnd;
        ligature.successor = *value;
        value = NextToken();
        if (!value) return kFileEnd;
        ligature.ligature = *value;
        if (row != nullptr) row->ligatures.push_back(std::move(ligature));
        break;
      }
      case kComment:
        if (!RestOfLine()) return kFileEnd;
        break;
      case kEndCharMetrics:
        // The section is valid only when every declared row got its C and no unknown token
        // appeared: 3 declared rows with 2 C lines give kInvalid.
        return malformed || entries != slot_.charMetricCount ? kInvalid : kSectionEnd;
      case kEndFontMetrics:
        return kFontEnd;
      default:
        // An unknown token marks the section malformed, but reading goes on to its end.
        malformed = true;
        break;
    }
  }
}

// Passes over every token up to the section's end keyword; lines are not
// read as lines here, so a comment's words are tokens too.
int AfmReader::SkipSection(AfmKey end, AfmKey alsoEnd) {
  // EndFontMetrics ends the font even inside the section; otherwise either end keyword ends the
  // section.
  for (;;) {
    const std::optional<std::string_view> token = NextToken();
    if (!token) return kFileEnd;
    const AfmKey key = Keyword(*token);
    if (key == kEndFontMetrics) return kFontEnd;
    if (key == end || (alsoEnd != kNotAKeyword && key == alsoEnd)) return kSectionEnd;
  }
}

int AfmReader::ReadFile() {
  int result = ReadGlobals();
  // 0 makes pdfw_load_afm_font reject the file, as when the header runs out before
  // StartCharMetrics or EndFontMetrics.
  if (result == kFileEnd) return 0;
  if (result == kSectionEnd) {
    const std::optional<std::string_view> count = NextToken();
    if (!count) return 0;
    const std::int32_t rows = IntegerValue(*count);
    // A negative count, or one above kAfmMaxCharMetrics, rejects the file before any rows are
    // made.
    if (rows < 0 || rows > kAfmMaxCharMetrics) return 0;
    slot_.charMetricCount = rows;
    // Every row is made up front with default values, so ReadCharMetrics fills them by index in
    // the order of the C lines.
    slot_.charMetrics.assign(static_cast<std::size_t>(rows), AfmCharMetric{});
    hadCharMetrics = true;
    result = ReadCharMetrics();
    // kInvalid and kFileEnd both fail the whole read.
    if (result < 0) return 0;
  }
  while (result != kFontEnd) {
    const std::optional<std::string_view> token = NextToken();
    if (!token) return 0;
    const AfmKey key = Keyword(*token);
    if (key == kEndFontMetrics) break;
    AfmKey end = kNotAKeyword;
    AfmKey alsoEnd = kNotAKeyword;
    // Only track kerning, kern pairs and composites are recognised here, and each start keyword is
    // followed by a count, which is skipped.
    if (key == kStartTrackKern) {
      end = kEndTrackKern;
      alsoEnd = kEndKernData;
    } else if (key == kStartKernPairs) {
      end = kEndKernPairs;
      alsoEnd = kEndKernData;
    } else if (key == kStartComposites) {
      end = kEndComposites;
    } else {
      continue;  // StartKernData, EndKernData and the rest
    }
    if (!NextToken()) return 0;  // the section's count
    result = SkipSection(end, alsoEnd);
    if (result == kFileEnd) return 0;
  }
  // A file that named no encoding scheme gets FontSpecific.
  if (slot_.encodingName.empty()) slot_.encodingName = "FontSpecific";
  return 1;
}

// The widths of the slot's encoding by glyph name, or of the file's own
// codes; codes without a glyph take the width of "space" (250 without it).
void BuildWidths(const PdfWriter* ctx, WriterFontSlot& slot, std::int32_t encodingIndex) {
  // The first row named "space" gives every code its starting width: a space of 278 fills all 256
  // codes before the matched widths replace theirs.
  std::int32_t fallback = kDefaultAfmWidth;
  for (const AfmCharMetric& row : slot.charMetrics) {
    if (row.name == "space") {
      fallback = row.wx;
      break;
    }
  }
  slot.widths.fill(fallback);
  const WriterEncoding* encoding =
      encodingIndex != kFontEncodingBuiltin ? pdfw_encoding_at(ctx, encodingIndex) : nullptr;
  // Widths go by glyph name when the index is not kFontEncodingBuiltin and pdfw_encoding_at gives
  // an encoding; otherwise they go by the rows' own codes.
  if (encoding != nullptr) {
    // The first row of each name.
    std::unordered_map<std::string_view, std::int32_t> byName;
    for (const AfmCharMetric& row : slot.charMetrics) {
      // emplace keeps the first row of a repeated name, and rows without a name are left out.
      if (!row.name.empty()) byName.emplace(row.name, row.wx);
    }
    for (std::size_t code = 0; code < 256; ++code) {
      const std::string& glyph = encoding->glyphs[code];
      if (glyph.empty()) continue;
      if (const auto found = byName.find(glyph); found != byName.end()) {
        slot.widths[code] = found->second;
      }
    }
    return;
  }
  for (const AfmCharMetric& row : slot.charMetrics) {
    // Codes outside 0..255, such as -1, are skipped; a later row with the same code overwrites an
    // earlier one.
    if (row.code >= 0 && row.code <= 255) slot.widths[static_cast<std::size_t>(row.code)] = row.wx;
  }
}

}  // namespace

int pdfw_load_afm_font(PdfWriter* ctx, WriterFontSlot& slot, const char* name,
                       std::int32_t encoding, const char* path) {
  const FilePtr file = OpenFileUtf8(path, "r");
  // A file that cannot be opened returns 0 before the slot is touched, with no report.
  if (!file) return 0;
  // The slot is reset and marked Type 1 before the read; ReadGlobals may change it to multiple
  // master.
  pdfw_init_font_slot(ctx, slot);
  slot.kind = kFontKindType1;
  AfmReader reader(file.get(), slot);
  if (reader.ReadFile() == 0) {
    pdfw_report(ctx, kWriterErrNesting, "AFM file '{0:s}' cannot be read", path);
    // What the failed read stored is not used.
    pdfw_init_font_slot(ctx, slot);
    return 0;
  }
  // A file without character metrics is reported, but the load still succeeds.
  if (!reader.hadCharMetrics) {
    pdfw_report(ctx, kWriterErrNesting, "AFM file '{0:s}' has no character metrics", path);
  }
  // A file without FontName takes the name it was asked for.
  if (!reader.hadFontName && name != nullptr) slot.name = name;
  // A FontName other than the name asked for is reported, yet the file's name is kept and 1 is
  // returned.
  if (name != nullptr && slot.name != name) {
    pdfw_report(ctx, kWriterErrRange, "AFM file '{0:s}' holds another font", path);
  }
  // The encoding is set only after a good read, and before BuildWidths, which reads it.
  slot.encoding = encoding;
  BuildWidths(ctx, slot, encoding);
  pdfw_compute_font_flags(ctx, slot);
  return 1;
}

}  // namespace tv
