// A Type 1C font program (the Compact Font Format as PDF embeds it), read far
// enough to give the font's name and, for a font keyed by glyph name, its
// built-in encoding: 256 glyph names by character code. Along the way it
// records the Top DICT with its defaults, one Private DICT per font
// dictionary, the charset, the FD selection of a CID-keyed font and the
// extent of each INDEX. Type 2 charstrings are not interpreted.
//
// The parser reports nothing: Load gives a parsed object or null. The bytes
// are read only during Load; everything an accessor returns lives in the
// object, so the caller may release its bytes as soon as Load returns.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/fonts/files/FontFileBuffer.h"

namespace tv {

// One opened INDEX. Entry k's data starts at offsetBase + offset[k] (the
// stored offsets count from 1); an empty INDEX is two bytes long.
struct CffIndex {
  std::int64_t position = 0;
  std::int64_t count = 0;
  std::int64_t offsetSize = 0;
  std::int64_t offsetBase = 0;
  std::int64_t end = 0;
};

struct CffIndexEntry {
  std::int64_t position = 0;
  std::int64_t length = 0;
};

// An operand (held as a double) or an operator of a DICT. Operator codes are
// the operator byte, or 3072 + b for the escaped operator 12 b.
struct CffDictToken {
  bool isNumber = false;
  bool isReal = false;
  double value = 0;
  std::int32_t op = 0;
};

inline constexpr std::int32_t CffEscapedOperator(std::int32_t b) { return 12 * 256 + b; }
inline constexpr std::int32_t kCffOperatorRos = CffEscapedOperator(30);
inline constexpr std::int32_t kCffOperatorSyntheticBase = CffEscapedOperator(20);

struct CffTopDict {
  std::int32_t firstOperator = -1;
  std::int32_t versionSid = 0;
  std::int32_t noticeSid = 0;
  std::int32_t copyrightSid = 0;
  std::int32_t fullNameSid = 0;
  std::int32_t familyNameSid = 0;
  std::int32_t weightSid = 0;
  std::int32_t isFixedPitch = 0;
  double italicAngle = 0;
  double underlinePosition = -100;
  double underlineThickness = 50;
  std::int32_t paintType = 0;
  std::int32_t charstringType = 2;
  std::array<double, 6> fontMatrix = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  std::int32_t uniqueId = 0;
  std::array<double, 4> fontBBox = {0, 0, 0, 0};
  double strokeWidth = 0;
  std::int32_t charsetOffset = 0;
  std::int32_t encodingOffset = 0;
  std::int32_t charStringsOffset = 0;
  std::int32_t privateSize = 0;
  std::int32_t privateOffset = 0;
  std::int32_t registrySid = 0;
  std::int32_t orderingSid = 0;
  std::int32_t supplement = 0;
  std::int32_t fdArrayOffset = 0;
  std::int32_t fdSelectOffset = 0;
};

struct CffPrivateDict {
  static constexpr std::int32_t kMaxBlueValues = 14;
  static constexpr std::int32_t kMaxOtherBlues = 10;
  static constexpr std::int32_t kMaxStemSnaps = 12;

  // The FontMatrix of the font dictionary in the FDArray, when it has one.
  std::array<double, 6> fontMatrix = {};
  bool hasFontMatrix = false;
  std::array<std::int32_t, kMaxBlueValues> blueValues = {};
  std::int32_t blueValueCount = 0;
  std::array<std::int32_t, kMaxOtherBlues> otherBlues = {};
  std::int32_t otherBlueCount = 0;
  std::array<std::int32_t, kMaxBlueValues> familyBlues = {};
  std::int32_t familyBlueCount = 0;
  std::array<std::int32_t, kMaxOtherBlues> familyOtherBlues = {};
  std::int32_t familyOtherBlueCount = 0;
  double blueScale = 0.039625;
  std::int32_t blueShift = 7;
  std::int32_t blueFuzz = 1;
  double stdHW = 0;
  bool hasStdHW = false;
  double stdVW = 0;
  bool hasStdVW = false;
  std::array<double, kMaxStemSnaps> stemSnapH = {};
  std::int32_t stemSnapHCount = 0;
  std::array<double, kMaxStemSnaps> stemSnapV = {};
  std::int32_t stemSnapVCount = 0;
  bool forceBold = false;
  bool hasForceBold = false;
  double forceBoldThreshold = 0;
  std::int32_t languageGroup = 0;
  double expansionFactor = 0.06;
  std::int32_t initialRandomSeed = 0;
  // Position of the local Subr INDEX in the program (Private DICT + operand).
  std::int64_t subrsOffset = 0;
  double defaultWidthX = 0;
  bool defaultWidthXIsReal = false;
  double nominalWidthX = 0;
  bool nominalWidthXIsReal = false;
};

class CffFontFile final : public FontFileBuffer {
 public:
  // Operands a DICT holds at a time; a token past them is dropped.
  static constexpr std::int32_t kMaxDictTokens = 49;
  // Characters of a real number's text; further nibbles end it.
  static constexpr std::int32_t kMaxRealChars = 64;
  // Bytes of a glyph name taken from the String INDEX.
  static constexpr std::int32_t kMaxNameBytes = 255;
  // Font dictionaries of an FDArray. An FD index is one byte, so no glyph
  // can select a dictionary past these; a larger FDArray fails the load
  // instead of costing a record per entry.
  static constexpr std::int64_t kMaxFontDicts = 256;
  // DICT bytes one load may scan in all. Font dictionaries may share one big
  // Private DICT; without a bound, thousands of them make a small program
  // cost quadratic time. Crossing it fails the load.
  static constexpr std::int64_t kMaxDictScanBytes = 16 * 1024 * 1024;

  // The parsed font, or null when the program cannot be read. The bytes are
  // not kept.
  static std::unique_ptr<CffFontFile> Load(const std::uint8_t* bytes, std::int32_t length);
  ~CffFontFile() override = default;

  // Entry 0 of the Name INDEX (a name with a NUL byte inside ends there).
  const char* GetFontName() const { return fontName_ ? fontName_->c_str() : nullptr; }
  // 256 glyph names (or nulls) by character code; Type1StandardEncoding or
  // Type1ExpertEncoding themselves for the predefined encodings; null for a
  // CID-keyed or synthetic font. Valid while the object lives.
  const char* const* GetEncodingNames() const { return encodingNames_; }

  const CffTopDict& TopDict() const { return topDict_; }
  std::span<const CffPrivateDict> PrivateDicts() const { return privateDicts_; }
  std::int32_t GlyphCount() const { return glyphCount_; }
  std::int32_t FdCount() const { return static_cast<std::int32_t>(privateDicts_.size()); }
  std::int32_t GlobalSubrBias() const { return globalSubrBias_; }
  bool IsCidKeyed() const { return topDict_.firstOperator == kCffOperatorRos; }
  // The SID of each glyph (its CID in a CID-keyed font). A predefined
  // charset may be shorter than the font: glyphs past its end have no SID.
  std::span<const std::uint16_t> Charset() const { return charset_; }
  // The font dictionary of each glyph; CID-keyed fonts only, else empty.
  std::span<const std::uint8_t> FdSelect() const { return fdSelect_; }
  // The text of a SID: a standard string, or an entry of the font's String
  // INDEX cut at 255 bytes and at a NUL; nothing when the SID resolves to
  // neither.
  std::optional<std::string> SidString(std::int32_t sid) const;
  // The glyph's name in a font keyed by name; nothing for a CID-keyed font
  // or a glyph without SID.
  std::optional<std::string> GlyphName(std::int32_t glyph) const;

  const CffIndex& NameIndex() const { return nameIndex_; }
  const CffIndex& TopDictIndex() const { return topDictIndex_; }
  const CffIndex& StringIndex() const { return stringIndex_; }
  const CffIndex& GlobalSubrIndex() const { return globalSubrIndex_; }
  const CffIndex& CharStringsIndex() const { return charStringsIndex_; }

 private:
  CffFontFile(const std::uint8_t* bytes, std::int32_t length) : FontFileBuffer(bytes, length) {}

  bool ReadFont();
  void OpenIndex(std::int64_t position, CffIndex& index);
  void LocateIndexEntry(const CffIndex& index, std::int64_t entry, CffIndexEntry& out,
                        bool& ok) const;
  std::int64_t NextDictToken(std::int64_t position);
  std::int64_t ReadReal(std::int64_t position, double& value);
  // Reads the tokens of [start, start + length), calling onOperator at each
  // operator with the tokens held; it returns false to end the scan.
  template <typename OnOperator>
  void ScanDict(std::int64_t start, std::int64_t length, OnOperator onOperator);
  double Operand(std::int32_t index) const;
  void ScanTopDict();
  void ScanFontDict(std::int64_t position, std::int64_t length, CffPrivateDict& dict);
  void ScanPrivateDict(std::int64_t offset, std::int64_t size, CffPrivateDict& dict);
  std::int32_t SumIntDeltas(std::int32_t* out, std::int32_t max) const;
  std::int32_t SumRealDeltas(double* out, std::int32_t max) const;
  void ScanFdSelect();
  bool MakeCharset();
  void MakeEncoding();
  void SetEncodingName(std::int32_t code, std::int32_t sid);
  void SetEncodingNameOfGlyph(std::int32_t code, std::int64_t glyph);
  void CopyStrings();
  std::string SidToName(std::int32_t sid);

  std::optional<std::string> fontName_;
  const char* const* encodingNames_ = nullptr;
  std::array<std::optional<std::string>, 256> ownedNames_;
  std::array<const char*, 256> ownedTable_ = {};
  CffIndex nameIndex_;
  CffIndex topDictIndex_;
  CffIndex stringIndex_;
  CffIndex globalSubrIndex_;
  CffIndex charStringsIndex_;
  CffTopDict topDict_;
  std::vector<CffPrivateDict> privateDicts_;
  std::int32_t glyphCount_ = 0;
  std::vector<std::uint8_t> fdSelect_;
  std::vector<std::uint16_t> ownedCharset_;
  std::span<const std::uint16_t> charset_;
  // The String INDEX's entries, copied so that names stay readable after
  // the program's bytes are gone; nothing where an entry's offsets are bad.
  std::vector<std::optional<std::string>> strings_;
  std::int32_t globalSubrBias_ = 0;
  bool parseOk_ = false;
  std::int64_t dictBytesScanned_ = 0;
  std::array<CffDictToken, kMaxDictTokens> dictTokens_;
  std::int32_t dictTokenCount_ = 0;
};

}  // namespace tv
