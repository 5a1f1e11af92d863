#pragma once
// CButtonTS (type 6): the skinned button, drawn by the toolkit on its own
// window: push buttons, check boxes, radio buttons and frame-kind buttons,
// with a normal and a checked set of caption, tooltip key and five picture
// lists, hover, pressed and focus looks, auto-repeat and the notifications
// its parent window gets. CRadioGroupTS (type 43) keeps one radio button of
// its children checked. GUI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "toolkit/auto_repeat.h"
#include "toolkit/container.h"
#include "toolkit/control_look.h"
#include "toolkit/value.h"
#include "toolkit/dialog.h"
#include "toolkit/menu.h"
#include "toolkit/tooltip.h"
#include "toolkit/window_object.h"

namespace toolkit {

class PictureLayer;

class CButtonTS : public CObjectWndTS,
                  public IDialogControl,
                  public IObjectValueTS,
                  public IControlLookTS,
                  private platform::IWindowProc {
 public:
  enum class Kind { kPush, kCheck, kRadio, kFrame };

  // Button flags above the common object flags.
  static constexpr std::int32_t kFlagTheme = 0x100;
  static constexpr std::int32_t kFlagCheckBox = 0x200;
  static constexpr std::int32_t kFlagRadio = 0x400;
  static constexpr std::int32_t kFlagFrame = 0x800;
  static constexpr std::int32_t kFlagHandCursor = 0x1000;
  static constexpr std::int32_t kFlagNoKeepFocus = 0x2000;
  static constexpr std::int32_t kFlagNoFocusRect = 0x4000;
  static constexpr std::int32_t kFlagFocusRectOutside = 0x8000;
  static constexpr std::int32_t kFlagAutoRepeat = 0x20000;
  static constexpr std::int32_t kFlagMenu = 0x40000;
  static constexpr std::int32_t kFlagHoverWhenFocused = 0x80000;
  // The tip's text is asked from the parent (kMsgButtonAskTip) each time.
  static constexpr std::int32_t kFlagAskTip = 0x400000;

  // Timers: the first auto-repeat delay, the repeat period (auto_repeat.h),
  // the animation.
  static constexpr std::uintptr_t kTimerRepeatDelay = AutoRepeat::kTimerDelay;
  static constexpr std::uintptr_t kTimerRepeat = AutoRepeat::kTimerRepeat;
  static constexpr std::uintptr_t kTimerAnimation = 113;

  // The picture lists of one set, in record order.
  enum Look { kLookNormal, kLookHover, kLookPressed, kLookDisabled, kLookFocused, kLookCount };

  CButtonTS();
  ~CButtonTS() override;

  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Reload(const skin::__packet& record) override;
  void Draw(platform::Surface& dc, int x, int y) override;

  Kind GetKind() const { return kind_; }
  void SetChecked(bool checked);
  bool IsChecked() const { return checked_; }
  void SetHover(bool hover);
  bool IsHover() const { return hover_; }
  void SetPressed(bool pressed) { pressed_ = pressed; }
  bool IsPressed() const { return pressed_; }
  // Draws the button's look into `dc` at `rect`.
  void DrawButton(platform::Surface& dc, const platform::Rect& rect);
  // What a click does: toggles a check box, sets a radio button (its group
  // selects it), then the command goes to the parent window.
  void Click();
  // The tooltip text of the set in force.
  const std::wstring& TipText() const;
  // A menu button's pop-up (the submenu of its menu's first item), or null.
  CMenuTS* PopupMenu() const;

  // Later timers go to `timers`; a running animation restarts there.
  void SetTimers(IControlTimers* timers);
  std::size_t AnimationFrame() const { return frame_; }
  void OnTimer(std::uintptr_t id);

  // IDialogControl
  Role ControlRole() const override;
  bool IsTabStop() const override { return kind_ != Kind::kFrame && tab_stop_; }
  void ShowFocusCues(bool show) override;
  // The caption's "&" letter; a frame-kind button has none.
  wchar_t Mnemonic() const override { return kind_ == Kind::kFrame ? 0 : mnemonic_; }
  // Check boxes and radio buttons take the focus; every kind clicks.
  void OnMnemonic() override;
  void SetTabStop(bool tab_stop) { tab_stop_ = tab_stop; }

  // IObjectValueTS: check boxes take and give "on" and "off".
  void SetValue(const std::wstring& value, int access) override;
  std::wstring GetValue() const override;

  // IControlLookTS: hover, pressed (drawn over hover) and focused, the
  // focused one with the focus rectangle the keyboard would show.
  bool ForceLook(ControlLook look) override;

  // IWindowDelegate
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMousePress(const platform::MouseEvent& event) override;
  void OnMouseRelease(const platform::MouseEvent& event) override;
  void OnMouseLeave() override;
  bool OnKeyPress(const platform::KeyEvent& event) override;
  void OnFocusChange(bool focused) override;
  void OnResize(platform::Size size) override;

 private:
  struct Set {
    std::unique_ptr<PictureLayer> caption;
    std::wstring tip;
    std::array<std::unique_ptr<PictureLayer>, kLookCount> looks;
  };

  std::intptr_t OnMessage(const platform::Message& message) override;
  void ReadSet(const skin::__packet& record, std::int32_t caption_field, Set& set);
  const Set& SetInForce() const;
  bool HasFocus() const;
  bool Inside(platform::Point p) const;
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;
  void PostCommand();
  void RegisterTip();
  std::wstring AskTip();
  void OpenMenu();
  void ReadAnimation(const skin::__packet& record);
  // Captions with "&": underlined access keys while the cues show, else
  // drawn without the markers.
  void ReadMnemonic();
  void ShowMnemonic();

  Kind kind_ = Kind::kPush;
  Set normal_;
  Set checked_set_;
  bool checked_ = false;
  bool hover_ = false;
  bool pressed_ = false;
  bool focus_look_ = false;
  bool cues_ = false;
  bool tab_stop_ = true;
  ControlLook forced_ = ControlLook::kLive;
  wchar_t mnemonic_ = 0;
  // The captions as their records give them, "&" markers and all.
  std::wstring raw_caption_;
  std::wstring raw_checked_caption_;
  platform::WindowHandle handle_ = 0;
  platform::MessageLoop* loop_ = nullptr;
  CSharedToolTipTS* tip_ = nullptr;
  std::unique_ptr<CMenuTS> menu_;
  // Field 31: the frames' image references, the interval, the picture.
  std::vector<std::wstring> frames_;
  unsigned frame_interval_ms_ = 0;
  std::size_t frame_ = 0;
  std::unique_ptr<PictureLayer> animation_;
  bool menu_open_ = false;
  ControlTimers timers_{*this, [this](bool) { return handle_; }};
};

// Type 43: a windowless container of radio buttons.
class CRadioGroupTS final : public CContainerTS {
 public:
  // Loads the children, then selects field 32's name without notifying.
  void Load(const skin::__packet& record, WithPlacement placement) override;
  // Checks the radio button named `name` and unchecks the others; the
  // checked one is the group's tab stop (the first when none matches) and
  // takes the focus when the group had it. With `notify` the nearest window
  // container lays itself out again.
  void Select(const std::wstring& name, bool notify);
};

}  // namespace toolkit
