#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/reader/PdfTextReading.h"
#include "engine/writer/ObjectText.h"

namespace tv {
namespace {

using Index = PdfTextReading::Index;
constexpr Index kNone = PdfTextReading::kNone;

// "key=value;" for each entry of the dictionary, each value as the text
// holds it.
std::string Entries(const EditedText& text, Index dict) {
  std::string entries;
  const PdfTextReading& reading = text.Reading();
  for (Index entry = reading.FirstIn(dict); entry != kNone; entry = reading.NextIn(dict, entry)) {
    entries += reading[entry].name + "=" + std::string(text.ValueText(entry)) + ";";
  }
  return entries;
}

// An entry taken out of a dictionary whose bytes around it are not what
// the entries' own separators make: the tokens it stood between must not
// run together, or the edited text reads otherwise than the kept reading
// says (a value grows, the dictionary ends early).
TEST(ObjectTextTest, AnEntryTakenOutLeavesItsNeighboursApart) {
  struct Case {
    std::string_view text;
    std::string_view erased;
    std::string_view edited;
    std::string_view entries;  // as a new reading finds them
  };
  const Case cases[] = {
      // A number and stray bytes after the entry would make one number.
      {"<< /A 1/K (x)2 /B 3>>", "K", "<< /A 1 2 /B 3>>", "A=1;B=3;"},
      // The empty name and stray bytes would make one name.
      {"<< /A//K (x)y /B 3>>", "K", "<< /A/ y /B 3>>", "A=/;B=3;"},
      // A stray ">" and the dictionary's own ">>" would end it a byte early.
      {"<< /A <41>>/K 2>>", "K", "<< /A <41>> >>", "A=<41>;"},
      {"<<<falsength 10 <6 >>/Kids [4 0 R]>>", "Kids", "<<<falsength 10 <6 >> >>", ""},
      // The tokens around need no blank: the bytes stay as they were.
      {"<< /A <</X 1>>/K 2>>", "K", "<< /A <</X 1>>>>", "A=<</X 1>>;"},
      {"<< /A <41>/K 2>>", "K", "<< /A <41>>>", "A=<41>;"},
      {"<< /A 1/K 2/B 3>>", "K", "<< /A 1/B 3>>", "A=1;B=3;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EditedText text{std::string(c.text)};
    const Index dict = text.Dictionary();
    const Index entry = text.Find(dict, c.erased);
    ASSERT_NE(entry, kNone);
    text.Erase(text[entry].key, text[entry].end);
    EXPECT_EQ(text.Text(), c.edited);
    EXPECT_EQ(Entries(text, dict), c.entries);
    const EditedText fresh{std::string(text.Text())};
    EXPECT_EQ(Entries(fresh, fresh.Dictionary()), c.entries);
    EXPECT_EQ(text[dict].end, fresh[fresh.Dictionary()].end);
    EXPECT_EQ(text.Reading().DictionaryClose(dict),
              fresh.Reading().DictionaryClose(fresh.Dictionary()));
  }
}

}  // namespace
}  // namespace tv
