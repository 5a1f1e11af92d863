/*
 * CComboBoxTS creates a native combo box inside its own window on first need (EnsureNative) and
 * forwards the list operations to it, answering -1, 0 or empty text while it is absent. Its window
 * paints the ground, a one-pixel edge when not framed, and the arrow strip, and when the window is
 * hidden it blends the native combo box's own rendering over that picture. The native delegate
 * callbacks become command codes and focus messages posted to the dialog through Post, which goes
 * quiet once the destructor clears loop_. CComboBoxHistoryTS mirrors its entries in history_,
 * keeps a fixed item after them that comes with the first entry and goes with the last, and shifts
 * its remembered selection across inserts and removals.
 */
#include "toolkit/combo_box.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "skin/image_ts.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

// "Tahoma" 8, the combo boxes' font.
constexpr wchar_t kFace[] = L"Tahoma";
constexpr int kPoints = 8;

// Source over: `argb` carries its own alpha.
void BlendOver(platform::Surface& dc, int x0, int y0, const platform::Surface& over) {
  // Source-over blend of `over` onto `dc` with its top-left corner at (x0, y0); rows and columns
  // falling outside `dc` are skipped, so negative offsets are allowed.
  for (int y = 0; y < over.height(); ++y) {
    const int dy = y0 + y;
    if (dy < 0 || dy >= dc.height()) continue;
    const std::uint32_t* src = over.Row(y);
    std::uint32_t* dst = dc.Row(dy);
    for (int x = 0; x < over.width(); ++x) {
      const int dx = x0 + x;
      if (dx < 0 || dx >= dc.width()) continue;
      const std::uint32_t s = src[x];
      const std::uint32_t a = s >> 24;
      // Fully transparent pixels leave the destination untouched.
      if (a == 0) continue;
      const std::uint32_t d = dst[dx];
      std::uint32_t out = 0xFF000000u;
      // Only the three colour bytes are mixed, and the result is always opaque. Each channel is
      // rounded: s=255, d=0, a=128 gives (32640 + 127) / 255 = 128.
      for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t sc = (s >> shift) & 0xFF;
        const std::uint32_t dcc = (d >> shift) & 0xFF;
        out |= ((sc * a + dcc * (255 - a) + 127) / 255) << shift;
      }
      dst[dx] = out;
    }
  }
}

}  // namespace

// The colours start from the system window text and window colours and stay so until SetColours.
CComboBoxTS::CComboBoxTS()
    : text_colour_(platform::GetSystemColour(platform::SystemColour::kWindowText)),
      background_(platform::GetSystemColour(platform::SystemColour::kWindow)) {}

CComboBoxTS::~CComboBoxTS() {
  // The native combo box lives inside the window: it goes first, and what
  // it reports on its way out (a lost focus) is posted nowhere, as the
  // parents may be half gone by now.
  platform::MessageLoop* loop = loop_;
  loop_ = nullptr;
  combo_.reset();
  balloon_.reset();
  // The window is destroyed last, and only when Load created one while a message loop was known.
  if (handle_ != 0 && loop != nullptr) loop->DestroyWindow(handle_);
}

platform::ComboOptions CComboBoxTS::NativeOptions() const {
  return platform::ComboOptions{IsEditable(), IsSorted()};
}

void CComboBoxTS::EnsureNative() {
  IToolkitHost* host = Host();
  // Runs its body once: later calls return while combo_ exists. A failed creation leaves combo_
  // null, so the next call tries again.
  if (combo_ != nullptr || window_ == nullptr || host == nullptr) return;
  combo_ = host->GetWindowSystem().CreateComboBox(*window_, *this);
  if (combo_ == nullptr) return;
  const platform::Rect g = window_->Geometry();
  // The native combo box fills the window's whole area from its own origin; OnResize keeps it so.
  combo_->SetGeometry(platform::Rect{0, 0, g.Width(), g.Height()});
  combo_->SetArrowWidth(kArrowWidth);
  ApplyColours();
  combo_->SetVisible(true);
}

void CComboBoxTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectWndTS::Load(record, placement);
  IToolkitHost* host = Host();
  // handle_ stays set across loads, so a second Load reuses the window instead of creating
  // another.
  if (host != nullptr && handle_ == 0 && host->GetMessageLoop() != nullptr) {
    loop_ = host->GetMessageLoop();
    handle_ = loop_->CreateWindow(this);
  }
  // The balloon is rebuilt on every load and exists only when field 16 is a tooltip record and a
  // host is present.
  balloon_.reset();
  const skin::__packet tip = record.GetRecord(skin::field::combo::kTooltip);
  if (tip.GetType() == skin::kToolTipType && host != nullptr) balloon_ = std::make_unique<CToolTipTS>(*host, tip);
  EnsureNative();
  // Without a native combo box no options, font or items are applied.
  if (combo_ == nullptr) return;
  combo_->SetOptions(NativeOptions());
  combo_->SetEnabled((GetFlags() & kFlagDisabled) == 0);
  ApplyColours();
  if (host != nullptr) combo_->SetFont(host->GetTextService().GetFont(kFace, kPoints, 0));
  // ClearItems and AddItem are virtual, so a history combo box resets its entries and inserts its
  // fixed item through its own overrides here.
  ClearItems();
  const skin::__packet keys = record.GetRecord(skin::field::combo::kItems);
  if (keys.GetType() == skin::kListType) {
    // List records are read from index 1 to ItemCount inclusive; empty keys are skipped.
    for (std::size_t i = 1; i <= keys.ItemCount(); ++i) {
      const std::wstring key = keys.GetText(static_cast<std::int32_t>(i));
      if (key.empty()) continue;
      const std::wstring text = host != nullptr ? host->GetText(key) : std::wstring();
      // An empty lookup result, or no host, shows the key itself.
      AddItem(text.empty() ? key : text);
    }
  }
}

int CComboBoxTS::GetItemCount() const { return combo_ != nullptr ? combo_->Count() : 0; }

int CComboBoxTS::AddItem(const std::wstring& text) { return combo_ != nullptr ? combo_->AddItem(text) : -1; }

int CComboBoxTS::InsertItem(int index, const std::wstring& text) {
  if (combo_ == nullptr) return -1;
  // Any index outside 0..Count, negative included, appends: with 3 items, index 7 becomes 3, and
  // that index is returned.
  if (index < 0 || index > combo_->Count()) index = combo_->Count();
  combo_->InsertItem(index, text);
  return index;
}

void CComboBoxTS::RemoveItem(int index) {
  if (combo_ != nullptr) combo_->RemoveItem(index);
}

void CComboBoxTS::ClearItems() {
  if (combo_ != nullptr) combo_->ClearItems();
}

void CComboBoxTS::SetSelection(int index) {
  if (combo_ != nullptr) combo_->SetCurrentIndex(index);
}

int CComboBoxTS::GetSelection() const { return combo_ != nullptr ? combo_->CurrentIndex() : -1; }

std::wstring CComboBoxTS::GetItemText(int index) const { return combo_ != nullptr ? combo_->ItemText(index) : L""; }

std::wstring CComboBoxTS::GetEditText() const { return combo_ != nullptr ? combo_->EditText() : L""; }

void CComboBoxTS::SetValue(const std::wstring& value, std::int32_t access) {
  if (combo_ != nullptr) {
    int found = -1;
    // Linear search for the first item with exactly that text; none found leaves -1, which
    // SetSelection passes on to clear the choice.
    for (int i = 0; i < combo_->Count() && found < 0; ++i) {
      if (combo_->ItemText(i) == value) found = i;
    }
    SetSelection(found);
    if (IsEditable()) combo_->SetEditText(value);
  }
  // Access is applied even when there is no native combo box.
  ApplyAccess(*this, access);
}

std::wstring CComboBoxTS::GetValue() const {
  if (combo_ == nullptr) return {};
  return IsEditable() ? combo_->EditText() : combo_->ItemText(combo_->CurrentIndex());
}

void CComboBoxTS::SetColours(std::uint32_t text, std::uint32_t background) {
  text_colour_ = text;
  background_ = background;
  ApplyColours();
  Repaint();
}

void CComboBoxTS::ApplyColours() {
  if (combo_ == nullptr) return;
  // A combo box that stands alone greys its text when disabled; a frame's
  // colours say it themselves.
  const bool greyed = !framed_ && !IsEnabled();
  // Only a standalone, disabled combo box is greyed; a framed one keeps the frame's colours.
  combo_->SetColours(greyed ? platform::GetSystemColour(platform::SystemColour::kGrayText) : text_colour_, background_);
}

void CComboBoxTS::SetControlFont(const platform::IFont& font) {
  if (combo_ != nullptr) combo_->SetFont(font);
}

void CComboBoxTS::SetFieldFont(const std::wstring& face, int size_points, std::int32_t style) {
  if (IToolkitHost* host = Host()) SetControlFont(host->GetTextService().GetFont(face, size_points, style));
}

void CComboBoxTS::SetArrowImages(const std::array<std::wstring, kArrowLookCount>& references) {
  arrow_images_ = references;
  Repaint();
}

void CComboBoxTS::SetHint(const std::wstring& text) {
  hint_ = text;
  ShowHint();
}

void CComboBoxTS::ShowHint() {
  // The hint is cleared while the focus is anywhere inside the combo box.
  if (combo_ != nullptr) combo_->SetPlaceholder(focus_inside_ ? std::wstring() : hint_);
}

void CComboBoxTS::SetFramed(bool framed) {
  framed_ = framed;
  ApplyColours();
  Repaint();
}

bool CComboBoxTS::HasFocusInside() const { return focus_inside_; }

CComboBoxTS::ArrowLook CComboBoxTS::CurrentArrowLook() const {
  // Precedence: disabled, then an open popup (pressed), then hover.
  if (!IsEnabled()) return kArrowDisabled;
  if (combo_ != nullptr && combo_->IsPopupShown()) return kArrowPressed;
  if (combo_ != nullptr && combo_->IsHover()) return kArrowHover;
  return kArrowNormal;
}

void CComboBoxTS::SetVisible(bool visible) {
  CObjectWndTS::SetVisible(visible);
  Repaint();
}

void CComboBoxTS::Enable(bool enable) {
  CObjectWndTS::Enable(enable);
  if (combo_ != nullptr) combo_->SetEnabled(enable);
  ApplyColours();
  Repaint();
}

void CComboBoxTS::OnResize(platform::Size size) {
  if (combo_ != nullptr) combo_->SetGeometry(platform::Rect{0, 0, size.width, size.height});
}

void CComboBoxTS::DrawArrow(platform::Surface& dc, const platform::Rect& area) {
  IToolkitHost* host = Host();
  const ArrowLook look = CurrentArrowLook();
  std::wstring reference = arrow_images_[static_cast<std::size_t>(look)];
  // An empty reference for the current look falls back to the normal look's.
  if (reference.empty()) reference = arrow_images_[kArrowNormal];
  if (!reference.empty() && host != nullptr) {
    if (skin::CImageTS* image = host->GetImageEngine().GetImage(reference); image != nullptr && image->IsLoaded()) {
      // At its own size, centred in the strip.
      const int w = std::min(image->width(), area.Width());
      const int h = std::min(image->height(), area.Height());
      image->DrawAll(dc, area.left + (area.Width() - w) / 2, area.top + (area.Height() - h) / 2, w, h,
                     skin::Tile::kNo, skin::Smooth::kYes);
      return;
    }
  }
  // No pictures: a small chevron in the text colour.
  const std::uint32_t colour = platform::ColourRefToArgb(
      look == kArrowDisabled ? platform::GetSystemColour(platform::SystemColour::kGrayText) : text_colour_);
  // The chevron has four rows of 7, 5, 3 and 1 pixels centred on cx, starting one pixel above the
  // vertical middle; pixels off the surface are skipped.
  const int cx = area.left + area.Width() / 2;
  const int cy = area.top + area.Height() / 2 - 1;
  for (int row = 0; row < 4; ++row) {
    for (int dx = -3 + row; dx <= 3 - row; ++dx) {
      const int x = cx + dx;
      const int y = cy + row;
      if (x >= 0 && y >= 0 && x < dc.width() && y < dc.height()) dc.SetPixel(x, y, colour);
    }
  }
}

void CComboBoxTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  // The same greyed rule as ApplyColours, with the button face colour as the ground.
  const bool greyed = !framed_ && !IsEnabled();
  dc.FillRect(all, platform::ColourRefToArgb(greyed ? platform::GetSystemColour(platform::SystemColour::kButtonFace)
                                                    : background_));
  platform::Rect inner = all;
  if (!framed_) {
    // The sunken edge of a combo box that stands alone.
    const std::uint32_t edge =
        platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonShadow));
    // The edges are drawn from the origin out to all.right and all.bottom, so `all` is taken as
    // starting at (0, 0).
    dc.FillRect(platform::Rect{0, 0, all.right, 1}, edge);
    dc.FillRect(platform::Rect{0, all.bottom - 1, all.right, all.bottom}, edge);
    dc.FillRect(platform::Rect{0, 0, 1, all.bottom}, edge);
    dc.FillRect(platform::Rect{all.right - 1, 0, all.right, all.bottom}, edge);
    inner = platform::Rect{1, 1, all.right - 1, all.bottom - 1};
  }
  // The arrow strip is kArrowWidth wide at the right of the inner area, narrowed to the inner area
  // when the control is narrower.
  DrawArrow(dc, platform::Rect{std::max(inner.left, inner.right - kArrowWidth), inner.top, inner.right, inner.bottom});
  // A window that is not shown is pictured with the combo box's own
  // drawing over it; a shown one has the native combo box on top.
  if (combo_ != nullptr && window_ != nullptr && !window_->IsVisible()) {
    const platform::Surface native = combo_->Render();
    const platform::Rect at = combo_->Geometry();
    BlendOver(dc, at.left, at.top, native);
  }
}

void CComboBoxTS::OnFocusChange(bool focused) {
  // The window hands its focus to the native combo box, and a loss takes
  // it from all its parts. Without a native one the window's focus is the
  // combo box's.
  if (combo_ != nullptr) {
    // With a native combo box, the focus change only travels to it; its own part-focus callbacks
    // then update focus_inside_.
    if (focused) {
      combo_->SetFocus();
    } else {
      combo_->ClearFocus();
    }
    return;
  }
  // Without one, the window's focus is recorded and the part handler runs directly, so the focus
  // message is still posted.
  window_focus_ = focused;
  OnFocusChange(platform::ComboPart::kCombo, focused);
}

void CComboBoxTS::Post(platform::MessageId id, std::uintptr_t wparam, std::intptr_t lparam) {
  // Nothing goes out once destruction has begun (the loop is dropped first).
  if (loop_ != nullptr) PostToDialog(id, wparam, lparam);
}

void CComboBoxTS::PostCommandCode(unsigned code) {
  // The command's wparam carries the control id and the notification code; its lparam is the
  // window handle.
  Post(platform::kMsgCommand, ComboCommand(GetId(), code), static_cast<std::intptr_t>(handle_));
}

void CComboBoxTS::PostFocus(bool focused) {
  Post(kMsgEditFocus, focused ? 1 : 0, static_cast<std::intptr_t>(handle_));
}

void CComboBoxTS::OnSelectionChange(int) { PostCommandCode(kComboSelectionChange); }

void CComboBoxTS::OnEditChange(const std::wstring&) { PostCommandCode(kComboEditChange); }

void CComboBoxTS::OnDropDown(bool open) {
  PostCommandCode(open ? kComboDropDown : kComboCloseUp);
  // The repaint lets the arrow take or leave its pressed look as the popup opens or closes.
  Repaint();
}

void CComboBoxTS::OnFocusChange(platform::ComboPart, bool) {
  // One message per change of the whole: moving between the combo box,
  // its edit and its list is no change to a frame.
  const bool inside = window_focus_ || (combo_ != nullptr && (combo_->HasFocus(platform::ComboPart::kCombo) ||
                                                              combo_->HasFocus(platform::ComboPart::kEdit) ||
                                                              combo_->HasFocus(platform::ComboPart::kList)));
  // Nothing is posted or redrawn while the combined focus state stays the same.
  if (inside == focus_inside_) return;
  focus_inside_ = inside;
  ShowHint();
  // The balloon is hidden when the focus leaves, never shown here.
  if (!inside && balloon_ != nullptr) balloon_->Hide();
  PostFocus(inside);
}

// The repaint updates the arrow's hover look.
void CComboBoxTS::OnHoverChange(bool) { Repaint(); }

// CComboBoxHistoryTS

void CComboBoxHistoryTS::Load(const skin::__packet& record, WithPlacement placement) {
  // The fixed text is read before the base Load because the base Load's AddItem calls insert the
  // fixed item with the first entry. An empty key keeps the default text; a key without a
  // translation shows the key.
  const std::wstring key = record.GetText(skin::field::combo::kClearKey);
  if (!key.empty()) {
    IToolkitHost* host = Host();
    const std::wstring text = host != nullptr ? host->GetText(key) : std::wstring();
    fixed_text_ = text.empty() ? key : text;
  }
  CComboBoxTS::Load(record, placement);
}

platform::ComboOptions CComboBoxHistoryTS::NativeOptions() const {
  // The history sorts its entries itself: the fixed item stays last.
  return platform::ComboOptions{IsEditable(), false};
}

int CComboBoxHistoryTS::GetItemCount() const { return static_cast<int>(history_.size()); }

int CComboBoxHistoryTS::InsertEntry(int index, const std::wstring& text) {
  platform::IComboBox* combo = Native();
  if (combo == nullptr) return -1;
  // The index must lie within 0..history size; both callers ensure this.
  const bool first = history_.empty();
  combo->InsertItem(index, text);
  history_.insert(history_.begin() + index, text);
  if (first) {
    // The fixed item goes just after the first entry, at native index 1, in underlined Tahoma 8.
    combo->InsertItem(1, fixed_text_);
    if (IToolkitHost* host = Host()) {
      combo->SetItemFont(1, &host->GetTextService().GetFont(L"Tahoma", 8, platform::kFontUnderline));
    }
  }
  // A remembered selection at or after the insert point moves down: selected 2, insert at 1, gives
  // 3; -1 stays -1.
  if (selected_ >= index) ++selected_;
  return index;
}

int CComboBoxHistoryTS::AddItem(const std::wstring& text) {
  const int fixed = static_cast<int>(history_.size());
  // Unsorted entries append just before the fixed item, whose native index equals the entry count.
  const int index = IsSorted() ? platform::SortedInsertIndex(history_, text) : fixed;
  return InsertEntry(index, text);
}

int CComboBoxHistoryTS::InsertItem(int index, const std::wstring& text) {
  const int fixed = static_cast<int>(history_.size());
  // Indices out of range, including negative ones, append before the fixed item.
  if (index < 0 || index > fixed) index = fixed;
  return InsertEntry(index, text);
}

void CComboBoxHistoryTS::RemoveItem(int index) {
  platform::IComboBox* combo = Native();
  // Only entries can be removed; the fixed item's index, equal to the entry count, is rejected.
  if (combo == nullptr || index < 0 || index >= static_cast<int>(history_.size())) return;
  combo->RemoveItem(index);
  history_.erase(history_.begin() + index);
  // Removing the remembered selection forgets it; removing an earlier entry shifts it up by one.
  if (selected_ == index) {
    selected_ = -1;
  } else if (selected_ > index) {
    --selected_;
  }
  // With the last entry gone, the fixed item is cleared from the native list as well.
  if (history_.empty()) combo->ClearItems();
}

void CComboBoxHistoryTS::ClearItems() {
  // The base call clears the native list, including the fixed item.
  CComboBoxTS::ClearItems();
  history_.clear();
  selected_ = -1;
}

void CComboBoxHistoryTS::SetSelection(int index) {
  CComboBoxTS::SetSelection(index);
  // What is remembered is read back from the native combo box, not taken from the requested index.
  selected_ = GetSelection();
}

}  // namespace toolkit
