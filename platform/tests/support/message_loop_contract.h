/*
 * Contract checks for any MessageLoop backend. Each check creates RecordingWindows on the given
 * loop, posts or sends messages, and runs the loop until a handler posts a quit; it then compares
 * what the windows recorded. RecordingWindow stores every message, and whether it arrived on the
 * GUI thread, before calling an optional callback whose result becomes the reply. The loop holds
 * raw pointers to these locals. On success, each check destroys its windows and removes its
 * filters and idle handlers before returning.
 */
#pragma once
// What every message loop backend must do, written once and run against
// each backend (headless here, Qt in platform/qt/tests/).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/message_loop.h"

namespace platform::testing {

class RecordingWindow : public IWindowProc {
 public:
  std::function<std::intptr_t(const Message&)> on_message;
  std::vector<Message> received;
  std::vector<bool> on_gui_thread;
  MessageLoop* loop = nullptr;

  std::intptr_t OnMessage(const Message& message) override {
    received.push_back(message);
    // Without `loop` set, every entry here is false.
    on_gui_thread.push_back(loop != nullptr && loop->OnGuiThread());
    // With no callback, every message is answered with 0.
    return on_message ? on_message(message) : 0;
  }
};

// Three threads each post 2000 messages. wparam is the thread index, lparam is a running number,
// and the payload holds that same number. The receiving side must keep each thread's order, but it
// may interleave the threads freely.
inline void CheckPostsFromOtherThreadsArriveInOrderOnTheGuiThread(MessageLoop& loop) {
  constexpr int kThreads = 3;
  constexpr int kEach = 2000;
  RecordingWindow window;
  window.loop = &loop;
  WindowHandle handle = loop.CreateWindow(&window);
  const MessageId id = RegisterMessageName("WM_NETWORK_MESSAGE_TREADSWITCH");
  window.on_message = [&](const Message& message) -> std::intptr_t {
    // OnMessage stores the message before calling this callback, so the count already includes the
    // current message; the 6000th one posts the quit.
    if (window.received.size() == kThreads * kEach) loop.PostQuit(5);
    return message.wparam == 0 ? 0 : 1;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto payload = std::make_shared<int>(i);
        ASSERT_TRUE(loop.PostMessage(handle, id, static_cast<std::uintptr_t>(t), i, payload));
      }
    });
  }
  // Run is called while the posters are still sending, so posting races with dispatch; the threads
  // are joined only after the loop returns.
  EXPECT_EQ(loop.Run(), 5);
  for (std::thread& thread : threads) thread.join();

  ASSERT_EQ(window.received.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<std::intptr_t> next(kThreads, 0);
  for (std::size_t i = 0; i < window.received.size(); ++i) {
    const Message& message = window.received[i];
    EXPECT_TRUE(window.on_gui_thread[i]);
    EXPECT_EQ(message.id, id);
    ASSERT_LT(message.wparam, static_cast<std::uintptr_t>(kThreads));
    // next[t] holds the lparam expected from thread t. For example, the first message from thread
    // 2 must carry 0 and its next one 1.
    EXPECT_EQ(message.lparam, next[message.wparam]++) << "thread " << message.wparam << " out of order";
    EXPECT_EQ(*std::static_pointer_cast<int>(message.payload), message.lparam);
  }
  loop.DestroyWindow(handle);
}

// Each call appends `name` to the shared order list and returns the fixed `handles` flag; true
// stops the message there.
class CountingFilter : public IMessageFilter {
 public:
  CountingFilter(std::vector<int>& order, int name, bool handles) : order_(order), name_(name), handles_(handles) {}
  bool PreTranslateMessage(Message&) override {
    order_.push_back(name_);
    return handles_;
  }

 private:
  std::vector<int>& order_;
  int name_;
  bool handles_;
};

// Filters are added in the order older, removed, newer, and then `removed` is taken out again.
inline void CheckHookThenFiltersNewestFirstThenWindow(MessageLoop& loop) {
  RecordingWindow window;
  WindowHandle handle = loop.CreateWindow(&window);
  std::vector<int> order;
  CountingFilter older(order, 1, true);
  CountingFilter newer(order, 2, false);
  CountingFilter removed(order, 3, true);
  loop.AddMessageFilter(&older);
  loop.AddMessageFilter(&removed);
  loop.AddMessageFilter(&newer);
  loop.RemoveMessageFilter(&removed);

  // The hook (as the engine installs it in modal loops) sees keyboard
  // messages first; here it turns them into null messages.
  std::vector<MessageId> hooked;
  loop.SetThreadMessageHook([&](Message& message) {
    hooked.push_back(message.id);
    // Only key messages are turned into null messages; 3026 passes through unchanged. Both
    // messages still go through the filters.
    if (message.id >= kMsgKeyFirst && message.id <= kMsgKeyLast) message.id = kMsgNull;
  });
  loop.PostMessage(handle, kMsgKeyFirst, 'H');
  loop.PostMessage(handle, 3026, 515);
  loop.PostQuit(0);
  loop.Run();
  EXPECT_EQ(hooked, (std::vector<MessageId>{kMsgKeyFirst, 3026}));
  // For each of the two messages, newer (2) runs and passes it on, then older (1) handles it.
  EXPECT_EQ(order, (std::vector<int>{2, 1, 2, 1})) << "newest first, the removed one never";
  EXPECT_TRUE(window.received.empty()) << "the older filter handled both";

  // Second round: the hook is cleared with an empty function and older is removed. Newer now
  // passes the message on to the window.
  loop.SetThreadMessageHook({});
  EXPECT_FALSE(loop.HasThreadMessageHook());
  loop.RemoveMessageFilter(&older);
  order.clear();
  loop.PostMessage(handle, 3026, 515);
  loop.PostQuit(0);
  loop.Run();
  EXPECT_EQ(order, (std::vector<int>{2}));
  ASSERT_EQ(window.received.size(), 1u);
  EXPECT_EQ(window.received[0].wparam, 515u);
  loop.RemoveMessageFilter(&newer);
  loop.DestroyWindow(handle);
}

// Timer 7 fires every 1 ms until its third tick. The doomed window gets a timer and a posted
// message, and is then destroyed before the loop runs.
inline void CheckTimersByIdAndDestroyedWindows(MessageLoop& loop) {
  RecordingWindow engine;
  RecordingWindow doomed;
  WindowHandle engine_handle = loop.CreateWindow(&engine);
  WindowHandle doomed_handle = loop.CreateWindow(&doomed);
  int ticks_of_7 = 0;
  engine.on_message = [&](const Message& message) -> std::intptr_t {
    if (message.id == kMsgTimer && message.wparam == 7 && ++ticks_of_7 == 3) {
      // The first kill of id 7 succeeds; a second kill of the same id finds nothing and returns
      // false.
      EXPECT_TRUE(loop.KillTimer(engine_handle, 7));
      EXPECT_FALSE(loop.KillTimer(engine_handle, 7));
      loop.PostQuit(0);
    }
    return 0;
  };
  ASSERT_TRUE(loop.SetTimer(engine_handle, 7, 1));
  ASSERT_TRUE(loop.SetTimer(doomed_handle, 8, 1));

  std::weak_ptr<int> dropped;
  {
    auto payload = std::make_shared<int>(1);
    dropped = payload;
    loop.PostMessage(doomed_handle, 1525, 0, 0, payload);
  }
  // DestroyWindow delivers kMsgDestroy at once, without Run, as the size check below requires.
  loop.DestroyWindow(doomed_handle);
  EXPECT_FALSE(loop.IsWindow(doomed_handle));
  EXPECT_FALSE(loop.SetTimer(doomed_handle, 9, 1));
  ASSERT_EQ(doomed.received.size(), 1u);
  EXPECT_EQ(doomed.received[0].id, kMsgDestroy);

  loop.Run();
  EXPECT_EQ(ticks_of_7, 3);
  EXPECT_EQ(doomed.received.size(), 1u) << "no timer or message reaches a destroyed window";
  // The local shared_ptr went out of scope earlier, so the loop's queued copy was the last owner.
  EXPECT_TRUE(dropped.expired()) << "a dropped message releases its payload";
  // A wparam of 8 here would mean the doomed window's timer had been routed to the engine window.
  for (const Message& message : engine.received) EXPECT_EQ(message.wparam, 7u);
  loop.DestroyWindow(engine_handle);
}

// Counts its runs and posts quit code 9 each time it runs.
class QuittingIdleHandler : public IIdleHandler {
 public:
  explicit QuittingIdleHandler(MessageLoop& loop) : loop_(loop) {}
  void OnIdle() override {
    ++runs;
    loop_.PostQuit(9);
  }
  int runs = 0;

 private:
  MessageLoop& loop_;
};

inline void CheckIdleHandlersRunWhenTheQueueIsEmpty(MessageLoop& loop) {
  RecordingWindow window;
  WindowHandle handle = loop.CreateWindow(&window);
  QuittingIdleHandler idle(loop);
  loop.AddIdleHandler(&idle);
  // The quit comes only from the idle handler, so all 50 messages must be dispatched before idle
  // runs.
  for (int i = 0; i < 50; ++i) loop.PostMessage(handle, 1626, static_cast<std::uintptr_t>(i));
  EXPECT_EQ(loop.Run(), 9);
  EXPECT_EQ(window.received.size(), 50u) << "idle comes after the queued messages";
  EXPECT_GE(idle.runs, 1);
  loop.RemoveIdleHandler(&idle);
  loop.DestroyWindow(handle);
}

// SendMessage returns the handler's reply without Run. A handle the loop did not create, or one
// already destroyed, gives 0.
inline void CheckSendCallsTheHandlerAtOnce(MessageLoop& loop) {
  RecordingWindow window;
  window.on_message = [](const Message& message) -> std::intptr_t { return message.id == 3029 ? 1 : 0; };
  WindowHandle handle = loop.CreateWindow(&window);
  EXPECT_EQ(loop.SendMessage(handle, 3029), 1);
  EXPECT_EQ(window.received.size(), 1u);
  EXPECT_EQ(loop.SendMessage(handle + 1000, 3029), 0);
  loop.DestroyWindow(handle);
  EXPECT_EQ(loop.SendMessage(handle, 3029), 0);
}

}  // namespace platform::testing
