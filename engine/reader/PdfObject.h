// The reader's value type: one PDF value of any kind, held by value in
// locals, containers and parser buffers.
//
// Ownership: a PdfObject owns its string, name or command text and holds one
// reference to its array, dictionary or stream. Copying copies the text and
// raises the reference count; destruction or Release() gives both back, and
// a released object is of kind none, so releasing twice is harmless. Moving
// leaves the source of kind none.
#pragma once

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
 public:
  PdfObject() noexcept = default;
  PdfObject(const PdfObject& other);
  // Moves are inline: the parser moves every token through its look-ahead.
  PdfObject(PdfObject&& other) noexcept
      : type_(other.type_), shared_text_(other.shared_text_), value_(other.value_) {
    other.type_ = kObjNone;
    other.shared_text_ = false;
  }
  PdfObject& operator=(const PdfObject& other);
  PdfObject& operator=(PdfObject&& other) noexcept {
    if (this != &other) {
      if (HoldsResource()) Release();
      type_ = other.type_;
      shared_text_ = other.shared_text_;
      value_ = other.value_;
      other.type_ = kObjNone;
      other.shared_text_ = false;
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
  static PdfObject MakeInt64(std::int64_t value);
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

  PdfObjectType Type() const { return type_; }
  const char* TypeName() const;

  bool IsBool() const { return type_ == kObjBoolean; }
  bool IsInt() const { return type_ == kObjInteger; }
  bool IsReal() const { return type_ == kObjReal; }
  bool IsNum() const { return type_ == kObjInteger || type_ == kObjReal; }
  bool IsString() const { return type_ == kObjString; }
  bool IsName() const { return type_ == kObjName; }
  bool IsName(std::string_view name) const { return IsName() && TextIs(value_.text, name); }
  bool IsNull() const { return type_ == kObjNull; }
  bool IsArray() const { return type_ == kObjArray; }
  bool IsDict() const { return type_ == kObjDictionary; }
  bool IsStream() const { return type_ == kObjStream; }
  bool IsRef() const { return type_ == kObjRef; }
  bool IsCommand() const { return type_ == kObjCommand; }
  bool IsCommand(std::string_view command) const {
    return IsCommand() && TextIs(value_.text, command);
  }
  bool IsError() const { return type_ == kObjError; }
  bool IsEof() const { return type_ == kObjEof; }
  bool IsNone() const { return type_ == kObjNone; }

  // Accessors of the value; each may only be called on its own kind.
  bool GetBool() const { return value_.integer != 0; }
  std::int32_t GetInt() const { return static_cast<std::int32_t>(value_.integer); }
  std::int64_t GetInt64() const { return value_.integer; }
  double GetReal() const { return value_.real; }
  double GetNum() const { return IsInt() ? GetInt() : value_.real; }
  const EngineString* GetString() const { return value_.string; }
  const char* GetName() const { return value_.text; }
  const char* GetCommand() const { return value_.text; }
  PdfArray* GetArray() const { return value_.array; }
  PdfDict* GetDict() const { return value_.dict; }
  DataStream* GetStream() const { return value_.stream; }
  std::int32_t GetRefNum() const { return value_.ref.number; }
  std::int32_t GetRefGen() const { return value_.ref.generation; }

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

  explicit PdfObject(PdfObjectType type) noexcept : type_(type) {}
  // Whether releasing the object has anything to give back (an owned text
  // or a reference); the others, shared texts included (most names and
  // keywords a parse makes), are destroyed without a call.
  bool HoldsResource() const {
    constexpr std::uint32_t kHolding = (1u << kObjString) | (1u << kObjName) |
                                       (1u << kObjCommand) | (1u << kObjArray) |
                                       (1u << kObjDictionary) | (1u << kObjStream);
    return ((kHolding >> static_cast<std::uint32_t>(type_)) & 1u) != 0 && !shared_text_;
  }
  // Whether the NUL-terminated text is exactly expected. Inline: the
  // parser asks this of every token, and most texts differ in their first
  // byte. Never reads past the text's NUL.
  static bool TextIs(const char* text, std::string_view expected) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (text[i] != expected[i] || text[i] == '\0') return false;
    }
    return text[expected.size()] == '\0';
  }
  // A name or command of that text.
  static PdfObject MakeText(PdfObjectType type, std::string_view text);
  void CopyFrom(const PdfObject& other);

  PdfObjectType type_ = kObjNone;
  // The name or command text is one of the texts every parse meets (a
  // static copy, never freed) instead of an owned one.
  bool shared_text_ = false;
  Value value_{};
};

static_assert(sizeof(PdfObject) == 16, "PdfObject stays a small value");

}  // namespace tv
