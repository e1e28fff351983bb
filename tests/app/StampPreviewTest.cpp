// The number reading the previews share with the settings file. Where each
// preview draws its stamp is compared with stamped pages in
// PreviewOnPageTest.
#include <QTest>
#include <climits>

#include "app/StampPreview.h"
#include "tests/app/QtTestRegistry.h"

using namespace tv::app;

class StampPreviewTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void LeadingIntReadsLikeTheSettingsFile() {
    QCOMPARE(LeadingInt(std::string_view("12abc")), 12);
    QCOMPARE(LeadingInt(std::string_view(" -5")), -5);
    QCOMPARE(LeadingInt(std::string_view("abc")), 0);
    QCOMPARE(LeadingInt(std::string_view("")), 0);
    QCOMPARE(LeadingInt(std::string_view("99999999999999999999")), INT_MAX);
    QCOMPARE(LeadingInt(std::string_view("-99999999999999999999")), INT_MIN);
  }
};

TV_REGISTER_QT_TEST(StampPreviewTest);
#include "StampPreviewTest.moc"
