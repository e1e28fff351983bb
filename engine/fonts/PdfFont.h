// The reader's font objects. Every entry of a Font resource dictionary
// becomes one: a SimpleFont for one-byte codes (Type 1, Type 1C, Type 3,
// TrueType and their OpenType forms) or a CompositeFont for Type 0 fonts with
// a CID-keyed descendant. A font is complete when its constructor returns and
// never changes afterwards; what a page's text operators need of it are its
// tag, names, type, FontMatrix, writing mode and NextChar.
//
// A font dictionary's declared type is not trusted: the classification also
// looks at the descendant, the font descriptor's font-file entries and the
// kind of the embedded program as told by its first bytes, and the program
// wins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/maps/CodeToUnicodeMap.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/RefCounted.h"

namespace tv {

class CrossRefTable;
class DataStream;
class PdfDict;

enum PdfFontType : std::int32_t {
  kFontUnknown = 0,
  kFontType1 = 1,  // also multiple-master Type 1
  kFontType1C = 2,
  kFontType1COpenType = 3,
  kFontType3 = 4,
  kFontTrueType = 5,
  kFontTrueTypeOpenType = 6,
  // The composite kinds, from here on.
  kFontCidType0 = 7,
  kFontCidType0C = 8,
  kFontCidType0COpenType = 9,
  kFontCidType2 = 10,
  kFontCidType2OpenType = 11,
};

inline constexpr bool IsCompositeFontType(PdfFontType type) { return type >= kFontCidType0; }

// An object reference (number, generation); number -1 stands for none.
struct FontObjectRef {
  std::int32_t number = -1;
  std::int32_t generation = -1;

  bool IsSet() const { return number >= 0; }
  friend bool operator==(const FontObjectRef&, const FontObjectRef&) = default;
};

// Whole-stream reads of a font (the embedded program, ToUnicode text, a
// CIDToGIDMap) stop after this many bytes: a small Flate stream can expand
// far beyond anything a real font holds.
inline constexpr std::int32_t kMaxFontStreamBytes = 256 * 1024 * 1024;

// The cap those reads keep to: kMaxFontStreamBytes unless a test lowered it.
std::int32_t FontStreamByteCap();
// Makes FontStreamByteCap() answer a smaller cap (nothing: kMaxFontStreamBytes
// again), so that a test crosses it with a small stream; the cap is never
// raised above kMaxFontStreamBytes.
void LowerFontStreamByteCapForTesting(std::optional<std::int32_t> cap);

// The byte fetch of font-file identification over a reader stream (a
// DataStream*): its next decoded byte, or -1 at the end.
std::int32_t ReadStreamByte(void* stream);

// A code-to-Unicode map held by a font (one reference).
using FontUnicodeMap = SharedRef<CodeToUnicodeMap>;

class PdfFont {
 public:
  virtual ~PdfFont();
  PdfFont& operator=(const PdfFont&) = delete;

  // Builds the font of a font dictionary: a CompositeFont for the composite
  // types, a SimpleFont otherwise (kFontUnknown included). Never null; a
  // composite font that could not be read comes back with Ok() false, and
  // its creator drops it. The dictionary is only read.
  static std::unique_ptr<PdfFont> Create(const CrossRefTable* xref, std::string_view tag,
                                         FontObjectRef id, const PdfDict& fontDict);

  // The established type of a font dictionary; embeddedFileRef receives the
  // reference of its embedded program, or none.
  static PdfFontType DetermineType(const CrossRefTable* xref, const PdfDict& fontDict,
                                   FontObjectRef& embeddedFileRef);

  // A copy of the font under another tag (a Font dictionary that names one
  // font under several keys builds it once).
  virtual std::unique_ptr<PdfFont> CopyWithTag(std::string_view tag) const = 0;

  // Whether codes are CID-keyed.
  virtual bool IsCid() const { return false; }
  // 0 horizontal, 1 vertical.
  virtual std::int32_t GetWritingMode() const { return 0; }
  // Decodes the character at the start of text (length bytes left): its code
  // (the CID for composite fonts), up to capacity Unicode values and their
  // count, the displacement (dx, dy) and, in vertical writing, the position
  // vector (ox, oy), in text-space units for a font size of 1. Returns the
  // bytes used: at least 1 and at most length, and 0 (with nothing decoded)
  // when no byte is left.
  virtual std::int32_t NextChar(const std::uint8_t* text, std::int32_t length, std::uint32_t& code,
                                std::uint32_t* unicode, std::int32_t capacity,
                                std::int32_t& unicodeCount, double& dx, double& dy, double& ox,
                                double& oy) const = 0;

  // The key of the font in its Font resource dictionary (such as F1).
  const EngineString& Tag() const { return tag_; }
  // The font dictionary's reference, or the id invented for a direct one.
  FontObjectRef Id() const { return id_; }
  // The BaseFont name; null when BaseFont is missing or not a name.
  const EngineString* Name() const { return name_ ? &*name_ : nullptr; }
  PdfFontType Type() const { return type_; }
  // The descriptor's Flags, 2 (serif) without a descriptor; a simple font
  // with Widths also sets or clears the fixed-pitch bit.
  std::int32_t Flags() const { return flags_; }
  // The descriptor's FontName, or the name inside an embedded Type 1 or
  // Type 1C program; null when neither gives one.
  const EngineString* EmbeddedName() const { return embeddedName_ ? &*embeddedName_ : nullptr; }
  // The embedded program's reference; none when the font has no program or
  // it was not a stream.
  FontObjectRef EmbeddedFileRef() const { return embeddedFileRef_; }
  // Glyph space to text space: a simple font's FontMatrix entry, else the
  // identity (also for composite fonts, where nothing reads it).
  const std::array<double, 6>& FontMatrix() const { return fontMatrix_; }
  // In text-space units (a Type 3 font's as written).
  const std::array<double, 4>& BBox() const { return bbox_; }
  // The descriptor's MissingWidth as written (thousandths), 0 when absent.
  double MissingWidth() const { return missingWidth_; }
  double Ascent() const { return ascent_; }
  double Descent() const { return descent_; }
  bool Ok() const { return ok_; }

 protected:
  PdfFont(std::string_view tag, FontObjectRef id, std::optional<EngineString> name,
          PdfFontType type, FontObjectRef embeddedFileRef);
  PdfFont(const PdfFont& other) = default;
  PdfFont(const PdfFont& other, std::string_view tag);

  // Flags, embedded name, MissingWidth, ascent, descent and bounding box
  // from the FontDescriptor of dict (the font dictionary of a simple font,
  // the descendant of a composite one). Values that fail their tests leave
  // what the subclass set before.
  void ReadDescriptor(const PdfDict& dict);
  // The whole decoded program, or nothing (also for an empty stream). A
  // reference that leads to no stream is reported and forgotten: the font
  // counts as not embedded from then on.
  std::vector<std::uint8_t> ReadEmbeddedFile(const CrossRefTable* xref);
  // The ToUnicode stream of dict merged into map, which is returned; without
  // a map, a new one read from the stream. Nothing (and map untouched) when
  // ToUnicode is no stream.
  static FontUnicodeMap ReadToUnicode(const PdfDict& dict, std::int32_t codeBits,
                                      FontUnicodeMap map);

  // Resets the stream and hands its bytes, in blocks, to consume, up to
  // limit bytes; false when the stream held more than that.
  static bool ReadWholeStream(DataStream& stream, std::int64_t limit,
                              const std::function<void(std::span<const std::uint8_t>)>& consume);

  void SetEmbeddedName(std::optional<EngineString> name) { embeddedName_ = std::move(name); }

  std::int32_t flags_ = 2;
  std::array<double, 6> fontMatrix_ = {1, 0, 0, 1, 0, 0};
  std::array<double, 4> bbox_ = {0, 0, 0, 0};
  double missingWidth_ = 0;
  double ascent_ = 0.95;
  double descent_ = -0.35;
  bool ok_ = false;

 private:
  EngineString tag_;
  FontObjectRef id_;
  std::optional<EngineString> name_;
  PdfFontType type_;
  std::optional<EngineString> embeddedName_;
  FontObjectRef embeddedFileRef_;
};

}  // namespace tv
