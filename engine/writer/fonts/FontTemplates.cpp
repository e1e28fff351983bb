/*
 * Fixed tables the writer looks fonts up in: CJK font templates, CID collections and predefined
 * CMaps. A template's and a CMap's collection is a row of CidCollectionTable, so kGb1, kCns1,
 * kJapan1 and kKorea1 (0 to 3) pick "GB1", "CNS1", "Japan1" and "Korea1", and kCollectionIdentity
 * (4) picks "Identity". The two lookups scan their table in order and return a pointer into it;
 * the rows are static, so the pointer stays valid for the whole run.
 */
#include "engine/writer/fonts/FontTemplates.h"

#include <strings.h>

#include <string>

namespace tv {

namespace {
// Each of these must equal the row of its ordering in CidCollectionTable below; reordering that
// table without changing these would point every template and CMap at the wrong collection.
constexpr std::int32_t kGb1 = 0;
constexpr std::int32_t kCns1 = 1;
constexpr std::int32_t kJapan1 = 2;
constexpr std::int32_t kKorea1 = 3;
}  // namespace

// Each row gives the name, its collection, the descriptor flags, then bbox, capHeight, xHeight,
// ascender, descender, stemV and stemH, in the order of CjkFontTemplate's fields.
const CjkFontTemplate CjkFontTemplates[kCjkTemplateCount] = {
    {"HeiseiKakuGo-W5", kJapan1, 4, {-92, -250, 1010, 922}, 737, 553, 752, -221, 114, 0},
    {"HeiseiMin-W3", kJapan1, 6, {-123, -257, 1001, 910}, 709, 450, 723, -241, 69, 0},
    {"HYGoThic-Medium", kKorea1, 6, {-6, -145, 1003, 880}, 737, 553, 752, -271, 58, 0},
    {"HYSMyeongJo-Medium", kKorea1, 6, {0, -148, 1001, 880}, 737, 553, 752, -271, 58, 0},
    {"MHei-Medium", kCns1, 6, {-45, -250, 1015, 887}, 737, 553, 752, -271, 58, 0},
    {"MSung-Light", kCns1, 6, {-160, -259, 1015, 888}, 737, 553, 752, -271, 58, 0},
    {"STSong-Light", kGb1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91},
    {"#B7#C2#CB#CE#5FGB2312", kGb1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91},
    {"#CB#CE#CC#E5", kGb1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91},
    {"#C1#A5#CA#E9", kGb1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91},
    {"#BF#AC#CC#E5#5FGB2312", kGb1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91},
    {"#BA#DA#CC#E5", kGb1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91},
    {"#D3#D7#D4#B2", kGb1, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91},
};

// The number after each ordering is its supplement.
const CidCollection CidCollectionTable[kCidCollectionCount] = {
    {"GB1", 0}, {"CNS1", 1}, {"Japan1", 2}, {"Korea1", 1}, {"Identity", 0},
};

// minVersion is the lowest compatibility value whose output may use the CMap; 12, 13 and 14 stand
// for PDF 1.2, 1.3 and 1.4.
const PredefinedCMap PredefinedCMapTable[kPredefinedCMapCount] = {
    {"GB-EUC-H", kGb1, 12},
    {"GB-EUC-V", kGb1, 12},
    {"GBpc-EUC-H", kGb1, 12},
    {"GBpc-EUC-V", kGb1, 13},
    {"GBK-EUC-H", kGb1, 13},
    {"GBK-EUC-V", kGb1, 13},
    {"GBKp-EUC-H", kGb1, 14},
    {"GBKp-EUC-V", kGb1, 14},
    {"GBK2K-H", kGb1, 14},
    {"GBK2K-V", kGb1, 14},
    {"UniGB-UCS2-H", kGb1, 13},
    {"UniGB-UCS2-V", kGb1, 13},
    {"B5pc-H", kCns1, 12},
    {"B5pc-V", kCns1, 12},
    {"HKscs-B5-H", kCns1, 14},
    {"HKscs-B5-V", kCns1, 14},
    {"ETen-B5-H", kCns1, 12},
    {"ETen-B5-V", kCns1, 12},
    {"ETenms-B5-H", kCns1, 13},
    {"ETenms-B5-V", kCns1, 13},
    {"CNS-EUC-H", kCns1, 12},
    {"CNS-EUC-V", kCns1, 12},
    {"UniCNS-UCS2-H", kCns1, 13},
    {"UniCNS-UCS2-V", kCns1, 13},
    {"83pv-RKSJ-H", kJapan1, 12},
    {"90ms-RKSJ-H", kJapan1, 12},
    {"90ms-RKSJ-V", kJapan1, 12},
    {"90msp-RKSJ-H", kJapan1, 13},
    {"90msp-RKSJ-V", kJapan1, 13},
    {"90pv-RKSJ-H", kJapan1, 12},
    {"Add-RKSJ-H", kJapan1, 12},
    {"Add-RKSJ-V", kJapan1, 12},
    {"EUC-H", kJapan1, 13},
    {"EUC-V", kJapan1, 13},
    {"Ext-RKSJ-H", kJapan1, 12},
    {"Ext-RKSJ-V", kJapan1, 12},
    {"H", kJapan1, 12},
    {"V", kJapan1, 12},
    {"UniJIS-UCS2-H", kJapan1, 13},
    {"UniJIS-UCS2-V", kJapan1, 13},
    {"UniJIS-UCS2-HW-H", kJapan1, 13},
    {"UniJIS-UCS2-HW-V", kJapan1, 13},
    {"KSC-EUC-H", kKorea1, 12},
    {"KSC-EUC-V", kKorea1, 12},
    {"KSCms-UHC-H", kKorea1, 12},
    {"KSCms-UHC-V", kKorea1, 12},
    {"KSCms-UHC-HW-H", kKorea1, 13},
    {"KSCms-UHC-HW-V", kKorea1, 13},
    {"KSCpc-EUC-H", kKorea1, 12},
    {"UniKS-UCS2-H", kKorea1, 13},
    {"UniKS-UCS2-V", kKorea1, 13},
    {"Identity-H", kCollectionIdentity, 12},
    {"Identity-V", kCollectionIdentity, 12},
};

// Names must match exactly, case included: "gb-euc-h" finds no row.
const PredefinedCMap* FindPredefinedCMap(std::string_view name) {
  for (const PredefinedCMap& row : PredefinedCMapTable) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

const CjkFontTemplate* FindCjkFontTemplate(std::string_view name) {
  // strcasecmp needs NUL-terminated text, which a string_view need not be, so the name is copied
  // first.
  const std::string text(name);
  for (const CjkFontTemplate& row : CjkFontTemplates) {
    if (strcasecmp(text.c_str(), row.name) == 0) return &row;
  }
  return nullptr;
}

}  // namespace tv
