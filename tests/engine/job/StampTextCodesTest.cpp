#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/job/StampTextCodes.h"

namespace tv {
namespace {

// The values of one page, set by each test; the clock is pinned.
class FakePage : public StampPageValues {
 public:
  PageFrame Frame() const override { return {}; }
  std::int32_t PageNumber() const override { return page; }
  std::int32_t PageCount() const override { return count; }
  std::optional<std::string_view> DocumentInfo(DocumentInfoKey key) const override {
    const std::optional<std::string>& entry = key == DocumentInfoKey::kTitle    ? title
                                              : key == DocumentInfoKey::kAuthor ? author
                                                                                : subject;
    if (!entry) return std::nullopt;
    return std::string_view(*entry);
  }
  std::string_view DocumentFilePath() const override { return document_path; }
  std::string_view WorkFilePath() const override { return work_path; }
  LocalDateTime LocalNow() const override {
    ++clock_reads;
    return now;
  }

  std::int32_t page = 1;
  std::int32_t count = 1;
  std::optional<std::string> title, author, subject;
  std::string document_path = "/home/ana/Work/file.pdf";
  std::string work_path;
  LocalDateTime now{2026, 3, 9, 7, 5, 4};
  mutable int clock_reads = 0;
};

struct Row {
  const char* text;
  std::int32_t page;
  std::int32_t count;
  const char* want;
};

void ExpectRows(FakePage& page, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    page.page = row.page;
    page.count = row.count;
    EXPECT_EQ(ExpandStampText(page, row.text), row.want) << row.text << " on page " << row.page;
  }
}

TEST(StampTextCodesTest, PageNumbersAndFixedTexts) {
  FakePage page;
  ExpectRows(page, {
                       {"Page \\p of \\c", 3, 10, "Page 3 of 10"},
                       {"plain text", 3, 10, "plain text"},
                       {"", 3, 10, ""},
                       {"\\h and \\H", 1, 1, "1 and XXX"},
                       {"a\\nb", 1, 1, "a\nb"},
                       {"\\\\", 1, 1, "\\"},
                       {"\\\\n", 1, 1, "\\n"},  // a backslash, then n: no line break
                       {"\\q stays", 1, 1, "\\q stays"},
                       {"\\1\\ \\.", 1, 1, "\\1\\ \\."},  // a backslash and any other byte stay
                       {"ends in \\", 1, 1, "ends in \\"},
                       {"\\", 1, 1, "\\"},
                   });
}

TEST(StampTextCodesTest, PageArithmetic) {
  FakePage page;
  ExpectRows(page, {
                       {"\\P+10", 3, 10, "13"},
                       {"\\P-1", 1, 10, "0"},
                       {"\\P3+5", 7, 10, "012"},
                       {"\\P3-5", 7, 10, "002"},
                       {"\\P3-9", 1, 10, "-08"},  // the sign counts in the width
                       {"\\P1+5", 7, 10, "12"},   // wider than the width: not cut
                       {"\\P5", 2, 10, "7"},
                       {"\\P12", 2, 10, "14"},
                       {"\\Px", 2, 10, "2x"},
                       {"\\P", 2, 10, "2"},
                       {"\\P+5x", 2, 10, "7x"},
                       {"\\P+", 2, 10, "2"},
                       {"\\P0+5", 2, 10, "2+5"},  // width 0 is no width: p + 0, then "+5"
                       {"\\P+ 5", 2, 10, "7 5"},  // blanks are read but not taken
                       {"\\P--5", 2, 10, "7-5"},  // p - (-5); the second sign is not taken
                       {"\\P3+", 2, 10, "002"},
                       {"\\P+10 of \\c", 3, 10, "13 of 10"},
                       // Numbers too long for 32 bits are held at the range's end.
                       {"\\P+99999999999", 1, 10, "2147483648"},
                       {"\\P-99999999999", 1, 10, "-2147483646"},
                   });
}

TEST(StampTextCodesTest, BracketFields) {
  FakePage page;
  ExpectRows(page, {
                       {"\\b[001]", 7, 12, "007"},
                       {"\\b[10]", 7, 12, "16"},
                       {"\\B[0000]", 7, 12, "0012"},
                       {"\\B[2] pages", 7, 12, "13 pages"},
                       {"\\b[]", 7, 12, "7"},       // empty: value 1, no zeros
                       {"\\b[0]", 7, 12, "7"},      // below 1 counts as 1
                       {"\\b[-5]", 7, 12, "07"},    // the field's 2 bytes are the width
                       {"\\b[3", 7, 12, "[3"},      // no closing bracket: only the code goes
                       {"\\b[1 ]", 7, 12, "[1 ]"},  // a blank ends the scan short of ]
                       {"\\b[1[2]]", 7, 12, "[1[2]]"},
                       {"\\b", 7, 12, ""},
                       {"x\\b[", 7, 12, "x["},
                       {"\\b[2]\\b[2]", 7, 12, "88"},
                   });
}

TEST(StampTextCodesTest, FormatNumberFieldMovesPastTheBracket) {
  std::string output = "Page ";
  std::size_t index = 2;
  EXPECT_TRUE(FormatNumberField("ab\\b[01]cd", index, output, 4));
  EXPECT_EQ(output, "Page 04");
  EXPECT_EQ(index, 8u);

  index = 0;
  EXPECT_FALSE(FormatNumberField("\\b[01", index, output, 4));
  EXPECT_EQ(output, "Page 04");
  EXPECT_EQ(index, 0u);
}

TEST(StampTextCodesTest, DocumentInformation) {
  FakePage page;
  ExpectRows(page, {{"\\T by \\A: \\S", 1, 1, "\\T by \\A: \\S"}});  // none present
  page.title = "Annual report";
  page.author = "Ana";
  page.subject = "";  // present but empty
  ExpectRows(page, {{"\\T by \\A: \\S.", 1, 1, "Annual report by Ana: ."}});
}

TEST(StampTextCodesTest, LongTitlesGrowTheOutput) {
  // A title from the file, repeated: far more than the text plus 10240 bytes.
  FakePage page;
  page.title = std::string(20000, 't');
  const std::string expanded = ExpandStampText(page, "[\\T|\\T|\\T]");
  EXPECT_EQ(expanded, "[" + *page.title + "|" + *page.title + "|" + *page.title + "]");
}

TEST(StampTextCodesTest, ExpansionIsCutAtItsLimit) {
  FakePage page;
  page.title = std::string(kMaxExpandedStampTextBytes / 2 + 1, 't');
  const std::string expanded = ExpandStampText(page, "a\\T\\T\\T\\T");
  ASSERT_EQ(expanded.size(), kMaxExpandedStampTextBytes);
  EXPECT_EQ(expanded.front(), 'a');
  EXPECT_EQ(expanded.find_first_not_of('t', 1), std::string::npos);

  // Plain text after a code is cut where the limit falls inside it.
  page.title = std::string(kMaxExpandedStampTextBytes - 2, 't');
  const std::string plain_cut = ExpandStampText(page, "\\Tabcdef\\p");
  ASSERT_EQ(plain_cut.size(), kMaxExpandedStampTextBytes);
  EXPECT_EQ(plain_cut.substr(plain_cut.size() - 3), "tab");

  // A bracket field wider than the limit is cut as well.
  const std::string wide_field = "\\b[" + std::string(kMaxExpandedStampTextBytes + 10, '0') + "]";
  EXPECT_EQ(ExpandStampText(page, wide_field).size(), kMaxExpandedStampTextBytes);
}

TEST(StampTextCodesTest, TimeAndDateComeFromTheClock) {
  FakePage page;
  ExpectRows(page, {
                       {"\\t", 1, 1, "07:05:04"},
                       {"\\d", 1, 1, "03-09-2026"},  // month, day, year
                       {"\\D", 1, 1, "09-03-2026"},  // day, month, year
                   });
  page.now = {987, 12, 31, 23, 59, 58};
  ExpectRows(page, {{"\\d \\t", 1, 1, "12-31- 987 23:59:58"}});  // the year is blank-padded
}

TEST(StampTextCodesTest, TheClockIsReadOncePerTextAndOnlyWhenNeeded) {
  FakePage page;
  EXPECT_EQ(ExpandStampText(page, "Page \\p"), "Page 1");
  EXPECT_EQ(page.clock_reads, 0);
  EXPECT_EQ(ExpandStampText(page, "\\t \\d \\D \\t"), "07:05:04 03-09-2026 09-03-2026 07:05:04");
  EXPECT_EQ(page.clock_reads, 1);
}

TEST(StampTextCodesTest, FileNameAndFolder) {
  struct PathRow {
    const char* path;
    const char* name;
    const char* folder;
  };
  const PathRow rows[] = {
      {"/home/ana/Work/file.pdf", "file.pdf", "/home/ana/Work"},
      {"file.pdf", "file.pdf", ""},  // no separator: the whole name, no folder
      {"/file.pdf", "file.pdf", ""},
      {"/home/ana/Work/", "", "/home/ana/Work"},
      {"", "", ""},
      {"D:\\Work\\file.pdf", "D:\\Work\\file.pdf", ""},  // '/' separates paths here
  };
  FakePage page;
  for (const PathRow& row : rows) {
    page.document_path = row.path;
    EXPECT_EQ(ExpandStampText(page, "\\f"), row.name) << row.path;
    EXPECT_EQ(ExpandStampText(page, "\\F"), row.folder) << row.path;
  }
}

TEST(StampTextCodesTest, FileCodesShowTheWorkFileOfARebuiltCopy) {
  FakePage page;
  // While a rebuilt copy is stamped, the document being written is the copy.
  page.document_path = "/home/ana/Work/report.pdfKQZTB.pdf";
  page.work_path = "/home/ana/Work/report.pdf";
  EXPECT_EQ(ExpandStampText(page, "\\F/\\f"), "/home/ana/Work/report.pdf");
  EXPECT_EQ(StampFilePath(page), "/home/ana/Work/report.pdf");
  page.work_path.clear();
  EXPECT_EQ(StampFilePath(page), "/home/ana/Work/report.pdfKQZTB.pdf");
}

}  // namespace
}  // namespace tv
