#pragma once
// What every window backend must do, written once and run against each
// backend (headless here, Qt in platform/qt/tests/). `settle` lets the
// backend's events run until `done` holds or a generous deadline passes.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "platform/window.h"

namespace platform::testing {

using Settle = std::function<void(const std::function<bool()>& done)>;

// A delegate whose surface is a pattern: every pixel encodes (x, y).
class PatternDelegate : public IWindowDelegate {
 public:
  explicit PatternDelegate(int width = 320, int height = 200) : surface(width, height) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) surface.SetPixel(x, y, Encode(x, y));
    }
  }
  static std::uint32_t Encode(int x, int y) {
    return 0xFF000000u | (static_cast<std::uint32_t>(x & 0xFF) << 16) | (static_cast<std::uint32_t>(y & 0xFF) << 8) |
           static_cast<std::uint32_t>(((x >> 8) << 4) | (y >> 8));
  }

  const Surface* OnPaint(const Rect& dirty) override {
    paints.push_back(dirty);
    return &surface;
  }
  void OnResize(Size size) override { sizes.push_back(size); }
  void OnVisibilityChange(bool visible) override { visibility.push_back(visible); }

  Surface surface;
  std::vector<Rect> paints;
  std::vector<Size> sizes;
  std::vector<bool> visibility;
};

inline void CheckPaintsFromTheDelegatesSurface(IWindowSystem& system, const Settle& settle) {
  PatternDelegate delegate;
  auto window = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowFrameless}, delegate);
  EXPECT_FALSE(window->IsVisible()) << "windows start hidden";
  window->SetGeometry(Rect::FromSize(40, 30, 200, 120));
  window->SetVisible(true);
  settle([&] { return window->IsVisible(); });
  window->Update();
  const Surface shown = window->Grab();
  ASSERT_EQ(shown.width(), 200);
  ASSERT_EQ(shown.height(), 120);
  for (const Point p : {Point{0, 0}, Point{199, 0}, Point{17, 93}, Point{199, 119}}) {
    EXPECT_EQ(shown.Pixel(p.x, p.y), PatternDelegate::Encode(p.x, p.y)) << p.x << "," << p.y;
  }

  // Only the invalidated part is asked for.
  delegate.paints.clear();
  window->Invalidate(Rect{10, 20, 30, 25});
  window->Update();
  ASSERT_FALSE(delegate.paints.empty());
  EXPECT_EQ(delegate.paints.back(), (Rect{10, 20, 30, 25}));
}

inline void CheckGeometrySizeLimitsAndChildren(IWindowSystem& system, const Settle& settle) {
  PatternDelegate top_delegate;
  PatternDelegate child_delegate;
  auto top = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowFrameless}, top_delegate);
  top->SetGeometry(Rect::FromSize(100, 80, 300, 200));
  top->SetVisible(true);
  settle([&] { return top->IsVisible(); });
  EXPECT_EQ(top->Geometry(), Rect::FromSize(100, 80, 300, 200));
  ASSERT_FALSE(top_delegate.sizes.empty());
  EXPECT_EQ(top_delegate.sizes.back(), (Size{300, 200}));

  // Limits clamp later sizes; a zero maximum component is no limit.
  top->SetMinimumSize(Size{150, 100});
  top->SetMaximumSize(Size{400, 0});
  EXPECT_EQ(top->MinimumSize(), (Size{150, 100}));
  EXPECT_EQ(top->MaximumSize(), (Size{400, 0}));
  top->SetGeometry(Rect::FromSize(100, 80, 50, 50));
  EXPECT_EQ(top->Geometry().Width(), 150);
  EXPECT_EQ(top->Geometry().Height(), 100);
  top->SetGeometry(Rect::FromSize(100, 80, 900, 700));
  EXPECT_EQ(top->Geometry().Width(), 400);
  EXPECT_EQ(top->Geometry().Height(), 700);

  // Child windows live in their parent's client coordinates.
  auto child = system.CreateWindow(WindowOptions{WindowKind::kChild, top.get(), 0}, child_delegate);
  child->SetGeometry(Rect::FromSize(10, 20, 50, 40));
  child->SetVisible(true);
  EXPECT_EQ(child->Geometry(), Rect::FromSize(10, 20, 50, 40));
  EXPECT_EQ(child->MapToGlobal(Point{1, 2}), (Point{100 + 10 + 1, 80 + 20 + 2}));
  EXPECT_EQ(child->FrameMargins(), Rect{});

  child->SetEnabled(false);
  EXPECT_FALSE(child->IsEnabled());
  child->SetEnabled(true);
  EXPECT_TRUE(child->IsEnabled());

  top->SetTitle(L"Zoë — room");
  EXPECT_EQ(top->Title(), L"Zoë — room");

  top->SetVisible(false);
  settle([&] { return !top->IsVisible(); });
  EXPECT_FALSE(top->IsVisible());
  ASSERT_FALSE(top_delegate.visibility.empty());
  EXPECT_FALSE(top_delegate.visibility.back());
}

// A hidden window is told of its new size at once, so that its owner can
// lay it out and render it before it is ever shown.
inline void CheckResizeWhileHiddenIsReported(IWindowSystem& system) {
  PatternDelegate delegate;
  auto window = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowFrameless}, delegate);
  window->SetGeometry(Rect::FromSize(10, 10, 120, 90));
  ASSERT_FALSE(delegate.sizes.empty());
  EXPECT_EQ(delegate.sizes.back(), (Size{120, 90}));
  const std::size_t reported = delegate.sizes.size();
  window->SetGeometry(Rect::FromSize(30, 40, 120, 90));
  EXPECT_EQ(delegate.sizes.size(), reported) << "a move alone is no resize";
  PatternDelegate child_delegate;
  auto child = system.CreateWindow(WindowOptions{WindowKind::kChild, window.get(), 0}, child_delegate);
  child->SetGeometry(Rect::FromSize(1, 2, 30, 20));
  ASSERT_FALSE(child_delegate.sizes.empty());
  EXPECT_EQ(child_delegate.sizes.back(), (Size{30, 20}));
}

inline void CheckWorkArea(IWindowSystem& system) {
  const Rect work = system.WorkArea(nullptr);
  EXPECT_FALSE(work.IsEmpty());
  EXPECT_EQ(system.WorkAreaAt(Point{work.left + 1, work.top + 1}), work);
}

}  // namespace platform::testing
