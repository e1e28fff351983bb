// Value text copied from one object into another: each string in it,
// encrypted for the object it came from, is encrypted again for the object
// it lands in, with every kind of string encryption; the rest of the text
// keeps its bytes, and so does all of it when nothing is to change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/writer/OutputBuffer.h"
#include "engine/writer/RekeyedText.h"
#include "engine/writer/StreamCipher.h"
#include "tests/engine/writer/ContentTestSupport.h"

namespace tv {
namespace {

using testing::WriterFixture;

constexpr StringOwner kNode{6, 1};
constexpr StringOwner kPage{5, 2};

// What the strings of the text hold, in the order of the text.
const std::vector<std::string> kPlain = {"RGBrgb", "Inherited title", "", "inner"};

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class RekeyedTextTest : public WriterFixture {
 protected:
  // A resources text whose strings (kPlain) are stored as `owner` stores
  // them, one written as a literal, the others in hex, among names,
  // numbers, a reference and a comment.
  std::string StoredText(StringOwner owner) {
    std::vector<std::string> stored;
    for (const std::string& plain : kPlain) {
      stored.push_back(pdfw_hex_digits(
          pdfw_encrypt_string(ctx, Bytes(plain), owner.number, owner.generation), true));
    }
    return "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <" + stored[0] +
           ">] >> /Properties << /MC0 << /Title <" + stored[1] + "> /Empty <" + stored[2] +
           "> %note\n /Tags [<" + stored[3] + "> 7 0 R /Tag 3.5] >> >> >>";
  }

  // The text's strings as object `owner` decrypts them.
  std::vector<std::string> Decrypted(const std::string& text, StringOwner owner) {
    const EditedText read(text);
    std::vector<std::string> strings;
    for (PdfTextReading::Index i = 0; i < read.Reading().Count(); ++i) {
      if (!read[i].object.IsString()) continue;
      const std::string_view stored = read[i].object.GetString()->View();
      const std::vector<std::uint8_t> plain =
          pdfw_decrypt_string(ctx, Bytes(std::string(stored)), owner.number, owner.generation);
      strings.emplace_back(plain.begin(), plain.end());
    }
    return strings;
  }

  // The text with each string's bytes made "()": what must not change.
  static std::string WithoutStrings(const std::string& text) {
    EditedText edited(text);
    for (PdfTextReading::Index i = edited.Reading().Count(); i-- > 0;) {
      if (edited[i].object.IsString()) edited.Replace(i, "()");
    }
    return std::move(edited).Take();
  }
};

TEST_F(RekeyedTextTest, EachStringIsEncryptedForTheObjectItLandsIn) {
  struct Kind {
    const char* name;
    std::int32_t kind;
    std::int32_t keyLength;
  };
  const Kind kinds[] = {{"RC4 40", kWriterCryptRc4, 5},
                        {"RC4 128", kWriterCryptRc4, 16},
                        {"AES-128", kWriterCryptAes128, 16},
                        {"AES-256", kWriterCryptAes256, 32}};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    testing::EncryptWithZeroKey(ctx, kind.kind, kind.keyLength);
    const std::string stored = StoredText(kNode);
    ASSERT_EQ(Decrypted(stored, kNode), kPlain);
    const EditedText node(stored);
    const std::string copied = pdfw_text_for_object(ctx, node, node.Reading().Root(), kNode, kPage);
    EXPECT_EQ(Decrypted(copied, kPage), kPlain) << copied;
    EXPECT_EQ(WithoutStrings(copied), WithoutStrings(stored));
    // In its own object a text keeps its bytes.
    EXPECT_EQ(pdfw_text_for_object(ctx, node, node.Reading().Root(), kNode, kNode), stored);
  }
}

// Without string encryption (none at all, or crypt filters that store
// strings as they are) every byte stays, a literal's escapes too; so does
// a value inside a larger text, taken alone.
TEST_F(RekeyedTextTest, UnencryptedStringsKeepTheirBytes) {
  const std::string text = "<< /Title (a\\)b\\101) /Hex <4142> /Tags [(x) 1] >>";
  const EditedText read(text);
  EXPECT_EQ(pdfw_text_for_object(ctx, read, read.Reading().Root(), kNode, kPage), text);
  testing::EncryptWithZeroKey(ctx, kWriterCryptAes128, 16);
  testing::EncryptApart(ctx, kWriterCryptNone, kWriterCryptAsDocument);
  EXPECT_EQ(pdfw_text_for_object(ctx, read, read.Find(read.Dictionary(), "Tags"), kNode, kPage),
            "[(x) 1]");
}

}  // namespace
}  // namespace tv
