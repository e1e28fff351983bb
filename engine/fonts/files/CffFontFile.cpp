/*
 * Reads the first font of a CFF font set from a byte buffer, in this order: the header, the four
 * leading INDEXes, the font name, the strings, the Top DICT, then the Private DICTs. It goes on to
 * the CharStrings INDEX, FDSelect, the charset and, for fonts that are not CID-keyed, the
 * encoding. Every reader threads the shared parseOk_ flag; ReadFont checks it between stages and
 * returns false, in which case Load gives null. DICTs are parsed through one token buffer,
 * dictTokens_ and dictTokenCount_. NextDictToken fills it and per-dictionary operator callbacks in
 * ScanDict consume it, so each DICT scan must reset the count first. The encoding ends either as a
 * predefined table or as 256 names resolved from SIDs through the charset.
 */
#include "engine/fonts/files/CffFontFile.h"

#include <algorithm>
#include <cstring>

#include "engine/fonts/files/CffFontFileStrings.h"
#include "engine/fonts/files/FontFileTables.h"
#include "engine/fonts/files/FontNumbers.h"

namespace tv {
namespace {

// Top DICT operators.
constexpr std::int32_t kOpVersion = 0;
constexpr std::int32_t kOpNotice = 1;
constexpr std::int32_t kOpFullName = 2;
constexpr std::int32_t kOpFamilyName = 3;
constexpr std::int32_t kOpWeight = 4;
constexpr std::int32_t kOpFontBBox = 5;
constexpr std::int32_t kOpUniqueId = 13;
constexpr std::int32_t kOpCharset = 15;
constexpr std::int32_t kOpEncoding = 16;
constexpr std::int32_t kOpCharStrings = 17;
constexpr std::int32_t kOpPrivate = 18;
// Escaped operators are the byte 12 followed by a second byte; NextDictToken builds them with
// CffEscapedOperator so they never collide with one-byte operators.
constexpr std::int32_t kOpCopyright = CffEscapedOperator(0);
constexpr std::int32_t kOpIsFixedPitch = CffEscapedOperator(1);
constexpr std::int32_t kOpItalicAngle = CffEscapedOperator(2);
constexpr std::int32_t kOpUnderlinePosition = CffEscapedOperator(3);
constexpr std::int32_t kOpUnderlineThickness = CffEscapedOperator(4);
constexpr std::int32_t kOpPaintType = CffEscapedOperator(5);
constexpr std::int32_t kOpCharstringType = CffEscapedOperator(6);
constexpr std::int32_t kOpFontMatrix = CffEscapedOperator(7);
constexpr std::int32_t kOpStrokeWidth = CffEscapedOperator(8);
constexpr std::int32_t kOpFdArray = CffEscapedOperator(36);
constexpr std::int32_t kOpFdSelect = CffEscapedOperator(37);
// Private DICT operators.
constexpr std::int32_t kOpBlueValues = 6;
constexpr std::int32_t kOpOtherBlues = 7;
constexpr std::int32_t kOpFamilyBlues = 8;
constexpr std::int32_t kOpFamilyOtherBlues = 9;
constexpr std::int32_t kOpStdHW = 10;
constexpr std::int32_t kOpStdVW = 11;
constexpr std::int32_t kOpSubrs = 19;
constexpr std::int32_t kOpDefaultWidthX = 20;
constexpr std::int32_t kOpNominalWidthX = 21;
constexpr std::int32_t kOpBlueScale = CffEscapedOperator(9);
constexpr std::int32_t kOpBlueShift = CffEscapedOperator(10);
constexpr std::int32_t kOpBlueFuzz = CffEscapedOperator(11);
constexpr std::int32_t kOpStemSnapH = CffEscapedOperator(12);
constexpr std::int32_t kOpStemSnapV = CffEscapedOperator(13);
constexpr std::int32_t kOpForceBold = CffEscapedOperator(14);
constexpr std::int32_t kOpForceBoldThreshold = CffEscapedOperator(15);
constexpr std::int32_t kOpLanguageGroup = CffEscapedOperator(17);
constexpr std::int32_t kOpExpansionFactor = CffEscapedOperator(18);
constexpr std::int32_t kOpInitialRandomSeed = CffEscapedOperator(19);

}  // namespace

// A font is returned only when every stage of ReadFont succeeded.
std::unique_ptr<CffFontFile> CffFontFile::Load(const std::uint8_t* bytes, std::int32_t length) {
  std::unique_ptr<CffFontFile> font(new CffFontFile(bytes, length));
  if (!font->ReadFont()) return nullptr;
  return font;
}

bool CffFontFile::ReadFont() {
  parseOk_ = true;
  // A program whose first byte is not the major version 1 is taken to start
  // one byte later (a stray line end before the header).
  if (Length() > 0 && Data()[0] != 1) AdvanceStart(1);
  // The header's size byte, at offset 2, gives where the Name INDEX starts.
  const std::int64_t headerSize = ReadByte(2, parseOk_);

  // The four INDEXes follow one another, each starting at the previous one's end; the flag is
  // checked only after all four.
  OpenIndex(headerSize, nameIndex_);
  OpenIndex(nameIndex_.end, topDictIndex_);
  OpenIndex(topDictIndex_.end, stringIndex_);
  OpenIndex(stringIndex_.end, globalSubrIndex_);
  if (!parseOk_) return false;
  // The bias depends only on the count: 1000 global subroutines give 107, 2000 give 1131 and 40000
  // give 32768.
  globalSubrBias_ = globalSubrIndex_.count < 1240    ? 107
                    : globalSubrIndex_.count < 33900 ? 1131
                                                     : 32768;

  // Only the first font of a font set is read.
  CffIndexEntry name;
  LocateIndexEntry(nameIndex_, 0, name, parseOk_);
  if (!parseOk_) return false;
  fontName_.emplace(reinterpret_cast<const char*>(Data() + name.position),
                    static_cast<std::size_t>(name.length));
  // The strings must be copied before MakeEncoding, which resolves SIDs through them.
  CopyStrings();

  ScanTopDict();
  // A CID-keyed font with no FDArray gets one default Private DICT; otherwise each Font DICT, up
  // to kMaxFontDicts, is scanned into its own entry.
  if (IsCidKeyed()) {
    if (topDict_.fdArrayOffset == 0) {
      privateDicts_.resize(1);
    } else {
      CffIndex fdArray;
      OpenIndex(topDict_.fdArrayOffset, fdArray);
      if (fdArray.count > kMaxFontDicts) parseOk_ = false;
      if (!parseOk_) return false;
      for (std::int64_t i = 0; i < fdArray.count; ++i) {
        CffIndexEntry entry;
        LocateIndexEntry(fdArray, i, entry, parseOk_);
        if (!parseOk_) return false;
        ScanFontDict(entry.position, entry.length, privateDicts_.emplace_back());
      }
    }
  } else {
    ScanPrivateDict(topDict_.privateOffset, topDict_.privateSize, privateDicts_.emplace_back());
  }
  if (!parseOk_) return false;

  // A missing or non-positive CharStrings offset fails the font; the glyph count comes from that
  // INDEX.
  if (topDict_.charStringsOffset <= 0) {
    parseOk_ = false;
    return false;
  }
  OpenIndex(topDict_.charStringsOffset, charStringsIndex_);
  if (!parseOk_) return false;
  glyphCount_ = static_cast<std::int32_t>(charStringsIndex_.count);

  // FDSelect and the charset are sized by glyphCount_, so they must come after CharStrings.
  if (IsCidKeyed()) {
    ScanFdSelect();
    if (!parseOk_) return false;
  }
  if (!MakeCharset()) {
    parseOk_ = false;
    return false;
  }
  // No encoding is built for CID-keyed fonts or when the Top DICT starts with the synthetic-base
  // operator.
  if (!IsCidKeyed() && topDict_.firstOperator != kCffOperatorSyntheticBase) {
    MakeEncoding();
    if (!parseOk_) return false;
  }
  return parseOk_;
}

// An INDEX is a 2-byte count, a 1-byte offset size, count + 1 offsets and then the data; offsets
// start at 1, so offsetBase is the byte before the data.
void CffFontFile::OpenIndex(std::int64_t position, CffIndex& index) {
  index.position = position;
  index.count = ReadBigEndian16(position, parseOk_);
  if (index.count == 0) {
    // An empty INDEX is its count alone (also when the count was unreadable:
    // the flag is cleared then).
    index.offsetSize = 0;
    index.offsetBase = index.end = position + 2;
    return;
  }
  index.offsetSize = ReadByte(position + 2, parseOk_);
  if (index.offsetSize < 1 || index.offsetSize > 4) parseOk_ = false;
  // Example: count 2 and offset size 1 at position 10 put the offsets at 13..15 and offsetBase at
  // 15. A last offset of 6 then gives end 21, one past five data bytes at 16..20.
  index.offsetBase = position + 2 + (index.count + 1) * index.offsetSize;
  if (index.offsetBase < 0 || index.offsetBase >= Length()) parseOk_ = false;
  const std::int64_t lastOffset =
      ReadBigEndian(position + 3 + index.count * index.offsetSize,
                    static_cast<std::int32_t>(index.offsetSize), parseOk_);
  index.end = index.offsetBase + lastOffset;
  if (index.end < index.offsetBase || index.end > Length()) parseOk_ = false;
}

// An entry spans offsets i and i + 1. Both must lie within offsetBase..end, stop must not be
// before start, and a stop of offset 0 is rejected. The position and length are written even on
// failure, so callers must check ok.
void CffFontFile::LocateIndexEntry(const CffIndex& index, std::int64_t entry, CffIndexEntry& out,
                                   bool& ok) const {
  if (entry < 0 || entry >= index.count) {
    ok = false;
    return;
  }
  const auto size = static_cast<std::int32_t>(index.offsetSize);
  const std::int64_t offsetPosition = index.position + 3 + entry * index.offsetSize;
  const std::int64_t start = index.offsetBase + ReadBigEndian(offsetPosition, size, ok);
  const std::int64_t stop =
      index.offsetBase + ReadBigEndian(offsetPosition + index.offsetSize, size, ok);
  if (start < index.offsetBase || start > index.end || stop <= index.offsetBase ||
      stop > index.end || stop < start) {
    ok = false;
  }
  out.position = start;
  out.length = stop - start;
}

// An unreadable entry stays an empty optional, which SidString returns as unresolved. Text stops
// at the first NUL or at kMaxNameBytes.
void CffFontFile::CopyStrings() {
  strings_.resize(static_cast<std::size_t>(stringIndex_.count));
  for (std::int64_t i = 0; i < stringIndex_.count; ++i) {
    bool ok = true;
    CffIndexEntry entry;
    LocateIndexEntry(stringIndex_, i, entry, ok);
    if (!ok) continue;
    const auto* text = reinterpret_cast<const char*>(Data() + entry.position);
    const auto limit =
        static_cast<std::size_t>(std::min<std::int64_t>(entry.length, kMaxNameBytes));
    strings_[static_cast<std::size_t>(i)].emplace(text, strnlen(text, limit));
  }
}

// A negative SID gives an empty name, a SID below the standard count gives a standard string, and
// higher SIDs index strings_, e.g. kCffStandardStringCount + 2 reads strings_[2]. A SID past the
// end gives none.
std::optional<std::string> CffFontFile::SidString(std::int32_t sid) const {
  if (sid < 0) return std::string();
  if (sid < kCffStandardStringCount) return std::string(CffStandardStrings[sid]);
  const std::int64_t index = std::int64_t{sid} - kCffStandardStringCount;
  if (index >= static_cast<std::int64_t>(strings_.size())) return std::nullopt;
  return strings_[static_cast<std::size_t>(index)];
}

std::optional<std::string> CffFontFile::GlyphName(std::int32_t glyph) const {
  // CID-keyed fonts give no glyph names.
  if (IsCidKeyed() || glyph < 0 || glyph >= static_cast<std::int32_t>(charset_.size())) {
    return std::nullopt;
  }
  return SidString(charset_[static_cast<std::size_t>(glyph)]);
}

std::string CffFontFile::SidToName(std::int32_t sid) {
  std::optional<std::string> text = SidString(sid);
  if (!text) {
    // A SID that the String INDEX cannot resolve fails the whole reading.
    parseOk_ = false;
    return std::string();
  }
  return std::move(*text);
}

// Each byte holds two nibbles, high first, and nibble 15 ends the number. Characters come from
// CffNibbleCharacters, with nibble 12 also appending a '-'. The text is cut at kMaxRealChars and
// only its decimal prefix is parsed. The returned position follows the last byte read.
std::int64_t CffFontFile::ReadReal(std::int64_t position, double& value) {
  // Nibble 12 spells two characters, so the text may pass the limit by one.
  char text[kMaxRealChars + 1];
  std::int32_t length = 0;
  const auto append = [&](std::int32_t nibble) {
    text[length++] = CffNibbleCharacters[nibble];
    if (nibble == 12) text[length++] = '-';
  };
  while (length < kMaxRealChars) {
    const std::int32_t byte = ReadByte(position++, parseOk_);
    if (!parseOk_ || (byte >> 4) == 15) break;
    append(byte >> 4);
    if (length >= kMaxRealChars || (byte & 15) == 15) break;
    append(byte & 15);
  }
  value = ParseDecimalPrefix(std::string_view(text, static_cast<std::size_t>(length)));
  return position;
}

// Operands: 28 is a 16-bit and 29 a 32-bit signed integer, and 30 starts a real. 32..246 is b0 -
// 139, so 139 gives 0 and 32 gives -107. 247..250 and 251..254 take a second byte for ±108..±1131,
// e.g. 247 0 gives 108 and 250 255 gives 1131. Any other byte is an operator.
std::int64_t CffFontFile::NextDictToken(std::int64_t position) {
  CffDictToken token;
  token.isNumber = true;
  const std::int32_t b0 = ReadByte(position, parseOk_);
  if (b0 == 28) {
    token.value = static_cast<std::int16_t>(ReadBigEndian(position + 1, 2, parseOk_));
    position += 3;
  } else if (b0 == 29) {
    token.value = static_cast<std::int32_t>(ReadBigEndian(position + 1, 4, parseOk_));
    position += 5;
  } else if (b0 == 30) {
    token.isReal = true;
    position = ReadReal(position + 1, token.value);
  } else if (b0 >= 32 && b0 <= 246) {
    token.value = b0 - 139;
    position += 1;
  } else if (b0 >= 247 && b0 <= 250) {
    token.value = (b0 - 247) * 256 + ReadByte(position + 1, parseOk_) + 108;
    position += 2;
  } else if (b0 >= 251 && b0 <= 254) {
    token.value = -(b0 - 251) * 256 - ReadByte(position + 1, parseOk_) - 108;
    position += 2;
  } else if (b0 == 12) {
    token.isNumber = false;
    token.op = CffEscapedOperator(ReadByte(position + 1, parseOk_));
    position += 2;
  } else {
    token.isNumber = false;
    token.op = b0;
    position += 1;
  }
  // A token that finds the buffer full is dropped.
  if (dictTokenCount_ < kMaxDictTokens) dictTokens_[dictTokenCount_++] = token;
  return position;
}

template <typename OnOperator>
void CffFontFile::ScanDict(std::int64_t start, std::int64_t length, OnOperator onOperator) {
  if (length > 0) {
    dictBytesScanned_ += std::clamp<std::int64_t>(Length() - start, 0, length);
    if (dictBytesScanned_ > kMaxDictScanBytes) {
      parseOk_ = false;
      return;
    }
  }
  const std::int64_t end = start + length;
  for (std::int64_t position = start; position < end;) {
    position = NextDictToken(position);
    if (!parseOk_) return;
    // A run of operands that fills the token array drops every token after
    // it, the operator included: the rest of the DICT is lost.
    if (dictTokens_[dictTokenCount_ - 1].isNumber) continue;
    if (!onOperator(dictTokens_[dictTokenCount_ - 1].op)) return;
    dictTokenCount_ = 0;
  }
}

// An index that lands on the operator's own token also reads 0.
double CffFontFile::Operand(std::int32_t index) const {
  // An operator given fewer operands than it uses reads 0 for the others.
  return index < dictTokenCount_ && dictTokens_[index].isNumber ? dictTokens_[index].value : 0;
}

void CffFontFile::ScanTopDict() {
  // Defaults are reset and the token count cleared, since the buffer is shared with every other
  // DICT scan.
  topDict_ = CffTopDict();
  dictTokenCount_ = 0;
  CffIndexEntry entry;
  LocateIndexEntry(topDictIndex_, 0, entry, parseOk_);
  if (!parseOk_) return;
  ScanDict(entry.position, entry.length, [this](std::int32_t op) {
    // Dropping the operator token lets Operand's indices count operands only.
    --dictTokenCount_;
    CffTopDict& d = topDict_;
    // The first operator is kept because ReadFont tests it before building an encoding.
    if (d.firstOperator < 0) d.firstOperator = op;
    const auto integer = [this](std::int32_t i) { return TruncateToInt32(Operand(i)); };
    switch (op) {
      case kOpVersion:
        d.versionSid = integer(0);
        break;
      case kOpNotice:
        d.noticeSid = integer(0);
        break;
      case kOpCopyright:
        d.copyrightSid = integer(0);
        break;
      case kOpFullName:
        d.fullNameSid = integer(0);
        break;
      case kOpFamilyName:
        d.familyNameSid = integer(0);
        break;
      case kOpWeight:
        d.weightSid = integer(0);
        break;
      case kOpIsFixedPitch:
        d.isFixedPitch = integer(0);
        break;
      case kOpItalicAngle:
        d.italicAngle = Operand(0);
        break;
      case kOpUnderlinePosition:
        d.underlinePosition = Operand(0);
        break;
      case kOpUnderlineThickness:
        d.underlineThickness = Operand(0);
        break;
      case kOpPaintType:
        d.paintType = integer(0);
        break;
      case kOpCharstringType:
        d.charstringType = integer(0);
        break;
      case kOpFontMatrix:
        for (std::int32_t i = 0; i < 6; ++i) d.fontMatrix[i] = Operand(i);
        d.hasFontMatrix = true;
        break;
      case kOpUniqueId:
        d.uniqueId = integer(0);
        break;
      case kOpFontBBox:
        for (std::int32_t i = 0; i < 4; ++i) d.fontBBox[i] = Operand(i);
        break;
      case kOpStrokeWidth:
        d.strokeWidth = Operand(0);
        break;
      case kOpCharset:
        d.charsetOffset = integer(0);
        break;
      case kOpEncoding:
        d.encodingOffset = integer(0);
        break;
      case kOpCharStrings:
        d.charStringsOffset = integer(0);
        break;
      case kOpPrivate:
        // Private takes its size first and its offset second.
        d.privateSize = integer(0);
        d.privateOffset = integer(1);
        break;
      case kCffOperatorRos:
        d.registrySid = integer(0);
        d.orderingSid = integer(1);
        d.supplement = integer(2);
        break;
      case kOpFdArray:
        d.fdArrayOffset = integer(0);
        break;
      case kOpFdSelect:
        d.fdSelectOffset = integer(0);
        break;
      default:
        break;
    }
    return true;
  });
}

// Only FontMatrix and Private are read from a Font DICT, and Private ends the scan.
void CffFontFile::ScanFontDict(std::int64_t position, std::int64_t length, CffPrivateDict& dict) {
  std::optional<std::array<double, 6>> matrix;
  std::int64_t privateSize = 0;
  std::int64_t privateOffset = 0;
  dictTokenCount_ = 0;
  // Here the operator stays counted while it is handled.
  ScanDict(position, length, [&](std::int32_t op) {
    if (op == kOpFontMatrix) {
      matrix.emplace();
      // Operands not given default to 0; the subtraction leaves out the operator token.
      for (std::int32_t i = 0; i < 6; ++i) (*matrix)[i] = i < dictTokenCount_ - 1 ? Operand(i) : 0;
      return true;
    }
    if (op == kOpPrivate) {
      // A count below 3 means fewer than two operands besides the operator.
      if (dictTokenCount_ < 3) {
        parseOk_ = false;
        return false;
      }
      privateSize = TruncateToInt32(Operand(0));
      privateOffset = TruncateToInt32(Operand(1));
      return false;  // nothing after Private is read
    }
    return true;
  });
  if (!parseOk_) return;
  // The Private DICT is scanned before the matrix is stored, because ScanPrivateDict resets the
  // whole dict. A Font DICT without Private leaves offset 0, and therefore defaults.
  ScanPrivateDict(privateOffset, privateSize, dict);
  if (matrix) {
    dict.fontMatrix = *matrix;
    dict.hasFontMatrix = true;
  }
}

void CffFontFile::ScanPrivateDict(std::int64_t offset, std::int64_t size, CffPrivateDict& dict) {
  dict = CffPrivateDict();
  // An offset or size of 0 leaves every default in place.
  if (offset == 0 || size == 0) return;
  dictTokenCount_ = 0;
  ScanDict(offset, size, [&](std::int32_t op) {
    --dictTokenCount_;
    const auto integer = [this](std::int32_t i) { return TruncateToInt32(Operand(i)); };
    switch (op) {
      case kOpBlueValues:
        // These arrays are stored as deltas and are made absolute by SumIntDeltas; at most
        // kMaxBlueValues are kept.
        dict.blueValueCount = SumIntDeltas(dict.blueValues.data(), CffPrivateDict::kMaxBlueValues);
        break;
      case kOpOtherBlues:
        dict.otherBlueCount = SumIntDeltas(dict.otherBlues.data(), CffPrivateDict::kMaxOtherBlues);
        break;
      case kOpFamilyBlues:
        dict.familyBlueCount =
            SumIntDeltas(dict.familyBlues.data(), CffPrivateDict::kMaxBlueValues);
        break;
      case kOpFamilyOtherBlues:
        dict.familyOtherBlueCount =
            SumIntDeltas(dict.familyOtherBlues.data(), CffPrivateDict::kMaxOtherBlues);
        break;
      case kOpBlueScale:
        dict.blueScale = Operand(0);
        break;
      case kOpBlueShift:
        dict.blueShift = integer(0);
        break;
      case kOpBlueFuzz:
        dict.blueFuzz = integer(0);
        break;
      case kOpStdHW:
        dict.stdHW = Operand(0);
        dict.hasStdHW = true;
        break;
      case kOpStdVW:
        dict.stdVW = Operand(0);
        dict.hasStdVW = true;
        break;
      case kOpStemSnapH:
        dict.stemSnapHCount = SumRealDeltas(dict.stemSnapH.data(), CffPrivateDict::kMaxStemSnaps);
        break;
      case kOpStemSnapV:
        dict.stemSnapVCount = SumRealDeltas(dict.stemSnapV.data(), CffPrivateDict::kMaxStemSnaps);
        break;
      case kOpForceBold:
        dict.forceBold = Operand(0) != 0;
        dict.hasForceBold = true;
        break;
      case kOpForceBoldThreshold:
        dict.forceBoldThreshold = Operand(0);
        break;
      case kOpLanguageGroup:
        dict.languageGroup = integer(0);
        break;
      case kOpExpansionFactor:
        dict.expansionFactor = Operand(0);
        break;
      case kOpInitialRandomSeed:
        dict.initialRandomSeed = integer(0);
        break;
      case kOpSubrs:
        // Subrs is relative to the Private DICT's start, e.g. offset 1000 and operand 50 give
        // 1050.
        dict.subrsOffset = offset + integer(0);
        break;
      case kOpDefaultWidthX:
        dict.defaultWidthX = Operand(0);
        // The flag looks at the first operand only.
        dict.defaultWidthXIsReal = dictTokenCount_ > 0 && dictTokens_[0].isReal;
        break;
      case kOpNominalWidthX:
        dict.nominalWidthX = Operand(0);
        dict.nominalWidthXIsReal = dictTokenCount_ > 0 && dictTokens_[0].isReal;
        break;
      default:
        break;
    }
    return true;
  });
}

// Each operand is added to the running sum, e.g. -15 15 485 give -15, 0 and 485. Operands past max
// are ignored.
std::int32_t CffFontFile::SumIntDeltas(std::int32_t* out, std::int32_t max) const {
  const std::int32_t n = std::min(dictTokenCount_, max);
  std::uint32_t sum = 0;  // a hostile run of large deltas wraps, as 32-bit sums do
  for (std::int32_t i = 0; i < n; ++i) {
    sum += static_cast<std::uint32_t>(TruncateToInt32(dictTokens_[i].value));
    out[i] = static_cast<std::int32_t>(sum);
  }
  return n;
}

// Works like the integer version, with real-valued sums.
std::int32_t CffFontFile::SumRealDeltas(double* out, std::int32_t max) const {
  const std::int32_t n = std::min(dictTokenCount_, max);
  double sum = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    sum += dictTokens_[i].value;
    out[i] = sum;
  }
  return n;
}

void CffFontFile::ScanFdSelect() {
  // Every glyph starts at FD 0.
  fdSelect_.assign(static_cast<std::size_t>(glyphCount_), 0);
  const std::int64_t offset = topDict_.fdSelectOffset;
  if (offset == 0) return;
  const std::int32_t format = ReadByte(offset, parseOk_);
  if (!parseOk_) return;
  if (format == 0) {
    // Format 0 has one FD byte per glyph, and all of them must lie in the buffer.
    if (!ContainsSpan(offset + 1, glyphCount_)) {
      parseOk_ = false;
      return;
    }
    std::copy_n(Data() + offset + 1, glyphCount_, fdSelect_.begin());
  } else if (format == 3) {
    // Format 3 holds a range count, then a first glyph and an FD per range, then a sentinel. Each
    // range runs from its first glyph up to the next range's first, or up to the sentinel.
    // Example: first 0/FD 0, then 10/FD 1, sentinel 20 give glyphs 0..9 FD 0 and 10..19 FD 1.
    const std::int32_t ranges = ReadBigEndian16(offset + 1, parseOk_);
    std::int32_t first = ReadBigEndian16(offset + 3, parseOk_);
    std::int64_t position = offset + 5;
    for (std::int32_t r = 0; r < ranges; ++r, position += 3) {
      const std::int32_t fd = ReadByte(position, parseOk_);
      const std::int32_t next = ReadBigEndian16(position + 1, parseOk_);
      if (!parseOk_) return;
      // Ranges must ascend and stay within the glyph count.
      if (first > next || next > glyphCount_) {
        parseOk_ = false;
        return;
      }
      // Glyphs outside every range keep FD 0.
      std::fill(fdSelect_.begin() + first, fdSelect_.begin() + next, static_cast<std::uint8_t>(fd));
      first = next;
    }
  }
  // Any other format: every glyph in FD 0.
}

bool CffFontFile::MakeCharset() {
  // Offsets 0, 1 and 2 select predefined charsets rather than positions in the data.
  switch (topDict_.charsetOffset) {
    case 0:
      charset_ = CffIsoAdobeCharset;
      return true;
    case 1:
      charset_ = CffExpertCharset;
      return true;
    case 2:
      charset_ = CffExpertSubsetCharset;
      return true;
    default:
      break;
  }
  const std::int64_t offset = topDict_.charsetOffset;
  // Glyph 0 keeps SID 0 and the loops start at glyph 1; any unrecognized format leaves every SID
  // at 0 and still succeeds.
  ownedCharset_.assign(static_cast<std::size_t>(glyphCount_), 0);
  const std::int32_t format = ReadByte(offset, parseOk_);
  std::int64_t position = offset + 1;
  if (format == 0) {
    for (std::int32_t glyph = 1; glyph < glyphCount_; ++glyph, position += 2) {
      const std::int32_t sid = ReadBigEndian16(position, parseOk_);
      if (!parseOk_) break;
      ownedCharset_[glyph] = static_cast<std::uint16_t>(sid);
    }
  } else if (format == 1 || format == 2) {
    // Each range is a first SID and a count of the glyphs left (1 or 2 bytes) and covers left + 1
    // glyphs, e.g. 100 with left 2 gives 100, 101 and 102. Ranges are cut at the glyph count.
    const std::int32_t countSize = format == 1 ? 1 : 2;
    for (std::int32_t glyph = 1; glyph < glyphCount_ && parseOk_;) {
      const std::int32_t firstSid = ReadBigEndian16(position, parseOk_);
      const auto left = static_cast<std::int32_t>(ReadBigEndian(position + 2, countSize, parseOk_));
      position += 2 + countSize;
      if (!parseOk_) break;
      for (std::int32_t k = 0; k <= left && glyph < glyphCount_; ++k) {
        ownedCharset_[glyph++] = static_cast<std::uint16_t>(firstSid + k);
      }
    }
  }
  // On failure both charsets are cleared so no partial charset remains.
  if (!parseOk_) {
    ownedCharset_.clear();
    charset_ = {};
    return false;
  }
  // charset_ then reads from ownedCharset_, so ownedCharset_ must not change afterwards.
  charset_ = ownedCharset_;
  return true;
}

void CffFontFile::SetEncodingName(std::int32_t code, std::int32_t sid) {
  // A SID that cannot be resolved clears parseOk_ through SidToName.
  ownedNames_[code] = SidToName(sid);
}

void CffFontFile::SetEncodingNameOfGlyph(std::int32_t code, std::int64_t glyph) {
  // A glyph past the end of a predefined charset has no name.
  if (glyph < 0 || glyph >= static_cast<std::int64_t>(charset_.size())) return;
  SetEncodingName(code, charset_[static_cast<std::size_t>(glyph)]);
}

void CffFontFile::MakeEncoding() {
  // Encoding offsets 0 and 1 select the predefined tables rather than positions in the data.
  if (topDict_.encodingOffset == 0) {
    encodingNames_ = Type1StandardEncoding;
    return;
  }
  if (topDict_.encodingOffset == 1) {
    encodingNames_ = Type1ExpertEncoding;
    return;
  }
  const std::int64_t offset = topDict_.encodingOffset;
  std::int64_t position = offset + 1;
  const std::int32_t formatByte = ReadByte(offset, parseOk_);
  if (!parseOk_) return;
  // The low seven bits give the format, and the high bit says that supplements follow the main
  // table.
  const std::int32_t format = formatByte & 0x7F;
  if (format == 0) {
    // Format 0 lists one code per glyph from glyph 1 on. A count of 3 names glyphs 1..3, and the
    // glyph count caps the list.
    const std::int32_t codes = std::min(ReadByte(position, parseOk_) + 1, glyphCount_);
    ++position;
    for (std::int32_t glyph = 1; glyph < codes; ++glyph) {
      const std::int32_t code = ReadByte(position++, parseOk_);
      if (!parseOk_) return;
      SetEncodingNameOfGlyph(code, glyph);
    }
  } else if (format == 1) {
    // Format 1 ranges give a first code and a count of the codes left. Code c with left 2 assigns
    // c, c+1 and c+2 to the next three glyphs. Codes past 255 are skipped but still use up glyphs.
    const std::int32_t ranges = ReadByte(position++, parseOk_);
    std::int64_t glyph = 1;
    for (std::int32_t r = 0; r < ranges; ++r, position += 2) {
      std::int32_t code = ReadByte(position, parseOk_);
      const std::int32_t left = ReadByte(position + 1, parseOk_);
      if (!parseOk_) return;
      for (std::int32_t k = 0; k <= left && glyph < glyphCount_; ++k, ++glyph, ++code) {
        if (code < 256) SetEncodingNameOfGlyph(code, glyph);
      }
    }
  }
  // Supplements map a code straight to a SID and override any name set above.
  if (formatByte & 0x80) {
    const std::int32_t supplements = ReadByte(position++, parseOk_);
    for (std::int32_t s = 0; s < supplements; ++s, position += 3) {
      const std::int32_t code = ReadByte(position, parseOk_);
      if (!parseOk_) break;
      const std::int32_t sid = ReadBigEndian16(position + 1, parseOk_);
      if (!parseOk_) break;
      SetEncodingName(code, sid);
    }
  }
  // Codes without a name stay null; the table points into ownedNames_ and stays valid while this
  // font lives.
  for (std::size_t code = 0; code < ownedNames_.size(); ++code) {
    ownedTable_[code] = ownedNames_[code] ? ownedNames_[code]->c_str() : nullptr;
  }
  encodingNames_ = ownedTable_.data();
}

}  // namespace tv
