// The text stamp editor on small settings files: presets, the keys OK
// writes, what an edit keeps, the live fields and the preview.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/StampPreview.h"
#include "app/TextStampDlg.h"
#include "platform/InstalledFonts.h"
#include "tests/app/EditorAnswers.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/TestFiles.h"

using namespace tv::app;
using namespace tv::app::testing;

namespace {

// Returns null when no child of type T has that object name, so each CTextStampDlg id constant
// must match an object name the dialog sets.
template <typename T>
T* Child(QWidget* dialog, const char* id) {
  return dialog->findChild<T*>(id);
}

// setCurrentIndex alone does not emit activated, which Qt reserves for user picks, so the signal
// is sent by hand to reach the dialog's handlers as a real pick would.
void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  Q_EMIT list->activated(index);
}

// The ink of a preview: pixels that differ from the page picture.
QRect InkBox(const QImage& preview) {
  // The page picture is converted so its pixel values compare with the preview's; the loop reads
  // both at the same coordinates, so the preview must not be larger than the page picture.
  const QImage page = PagePicture().convertToFormat(QImage::Format_RGB32);
  QRect box;
  for (int y = 0; y < preview.height(); ++y) {
    for (int x = 0; x < preview.width(); ++x) {
      // Uniting one-pixel rectangles grows the box to cover every differing pixel; it stays an
      // empty QRect when the preview matches the page everywhere.
      if (preview.pixel(x, y) != page.pixel(x, y)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

}  // namespace

class TextStampDlgTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void AddingPresetsAndWritesEveryKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const std::pair<const char*, const char*> keys[] = {
        {"stype", "0"},        {"scheck", "1"},     {"sname", "Text Stamp"},
        {"stext", "Stamp"},    {"sact", "0"},       {"slink", "<none>"},
        {"stopage", "<none>"}, {"sfont", "0"},      {"safont", "Times-Roman"},
        {"sfsize", "16"},      {"sfcolor", "255"},  {"soutline", "0"},
        {"salign", "1"},       {"spos", "0"},       {"soverlay", "0"},
        {"srotate", "0"},      {"soffx", "0"},      {"soffy", "0"},
        {"simgw", "<none>"},   {"slzoom", "<none>"}};
    for (const auto& [key, value] : keys) QTest::newRow(key) << QString(key) << QString(value);
  }
  void AddingPresetsAndWritesEveryKey() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir folder;
    // Two stamps are already counted, so index 2 is the next free slot and OK should raise the
    // count to 3.
    const std::string profile = WriteFile(folder, "Profile.ini", "[Set]\nstCount=2\n");
    CTextStampDlg dialog;
    // true opens the dialog in add mode, where every field starts from its default.
    dialog.LoadStamp(2, true, profile);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Text Stamp"));
    // The default action is 0, and action 0 keeps the link field disabled, as
    // TypedFieldsFollowTheirRules also shows.
    QVERIFY(!Child<QLineEdit>(&dialog, CTextStampDlg::kLinkId)->isEnabled());
    QVERIFY(!Child<QComboBox>(&dialog, CTextStampDlg::kSystemFontsId)->isEnabled());
    // Red is the new stamp's colour, and OK stores it as sfcolor 255.
    QCOMPARE(dialog.Colour(), QColor(255, 0, 0));
    dialog.OnOK();
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(ValueOf(profile, "st2", key.toStdString())), value);
    QCOMPARE(ValueOf(profile, "Set", "stCount"), std::string("3"));
  }

  // Keys with no live field, such as slink under action 0, stopage, simgw and slzoom, must come
  // back from OK exactly as they were read.
  void EditKeepsWhatItDoesNotWrite() {
    QTemporaryDir folder;
    const std::string profile =
        WriteFile(folder, "Profile.ini",
                  "[Set]\nstCount=1\n[st0]\nstype=0\nsCheck=0\nsname=Mine\nstext=Hello\nsact=0\n"
                  "slink=http://keep.example/\nstopage=7\nsimgw=55\nslzoom=33\nsafont=Times-Bold\n"
                  "soffx=-5\nsoffy=12\nsrotate=45\nsfcolor=65280\nspos=5\nsalign=2\nsfsize=20\n");
    CTextStampDlg dialog;
    // false opens stamp 0 for editing, filling the fields from section st0.
    dialog.LoadStamp(0, false, profile);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Text Stamp"));
    // "Times-Bold" finds its own entry, not "Times-BoldItalic".
    QCOMPARE(Child<QComboBox>(&dialog, CTextStampDlg::kStandardFontsId)->currentText(),
             QStringLiteral("Times-Bold"));
    // A negative offset is shown as stored, minus sign included.
    QCOMPARE(Child<QLineEdit>(&dialog, CTextStampDlg::kOffsetXId)->text(), QStringLiteral("-5"));
    dialog.OnOK();
    const std::pair<const char*, const char*> expected[] = {{"slink", "http://keep.example/"},
                                                            {"stopage", "7"},
                                                            {"simgw", "55"},
                                                            {"slzoom", "33"},
                                                            {"sCheck", "0"},
                                                            {"stype", "0"},
                                                            {"soffx", "-5"},
                                                            {"soffy", "12"},
                                                            {"srotate", "45"},
                                                            {"sfcolor", "65280"},
                                                            {"spos", "5"},
                                                            {"salign", "2"},
                                                            {"sfsize", "20"},
                                                            {"sname", "Mine"},
                                                            {"stext", "Hello"},
                                                            {"safont", "Times-Bold"}};
    for (const auto& [key, value] : expected)
      QCOMPARE(ValueOf(profile, "st0", key), std::string(value));
    // Editing never changes how many stamps there are.
    QCOMPARE(ValueOf(profile, "Set", "stCount"), std::string("1"));
  }

  void TypedFieldsFollowTheirRules() {
    QTemporaryDir folder;
    // An empty profile leaves every field at its default.
    const std::string profile = WriteFile(folder, "Profile.ini", "");
    CTextStampDlg dialog;
    dialog.LoadStamp(0, true, profile);
    auto* rotate = Child<QLineEdit>(&dialog, CTextStampDlg::kRotateId);
    rotate->clear();
    // Each key press passes the field's checks, so "400" ends as "360", the highest rotation it
    // takes.
    QTest::keyClicks(rotate, "400");
    QCOMPARE(rotate->text(), QStringLiteral("360"));
    // Digits only, three at most.
    auto* size = Child<QLineEdit>(&dialog, CTextStampDlg::kSizeId);
    size->clear();
    // "-" and "a" are refused, and after "123" the fourth digit is refused too, so "2345" loses
    // "45".
    QTest::keyClicks(size, "-1a2345");
    QCOMPARE(size->text(), QStringLiteral("123"));

    // Entry 4 appends its code "\P+" to the default text "Stamp".
    Choose(Child<QComboBox>(&dialog, CTextStampDlg::kDynamicTextId), 4);
    QCOMPARE(Child<QLineEdit>(&dialog, CTextStampDlg::kTextId)->text(),
             QStringLiteral("Stamp\\P+"));
    // On page 1 of 1, "\P+" with no number shows the page count, 1.
    QCOMPARE(dialog.PreviewText(), QStringLiteral("Stamp1"));
    QTest::keyClicks(Child<QLineEdit>(&dialog, CTextStampDlg::kTextId), "2");
    // The typed "2" makes the code "\P+2", which shows 1 + 2 = 3.
    QCOMPARE(dialog.PreviewText(), QStringLiteral("Stamp3"));

    auto* action = Child<QComboBox>(&dialog, CTextStampDlg::kActionId);
    auto* link = Child<QLineEdit>(&dialog, CTextStampDlg::kLinkId);
    // Picking an action enables the link field and fills it with that action's starting text;
    // going back to action 0 both disables and empties it.
    Choose(action, 1);
    QVERIFY(link->isEnabled());
    QCOMPARE(link->text(), QStringLiteral("http://www."));
    Choose(action, 2);
    QCOMPARE(link->text(), QStringLiteral("1"));
    Choose(action, 0);
    QVERIFY(!link->isEnabled());
    QVERIFY(link->text().isEmpty());
  }

  // A text of no size shows nothing: the editor keeps the last Size that
  // shows, draws the preview at it and stores it, and a field left empty or
  // 0 takes it back.
  void SizeThatShowsIsKept_data() {
    QTest::addColumn<QString>("stored");  // "<add>": a new stamp
    QTest::addColumn<QString>("typed");   // "<none>": nothing typed
    QTest::addColumn<QString>("kept");
    struct Row {
      const char* name;
      const char* stored;
      const char* typed;
      const char* kept;
    };
    // Worked rows: a new stamp defaults to 16, and an empty, "0" or "000" field takes it back; a
    // stored 20 survives clearing, while a typed 9 shows and so replaces it.
    const Row rows[] = {
        {"new, cleared", "<add>", "", "16"},       {"new, 0", "<add>", "0", "16"},
        {"new, 000", "<add>", "000", "16"},        {"new, 24", "<add>", "24", "24"},
        {"stored empty", "", "<none>", "16"},      {"stored 0", "0", "<none>", "16"},
        {"stored negative", "-3", "<none>", "16"}, {"stored 20, cleared", "20", "", "20"},
        {"stored 20, 0", "20", "0", "20"},         {"stored 20, 9", "20", "9", "9"}};
    for (const Row& row : rows) {
      QTest::newRow(row.name) << QString(row.stored) << QString(row.typed) << QString(row.kept);
    }
  }
  void SizeThatShowsIsKept() {
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QTemporaryDir folder;
    // "<add>" opens a new stamp on an empty file; any other row writes a stamp 0 whose sfsize is
    // exactly the stored string.
    const bool add = stored == "<add>";
    const std::string profile =
        WriteFile(folder, "Profile.ini",
                  add ? "" : "[st0]\nstext=Size\nsfsize=" + stored.toStdString() + "\n");
    CTextStampDlg dialog;
    dialog.LoadStamp(0, add, profile);
    auto* size = Child<QLineEdit>(&dialog, CTextStampDlg::kSizeId);
    if (typed != "<none>") {
      size->clear();
      QTest::keyClicks(size, typed);
      // What the preview draws is the size that will be stored.
      const QImage drawn = dialog.PreviewImage();
      size->setText(kept);
      QCOMPARE(dialog.PreviewImage(), QImage(drawn));
      // The typed text is put back and editingFinished is sent by hand, as losing focus would send
      // it, so the field corrects itself to the kept size.
      size->setText(typed);
      Q_EMIT size->editingFinished();
    }
    QCOMPARE(size->text(), kept);
    dialog.OnOK();
    QCOMPARE(QString::fromStdString(ValueOf(profile, "st0", "sfsize")), kept);
  }

  // The text field holds at most 255 characters: 253 plus the 3 of "\P+" would be 256, so that
  // code is left off, while the 2 of "\p" reach 255 exactly.
  void CodeThatDoesNotFitIsLeftOff() {
    QTemporaryDir folder;
    CTextStampDlg dialog;
    dialog.LoadStamp(0, true, WriteFile(folder, "Profile.ini", ""));
    auto* text = Child<QLineEdit>(&dialog, CTextStampDlg::kTextId);
    text->setText(QString(253, 'x'));
    Choose(Child<QComboBox>(&dialog, CTextStampDlg::kDynamicTextId), 4);  // "\P+": 3 more
    QCOMPARE(text->text().size(), 253);
    Choose(Child<QComboBox>(&dialog, CTextStampDlg::kDynamicTextId), 3);  // "\p": fits
    QCOMPARE(text->text().size(), 255);
  }

  // The preview shows each code as the stamp shows it on page 1 of 1: the
  // date codes month first and day first, page arithmetic worked out, a
  // backslash code taking its letter along.
  void PreviewTextIsWhatIsStamped() {
    // A fixed moment makes every time and date code give a known text.
    const QDateTime now(QDate(2026, 12, 13), QTime(5, 6, 7));
    // Traced: "\t" gives 05:06:07, "\d" month first and "\D" day first, "\p" 1, "\P+2" 1 + 2 = 3,
    // "\P-1" 0, "\P3+5" 1 + 5 in three digits, 006, and "\b[001]" its bracketed text.
    QCOMPARE(ExpandPreviewText("\\t \\d \\D \\p \\P+2 \\P-1 \\P3+5 \\c \\f \\F \\b[001]", now),
             QStringLiteral("05:06:07 12-13-2026 13-12-2026 1 3 0 006 1 filename pathname 001"));
    // In the text a doubled backslash is one literal backslash, so "\\n" and "\\d" stay as
    // written, while the single "\n" becomes a line break.
    QCOMPARE(ExpandPreviewText("\\\\n \\\\d a\\nb", now), QStringLiteral("\\n \\d a\nb"));
    // The limit holds after expansion too: 100 "\t" codes would grow to 800 characters and are cut
    // to kMaxPreviewTextChars like 600 plain ones.
    QCOMPARE(ExpandPreviewText(QString(600, QChar('a')), now).size(), kMaxPreviewTextChars);
    QCOMPARE(ExpandPreviewText(QStringLiteral("\\t").repeated(100), now).size(),
             kMaxPreviewTextChars);
  }

  // Each entry of the code list appends its code; the preview of that code
  // is the entry's own description filled in, for the two dates.
  void EveryEntryPreviewsAsItReads() {
    QTemporaryDir folder;
    CTextStampDlg dialog;
    dialog.LoadStamp(0, true, WriteFile(folder, "Profile.ini", ""));
    auto* text = Child<QLineEdit>(&dialog, CTextStampDlg::kTextId);
    const QStringList& entries = CTextStampDlg::DynamicTextEntries();
    // Expected previews by entry; entries 0 to 2 are checked against the clock below, and the loop
    // relies on the code list having no more than these ten entries.
    const QString expected[] = {"", "", "", "1", "1", "1", "\n", "\\", "filename", "pathname"};
    for (int entry = 0; entry < entries.size(); ++entry) {
      text->clear();
      Choose(Child<QComboBox>(&dialog, CTextStampDlg::kDynamicTextId), entry);
      QCOMPARE(text->text(), CTextStampDlg::DynamicTextCode(entry));
      const QDate today = QDate::currentDate();
      const QString shown = dialog.PreviewText();
      if (entry == 0) {
        // Only the time's hh:mm:ss shape is checked, since the clock moves on between calls.
        QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(shown).hasMatch(),
                 qPrintable(shown));
      } else if (entry == 1 || entry == 2) {
        // "Local date(MM-DD-YYYY)": the pattern in brackets, filled in.
        const QString label = entries[entry];
        // From a label such as "Local date(MM-DD-YYYY)", the text after "(" minus the final ")" is
        // the pattern, filled in with today's date, zero-padded.
        QString pattern = label.mid(label.indexOf('(') + 1);
        pattern.chop(1);
        pattern.replace("YYYY", QString::number(today.year()))
            .replace("MM", QString::asprintf("%02d", today.month()))
            .replace("DD", QString::asprintf("%02d", today.day()));
        QCOMPARE(shown, pattern);
      } else {
        QCOMPARE(shown, expected[entry]);
      }
    }
  }

  void SymbolShowsGreekLetters() {
    // "a", "b", "g" and "W" come out as alpha, beta, gamma and capital omega, while digits,
    // blanks, CR and LF pass unchanged.
    QCOMPARE(ThroughSymbolEncoding("abgW 1\r\n"),
             QStringLiteral(u"\u03B1\u03B2\u03B3\u03A9 1\r\n"));
  }

  void SystemFontsAreListedAndKept() {
    QTemporaryDir folder;
    // A system face that no installed family begins with, plus an unknown standard face, selected
    // through sfont=1.
    const std::string profile = WriteFile(
        folder, "Profile.ini", "[st0]\nsfont=1\nsyfont=No Such Family Anywhere\nsafont=Nothing\n");
    // Adding stamp 1 beside the stored stamp 0 must not take over stamp 0's face; a new stamp
    // starts on an Arial face.
    CTextStampDlg adding;
    adding.LoadStamp(1, true, profile);
    auto* fonts = Child<QComboBox>(&adding, CTextStampDlg::kSystemFontsId);
    QStringList listed;
    for (int i = 0; i < fonts->count(); ++i) listed.push_back(fonts->itemText(i));
    QStringList sorted = listed;
    sorted.sort(Qt::CaseSensitive);
    sorted.removeDuplicates();
    // A sorted, de-duplicated copy equal to the list shows the list is sorted case-sensitively
    // with no repeats.
    QCOMPARE(listed, sorted);
    QVERIFY(!listed.isEmpty());
    // "Arial..." first, else fontconfig's match for Arial.
    const QString chosen = fonts->currentText();
    QVERIFY2(chosen.startsWith("Arial", Qt::CaseInsensitive) ||
                 chosen == QString::fromStdString(tv::platform::MatchFontFamily("Arial")),
             qPrintable(chosen));

    CTextStampDlg editing;
    editing.LoadStamp(0, false, profile);
    QVERIFY(Child<QRadioButton>(&editing, CTextStampDlg::kSystemFontId)->isChecked());
    // The unknown family selects no entry, yet OK must still write it back unchanged.
    QCOMPARE(Child<QComboBox>(&editing, CTextStampDlg::kSystemFontsId)->currentIndex(), -1);
    editing.OnOK();
    QCOMPARE(ValueOf(profile, "st0", "syfont"), std::string("No Such Family Anywhere"));
    QCOMPARE(ValueOf(profile, "st0", "safont"), std::string("Nothing"));
    QCOMPARE(ValueOf(profile, "st0", "sfont"), std::string("1"));
  }

  // A stored face that no list entry begins with stays stored and
  // unselected, and is previewed in the face the stamp is drawn with:
  // fontconfig's best match ("IPAGothic" for the name with a blank).
  void AnUnlistedFacePreviewsAsItIsStamped() {
    QTemporaryDir folder;
    // Each call writes a profile with one face and opens it for editing; copy() gives the image
    // its own pixels, since the dialog is gone when the lambda returns.
    const auto previewOf = [&](const char* face) {
      const std::string profile =
          WriteFile(folder, "Profile.ini",
                    std::string("[st0]\nsfont=1\nstext=Stamp\nsfsize=40\nsyfont=") + face + "\n");
      CTextStampDlg editing;
      editing.LoadStamp(0, false, profile);
      return std::pair{editing.PreviewImage().copy(),
                       Child<QComboBox>(&editing, CTextStampDlg::kSystemFontsId)->currentText()};
    };
    // The test rests on fontconfig matching "IPA Gothic" to the listed family "IPAGothic".
    QCOMPARE(QString::fromStdString(tv::platform::MatchFontFamily("IPA Gothic")),
             QStringLiteral("IPAGothic"));
    const auto [unlisted, unselected] = previewOf("IPA Gothic");
    const auto [listed, selected] = previewOf("IPAGothic");
    QCOMPARE(unselected, QString());
    QCOMPARE(selected, QStringLiteral("IPAGothic"));
    // Identical pixels show that the unlisted name is drawn in its fontconfig match.
    QVERIFY(unlisted == listed);
    // A different face must change the pixels, so the equality above cannot come from the face
    // being ignored.
    QVERIFY(unlisted != previewOf("DejaVu Sans").first);  // the face shows
  }

  void ColourChooserSetsTheColour() {
    QTemporaryDir folder;
    const std::string profile = WriteFile(folder, "Profile.ini", "");
    CTextStampDlg dialog;
    dialog.LoadStamp(0, true, profile);
    // The dialog is shown so the mouse click reaches the colour button.
    dialog.show();
    {
      QColor start;
      // The callback gets the colour chooser the click opens, records the colour it starts on,
      // picks blue and accepts.
      OnNextDialog<QColorDialog> chooser([&start](QColorDialog* d) {
        start = d->currentColor();
        d->setCurrentColor(QColor(0, 0, 255));
        d->accept();
      });
      QTest::mouseClick(Child<QWidget>(&dialog, CTextStampDlg::kColourId), Qt::LeftButton);
      QVERIFY(chooser.shown);
      QCOMPARE(start, QColor(Qt::black));
    }
    {
      // Rejecting the chooser must leave the blue picked before.
      OnNextDialog<QColorDialog> chooser([](QColorDialog* d) { d->reject(); });
      QTest::mouseClick(Child<QWidget>(&dialog, CTextStampDlg::kColourId), Qt::LeftButton);
      QVERIFY(chooser.shown);
    }
    dialog.OnOK();
    // 16711680 is 255 × 65536, blue in the high byte, just as 255 in the low byte stood for red.
    QCOMPARE(ValueOf(profile, "st0", "sfcolor"), std::string("16711680"));
  }

  // The text is drawn on a transparent image: nothing of the page picture
  // moves with it, every changed pixel is tinted by the text colour.
  void PreviewTextCarriesNoPieceOfThePage() {
    QTemporaryDir folder;
    CTextStampDlg dialog;
    dialog.LoadStamp(0, false,
                     WriteFile(folder, "Profile.ini",
                               "[st0]\nstext=WWWW\nspos=8\nsfsize=40\nsfcolor=255\nsrotate=30\n"));
    const QImage preview = dialog.PreviewImage();
    const QImage page = PagePicture().convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < preview.height(); ++y) {
      for (int x = 0; x < preview.width(); ++x) {
        const QColor p = preview.pixelColor(x, y);
        // Pixels equal to the page are skipped; every changed one must be red-dominated, so no
        // piece of the page is drawn moved along with the text.
        if (p == page.pixelColor(x, y)) continue;
        ++changed;
        QVERIFY2(p.red() > p.green() && p.red() > p.blue(),
                 qPrintable(QString("%1,%2").arg(x).arg(y)));
      }
    }
    // More than 50 changed pixels show that the text was drawn at all.
    QVERIFY(changed > 50);
    // Bottom-right: the ink ends near the page's right and bottom edges.
    const QRect ink = InkBox(preview);
    QVERIFY2(ink.right() > kPagePictureWidth - 20 && ink.bottom() > kPagePictureHeight - 20,
             qPrintable(QString("%1,%2").arg(ink.right()).arg(ink.bottom())));
  }

  // Out-of-range stored values show as they are and still preview.
  void HostileStoredValues() {
    QTemporaryDir folder;
    const std::string profile =
        WriteFile(folder, "Profile.ini",
                  "[st0]\nspos=12\nsalign=9\nsact=7\nsfsize=99999999999\nsoffx=-2147483648\n"
                  "soffy=99999999999\nsrotate=-370\nstext=" +
                      std::string(400, '\\') + "t\n");
    CTextStampDlg dialog;
    dialog.LoadStamp(0, false, profile);
    // The preview draws a bounded text (at a bounded size), whatever is stored.
    QVERIFY(dialog.PreviewText().size() <= kMaxPreviewTextChars);
    // Out-of-range position and action select no entry.
    QCOMPARE(Child<QComboBox>(&dialog, CTextStampDlg::kPositionId)->currentIndex(), -1);
    QCOMPARE(Child<QComboBox>(&dialog, CTextStampDlg::kActionId)->currentIndex(), -1);
    // The preview keeps the page picture's size whatever the stored values.
    QCOMPARE(dialog.PreviewImage().size(), QSize(kPagePictureWidth, kPagePictureHeight));
    dialog.OnOK();
    // A position with no entry is written as -1, while an extreme offset is written back as
    // stored.
    QCOMPARE(ValueOf(profile, "st0", "spos"), std::string("-1"));
    QCOMPARE(ValueOf(profile, "st0", "soffx"), std::string("-2147483648"));
  }
};

TV_REGISTER_QT_TEST(TextStampDlgTest);
#include "TextStampDlgTest.moc"
