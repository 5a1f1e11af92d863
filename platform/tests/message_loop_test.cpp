/*
 * Registered message names are expected to get numbers at or above kMsgFirstRegistered, the same
 * number from any thread and different numbers for different names. Each HeadlessMessageLoop case
 * then runs one shared contract check from the support header on a fresh loop, so any other loop
 * can be held to the same checks.
 */
#include "platform/headless_message_loop.h"

#include <gtest/gtest.h>

#include "platform/tests/support/message_loop_contract.h"

namespace platform {
namespace {

TEST(RegisteredMessageTest, NamesMapToStableDistinctNumbersInTheRegisteredRange) {
  MessageId a = RegisterMessageName("WM_NETWORK_MESSAGE_TREADSWITCH");
  MessageId b = RegisterMessageName("holvane-test-other");
  EXPECT_GE(a, kMsgFirstRegistered);
  EXPECT_GE(b, kMsgFirstRegistered);
  EXPECT_NE(a, b);
  std::atomic<MessageId> from_thread{0};
  // Registering the same name on another thread must give back the first number, so the mapping is
  // shared across threads and not kept per thread.
  std::thread([&] { from_thread = RegisterMessageName("WM_NETWORK_MESSAGE_TREADSWITCH"); }).join();
  EXPECT_EQ(from_thread.load(), a);
  // An empty name is refused with 0.
  EXPECT_EQ(RegisterMessageName(""), 0u);
}

TEST(HeadlessMessageLoopTest, PostsFromOtherThreadsArriveInOrderOnTheGuiThread) {
  HeadlessMessageLoop loop;
  testing::CheckPostsFromOtherThreadsArriveInOrderOnTheGuiThread(loop);
}

TEST(HeadlessMessageLoopTest, HookThenFiltersNewestFirstThenWindow) {
  HeadlessMessageLoop loop;
  testing::CheckHookThenFiltersNewestFirstThenWindow(loop);
}

TEST(HeadlessMessageLoopTest, TimersByIdAndDestroyedWindows) {
  HeadlessMessageLoop loop;
  testing::CheckTimersByIdAndDestroyedWindows(loop);
}

TEST(HeadlessMessageLoopTest, IdleHandlersRunWhenTheQueueIsEmpty) {
  HeadlessMessageLoop loop;
  testing::CheckIdleHandlersRunWhenTheQueueIsEmpty(loop);
}

TEST(HeadlessMessageLoopTest, SendCallsTheHandlerAtOnce) {
  HeadlessMessageLoop loop;
  testing::CheckSendCallsTheHandlerAtOnce(loop);
}

}  // namespace
}  // namespace platform
