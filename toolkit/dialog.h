#pragma once
// CDialogTS: a window container built from a dialog record, with the
// keyboard handling of dialogs (Tab and Shift+Tab through the tab stops in
// window order, Return to the focused push button or the default button,
// Escape to cancel), a command path through the message layer and the
// window-event relay CGUINotifyTS. IDialogControl is what controls tell the
// dialog about themselves. GUI thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/message_loop.h"
#include "toolkit/gui_notify.h"
#include "toolkit/messages.h"
#include "toolkit/window_object.h"

namespace toolkit {

// Implemented by window objects that take part in the dialog's keyboard
// handling (buttons, sliders, text entries).
class IDialogControl {
 public:
  // kTabStrip and kOther take no Return; every role but kOther draws focus
  // cues.
  enum class Role { kOther, kPushButton, kCheckButton, kSlider, kTabStrip };

  virtual ~IDialogControl() = default;
  virtual Role ControlRole() const = 0;
  // Tab stops get the focus from Tab and Shift+Tab.
  virtual bool IsTabStop() const { return true; }
  // Buttons and sliders draw a focus rectangle once the user used Tab (and
  // buttons underline their access keys).
  virtual void ShowFocusCues(bool /*show*/) {}
  // The access key of the control's caption (upper case), 0 for none.
  virtual wchar_t Mnemonic() const { return 0; }
  // Its access key was pressed.
  virtual void OnMnemonic() {}
};

// Object flag of a push button: Return activates it when no push button has
// the focus.
inline constexpr std::int32_t kFlagDefaultButton = 0x100000;

class CDialogTS : public CContainerWndTS, public CGUINotifyTS, public platform::IWindowProc {
 public:
  // Object flags of dialogs.
  static constexpr std::int32_t kFlagResizable = 0x100;
  static constexpr std::int32_t kFlagPopup = 0x200;
  static constexpr std::int32_t kFlagChild = 0x400;
  static constexpr std::int32_t kFlagCaption = 0x800;
  static constexpr std::int32_t kFlagCentre = 0x1000;
  static constexpr std::int32_t kFlagNoMaximize = 0x2000;
  static constexpr std::int32_t kFlagToolWindow = 0x4000;
  static constexpr std::int32_t kFlagTopmost = 0x8000;
  static constexpr std::int32_t kFlagFocusCues = 0x10000;
  static constexpr std::int32_t kFlagSkinnedMenuBar = 0x20000;
  static constexpr std::int32_t kFlagSkinnedFrame = 0x100000;

  ~CDialogTS() override;

  // Loads as a window container; field 27 names the default button.
  void Load(const skin::__packet& record, WithPlacement placement) override;

  // The dialog's handle in the message layer (0 when the host has no loop).
  platform::WindowHandle Handle() const { return handle_; }
  // The id Return sends when no button takes it (field 27's child, else
  // kCommandOk).
  std::int32_t DefaultId() const { return default_id_; }

  // The keyboard filter: true when the key was used.
  bool OnKeyPress(const platform::KeyEvent& event) override;
  std::intptr_t OnMessage(const platform::Message& message) override;

  // Tab stops in window order: visible, enabled controls, descending into
  // child windows and panes.
  std::vector<CObjectTS*> TabStops();
  // Moves the focus to the next (or previous) tab stop after the focused
  // one; false when there is none.
  bool MoveFocus(bool forward);

  void OnResize(platform::Size size) override;
  void OnMove(platform::Point position) override;
  void OnVisibilityChange(bool visible) override;
  const platform::Surface* OnPaint(const platform::Rect& dirty) override;

 protected:
  // A command from the keyboard or a control, delivered through the
  // message layer (at once when the host has none).
  virtual void OnCommand(std::int32_t /*id*/) {}
  // The concrete dialog's turn at a key before the dialog's own handling.
  virtual bool PreFilterKey(const platform::KeyEvent&) { return false; }
  // Posts a command to the dialog.
  void PostCommand(std::int32_t id);
  // The dialog's handle in the message layer, made on first use (0 when the
  // host has no loop); Load makes it too.
  platform::WindowHandle EnsureHandle();
  // Only the dialog at the top of a window tree handles keys; a dialog
  // inside another lets them go up to it.
  bool IsKeyboardRoot() const { return GetWindowContainer() == nullptr; }
  // Buttons and sliders stop drawing focus rectangles until the next Tab.
  void HideFocusCues();

  platform::MessageLoop* NotifyLoop() const override;
  void ForEachChildRelay(const std::function<void(CGUINotifyTS&)>& visit) override;

 private:
  bool ActivateWithReturn();
  // Alt+key, or the key alone while a button has the focus: the next
  // enabled control after the focused one with that access key.
  bool PressMnemonic(const platform::KeyEvent& event);
  bool ButtonHasFocus();
  void ShowFocusCues();

  platform::WindowHandle handle_ = 0;
  platform::MessageLoop* handle_loop_ = nullptr;
  std::int32_t default_id_ = kCommandOk;
  bool cues_shown_ = false;

};

}  // namespace toolkit

namespace toolkit {

// Type 41 inside another window: a dialog whose keys go up to the dialog
// it lives in.
class CChildDlgTS final : public CDialogTS {};

}  // namespace toolkit
