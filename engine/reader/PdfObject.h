// The reader's value type: one PDF value of any kind, held by value in
// locals, containers and parser buffers.
//
// Ownership: a PdfObject owns its string, name or command text and holds one
// reference to its array, dictionary or stream. Copying copies the text and
// raises the reference count; destruction or Release() gives both back, and
// a released object is of kind none, so releasing twice is harmless. Moving
// leaves the source of kind none.
//
// A name or command text lives in one of three places: the texts every parse
// meets are static copies shared by all objects; other short texts (up to
// kLongestInlineText bytes) are kept inside the object itself; longer ones
// in a block of their own. Its length is kept with it. GetName() and
// GetCommand() lend the text for as long as the object lives where it is: a
// text kept inside the object moves with it. A text ends at its first NUL
// byte, if it has one.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/reader/EngineString.h"

namespace tv {

class CrossRefTable;
class DataStream;
class PdfArray;
class PdfDict;

enum PdfObjectType : std::int32_t {
  kObjBoolean = 0,
  kObjInteger = 1,
  kObjReal = 2,
  kObjString = 3,
  kObjName = 4,
  kObjNull = 5,
  kObjArray = 6,
  kObjDictionary = 7,
  kObjStream = 8,
  kObjRef = 9,
  kObjCommand = 10,
  kObjError = 11,
  kObjEof = 12,
  kObjNone = 13,
};

class PdfObject {
 private:
  // How the value is kept; only kOwned has anything to give back.
  enum class Storage : std::uint8_t {
    kPlain,       // numbers, null, references, markers
    kSharedText,  // a name or command text that is a static copy
    kInlineText,  // a name or command text inside the object
    kOwned,       // an owned text or string, or a reference to a container or stream
  };
  static constexpr std::size_t kInlineTextBytes = 13;
  // A text length of this or more is counted when asked for.
  static constexpr std::uint8_t kLongTextLength = 255;

 public:
  // The longest name or command text kept inside the object.
  static constexpr std::size_t kLongestInlineText = kInlineTextBytes - 1;

  PdfObject() noexcept = default;
  // Copies and moves are inline: the parser moves every token through its
  // look-ahead, and most values copy as their 16 bytes.
  PdfObject(const PdfObject& other) : layout_(other.layout_) {
    if (other.HoldsResource()) CopyOwned(other);
  }
  PdfObject(PdfObject&& other) noexcept : layout_(other.layout_) { other.SetNone(); }
  PdfObject& operator=(const PdfObject& other);
  PdfObject& operator=(PdfObject&& other) noexcept {
    if (this != &other) {
      if (HoldsResource()) Release();
      layout_ = other.layout_;
      other.SetNone();
    }
    return *this;
  }
  ~PdfObject() {
    if (HoldsResource()) Release();
  }

  static PdfObject MakeBool(bool value);
  static PdfObject MakeInt(std::int32_t value);
  // An integer read from a file, kept whole: GetInt() gives its low 32 bits
  // (wrapping as 32-bit arithmetic does), GetInt64() all of it (file
  // offsets beyond 2 GiB).
  static PdfObject MakeInt64(std::int64_t value) {
    PdfObject object(kObjInteger, Storage::kPlain);
    object.Stored().integer = value;
    return object;
  }
  static PdfObject MakeReal(double value);
  static PdfObject MakeString(EngineString value);
  static PdfObject MakeName(std::string_view name);
  static PdfObject MakeNull();
  // A new empty container bound to the table (which may be null).
  static PdfObject MakeArray(const CrossRefTable* table);
  static PdfObject MakeDict(const CrossRefTable* table);
  // Refers to an existing dictionary, adding a reference to it.
  static PdfObject ShareDict(PdfDict* dict);
  // Takes over the caller's reference to the stream.
  static PdfObject HoldStream(DataStream* stream);
  static PdfObject MakeRef(std::int32_t number, std::int32_t generation);
  static PdfObject MakeCommand(std::string_view command);
  static PdfObject MakeError();
  static PdfObject MakeEof();

  // A copy: texts duplicated, shared values with one more reference.
  PdfObject Copy() const { return *this; }
  // A reference fetched through the table (with the caller's nesting depth);
  // anything else, or no table: a copy. Defined with the table
  // (CrossRefTable.cpp).
  PdfObject Resolve(const CrossRefTable* table, std::int32_t depth) const;
  void Release() noexcept;

  PdfObjectType Type() const { return static_cast<PdfObjectType>(layout_.held.type); }
  const char* TypeName() const;

  bool IsBool() const { return Type() == kObjBoolean; }
  bool IsInt() const { return Type() == kObjInteger; }
  bool IsReal() const { return Type() == kObjReal; }
  bool IsNum() const { return IsInt() || IsReal(); }
  bool IsString() const { return Type() == kObjString; }
  bool IsName() const { return Type() == kObjName; }
  bool IsName(std::string_view name) const { return IsName() && TextIs(name); }
  bool IsNull() const { return Type() == kObjNull; }
  bool IsArray() const { return Type() == kObjArray; }
  bool IsDict() const { return Type() == kObjDictionary; }
  bool IsStream() const { return Type() == kObjStream; }
  bool IsRef() const { return Type() == kObjRef; }
  bool IsCommand() const { return Type() == kObjCommand; }
  bool IsCommand(std::string_view command) const {
    return IsCommand() && TextIs(command);
  }
  bool IsError() const { return Type() == kObjError; }
  bool IsEof() const { return Type() == kObjEof; }
  bool IsNone() const { return Type() == kObjNone; }

  // Accessors of the value; each may only be called on its own kind.
  bool GetBool() const { return Stored().integer != 0; }
  std::int32_t GetInt() const { return static_cast<std::int32_t>(Stored().integer); }
  std::int64_t GetInt64() const { return Stored().integer; }
  double GetReal() const { return Stored().real; }
  double GetNum() const { return IsInt() ? GetInt() : Stored().real; }
  const EngineString* GetString() const { return Stored().string; }
  // Lent: see the note on texts above.
  const char* GetName() const { return Text(); }
  const char* GetCommand() const { return Text(); }
  // The same with its length, without counting it.
  std::string_view GetNameView() const { return TextView(); }
  // Whether a name's or command's text is exactly `expected`. Inline: the
  // parser compares every token it meets with a keyword, and a dictionary
  // every key with the one looked up; most differ in their length or their
  // first byte.
  bool TextIs(std::string_view expected) const {
    const std::uint8_t length = layout_.held.text_length;
    if (expected.size() >= kLongTextLength) {
      return length == kLongTextLength && std::string_view(Text()) == expected;
    }
    if (length != expected.size()) return false;
    if (length == 0) return true;
    const char* text = Text();
    return text[0] == expected[0] &&
           std::char_traits<char>::compare(text + 1, expected.data() + 1, length - 1) == 0;
  }
  PdfArray* GetArray() const { return Stored().array; }
  PdfDict* GetDict() const { return Stored().dict; }
  DataStream* GetStream() const { return Stored().stream; }
  std::int32_t GetRefNum() const { return Stored().ref.number; }
  std::int32_t GetRefGen() const { return Stored().ref.generation; }

  // Writes the value as stored (references not followed) to an open file.
  void Dump(std::FILE* out) const;
  // The same text, appended to a string.
  void DumpTo(std::string& out) const;

 private:
  struct Reference {
    std::int32_t number;
    std::int32_t generation;
  };
  union Value {
    std::int64_t integer;  // boolean and integer
    double real;
    EngineString* string;
    const char* text;  // name and command: from AllocBytes, or a shared text
    PdfArray* array;
    PdfDict* dict;
    DataStream* stream;
    Reference ref;
  };
  // The object's 16 bytes: its kind, storage and text length, then either
  // the value (from byte 8) or a text of its own (from byte 3). The three
  // lead both, so they read the same whichever one holds.
  struct Held {
    std::uint8_t type;
    Storage storage;
    std::uint8_t text_length;  // a name's or command's, up to kLongTextLength
    Value value;
  };
  struct InlineText {
    std::uint8_t type;
    Storage storage;
    std::uint8_t text_length;
    std::array<char, kInlineTextBytes> text;  // NUL-terminated
  };
  union Layout {
    Held held;
    InlineText inline_text;
  };

  PdfObject(PdfObjectType type, Storage storage) noexcept
      : layout_{Held{static_cast<std::uint8_t>(type), storage, 0, {}}} {}
  bool HoldsResource() const { return layout_.held.storage == Storage::kOwned; }
  void SetNone() noexcept { layout_.held = Held{kObjNone, Storage::kPlain, 0, {}}; }
  Value& Stored() { return layout_.held.value; }
  const Value& Stored() const { return layout_.held.value; }
  // A name's or command's text, wherever it is kept.
  const char* Text() const {
    return layout_.held.storage == Storage::kInlineText ? layout_.inline_text.text.data()
                                                        : layout_.held.value.text;
  }
  std::string_view TextView() const {
    const std::uint8_t length = layout_.held.text_length;
    return length < kLongTextLength ? std::string_view(Text(), length) : std::string_view(Text());
  }

  // A name or command of that text.
  static PdfObject MakeText(PdfObjectType type, std::string_view text);
  // Completes a copy of other's bytes: its own text or string, or one more
  // reference.
  void CopyOwned(const PdfObject& other);

  Layout layout_{Held{kObjNone, Storage::kPlain, 0, {}}};
};

static_assert(sizeof(PdfObject) == 16, "PdfObject stays a small value");

}  // namespace tv
