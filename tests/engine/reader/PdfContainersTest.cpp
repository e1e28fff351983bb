/*
 * Tests for the array and dictionary containers a PdfObject holds. Arrays grow in steps and return
 * null for indexes out of range. Dictionaries keep every added entry, with the first entry for a
 * key winning. Get and Lookup follow references only when a CrossRefTable is attached, while the
 * Raw variants return what was stored. Nested containers are counted holders shared between
 * objects.
 */
#include <gtest/gtest.h>

#include "engine/reader/CrossRefTable.h"
#include "engine/reader/EngineMemory.h"
#include "engine/reader/PdfArray.h"
#include "engine/reader/PdfDict.h"

namespace tv {
namespace {

// Capacity starts at 0, the first Add allocates 8, and the ninth Add doubles it to 16; item 8
// stays readable after the move.
TEST(PdfArrayTest, GrowsFromEightByDoubling) {
  PdfObject array = PdfObject::MakeArray(nullptr);
  PdfArray& items = *array.GetArray();
  EXPECT_EQ(items.Capacity(), 0);
  items.Add(PdfObject::MakeInt(0));
  EXPECT_EQ(items.Capacity(), 8);
  for (int i = 1; i < 8; ++i) items.Add(PdfObject::MakeInt(i));
  EXPECT_EQ(items.Capacity(), 8);
  items.Add(PdfObject::MakeInt(8));
  EXPECT_EQ(items.Capacity(), 16);
  EXPECT_EQ(items.Get(8).GetInt(), 8);
}

// The table here is empty, so the reference to object 40 resolves to null. Indexes -1 and 1 fall
// outside the one-item array.
TEST(PdfArrayTest, OutOfRangeAndMissingReferencesGiveNull) {
  CrossRefTable table;
  PdfObject array = PdfObject::MakeArray(&table);
  array.GetArray()->Add(PdfObject::MakeRef(40, 0));
  EXPECT_TRUE(array.GetArray()->Get(-1).IsNull());
  EXPECT_TRUE(array.GetArray()->Get(1).IsNull());
  EXPECT_TRUE(array.GetArray()->GetRaw(1).IsNull());
  EXPECT_TRUE(array.GetArray()->Get(0).IsNull());  // object 40 does not exist
  EXPECT_TRUE(array.GetArray()->GetRaw(0).IsRef());
}

// With no table attached, Get hands back the stored reference unchanged.
TEST(PdfArrayTest, WithoutTableReferencesStayReferences) {
  PdfObject array = PdfObject::MakeArray(nullptr);
  array.GetArray()->Add(PdfObject::MakeRef(40, 0));
  EXPECT_TRUE(array.GetArray()->Get(0).IsRef());
}

// Add never replaces: both "A" entries are stored, so Count is 2. Lookup finds the first, and
// index 1 still reaches the second.
TEST(PdfDictTest, FirstEntryOfARepeatedKeyWins) {
  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("A", PdfObject::MakeInt(1));
  dict.GetDict()->Add("A", PdfObject::MakeInt(2));
  EXPECT_EQ(dict.GetDict()->Count(), 2);
  EXPECT_EQ(dict.GetDict()->Lookup("A").GetInt(), 1);
  EXPECT_EQ(dict.GetDict()->GetKey(1), "A");
  EXPECT_EQ(dict.GetDict()->GetValue(1).GetInt(), 2);
  EXPECT_TRUE(dict.GetDict()->Lookup("B").IsNull());
  EXPECT_TRUE(dict.GetDict()->LookupRaw("B").IsNull());
}

// SetTable attaches the table after the entry is added. From then on, Lookup and GetValue resolve
// the entry, and the absent object 7 gives null.
TEST(PdfDictTest, LookupFollowsReferencesOnlyThroughATable) {
  CrossRefTable table;
  PdfObject dict = PdfObject::MakeDict(nullptr);
  dict.GetDict()->Add("Parent", PdfObject::MakeRef(7, 0));
  EXPECT_TRUE(dict.GetDict()->Lookup("Parent").IsRef());
  dict.GetDict()->SetTable(&table);
  EXPECT_TRUE(dict.GetDict()->Lookup("Parent").IsNull());
  EXPECT_TRUE(dict.GetDict()->LookupRaw("Parent").IsRef());
  EXPECT_TRUE(dict.GetDict()->GetValueRaw(0).IsRef());
  EXPECT_TRUE(dict.GetDict()->GetValue(0).IsNull());
}

// Only the first Type entry counts. A reference stored as Type is not followed, so it never
// matches.
TEST(PdfDictTest, IsOfTypeReadsTheStoredName) {
  PdfObject page = PdfObject::MakeDict(nullptr);
  page.GetDict()->Add("Type", PdfObject::MakeName("Page"));
  page.GetDict()->Add("Type", PdfObject::MakeName("Pages"));
  EXPECT_TRUE(page.GetDict()->IsOfType("Page"));
  EXPECT_FALSE(page.GetDict()->IsOfType("Pages"));

  PdfObject indirect = PdfObject::MakeDict(nullptr);
  indirect.GetDict()->Add("Type", PdfObject::MakeRef(3, 0));
  EXPECT_FALSE(indirect.GetDict()->IsOfType("Page"));
  EXPECT_FALSE(PdfObject::MakeDict(nullptr).GetDict()->IsOfType("Page"));
}

TEST(PdfDictTest, ReleasingTheLastHolderReleasesNestedValues) {
  // Nested containers are shared into the dictionary and released with it;
  // the sanitizer build reports any leak or double release here.
  PdfObject inner = PdfObject::MakeArray(nullptr);
  inner.GetArray()->Add(PdfObject::MakeString(EngineString("kept")));
  PdfObject outer = PdfObject::MakeDict(nullptr);
  outer.GetDict()->Add("Kids", inner);
  // Adding inner to outer shares the same array, so outer and inner each hold it.
  EXPECT_EQ(inner.GetArray()->RefCount(), 2);
  // The copy is the last holder once both originals are released, and it keeps the array and its
  // string alive.
  PdfObject copy = outer;
  outer.Release();
  inner.Release();
  EXPECT_EQ(copy.GetDict()->Lookup("Kids").GetArray()->GetRaw(0).GetString()->View(), "kept");
}

}  // namespace
}  // namespace tv
