#pragma once
// The menu bar a dialog shows in its frame, under the caption. The dialog
// owns the band and passes it the band's input; the menu bar draws into the
// band and opens its pop-up menus. GUI thread only.

#include "platform/surface.h"
#include "platform/window.h"

namespace toolkit {

class IFrameMenuBar {
 public:
  virtual ~IFrameMenuBar() = default;

  // Height of the band for a frame of this width; 0 when nothing is shown.
  virtual int BarHeight(int width) const = 0;
  // Draws the band into `surface` at `band` (surface coordinates), in the
  // window's active or inactive look.
  virtual void PaintBar(platform::Surface& surface, const platform::Rect& band, bool active) = 0;

  // Mouse input in band coordinates. True when the band used it; the band
  // asks for a repaint through `owner` when its look changed.
  virtual bool BarMouseMove(const platform::MouseEvent& event) = 0;
  virtual bool BarMousePress(const platform::MouseEvent& event) = 0;
  virtual void BarMouseLeave() = 0;
  // Alt, F10 or Alt with a mnemonic: opens a menu from the keyboard.
  virtual bool BarKeyPress(const platform::KeyEvent& event) = 0;

  // The window the band lives in: pop-up menus open against it, repaints go
  // to it. Set by the dialog when it takes the bar.
  virtual void SetOwnerWindow(platform::IPlatformWindow* owner) = 0;
};

}  // namespace toolkit
