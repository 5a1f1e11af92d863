#pragma once
// CScrollBarTS: the skinned vertical scroll bar that lists and trees draw
// at their right edge. Not a window of its own: its owner hands it mouse
// input in its own client coordinates and draws it into its picture. Units
// are the owner's (rows). Thin, without arrow buttons, as the desktop's
// own scroll bars are: a click on the track moves a page, the thumb drags.
// GUI thread only.

#include "platform/surface.h"
#include "platform/window.h"
#include "toolkit/control_look.h"

namespace toolkit {

class IToolkitHost;

class CScrollBarTS {
 public:
  static constexpr int kWidth = 12;
  static constexpr int kMinThumb = 20;

  enum class Part { kNone, kBefore, kThumb, kAfter };

  void SetRect(const platform::Rect& rect) { rect_ = rect; }
  const platform::Rect& GetRect() const { return rect_; }
  // `total` units of which `page` are shown at once.
  void SetRange(int total, int page);
  int Total() const { return total_; }
  int Page() const { return page_; }
  // Clamped to [0, MaxPosition()]; true when it changed.
  bool SetPosition(int position);
  int Position() const { return position_; }
  int MaxPosition() const { return total_ > page_ ? total_ - page_ : 0; }
  // A bar is shown only when there is something to scroll.
  bool IsNeeded() const { return total_ > page_; }

  platform::Rect ThumbRect() const;
  Part HitTest(platform::Point p) const;

  // Mouse input in the owner's coordinates; each returns true when the
  // position changed. A press on the thumb starts a drag that lasts until
  // the release, wherever the mouse goes.
  bool OnPress(platform::Point p);
  bool OnMove(platform::Point p);
  bool OnRelease(platform::Point p);
  // True when the hover look changed (the owner repaints the bar).
  bool SetHover(bool over_thumb);
  bool IsDragging() const { return dragging_; }
  // The thumb hovered or dragged whatever the mouse does (kLive: as it does).
  void ForceLook(ControlLook look) { forced_ = look; }

  void Draw(platform::Surface& dc, IToolkitHost* host) const;

 private:
  int Travel() const;  // pixels the thumb can move

  platform::Rect rect_;
  int total_ = 0;
  int page_ = 0;
  int position_ = 0;
  bool dragging_ = false;
  bool hover_ = false;
  int grab_y_ = 0;
  int grab_position_ = 0;
  ControlLook forced_ = ControlLook::kLive;
};

}  // namespace toolkit
