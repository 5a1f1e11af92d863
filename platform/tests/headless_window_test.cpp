/*
 * Runs the shared window contract checks against the headless backend. It then tests headless
 * rules directly: single focus, activation and mouse capture, how hiding ends them, and stacking
 * order. Topmost windows stay above the others, and child windows are stacked apart from top-level
 * ones.
 */
#include "platform/headless_window.h"

#include <gtest/gtest.h>

#include "support/window_contract.h"

namespace platform {
namespace {

// Ignores the predicate it is given, so the contract checks go on without waiting.
const testing::Settle kNoWait = [](const std::function<bool()>&) {};

TEST(HeadlessWindowTest, Contract) {
  HeadlessWindowSystem system;
  testing::CheckPaintsFromTheDelegatesSurface(system, kNoWait);
  testing::CheckGeometrySizeLimitsAndChildren(system, kNoWait);
  testing::CheckResizeWhileHiddenIsReported(system);
  testing::CheckWorkArea(system);
  // With no window given, the headless work area is 1280 x 760.
  EXPECT_EQ(system.WorkArea(nullptr), (Rect{0, 0, 1280, 760}));
}

// Logs focus and activation callbacks in the order they arrive.
class Recorder : public testing::PatternDelegate {
 public:
  void OnFocusChange(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
  void OnActivationChange(bool active) override { events.push_back(active ? "active" : "inactive"); }
  std::vector<std::string> events;
};

TEST(HeadlessWindowTest, FocusActivationAndCaptureAreSingleAndFollowVisibility) {
  HeadlessWindowSystem system;
  Recorder a_delegate, b_delegate;
  auto a = system.CreateWindow({}, a_delegate);
  auto b = system.CreateWindow({}, b_delegate);
  a->SetVisible(true);
  b->SetVisible(true);
  a->Activate();
  a->SetFocus();
  b->Activate();
  // No "blur" is expected, so activating b delivers only a deactivation to a.
  EXPECT_EQ(a_delegate.events, (std::vector<std::string>{"active", "focus", "inactive"}));
  EXPECT_TRUE(b->IsActive());
  EXPECT_FALSE(a->IsActive());

  b->SetMouseCapture(true);
  EXPECT_TRUE(b->HasMouseCapture());
  a->SetMouseCapture(true);
  // Capture is single: a taking it takes it from b.
  EXPECT_FALSE(b->HasMouseCapture());
  // Hiding gives up activation and capture.
  a->SetVisible(false);
  EXPECT_FALSE(a->HasMouseCapture());
  EXPECT_FALSE(a->HasFocus());
  b->SetVisible(false);
  // With both windows hidden, none is active.
  EXPECT_EQ(system.ActiveWindow(), nullptr);

  // Hidden or disabled windows take no focus.
  b->SetFocus();
  // b is hidden here, so the focus request is refused.
  EXPECT_FALSE(b->HasFocus());
}

TEST(HeadlessWindowTest, StackingOrderKeepsTopmostWindowsAboveAndChildrenApart) {
  HeadlessWindowSystem system;
  testing::PatternDelegate d;
  auto a = system.CreateWindow({}, d);
  auto topmost = system.CreateWindow(WindowOptions{WindowKind::kTopLevel, nullptr, kWindowTopmost}, d);
  auto b = system.CreateWindow({}, d);
  auto c1 = system.CreateWindow(WindowOptions{WindowKind::kChild, a.get(), 0}, d);
  auto c2 = system.CreateWindow(WindowOptions{WindowKind::kChild, a.get(), 0}, d);
  auto c3 = system.CreateWindow(WindowOptions{WindowKind::kChild, a.get(), 0}, d);
  using V = std::vector<HeadlessWindow*>;
  auto h = [](const std::unique_ptr<IPlatformWindow>& w) { return static_cast<HeadlessWindow*>(w.get()); };
  // Top-level order runs bottom to top. The topmost window is last though created second, and
  // children are not listed.
  EXPECT_EQ(system.StackingOrder(nullptr), (V{h(a), h(b), h(topmost)}));
  a->Raise();
  // Raise lifts a above b but still below the topmost window.
  EXPECT_EQ(system.StackingOrder(nullptr), (V{h(b), h(a), h(topmost)}));
  c3->StackUnder(*c1);
  // StackUnder puts c3 directly below c1.
  EXPECT_EQ(system.StackingOrder(a.get()), (V{h(c3), h(c1), h(c2)}));
  c3->Raise();
  c1->Lower();
  // Raise puts c3 on top (c1, c2, c3). Lowering c1, already lowest, leaves the order unchanged.
  EXPECT_EQ(system.StackingOrder(a.get()), (V{h(c1), h(c2), h(c3)}));
}

}  // namespace
}  // namespace platform
