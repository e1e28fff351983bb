#include "engine/reader/PdfObject.h"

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

constexpr std::array<const char*, 14> kTypeNames = {
    "boolean", "integer", "real", "string", "name",  "null", "array",
    "dictionary", "stream", "ref", "cmd",  "error", "eof",  "none"};

char* CopyText(std::string_view text) {
  if (text.size() >= 0x7fffffffu) throw EngineMemoryError{};
  auto* copy = static_cast<char*>(AllocBytes(static_cast<std::int32_t>(text.size() + 1)));
  std::memcpy(copy, text.data(), text.size());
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
    "Transparency", "Metadata", "XML", "Producer", "Creator"};

// A table of the shared texts by hash, built at compile time: open
// addressing with linear probing, at most a quarter full.
class SharedTexts {
 public:
  constexpr SharedTexts() {
    for (std::string_view text : kSharedTexts) {
      std::size_t slot = Hash(text) & kMask;
      while (!slots_[slot].empty() && slots_[slot] != text) slot = (slot + 1) & kMask;
      slots_[slot] = text;
    }
  }
  // The static copy of text (NUL-terminated), or null.
  constexpr const char* Find(std::string_view text) const {
    if (text.empty() || text.size() > kLongest) return nullptr;
    for (std::size_t slot = Hash(text) & kMask; !slots_[slot].empty(); slot = (slot + 1) & kMask) {
      if (Equal(slots_[slot], text)) return slots_[slot].data();
    }
    return nullptr;
  }

 private:
  static constexpr std::size_t kMask = 1023;
  static constexpr std::size_t kLongest = 16;
  // Every lexed name and keyword is looked up: the hash takes the length
  // and three bytes, and texts this short are compared in place.
  static constexpr std::size_t Hash(std::string_view text) {
    const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(text[at]) & 0xFFu; };
    const std::uint32_t mixed = static_cast<std::uint32_t>(text.size()) << 24 ^ byte(0) << 16 ^
                                byte(text.size() / 2) << 8 ^ byte(text.size() - 1);
    return (mixed * 2654435761u) >> 16;
  }
  static constexpr bool Equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  std::array<std::string_view, kMask + 1> slots_{};
};

// Constant: looking a text up needs no check that the table was made.
constexpr SharedTexts kSharedTextTable;

const char* FindSharedText(std::string_view text) { return kSharedTextTable.Find(text); }

// printf's %d and %g in the C locale, whatever the process locale is.
void AppendNumber(std::string& out, std::int32_t value) {
  std::array<char, 16> digits{};
  auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), result.ptr);
}

void AppendNumber(std::string& out, double value) {
  std::array<char, 32> digits{};
  auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                              std::chars_format::general, 6);
  out.append(digits.data(), result.ptr);
}

}  // namespace

PdfObject::PdfObject(const PdfObject& other) { CopyFrom(other); }

PdfObject& PdfObject::operator=(const PdfObject& other) {
  if (this != &other) {
    PdfObject copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void PdfObject::CopyFrom(const PdfObject& other) {
  switch (other.type_) {
    case kObjString:
      value_.string = new EngineString(*other.value_.string);
      break;
    case kObjName:
    case kObjCommand:
      value_.text = other.shared_text_ ? other.value_.text : CopyText(other.value_.text);
      shared_text_ = other.shared_text_;
      break;
    case kObjArray:
      other.value_.array->AddRef();
      value_.array = other.value_.array;
      break;
    case kObjDictionary:
      other.value_.dict->AddRef();
      value_.dict = other.value_.dict;
      break;
    case kObjStream:
      other.value_.stream->AddRef();
      value_.stream = other.value_.stream;
      break;
    default:
      value_ = other.value_;
      break;
  }
  type_ = other.type_;
}

void PdfObject::Release() noexcept {
  switch (type_) {
    case kObjString:
      delete value_.string;
      break;
    case kObjName:
    case kObjCommand:
      if (!shared_text_) FreeBytes(const_cast<char*>(value_.text));
      break;
    case kObjArray:
      value_.array->ReleaseRef();
      break;
    case kObjDictionary:
      value_.dict->ReleaseRef();
      break;
    case kObjStream:
      value_.stream->ReleaseRef();
      break;
    default:
      break;
  }
  type_ = kObjNone;
  shared_text_ = false;
  value_ = Value{};
}

PdfObject PdfObject::MakeBool(bool value) {
  PdfObject object(kObjBoolean);
  object.value_.integer = value ? 1 : 0;
  return object;
}

PdfObject PdfObject::MakeInt(std::int32_t value) {
  PdfObject object(kObjInteger);
  object.value_.integer = value;
  return object;
}

PdfObject PdfObject::MakeInt64(std::int64_t value) {
  PdfObject object(kObjInteger);
  object.value_.integer = value;
  return object;
}

PdfObject PdfObject::MakeReal(double value) {
  PdfObject object(kObjReal);
  object.value_.real = value;
  return object;
}

// An owned text or string starts null, so a throw while it is made leaves an
// object that releases cleanly; shared containers are made before the object.
PdfObject PdfObject::MakeString(EngineString value) {
  PdfObject object(kObjString);
  object.value_.string = new EngineString(std::move(value));
  return object;
}

PdfObject PdfObject::MakeText(PdfObjectType type, std::string_view text) {
  PdfObject object(type);
  if (const char* shared = FindSharedText(text)) {
    object.value_.text = shared;
    object.shared_text_ = true;
  } else {
    object.value_.text = CopyText(text);
  }
  return object;
}

PdfObject PdfObject::MakeName(std::string_view name) { return MakeText(kObjName, name); }

PdfObject PdfObject::MakeCommand(std::string_view command) {
  return MakeText(kObjCommand, command);
}

PdfObject PdfObject::MakeArray(const CrossRefTable* table) {
  auto* array = new PdfArray(table);
  PdfObject object(kObjArray);
  object.value_.array = array;
  return object;
}

PdfObject PdfObject::MakeDict(const CrossRefTable* table) {
  auto* dict = new PdfDict(table);
  PdfObject object(kObjDictionary);
  object.value_.dict = dict;
  return object;
}

PdfObject PdfObject::ShareDict(PdfDict* dict) {
  dict->AddRef();
  PdfObject object(kObjDictionary);
  object.value_.dict = dict;
  return object;
}

PdfObject PdfObject::HoldStream(DataStream* stream) {
  PdfObject object(kObjStream);
  object.value_.stream = stream;
  return object;
}

PdfObject PdfObject::MakeRef(std::int32_t number, std::int32_t generation) {
  PdfObject object(kObjRef);
  object.value_.ref = Reference{number, generation};
  return object;
}

PdfObject PdfObject::MakeNull() { return PdfObject(kObjNull); }
PdfObject PdfObject::MakeError() { return PdfObject(kObjError); }
PdfObject PdfObject::MakeEof() { return PdfObject(kObjEof); }

const char* PdfObject::TypeName() const { return kTypeNames[static_cast<std::size_t>(type_)]; }

void PdfObject::DumpTo(std::string& out) const {
  switch (type_) {
    case kObjBoolean:
      out += value_.integer != 0 ? "true" : "false";
      break;
    case kObjInteger:
      AppendNumber(out, GetInt());
      break;
    case kObjReal:
      AppendNumber(out, value_.real);
      break;
    case kObjString:
      out += '(';
      out += value_.string->View();
      out += ')';
      break;
    case kObjName:
      out += '/';
      out += value_.text;
      break;
    case kObjNull:
      out += "null";
      break;
    case kObjArray: {
      out += '[';
      const PdfArray& array = *value_.array;
      for (std::int32_t i = 0; i < array.Count(); ++i) {
        if (i > 0) out += ' ';
        array.ItemAt(i).DumpTo(out);
      }
      out += ']';
      break;
    }
    case kObjDictionary: {
      out += "<<";
      const PdfDict& dict = *value_.dict;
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
      out += "<stream>";
      break;
    case kObjRef:
      AppendNumber(out, value_.ref.number);
      out += ' ';
      AppendNumber(out, value_.ref.generation);
      out += " R";
      break;
    case kObjCommand:
      out += value_.text;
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
  DumpTo(text);
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace tv
