// Fonts whose character codes are single bytes: Type 1, Type 1C, Type 3,
// TrueType, their OpenType forms, and fonts of no known type. The
// constructor settles, for all 256 codes, the glyph name, the Unicode
// values and the advance width, and for Type 3 fonts the glyph procedures
// and their resources. A font that names a common system font and embeds no
// program borrows the metrics and built-in encoding of the standard font
// that stands for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/fonts/PdfFont.h"
#include "engine/reader/PdfObject.h"

namespace tv {

class CrossRefTable;
class PdfDict;

// The StandardFontTable row of a font name that is an alias of a standard
// font once its blanks are removed (such as "Arial, Bold"), or none.
std::optional<std::int32_t> FindStandardFontAlias(const EngineString& name);

class SimpleFont final : public PdfFont {
 public:
  // Always completes with Ok() true.
  SimpleFont(const CrossRefTable* xref, std::string_view tag, FontObjectRef id,
             std::optional<EngineString> name, PdfFontType type, FontObjectRef embeddedFileRef,
             const PdfDict& fontDict);
  ~SimpleFont() override;

  std::unique_ptr<PdfFont> CopyWithTag(std::string_view tag) const override;

  // Code = the first byte; Unicode values from the font's map; dx = its
  // width; dy, ox and oy 0; one byte used.
  std::int32_t NextChar(const std::uint8_t* text, std::int32_t length, std::uint32_t& code,
                        std::uint32_t* unicode, std::int32_t capacity, std::int32_t& unicodeCount,
                        double& dx, double& dy, double& ox, double& oy) const override;

  // Type 3: the CharProcs entry (resolved) of the code's glyph name; the
  // null object when the code has no name or the font no CharProcs.
  PdfObject GetCharProc(std::uint32_t code) const;
  // Type 3: the Resources dictionary, lent; null when there is none.
  PdfDict* GetType3Resources() const;

  // The glyph name of a code, or null; valid while the font lives.
  const char* GlyphName(std::int32_t code) const { return encoding_[Index(code)]; }
  // Whether the font holds its own copy of the code's name (it came from an
  // embedded program or from Differences) rather than a built-in table's.
  bool OwnsGlyphName(std::int32_t code) const { return ownedNames_[Index(code)] != nullptr; }
  double Width(std::int32_t code) const { return widths_[Index(code)]; }
  const CodeToUnicodeMap& ToUnicode() const { return *toUnicode_; }

 private:
  SimpleFont(const SimpleFont& other, std::string_view tag);
  static std::size_t Index(std::int32_t code) { return static_cast<std::size_t>(code & 0xFF); }

  // The steps of the constructor, in their order.
  void ReadType3Entries(const PdfDict& fontDict);
  void BuildEncoding(const CrossRefTable* xref, const PdfDict& fontDict,
                     std::optional<std::int32_t> standardFont);
  void ApplyDifferences(const PdfDict& fontDict);
  void BuildUnicodeMap(const PdfDict& fontDict);
  void BuildWidths(const PdfDict& fontDict, std::optional<std::int32_t> standardFont);
  void SetOwnedName(std::size_t code, const char* name);
  void TakeStandardWidths(std::int32_t standardFont);

  std::array<const char*, 256> encoding_ = {};
  std::array<std::unique_ptr<char[]>, 256> ownedNames_;
  FontUnicodeMap toUnicode_;
  std::array<double, 256> widths_ = {};
  PdfObject charProcs_;
  PdfObject resources_;
};

}  // namespace tv
