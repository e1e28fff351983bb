// The icon button: where its image goes, and how it looks (grabbed as an
// image) at rest, hovered, pressed and disabled; its clicks, focus and
// options.
#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "app/AppIcons.h"
#include "app/Desktop.h"
#include "app/IconButton.h"
#include "app/IconVariants.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/WidgetPixels.h"

using tv::app::CIconButton;
using tv::app::EdgeRect;
using namespace tv::app::testing;

namespace {

constexpr QRgb kIconRed = qRgb(255, 0, 0);
constexpr QRgb kGreyOfRed = qRgb(85, 85, 85);  // the disabled copy: the average
constexpr QRgb kLumaOfRed = qRgb(76, 76, 76);  // the weighted grey copy

QImage SolidIcon(int width, int height, QRgb colour) {
  QImage icon(width, height, QImage::Format_ARGB32);
  icon.fill(colour);
  return icon;
}

// A button with a 10 x 10 red icon left of its caption, in the test colours.
std::unique_ptr<CIconButton> MakeButton(const QString& caption = QStringLiteral("Add")) {
  auto button = std::make_unique<CIconButton>(caption);
  UseTestLook(*button);
  button->resize(120, 40);
  button->SetIconHandles(SolidIcon(10, 10, kIconRed));
  return button;
}

// Every pixel of the outermost ring of the image.
std::vector<QRgb> EdgePixels(const QImage& image) {
  std::vector<QRgb> pixels;
  for (int x = 0; x < image.width(); ++x) {
    pixels.push_back(Pixel(image, x, 0));
    pixels.push_back(Pixel(image, x, image.height() - 1));
  }
  for (int y = 0; y < image.height(); ++y) {
    pixels.push_back(Pixel(image, 0, y));
    pixels.push_back(Pixel(image, image.width() - 1, y));
  }
  return pixels;
}

bool AllAre(const std::vector<QRgb>& pixels, QRgb colour) {
  for (QRgb pixel : pixels) {
    if (pixel != colour) return false;
  }
  return true;
}

void SendDoubleClick(QWidget& widget, QPoint at) {
  QMouseEvent event(QEvent::MouseButtonDblClick, at, widget.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

}  // namespace

Q_DECLARE_METATYPE(EdgeRect)

class IconButtonTest : public QObject {
  Q_OBJECT

 private slots:
  // A 100 x 40 button, a 20 x 10 image, margins 3, push offset (1, 1).
  void ComputeImageRect_data() {
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("has_caption");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("check_box");
    QTest::addColumn<int>("image_width");
    QTest::addColumn<EdgeRect>("image");
    QTest::addColumn<EdgeRect>("caption");
    const EdgeRect item{0, 0, 100, 40};
    // Left of the caption: at the margin, centred vertically; the caption
    // starts after it.
    QTest::newRow("left, caption") << 0 << true << false << false << 20 << EdgeRect{3, 15, 100, 40}
                                   << EdgeRect{23, 0, 100, 40};
    QTest::newRow("left, caption, pressed")
        << 0 << true << true << false << 20 << EdgeRect{4, 16, 101, 41} << EdgeRect{23, 0, 100, 40};
    QTest::newRow("left, caption, pressed check box")
        << 0 << true << true << true << 20 << EdgeRect{3, 15, 100, 40} << EdgeRect{23, 0, 100, 40};
    QTest::newRow("left, no caption: centred")
        << 0 << false << false << false << 20 << EdgeRect{40, 15, 100, 40} << item;
    // Wider than the button: the centring moves left by a division that
    // truncates toward zero, (100 - 111) / 2 = -5.
    QTest::newRow("left, no caption, wider than the button")
        << 0 << false << false << false << 111 << EdgeRect{-5, 15, 100, 40} << item;
    // Above the caption: centred, its top at y = 3; the caption below it.
    QTest::newRow("above, caption") << 1 << true << false << false << 20 << EdgeRect{40, 3, 100, 40}
                                    << EdgeRect{0, 10, 100, 40};
    QTest::newRow("above, caption, pressed")
        << 1 << true << true << false << 20 << EdgeRect{41, 4, 101, 41} << EdgeRect{0, 10, 100, 40};
    QTest::newRow("above, no caption: centred")
        << 1 << false << false << false << 20 << EdgeRect{40, 15, 100, 40} << item;
    // Right of the caption: at the right margin; the caption between the
    // margins.
    QTest::newRow("right, caption")
        << 2 << true << false << false << 20 << EdgeRect{77, 15, 100, 40} << EdgeRect{3, 0, 77, 40};
    QTest::newRow("right, no caption: centred across, top kept")
        << 2 << false << false << false << 20 << EdgeRect{40, 0, 100, 40} << item;
    QTest::newRow("corner") << 3 << true << false << false << 20 << item << item;
    QTest::newRow("corner, pressed")
        << 3 << false << true << false << 20 << EdgeRect{1, 1, 101, 41} << item;
    QTest::newRow("corner, pressed check box") << 3 << false << true << true << 20 << item << item;
  }
  void ComputeImageRect() {
    QFETCH(int, alignment);
    QFETCH(bool, has_caption);
    QFETCH(bool, pressed);
    QFETCH(bool, check_box);
    QFETCH(int, image_width);
    QFETCH(EdgeRect, image);
    QFETCH(EdgeRect, caption);
    CIconButton button;
    button.resize(100, 40);
    QCOMPARE(button.SetAlign(static_cast<std::uint8_t>(alignment), false), CIconButton::kDone);
    button.SetCheckBoxMode(check_box);
    EdgeRect caption_rect{0, 0, 100, 40};
    const EdgeRect result = button.ComputeImageRect(has_caption, EdgeRect{0, 0, 100, 40},
                                                    caption_rect, pressed, image_width, 10);
    QCOMPARE(result, image);
    QCOMPARE(caption_rect, caption);
  }

  void PushStyleOneMovesStraightDown() {
    CIconButton button;
    button.resize(100, 40);
    QCOMPARE(button.SetPushOffset(1, false), CIconButton::kDone);
    button.SetAlign(CIconButton::kAlignCorner, false);
    EdgeRect caption{0, 0, 100, 40};
    QCOMPARE(button.ComputeImageRect(false, {0, 0, 100, 40}, caption, true, 20, 10),
             (EdgeRect{0, 2, 100, 42}));
  }

  void SettersRefuseValuesOutOfRange() {
    CIconButton button;
    QCOMPARE(button.SetAlign(CIconButton::kAlignAbove), CIconButton::kDone);
    QCOMPARE(button.SetAlign(4), CIconButton::kBadAlignment);
    QCOMPARE(button.GetAlign(), CIconButton::kAlignAbove);
    button.resize(100, 40);
    QCOMPARE(button.SetPushOffset(2), CIconButton::kBadPushStyle);
    button.SetAlign(CIconButton::kAlignCorner);
    EdgeRect caption{0, 0, 100, 40};
    QCOMPARE(button.ComputeImageRect(false, {0, 0, 100, 40}, caption, true, 20, 10),
             (EdgeRect{1, 1, 101, 41}));
  }

  // Flat with its edges on: none at rest, raised while hovered, sunken while
  // pressed (image and caption one pixel down and right).
  void FlatButtonEdges() {
    auto button = MakeButton();
    const QImage rest = Grab(*button);
    QVERIFY(AllAre(EdgePixels(rest), kFace));
    const QRect icon_at_rest = BoundsOf(rest, kIconRed);
    QCOMPARE(icon_at_rest, QRect(3, 15, 10, 10));
    const QRect caption_at_rest = BoundsOf(rest, kText);
    QVERIFY(!caption_at_rest.isEmpty());

    SendEnter(*button);
    QVERIFY(button->IsHovered());
    const QImage hovered = Grab(*button);
    QCOMPARE(Pixel(hovered, 0, 0), kHighlight);
    QCOMPARE(Pixel(hovered, 60, 0), kHighlight);
    QCOMPARE(Pixel(hovered, 0, 20), kHighlight);
    QCOMPARE(Pixel(hovered, 119, 0), kShadow);
    QCOMPARE(Pixel(hovered, 119, 39), kShadow);
    QCOMPARE(Pixel(hovered, 0, 39), kShadow);
    QCOMPARE(Pixel(hovered, 1, 1), kFace);
    QCOMPARE(BoundsOf(hovered, kIconRed), icon_at_rest);

    button->setDown(true);
    const QImage pressed = Grab(*button);
    QCOMPARE(Pixel(pressed, 0, 0), kShadow);
    QCOMPARE(Pixel(pressed, 60, 0), kShadow);
    QCOMPARE(Pixel(pressed, 119, 39), kHighlight);
    QCOMPARE(Pixel(pressed, 119, 0), kHighlight);
    QCOMPARE(BoundsOf(pressed, kIconRed), icon_at_rest.translated(1, 1));
    QCOMPARE(BoundsOf(pressed, kText), caption_at_rest.translated(1, 1));

    button->setDown(false);
    SendLeave(*button);
    QVERIFY(!button->IsHovered());
    QVERIFY(AllAre(EdgePixels(Grab(*button)), kFace));
  }

  // The help button's look: an icon without caption, centred, never an edge.
  void BorderlessIconButton() {
    auto button = MakeButton(QString());
    button->resize(40, 40);
    button->SetDrawBorder(false);
    QCOMPARE(BoundsOf(Grab(*button), kIconRed), QRect(15, 15, 10, 10));
    SendEnter(*button);
    QVERIFY(AllAre(EdgePixels(Grab(*button)), kFace));
    button->setDown(true);
    const QImage pressed = Grab(*button);
    QVERIFY(AllAre(EdgePixels(pressed), kFace));
    QCOMPARE(BoundsOf(pressed, kIconRed), QRect(16, 16, 10, 10));
  }

  // Disabled: the grey copy of the icon, the caption embossed (a highlight
  // copy one pixel down and right under a shadow copy).
  void DisabledLook() {
    auto button = MakeButton();
    const QRect caption_at_rest = BoundsOf(Grab(*button), kText);
    QVERIFY(button->HasDisabledIcon());
    button->setEnabled(false);
    const QImage disabled = Grab(*button);
    QCOMPARE(CountOf(disabled, kIconRed), 0);
    QCOMPARE(BoundsOf(disabled, kGreyOfRed), QRect(3, 15, 10, 10));
    QCOMPARE(CountOf(disabled, kText), 0);
    QCOMPARE(BoundsOf(disabled, kShadow), caption_at_rest);
    const QRect highlight = BoundsOf(disabled, kHighlight);
    QVERIFY(!highlight.isEmpty());
    QCOMPARE(highlight.bottomRight(), caption_at_rest.bottomRight() + QPoint(1, 1));
    QVERIFY(AllAre(EdgePixels(disabled), kFace));
  }

  // The Start button: a 48 x 48 icon above its caption, the caption centred
  // in the space below the icon.
  void IconAboveCaption() {
    auto button = std::make_unique<CIconButton>(QStringLiteral("Start Stamping"));
    UseTestLook(*button);
    button->resize(120, 90);
    QCOMPARE(button->SetIconId(tv::app::kIconStart, CIconButton::kAwayNone), CIconButton::kDone);
    QCOMPARE(button->GetIconSize(0), QSize(48, 48));
    button->SetAlign(CIconButton::kAlignAbove);
    const QImage image = Grab(*button);
    const QRect caption = BoundsOf(image, kText);
    QVERIFY(!caption.isEmpty());
    QVERIFY(caption.top() >= 3 + 48);
    // Centred in x across the button, and in y across 48 .. 90 (within a
    // pixel: glyph boxes are not the measured line box).
    QVERIFY(qAbs((caption.left() + caption.right() + 1) - 120) <= 3);
    QVERIFY(Pixel(image, 60, 2) == kFace);
    QVERIFY(Pixel(image, 60, 3 + 24) != kFace);  // the icon, centred at y 3 .. 51
  }

  // With an away copy, the button shows the copy at rest and the icon
  // itself while hovered or pressed.
  void AwayCopies() {
    auto button = MakeButton();
    QCOMPARE(button->SetIconHandles(SolidIcon(10, 10, kIconRed), CIconButton::kAwayGray),
             CIconButton::kDone);
    QCOMPARE(BoundsOf(Grab(*button), kLumaOfRed), QRect(3, 15, 10, 10));
    SendEnter(*button);
    QCOMPARE(BoundsOf(Grab(*button), kIconRed), QRect(3, 15, 10, 10));

    auto dimmed = MakeButton();
    dimmed->SetIconHandles(SolidIcon(10, 10, kIconRed), CIconButton::kAwayDimmed);
    QCOMPARE(BoundsOf(Grab(*dimmed), qRgb(191, 0, 0)), QRect(3, 15, 10, 10));
    dimmed->setDown(true);
    QCOMPARE(BoundsOf(Grab(*dimmed), kIconRed), QRect(4, 16, 10, 10));

    // A resource number: that icon, at the size asked for.
    QCOMPARE(button->SetIcon(tv::app::kIconAdd, 16, 16, tv::app::kIconRemove, 24, 24),
             CIconButton::kDone);
    QCOMPARE(button->GetIconSize(0), QSize(16, 16));
    QCOMPARE(button->GetIconSize(1), QSize(24, 24));
    // Setting icons again replaces both and the grey copy.
    QCOMPARE(button->SetIconId(tv::app::kIconSettings, CIconButton::kAwayNone), CIconButton::kDone);
    QCOMPARE(button->GetIconSize(0), QSize(32, 32));
    QVERIFY(!button->GetIconSize(1).isValid());
    QVERIFY(button->HasDisabledIcon());
    // No icon of that number: no icons at all, the caption alone.
    QCOMPARE(button->SetIconId(999, CIconButton::kAwayGray), CIconButton::kDone);
    QVERIFY(!button->GetIconSize(0).isValid());
    QVERIFY(!button->HasDisabledIcon());
  }

  // Windows turns the second press of a double click into a press, so a
  // double click gives two clicks.
  void DoubleClickGivesTwoClicks() {
    auto button = MakeButton();
    QSignalSpy clicks(button.get(), &QAbstractButton::clicked);
    const QPoint middle(60, 20);
    QTest::mousePress(button.get(), Qt::LeftButton, Qt::NoModifier, middle);
    QTest::mouseRelease(button.get(), Qt::LeftButton, Qt::NoModifier, middle);
    SendDoubleClick(*button, middle);
    QTest::mouseRelease(button.get(), Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(clicks.count(), 2);
  }

  // Disabling the focused button gives the focus to the next widget Tab
  // reaches after it (wrapping around), else to the parent; the focus of
  // another widget stays where it is.
  void DisablingGivesTheFocusAway_data() {
    QTest::addColumn<int>("focused");  // 0 before, 1 the button, 2 after
    QTest::addColumn<bool>("before_enabled");
    QTest::addColumn<bool>("after_enabled");
    QTest::addColumn<int>("expected");  // 0 before, 2 after, 3 the parent
    QTest::newRow("focus before it stays") << 0 << true << true << 0;
    QTest::newRow("focus on it") << 1 << true << true << 2;
    QTest::newRow("wraps around") << 1 << true << false << 0;
    QTest::newRow("focus after it stays") << 2 << true << true << 2;
    QTest::newRow("no other tab item") << 1 << false << false << 3;
  }
  void DisablingGivesTheFocusAway() {
    QFETCH(int, focused);
    QFETCH(bool, before_enabled);
    QFETCH(bool, after_enabled);
    QFETCH(int, expected);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* button = new CIconButton(QStringLiteral("it"), &window);
    auto* after = new QPushButton(QStringLiteral("after"), &window);
    layout->addWidget(before);
    layout->addWidget(button);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const std::vector<QWidget*> widgets{before, button, after, &window};
    widgets[focused]->setFocus();
    before->setEnabled(before_enabled);
    after->setEnabled(after_enabled);
    QCOMPARE(window.focusWidget(), widgets[focused]);
    SendEnter(*button);
    button->setEnabled(false);
    QCOMPARE(window.focusWidget(), widgets[expected]);
    QVERIFY(!button->IsHovered());
  }

  // Check-box mode: a click toggles the state, the button draws pressed
  // while on (sunken, the image not moved); SetCheck works only there.
  void CheckBoxMode() {
    auto plain = MakeButton();
    QCOMPARE(plain->SetCheck(1), CIconButton::kDone);
    QCOMPARE(plain->GetCheck(), 0);

    auto button = MakeButton();
    button->SetCheckBoxMode(true);
    QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    QCOMPARE(button->GetCheck(), 1);
    const QImage on = Grab(*button);
    QCOMPARE(Pixel(on, 0, 0), kShadow);
    QCOMPARE(BoundsOf(on, kIconRed), QRect(3, 15, 10, 10));
    QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    QCOMPARE(button->GetCheck(), 0);
    button->SetCheck(7);
    QCOMPARE(button->GetCheck(), 1);
    button->SetCheck(0);
    QCOMPARE(button->GetCheck(), 0);
    QVERIFY(AllAre(EdgePixels(Grab(*button)), kFace));
  }

  // A click opens the menu below the button, which draws pressed while the
  // menu is open; the callback sees the menu first.
  void PopupMenu() {
    auto button = MakeButton();
    auto menu = std::make_unique<QMenu>();
    QAction* first = menu->addAction(QStringLiteral("First"));
    QMenu* menu_seen = nullptr;
    button->SetMenu(std::move(menu));
    button->SetMenuCallback([&](QMenu& shown) { menu_seen = &shown; });
    QSignalSpy chosen(first, &QAction::triggered);
    QSignalSpy clicks(button.get(), &QAbstractButton::clicked);
    button->show();
    QVERIFY(QTest::qWaitForWindowExposed(button.get()));

    bool drawn_pressed = false;
    QPoint menu_position;
    QTimer::singleShot(0, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(popup != nullptr);
      menu_position = popup->pos();
      drawn_pressed = Pixel(Grab(*button), 0, 0) == kShadow;
      popup->setActiveAction(popup->actions().first());
      QTest::keyClick(popup, Qt::Key_Return);
    });
    QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    QCOMPARE(menu_seen, button->GetMenu());
    QVERIFY(drawn_pressed);
    QCOMPARE(menu_position.y(), button->mapToGlobal(QPoint(0, 40)).y());
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(AllAre(EdgePixels(Grab(*button)), kFace) || button->IsHovered());
  }

  // A link address opens as a link does: web and mail addresses only.
  void LinkAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("web page") << QStringLiteral("https://www.example.com/help") << true;
    QTest::newRow("script") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("local file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("none") << QString() << false;
  }
  void LinkAddress() {
    QFETCH(QString, address);
    QFETCH(bool, opened);
    std::vector<QUrl> urls;
    const tv::app::ScopedUrlOpener opener([&](const QUrl& url) {
      urls.push_back(url);
      return true;
    });
    const tv::app::ScopedBeeper quiet([] {});
    auto button = MakeButton();
    button->SetURL(address);
    QSignalSpy clicks(button.get(), &QAbstractButton::clicked);
    QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(urls.size(), opened ? 1u : 0u);
    if (opened) QCOMPARE(urls.front(), QUrl(address));
  }

  // Bitmaps instead of icons: the transparent colour is not drawn; a
  // disabled button draws the bitmap embossed.
  void BitmapWithTransparentColour() {
    QImage bitmap(10, 10, QImage::Format_RGB32);
    bitmap.fill(qRgb(255, 0, 255));
    for (int y = 3; y < 7; ++y) {
      for (int x = 3; x < 7; ++x) bitmap.setPixel(x, y, qRgb(0, 0, 255));
    }
    auto button = MakeButton();
    QCOMPARE(button->SetBitmaps(bitmap, QColor(255, 0, 255)), CIconButton::kDone);
    QVERIFY(!button->GetIconSize(0).isValid());
    const QImage drawn = Grab(*button);
    QCOMPARE(CountOf(drawn, qRgb(255, 0, 255)), 0);
    QCOMPARE(BoundsOf(drawn, qRgb(0, 0, 255)), QRect(6, 18, 4, 4));
    button->setEnabled(false);
    QCOMPARE(CountOf(Grab(*button), qRgb(0, 0, 255)), 0);
  }

  // A transparent button paints no background: the parent shows through.
  void TransparentShowsTheParent() {
    QWidget parent;
    parent.resize(200, 100);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(0, 128, 0));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    auto* button = new CIconButton(QStringLiteral("Add"), &parent);
    UseTestLook(*button);
    button->setGeometry(10, 10, 120, 40);
    QCOMPARE(Pixel(Grab(parent), 15, 15), kFace);
    button->SetTransparent(true);
    QCOMPARE(Pixel(Grab(parent), 15, 15), qRgb(0, 128, 0));
  }

  void OptionsTheApplicationLeavesAlone() {
    auto button = MakeButton();
    button->SetTooltipText(QStringLiteral("Adds files"));
    QCOMPARE(button->toolTip(), QStringLiteral("Adds files"));
    button->SetButtonCursor(QCursor(Qt::CrossCursor));
    QCOMPARE(button->cursor().shape(), Qt::CrossCursor);
    button->SetButtonCursor(std::nullopt);
    QCOMPARE(button->cursor().shape(), Qt::ArrowCursor);
    // A sound is kept; clicking with one set neither plays nor waits.
    button->SetSound(CIconButton::kSoundClick, QStringLiteral("click.wav"));
    QCOMPARE(button->GetSound(CIconButton::kSoundClick), QStringLiteral("click.wav"));
    QTest::mouseClick(button.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    // Not flat: no hover; a 3-D edge at rest.
    button->setFlat(false);
    SendEnter(*button);
    QVERIFY(!button->IsHovered());
    const QImage raised = Grab(*button);
    QCOMPARE(Pixel(raised, 0, 0), kHighlight);
    QCOMPARE(Pixel(raised, 1, 1), kLight);
    QCOMPARE(Pixel(raised, 119, 39), kDarkShadow);
    QCOMPARE(Pixel(raised, 118, 38), kShadow);
    // Default: a black frame outside the edge.
    button->setDefault(true);
    const QImage framed = Grab(*button);
    QCOMPARE(Pixel(framed, 0, 0), qRgb(0, 0, 0));
    QCOMPARE(Pixel(framed, 119, 39), qRgb(0, 0, 0));
    QCOMPARE(Pixel(framed, 1, 1), kHighlight);
  }

  // The colours follow the palette when it changes.
  void DefaultColoursFollowThePalette() {
    auto button = MakeButton();
    QCOMPARE(button->GetColour(CIconButton::kBackgroundOut), QColor(kFace));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, QColor(10, 20, 30));
    button->setPalette(palette);
    QCOMPARE(button->GetColour(CIconButton::kBackgroundIn), QColor(10, 20, 30));
    QCOMPARE(Pixel(Grab(*button), 1, 1), qRgb(10, 20, 30));
  }
};

TV_REGISTER_QT_TEST(IconButtonTest);

#include "IconButtonTest.moc"
