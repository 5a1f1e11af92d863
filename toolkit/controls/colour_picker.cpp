/*
 * Implements a colour control that draws the current colour as a framed swatch on a button and, on
 * click or key, opens a frameless pop-up grid of fixed palette colours. The picker creates its
 * pop-up once, on first use, and tells it where to open; the pop-up tracks a highlighted swatch
 * through mouse and arrow keys. Picking a swatch closes the pop-up, which resets the picker's
 * pressed look and focus, and then calls OnPicked, which stores the colour and posts two messages
 * to the dialog. Closing hides the pop-up window and keeps it for the next opening.
 */
#include "toolkit/controls/colour_picker.h"

#include <algorithm>

#include "platform/message_loop.h"
#include "toolkit/container.h"
#include "toolkit/controls/family_container.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

constexpr std::wstring_view kButtonNormal = L"skin:buttons\\button_normal.png";
constexpr std::wstring_view kButtonOver = L"skin:buttons\\button_over.png";
constexpr std::wstring_view kButtonPressed = L"skin:buttons\\button_pressed.png";
constexpr std::wstring_view kButtonDisabled = L"skin:buttons\\button_disabled.png";
constexpr std::wstring_view kButtonFocused = L"skin:buttons\\button_focused.png";
constexpr int kArrowSpace = 16;  // the drop-down mark at the right

// Sets the alpha byte to fully opaque and keeps the low 24 colour bits.
std::uint32_t Opaque(std::uint32_t rgb) { return 0xFF000000u | (rgb & 0x00FFFFFFu); }

}  // namespace

const std::array<std::uint32_t, CColourPopupTS::kColumns * CColourPopupTS::kRows>& CColourPopupTS::Palette() {
  // Row-major, matching SwatchRect: entry index equals row * kColumns + column.
  static const std::array<std::uint32_t, kColumns * kRows> kPalette = {
      0x000000, 0x404040, 0x5B6573, 0x8A94A3, 0xB8C0CC, 0xD6DAE0, 0xF3F4F6, 0xFFFFFF,  // greys
      0xFDD8D8, 0xFFDCC3, 0xFFEFB3, 0xC9F0DB, 0xC2EDE8, 0xD2E0FB, 0xE6D5F5, 0xF9D3E8,  // tints
      0xF2777A, 0xFA934E, 0xFFD666, 0x5BC48A, 0x3DBFAE, 0x6E9AF2, 0xAB7ED6, 0xE57AB8,
      0xE5484D, 0xF76B15, 0xFFC53D, 0x30A46C, 0x12A594, 0x2F6FEB, 0x8E4EC6, 0xD6409F,  // the hues
      0x9B1C20, 0xA83F00, 0x9E6C00, 0x18794E, 0x0D7062, 0x1B4DB0, 0x5E2E8F, 0x8E2468,  // shades
  };
  return kPalette;
}

CColourPopupTS::CColourPopupTS(CColourPickerTS& picker) : picker_(picker) {}

CColourPopupTS::~CColourPopupTS() = default;

platform::Size CColourPopupTS::GridSize() {
  // Padding on both sides, all swatches, and one gap between each pair of neighbours.
  return platform::Size{2 * kPadding + kColumns * kSwatch + (kColumns - 1) * kGap,
                        2 * kPadding + kRows * kSwatch + (kRows - 1) * kGap};
}

platform::Rect CColourPopupTS::SwatchRect(int index) const {
  // An index of kColumns + 1 is row 1, column 1.
  const int column = index % kColumns;
  const int row = index / kColumns;
  return platform::Rect::FromSize(kPadding + column * (kSwatch + kGap), kPadding + row * (kSwatch + kGap), kSwatch,
                                  kSwatch);
}

int CColourPopupTS::SwatchAt(platform::Point p) const {
  for (int i = 0; i < kColumns * kRows; ++i) {
    // The gaps belong to the swatch before them, so the grid has no holes.
    platform::Rect r = SwatchRect(i);
    r.right += kGap;
    r.bottom += kGap;
    if (r.Contains(p.x, p.y)) return i;
  }
  // Points in the padding around the grid match no swatch and give -1.
  return -1;
}

bool CColourPopupTS::IsOpen() const { return open_; }

void CColourPopupTS::Open(platform::Point screen, std::uint32_t colour) {
  IToolkitHost* host = picker_.Host();
  if (host == nullptr) return;
  // The window is made once, as a frameless pop-up owned by the picker's window, and reused on
  // later openings.
  if (window_ == nullptr) {
    window_ = host->GetWindowSystem().CreateWindow(
        platform::WindowOptions{platform::WindowKind::kPopup, picker_.GetWindow(), platform::kWindowFrameless}, *this);
  }
  const auto& palette = Palette();
  const auto at = std::find(palette.begin(), palette.end(), colour & 0x00FFFFFFu);
  // The alpha byte is ignored when matching, and a colour not in the palette highlights the first
  // swatch.
  highlight_ = at != palette.end() ? static_cast<int>(at - palette.begin()) : 0;
  const platform::Size size = GridSize();
  // Inside the work area: above the picker when there is no room below.
  const platform::Rect work = host->GetWindowSystem().WorkAreaAt(screen);
  // The pop-up is moved left so its right edge stays inside the work area; when it is wider than
  // the work area, it starts at the work area's left edge.
  int x = std::clamp(screen.x, work.left, std::max(work.left, work.right - size.width));
  int y = screen.y;
  if (y + size.height > work.bottom && picker_.GetWindow() != nullptr) {
    // When it would overflow the bottom, the pop-up's bottom edge is placed at the picker's top
    // edge.
    y = picker_.GetWindow()->MapToGlobal(platform::Point{0, 0}).y - size.height;
  }
  window_->SetGeometry(platform::Rect::FromSize(x, y, size.width, size.height));
  open_ = true;
  window_->SetVisible(true);
  window_->Activate();
  window_->SetFocus();
  window_->InvalidateAll();
}

void CColourPopupTS::Close() {
  if (!open_) return;
  // Cleared before hiding, so a Close that comes back through the visibility or activation
  // handlers returns at once.
  open_ = false;
  // Hidden, not destroyed: this may run inside the window's own input.
  if (window_ != nullptr) window_->SetVisible(false);
  picker_.OnPopupClosed();
}

void CColourPopupTS::Highlight(int index) {
  // Out-of-range indexes stop at the first or last swatch; a repaint happens only when the
  // highlight moves.
  index = std::clamp(index, 0, kColumns * kRows - 1);
  if (index == highlight_) return;
  highlight_ = index;
  if (window_ != nullptr) window_->InvalidateAll();
}

void CColourPopupTS::Pick(int index) {
  // A release outside every swatch picks nothing and leaves the pop-up open.
  if (index < 0) return;
  const std::uint32_t colour = Palette()[static_cast<std::size_t>(index)];
  // The pop-up closes first, so the picker's pressed look and focus are back before it handles the
  // pick.
  Close();
  picker_.OnPicked(colour);
}

const platform::Surface* CColourPopupTS::OnPaint(const platform::Rect&) {
  const platform::Size size = GridSize();
  // The picture is reallocated only when the grid size differs from its current size.
  if (picture_.width() != size.width || picture_.height() != size.height) picture_ = platform::Surface(size.width, size.height);
  IToolkitHost* host = picker_.Host();
  const platform::Rect all{0, 0, size.width, size.height};
  // When the skin has no pop-up piece, a white fill with an outline is drawn instead.
  if (!pieces::Draw(host, picture_, pieces::kPopupSheet, all, 6, 6)) {
    picture_.FillRect(all, pieces::kWhite);
    pieces::Outline(picture_, all, pieces::kThumb);
  }
  const auto& palette = Palette();
  for (int i = 0; i < kColumns * kRows; ++i) {
    const platform::Rect r = SwatchRect(i);
    picture_.FillRect(r, Opaque(palette[static_cast<std::size_t>(i)]));
    const bool hot = i == highlight_;
    const platform::Rect frame{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
    // The highlighted swatch's frame is 2 pixels larger on every side; without skin pieces it
    // becomes a 2-pixel accent outline, and other swatches get a faint outline.
    if (!pieces::Draw(host, picture_, hot ? pieces::kSwatchFrameOver : pieces::kSwatchFrame, hot ? frame : r, 3, 3)) {
      if (hot) {
        pieces::Outline(picture_, frame, pieces::kAccent, 2);
      } else {
        pieces::Outline(picture_, r, 0x33000000u | (pieces::kSlate & 0x00FFFFFFu));
      }
    }
  }
  return &picture_;
}

void CColourPopupTS::OnMouseMove(const platform::MouseEvent& event) {
  const int at = SwatchAt(event.pos);
  // Moving over the padding keeps the last highlight.
  if (at >= 0) Highlight(at);
}

void CColourPopupTS::OnMouseRelease(const platform::MouseEvent& event) {
  if (event.button != platform::MouseButton::kLeft) return;
  Pick(SwatchAt(event.pos));
}

bool CColourPopupTS::OnKeyPress(const platform::KeyEvent& event) {
  const int column = highlight_ % kColumns;
  switch (event.key) {
    // The arrows stop at the edges of the grid instead of wrapping, so Left in column 0 and Down
    // in the last row change nothing.
    case platform::kKeyLeft: Highlight(column > 0 ? highlight_ - 1 : highlight_); return true;
    case platform::kKeyRight: Highlight(column + 1 < kColumns ? highlight_ + 1 : highlight_); return true;
    case platform::kKeyUp: Highlight(highlight_ >= kColumns ? highlight_ - kColumns : highlight_); return true;
    case platform::kKeyDown: Highlight(highlight_ + kColumns < kColumns * kRows ? highlight_ + kColumns : highlight_); return true;
    case platform::kKeyHome: Highlight(0); return true;
    case platform::kKeyEnd: Highlight(kColumns * kRows - 1); return true;
    case platform::kKeyReturn:
    case platform::kKeySpace: Pick(highlight_); return true;
    case platform::kKeyEscape:
    case platform::kKeyTab: Close(); return true;
    default: return true;  // a pop-up keeps its keys
  }
}

void CColourPopupTS::OnVisibilityChange(bool visible) {
  // The desktop closed it (a click elsewhere).
  if (!visible) Close();
}

void CColourPopupTS::OnActivationChange(bool active) {
  if (!active) Close();
}

bool CColourPopupTS::OnCloseRequest() {
  Close();
  return true;
}

CColourPickerTS::CColourPickerTS() = default;

CColourPickerTS::~CColourPickerTS() = default;

// Prints bits 23 to 0 as six upper-case hex digits and ignores the top byte: 0x12AB0F gives
// "#12AB0F".
std::wstring CColourPickerTS::FormatColour(std::uint32_t rgb) {
  static constexpr wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring text = L"#";
  for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(rgb >> shift) & 0xF];
  return text;
}

bool CColourPickerTS::ParseColour(std::wstring_view text, std::uint32_t& rgb) {
  // The '#' is optional, and exactly six hex digits of either case must follow; on failure `rgb`
  // is left as it was.
  if (!text.empty() && text.front() == L'#') text.remove_prefix(1);
  if (text.size() != 6) return false;
  std::uint32_t value = 0;
  for (wchar_t c : text) {
    int digit = 0;
    if (c >= L'0' && c <= L'9') {
      digit = c - L'0';
    } else if (c >= L'a' && c <= L'f') {
      digit = c - L'a' + 10;
    } else if (c >= L'A' && c <= L'F') {
      digit = c - L'A' + 10;
    } else {
      return false;
    }
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  rgb = value;
  return true;
}

void CColourPickerTS::SetColour(std::uint32_t rgb) {
  // The alpha byte is dropped, and a repaint happens only when the colour changes.
  rgb &= 0x00FFFFFFu;
  if (rgb == colour_) return;
  colour_ = rgb;
  Repaint();
}

void CColourPickerTS::SetValue(const std::wstring& value, std::int32_t access) {
  std::uint32_t rgb = colour_;
  // A value that does not parse keeps the current colour, but the access flags are still applied.
  if (ParseColour(value, rgb)) SetColour(rgb);
  ApplyAccess(*this, access);
}

CColourPopupTS& CColourPickerTS::Popup() {
  if (popup_ == nullptr) popup_ = std::make_unique<CColourPopupTS>(*this);
  return *popup_;
}

void CColourPickerTS::OpenPopup() {
  // Nothing happens when the picker is disabled, has no window, or already shows its pop-up.
  if (!IsEnabled() || window_ == nullptr || Popup().IsOpen()) return;
  pressed_ = true;
  Repaint();
  const platform::Rect g = GetWindowRect();
  // The pop-up opens 2 pixels below the picker's bottom-left corner, in screen coordinates.
  Popup().Open(window_->MapToGlobal(platform::Point{0, g.Height() + 2}), colour_);
}

void CColourPickerTS::OnPicked(std::uint32_t rgb) {
  SetColour(rgb);
  // Both messages are posted on each pick, even when the picked colour equals the current one.
  PostToDialog(kMsgColourChosen, static_cast<std::uintptr_t>(GetId()), colour_);
  PostToDialog(platform::kMsgCommand, static_cast<std::uintptr_t>(GetId()), 0);
}

void CColourPickerTS::OnPopupClosed() {
  pressed_ = false;
  // Focus returns to the picker after the pop-up has taken it.
  if (window_ != nullptr) window_->SetFocus();
  Repaint();
}

void CColourPickerTS::ShowFocusCues(bool show) {
  if (cues_ == show) return;
  cues_ = show;
  Repaint();
}

void CColourPickerTS::Enable(bool enable) {
  CObjectWndTS::Enable(enable);
  // Disabling the picker also closes an open pop-up.
  if (!enable && popup_ != nullptr) popup_->Close();
  Repaint();
}

void CColourPickerTS::OnResize(platform::Size) { Repaint(); }

void CColourPickerTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  IToolkitHost* host = Host();
  const bool enabled = IsEnabled();
  const bool focused = window_ != nullptr && window_->HasFocus();
  // The first true test wins: disabled, then pressed, then hover, then focused with cues shown.
  const std::wstring_view look = !enabled              ? kButtonDisabled
                                 : pressed_            ? kButtonPressed
                                 : hover_              ? kButtonOver
                                 : focused && cues_    ? kButtonFocused
                                                       : kButtonNormal;
  // Without skin pieces, a one-pixel border is drawn with a fill that follows the pressed and
  // hover states.
  if (!pieces::Draw(host, dc, look, all, 4, 4)) {
    dc.FillRect(all, pieces::kThumb);
    dc.FillRect(platform::Rect{1, 1, all.right - 1, all.bottom - 1}, pressed_ ? pieces::kPress
                                                                     : hover_ ? pieces::kHover
                                                                              : pieces::kWhite);
  }
  // The colour, framed, and the drop-down mark.
  const platform::Rect swatch{5, 5, std::max(6, all.right - kArrowSpace - 2), all.bottom - 5};
  dc.FillRect(swatch, enabled ? Opaque(colour_) : pieces::kGround);
  pieces::Outline(dc, swatch, enabled ? pieces::kSlate : pieces::kMuted);
  // For an 80x24 control cx is 69 and cy is 11, so the three rows of the mark are 5, 3 and 1
  // pixels wide, centred on column 69.
  const int cx = all.right - kArrowSpace / 2 - 3;
  const int cy = all.Height() / 2 - 1;
  for (int i = 0; i < 3; ++i) {
    dc.FillRect(platform::Rect{cx - 2 + i, cy + i, cx + 3 - i, cy + i + 1}, enabled ? pieces::kSlate : pieces::kMuted);
  }
}

void CColourPickerTS::OnMousePress(const platform::MouseEvent& event) {
  if (event.button != platform::MouseButton::kLeft || !IsEnabled()) return;
  // The picker takes focus before opening, so that closing the pop-up gives focus back to it.
  if (window_ != nullptr) window_->SetFocus();
  OpenPopup();
}

// The pop-up opens on press, so release has nothing to do.
void CColourPickerTS::OnMouseRelease(const platform::MouseEvent&) {}

void CColourPickerTS::OnMouseMove(const platform::MouseEvent& event) {
  const platform::Rect g = GetWindowRect();
  // Hover is worked out from the window's size, so moves while the mouse is held outside clear it.
  const bool inside = event.pos.x >= 0 && event.pos.y >= 0 && event.pos.x < g.Width() && event.pos.y < g.Height();
  if (inside == hover_) return;
  hover_ = inside;
  Repaint();
}

void CColourPickerTS::OnMouseLeave() {
  if (!hover_) return;
  hover_ = false;
  Repaint();
}

bool CColourPickerTS::OnKeyPress(const platform::KeyEvent& event) {
  // Keys with Control are left to others; keys with Alt are too, except Alt+Down.
  if (!IsEnabled() || (event.modifiers & platform::kModControl) != 0) return false;
  const bool alt_down = event.key == platform::kKeyDown && (event.modifiers & platform::kModAlt) != 0;
  if ((event.modifiers & platform::kModAlt) != 0 && !alt_down) return false;
  if (event.key == platform::kKeySpace || event.key == platform::kKeyDown || event.key == platform::kKeyF4) {
    OpenPopup();
    return true;
  }
  return false;
}

// The focused look depends on focus, so every focus change repaints.
void CColourPickerTS::OnFocusChange(bool) { Repaint(); }

}  // namespace toolkit
