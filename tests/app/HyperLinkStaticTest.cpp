// The link control: its colours and underline, what a click opens (web and
// mail addresses only, through the desktop seam) and how it fits its text.
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "app/Desktop.h"
#include "app/HyperLinkStatic.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/WidgetPixels.h"

using tv::app::CHyperLinkStatic;
using namespace tv::app::testing;

namespace {

constexpr QRgb kLink = CHyperLinkStatic::kLinkColour;
constexpr QRgb kVisited = CHyperLinkStatic::kVisitedColour;
constexpr QRgb kHover = CHyperLinkStatic::kHoverColour;

// A link on a parent in the test look, so that the link takes its colours
// and (unantialiased) fonts from it when made.
struct TestLink {
  explicit TestLink(const QString& text = QStringLiteral("www.example.com")) {
    UseTestLook(parent);
    link = new CHyperLinkStatic(text, &parent);
  }
  CHyperLinkStatic* operator->() const { return link; }
  CHyperLinkStatic& operator*() const { return *link; }
  QWidget parent;
  CHyperLinkStatic* link = nullptr;
};

// Whether some row holds a run of that colour nearly as wide as the text:
// an underline.
bool HasUnderline(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y) {
    if (CountOf(image, colour, QRect(0, y, image.width(), 1)) >= image.width() * 8 / 10) {
      return true;
    }
  }
  return false;
}

void Click(QWidget& widget) {
  QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

// Records what would have been opened and the beeps.
struct DesktopRecorder {
  explicit DesktopRecorder(bool open_succeeds = true)
      : opener([this, open_succeeds](const QUrl& url) {
          opened.push_back(url);
          return open_succeeds;
        }),
        beeper([this] { ++beeps; }) {}
  std::vector<QUrl> opened;
  int beeps = 0;
  tv::app::ScopedUrlOpener opener;
  tv::app::ScopedBeeper beeper;
};

}  // namespace

class HyperLinkStaticTest : public QObject {
  Q_OBJECT

 private slots:
  // Hover over visited over link.
  void ColourPrecedence_data() {
    QTest::addColumn<bool>("over");
    QTest::addColumn<bool>("visited");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("link") << false << false << kLink;
    QTest::newRow("visited") << false << true << kVisited;
    QTest::newRow("hovered") << true << false << kHover;
    QTest::newRow("hovered and visited") << true << true << kHover;
  }
  void ColourPrecedence() {
    QFETCH(bool, over);
    QFETCH(bool, visited);
    QFETCH(QRgb, colour);
    TestLink link;
    link->SetVisited(visited);
    if (over) SendEnter(*link);
    QCOMPARE(link->TextColour(), QColor(colour));
    const QImage image = Grab(*link);
    for (QRgb other : {kLink, kVisited, kHover}) {
      QCOMPARE(CountOf(image, other) > 0, other == colour);
    }
  }

  // Underlined while the mouse is over it (mode -1), always (1) or never
  // (0); the tooltip shows the address and the cursor is a pointing hand.
  void Underline_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("at_rest");
    QTest::addColumn<bool>("hovered");
    QTest::newRow("while over") << CHyperLinkStatic::kUnderlineHover << false << true;
    QTest::newRow("always") << CHyperLinkStatic::kUnderlineAlways << true << true;
    QTest::newRow("never") << CHyperLinkStatic::kUnderlineNever << false << false;
  }
  void Underline() {
    QFETCH(int, mode);
    QFETCH(bool, at_rest);
    QFETCH(bool, hovered);
    TestLink link;
    link->SetUnderline(mode);
    QCOMPARE(HasUnderline(Grab(*link), kLink), at_rest);
    SendEnter(*link);
    QVERIFY(link->IsOver());
    QCOMPARE(HasUnderline(Grab(*link), kHover), hovered);
    SendLeave(*link);
    QVERIFY(!link->IsOver());
    QCOMPARE(HasUnderline(Grab(*link), kLink), at_rest);
  }

  void TooltipAndCursor() {
    TestLink link;
    QCOMPARE(link->GetURL(), QStringLiteral("www.example.com"));  // the text, until set
    link->SetURL(QStringLiteral("https://www.example.com/"));
    QCOMPARE(link->toolTip(), QStringLiteral("https://www.example.com/"));
    QCOMPARE(link->text(), QStringLiteral("www.example.com"));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
  }

  // Web and mail addresses go to the desktop and turn the link visited;
  // anything else, and an open that fails, beeps and leaves it not visited.
  void Click_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("open_succeeds");
    QTest::addColumn<bool>("handed_over");
    QTest::addColumn<bool>("visited");
    QTest::newRow("https") << QStringLiteral("https://www.example.com/a?b=c#d") << true << true
                           << true;
    QTest::newRow("http, upper-case scheme")
        << QStringLiteral("HTTP://example.com/") << true << true << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:support@example.com") << true << true << true;
    QTest::newRow("desktop cannot open it")
        << QStringLiteral("https://www.example.com/") << false << true << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << true << false << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << true << false << false;
    QTest::newRow("blanks and ;") << QStringLiteral("https://example.com/ ; rm -rf ~") << true
                                  << false << false;
    QTest::newRow("no scheme, a command after ;")
        << QStringLiteral("www.example.com;xterm") << true << false << false;
    QTest::newRow("line break") << QStringLiteral("https://example.com/\nx") << true << false
                                << false;
    QTest::newRow("web address without host")
        << QStringLiteral("https:///path") << true << false << false;
    QTest::newRow("mailto without address") << QStringLiteral("mailto:") << true << false << false;
    QTest::newRow("command line") << QStringLiteral("xdg-open /etc/passwd") << true << false
                                  << false;
  }
  void Click() {
    QFETCH(QString, address);
    QFETCH(bool, open_succeeds);
    QFETCH(bool, handed_over);
    QFETCH(bool, visited);
    DesktopRecorder desktop(open_succeeds);
    TestLink link;
    link->SetURL(address);
    SendEnter(*link);
    ::Click(*link);
    QCOMPARE(desktop.opened.size(), handed_over ? 1u : 0u);
    if (handed_over) QCOMPARE(desktop.opened.front(), QUrl(address));
    QCOMPARE(link->IsVisited(), visited);
    QCOMPARE(desktop.beeps, visited ? 0 : 1);
    QVERIFY(!link->IsOver());
    QCOMPARE(link->TextColour(), QColor(visited ? kVisited : kLink));
  }

  // No address and no text: the click counts as a success, nothing opens.
  void EmptyAddressSucceeds() {
    DesktopRecorder desktop;
    TestLink link{QString()};
    link->resize(20, 20);
    ::Click(*link);
    QVERIFY(desktop.opened.empty());
    QCOMPARE(desktop.beeps, 0);
    QVERIFY(link->IsVisited());
  }

  // A failed click takes the visited colour away again.
  void FailedClickClearsVisited() {
    TestLink link;
    link->SetURL(QStringLiteral("https://www.example.com/"));
    {
      DesktopRecorder desktop;
      ::Click(*link);
    }
    QVERIFY(link->IsVisited());
    DesktopRecorder failing(false);
    ::Click(*link);
    QVERIFY(!link->IsVisited());
    QCOMPARE(failing.beeps, 1);
  }

  // The parent hears of a click only when asked to, whether the open
  // succeeds or fails.
  void NotifyParent() {
    QWidget parent;
    auto* link = new CHyperLinkStatic(QStringLiteral("www.example.com"), &parent);
    link->SetURL(QStringLiteral("javascript:void(0)"));
    QSignalSpy clicked(link, &CHyperLinkStatic::hyperlinkClicked);
    DesktopRecorder desktop;
    ::Click(*link);
    QCOMPARE(clicked.count(), 0);
    link->SetNotifyParent(true);
    ::Click(*link);
    link->SetURL(QStringLiteral("https://www.example.com/"));
    ::Click(*link);
    QCOMPARE(clicked.count(), 2);
  }

  // Fitted to its text (measured with the underlined font), a link keeps its
  // left edge, its right edge (right-aligned) or its centre (centred); its
  // top, or its middle when centred vertically.
  void FitToText_data() {
    QTest::addColumn<int>("alignment");
    QTest::newRow("left, top") << int(Qt::AlignLeft | Qt::AlignTop);
    QTest::newRow("right") << int(Qt::AlignRight | Qt::AlignTop);
    QTest::newRow("centred") << int(Qt::AlignHCenter | Qt::AlignTop);
    QTest::newRow("left, centred vertically") << int(Qt::AlignLeft | Qt::AlignVCenter);
    QTest::newRow("centred both ways") << int(Qt::AlignCenter);
  }
  void FitToText() {
    QFETCH(int, alignment);
    QWidget parent;
    auto* link = new CHyperLinkStatic(QStringLiteral("support@example.com"), &parent);
    const QRect before(100, 50, 300, 60);
    link->setGeometry(before);
    link->setAlignment(Qt::Alignment(alignment));
    link->FitToText();
    QFont underlined = link->font();
    underlined.setUnderline(true);
    const QFontMetrics metrics(underlined);
    const QSize text(metrics.horizontalAdvance(link->text()), metrics.height());
    const QRect after = link->geometry();
    QVERIFY2(qAbs(after.width() - text.width()) <= 1, qPrintable(QString::number(after.width())));
    QVERIFY(qAbs(after.height() - text.height()) <= 1);
    if (alignment & Qt::AlignHCenter) {
      QVERIFY(qAbs(2 * after.x() + after.width() - (2 * before.x() + before.width())) <= 1);
    } else if (alignment & Qt::AlignRight) {
      QCOMPARE(after.x() + after.width(), before.x() + before.width());
    } else {
      QCOMPARE(after.x(), before.x());
    }
    if (alignment & Qt::AlignVCenter) {
      QVERIFY(qAbs(2 * after.y() + after.height() - (2 * before.y() + before.height())) <= 1);
    } else {
      QCOMPARE(after.y(), before.y());
    }
    // What a layout gives it: the same, but for the pixel an odd centring adds.
    QVERIFY(qAbs(link->sizeHint().width() - after.width()) <= 1);
  }

  // New text: shown and fitted at once; a null text changes nothing.
  void SetLinkText() {
    QWidget parent;
    auto* link = new CHyperLinkStatic(QStringLiteral("a"), &parent);
    const int narrow = link->width();
    link->SetLinkText(QStringLiteral("a much longer link text"));
    QCOMPARE(link->text(), QStringLiteral("a much longer link text"));
    QVERIFY(link->width() > narrow);
    link->SetLinkText(QString());
    QCOMPARE(link->text(), QStringLiteral("a much longer link text"));
    QCOMPARE(link->GetURL(), QStringLiteral("a"));
  }
};

TV_REGISTER_QT_TEST(HyperLinkStaticTest);

#include "HyperLinkStaticTest.moc"
