/*
 * Implements a skinned button that acts as a push button, check box, radio button or group frame,
 * chosen from its flags. Load reads a normal set and, for check and radio kinds, a checked set;
 * each set holds a caption, a tooltip and up to kLookCount state pictures. Load also creates the
 * message-loop window once, builds an optional pop-up menu and an animated picture, and registers
 * the tooltip, so it must run before any events arrive. Mouse, key and focus handlers update
 * hover_, pressed_, checked_ and the focus look, and Click posts a command to the dialog.
 * DrawButton turns those fields and any forced look into a picture, and CRadioGroupTS checks one
 * named radio among its children.
 */
#include "toolkit/button.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "platform/theme.h"
#include "skin/layout/packet.h"
#include "toolkit/controls/picture_layer.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"
#include "toolkit/mnemonic.h"
#include "toolkit/text.h"
#include "toolkit/picture.h"
#include "toolkit/tooltip.h"

namespace toolkit {

namespace {

// Grows the rectangle by `by` on every side, and a negative value shrinks it: -2 turns {0,0,80,24}
// into {2,2,78,22}.
platform::Rect Inflate(const platform::Rect& r, int by) {
  return platform::Rect{r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// The overlap of two rectangles, used to clip the focus outline to the button's own rectangle.
platform::Rect Intersect(const platform::Rect& a, const platform::Rect& b) {
  return platform::Rect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                        std::min(a.bottom, b.bottom)};
}

// The desktop's dotted focus rectangle: every other pixel of the outline.
void DrawDottedRect(platform::Surface& dc, const platform::Rect& r, std::uint32_t colour) {
  // n counts every outline pixel visited, including those off the surface, so the alternation runs
  // on unbroken round the corners. Each side starts one pixel past the previous corner, so no
  // pixel is visited twice. A 4x3 rectangle has 10 outline pixels and gets 5 dots.
  if (r.IsEmpty()) return;
  int n = 0;
  const auto dot = [&](int x, int y) {
    if ((n++ & 1) == 0 && x >= 0 && y >= 0 && x < dc.width() && y < dc.height()) dc.SetPixel(x, y, colour);
  };
  for (int x = r.left; x < r.right; ++x) dot(x, r.top);
  for (int y = r.top + 1; y < r.bottom; ++y) dot(r.right - 1, y);
  for (int x = r.right - 2; x >= r.left; --x) dot(x, r.bottom - 1);
  for (int y = r.bottom - 2; y > r.top; --y) dot(r.left, y);
}

}  // namespace

namespace {

// ReadSet puts the caption's text element first in its layer; an empty layer or a first child of
// another type yields null.
CTextTS* CaptionText(const std::unique_ptr<PictureLayer>& layer) {
  if (layer == nullptr || layer->GetChildCount() == 0) return nullptr;
  return dynamic_cast<CTextTS*>(layer->GetChildAt(0));
}

}  // namespace

CButtonTS::CButtonTS() = default;

CButtonTS::~CButtonTS() {
  // The parents may be half gone by now: the loop and the tooltip were
  // kept at load.
  if (tip_ != nullptr) tip_->RemoveTool(this);
  if (handle_ != 0 && loop_ != nullptr) loop_->DestroyWindow(handle_);
}

// Field numbers are offsets from caption_field, so one reader serves both the normal and the
// checked set. The set is reset first so a reload keeps no old pictures. The caption is wrapped in
// a one-item list because the picture layer is built from a list. An empty tooltip key or a
// missing host leaves the tip empty. Empty look lists are skipped, so DrawButton falls back to
// another look.
void CButtonTS::ReadSet(const skin::__packet& record, std::int32_t caption_field, Set& set) {
  IToolkitHost* host = Host();
  set = Set{};
  // The caption is one text element; a number instead of a record leaves
  // it out.
  const skin::__packet caption = record.GetRecord(caption_field);
  if (caption.GetType() == skin::kTextType) {
    skin::__packet list(skin::kListType);
    list.SetRecord(skin::kFirstItem, caption);
    set.caption = std::make_unique<PictureLayer>(host, list);
  }
  const std::wstring key = record.GetText(caption_field + skin::field::button::kSetTooltip);
  if (!key.empty() && host != nullptr) set.tip = host->GetText(key);
  for (int look = 0; look < kLookCount; ++look) {
    const skin::__packet list = record.GetRecord(caption_field + skin::field::button::kSetLooks + look);
    if (list.GetType() == skin::kListType && list.ItemCount() > 0) {
      set.looks[static_cast<std::size_t>(look)] = std::make_unique<PictureLayer>(host, list);
    }
  }
}

// The kind follows flag precedence: frame, then check box, then radio, then push. A record
// carrying both the check and radio flags therefore makes a check box. The message-loop window is
// created only once across reloads, and the loop is kept so the destructor can destroy it. The
// mnemonic is read after both sets, and the tooltip is registered last, once the window exists.
void CButtonTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectWndTS::Load(record, placement);
  const std::int32_t flags = GetFlags();
  if ((flags & kFlagFrame) != 0) {
    kind_ = Kind::kFrame;
  } else if ((flags & kFlagCheckBox) != 0) {
    kind_ = Kind::kCheck;
  } else if ((flags & kFlagRadio) != 0) {
    kind_ = Kind::kRadio;
  } else {
    kind_ = Kind::kPush;
  }
  ReadSet(record, skin::field::button::kCaption, normal_);
  if (kind_ == Kind::kCheck || kind_ == Kind::kRadio) {
    ReadSet(record, skin::field::button::kCheckedCaption, checked_set_);
  }
  ReadMnemonic();
  IToolkitHost* host = Host();
  if (handle_ == 0 && host != nullptr && host->GetMessageLoop() != nullptr) {
    loop_ = host->GetMessageLoop();
    handle_ = loop_->CreateWindow(this);
  }
  if (window_ != nullptr && (flags & kFlagHandCursor) != 0) window_->SetCursor(platform::CursorShape::kHand);
  // The menu is rebuilt on every load and only with the menu flag and a pop-up or menu-bar record.
  menu_.reset();
  const skin::__packet menu = record.GetRecord(skin::field::button::kMenu);
  if ((flags & kFlagMenu) != 0 && host != nullptr &&
      (menu.GetType() == skin::kPopupMenuType || menu.GetType() == skin::kMenuBarType)) {
    menu_ = std::make_unique<CMenuTS>(*host, MenuOwner{loop_, handle_, {}}, menu);
  }
  ReadAnimation(record.GetRecord(skin::field::button::kAnimation));
  RegisterTip();
}

// The marked letter comes from the normal caption, else from the checked one. The raw labels are
// kept so that ShowMnemonic can restore the '&' after stripping it.
void CButtonTS::ReadMnemonic() {
  CTextTS* normal = CaptionText(normal_.caption);
  CTextTS* checked = CaptionText(checked_set_.caption);
  raw_caption_ = normal != nullptr ? normal->GetLabel() : std::wstring();
  raw_checked_caption_ = checked != nullptr ? checked->GetLabel() : std::wstring();
  mnemonic_ = MnemonicOf(raw_caption_);
  if (mnemonic_ == 0) mnemonic_ = MnemonicOf(raw_checked_caption_);
  ShowMnemonic();
}

void CButtonTS::ShowMnemonic() {
  const auto show = [this](const std::unique_ptr<PictureLayer>& layer, const std::wstring& raw) {
    CTextTS* text = CaptionText(layer);
    // Captions without '&' are never touched and keep the format they were loaded with.
    if (text == nullptr || raw.find(L'&') == std::wstring::npos) return;
    // The text service underlines the marked letter only without the
    // no-prefix format, and then draws "&&" as one "&".
    if (cues_) {
      text->SetFormat(text->GetFormat() & ~platform::kTextNoPrefix);
      text->SetLabel(raw);
    } else {
      text->SetFormat(text->GetFormat() | platform::kTextNoPrefix);
      text->SetLabel(StripMnemonic(raw));
    }
  };
  show(normal_.caption, raw_caption_);
  show(checked_set_.caption, raw_checked_caption_);
}

// Frames and disabled buttons ignore their mnemonic. Check boxes and radios take the focus before
// the click; push buttons are clicked with the focus left where it was.
void CButtonTS::OnMnemonic() {
  if (kind_ == Kind::kFrame || !IsEnabled()) return;
  if ((kind_ == Kind::kCheck || kind_ == Kind::kRadio) && window_ != nullptr) window_->SetFocus();
  Click();
}

// Stops and clears the old animation first, so a reload without one leaves no timer running.
// Frames with an empty image reference are skipped, and a negative interval becomes 0. With an
// interval of 0 or a single frame, the first frame stays as a still picture and no timer starts.
void CButtonTS::ReadAnimation(const skin::__packet& record) {
  timers_.Stop(kTimerAnimation);
  frames_.clear();
  frame_ = 0;
  animation_.reset();
  if (record.GetType() != skin::kListType) return;
  const skin::__packet list = record.GetRecord(skin::field::button_animation::kFrames);
  if (list.GetType() == skin::kListType) {
    for (const skin::__packet& item : list.RecordItems()) {
      const std::wstring reference = item.GetText(skin::field::picture::kImage);
      if (!reference.empty()) frames_.push_back(reference);
    }
  }
  if (frames_.empty()) return;
  frame_interval_ms_ = static_cast<unsigned>(std::max(0, record.GetNumber(skin::field::button_animation::kInterval)));
  // The frame at its natural size at its own place in the button.
  skin::__packet picture(skin::kPictureType);
  picture.SetText(skin::field::kName, L"frame");
  picture.SetNumber(skin::field::kAlign, record.GetNumber(skin::field::button_animation::kAlign));
  picture.SetRect(skin::field::kRect, record.GetRect(skin::field::button_animation::kRect));
  picture.SetNumber(skin::field::kFlags, kFlagVisible);
  picture.SetText(skin::field::picture::kImage, frames_.front());
  skin::__packet pictures(skin::kListType);
  pictures.SetRecord(skin::kFirstItem, picture);
  animation_ = std::make_unique<PictureLayer>(Host(), pictures);
  if (frame_interval_ms_ != 0 && frames_.size() > 1) timers_.Start(kTimerAnimation, frame_interval_ms_);
}

// A running animation is stopped on the old timers and restarted on the injected ones, so it
// carries on without a gap in its state.
void CButtonTS::SetTimers(IControlTimers* timers) {
  const bool animating = animation_ != nullptr && frame_interval_ms_ != 0 && frames_.size() > 1;
  if (animating) timers_.Stop(kTimerAnimation);
  timers_.Inject(timers);
  if (animating) timers_.Start(kTimerAnimation, frame_interval_ms_);
}

// The tool covers the whole window in window coordinates. With the asking flag, the text is
// fetched from the dialog each time through AskTip; otherwise the set's fixed tip is used. tip_ is
// kept so the destructor can remove the tool.
void CButtonTS::RegisterTip() {
  IToolkitHost* host = Host();
  if (host == nullptr || host->GetToolTip() == nullptr || window_ == nullptr) return;
  tip_ = host->GetToolTip();
  const platform::Rect g = window_->Geometry();
  const platform::Rect all{0, 0, g.Width(), g.Height()};
  if ((GetFlags() & kFlagAskTip) != 0) {
    tip_->AddAskingTool(this, window_.get(), all, [this] { return AskTip(); });
  } else {
    tip_->AddTool(this, window_.get(), all, TipText());
  }
}

// The dialog writes its answer through the pointer passed in lparam during the send; if it writes
// nothing, the tip is empty.
std::wstring CButtonTS::AskTip() {
  std::wstring text;
  SendToDialog(kMsgButtonAskTip, static_cast<std::uintptr_t>(GetId()), reinterpret_cast<std::intptr_t>(&text));
  return text;
}

// Keeps the tool's rectangle equal to the new size.
void CButtonTS::OnResize(platform::Size size) {
  if (tip_ != nullptr) tip_->UpdateTool(this, platform::Rect{0, 0, size.width, size.height}, TipText());
}

// The pop-up is the first item's submenu; a missing or empty menu gives null.
CMenuTS* CButtonTS::PopupMenu() const {
  if (menu_ == nullptr || menu_->Count() == 0) return nullptr;
  return menu_->ItemAt(0).submenu.get();
}

// menu_open_ prevents a second tracking while one runs. The button shows pressed throughout, and
// the dialog is sent the pop-up's pointer before tracking and 0 after it. The host's modal state
// brackets the tracking. The menu opens at the button's bottom-left corner, and flip_above_y gives
// the button's top for opening above it.
void CButtonTS::OpenMenu() {
  IToolkitHost* host = Host();
  CMenuTS* popup = PopupMenu();
  if (popup == nullptr || host == nullptr || host->GetMenuTracker() == nullptr || menu_open_) return;
  menu_open_ = true;
  pressed_ = true;
  Repaint();
  SendToDialog(kMsgButtonMenu, reinterpret_cast<std::uintptr_t>(popup), 0);
  host->OnModalLoop(true);
  platform::MenuTrackOptions options;
  options.owner = window_.get();
  if (window_ != nullptr) {
    const platform::Rect g = window_->Geometry();
    options.at = window_->MapToGlobal(platform::Point{0, g.Height()});
    options.flip_above_y = window_->MapToGlobal(platform::Point{0, 0}).y;
  }
  popup->TrackPopup(*host->GetMenuTracker(), options);
  host->OnModalLoop(false);
  SendToDialog(kMsgButtonMenu, 0, 0);
  menu_open_ = false;
  pressed_ = false;
  Repaint();
}

void CButtonTS::Reload(const skin::__packet& record) {
  const bool visible = IsVisible();
  // Visibility is kept across the reload, whatever the record says.
  Load(record, WithPlacement::kYes);
  SetVisible(visible);
}

const CButtonTS::Set& CButtonTS::SetInForce() const {
  // The checked set is used only by check boxes and radios while they are checked.
  return (checked_ && (kind_ == Kind::kCheck || kind_ == Kind::kRadio)) ? checked_set_ : normal_;
}

const std::wstring& CButtonTS::TipText() const { return SetInForce().tip; }

bool CButtonTS::HasFocus() const { return window_ != nullptr && window_->HasFocus(); }

bool CButtonTS::Inside(platform::Point p) const {
  const platform::Rect g = GetWindowRect();
  // p is in the button's own coordinates, with right and bottom excluded.
  return p.x >= 0 && p.y >= 0 && p.x < g.Width() && p.y < g.Height();
}

void CButtonTS::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Unchecking a button that does not keep the focus drops its focus look. The tooltip is updated
  // because the text may come from the other set.
  if (!checked && (GetFlags() & kFlagNoKeepFocus) != 0) focus_look_ = false;
  if (tip_ != nullptr && window_ != nullptr) {
    const platform::Rect g = window_->Geometry();
    tip_->UpdateTool(this, platform::Rect{0, 0, g.Width(), g.Height()}, TipText());
  }
  Repaint();
}

void CButtonTS::SetHover(bool hover) {
  if (hover == hover_) return;
  hover_ = hover;
  // The dialog hears of every hover change. Auto-repeat runs only with its flag and only while the
  // pointer is over the button.
  PostToDialog(kMsgButtonHover, handle_, hover ? 1 : 0);
  if ((GetFlags() & kFlagAutoRepeat) == 0) return;
  if (hover) {
    AutoRepeat::Start(timers_);
  } else {
    AutoRepeat::Stop(timers_);
  }
}

void CButtonTS::OnTimer(std::uintptr_t id) {
  // AutoRepeat sees each timer first, and kOther means the timer is not its own. The frame index
  // wraps: with 3 frames it goes 0, 1, 2, 0.
  const AutoRepeat::Fired fired = AutoRepeat::OnTimer(timers_, id);
  if (fired == AutoRepeat::Fired::kRepeat) {
    PostCommand();
  } else if (fired == AutoRepeat::Fired::kOther && id == kTimerAnimation && !frames_.empty() && animation_ != nullptr) {
    frame_ = (frame_ + 1) % frames_.size();
    // The picture asks the image engine for the new frame at its next paint.
    if (auto* picture = dynamic_cast<CPictureTS*>(animation_->GetChildAt(0))) picture->SetReference(frames_[frame_]);
    Repaint();
  }
}

std::intptr_t CButtonTS::OnMessage(const platform::Message& message) {
  // Timer messages from the loop window drive both auto-repeat and animation.
  if (message.id == platform::kMsgTimer) OnTimer(message.wparam);
  // Commands chosen from the pop-up go on to the parent unchanged.
  if (message.id == platform::kMsgCommand) PostToDialog(message.id, message.wparam, message.lparam);
  return 0;
}

void CButtonTS::PostCommand() {
  // The command carries the button's id and its loop window handle.
  PostToDialog(platform::kMsgCommand, static_cast<std::uintptr_t>(GetId()), static_cast<std::intptr_t>(handle_));
}

void CButtonTS::Click() {
  // With the menu flag, the pop-up is tracked before the rest of the click. A check box toggles. A
  // radio changes only when it is unchecked, so clicking a checked radio just posts the command
  // again. The command is posted in every case.
  if ((GetFlags() & kFlagMenu) != 0) OpenMenu();
  bool changed = false;
  if (kind_ == Kind::kCheck) {
    SetChecked(!checked_);
    changed = true;
  } else if (kind_ == Kind::kRadio && !checked_) {
    SetChecked(true);
    changed = true;
    // The group unchecks the others; other containers ignore it.
    if (auto* group = dynamic_cast<CRadioGroupTS*>(GetParent())) group->Select(GetName(), true);
  }
  if (changed) Repaint();
  PostCommand();
}

IDialogControl::Role CButtonTS::ControlRole() const {
  // Check boxes and radios share one role.
  switch (kind_) {
    case Kind::kPush: return Role::kPushButton;
    case Kind::kCheck:
    case Kind::kRadio: return Role::kCheckButton;
    case Kind::kFrame: return Role::kOther;
  }
  return Role::kOther;
}

void CButtonTS::ShowFocusCues(bool show) {
  // Captions with a mnemonic or '&' are re-rendered to show or hide the underline. Otherwise only
  // a focused button needs a repaint, because the dotted rectangle is drawn only with the focus.
  if (cues_ == show) return;
  cues_ = show;
  if (mnemonic_ != 0 || raw_caption_.find(L'&') != std::wstring::npos) {
    ShowMnemonic();
    Repaint();
  } else if (HasFocus()) {
    Repaint();
  }
}

void CButtonTS::SetValue(const std::wstring& value, int access) {
  // Only check boxes take a value, but access enables or disables any kind.
  if (kind_ == Kind::kCheck) SetChecked(CheckedFromValue(value));
  Enable(AccessEnables(access));
}

std::wstring CButtonTS::GetValue() const { return ValueFromChecked(kind_ == Kind::kCheck && checked_); }

// A press shows only while the pointer stays over the button, or always with the menu flag, so
// dragging out of a pressed button shows it raised. Looks are tried in the order disabled,
// pressed, hover, then focused or normal, falling through any that are missing. A pressed button
// with no pressed picture shows its hover picture. The theme state follows the same order but does
// not depend on which pictures exist. The layers are drawn in order: theme background, look,
// caption, animation, focus outline.
void CButtonTS::DrawButton(platform::Surface& dc, const platform::Rect& rect) {
  if (rect.IsEmpty()) return;
  const Set& set = SetInForce();
  const std::int32_t flags = GetFlags();
  const bool enabled = IsEnabled();
  const bool forced_focus = forced_ == ControlLook::kFocused;
  const bool focused = HasFocus() || forced_focus;
  const bool forced_press = forced_ == ControlLook::kPressed;
  const bool hover = hover_ || forced_ == ControlLook::kHover || forced_press ||
                     ((flags & kFlagHoverWhenFocused) != 0 && focused);
  const bool pressed = (pressed_ && (hover || (flags & kFlagMenu) != 0)) || forced_press;

  // The first look that applies and exists.
  const auto& looks = set.looks;
  PictureLayer* look = nullptr;
  unsigned theme_state = platform::kThemeNormal;
  if (!enabled && looks[kLookDisabled]) {
    look = looks[kLookDisabled].get();
  } else if (pressed && looks[kLookPressed]) {
    look = looks[kLookPressed].get();
  } else if (hover && looks[kLookHover]) {
    look = looks[kLookHover].get();
  } else if (looks[kLookFocused]) {
    look = focused ? looks[kLookFocused].get() : looks[kLookNormal].get();
  } else {
    look = looks[kLookNormal].get();
  }
  if (!enabled) {
    theme_state = platform::kThemeDisabled;
  } else if (pressed) {
    theme_state = platform::kThemePressed;
  } else if (hover) {
    theme_state = platform::kThemeHot;
  } else if (focused) {
    theme_state = platform::kThemeFocused;
  }

  IToolkitHost* host = Host();
  if ((flags & kFlagTheme) != 0 && host != nullptr) {
    platform::ThemePart part = platform::ThemePart::kPushButton;
    if (kind_ == Kind::kCheck) part = platform::ThemePart::kCheckBox;
    if (kind_ == Kind::kRadio) part = platform::ThemePart::kRadioButton;
    if (kind_ == Kind::kFrame) part = platform::ThemePart::kGroupBox;
    if (checked_) theme_state |= platform::kThemeChecked;
    if ((flags & kFlagDefaultButton) != 0) theme_state |= platform::kThemeDefault;
    host->GetThemePainter().DrawBackground(dc, part, rect, theme_state);
  }
  if (look != nullptr) look->DrawAt(dc, rect, enabled);
  if (set.caption) set.caption->DrawAt(dc, rect, enabled);
  if (animation_) animation_->DrawAt(dc, rect, enabled);

  // A frame-kind button draws the focus outline only with the no-keep-focus flag.
  const bool frame_ok = kind_ != Kind::kFrame || (flags & kFlagNoKeepFocus) != 0;
  const bool cues = (cues_ && focus_look_) || forced_focus;
  if (cues && (flags & (kFlagNoFocusRect | kFlagHoverWhenFocused)) == 0 && frame_ok && focused) {
    const bool outside = (flags & kFlagFocusRectOutside) != 0 ||
                         ((flags & kFlagTheme) != 0 && (kind_ == Kind::kCheck || kind_ == Kind::kRadio));
    // Inside, the outline sits 2 pixels in: {0,0,80,24} gives {2,2,78,22}. Outside, inflating by 1
    // and clipping back gives the rectangle's own edge, {0,0,80,24}.
    DrawDottedRect(dc, Intersect(Inflate(rect, outside ? 1 : -2), rect),
                   platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kWindowText)));
  }
}

bool CButtonTS::ForceLook(ControlLook look) {
  // Frame-kind buttons never take the focus.
  if (look == ControlLook::kFocused && kind_ == Kind::kFrame) return false;
  // The forced look stays until another is forced, and DrawButton reads it alongside the real
  // state.
  forced_ = look;
  Repaint();
  return true;
}

void CButtonTS::Draw(platform::Surface& dc, int x, int y) {
  if (window_ == nullptr || !IsVisible()) return;
  platform::Rect r = GetRect();
  // Shifts the control's rectangle by the parent's offset when drawn into another surface.
  r = platform::Rect{r.left + x, r.top + y, r.right + x, r.bottom + y};
  DrawButton(dc, r);
}

void CButtonTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  // Drawn whole off-screen and shown at once, so hover and press changes
  // never show half a look.
  DrawButton(dc, all);
}

void CButtonTS::OnMouseMove(const platform::MouseEvent& event) {
  if (tip_ != nullptr) tip_->RelayMouseMove(window_.get(), event);
  // Hover changes, and with them repaints, only when the pointer crosses the button's edge.
  const bool inside = Inside(event.pos);
  if (inside != hover_) {
    SetHover(inside);
    Repaint();
  }
}

void CButtonTS::OnMouseLeave() {
  if (tip_ != nullptr) tip_->RelayMouseLeave(window_.get());
  if (!hover_) return;
  SetHover(false);
  Repaint();
  // The dialog hears of the leave only when the button was hovered.
  PostToDialog(kMsgMouseLeave, static_cast<std::uintptr_t>(GetId()), 0);
}

void CButtonTS::OnMousePress(const platform::MouseEvent& event) {
  if (tip_ != nullptr) tip_->RelayMousePress(window_.get());
  // A right press is only reported to the dialog. A left press first sends kMsgButtonBeforePress,
  // then moves the focus unless the flag forbids it. The capture lets the release arrive even
  // outside the button.
  if (event.button == platform::MouseButton::kRight) {
    PostToDialog(kMsgButtonRightDown, handle_, GetId());
    return;
  }
  if (event.button != platform::MouseButton::kLeft || !IsEnabled()) return;
  SendToDialog(kMsgButtonBeforePress, 0, GetId());
  if (window_ != nullptr && (GetFlags() & kFlagNoKeepFocus) == 0 && kind_ != Kind::kFrame) window_->SetFocus();
  if (window_ != nullptr) window_->SetMouseCapture(true);
  if (!pressed_) {
    pressed_ = true;
    if ((GetFlags() & kFlagNoKeepFocus) != 0) focus_look_ = false;
    Repaint();
  }
  PostToDialog(kMsgButtonLeftDown, 0, GetId());
  // A button that does not keep the focus acts on the press: the focus
  // never leaves the control that had it, and the release clicks nothing.
  if ((GetFlags() & kFlagNoKeepFocus) != 0) Click();
}

void CButtonTS::OnMouseRelease(const platform::MouseEvent& event) {
  if (event.button != platform::MouseButton::kLeft) return;
  if (window_ != nullptr) window_->SetMouseCapture(false);
  const bool was_pressed = pressed_;
  const bool inside = Inside(event.pos);
  // With the menu flag, pressed_ stays set, because OpenMenu clears it after tracking.
  if ((GetFlags() & kFlagMenu) == 0) pressed_ = false;
  if (!inside && hover_) SetHover(false);
  Repaint();
  PostToDialog(kMsgButtonLeftUp, 0, GetId());
  // A click needs a press that began on this button and a release inside it. Buttons that do not
  // keep the focus were already clicked on the press.
  if (was_pressed && inside && (GetFlags() & kFlagNoKeepFocus) == 0) Click();
}

bool CButtonTS::OnKeyPress(const platform::KeyEvent& event) {
  // Space clicks the focused button; the dialog handles Tab and Return.
  if (event.key == platform::kKeySpace && event.modifiers == 0 && IsEnabled()) {
    Click();
    return true;
  }
  return false;
}

void CButtonTS::OnFocusChange(bool focused) {
  if (focused) {
    // A focus that did not come with a press came from the keyboard or
    // another control: it shows.
    if (!pressed_) focus_look_ = true;
  } else {
    // Losing the focus cancels a press, so a later release clicks nothing.
    pressed_ = false;
    SendToDialog(kMsgButtonFocusLost, static_cast<std::uintptr_t>(GetId()), 0);
  }
  Repaint();
}

void CRadioGroupTS::Load(const skin::__packet& record, WithPlacement placement) {
  CContainerTS::Load(record, placement);
  // The record's selected radio is checked without notifying or relaying out.
  Select(record.GetText(skin::field::radio_group::kSelected), false);
}

void CRadioGroupTS::Select(const std::wstring& name, bool notify) {
  // The first pass collects the radios and notes whether any had the focus, so the second pass can
  // hand it to the newly checked one. Only the checked radio is a tab stop. With no name matching,
  // none is checked and the first radio becomes the tab stop, so Tab can still reach the group.
  std::vector<CButtonTS*> radios;
  bool had_focus = false;
  for (std::size_t i = 0; i < GetChildCount(); ++i) {
    auto* button = dynamic_cast<CButtonTS*>(GetChildAt(i));
    if (button == nullptr || button->GetKind() != CButtonTS::Kind::kRadio) continue;
    radios.push_back(button);
    if (button->GetWindow() != nullptr && button->GetWindow()->HasFocus()) had_focus = true;
  }
  bool matched = false;
  for (CButtonTS* button : radios) {
    const bool checked = button->GetName() == name;
    matched = matched || checked;
    button->SetChecked(checked);
    button->SetTabStop(checked);
    if (checked && had_focus && button->GetWindow() != nullptr) button->GetWindow()->SetFocus();
  }
  if (!matched && !radios.empty()) radios.front()->SetTabStop(true);
  if (!notify) return;
  // Relayout is asked of the nearest container, this one included, that owns a window.
  for (CContainerBaseTS* c = this; c != nullptr; c = c->Self().GetParent()) {
    if (c->OwnWindow() != nullptr) {
      c->Relayout();
      break;
    }
  }
}

}  // namespace toolkit
