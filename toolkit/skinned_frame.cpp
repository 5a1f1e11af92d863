/*
 * Works out where a frameless window's caption, caption buttons, menu band and client area lie,
 * and classifies mouse points and button presses against them. Compute builds a Geometry from the
 * window size, the band height and the maximised state. HitTest reads that Geometry, so callers
 * compute it first and pass the same maximised value to both. Hover, Press and Release keep the
 * only mutable state: which button is under the mouse and which one is held down.
 */
#include "toolkit/skinned_frame.h"

namespace toolkit {

SkinnedFrame::Geometry SkinnedFrame::Compute(platform::Size window, int band_height, bool maximised) const {
  // Maximising removes the border, so every part then starts at the window's edge.
  const int b = maximised ? 0 : kBorder;
  Geometry g;
  g.window = platform::Rect{0, 0, window.width, window.height};
  g.caption = platform::Rect{b, b, window.width - b, b + kCaptionHeight};
  int right = g.caption.right;
  // Buttons are laid right to left from the caption's right end, and each takes the place of the
  // previous one's left edge. Example: a window 400 wide has close at 359..399, maximise at
  // 319..359 and minimise at 279..319. A missing button leaves the rectangle unchanged and the
  // next button moves right.
  auto place = [&](bool present, platform::Rect& out) {
    if (!present) return;
    out = platform::Rect{right - kButtonWidth, g.caption.top, right, g.caption.bottom};
    right = out.left;
  };
  place(true, g.close);
  place(has_maximise_, g.maximise);
  place(has_minimise_, g.minimise);
  g.band = platform::Rect{b, g.caption.bottom, window.width - b, g.caption.bottom + band_height};
  g.client = platform::Rect{b, g.band.bottom, window.width - b, window.height - b};
  // A window shorter than the caption plus the band would give a client area of negative height,
  // so its bottom is pinned to its top.
  if (g.client.bottom < g.client.top) g.client.bottom = g.client.top;
  return g;
}

platform::Rect SkinnedFrame::Margins(int band_height) const {
  // Same sizes as Compute for a window that is not maximised: with a band of 20, the top margin is
  // 1 + 36 + 20 = 57.
  return platform::Rect{kBorder, kBorder + kCaptionHeight + band_height, kBorder, kBorder};
}

FrameHit SkinnedFrame::HitTest(const Geometry& g, platform::Point p, bool maximised) const {
  FrameHit hit;
  // A point outside the window returns the default hit: the client part, no button and no edges.
  if (!g.window.Contains(p.x, p.y)) return hit;
  // Edges are tested before the buttons, so the top 6 pixels over the close button resize the
  // window instead of clicking.
  if (resizable_ && !maximised) {
    const platform::Rect& w = g.window;
    unsigned edges = 0;
    if (p.x < w.left + kGrip) edges |= platform::kEdgeLeft;
    if (p.x >= w.right - kGrip) edges |= platform::kEdgeRight;
    if (p.y < w.top + kGrip) edges |= platform::kEdgeTop;
    if (p.y >= w.bottom - kGrip) edges |= platform::kEdgeBottom;
    // Corners reach further along the edges so that they are easy to grab.
    if ((edges & (platform::kEdgeTop | platform::kEdgeBottom)) != 0) {
      if (p.x < w.left + kCornerGrip) edges |= platform::kEdgeLeft;
      if (p.x >= w.right - kCornerGrip) edges |= platform::kEdgeRight;
    }
    if ((edges & (platform::kEdgeLeft | platform::kEdgeRight)) != 0) {
      if (p.y < w.top + kCornerGrip) edges |= platform::kEdgeTop;
      if (p.y >= w.bottom - kCornerGrip) edges |= platform::kEdgeBottom;
    }
    if (edges != 0) {
      hit.part = FramePart::kEdge;
      hit.edges = edges;
      return hit;
    }
  }
  if (g.close.Contains(p.x, p.y)) {
    hit.part = FramePart::kButton;
    hit.button = FrameButton::kClose;
  } else if (g.maximise.Contains(p.x, p.y)) {
    hit.part = FramePart::kButton;
    hit.button = FrameButton::kMaximise;
  } else if (g.minimise.Contains(p.x, p.y)) {
    hit.part = FramePart::kButton;
    hit.button = FrameButton::kMinimise;
  } else if (g.caption.Contains(p.x, p.y) || (maximised && p.y < g.caption.bottom)) {
    hit.part = FramePart::kCaption;
  } else if (g.band.Contains(p.x, p.y)) {
    hit.part = FramePart::kBand;
  } else if (!g.client.Contains(p.x, p.y)) {
    hit.part = FramePart::kCaption;  // the thin border moves the window like the caption
  }
  return hit;
}

bool SkinnedFrame::Hover(FrameButton button) {
  // Returning false on no change lets callers repaint only when a button's look really changes.
  if (hovered_ == button) return false;
  hovered_ = button;
  return true;
}

bool SkinnedFrame::Press(FrameButton button) {
  if (pressed_ == button) return false;
  pressed_ = button;
  return true;
}

FrameButton SkinnedFrame::Release(FrameButton over) {
  const FrameButton pressed = pressed_;
  pressed_ = FrameButton::kNone;
  // Always clears the pressed button. Pressing close and releasing over maximise returns kNone, so
  // no action runs.
  return pressed != FrameButton::kNone && pressed == over ? pressed : FrameButton::kNone;
}

}  // namespace toolkit
