// The visual-styles loader's fallbacks, and the themed button's two roads:
// its own flat look without visual styles, a themed background with them
// (through a stand-in library).
#include <QImage>
#include <QPainter>
#include <QTest>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ThemeHelper.h"
#include "app/ThemedIconButton.h"
#include "tests/app/QtTestRegistry.h"
#include "tests/app/WidgetPixels.h"

using tv::app::CThemedIconButton;
using tv::app::ThemeHelper;
using tv::app::VisualStylesLibrary;
using namespace tv::app::testing;

namespace {

// Only the library's background draw paints this colour, so finding it at a pixel shows the
// library painted there.
constexpr QRgb kThemedFace = qRgb(0, 170, 170);

// What the stand-in library was asked to do.
struct ThemeCalls {
  // Every class name the button opened a theme for, in order.
  std::vector<std::u16string> opened_classes;
  // The state of each push-button part draw; draws of other parts are painted but not recorded.
  std::vector<int> drawn_states;
  int parent_backgrounds = 0;
  int closed = 0;
};

// A themed system: every theme opens; the background is painted in one
// colour.
VisualStylesLibrary StandInLibrary(const std::shared_ptr<ThemeCalls>& calls) {
  VisualStylesLibrary library;
  // Every call is counted: the application is always themed, every open returns handle 7, and
  // closing reports success only for that handle.
  library.is_app_themed = [] { return true; };
  library.open_theme_data = [calls](QWidget*, std::u16string_view class_list) {
    calls->opened_classes.emplace_back(class_list);
    return tv::app::ThemeHandle{7};
  };
  library.close_theme_data = [calls](tv::app::ThemeHandle theme) {
    ++calls->closed;
    return theme == 7 ? tv::app::kThemeOk : tv::app::kThemeFailed;
  };
  library.draw_theme_parent_background = [calls](QWidget*, QPainter&, const QRect&) {
    ++calls->parent_backgrounds;
    return tv::app::kThemeOk;
  };
  library.draw_theme_background = [calls](tv::app::ThemeHandle, QPainter& painter, int part,
                                          int state, const QRect& rect, const QRect*) {
    if (part == CThemedIconButton::kThemePushButton) calls->drawn_states.push_back(state);
    painter.fillRect(rect, QColor(kThemedFace));
    return tv::app::kThemeOk;
  };
  return library;
}

// Known palette, no antialiasing and a fixed 120 × 40 size, so the corners are at (0, 0) and (119,
// 39).
std::unique_ptr<CThemedIconButton> MakeButton() {
  auto button = std::make_unique<CThemedIconButton>(QStringLiteral("Add"));
  UseTestLook(*button);
  button->resize(120, 40);
  return button;
}

}  // namespace

class ThemedIconButtonTest : public QObject {
  Q_OBJECT

 private slots:
  void LoaderFallbacksWithoutALibrary() {
    // Without a library every call gives its fallback: not themed, kNoTheme, failure, and no
    // drawing.
    const ThemeHelper helper;
    QVERIFY(!helper.IsLibraryLoaded());
    QVERIFY(!helper.IsAppThemed());
    QCOMPARE(helper.OpenThemeData(nullptr, u"BUTTON"), tv::app::kNoTheme);
    QCOMPARE(helper.CloseThemeData(7), tv::app::kThemeFailed);
    QImage canvas(8, 8, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    const QImage before = canvas;
    {
      QPainter painter(&canvas);
      QWidget window;
      QCOMPARE(helper.DrawThemeBackground(7, &window, painter, 1, 1, QRect(0, 0, 8, 8), nullptr),
               tv::app::kThemeFailed);
    }
    QCOMPARE(canvas, before);
  }

  // A library that lacks a function answers that function's fallback; the
  // parent background needs a window.
  void LoaderWithAnIncompleteLibrary() {
    auto calls = std::make_shared<ThemeCalls>();
    VisualStylesLibrary library = StandInLibrary(calls);
    // Only close_theme_data is missing, so only it falls back to failure.
    library.close_theme_data = nullptr;
    const ThemeHelper helper(library);
    QVERIFY(helper.IsAppThemed());
    QCOMPARE(helper.CloseThemeData(7), tv::app::kThemeFailed);
    QImage canvas(8, 8, QImage::Format_RGB32);
    QPainter painter(&canvas);
    // With no window the parent background is skipped, yet the call still reports success.
    QCOMPARE(helper.DrawThemeBackground(7, nullptr, painter, 1, 2, QRect(0, 0, 8, 8), nullptr),
             tv::app::kThemeOk);
    QCOMPARE(calls->parent_backgrounds, 0);
    QWidget window;
    helper.DrawThemeBackground(7, &window, painter, 1, 2, QRect(0, 0, 8, 8), nullptr);
    QCOMPARE(calls->parent_backgrounds, 1);
  }

  // Without visual styles the themed button is a flat icon button with its
  // edges: attaching the helper switches them on.
  void UnthemedButtonDrawsItsOwnEdges() {
    auto button = MakeButton();
    // A fresh button has no border until a helper without visual styles is attached.
    QVERIFY(!button->GetDrawBorder());
    const ThemeHelper helper;
    button->SetThemeHelper(&helper);
    QVERIFY(button->GetDrawBorder());
    SendEnter(*button);
    const QImage hovered = Grab(*button);
    // A hovered edge is raised: highlight at the top-left corner, shadow at the bottom-right.
    QCOMPARE(Pixel(hovered, 0, 0), kHighlight);
    QCOMPARE(Pixel(hovered, 119, 39), kShadow);

    auto detached = MakeButton();
    detached->SetThemeHelper(nullptr);
    QVERIFY(detached->GetDrawBorder());
  }

  void ThemeState_data() {
    QTest::addColumn<bool>("is_default");
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<bool>("draw_border");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<int>("state");
    // Disabled wins over hover and press, press over hover, and the default state 5 shows only at
    // rest and, in a toolbar, only with a border.
    QTest::newRow("at rest") << false << false << false << false << false << false << 1;
    QTest::newRow("default at rest") << true << false << false << false << false << false << 5;
    QTest::newRow("default toolbar") << true << true << false << false << false << false << 1;
    QTest::newRow("default toolbar, border")
        << true << true << true << false << false << false << 5;
    QTest::newRow("hovered") << true << false << false << true << false << false << 2;
    QTest::newRow("pressed and hovered") << false << false << false << true << true << false << 3;
    QTest::newRow("disabled") << true << false << false << true << true << true << 4;
  }
  void ThemeState() {
    QFETCH(bool, is_default);
    QFETCH(bool, toolbar);
    QFETCH(bool, draw_border);
    QFETCH(bool, hovered);
    QFETCH(bool, pressed);
    QFETCH(bool, disabled);
    QFETCH(int, state);
    QCOMPARE(
        CThemedIconButton::ThemeState(is_default, toolbar, draw_border, hovered, pressed, disabled),
        state);
  }

  // With visual styles: the themed background in the button's state, the
  // parent's background first, no edge of its own.
  void ThemedButtonDrawsThroughTheLibrary() {
    auto calls = std::make_shared<ThemeCalls>();
    const ThemeHelper helper(StandInLibrary(calls));
    auto button = MakeButton();
    button->SetThemeHelper(&helper);
    // A themed helper turns the button's own border off.
    QVERIFY(!button->GetDrawBorder());

    // Each grab paints once, and each paint opens a theme, draws the parent background, draws the
    // button and closes the theme.
    QCOMPARE(Pixel(Grab(*button), 0, 0), kThemedFace);
    SendEnter(*button);
    QCOMPARE(Pixel(Grab(*button), 0, 0), kThemedFace);  // no raised edge
    button->setDown(true);
    QCOMPARE(Pixel(Grab(*button), 0, 0), kThemedFace);  // no sunken edge
    button->setDown(false);
    SendLeave(*button);
    button->setEnabled(false);
    // The image is unused; the paint only records the disabled state.
    Grab(*button);
    button->setEnabled(true);
    button->setDefault(true);
    Grab(*button);
    // Five grabs give one state each, at rest, hovered, pressed, disabled and default, and so five
    // backgrounds and five closes.
    QCOMPARE(calls->drawn_states, (std::vector<int>{1, 2, 3, 4, 5}));
    QCOMPARE(calls->parent_backgrounds, 5);
    QCOMPARE(calls->closed, 5);
    QCOMPARE(calls->opened_classes.back(), std::u16string(u"BUTTON"));

    // The toolbar look opens the "TOOLBAR" class instead of "BUTTON".
    button->SetToolbarLook(true);
    Grab(*button);
    QCOMPARE(calls->opened_classes.back(), std::u16string(u"TOOLBAR"));
    QCOMPARE(calls->drawn_states.back(), 1);  // a default toolbar button without border
  }

  // No theme for the button's class: its own background, still no edge.
  void ThemedButtonWithoutTheme() {
    auto calls = std::make_shared<ThemeCalls>();
    VisualStylesLibrary library = StandInLibrary(calls);
    // With no theme handle the button paints its own face, even hovered, without an edge, and the
    // library draws nothing.
    library.open_theme_data = [](QWidget*, std::u16string_view) { return tv::app::kNoTheme; };
    const ThemeHelper helper(library);
    auto button = MakeButton();
    button->SetThemeHelper(&helper);
    SendEnter(*button);
    const QImage image = Grab(*button);
    QCOMPARE(Pixel(image, 0, 0), kFace);
    QVERIFY(calls->drawn_states.empty());
  }
};

TV_REGISTER_QT_TEST(ThemedIconButtonTest);

#include "ThemedIconButtonTest.moc"
