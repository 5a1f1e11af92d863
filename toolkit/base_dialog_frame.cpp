// The skinned frame's input: caption buttons, drags, edges, the window menu
// and the frame's keys.

#include "toolkit/base_dialog.h"

#include <cstdlib>

namespace toolkit {

namespace {

// The pointer travels this far before a caption press becomes a move.
constexpr int kDragThreshold = 4;

// Picks a resize cursor from an edge mask. Left with top, or right with bottom, falls from
// top-left to bottom-right: left|top gives kSizeNWSE and right|top gives kSizeNESW. No edge gives
// the arrow.
platform::CursorShape CursorForEdges(unsigned edges) {
  const bool horizontal = (edges & (platform::kEdgeLeft | platform::kEdgeRight)) != 0;
  const bool vertical = (edges & (platform::kEdgeTop | platform::kEdgeBottom)) != 0;
  if (horizontal && vertical) {
    const bool falling = ((edges & platform::kEdgeLeft) != 0) == ((edges & platform::kEdgeTop) != 0);
    return falling ? platform::CursorShape::kSizeNWSE : platform::CursorShape::kSizeNESW;
  }
  if (horizontal) return platform::CursorShape::kSizeWE;
  if (vertical) return platform::CursorShape::kSizeNS;
  return platform::CursorShape::kArrow;
}

}  // namespace

bool CBaseDlgTS::PreFilterKey(const platform::KeyEvent& event) {
  // The menu bar sees keys first, but only while it has a band. Beyond it, only Alt with no other
  // modifier counts: Alt+F4 closes the window, and Alt+Space opens the window menu. With the
  // skinned frame the menu appears at the caption's bottom-left corner; with the system frame the
  // empty rectangle places it at the client origin.
  if (menu_bar_ != nullptr && BandHeight() > 0 && menu_bar_->BarKeyPress(event)) return true;
  const bool alt_only = (event.modifiers & (platform::kModAlt | platform::kModControl | platform::kModShift |
                                            platform::kModMeta)) == platform::kModAlt;
  if (!alt_only) return false;
  if (event.key == platform::kKeyF4) {
    Close();
    return true;
  }
  if (event.key == platform::kKeySpace && window_ != nullptr) {
    const platform::Rect caption = HasSkinnedFrame() ? FrameGeometry().caption : platform::Rect{};
    OpenWindowMenu(window_->MapToGlobal(platform::Point{caption.left, caption.bottom}));
    return true;
  }
  return false;
}

// Moves an event into band coordinates. With the system frame the band starts at the client
// origin, so nothing shifts. With the skinned frame, a band top of 30 turns y 42 into 12.
platform::MouseEvent CBaseDlgTS::ToBand(const platform::MouseEvent& event) const {
  platform::MouseEvent e = event;
  const platform::Rect band = HasSkinnedFrame() ? FrameGeometry().band : platform::Rect{0, 0, 0, BandHeight()};
  e.pos.x -= band.left;
  e.pos.y -= band.top;
  return e;
}

void CBaseDlgTS::UpdateHover(FrameButton button) {
  const FrameButton before = frame_.Hovered();
  // Hover returns false when the hovered button is unchanged. Otherwise both the button left and
  // the one entered are repainted, so the old highlight goes.
  if (!frame_.Hover(button)) return;
  const SkinnedFrame::Geometry g = FrameGeometry();
  for (FrameButton b : {before, button}) {
    switch (b) {
      case FrameButton::kMinimise: PaintFrameArea(g.minimise); break;
      case FrameButton::kMaximise: PaintFrameArea(g.maximise); break;
      case FrameButton::kClose: PaintFrameArea(g.close); break;
      case FrameButton::kNone: break;
    }
  }
}

void CBaseDlgTS::OnMouseMove(const platform::MouseEvent& event) {
  CDialogTS::OnMouseMove(event);
  if (window_ == nullptr) return;
  const SkinnedFrame::Geometry g = FrameGeometry();
  const bool skinned = HasSkinnedFrame();
  const platform::Rect band = skinned ? g.band : platform::Rect{0, 0, g.window.right, BandHeight()};
  // mouse_in_band_ remembers the pointer was over the band, so the menu bar gets one leave when it
  // goes.
  const bool in_band = menu_bar_ != nullptr && band.Contains(event.pos.x, event.pos.y);
  if (in_band) {
    mouse_in_band_ = true;
    menu_bar_->BarMouseMove(ToBand(event));
  } else if (mouse_in_band_) {
    mouse_in_band_ = false;
    menu_bar_->BarMouseLeave();
  }
  if (!skinned) return;
  if (drag_from_ && (event.buttons & platform::kLeftButton) != 0) {
    const int dx = event.global.x - drag_from_->x;
    const int dy = event.global.y - drag_from_->y;
    // Travel is measured as |dx|+|dy|, so dx 3 with dy 1 reaches the threshold of 4.
    if (!dragging_manually_ && std::abs(dx) + std::abs(dy) >= kDragThreshold) {
      // The window manager moves it so that snapping works; without one the
      // window follows the pointer itself.
      if (window_->StartSystemMove()) {
        // The window manager owns the move from here, so the press is forgotten and later moves do
        // not move the window again.
        drag_from_.reset();
        return;
      }
      dragging_manually_ = true;
    }
    if (dragging_manually_) {
      // Offsets the rectangle recorded at the press by the whole travel, not by the last step.
      window_->SetGeometry(drag_start_.Offset(dx, dy));
      return;
    }
  }
  // Hover and cursor follow the pointer only when no drag is in progress; every part but an edge
  // shows the arrow.
  const FrameHit hit = frame_.HitTest(g, event.pos, IsMaximised());
  UpdateHover(hit.part == FramePart::kButton ? hit.button : FrameButton::kNone);
  window_->SetCursor(hit.part == FramePart::kEdge ? CursorForEdges(hit.edges) : platform::CursorShape::kArrow);
}

void CBaseDlgTS::OnMousePress(const platform::MouseEvent& event) {
  CDialogTS::OnMousePress(event);
  if (window_ == nullptr) return;
  const SkinnedFrame::Geometry g = FrameGeometry();
  const bool skinned = HasSkinnedFrame();
  const platform::Rect band = skinned ? g.band : platform::Rect{0, 0, g.window.right, BandHeight()};
  // Presses in the band go to the menu bar alone. A right press opens the window menu only on the
  // caption. A left press on an edge hands the resize to the window system.
  if (menu_bar_ != nullptr && band.Contains(event.pos.x, event.pos.y)) {
    menu_bar_->BarMousePress(ToBand(event));
    return;
  }
  if (!skinned) return;
  const FrameHit hit = frame_.HitTest(g, event.pos, IsMaximised());
  if (event.button == platform::MouseButton::kRight) {
    if (hit.part == FramePart::kCaption) OpenWindowMenu(event.global);
    return;
  }
  if (event.button != platform::MouseButton::kLeft) return;
  switch (hit.part) {
    case FramePart::kEdge: window_->StartSystemResize(hit.edges); break;
    case FramePart::kCaption:
      // The move starts once the pointer has travelled, so that a double
      // click still reaches the caption.
      drag_from_ = event.global;
      drag_start_ = window_->Geometry();
      dragging_manually_ = false;
      break;
    case FramePart::kButton:
      // Marks the button hovered before pressing it, since a press can come with no move reported
      // first.
      frame_.Hover(hit.button);
      if (frame_.Press(hit.button)) {
        // The capture makes the release arrive here even when the pointer has left the window.
        window_->SetMouseCapture(true);
        PaintFrameArea(hit.button == FrameButton::kClose      ? g.close
                       : hit.button == FrameButton::kMaximise ? g.maximise
                                                              : g.minimise);
      }
      break;
    case FramePart::kClient:
    case FramePart::kBand: break;
  }
}

void CBaseDlgTS::OnMouseRelease(const platform::MouseEvent& event) {
  // Any release ends a caption drag. The rest runs only if a frame button was pressed.
  drag_from_.reset();
  dragging_manually_ = false;
  if (window_ == nullptr || frame_.Pressed() == FrameButton::kNone) return;
  const SkinnedFrame::Geometry g = FrameGeometry();
  const FrameHit hit = frame_.HitTest(g, event.pos, IsMaximised());
  // Pressed is read before Release so the area of the button that was down is repainted. Release
  // gets kNone when the pointer is off every button, and RunButton then does nothing.
  const FrameButton pressed = frame_.Pressed();
  const FrameButton run = frame_.Release(hit.part == FramePart::kButton ? hit.button : FrameButton::kNone);
  window_->SetMouseCapture(false);
  PaintFrameArea(pressed == FrameButton::kClose ? g.close : pressed == FrameButton::kMaximise ? g.maximise : g.minimise);
  RunButton(run);
}

void CBaseDlgTS::OnMouseDoubleClick(const platform::MouseEvent& event) {
  // Only a left double click on the skinned caption toggles maximising.
  if (window_ == nullptr || !HasSkinnedFrame() || event.button != platform::MouseButton::kLeft) return;
  const FrameHit hit = frame_.HitTest(FrameGeometry(), event.pos, IsMaximised());
  if (hit.part == FramePart::kCaption) ToggleMaximised();
}

void CBaseDlgTS::OnMouseLeave() {
  CDialogTS::OnMouseLeave();
  // mouse_in_band_ is set only while a menu bar exists, so the leave call always has one.
  if (mouse_in_band_) {
    mouse_in_band_ = false;
    menu_bar_->BarMouseLeave();
  }
  if (HasSkinnedFrame()) UpdateHover(FrameButton::kNone);
}

void CBaseDlgTS::ToggleMaximised() {
  // Fixed-size frames and frames without a maximise button ignore the toggle, from both the double
  // click and the button.
  if (window_ == nullptr || !frame_.IsResizable() || !frame_.HasMaximise()) return;
  window_->SetState(IsMaximised() ? platform::WindowState::kNormal : platform::WindowState::kMaximized);
}

void CBaseDlgTS::RunButton(FrameButton button) {
  switch (button) {
    // RunButton is called only from OnMouseRelease, after window_ has been checked.
    case FrameButton::kMinimise: window_->SetState(platform::WindowState::kMinimized); break;
    case FrameButton::kMaximise: ToggleMaximised(); break;
    case FrameButton::kClose: Close(); break;
    case FrameButton::kNone: break;
  }
}

}  // namespace toolkit
