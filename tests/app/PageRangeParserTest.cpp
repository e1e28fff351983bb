// The custom page text against a page count: the pages in order, each once,
// the two failure messages, and texts far larger than any page count.
#include <QTest>
#include <string>
#include <vector>

#include "app/PageRangeParser.h"
#include "tests/app/QtTestRegistry.h"

using tv::app::PageRangeParser;

namespace {

using Pages = std::vector<std::int32_t>;

// Drains the parser by calling Next exactly GetCount times, reading the count once before the
// loop, so a test sees the chosen pages in the order the parser yields them.
Pages AllPages(PageRangeParser& parser) {
  Pages pages;
  for (std::int32_t i = 0, n = parser.GetCount(); i < n; ++i) pages.push_back(parser.Next());
  return pages;
}

}  // namespace

// Registers the page vector with Qt's meta-type system so it can serve as a column type in the
// data-driven tests below.
Q_DECLARE_METATYPE(Pages)

class PageRangeParserTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row pairs a page text and a page count with the exact page sequence expected. Tracing the
  // first row at 20 pages: 1, 3, then 8-10 gives 8, 9, 10, and the open range 15- runs to the last
  // page, 20, for eleven pages in all.
  void PagesInOrder_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<Pages>("pages");
    QTest::newRow("the example") << "1,3,8-10,15-" << 20
                                 << Pages{1, 3, 8, 9, 10, 15, 16, 17, 18, 19, 20};
    // 5-7 yields 5, 6, 7 first; the later 1 is new and is appended, while 6 was already chosen and
    // is dropped rather than moved.
    QTest::newRow("first occurrence keeps its place") << "5-7,1,6" << 20 << Pages{5, 6, 7, 1};
    QTest::newRow("up to") << "-3" << 20 << Pages{1, 2, 3};
    QTest::newRow("page 0 is page 1") << "0" << 20 << Pages{1};
    // Out-of-range values are clamped rather than refused: 0 becomes page 1, and 25 becomes the
    // last page, 20.
    QTest::newRow("beyond the count is the last") << "25" << 20 << Pages{20};
    QTest::newRow("range past the end") << "18-25" << 20 << Pages{18, 19, 20};
    QTest::newRow("from beyond the end") << "25-" << 20 << Pages{20};
    QTest::newRow("0-0") << "0-0" << 20 << Pages{1};
    // A reversed range is accepted but adds no pages, so Parse still succeeds with an empty
    // selection.
    QTest::newRow("reversed selects nothing") << "10-5" << 20 << Pages{};
    QTest::newRow("reversed, then a page") << "10-5,3" << 20 << Pages{3};
    // Empty pieces left by doubled or edge commas are skipped, and spaces around a piece are
    // ignored.
    QTest::newRow("a run of commas") << "3,,4" << 20 << Pages{3, 4};
    QTest::newRow("spaces around a piece") << "1, 5 ,  7" << 20 << Pages{1, 5, 7};
    QTest::newRow("commas at both ends") << ",2,4," << 20 << Pages{2, 4};
    QTest::newRow("on the 16-page file") << "1,3,8-10,15-" << 16 << Pages{1, 3, 8, 9, 10, 15, 16};
    QTest::newRow("overlapping ranges")
        << "4-8,1-10,6" << 10 << Pages{4, 5, 6, 7, 8, 1, 2, 3, 9, 10};
    // The later 1-9 adds only pages not yet chosen, in ascending order: after 2, 3, 7, 8 it fills
    // in 1, 4, 5, 6 and 9.
    QTest::newRow("a range bridging two")
        << "2-3,7-8,1-9" << 10 << Pages{2, 3, 7, 8, 1, 4, 5, 6, 9};
    // Numbers past the int range saturate, then clamp like any other.
    QTest::newRow("a huge page") << "99999999999999999999" << 20 << Pages{20};
    QTest::newRow("a huge range") << "19-99999999999999999999" << 20 << Pages{19, 20};
    QTest::newRow("a huge start") << "99999999999999999999-" << 20 << Pages{20};
  }
  // Parse must succeed, printing its message if it does not; the yielded pages must match, and one
  // more Next must return 0 once the sequence is used up.
  void PagesInOrder() {
    QFETCH(QString, text);
    QFETCH(int, pageCount);
    QFETCH(Pages, pages);
    PageRangeParser parser;
    QVERIFY2(parser.Parse(text.toStdString(), pageCount), parser.Message().c_str());
    QCOMPARE(AllPages(parser), pages);
    QCOMPARE(parser.Next(), 0);  // used up
  }

  // Texts Parse refuses, with the exact message expected. An empty text gets the general
  // invalid-range message. Any other failure names the offending piece after trimming spaces: the
  // whole text when it has no comma, otherwise only the bad piece, so "4,-" names '-' and "1, ,3"
  // names an empty piece.
  void Refusals_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "Invalid custom pages range!";
    QTest::newRow("commas only") << ",,"
                                 << "Analysis syntax error,near by ',,'";
    QTest::newRow("semicolon") << "1;3"
                               << "Analysis syntax error,near by '1;3'";
    QTest::newRow("a blank piece") << "1, ,3"
                                   << "Analysis syntax error,near by ''";
    QTest::newRow("two dashes") << "1-2-3"
                                << "Analysis syntax error,near by '1-2-3'";
    QTest::newRow("dashes only") << "--"
                                 << "Analysis syntax error,near by '--'";
    QTest::newRow("a lone dash") << "4,-"
                                 << "Analysis syntax error,near by '-'";
    QTest::newRow("inner spaces") << "1 - 3"
                                  << "Analysis syntax error,near by '1 - 3'";
    QTest::newRow("a sign") << "+4"
                            << "Analysis syntax error,near by '+4'";
    // Only spaces are trimmed, so the tab stays inside the named piece.
    QTest::newRow("a tab stays") << "2,\t3"
                                 << "Analysis syntax error,near by '\t3'";
    QTest::newRow("trimmed in the message") << "1,  x  ,2"
                                            << "Analysis syntax error,near by 'x'";
    // No cut: the whole piece is named, however long.
    const QString longPiece = QString(60, QLatin1Char('7')) + QStringLiteral("x");
    QTest::newRow("a 61-character piece")
        << "1," + longPiece << "Analysis syntax error,near by '" + longPiece + "'";
  }
  // After a refusal the parser holds no pages. The static SyntaxError check, which takes no page
  // count, must produce the same message, with no value meaning no error.
  void Refusals() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    PageRangeParser parser;
    QVERIFY(!parser.Parse(text.toStdString(), 20));
    QCOMPARE(QString::fromStdString(parser.Message()), message);
    QCOMPARE(parser.GetCount(), 0);
    QCOMPARE(parser.Next(), 0);
    // The check without a page count says the same.
    QCOMPARE(QString::fromStdString(PageRangeParser::SyntaxError(text.toStdString()).value_or("")),
             message);
  }

  void ALongTextParsesWhole() {
    // Far beyond the 51 characters of a piece or 255 of a message.
    std::string text;
    for (int page = 1; page <= 500; ++page) text += std::to_string(page) + ",";
    // This final piece is 66 characters of leading zeros followed by 777; it still reads as page
    // 777, making 501 entries at a page count of 1000.
    text += "000000000000000000000000000000000000000000000000000000000000000777";
    PageRangeParser parser;
    QVERIFY(parser.Parse(text, 1000));
    QCOMPARE(parser.GetCount(), 501);
    Pages pages = AllPages(parser);
    QCOMPARE(pages.front(), 1);
    QCOMPARE(pages[499], 500);
    QCOMPARE(pages.back(), 777);
    QVERIFY(!PageRangeParser::SyntaxError(text));
  }

  void KeptDuplicates() {
    PageRangeParser parser;
    // The third argument keeps duplicates: 1-3,2,3- at 4 pages yields 1, 2, 3, then 2, 3 again,
    // then 3, 4.
    QVERIFY(parser.Parse("1-3,2,3-", 4, true));
    QCOMPARE(AllPages(parser), (Pages{1, 2, 3, 2, 3, 4}));
    // Many overlapping ranges without duplicates cost what they yield.
    std::string many;
    // 100000 copies of the open range 1- at 5000 pages. Without duplicates this makes only 5000
    // entries. Kept, it makes 100000 × 5000 = 500,000,000 entries, which exceeds kMaxKeptEntries,
    // so Parse fails with kEmptyMessage.
    for (int i = 0; i < 100000; ++i) many += "1-,";
    QVERIFY(parser.Parse(many, 5000));
    QCOMPARE(parser.GetCount(), 5000);
    // Kept, they would make half a billion entries: refused.
    QVERIFY(!parser.Parse(many, 5000, true));
    QCOMPARE(QString::fromStdString(parser.Message()),
             QString::fromLatin1(PageRangeParser::kEmptyMessage));
    std::string under;
    // Each "1-," copy adds 4096 kept entries, so this many copies stay within kMaxKeptEntries.
    // Appending "1" adds one more entry, which pushes the total past the limit.
    for (std::size_t i = 0; i < PageRangeParser::kMaxKeptEntries / 4096; ++i) under += "1-,";
    QVERIFY(parser.Parse(under, 4096, true));  // exactly at the limit
    QVERIFY(!parser.Parse(under + "1", 4096, true));
  }

  // With a page count of 0, even an open range selects nothing. At the largest int page count, an
  // open range starting at that page yields that page alone.
  void WithoutPagesNothingIsChosen() {
    PageRangeParser parser;
    QVERIFY(parser.Parse("1-", 0));
    QCOMPARE(parser.GetCount(), 0);
    QCOMPARE(parser.Next(), 0);
    QVERIFY(parser.Parse("2147483647-", 2147483647));  // the last page only
    QCOMPARE(AllPages(parser), (Pages{2147483647}));
  }
};

TV_REGISTER_QT_TEST(PageRangeParserTest);

#include "PageRangeParserTest.moc"
