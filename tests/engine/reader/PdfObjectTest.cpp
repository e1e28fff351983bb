/*
 * Tests PdfObject, the reader's tagged value: its type codes and names, how copies treat texts
 * (own copy, or one static copy for common texts) and containers (shared and reference counted),
 * how streams are adopted and freed, moves, Resolve against a cross-reference table, and the dump
 * to a string or an open file. Each test builds values with the Make factories and checks them
 * through accessors; Dumped turns DumpTo output into a string so whole dumps can be compared.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineString.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"
#include "engine/reader/PdfObject.h"
#include "engine/reader/streams/DataStream.h"

namespace tv {
namespace {

// Starts from an empty string, so the result is exactly what DumpTo appended.
std::string Dumped(const PdfObject& object) {
  std::string text;
  object.DumpTo(text);
  return text;
}

// A stream that tells when it is deleted.
class ProbeStream final : public DataStream {
 public:
  // The flag belongs to the test and must outlive the stream, since the destructor writes through
  // it.
  explicit ProbeStream(bool* deleted) : deleted_(deleted) {}
  ~ProbeStream() override { *deleted_ = true; }

  StreamKind GetKind() const override { return kStreamOther; }
  void Reset() override {}
  // Reads nothing: only the stream's lifetime is observed, never its bytes.
  int GetChar() override { return -1; }
  int PeekChar() override { return -1; }
  std::int64_t GetPos() override { return 0; }
  void SetPos(std::int64_t, int) override {}
  bool MayHoldBinary(bool last) override { return last; }
  SourceStream* GetBottomStream() override { return nullptr; }
  DataStream* GetEncodedSource() override { return this; }
  PdfDict* GetStreamDict() override { return nullptr; }

 private:
  bool* deleted_;
};

// A default object is none, Release puts any object back to none, and Release on none leaves it
// none.
TEST(PdfObjectTest, FreshAndReleasedObjectsAreNone) {
  PdfObject object;
  EXPECT_TRUE(object.IsNone());
  object = PdfObject::MakeName("Page");
  object.Release();
  EXPECT_EQ(object.Type(), kObjNone);
  object.Release();  // releasing twice is harmless
  EXPECT_STREQ(object.TypeName(), "none");
}

TEST(PdfObjectTest, TypeNamesFollowTheTypeCodes) {
  // MakeArray and MakeDict with nullptr still give a container that later tests add entries to.
  const std::pair<PdfObject, const char*> cases[] = {
      {PdfObject::MakeBool(true), "boolean"},
      {PdfObject::MakeInt(1), "integer"},
      {PdfObject::MakeReal(1.5), "real"},
      {PdfObject::MakeString(EngineString("s")), "string"},
      {PdfObject::MakeName("n"), "name"},
      {PdfObject::MakeNull(), "null"},
      {PdfObject::MakeArray(nullptr), "array"},
      {PdfObject::MakeDict(nullptr), "dictionary"},
      {PdfObject::MakeRef(3, 0), "ref"},
      {PdfObject::MakeCommand("obj"), "cmd"},
      {PdfObject::MakeError(), "error"},
      {PdfObject::MakeEof(), "eof"},
  };
  for (const auto& [object, name] : cases) EXPECT_STREQ(object.TypeName(), name);
}

TEST(PdfObjectTest, CopiesOwnTheirTextAndShareContainers) {
  PdfObject name = PdfObject::MakeName("F1Custom");
  PdfObject name_copy = name.Copy();
  // An ordinary name's copy gets its own buffer, so the pointers differ while the text matches.
  EXPECT_NE(name.GetName(), name_copy.GetName());
  EXPECT_TRUE(name_copy.IsName("F1Custom"));
  // Texts that every file repeats ("Font", "obj") share one static copy,
  // which outlives every object naming it.
  for (PdfObject common : {PdfObject::MakeName("Font"), PdfObject::MakeCommand("obj")}) {
    PdfObject copy = common.Copy();
    // Shared texts are not copied: both objects point at the same storage.
    EXPECT_EQ(copy.GetName(), common.GetName());
    const PdfObject moved = std::move(common);
    common.Release();
    copy.Release();
    // Both other holders were released, yet the moved object still reads its text, so the storage
    // was not freed with them.
    EXPECT_STREQ(moved.GetName(), moved.IsName() ? "Font" : "obj");
  }

  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("K", PdfObject::MakeInt(5));
  PdfObject dict_copy = dict.Copy();
  EXPECT_EQ(dict_copy.GetDict(), dict.GetDict());
  // The copy points at the same dictionary and adds one reference; releasing one holder drops it
  // back to 1.
  EXPECT_EQ(dict.GetDict()->RefCount(), 2);
  dict.Release();  // the copy keeps the dictionary alive
  EXPECT_EQ(dict_copy.GetDict()->RefCount(), 1);
  EXPECT_EQ(dict_copy.GetDict()->Lookup("K").GetInt(), 5);
}

// A text of up to kLongestInlineText bytes is kept inside the object, a
// longer one in a block of its own, and a text of 255 bytes or more has its
// length counted: each reads back whole, with its length, after copies and
// moves, and is equal only to itself.
TEST(PdfObjectTest, TextsOfEveryLengthReadBackWhole) {
  constexpr std::size_t kInline = PdfObject::kLongestInlineText;
  // Lengths on each side of the inline limit and of 255, so every way of keeping a text is
  // crossed.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, kInline - 1, kInline,
                                   kInline + 1, std::size_t{254}, std::size_t{255},
                                   std::size_t{256}, std::size_t{1000}}) {
    // None of them a shared text.
    std::string text(length, 'u');
    // With a distinct last byte, the prefix and the text plus "u" both differ from the text.
    if (length > 1) text.back() = 'z';
    // For length 0 the prefix would equal the text, so "u" stands in; length 1 gives the empty
    // prefix.
    const std::string shorter = length > 0 ? text.substr(0, length - 1) : "u";
    const std::string other = length > 0 ? std::string(length, 'o') : "o";
    for (PdfObject made : {PdfObject::MakeName(text), PdfObject::MakeCommand(text)}) {
      const PdfObject copy = made;
      const PdfObject moved = std::move(made);
      for (const PdfObject* object : {&copy, &moved}) {
        EXPECT_EQ(object->GetNameView(), text) << length;
        EXPECT_EQ(std::string(object->GetName()), text) << length;
        EXPECT_TRUE(object->TextIs(text)) << length;
        EXPECT_FALSE(object->TextIs(shorter)) << length;
        EXPECT_FALSE(object->TextIs(text + "u")) << length;
        EXPECT_FALSE(object->TextIs(other)) << length;
        // Matching text alone is not enough: IsName holds only for a name and IsCommand only for a
        // command.
        EXPECT_EQ(object->IsName(text), object->IsName()) << length;
        EXPECT_EQ(object->IsCommand(text), object->IsCommand()) << length;
      }
      // Even the copy of an inline or block text keeps its own bytes apart from the moved
      // object's.
      EXPECT_NE(copy.GetName(), moved.GetName()) << length;
      // A name dumps with a leading slash; a command dumps bare.
      EXPECT_EQ(Dumped(copy), (copy.IsName() ? "/" : "") + text) << length;
    }
  }
}

// A text ends at its first NUL byte, wherever it is kept.
TEST(PdfObjectTest, TextsEndAtANulByte) {
  // Explicit lengths keep the NUL and the bytes after it inside each view.
  const std::string_view cases[] = {
      {"ab\0cd", 5},                                 // kept inside the object
      {"Type\0x", 6},                                // the start of a shared text
      {"abc\0defghijklmnopqrstuvwxyz", 27},          // kept in a block of its own
  };
  for (const std::string_view text : cases) {
    const std::string_view head = text.substr(0, text.find('\0'));
    const PdfObject name = PdfObject::MakeName(text);
    EXPECT_EQ(name.GetNameView(), head);
    EXPECT_STREQ(name.GetName(), std::string(head).c_str());
    EXPECT_TRUE(name.IsName(head));
    // The stored text stops at the NUL, so the full view with its tail no longer matches.
    EXPECT_FALSE(name.IsName(text));
  }
}

TEST(PdfObjectTest, StreamsAreHeldAndDeletedWithTheLastReference) {
  bool deleted = false;
  // HoldStream adopts the reference that new created instead of adding one, so the count starts at
  // 1.
  PdfObject stream = PdfObject::HoldStream(new ProbeStream(&deleted));
  EXPECT_EQ(stream.GetStream()->RefCount(), 1);  // the caller's reference was taken over
  {
    PdfObject copy = stream;
    EXPECT_EQ(stream.GetStream()->RefCount(), 2);
  }
  // Leaving the scope released the copy, but the original still holds the stream.
  EXPECT_FALSE(deleted);
  stream.Release();
  EXPECT_TRUE(deleted);
}

TEST(PdfObjectTest, ShareDictAddsAReference) {
  PdfObject owner = PdfObject::MakeDict(nullptr);
  // Unlike HoldStream, ShareDict adds a reference, so owner and shared each hold one.
  PdfObject shared = PdfObject::ShareDict(owner.GetDict());
  EXPECT_EQ(owner.GetDict()->RefCount(), 2);
}

TEST(PdfObjectTest, MovingLeavesTheSourceNone) {
  PdfObject source = PdfObject::MakeString(EngineString("abc"));
  PdfObject target = std::move(source);
  EXPECT_TRUE(source.IsNone());  // NOLINT(bugprone-use-after-move): defined as none
  EXPECT_EQ(target.GetString()->View(), "abc");
}

TEST(PdfObjectTest, ResolveWithoutTableKeepsTheReference) {
  PdfObject ref = PdfObject::MakeRef(12, 0);
  // With no table there is nothing to look up, and the reference comes back unchanged.
  PdfObject resolved = ref.Resolve(nullptr, 0);
  ASSERT_TRUE(resolved.IsRef());
  EXPECT_EQ(resolved.GetRefNum(), 12);
  CrossRefTable empty_table;
  // A table that does not list object 12 makes the reference resolve to null.
  EXPECT_TRUE(ref.Resolve(&empty_table, 0).IsNull());
  // A value that is no reference is returned as it is.
  EXPECT_EQ(PdfObject::MakeInt(4).Resolve(&empty_table, 0).GetInt(), 4);
}

TEST(PdfObjectTest, DumpPrintsValuesAsStored) {
  PdfObject array = PdfObject::MakeArray(nullptr);
  array.GetArray()->Add(PdfObject::MakeInt(1));
  array.GetArray()->Add(PdfObject::MakeString(EngineString("a")));
  array.GetArray()->Add(PdfObject::MakeName("b"));
  EXPECT_EQ(Dumped(array), "[1 (a) /b]");

  PdfObject dict = PdfObject::MakeDict(nullptr);
  EXPECT_EQ(Dumped(dict), "<< >>");
  dict.GetDict()->Add("K", PdfObject::MakeInt(5));
  EXPECT_EQ(Dumped(dict), "<< /K 5 >>");
  dict.GetDict()->Add("R", PdfObject::MakeRef(4, 1));
  // References print as number, generation and R, entries separated by single spaces.
  EXPECT_EQ(Dumped(dict), "<< /K 5 /R 4 1 R >>");

  const std::pair<PdfObject, std::string> cases[] = {
      {PdfObject::MakeBool(false), "false"},
      {PdfObject::MakeInt(-17), "-17"},
      {PdfObject::MakeReal(0.5), "0.5"},
      {PdfObject::MakeReal(1234567.0), "1.23457e+06"},
      {PdfObject::MakeReal(0.00001), "1e-05"},
      {PdfObject::MakeString(EngineString("a\0b", 3)), std::string("(a\0b)", 5)},
      {PdfObject::MakeNull(), "null"},
      {PdfObject::MakeCommand("endobj"), "endobj"},
      {PdfObject::MakeError(), "<error>"},
      {PdfObject::MakeEof(), "<EOF>"},
      {PdfObject(), "<none>"},
  };
  for (const auto& [object, text] : cases) EXPECT_EQ(Dumped(object), text);
}

TEST(PdfObjectTest, DumpIgnoresTheProcessLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it returned.
  const std::string saved = previous != nullptr ? previous : "C";
  // Both locales use a comma as the decimal separator; without either, the test has nothing to
  // show.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr) {
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  // The dump keeps a point as the decimal separator even under a comma locale.
  EXPECT_EQ(Dumped(PdfObject::MakeReal(2.25)), "2.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PdfObjectTest, DumpWritesToAnOpenFile) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  PdfObject::MakeString(EngineString("x\0y", 3)).Dump(file);
  std::rewind(file);
  char bytes[8] = {};
  // The buffer holds 8 bytes, but only 5 come back: the embedded NUL is written, and nothing
  // follows the closing parenthesis.
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 5u);
  EXPECT_EQ(std::string(bytes, 5), std::string("(x\0y)", 5));
  std::fclose(file);
}

}  // namespace
}  // namespace tv
