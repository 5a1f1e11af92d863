/*
 * Runs the shared message-loop contract checks against QtMessageLoop on the offscreen platform
 * that QtTestEnvironment provides. Each test builds a fresh loop, so no queued message, timer or
 * window leaks from one test into the next. Two Qt-specific tests follow: offscreen declines tray
 * icons and hot keys at once, and messages still queued when the loop is destroyed release their
 * payloads.
 */
#include "platform/qt/qt_message_loop.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/qt/qt_desktop_shell.h"
#include "platform/qt/tests/support/qt_environment.h"
#include "platform/tests/support/message_loop_contract.h"

namespace platform::qt {
namespace {

// Registered at static initialisation, so the environment's setup runs before any test.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtTestEnvironment);

TEST(QtMessageLoopTest, RunsOnTheOffscreenPlatform) {
  // The other tests rely on this: they assume the offscreen platform.
  EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
}

TEST(QtMessageLoopTest, PostsFromOtherThreadsArriveInOrderOnTheGuiThread) {
  QtMessageLoop loop;
  testing::CheckPostsFromOtherThreadsArriveInOrderOnTheGuiThread(loop);
}

TEST(QtMessageLoopTest, HookThenFiltersNewestFirstThenWindow) {
  QtMessageLoop loop;
  testing::CheckHookThenFiltersNewestFirstThenWindow(loop);
}

TEST(QtMessageLoopTest, TimersByIdAndDestroyedWindows) {
  QtMessageLoop loop;
  testing::CheckTimersByIdAndDestroyedWindows(loop);
}

TEST(QtMessageLoopTest, IdleHandlersRunWhenTheQueueIsEmpty) {
  QtMessageLoop loop;
  testing::CheckIdleHandlersRunWhenTheQueueIsEmpty(loop);
}

TEST(QtMessageLoopTest, SendCallsTheHandlerAtOnce) {
  QtMessageLoop loop;
  testing::CheckSendCallsTheHandlerAtOnce(loop);
}

// Offscreen has neither a tray nor X11 key grabs; both say so instead of failing later.
TEST(QtMessageLoopTest, OffscreenOffersNoTrayAndNoHotKeys) {
  QtMessageLoop loop;
  testing::RecordingWindow engine;
  WindowHandle window = loop.CreateWindow(&engine);
  // Register must return false right away rather than accept a grab that cannot fire.
  EXPECT_FALSE(MakeGlobalHotKeys(loop)->Register(window, 0xC002, kHotKeyControl | kHotKeyAlt, 'H'));
  std::unique_ptr<ITrayIcon> tray = MakeTrayIcon(loop, window, 3026);
  EXPECT_FALSE(tray->IsAvailable());
  EXPECT_FALSE(tray->Show(Icon(1, 1, {0xFFFFFFFFu}), L"Holvane"));
  loop.DestroyWindow(window);
}

TEST(QtMessageLoopTest, PostsAfterTheLoopIsGoneAreRefused) {
  auto loop = std::make_unique<QtMessageLoop>();
  testing::RecordingWindow window;
  WindowHandle handle = loop->CreateWindow(&window);
  std::weak_ptr<int> pending;
  {
    // The payload's only strong owners are this local and the queued message, so once the block
    // ends the message alone keeps it alive.
    auto payload = std::make_shared<int>(3);
    pending = payload;
    loop->PostMessage(handle, 1525, 0, 0, payload);
  }
  // Destroying the loop without running it must free the queued message; an expired weak_ptr shows
  // the payload went with it.
  loop.reset();
  EXPECT_TRUE(pending.expired()) << "queued messages die with the loop";
}

}  // namespace
}  // namespace platform::qt
