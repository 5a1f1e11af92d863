/*
 * Hosts a native text edit, made through the host's text edit factory, inside the control's own
 * window, and reports its changes, focus and emptiness to the dialog as messages. A password edit
 * keeps the real text in store_ while the native edit shows one bullet per character. Each change
 * callback merges the typed text into that store, then runs the optional filter, which can rewrite
 * the text and move the caret. in_change_ keeps the edit's own text updates from re-entering that
 * path. CEdit2TS adds a hint looked up through the host, and CEditBackTS finds the first edit in
 * its subtree as its framed field.
 */
#include "toolkit/edit.h"

#include <algorithm>
#include <cwctype>

#include "platform/system_colours.h"
#include "platform/text.h"
#include "skin/layout/packet.h"
#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

// The skin's field colours (0x00BBGGRR).
constexpr std::uint32_t kLine = 0x00A3948A;
constexpr std::uint32_t kLineFocused = 0x00EB6F2F;
constexpr std::uint32_t kLineDisabled = 0x00E0DAD6;
constexpr std::uint32_t kGroundDisabled = 0x00F6F4F3;

// True for an empty string and for whitespace only, so L"  " counts as empty.
bool TrimmedEmpty(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; });
}

}  // namespace

CEditTS::CEditTS() = default;

CEditTS::~CEditTS() {
  // The native edit goes before the window it lives in; the focus it gives
  // up on the way must not reach parents that may be half gone by now.
  destroying_ = true;
  // destroying_ is set before the edit is released, so FocusChanged and OnTextChanged return early
  // if they are called during teardown.
  edit_.reset();
  balloon_.reset();
  if (handle_ != 0 && loop_ != nullptr) loop_->DestroyWindow(handle_);
}

// Does nothing without a host, window or factory. Multi-line with wrapping wins when both
// multi-line flags are set.
void CEditTS::CreateEdit(std::int32_t flags, int max_length) {
  IToolkitHost* host = Host();
  if (host == nullptr || window_ == nullptr) return;
  platform::ITextEditFactory* factory = host->GetWindowSystem().GetTextEditFactory();
  if (factory == nullptr) return;
  platform::TextEditOptions options;
  if ((flags & kFlagMultiLine) != 0) {
    options.mode = platform::TextEditMode::kMultiLineWrap;
  } else if ((flags & kFlagMultiLineNoWrap) != 0) {
    options.mode = platform::TextEditMode::kMultiLineNoWrap;
  }
  options.password = password_;
  options.read_only = (flags & kFlagReadOnly) != 0;
  options.digits_only = (flags & kFlagDigits) != 0;
  options.max_length = max_length;
  edit_ = factory->CreateTextEdit(*window_, options, *this);
  if (edit_ == nullptr) return;
  const platform::Rect g = window_->Geometry();
  // No resize event has placed the new edit yet, so it is fitted to the current window size here.
  OnResize(platform::Size{g.Width(), g.Height()});
  edit_->SetColours(text_colour_, std::nullopt);
  ApplyFont();
  window_->SetCursor(platform::CursorShape::kIBeam);
}

// The message handle is made once. A negative maximum length from the record is stored as 0.
void CEditTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectWndTS::Load(record, placement);
  const std::int32_t flags = GetFlags();
  IToolkitHost* host = Host();
  if (handle_ == 0 && host != nullptr && host->GetMessageLoop() != nullptr) {
    loop_ = host->GetMessageLoop();
    handle_ = loop_->CreateWindow(this);
  }
  const bool password = (flags & kFlagPassword) != 0;
  const int max_length = std::max(0, record.GetNumber(skin::field::edit::kMaxLength));
  if (edit_ == nullptr) {
    password_ = password;
    CreateEdit(flags, max_length);
  } else {
    // The native edit exists: its kind is fixed.
    if ((flags & (kFlagMultiLine | kFlagMultiLineNoWrap)) != 0 &&
        edit_->Mode() == platform::TextEditMode::kSingleLine && host != nullptr) {
      host->ShowWarningBox(L"Warning...", L"After the control has been created, style MULTILINE cannot be set!");
    }
    if (password && !password_) {
      // What the edit shows now becomes the stored password.
      const std::wstring text = edit_->Text();
      password_ = true;
      edit_->SetPassword(true);
      // password_ is already true, so the shown text goes into the store and comes back as
      // bullets.
      SetEditText(text);
    }
    edit_->SetReadOnly((flags & kFlagReadOnly) != 0);
    edit_->SetDigitsOnly((flags & kFlagDigits) != 0);
    edit_->SetMaxLength(max_length);
  }
  if (edit_ != nullptr) {
    // The completions reach the edit only while the auto-complete flag is set; otherwise an empty
    // list is given.
    edit_->SetCompletions((flags & kFlagAutoComplete) != 0 ? completions_ : std::vector<std::wstring>{});
  }
  const skin::__packet tip = record.GetRecord(skin::field::edit::kTooltip);
  // A record without a tooltip keeps any balloon already made.
  if (tip.GetType() == skin::kToolTipType && host != nullptr) {
    balloon_ = std::make_unique<CToolTipTS>(*host, tip, balloon_timer_);
  }
}

// Load with placement may change visibility, so it is restored afterwards.
void CEditTS::Reload(const skin::__packet& record) {
  const bool visible = IsVisible();
  Load(record, WithPlacement::kYes);
  SetVisible(visible);
}

void CEditTS::SetVisible(bool visible) {
  CObjectWndTS::SetVisible(visible);
  if (!visible && balloon_ != nullptr) balloon_->Hide();
}

void CEditTS::Enable(bool enable) {
  CObjectWndTS::Enable(enable);
  if (edit_ != nullptr) edit_->SetEnabled(enable);
  Repaint();
}

void CEditTS::SetBalloonTimer(ITipTimer* timer) {
  balloon_timer_ = timer;
  // A balloon made already is made again on the new timer.
  if (balloon_ == nullptr) return;
  IToolkitHost* host = Host();
  if (host == nullptr) return;
  // The record is rebuilt from the old balloon's own properties, since the original record is not
  // kept.
  skin::__packet record(skin::kToolTipType);
  record.SetNumber(skin::field::kFlags, balloon_->ObjectFlags());
  record.SetNumber(skin::field::tooltip::kIcon, balloon_->Icon());
  record.SetText(skin::field::tooltip::kTitle, balloon_->Title());
  record.SetText(skin::field::tooltip::kText, balloon_->Text());
  record.SetNumber(skin::field::tooltip::kToolFlags, balloon_->ToolFlags());
  balloon_ = std::make_unique<CToolTipTS>(*host, record, timer);
}

void CEditTS::SetCompletions(std::vector<std::wstring> texts) {
  completions_ = std::move(texts);
  if (edit_ != nullptr && (GetFlags() & kFlagAutoComplete) != 0) edit_->SetCompletions(completions_);
}

// edit_ must exist. The caret is clamped to the stored length.
void CEditTS::ShowBullets(int caret) {
  edit_->SetText(std::wstring(store_.Length(), platform::kPasswordBullet));
  edit_->SetCaret(std::clamp(caret, 0, static_cast<int>(store_.Length())));
}

void CEditTS::SetEditText(const std::wstring& text) {
  if (edit_ == nullptr) return;
  // in_change_ makes OnTextChanged ignore the bullets being set, so the empty check and change
  // message are sent here instead. The plain path sends neither itself.
  if (password_) {
    // The store changes first, so the change handler finds it in step with
    // the bullets.
    store_.Assign(text);
    in_change_ = true;
    ShowBullets(static_cast<int>(store_.Length()));
    in_change_ = false;
    CheckEmpty(edit_->Text());
    PostToDialog(kMsgEditChange, static_cast<std::uintptr_t>(GetId()), static_cast<std::intptr_t>(handle_));
    Repaint();
    return;
  }
  edit_->SetText(text);
}

// A password edit answers from the store even when no native edit exists.
std::wstring CEditTS::GetEditText() const {
  if (password_) return store_.Text();
  return edit_ != nullptr ? edit_->Text() : std::wstring();
}

void CEditTS::SetValue(const std::wstring& value, std::int32_t access) {
  SetEditText(value);
  ApplyAccess(*this, access);
}

std::wstring CEditTS::GetValue() const { return GetEditText(); }

// Whitespace counts as content here, unlike in CheckEmpty.
bool CEditTS::IsEmpty() const { return password_ ? store_.Length() == 0 : edit_ == nullptr || edit_->Text().empty(); }

// Reports only transitions, and sends them synchronously, unlike the posted change messages.
void CEditTS::CheckEmpty(const std::wstring& text) {
  if ((GetFlags() & kFlagNotifyEmpty) == 0) return;
  const bool non_empty = !TrimmedEmpty(text);
  if (non_empty == non_empty_) return;
  non_empty_ = non_empty;
  SendToDialog(kMsgEditEmptyChange, static_cast<std::uintptr_t>(GetId()), non_empty ? 1 : 0);
}

void CEditTS::OnTextChanged() {
  if (in_change_ || destroying_ || edit_ == nullptr) return;
  in_change_ = true;
  const std::wstring text = edit_->Text();
  const int caret = edit_->Caret();
  // Emptiness is checked before and after the merge and filter, so the dialog ends up with the
  // final state while each transition is still sent only once.
  CheckEmpty(text);
  bool merged = true;
  if (password_) {
    merged = MergePasswordText(store_, text, caret);
    if (merged) {
      ShowBullets(caret);
    } else {
      // The change is abandoned: the bullets of the store come back.
      ShowBullets(std::min(caret, static_cast<int>(store_.Length())));
      ShowBalloon();
    }
  }
  if (merged && filter_) RunFilter(caret);
  CheckEmpty(edit_->Text());
  in_change_ = false;
  PostToDialog(kMsgEditChange, static_cast<std::uintptr_t>(GetId()), static_cast<std::intptr_t>(handle_));
  Repaint();
}

// The filter gets a writable buffer and its size including the NUL. When it rejects, the buffer
// holds the corrected text up to its first NUL, and the caret moves left by the number of
// characters removed. For example, "ab1c" with the caret at 3 filtered to "abc" leaves end 3,
// removed 1, caret 2.
void CEditTS::RunFilter(int caret) {
  // The text and a NUL; a password edit's unmasked copy is zeroed after.
  std::vector<wchar_t> wide;
  if (password_) {
    ZeroingChars plain;
    store_.Reveal(plain);
    wide.assign(plain.size() + 1, L'\0');
    for (std::size_t i = 0; i < plain.size(); ++i) wide[i] = static_cast<wchar_t>(plain[i]);
  } else {
    const std::wstring text = edit_->Text();
    wide.assign(text.begin(), text.end());
    wide.push_back(L'\0');
  }
  const std::size_t length = wide.size() - 1;
  const bool accepted = filter_(wide.data(), wide.size());
  if (accepted) {
    std::fill(wide.begin(), wide.end(), L'\0');
    if (balloon_ != nullptr) balloon_->Hide();
    return;
  }
  const std::size_t end = static_cast<std::size_t>(std::find(wide.begin(), wide.end(), L'\0') - wide.begin());
  const std::wstring_view corrected(wide.data(), end);
  const int removed = static_cast<int>(length) - static_cast<int>(end);
  const int new_caret = std::clamp(caret - std::max(0, removed), 0, static_cast<int>(end));
  if (password_) {
    store_.Assign(corrected);
    ShowBullets(new_caret);
  } else {
    // Updates are paused so the replacement of the text is drawn once.
    edit_->SetUpdatesEnabled(false);
    edit_->SetSelection(0, static_cast<int>(edit_->Text().size()));
    edit_->SetText(std::wstring(corrected));
    edit_->SetCaret(new_caret);
    edit_->SetUpdatesEnabled(true);
  }
  std::fill(wide.begin(), wide.end(), L'\0');
  ShowBalloon();
}

// The balloon opens at the window's bottom-left corner in screen coordinates for kBalloonMs.
void CEditTS::ShowBalloon() {
  if (balloon_ == nullptr || window_ == nullptr) return;
  const platform::Rect g = window_->Geometry();
  const platform::Point corner = window_->MapToGlobal(platform::Point{0, g.Height()});
  balloon_->ShowAt(static_cast<int>(kBalloonMs), corner.x, corner.y);
}

bool CEditTS::FieldHasFocus() const {
  if (edit_ != nullptr) return edit_->HasFocus();
  return window_ != nullptr && window_->HasFocus();
}

void CEditTS::OnFocusChange(bool) { FocusChanged(); }

// Acts only when focus actually changes; wparam is 1 on gain and 0 on loss.
void CEditTS::FocusChanged() {
  if (destroying_) return;
  const bool focused = FieldHasFocus();
  if (focused == focused_) return;
  focused_ = focused;
  // The host window hands its focus on to the native edit.
  if (focused && edit_ != nullptr && !edit_->HasFocus()) edit_->SetFocus();
  if (!focused && balloon_ != nullptr) balloon_->Hide();
  PostToDialog(kMsgEditFocus, focused ? 1 : 0, static_cast<std::intptr_t>(handle_));
  Repaint();
}

// Consumes no messages.
std::intptr_t CEditTS::OnMessage(const platform::Message&) { return 0; }

void CEditTS::ApplyFont() {
  IToolkitHost* host = Host();
  if (host == nullptr || edit_ == nullptr) return;
  platform::ITextService& text = host->GetTextService();
  const platform::IFont& font = text.GetFont(font_face_, font_points_, font_style_);
  edit_->SetFont(text.ResolvedFamily(font), font.PixelSize(), font_style_);
}

// An empty face and a size of 0 fall back to Tahoma and 8 points.
void CEditTS::SetFieldFont(const std::wstring& face, int size_points, std::int32_t style) {
  font_face_ = face.empty() ? L"Tahoma" : face;
  font_points_ = size_points == 0 ? 8 : size_points;
  font_style_ = style;
  ApplyFont();
  Repaint();
}

void CEditTS::SetFieldColours(std::uint32_t text, std::uint32_t background) {
  text_colour_ = text;
  background_ = background;
  if (edit_ != nullptr) edit_->SetColours(text, std::nullopt);
  Repaint();
}

void CEditTS::SetFieldHint(const std::wstring& text) {
  field_hint_ = text;
  Repaint();
}

// The field hint shows only while the edit is empty and unfocused.
std::optional<CEditTS::Hint> CEditTS::HintToDraw() const {
  if (field_hint_.empty() || !IsEmpty() || focused_) return std::nullopt;
  return Hint{field_hint_, text_colour_, font_face_, font_points_, font_style_};
}

void CEditTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  const bool framed = GetParent() != nullptr && dynamic_cast<const CFieldFrameTS*>(&GetParent()->Self()) != nullptr;
  // Inside a CFieldFrameTS the frame draws the outline, so only the background is filled. Alone,
  // the whole rectangle is filled with the line colour and then all but a 1 px border with the
  // ground, which assumes all starts at 0,0.
  if (framed) {
    dc.FillRect(all, platform::ColourRefToArgb(background_));
  } else {
    // An edit on its own draws the skin's field outline: the control line,
    // the accent while focused, the grey pair while disabled.
    const bool enabled = IsEnabled();
    const std::uint32_t line = !enabled ? kLineDisabled : focused_ ? kLineFocused : kLine;
    dc.FillRect(all, platform::ColourRefToArgb(line));
    dc.FillRect(platform::Rect{1, 1, all.right - 1, all.bottom - 1},
                platform::ColourRefToArgb(enabled ? background_ : kGroundDisabled));
  }
  IToolkitHost* host = Host();
  if (const std::optional<Hint> hint = HintToDraw(); hint && host != nullptr) {
    platform::ITextService& text = host->GetTextService();
    const platform::IFont& font = text.GetFont(hint->face, hint->points, hint->style);
    text.Draw(dc, font, hint->text, platform::Rect{5, 0, all.right, all.bottom},
              platform::kTextSingleLine | platform::kTextVCentre | platform::kTextNoPrefix, hint->colour);
  }
}

// std::max keeps the right and bottom edges from falling before the insets when the window is
// smaller than them.
void CEditTS::OnResize(platform::Size size) {
  if (edit_ == nullptr) return;
  // Multi-line edits start at the top; a single line is centred by the
  // native edit itself.
  edit_->SetGeometry(platform::Rect{kInsetX, kInsetY, std::max(kInsetX, size.width - kInsetX),
                                    std::max(kInsetY, size.height - kInsetY)});
}

// With no host or an empty lookup result, the key itself becomes the hint.
void CEdit2TS::SetHint(const std::wstring& key) {
  hint_.clear();
  if (!key.empty()) {
    IToolkitHost* host = Host();
    hint_ = host != nullptr ? host->GetText(key) : std::wstring();
    if (hint_.empty()) hint_ = key;
  }
  Repaint();
}

// This hint stays while focused, in italic, and takes precedence over the base field hint.
std::optional<CEditTS::Hint> CEdit2TS::HintToDraw() const {
  if (!hint_.empty() && IsEmpty()) return Hint{hint_, kHintColour, L"Tahoma", 8, platform::kFontItalic};
  return CEditTS::HintToDraw();
}

// Each container's direct children are checked for an edit before any nested container. Nested
// containers are pushed in reverse, so they are searched in window order, depth first.
IFramedField* CEditBackTS::FindField() {
  std::vector<CContainerBaseTS*> stack{this};
  while (!stack.empty()) {
    CContainerBaseTS* c = stack.back();
    stack.pop_back();
    for (std::size_t i = 0; i < c->GetChildCount(); ++i) {
      CObjectTS* child = c->GetChildAt(i);
      if (auto* edit = dynamic_cast<CEditTS*>(child)) return edit;
    }
    for (std::size_t i = c->GetChildCount(); i-- > 0;) {
      if (auto* inner = dynamic_cast<CContainerBaseTS*>(c->GetChildAt(i))) stack.push_back(inner);
    }
  }
  return nullptr;
}

// Any text change clears the error state.
void CEditBackTS::OnFieldMessage(const platform::Message& message) {
  if (message.id == kMsgEditChange) SetError(false);
}

// Null when the field is not a CEditTS.
CEditTS* CEditBackTS::Edit() const { return dynamic_cast<CEditTS*>(Field()); }

}  // namespace toolkit
