#pragma once
// CToolTipTS (record type 5): the balloon through which a text field
// explains a rejected character: a title and a text (string keys when
// field 20 is set), shown at a point for a time and hidden on timer 1 or
// Hide. Drawn by the toolkit in a tool-tip window in the shared tooltip's
// look, the title bold. GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/window.h"
#include "skin/layout/packet.h"
#include "toolkit/tooltip.h"

namespace toolkit {

class IToolkitHost;

class CToolTipTS final : public platform::IWindowDelegate {
 public:
  static constexpr std::uintptr_t kTimerHide = 1;
  static constexpr int kMaxWidth = 800;
  static constexpr int kPadding = 8;

  // Reads the type 5 record. `timer` is the hide timer; null takes the
  // message layer's (timer 1 of a window of its own), none without a loop.
  CToolTipTS(IToolkitHost& host, const skin::__packet& record, ITipTimer* timer = nullptr);
  ~CToolTipTS() override;
  CToolTipTS(const CToolTipTS&) = delete;
  CToolTipTS& operator=(const CToolTipTS&) = delete;

  const std::wstring& Title() const { return title_; }
  const std::wstring& Text() const { return text_; }
  // A new text as it stands (no key lookup), shown from the next ShowAt.
  void SetText(std::wstring text) { text_ = std::move(text); }
  std::int32_t Icon() const { return icon_; }
  std::int32_t ObjectFlags() const { return flags_; }
  std::int32_t ToolFlags() const { return tool_flags_; }

  // Shows the balloon with its top-left corner at the screen point and,
  // unless `milliseconds` is -1, hides it that much later.
  void ShowAt(int milliseconds, int x, int y);
  void Hide();
  // The hide timer fired.
  void OnTimer();
  bool IsShown() const { return shown_; }
  platform::Point ShownAt() const { return at_; }
  int ShownMilliseconds() const { return shown_ms_; }
  platform::IPlatformWindow* Window() const { return window_.get(); }

  const platform::Surface* OnPaint(const platform::Rect& dirty) override;

 private:
  void Render();

  IToolkitHost& host_;
  std::unique_ptr<ITipTimer> own_timer_;
  ITipTimer* timer_ = nullptr;
  std::wstring title_;
  std::wstring text_;
  std::int32_t icon_ = 0;
  std::int32_t flags_ = 0;
  std::int32_t tool_flags_ = 0;
  std::unique_ptr<platform::IPlatformWindow> window_;
  platform::Surface surface_;
  bool shown_ = false;
  platform::Point at_;
  int shown_ms_ = 0;
};

}  // namespace toolkit
