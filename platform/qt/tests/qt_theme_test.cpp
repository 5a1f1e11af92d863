// The theme painters, plain and on Qt's style: each state of each part
// draws something of its own, inside its rectangle and the clip box.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QApplication>

#include "platform/qt/qt_theme.h"
#include "platform/qt/tests/support/qt_environment.h"
#include "platform/theme.h"

namespace platform {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new qt::QtTestEnvironment);

constexpr std::uint32_t kGround = 0xFF102030u;  // a colour no theme draws

Surface Draw(const IThemePainter& painter, ThemePart part, unsigned state, const Rect& clip = Rect{}) {
  Surface s(80, 40);
  s.FillRect(Rect{0, 0, 80, 40}, kGround);
  if (!clip.IsEmpty()) s.SetClipBox(clip);
  painter.DrawBackground(s, part, Rect::FromSize(10, 8, 60, 24), state);
  return s;
}

bool Same(const Surface& a, const Surface& b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if ((a.Pixel(x, y) | 0xFF000000u) != (b.Pixel(x, y) | 0xFF000000u)) return false;
    }
  }
  return true;
}

// Pixels that are not the ground, and whether any lies outside `inside`.
int Drawn(const Surface& s, const Rect& inside, bool& outside) {
  int n = 0;
  outside = false;
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) {
      if ((s.Pixel(x, y) | 0xFF000000u) == kGround) continue;
      ++n;
      if (!inside.Contains(x, y)) outside = true;
    }
  }
  return n;
}

struct Painter {
  const char* name;
  std::unique_ptr<IThemePainter> painter;
  bool hot_differs;  // styles may draw hover like normal
};

TEST(ThemePainterTest, EveryPartAndStateDrawsItsOwnLookInsideItsRectangle) {
  Painter painters[] = {{"plain", std::make_unique<PlainThemePainter>(), true},
                        {"qt", std::make_unique<qt::QtThemePainter>(), false}};
  struct Case {
    ThemePart part;
    unsigned a;
    unsigned b;
    bool needs_hot;
  };
  const Case cases[] = {
      {ThemePart::kPushButton, kThemeNormal, kThemePressed, false},
      {ThemePart::kPushButton, kThemeNormal, kThemeDisabled, false},
      {ThemePart::kPushButton, kThemeNormal, kThemeHot, true},
      {ThemePart::kPushButton, kThemeNormal, kThemeDefault, true},
      {ThemePart::kCheckBox, kThemeNormal, kThemeChecked, false},
      {ThemePart::kCheckBox, kThemeChecked, kThemeChecked | kThemeDisabled, false},
      {ThemePart::kRadioButton, kThemeNormal, kThemeChecked, false},
      {ThemePart::kRadioButton, kThemeChecked, kThemeChecked | kThemeDisabled, false},
  };
  // A style may draw a focus frame or shadow a pixel or two outside.
  const Rect inside = Rect::FromSize(10 - 3, 8 - 3, 60 + 6, 24 + 6);
  for (const Painter& p : painters) {
    for (const Case& c : cases) {
      if (c.needs_hot && !p.hot_differs) continue;
      SCOPED_TRACE(std::string(p.name) + " part " + std::to_string(static_cast<int>(c.part)) + " states " +
                   std::to_string(c.a) + "/" + std::to_string(c.b));
      const Surface a = Draw(*p.painter, c.part, c.a);
      const Surface b = Draw(*p.painter, c.part, c.b);
      bool outside = false;
      EXPECT_GT(Drawn(a, inside, outside), 20);
      EXPECT_FALSE(outside);
      EXPECT_FALSE(Same(a, b)) << "the two states look alike";
    }
    SCOPED_TRACE(p.name);
    // Indicators: a box of the painter's size, drawn at the left.
    const Size box = p.painter->IndicatorSize(ThemePart::kCheckBox);
    EXPECT_GT(box.width, 8);
    EXPECT_EQ(p.painter->IndicatorSize(ThemePart::kPushButton), Size{});
    bool outside = false;
    EXPECT_GT(Drawn(Draw(*p.painter, ThemePart::kCheckBox, kThemeChecked), Rect::FromSize(7, 5, box.width + 6, 30),
                    outside), 10);
    EXPECT_FALSE(outside) << "the box sits at the rectangle's left";
    EXPECT_GT(Drawn(Draw(*p.painter, ThemePart::kGroupBox, kThemeNormal), inside, outside), 20);
    // The clip box holds.
    const Surface clipped = Draw(*p.painter, ThemePart::kPushButton, kThemePressed, Rect{0, 0, 30, 40});
    EXPECT_EQ(Drawn(clipped, Rect{0, 0, 30, 40}, outside) > 0, true);
    EXPECT_FALSE(outside);
  }
}

}  // namespace
}  // namespace platform
