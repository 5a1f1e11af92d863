#pragma once
// The window and message layer: window handles with a handler each (their
// "window procedure"), numbered messages posted from any thread or sent on
// the GUI thread, timers by id, message filters, idle handlers and a hook
// that sees every retrieved message first. Message numbers keep the values
// the program has always used (WM_TIMER, WM_COMMAND, 3026, registered
// names from 0xC000 up). Painting and input do not come this way; they reach
// windows as virtual calls of the toolkit.
//
// Backends: HeadlessMessageLoop (platform/headless_message_loop.h, no
// display, for tests and tools) and the Qt loop in platform/qt/.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

using WindowHandle = std::uint32_t;  // 0 is no window
using MessageId = std::uint32_t;

// Numbers of the messages the layer itself produces or knows.
inline constexpr MessageId kMsgNull = 0x0000;
inline constexpr MessageId kMsgDestroy = 0x0002;
// The desktop session is ending (sent by the backend's session hook).
inline constexpr MessageId kMsgQueryEndSession = 0x0011;
inline constexpr MessageId kMsgKeyFirst = 0x0100;
inline constexpr MessageId kMsgKeyLast = 0x0108;
inline constexpr MessageId kMsgCommand = 0x0111;
inline constexpr MessageId kMsgTimer = 0x0113;  // wparam = timer id
inline constexpr MessageId kMsgFirstRegistered = 0xC000;
inline constexpr MessageId kMsgLastRegistered = 0xFFFF;

struct Message {
  WindowHandle window = 0;
  MessageId id = kMsgNull;
  std::uintptr_t wparam = 0;
  std::intptr_t lparam = 0;
  // A posted record travels here; it is released with the message, also
  // when the target window is gone and the message is dropped.
  std::shared_ptr<void> payload;
};

// Any thread. The same name gives the same number for the life of the
// process; 0 when the registered range is used up or the name is empty.
MessageId RegisterMessageName(std::string_view name);

class IWindowProc {
 public:
  virtual ~IWindowProc() = default;
  // GUI thread. Returns the message's result.
  virtual std::intptr_t OnMessage(const Message& message) = 0;
};

class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  // True when the filter handled the message, which then goes no further.
  virtual bool PreTranslateMessage(Message& message) = 0;
};

class IIdleHandler {
 public:
  virtual ~IIdleHandler() = default;
  // Runs when the queue has run empty.
  virtual void OnIdle() = 0;
};

class MessageLoop {
 public:
  // The constructing thread is the GUI thread.
  MessageLoop();
  virtual ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  bool OnGuiThread() const { return std::this_thread::get_id() == gui_thread_; }

  // GUI thread. Handles start at 1 and are never reused in a process run.
  WindowHandle CreateWindow(IWindowProc* proc);
  // Delivers kMsgDestroy, then forgets the window and its timers; messages
  // still queued for it are dropped.
  void DestroyWindow(WindowHandle window);
  bool IsWindow(WindowHandle window) const;

  // GUI thread. Calls the window's handler now; 0 for an unknown window.
  std::intptr_t SendMessage(WindowHandle window, MessageId id, std::uintptr_t wparam = 0, std::intptr_t lparam = 0);

  // Any thread. Queues the message; messages from one thread arrive in the
  // order they were posted. False when the loop is shutting down.
  virtual bool PostMessage(Message message) = 0;
  bool PostMessage(WindowHandle window, MessageId id, std::uintptr_t wparam = 0, std::intptr_t lparam = 0,
                   std::shared_ptr<void> payload = nullptr);

  // GUI thread. (Re)starts the timer `id` of the window: kMsgTimer with
  // wparam = id every `interval_ms` (at least 1).
  virtual bool SetTimer(WindowHandle window, std::uintptr_t id, unsigned interval_ms) = 0;
  virtual bool KillTimer(WindowHandle window, std::uintptr_t id) = 0;

  // GUI thread. Filters are asked newest first.
  void AddMessageFilter(IMessageFilter* filter);
  void RemoveMessageFilter(IMessageFilter* filter);
  void AddIdleHandler(IIdleHandler* handler);
  void RemoveIdleHandler(IIdleHandler* handler);

  // GUI thread. While set, the hook sees every retrieved message before the
  // filters; it may rewrite it (e.g. to kMsgNull). The engine sets it during
  // modal loops. An empty function removes it.
  using MessageHook = std::function<void(Message&)>;
  void SetThreadMessageHook(MessageHook hook);
  bool HasThreadMessageHook() const { return static_cast<bool>(hook_); }

  // GUI thread. Offers a message to the registered filters, newest first;
  // true when one handled it. The engine's hook calls this.
  bool RunMessageFilters(Message& message);

  // GUI thread. Runs until PostQuit; returns its code.
  virtual int Run() = 0;
  // Any thread. Ends Run after the messages posted before it.
  virtual void PostQuit(int code) = 0;

  // GUI thread. What happens to every retrieved message: hook, filters
  // (newest first), then the window's handler. Backends call it; input code
  // can feed keyboard messages through it too.
  void DispatchRetrieved(Message message);

 protected:
  void RunIdleHandlers();
  virtual void OnWindowDestroyed(WindowHandle window) = 0;

 private:
  std::thread::id gui_thread_;
  std::unordered_map<WindowHandle, IWindowProc*> windows_;
  WindowHandle next_handle_ = 1;
  std::vector<IMessageFilter*> filters_;
  std::vector<IIdleHandler*> idle_handlers_;
  MessageHook hook_;
  int walking_ = 0;  // lists are compacted only when no walk is under way
};

}  // namespace platform
