#pragma once
// The behaviour of the skinned frame (dialog flag 0x100000): where the
// caption, its buttons, the menu bar band, the resizing edges and the
// client area lie in a frameless window, and what the mouse does there
// (hover, press, release on the same button). Drawing is elsewhere
// (details/frame_painter.h), so this part is tested without pixels.
// GUI thread only.

#include "platform/window.h"

namespace toolkit {

enum class FrameButton { kNone, kMinimise, kMaximise, kClose };

enum class FramePart { kClient, kCaption, kButton, kEdge, kBand };

struct FrameHit {
  FramePart part = FramePart::kClient;
  FrameButton button = FrameButton::kNone;
  unsigned edges = 0;  // platform::WindowEdge bits for kEdge
};

class SkinnedFrame {
 public:
  static constexpr int kBorder = 1;
  static constexpr int kCaptionHeight = 36;
  static constexpr int kButtonWidth = 40;
  static constexpr int kGrip = 6;          // resizing edge inside the window
  static constexpr int kCornerGrip = 14;   // a corner sizes both ways
  static constexpr int kCornerRadius = 8;

  struct Geometry {
    platform::Rect window;
    platform::Rect caption;
    platform::Rect minimise;  // empty when the window has no such button
    platform::Rect maximise;
    platform::Rect close;
    platform::Rect band;  // the menu bar, under the caption
    platform::Rect client;
  };

  // What the frame offers: set from the dialog's flags.
  void SetButtons(bool minimise, bool maximise) {
    has_minimise_ = minimise;
    has_maximise_ = maximise;
  }
  void SetResizable(bool resizable) { resizable_ = resizable; }
  bool IsResizable() const { return resizable_; }
  bool HasMaximise() const { return has_maximise_; }

  // A maximised window has no border and no sizing edges.
  Geometry Compute(platform::Size window, int band_height, bool maximised) const;
  // The frame's width around the client area: left, top, right, bottom.
  platform::Rect Margins(int band_height) const;
  FrameHit HitTest(const Geometry& g, platform::Point p, bool maximised) const;

  // Mouse over the frame. Each returns true when a button's look changed.
  bool Hover(FrameButton button);
  bool Press(FrameButton button);
  // The button whose action runs: the pressed one when released over it.
  FrameButton Release(FrameButton over);
  FrameButton Hovered() const { return hovered_; }
  FrameButton Pressed() const { return pressed_; }

 private:
  bool has_minimise_ = true;
  bool has_maximise_ = true;
  bool resizable_ = true;
  FrameButton hovered_ = FrameButton::kNone;
  FrameButton pressed_ = FrameButton::kNone;
};

}  // namespace toolkit
