/*
 * Gives a container of skinned controls the keyboard behaviour of a dialog and routes its commands
 * through the message layer. Each key handler first flattens the window tree into a list of
 * controls in window order with CollectControls, then looks for focus, roles and flags in that
 * list. Commands go out through PostCommand to the dialog's own handle and come back through
 * OnMessage into OnCommand, so a control's handler finishes before the command runs. The handle is
 * made lazily and destroyed on the loop that made it. Window events are passed on to the
 * CGUINotifyTS relay, which also reaches nested dialogs.
 */
#include "toolkit/dialog.h"

#include <algorithm>

#include "toolkit/host.h"
#include "toolkit/messages.h"
#include "toolkit/mnemonic.h"

namespace toolkit {

namespace {

// Null for any object that does not implement IDialogControl.
IDialogControl* AsControl(CObjectTS* object) { return dynamic_cast<IDialogControl*>(object); }

// Depth first in window order; containers with or without a window are
// entered, not stopped at.
void CollectControls(CContainerBaseTS& container, bool enabled_only, std::vector<CObjectTS*>& out) {
  // A hidden child skips its whole subtree, and so does a disabled one when enabled_only is set. A
  // container is descended into, never added itself, and a control without a window is left out,
  // so every entry can be asked for its window's focus.
  for (std::size_t i = 0; i < container.GetChildCount(); ++i) {
    CObjectTS* child = container.GetChildAt(i);
    if (!child->IsVisible() || (enabled_only && !child->IsEnabled())) continue;
    if (auto* inner = dynamic_cast<CContainerBaseTS*>(child)) {
      CollectControls(*inner, enabled_only, out);
    } else if (AsControl(child) != nullptr && child->HasWindow()) {
      out.push_back(child);
    }
  }
}

// False for objects that are not dialog controls.
bool IsPushButton(CObjectTS* object) {
  IDialogControl* c = AsControl(object);
  return c != nullptr && c->ControlRole() == IDialogControl::Role::kPushButton;
}

}  // namespace

CDialogTS::~CDialogTS() {
  // The loop the handle was made on: a dialog inside a pane cannot ask its
  // parents for the host any more once they are being destroyed.
  if (handle_ != 0 && handle_loop_ != nullptr) handle_loop_->DestroyWindow(handle_);
}

// Made at most once; while the host has no loop the handle stays 0 and the next call tries again.
// The loop is kept so the destructor can use it.
platform::WindowHandle CDialogTS::EnsureHandle() {
  if (handle_ == 0) {
    if (platform::MessageLoop* loop = NotifyLoop()) {
      handle_ = loop->CreateWindow(this);
      handle_loop_ = loop;
    }
  }
  return handle_;
}

void CDialogTS::Load(const skin::__packet& record, WithPlacement placement) {
  EnsureHandle();
  CContainerWndTS::Load(record, placement);
  // A name that names no child leaves the default as it was.
  const std::wstring name = record.GetText(skin::field::dialog::kDefaultButton);
  if (!name.empty()) {
    if (CObjectTS* button = FindChild(name)) default_id_ = button->GetId();
  }
}

// Null when there is no engine or it has no loop, which makes PostCommand deliver at once.
platform::MessageLoop* CDialogTS::NotifyLoop() const {
  IToolkitHost* host = GetEngine();
  return host != nullptr ? host->GetMessageLoop() : nullptr;
}

// Only nested dialogs are visited, and the dialog test must come before the container test so a
// nested dialog is not entered; it relays to its own children. Popping the stack visits siblings
// last first, so for children A then B, B is visited before A.
void CDialogTS::ForEachChildRelay(const std::function<void(CGUINotifyTS&)>& visit) {
  std::vector<CObjectTS*> stack;
  for (std::size_t i = 0; i < GetChildCount(); ++i) stack.push_back(GetChildAt(i));
  while (!stack.empty()) {
    CObjectTS* child = stack.back();
    stack.pop_back();
    if (auto* dialog = dynamic_cast<CDialogTS*>(child)) {
      visit(*dialog);
    } else if (auto* pane = dynamic_cast<CContainerBaseTS*>(child)) {
      for (std::size_t i = 0; i < pane->GetChildCount(); ++i) stack.push_back(pane->GetChildAt(i));
    }
  }
}

// A command id travels in wparam. Query messages are answered with the dialog's own address.
std::intptr_t CDialogTS::OnMessage(const platform::Message& message) {
  if (HandleNotifyMessage(message)) return 1;
  if (message.id == kMsgQueryDialog) return reinterpret_cast<std::intptr_t>(this);
  if (message.id == platform::kMsgCommand) {
    OnCommand(static_cast<std::int32_t>(message.wparam));
    return 0;
  }
  return 0;
}

// Without a loop or handle the command runs synchronously. Otherwise it reaches OnCommand later,
// through OnMessage. A negative id wraps when cast to unsigned, and the int32 cast in OnMessage
// restores it.
void CDialogTS::PostCommand(std::int32_t id) {
  platform::MessageLoop* loop = NotifyLoop();
  if (loop == nullptr || handle_ == 0) {
    OnCommand(id);
    return;
  }
  loop->PostMessage(handle_, platform::kMsgCommand, static_cast<std::uintptr_t>(id));
}

// AsControl cannot be null here, because CollectControls adds only controls.
std::vector<CObjectTS*> CDialogTS::TabStops() {
  std::vector<CObjectTS*> controls;
  CollectControls(*this, true, controls);
  std::erase_if(controls, [](CObjectTS* c) { return !AsControl(c)->IsTabStop(); });
  return controls;
}

// Focus wraps at both ends; adding size before subtracting keeps the unsigned index from
// underflowing. With 3 stops and focus on 0, going backward gives (0+3-1)%3 = 2. With nothing
// focused, forward picks the first stop and backward the last.
bool CDialogTS::MoveFocus(bool forward) {
  const std::vector<CObjectTS*> stops = TabStops();
  if (stops.empty()) return false;
  const auto focused =
      std::find_if(stops.begin(), stops.end(), [](CObjectTS* c) { return c->GetWindow()->HasFocus(); });
  std::size_t next = 0;
  if (focused == stops.end()) {
    next = forward ? 0 : stops.size() - 1;
  } else {
    const std::size_t at = static_cast<std::size_t>(focused - stops.begin());
    next = forward ? (at + 1) % stops.size() : (at + stops.size() - 1) % stops.size();
  }
  stops[next]->GetWindow()->SetFocus();
  return true;
}

// Runs once until HideFocusCues clears cues_shown_, and only on dialogs with kFlagFocusCues.
// Disabled controls get the cues too.
void CDialogTS::ShowFocusCues() {
  if (cues_shown_ || (GetFlags() & kFlagFocusCues) == 0) return;
  cues_shown_ = true;
  std::vector<CObjectTS*> controls;
  CollectControls(*this, false, controls);
  for (CObjectTS* c : controls) {
    const IDialogControl::Role role = AsControl(c)->ControlRole();
    if (role != IDialogControl::Role::kOther) AsControl(c)->ShowFocusCues(true);
  }
}

// Unlike ShowFocusCues, this ignores the flag and always clears the state.
void CDialogTS::HideFocusCues() {
  cues_shown_ = false;
  std::vector<CObjectTS*> controls;
  CollectControls(*this, false, controls);
  for (CObjectTS* c : controls) {
    if (AsControl(c)->ControlRole() != IDialogControl::Role::kOther) AsControl(c)->ShowFocusCues(false);
  }
}

// Always returns true, so Return never goes further. The first default-flagged button in window
// order decides: when it is disabled, Return does nothing and default_id_ is not used.
bool CDialogTS::ActivateWithReturn() {
  std::vector<CObjectTS*> controls;
  CollectControls(*this, false, controls);
  // The focused push button first; a focused check box does not take
  // Return, the default button does.
  for (CObjectTS* c : controls) {
    if (c->GetWindow()->HasFocus() && IsPushButton(c) && c->IsEnabled()) {
      PostCommand(c->GetId());
      return true;
    }
  }
  for (CObjectTS* c : controls) {
    if (IsPushButton(c) && (c->GetFlags() & kFlagDefaultButton) != 0) {
      if (c->IsEnabled()) PostCommand(c->GetId());
      return true;
    }
  }
  PostCommand(default_id_);
  return true;
}

// The search starts after the focused control and wraps, so repeating a key cycles through
// controls that share it. With 4 controls and focus on index 2, the order is 3, 0, 1, 2.
bool CDialogTS::PressMnemonic(const platform::KeyEvent& event) {
  std::vector<CObjectTS*> controls;
  CollectControls(*this, true, controls);
  const auto focused =
      std::find_if(controls.begin(), controls.end(), [](CObjectTS* c) { return c->GetWindow()->HasFocus(); });
  const std::size_t start = focused == controls.end() ? 0 : static_cast<std::size_t>(focused - controls.begin()) + 1;
  for (std::size_t n = 0; n < controls.size(); ++n) {
    IDialogControl* control = AsControl(controls[(start + n) % controls.size()]);
    if (KeyMatchesMnemonic(event.key, event.text, control->Mnemonic())) {
      control->OnMnemonic();
      return true;
    }
  }
  return false;
}

// The first focused control decides the answer.
bool CDialogTS::ButtonHasFocus() {
  std::vector<CObjectTS*> controls;
  CollectControls(*this, true, controls);
  for (CObjectTS* c : controls) {
    if (!c->GetWindow()->HasFocus()) continue;
    const IDialogControl::Role role = AsControl(c)->ControlRole();
    return role == IDialogControl::Role::kPushButton || role == IDialogControl::Role::kCheckButton;
  }
  return false;
}

// Only exactly Alt reaches the mnemonics; Alt with Control or Meta falls into the held != 0 case.
// A plain key pressed while a button is focused acts as its access key, except Space and shifted
// keys. Alt by itself shows the cues but returns false so the key goes on.
bool CDialogTS::OnKeyPress(const platform::KeyEvent& event) {
  if (!IsKeyboardRoot()) return false;
  if (PreFilterKey(event)) return true;
  const unsigned held = event.modifiers & (platform::kModAlt | platform::kModControl | platform::kModMeta);
  // Alt shows the keyboard cues (focus rectangles, access keys), as Tab does.
  if (event.key == platform::kKeyMenu) {
    ShowFocusCues();
    return false;
  }
  if (held == platform::kModAlt) return PressMnemonic(event);
  if (held != 0) return false;
  if ((event.modifiers & platform::kModShift) == 0 && event.key != platform::kKeySpace && ButtonHasFocus() &&
      PressMnemonic(event)) {
    return true;
  }
  switch (event.key) {
    case platform::kKeyTab:
      ShowFocusCues();
      return MoveFocus((event.modifiers & platform::kModShift) == 0);
    case platform::kKeyReturn: return ActivateWithReturn();
    case platform::kKeyEscape: PostCommand(kCommandCancel); return true;
    default: return false;
  }
}

// The relay is told whether the resize came from minimizing.
void CDialogTS::OnResize(platform::Size size) {
  CContainerWndTS::OnResize(size);
  NotifySized(window_ != nullptr && window_->State() == platform::WindowState::kMinimized);
}

void CDialogTS::OnMove(platform::Point) { NotifyMoved(); }

void CDialogTS::OnVisibilityChange(bool visible) { NotifyShown(visible); }

// The relay hears of the paint after the container has drawn, and the container's surface is
// returned unchanged.
const platform::Surface* CDialogTS::OnPaint(const platform::Rect& dirty) {
  const platform::Surface* shown = CContainerWndTS::OnPaint(dirty);
  NotifyPainted();
  return shown;
}

}  // namespace toolkit
