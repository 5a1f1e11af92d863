#include "platform/qt/qt_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include "platform/qt/tests/support/qt_environment.h"
#include "platform/tests/support/window_contract.h"

namespace platform::qt {
namespace {

// Every test in the binary shares this environment.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

// Runs Qt's events until `done` or ten seconds, which a loaded machine under
// a sanitizer never needs.
void Settle(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  // There is always at least one pass, even when `done` is already true. After that it runs
  // batches of up to 20 ms, so a false `done` costs at most about 10 s.
  QApplication::processEvents();
  while (!done() && timer.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(QtWindowTest, Contract) {
  QtWindowSystem system;
  // Paints arrive later through the event loop, so checks that need them get Settle to wait.
  testing::CheckPaintsFromTheDelegatesSurface(system, Settle);
  testing::CheckGeometrySizeLimitsAndChildren(system, Settle);
  testing::CheckResizeWhileHiddenIsReported(system);
  testing::CheckWorkArea(system);
  EXPECT_FALSE(system.IsCompositionEnabled()) << "offscreen has no compositing manager";
}

// `names` and `mice` grow together, so index i of both is the same event. OnKeyPress returns true,
// so every key counts as handled.
class InputRecorder : public testing::PatternDelegate {
 public:
  void OnMouseMove(const MouseEvent& e) override { Add("move", e); }
  void OnMousePress(const MouseEvent& e) override { Add("press", e); }
  void OnMouseRelease(const MouseEvent& e) override { Add("release", e); }
  void OnMouseDoubleClick(const MouseEvent& e) override { Add("double", e); }
  void OnMouseWheel(const MouseEvent& e, int delta) override {
    Add("wheel", e);
    wheel = delta;
  }
  bool OnKeyPress(const KeyEvent& e) override {
    keys.push_back(e);
    return true;
  }
  void Add(const char* what, const MouseEvent& e) {
    names.emplace_back(what);
    mice.push_back(e);
  }
  std::vector<std::string> names;
  std::vector<MouseEvent> mice;
  std::vector<KeyEvent> keys;
  int wheel = 0;
};

TEST(QtWindowTest, InputArrivesAsDelegateCallsInClientCoordinates) {
  QtWindowSystem system;
  InputRecorder delegate;
  auto window = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowFrameless}, delegate);
  window->SetGeometry(Rect::FromSize(50, 60, 200, 100));
  window->SetVisible(true);
  Settle([&] { return window->IsVisible(); });
  QWidget* w = static_cast<QtWindow*>(window.get())->widget();

  const QPointF local(12, 34);
  // The global point is the local one moved by the window origin (50, 60): 12 + 50 = 62 and 34 +
  // 60 = 94.
  const QPointF global(62, 94);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QMouseEvent twice(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The move has no changed button but the right button held, which should show up in `buttons`
  // only.
  QMouseEvent move(QEvent::MouseMove, QPointF(13, 35), QPointF(63, 95), Qt::NoButton, Qt::RightButton,
                   Qt::ControlModifier);
  // An angle delta of -120 is one wheel notch towards the user.
  QWheelEvent wheel(local, global, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                    false);
  // sendEvent is synchronous, so the delegate has recorded every event when the loop ends.
  for (QEvent* e : std::initializer_list<QEvent*>{&press, &release, &twice, &move, &wheel}) {
    QApplication::sendEvent(w, e);
  }
  ASSERT_EQ(delegate.names, (std::vector<std::string>{"press", "release", "double", "move", "wheel"}));
  EXPECT_EQ(delegate.mice[0].pos, (Point{12, 34}));
  EXPECT_EQ(delegate.mice[0].global, (Point{62, 94}));
  EXPECT_EQ(delegate.mice[0].button, MouseButton::kLeft);
  // `button` is the one that changed and `buttons` is the held mask; on press they agree.
  EXPECT_EQ(delegate.mice[0].buttons, kLeftButton);
  EXPECT_EQ(delegate.mice[0].modifiers, kModShift);
  // On release nothing is held any more, so the mask is 0 even though `button` is left.
  EXPECT_EQ(delegate.mice[1].buttons, 0u);
  EXPECT_EQ(delegate.mice[3].buttons, kRightButton);
  EXPECT_EQ(delegate.mice[3].modifiers, kModControl);
  EXPECT_EQ(delegate.wheel, -120);

  // Keys keep their virtual-key numbers and typed text; Tab is the
  // toolkit's, not Qt's focus chain.
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
  QKeyEvent ret(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r"));
  QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("ü"));
  for (QKeyEvent* e : {&a, &tab, &f4, &ret, &umlaut}) QApplication::sendEvent(w, e);
  ASSERT_EQ(delegate.keys.size(), 5u);
  EXPECT_EQ(delegate.keys[0].key, 'A');
  EXPECT_EQ(delegate.keys[0].text, L"A");
  EXPECT_EQ(delegate.keys[0].modifiers, kModShift);
  EXPECT_EQ(delegate.keys[1].key, kKeyTab);
  // Tab reaches the delegate as a key, but its "\t" text is not passed on.
  EXPECT_EQ(delegate.keys[1].text, L"");
  EXPECT_EQ(delegate.keys[2].key, kKeyF4);
  EXPECT_EQ(delegate.keys[2].modifiers, kModAlt);
  // Keypad Enter, with Qt::KeypadModifier, maps to the same code as Return.
  EXPECT_EQ(delegate.keys[3].key, kKeyReturn);
  // A key Qt cannot name still delivers its typed text.
  EXPECT_EQ(delegate.keys[4].key, kKeyUnknown);
  EXPECT_EQ(delegate.keys[4].text, L"ü");
}

// Each case needs every `present` flag set and every `absent` flag clear; an empty `absent` checks
// nothing.
TEST(QtWindowTest, OptionsBecomeQtWindowFlags) {
  QtWindowSystem system;
  testing::PatternDelegate d;
  struct Case {
    WindowOptions options;
    Qt::WindowFlags present;
    Qt::WindowFlags absent;
  };
  const Case cases[] = {
      {{WindowKind::kTopLevel, nullptr, 0}, Qt::Window, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint},
      {{WindowKind::kTopLevel, nullptr, kWindowFrameless}, Qt::Window | Qt::FramelessWindowHint, {}},
      {{WindowKind::kTopLevel, nullptr, kWindowTopmost}, Qt::WindowStaysOnTopHint, {}},
      {{WindowKind::kTopLevel, nullptr, kWindowTool}, Qt::Tool, {}},
      {{WindowKind::kTopLevel, nullptr, kWindowNoMaximize},
       Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
       Qt::WindowMaximizeButtonHint},
      {{WindowKind::kPopup, nullptr, 0}, Qt::Popup | Qt::FramelessWindowHint, {}},
      {{WindowKind::kToolTip, nullptr, 0}, Qt::ToolTip | Qt::FramelessWindowHint, {}},
  };
  for (const Case& c : cases) {
    auto window = system.CreateWindow(c.options, d);
    const Qt::WindowFlags f = static_cast<QtWindow*>(window.get())->widget()->windowFlags();
    EXPECT_EQ(f & c.present, c.present) << static_cast<int>(c.options.kind) << " " << c.options.flags;
    EXPECT_EQ(f & c.absent, Qt::WindowFlags{}) << static_cast<int>(c.options.kind) << " " << c.options.flags;
  }

  // Default options give a top-level window. Topmost is set after showing because in Qt changing
  // window flags hides a visible widget, and that must be undone.
  auto window = system.CreateWindow({}, d);
  window->SetVisible(true);
  window->SetTopmost(true);
  QWidget* w = static_cast<QtWindow*>(window.get())->widget();
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(window->IsVisible()) << "changing flags must not leave the window hidden";
}

TEST(QtWindowTest, PopUpsCloseWhenTheApplicationLosesActivation) {
  class Recorder : public testing::PatternDelegate {
   public:
    void OnVisibilityChange(bool visible) override { shown.push_back(visible); }
    std::vector<bool> shown;
  };
  QtWindowSystem system;
  Recorder popup_delegate;
  Recorder window_delegate;
  auto window = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, 0}, window_delegate);
  // The pop-up is owned by the top-level window, which must stay open.
  auto popup = system.CreateWindow(WindowOptions{WindowKind::kPopup, window.get(), 0}, popup_delegate);
  window->SetGeometry(Rect::FromSize(10, 10, 200, 100));
  popup->SetGeometry(Rect::FromSize(20, 40, 80, 60));
  window->SetVisible(true);
  popup->SetVisible(true);
  Settle([&] { return popup->IsVisible(); });
  ASSERT_TRUE(popup->IsVisible());
  // What Qt tells when another application takes the activation.
  emit qApp->applicationStateChanged(Qt::ApplicationInactive);
  Settle([&] { return !popup->IsVisible(); });
  EXPECT_FALSE(popup->IsVisible());
  ASSERT_FALSE(popup_delegate.shown.empty());
  // The pop-up's delegate must hear of the close through its last visibility change.
  EXPECT_FALSE(popup_delegate.shown.back()) << "the pop-up's owner hears of it";
  EXPECT_TRUE(window->IsVisible()) << "only pop-ups close";
}

TEST(QtWindowTest, RoundedCornersMaskTheCornerPixelsOnly) {
  QtWindowSystem system;
  testing::PatternDelegate d;
  auto window = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowFrameless}, d);
  window->SetGeometry(Rect::FromSize(0, 0, 120, 80));
  window->SetCornerRadius(8);
  const QRegion mask = static_cast<QtWindow*>(window.get())->widget()->mask();
  // With radius 8, the corner pixels fall outside the mask while the middles of the edges stay
  // inside.
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));
  EXPECT_FALSE(mask.contains(QPoint(119, 79)));
  EXPECT_TRUE(mask.contains(QPoint(60, 0)));
  EXPECT_TRUE(mask.contains(QPoint(0, 40)));
  // A later size keeps the corners round.
  window->SetGeometry(Rect::FromSize(0, 0, 200, 100));
  // Resizing to 200 x 100 rebuilds the mask for the new bottom-right corner (199, 99).
  EXPECT_FALSE(static_cast<QtWindow*>(window.get())->widget()->mask().contains(QPoint(199, 99)));
  window->SetCornerRadius(0);
  // A radius of 0 removes the mask entirely rather than leaving a square one.
  EXPECT_TRUE(static_cast<QtWindow*>(window.get())->widget()->mask().isEmpty());
}

}  // namespace
}  // namespace platform::qt

// ---- text service -----------------------------------------------------------

#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The bounding box of every pixel that is not the background.
Rect InkBox(const Surface& s, std::uint32_t background = kWhite) {
  // The box starts inverted, with left and top at the maximum and right and bottom at 0, so the
  // first ink pixel sets all four. If no pixel is ink it stays empty and Rect{} is returned.
  Rect box{s.width(), s.height(), 0, 0};
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      // The alpha byte is forced on so only the colour is compared.
      if ((s.Pixel(x, y) | 0xFF000000u) == background) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box.IsEmpty() ? Rect{} : box;
}

Surface White(int width, int height) {
  Surface s(width, height);
  s.FillRect(Rect{0, 0, width, height}, kWhite);
  return s;
}

TEST(QtTextTest, FontCacheKeysAndTheTahomaStandIn) {
  // 8 pt is 11 px, and size 0 is treated as 8 pt.
  EXPECT_EQ(PointsToPixels(8), 11);
  EXPECT_EQ(PointsToPixels(0), 11);
  EXPECT_EQ(PointsToPixels(7), 9);
  EXPECT_EQ(PointsToPixels(9), 12);
  EXPECT_EQ(PointsToPixels(11), 15);
  EXPECT_EQ(PointsToPixels(12), 16);

  QtTextService text;
  const IFont& a = text.GetFont(L"Tahoma", 8, 0);
  EXPECT_EQ(&a, &text.GetFont(L"TAHOMA", 8, 0)) << "faces compare without regard to case";
  EXPECT_EQ(&a, &text.GetFont(L"", 0, 0)) << "an empty face and size 0 are Tahoma 8";
  EXPECT_NE(&a, &text.GetFont(L"Tahoma", 8, kFontBold));
  EXPECT_NE(&a, &text.GetFont(L"Tahoma", 9, 0));
  // Three distinct fonts: the case-changed and empty-face requests reused the Tahoma 8 entry.
  EXPECT_EQ(text.CachedFonts(), 3u);
  EXPECT_EQ(a.PixelSize(), 11);
  // scripts/setup installs fonts-wine, whose Tahoma-compatible face stands in.
  EXPECT_EQ(text.StandInFamily(), QStringLiteral("Tahoma"));
  EXPECT_EQ(text.ResolvedFamily(a), L"Tahoma");
  // Bold ink must be wider than regular for the same words.
  EXPECT_GT(text.Measure(text.GetFont(L"", 8, kFontBold), L"Room owner").width, text.Measure(a, L"Room owner").width);
}

TEST(QtTextTest, FormatFlagsPlaceTheInk) {
  QtTextService text;
  const IFont& font = text.GetFont(L"Tahoma", 9, 0);
  const Rect area{10, 5, 190, 45};
  struct Case {
    const char* what;
    unsigned format;
    std::function<void(const Rect& ink)> check;
  };
  // The measured extent is the ceiling for the ink width in every case below.
  const Size extent = text.Measure(font, L"Hello");
  const Case cases[] = {
      {"left top", kTextSingleLine, [&](const Rect& ink) {
         EXPECT_LE(ink.left, area.left + 2);
         EXPECT_LE(ink.top, area.top + 4);
       }},
      {"centre", kTextSingleLine | kTextCentre, [&](const Rect& ink) {
         // The left and right margins agree within 3 px.
         EXPECT_NEAR(ink.left - area.left, area.right - ink.right, 3);
       }},
      {"right", kTextSingleLine | kTextRight, [&](const Rect& ink) { EXPECT_GE(ink.right, area.right - 2); }},
      {"vertical centre", kTextSingleLine | kTextVCentre, [&](const Rect& ink) {
         // The ink's middle is within 3 px of the area's middle.
         EXPECT_NEAR((ink.top + ink.bottom) / 2, (area.top + area.bottom) / 2, 3);
       }},
      {"bottom", kTextSingleLine | kTextBottom, [&](const Rect& ink) { EXPECT_GE(ink.bottom, area.bottom - 5); }},
  };
  for (const Case& c : cases) {
    Surface s = White(200, 50);
    text.Draw(s, font, L"Hello", area, c.format, 0x00000000);
    const Rect ink = InkBox(s);
    ASSERT_FALSE(ink.IsEmpty()) << c.what;
    EXPECT_LE(ink.Width(), extent.width) << c.what;
    // Intersecting with the area leaves the ink unchanged only when it lies inside.
    EXPECT_EQ(ink.Intersect(area), ink) << c.what << ": drawn inside its rectangle";
    c.check(ink);
  }
}

TEST(QtTextTest, ColourClipWrapEllipsisAndPrefixes) {
  QtTextService text;
  const IFont& font = text.GetFont(L"Tahoma", 8, 0);

  // The colour is 0x00BBGGRR: pure blue ink has no red.
  Surface s = White(100, 20);
  // 0x00FF0000 is blue in this BBGGRR order, so full blue ink shows as 0xFF0000FF in the surface.
  text.Draw(s, font, L"MMMM", Rect{0, 0, 100, 20}, kTextSingleLine, 0x00FF0000);
  bool blue = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 100; ++x) blue = blue || s.Pixel(x, y) == 0xFF0000FFu;
  }
  EXPECT_TRUE(blue);

  // The surface's clip box clips too.
  s = White(100, 20);
  s.SetClipBox(Rect{0, 0, 10, 20});
  // The rectangle is 100 wide, but the clip box of 10 bounds the ink.
  text.Draw(s, font, L"MMMMMMMM", Rect{0, 0, 100, 20}, kTextSingleLine, 0);
  EXPECT_LE(InkBox(s).right, 10);

  // Word breaking makes lines; a single line never wraps.
  const std::wstring words = L"one two three four five six";
  s = White(60, 100);
  text.Draw(s, font, words, Rect{0, 0, 60, 100}, kTextWordBreak, 0);
  const Rect wrapped = InkBox(s);
  // More than two line heights tall, so the words wrapped at least twice.
  EXPECT_GT(wrapped.Height(), 2 * font.Height());
  const Size measured = text.MeasureWrapped(font, words, 60);
  EXPECT_LE(measured.width, 60);
  EXPECT_LE(wrapped.bottom, measured.height + 1) << "measuring and drawing wrap alike";
  // The drawn bottom lies within one line of the measured height, so measuring and drawing wrap
  // alike.
  EXPECT_GT(wrapped.bottom, measured.height - font.Height());
  s = White(60, 100);
  text.Draw(s, font, words, Rect{0, 0, 60, 100}, kTextSingleLine | kTextWordBreak, 0);
  // kTextSingleLine overrides kTextWordBreak, so the ink is less than one line tall.
  EXPECT_LT(InkBox(s).Height(), font.Height());

  // An end ellipsis keeps the text inside a narrow rectangle and shows that
  // it goes on; without one the text is cut.
  Surface cut = White(120, 20);
  Surface dots = White(120, 20);
  text.Draw(cut, font, L"WWWWWWWWWWWWWWWW", Rect{0, 0, 60, 20}, kTextSingleLine, 0);
  text.Draw(dots, font, L"WWWWWWWWWWWWWWWW", Rect{0, 0, 60, 20}, kTextSingleLine | kTextEndEllipsis, 0);
  EXPECT_LE(InkBox(dots).right, 60);
  // The ellipsis changes the ink, so it is not the plain cut text.
  EXPECT_NE(InkBox(dots), InkBox(cut));

  // Wrapped text with an end ellipsis: only whole lines are drawn and the
  // last that fits ends in an ellipsis; a text that fits is drawn as it is.
  const std::wstring many = L"one two three four five six seven eight nine ten";
  const int line = font.Height();
  // The half line lets the clipped draw show a cut third line, which the elided draw must leave
  // out.
  const Rect two_and_a_half{0, 0, 60, 2 * line + line / 2};
  Surface clipped = White(60, 3 * line);
  Surface elided = White(60, 3 * line);
  text.Draw(clipped, font, many, two_and_a_half, kTextWordBreak, 0);
  text.Draw(elided, font, many, two_and_a_half, kTextWordBreak | kTextEndEllipsis, 0);
  EXPECT_GT(InkBox(clipped).bottom, 2 * line) << "without an ellipsis the third line shows cut";
  EXPECT_LE(InkBox(elided).bottom, 2 * line) << "no part of a line that does not fit";
  // The first line is unchanged.
  for (int y = 0; y < line; ++y) {
    // The first line is identical with and without the ellipsis.
    for (int x = 0; x < 60; ++x) ASSERT_EQ(elided.Pixel(x, y), clipped.Pixel(x, y)) << x << "," << y;
  }
  bool second_differs = false;
  for (int y = line; y < 2 * line; ++y) {
    for (int x = 0; x < 60; ++x) second_differs = second_differs || elided.Pixel(x, y) != clipped.Pixel(x, y);
  }
  EXPECT_TRUE(second_differs) << "the last whole line shows that the text goes on";
  Surface fits_plain = White(60, 3 * line);
  Surface fits_elided = White(60, 3 * line);
  text.Draw(fits_plain, font, L"one two", Rect{0, 0, 60, 3 * line}, kTextWordBreak, 0);
  text.Draw(fits_elided, font, L"one two", Rect{0, 0, 60, 3 * line}, kTextWordBreak | kTextEndEllipsis, 0);
  // Text that fits gains no ellipsis.
  EXPECT_EQ(InkBox(fits_plain), InkBox(fits_elided));

  // "&&" is one '&' with prefixes, two without.
  Surface prefixed = White(100, 20);
  Surface plain = White(100, 20);
  Surface single = White(100, 20);
  text.Draw(prefixed, font, L"a&&b", Rect{0, 0, 100, 20}, kTextSingleLine, 0);
  text.Draw(plain, font, L"a&&b", Rect{0, 0, 100, 20}, kTextSingleLine | kTextNoPrefix, 0);
  text.Draw(single, font, L"a&b", Rect{0, 0, 100, 20}, kTextSingleLine | kTextNoPrefix, 0);
  // With prefixes on, "a&&b" draws one '&' and so matches "a&b" drawn without prefixes.
  EXPECT_EQ(InkBox(prefixed).Width(), InkBox(single).Width());
  EXPECT_GT(InkBox(plain).Width(), InkBox(single).Width());
}

}  // namespace
}  // namespace platform::qt
