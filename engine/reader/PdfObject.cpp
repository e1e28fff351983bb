/*
 * Implements PdfObject, a tagged value for every PDF type, whose storage is plain data, an inline
 * short text, a pointer into a compile-time table of common texts, or an owned resource. Strings
 * and long texts are owned copies, while arrays, dictionaries and streams are shared by reference
 * count. Copy, CopyOwned and Release keep those ownership rules together. The factory functions
 * choose the storage, and DumpTo prints an object in PDF-like syntax.
 */
#include "engine/reader/PdfObject.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "engine/reader/EngineMemory.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// Indexed by the numeric value of Type(), so the order must follow the type enumeration.
constexpr std::array<const char*, 14> kTypeNames = {
    "boolean", "integer", "real", "string", "name",  "null", "array",
    "dictionary", "stream", "ref", "cmd",  "error", "eof",  "none"};

char* CopyText(std::string_view text) {
  // The size plus its NUL must fit the int32 that AllocBytes takes, so larger texts throw rather
  // than wrap.
  if (text.size() >= 0x7fffffffu) throw EngineMemoryError{};
  auto* copy = static_cast<char*>(AllocBytes(static_cast<std::int32_t>(text.size() + 1)));
  std::memcpy(copy, text.data(), text.size());
  // Embedded NULs are copied too, but the copy is always NUL-terminated.
  copy[text.size()] = '\0';
  return copy;
}

// Names and keywords that nearly every file repeats many times: objects of
// these texts point to the static copy instead of a block of their own.
constexpr std::string_view kSharedTexts[] = {
    // Object syntax.
    "<<", ">>", "[", "]", "R", "obj", "endobj", "stream", "endstream", "xref", "trailer",
    "startxref",
    // Content operators.
    "q", "Q", "cm", "w", "J", "j", "M", "d", "ri", "i", "gs", "m", "l", "c", "v", "y", "h", "re",
    "S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n", "W", "W*", "BT", "ET", "Tc", "Tw", "Tz",
    "TL", "Tf", "Tr", "Ts", "Td", "TD", "Tm", "T*", "Tj", "TJ", "'", "\"", "d0", "d1", "CS", "cs",
    "SC", "SCN", "sc", "scn", "G", "g", "RG", "rg", "K", "k", "sh", "BI", "ID", "EI", "Do", "MP",
    "DP", "BMC", "BDC", "EMC", "BX", "EX",
    // Dictionary keys and values.
    "Type", "Subtype", "Catalog", "Pages", "Page", "Kids", "Count", "Parent", "Contents",
    "Resources", "MediaBox", "CropBox", "Rotate", "Annots", "Font", "XObject", "ExtGState",
    "ColorSpace", "Pattern", "Shading", "ProcSet", "PDF", "Text", "ImageB", "ImageC", "ImageI",
    "Length", "Filter", "FlateDecode", "DCTDecode", "DecodeParms", "Predictor", "Columns",
    "BaseFont", "Encoding", "WinAnsiEncoding", "Type1", "TrueType", "Type0", "FontDescriptor",
    "Widths", "FirstChar", "LastChar", "Image", "Form", "BBox", "Matrix", "Width", "Height",
    "BitsPerComponent", "DeviceRGB", "DeviceGray", "DeviceCMYK", "Root", "Info", "Size", "Prev",
    "ObjStm", "XRef", "N", "First", "Index", "Link", "Rect", "Border", "A", "URI", "Dest", "Group",
    "Transparency", "Metadata", "XML", "Producer", "Creator",
    // The standard fonts.
    "Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic", "Helvetica", "Helvetica-Bold",
    "Helvetica-Oblique", "Helvetica-BoldOblique", "Courier", "Courier-Bold", "Courier-Oblique",
    "Courier-BoldOblique", "Symbol", "ZapfDingbats"};

constexpr std::size_t LongestSharedText() {
  std::size_t longest = 0;
  for (std::string_view text : kSharedTexts) longest = std::max(longest, text.size());
  return longest;
}

// The shared texts grouped by length and first byte, built at compile
// time. Every lexed name and keyword is looked up, and most find an empty
// group or one of a text or two, compared in place.
class SharedTexts {
 public:
  constexpr SharedTexts() {
    // A counting sort done at compile time: each group's count is stored one slot ahead.
    for (std::string_view text : kSharedTexts) ++starts_[Group(text) + 1];
    // A prefix sum turns those counts into start offsets, so that group g spans starts_[g] to
    // starts_[g + 1].
    for (std::size_t group = 0; group < kGroups; ++group) starts_[group + 1] += starts_[group];
    std::array<std::uint16_t, kGroups> filled{};
    for (std::string_view text : kSharedTexts) {
      const std::size_t group = Group(text);
      // filled is how many texts each group has received so far, so texts keep their list order
      // within a group.
      texts_[starts_[group] + filled[group]++] = text;
    }
  }
  // The static copy of text (NUL-terminated), or null.
  constexpr const char* Find(std::string_view text) const {
    // An empty text is excluded here because Group reads text[0] and size - 1.
    if (text.empty() || text.size() > kLongest) return nullptr;
    const std::size_t group = Group(text);
    for (std::size_t i = starts_[group]; i < starts_[group + 1]; ++i) {
      // Length and first byte already match by group, so only the remaining bytes are compared.
      if (SameAfterFirst(texts_[i], text)) return texts_[i].data();
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kLongest = LongestSharedText();
  // One group for each pair of length (1 to kLongest) and first byte.
  static constexpr std::size_t kGroups = kLongest * 256;
  static constexpr std::size_t Group(std::string_view text) {
    // For example, a two-byte text whose first byte is b falls in group 256 + b.
    return (text.size() - 1) * 256 + static_cast<std::uint8_t>(text[0]);
  }
  // Texts of one group: the same length and first byte.
  static constexpr bool SameAfterFirst(std::string_view a, std::string_view b) {
    for (std::size_t i = 1; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::array<std::uint16_t, kGroups + 1> starts_{};  // group g: texts_[starts_[g], starts_[g + 1])
  std::array<std::string_view, std::size(kSharedTexts)> texts_{};
};

// Constant: looking a text up needs no check that the table was made.
constexpr SharedTexts kSharedTextTable;

const char* FindSharedText(std::string_view text) { return kSharedTextTable.Find(text); }

// printf's %d and %g in the C locale, whatever the process locale is.
void AppendNumber(std::string& out, std::int32_t value) {
  // Large enough for any int32, including the sign.
  std::array<char, 16> digits{};
  auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

void AppendNumber(std::string& out, double value) {
  // Six significant digits in general format, which matches %g.
  std::array<char, 32> digits{};
  auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                              std::chars_format::general, 6);
  out.append(digits.data(), result.ptr);
}

}  // namespace

PdfObject& PdfObject::operator=(const PdfObject& other) {
  if (this != &other) {
    // The copy is built first, so a throw while copying leaves *this unchanged. Assigning an
    // object to itself is skipped.
    PdfObject copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void PdfObject::CopyOwned(const PdfObject& other) {
  // Strings and texts get their own new copies, while arrays, dictionaries and streams gain a
  // reference and stay shared.
  switch (other.Type()) {
    case kObjString:
      Stored().string = new EngineString(*other.Stored().string);
      break;
    case kObjName:
    case kObjCommand:
      Stored().text = CopyText(other.Stored().text);
      break;
    case kObjArray:
      other.Stored().array->AddRef();
      break;
    case kObjDictionary:
      other.Stored().dict->AddRef();
      break;
    case kObjStream:
      other.Stored().stream->AddRef();
      break;
    default:
      break;
  }
}

void PdfObject::Release() noexcept {
  // Only storage that holds a resource is freed; in every case the object is then reset with
  // SetNone.
  if (HoldsResource()) {
    switch (Type()) {
      case kObjString:
        delete Stored().string;
        break;
      case kObjName:
      case kObjCommand:
        FreeBytes(const_cast<char*>(Stored().text));
        break;
      case kObjArray:
        Stored().array->ReleaseRef();
        break;
      case kObjDictionary:
        Stored().dict->ReleaseRef();
        break;
      case kObjStream:
        Stored().stream->ReleaseRef();
        break;
      default:
        break;
    }
  }
  SetNone();
}

PdfObject PdfObject::MakeBool(bool value) {
  PdfObject object(kObjBoolean, Storage::kPlain);
  // Stored as 1 or 0 in the integer slot, which DumpTo reads as nonzero or zero.
  object.Stored().integer = value ? 1 : 0;
  return object;
}

PdfObject PdfObject::MakeInt(std::int32_t value) { return MakeInt64(value); }

PdfObject PdfObject::MakeReal(double value) {
  PdfObject object(kObjReal, Storage::kPlain);
  object.Stored().real = value;
  return object;
}

// An owned text or string is made before the object that owns it, so a
// throw while it is made leaves nothing to release.
PdfObject PdfObject::MakeString(EngineString value) {
  auto* string = new EngineString(std::move(value));
  PdfObject object(kObjString, Storage::kOwned);
  object.Stored().string = string;
  return object;
}

PdfObject PdfObject::MakeText(PdfObjectType type, std::string_view text) {
  // A common text points at its static copy, which has no block to free.
  if (const char* shared = FindSharedText(text)) {
    PdfObject object(type, Storage::kSharedText);
    object.layout_.held.text_length = static_cast<std::uint8_t>(text.size());
    object.Stored().text = shared;
    return object;
  }
  // A short text is copied into the object itself and stops at the first NUL: "a\0b" is stored as
  // "a" with length 1.
  if (text.size() <= kLongestInlineText) {
    PdfObject object;
    object.layout_.inline_text =
        InlineText{static_cast<std::uint8_t>(type), Storage::kInlineText, 0, {}};
    // Copied up to a NUL byte, which ends the text.
    std::uint8_t length = 0;
    for (; length < text.size() && text[length] != '\0'; ++length) {
      object.layout_.inline_text.text[length] = text[length];
    }
    object.layout_.inline_text.text_length = length;
    return object;
  }
  const char* copy = CopyText(text);
  PdfObject object(type, Storage::kOwned);
  // The recorded length is the C length of the copy, which stops at an embedded NUL, capped at
  // kLongTextLength.
  object.layout_.held.text_length = static_cast<std::uint8_t>(
      std::min<std::size_t>(std::char_traits<char>::length(copy), kLongTextLength));
  object.Stored().text = copy;
  return object;
}

PdfObject PdfObject::MakeName(std::string_view name) { return MakeText(kObjName, name); }

PdfObject PdfObject::MakeCommand(std::string_view command) {
  return MakeText(kObjCommand, command);
}

PdfObject PdfObject::MakeArray(const CrossRefTable* table) {
  auto* array = new PdfArray(table);
  PdfObject object(kObjArray, Storage::kOwned);
  object.Stored().array = array;
  return object;
}

PdfObject PdfObject::MakeDict(const CrossRefTable* table) {
  auto* dict = new PdfDict(table);
  PdfObject object(kObjDictionary, Storage::kOwned);
  object.Stored().dict = dict;
  return object;
}

PdfObject PdfObject::ShareDict(PdfDict* dict) {
  // A new reference is taken for the object that is returned, so the caller keeps its own.
  dict->AddRef();
  PdfObject object(kObjDictionary, Storage::kOwned);
  object.Stored().dict = dict;
  return object;
}

PdfObject PdfObject::HoldStream(DataStream* stream) {
  // The caller's reference is taken over without AddRef, and Release later gives it up.
  PdfObject object(kObjStream, Storage::kOwned);
  object.Stored().stream = stream;
  return object;
}

PdfObject PdfObject::MakeRef(std::int32_t number, std::int32_t generation) {
  PdfObject object(kObjRef, Storage::kPlain);
  object.Stored().ref = Reference{number, generation};
  return object;
}

PdfObject PdfObject::MakeNull() { return PdfObject(kObjNull, Storage::kPlain); }
PdfObject PdfObject::MakeError() { return PdfObject(kObjError, Storage::kPlain); }
PdfObject PdfObject::MakeEof() { return PdfObject(kObjEof, Storage::kPlain); }

const char* PdfObject::TypeName() const { return kTypeNames[static_cast<std::size_t>(Type())]; }

void PdfObject::DumpTo(std::string& out) const {
  switch (Type()) {
    case kObjBoolean:
      out += Stored().integer != 0 ? "true" : "false";
      break;
    case kObjInteger:
      AppendNumber(out, GetInt());
      break;
    case kObjReal:
      AppendNumber(out, Stored().real);
      break;
    case kObjString:
      out += '(';
      out += Stored().string->View();
      out += ')';
      break;
    case kObjName:
      out += '/';
      out += Text();
      break;
    case kObjNull:
      out += "null";
      break;
    case kObjArray: {
      out += '[';
      const PdfArray& array = *Stored().array;
      for (std::int32_t i = 0; i < array.Count(); ++i) {
        if (i > 0) out += ' ';
        array.ItemAt(i).DumpTo(out);
      }
      out += ']';
      break;
    }
    case kObjDictionary: {
      out += "<<";
      const PdfDict& dict = *Stored().dict;
      // Values are printed as stored, so a reference shows as "n g R" rather than being resolved.
      for (std::int32_t i = 0; i < dict.Count(); ++i) {
        out += " /";
        out += dict.GetKey(i);
        out += ' ';
        dict.ValueAt(i).DumpTo(out);
      }
      out += " >>";
      break;
    }
    case kObjStream:
      // The contents of a stream are never read or printed.
      out += "<stream>";
      break;
    case kObjRef:
      AppendNumber(out, Stored().ref.number);
      out += ' ';
      AppendNumber(out, Stored().ref.generation);
      out += " R";
      break;
    case kObjCommand:
      out += Text();
      break;
    case kObjError:
      out += "<error>";
      break;
    case kObjEof:
      out += "<EOF>";
      break;
    case kObjNone:
      out += "<none>";
      break;
  }
}

void PdfObject::Dump(std::FILE* out) const {
  std::string text;
  // The whole text is built first, then written with a single fwrite.
  DumpTo(text);
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace tv
