#pragma once
// The shared skinned tooltip: one tooltip window for every skinned control.
// A tool is a rectangle of a window with a text; when the mouse rests over
// it for the initial delay the tip shows the text just below the pointer,
// kept inside the work area of the pointer's monitor, and hides again after
// a few seconds, when the mouse leaves the tool or a button is pressed.
// Delays run on an injected one-shot timer (the message layer's timers in
// the program, a hand-driven one in tests). GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "platform/window.h"

namespace platform {
class IFont;
}

namespace toolkit {

class IToolkitHost;

// A one-shot timer: Start (re)arms it, the owner calls the tooltip's
// OnTimer when it fires.
class ITipTimer {
 public:
  virtual ~ITipTimer() = default;
  virtual void Start(unsigned milliseconds) = 0;
  virtual void Stop() = 0;
};

class CSharedToolTipTS final : public platform::IWindowDelegate {
 public:
  static constexpr unsigned kInitialDelayMs = 500;
  static constexpr unsigned kVisibleMs = 5000;
  // Below the pointer, as the desktop places tips under its cursor.
  static constexpr int kCursorOffsetY = 20;
  static constexpr int kMaxWidth = 400;
  static constexpr int kPaddingX = 8;
  static constexpr int kPaddingY = 5;

  CSharedToolTipTS(IToolkitHost& host, ITipTimer& timer);
  // With a timer of its own on the message layer.
  CSharedToolTipTS(IToolkitHost& host, platform::MessageLoop& loop);
  ~CSharedToolTipTS() override;
  CSharedToolTipTS(const CSharedToolTipTS&) = delete;
  CSharedToolTipTS& operator=(const CSharedToolTipTS&) = delete;

  // Tools, identified by their owner (any pointer). `rect` is in the
  // window's client coordinates. Adding an owner again replaces its tool.
  void AddTool(const void* owner, platform::IPlatformWindow* window, const platform::Rect& rect,
               const std::wstring& text);
  // A tool whose text `ask` gives each time the tip is about to show; an
  // empty answer shows nothing.
  void AddAskingTool(const void* owner, platform::IPlatformWindow* window, const platform::Rect& rect,
                     std::function<std::wstring()> ask);
  void UpdateTool(const void* owner, const platform::Rect& rect, const std::wstring& text);
  // An inactive tool keeps its place but shows nothing (an empty text).
  void RemoveTool(const void* owner);
  bool HasTool(const void* owner) const;

  // Mouse input of a window with tools: moves start the delay over a tool
  // and hide the tip off it; presses and leaving the window hide it.
  void RelayMouseMove(const platform::IPlatformWindow* window, const platform::MouseEvent& event);
  void RelayMousePress(const platform::IPlatformWindow* window);
  void RelayMouseLeave(const platform::IPlatformWindow* window);

  // The timer fired: shows the pending tip, or hides the shown one.
  void OnTimer();
  void Hide();

  bool IsShown() const;
  const std::wstring& ShownText() const { return shown_text_; }
  platform::Rect ShownRect() const;
  platform::IPlatformWindow* Window() const { return window_.get(); }

  // Where a tip of `size` goes for the pointer at `cursor`: below it, moved
  // left to stay inside `work`, above the pointer when there is no room
  // below.
  static platform::Rect Place(platform::Size size, platform::Point cursor, const platform::Rect& work);

  // platform::IWindowDelegate
  const platform::Surface* OnPaint(const platform::Rect& dirty) override;

 private:
  struct Tool {
    const void* owner = nullptr;
    platform::IPlatformWindow* window = nullptr;
    platform::Rect rect;
    std::wstring text;
    std::function<std::wstring()> ask;
  };
  const Tool* ToolAt(const platform::IPlatformWindow* window, platform::Point pos) const;
  void Show();
  void Render(platform::Size size);

  IToolkitHost& host_;
  std::unique_ptr<ITipTimer> own_timer_;
  ITipTimer& timer_;
  std::vector<Tool> tools_;
  std::unique_ptr<platform::IPlatformWindow> window_;
  platform::Surface surface_;
  const platform::IFont* font_ = nullptr;
  // The tool under the pointer and where the pointer was.
  const void* pending_ = nullptr;
  platform::Point cursor_;
  const void* shown_ = nullptr;
  std::wstring shown_text_;
};

// The message layer's timers as a tip timer: a window of its own whose
// timer calls `fire` once per Start.
class MessageLoopTipTimer final : public ITipTimer, private platform::IWindowProc {
 public:
  MessageLoopTipTimer(platform::MessageLoop& loop, std::function<void()> fire);
  ~MessageLoopTipTimer() override;
  void Start(unsigned milliseconds) override;
  void Stop() override;

 private:
  std::intptr_t OnMessage(const platform::Message& message) override;

  platform::MessageLoop& loop_;
  std::function<void()> fire_;
  platform::WindowHandle window_ = 0;
};

}  // namespace toolkit
