/*
 * Checks the seven built-in encoding tables, each an array of glyph-name pointers indexed by
 * character code, where a null pointer marks an unnamed code. One test sweeps every table for
 * unnamed control codes, a named space at 32 and its expected count of named codes. The other pins
 * single codes to their names, comparing through At so that a null reads as "<null>".
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/tables/BuiltinEncodingTables.h"

namespace tv {
namespace {

// One row per table: the label shown by SCOPED_TRACE, the table itself, and how many of its 256
// codes carry a name.
struct NamedTable {
  const char* label;
  const char* const* table;
  int namedCodes;
};

const NamedTable kTables[] = {
    {"MacRoman", MacRomanEncodingTable, 223},
    {"MacExpert", MacExpertEncodingTable, 165},
    {"WinAnsi", WinAnsiEncodingTable, 224},
    {"Standard", StandardEncodingTable, 149},
    {"Expert", ExpertEncodingTable, 165},
    {"Symbol", SymbolEncodingTable, 188},
    {"ZapfDingbats", ZapfDingbatsEncodingTable, 188},
};

// Turns a null entry into the text "<null>" so that named and unnamed codes compare with one
// EXPECT_EQ; code must lie in 0..255.
std::string At(const char* const* table, int code) { return table[code] ? table[code] : "<null>"; }

TEST(BuiltinEncodingTablesTest, ControlCodesAreEmptyAndSpaceIsEverywhere) {
  int total = 0;
  for (const NamedTable& t : kTables) {
    SCOPED_TRACE(t.label);
    for (int code = 0; code < 32; ++code) EXPECT_EQ(t.table[code], nullptr) << code;
    EXPECT_EQ(At(t.table, 32), "space");
    int named = 0;
    // The comparison adds 1 for each named code and 0 for each null.
    for (int code = 0; code < 256; ++code) named += t.table[code] != nullptr;
    EXPECT_EQ(named, t.namedCodes);
    total += named;
  }
  // The total is the sum of the namedCodes column: 223 + 165 + 224 + 149 + 165 + 188 + 188 = 1302.
  EXPECT_EQ(total, 1302);
}

TEST(BuiltinEncodingTablesTest, Anchors) {
  struct Row {
    const char* const* table;
    int code;
    const char* name;
  };
  const Row rows[] = {
      {MacRomanEncodingTable, 0xCA, "space"},     // second space
      {MacRomanEncodingTable, 0xDB, "currency"},  // not Euro
      {MacRomanEncodingTable, 0xF0, "apple"},     // Mac OS Roman addition
      {MacRomanEncodingTable, 0xAD, "notequal"},
      {MacRomanEncodingTable, 0x7F, "<null>"},
      {MacRomanEncodingTable, 0x27, "quotesingle"},
      {WinAnsiEncodingTable, 0x80, "Euro"},
      {WinAnsiEncodingTable, 0xA0, "space"},
      {WinAnsiEncodingTable, 0xAD, "hyphen"},
      {WinAnsiEncodingTable, 0x8E, "Zcaron"},
      {WinAnsiEncodingTable, 0x60, "grave"},
      {StandardEncodingTable, 0x27, "quoteright"},
      {StandardEncodingTable, 0x60, "quoteleft"},
      {StandardEncodingTable, 0xA0, "<null>"},
      {SymbolEncodingTable, 0xA0, "<null>"},  // Euro left out
      {SymbolEncodingTable, 0xF0, "<null>"},
      {ZapfDingbatsEncodingTable, 0x21, "a1"},
      {ExpertEncodingTable, 0x23, "<null>"},
      {MacExpertEncodingTable, 0x23, "centoldstyle"},
  };
  for (const Row& row : rows) EXPECT_EQ(At(row.table, row.code), row.name) << row.code;
  // Codes in WinAnsi's upper range that fall back to "bullet" instead of staying unnamed.
  for (int code : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x95, 0x9D}) {
    EXPECT_EQ(At(WinAnsiEncodingTable, code), "bullet") << code;
  }
  // Together with the control-code check, this means WinAnsi names exactly 256 - 32 = 224 codes,
  // matching its namedCodes row.
  for (int code = 0x20; code < 256; ++code) EXPECT_NE(WinAnsiEncodingTable[code], nullptr);
  for (int code = 0x80; code <= 0x8D; ++code) EXPECT_EQ(ZapfDingbatsEncodingTable[code], nullptr);
}

}  // namespace
}  // namespace tv
