#pragma once
// CBaseDlgTS: a top-level window built from a dialog record: its flags set
// the window's frame, caption, sizing, topmost and tool-window kind; fields
// 22 to 24 its size limits and initial size; field 26 the decorations drawn
// as its frame and background, in an active and an inactive look. With
// flag 0x100000 the toolkit draws the frame itself (SkinnedFrame) and the
// window manager moves and sizes the frameless window. An optional menu bar
// (IFrameMenuBar) gets a band under the caption. CTransparentDlgTS shows its
// owner's picture under itself. GUI thread only.

#include <memory>
#include <optional>
#include <vector>

#include "toolkit/dialog.h"
#include "toolkit/frame_menu_bar.h"
#include "toolkit/skinned_frame.h"

namespace toolkit {

class CBaseDlgTS : public CDialogTS {
 public:
  // `owner` is the window this one stays above and is centred over.
  explicit CBaseDlgTS(IToolkitHost& host, platform::IPlatformWindow* owner = nullptr);
  ~CBaseDlgTS() override;

  // Before Load: the rectangle the window had last time (window
  // coordinates, frame included), used instead of field 24.
  void SetSavedRect(const platform::Rect& rect) { saved_rect_ = rect; }
  // Before Load: the menu bar drawn in the frame's band (under the caption
  // with the skinned frame, else at the client area's top). It must
  // outlive the dialog. Without one, a menu bar record in field 25 builds
  // the dialog's own when the host has a menu tracker.
  void SetFrameMenuBar(IFrameMenuBar* bar) { menu_bar_ = bar; }
  IFrameMenuBar* FrameMenuBar() const { return menu_bar_; }

  // Makes the window from the record's flags, then loads as the dialog
  // classes do (in the order of the steps in the .cpp).
  void Load(const skin::__packet& record, WithPlacement placement) override;

  bool HasSkinnedFrame() const { return (GetFlags() & kFlagSkinnedFrame) != 0; }
  // The frame's widths around the client area (zero with the system's
  // frame, whose size the window system adds itself).
  platform::Rect FrameMargins() const;
  // Client-area sizes from fields 22 and 23, frame included; a zero maximum
  // component is no limit (a maximised window fills the work area).
  platform::Size MinimumSize() const { return minimum_; }
  platform::Size MaximumSize() const { return maximum_; }

  // Draws the frame and decorations in the inactive look whatever the
  // window's activation (for pictures of it); nullopt follows the window.
  void ForceLook(std::optional<bool> active);
  bool DrawnActive() const { return forced_active_.value_or(active_); }
  // Centres over the owner when it is visible and not minimised, else in
  // the work area of the window's monitor.
  void Centre();
  // Asks the frame to close the window, as its close button and Alt+F4 do.
  void Close();
  // The window menu (move, size, minimise, maximise, close) at a screen
  // point: the one place that opens it.
  void OpenWindowMenu(platform::Point screen);

  const SkinnedFrame& Frame() const { return frame_; }
  SkinnedFrame::Geometry FrameGeometry() const;
  const std::vector<std::unique_ptr<CObjectTS>>& Decorations() const { return decorations_; }

  platform::Rect GetClientRect() const override;
  void EraseBackground(platform::Surface& dc, const platform::Rect& rect) override;

  void OnActivationChange(bool active) override;
  void OnResize(platform::Size size) override;
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMousePress(const platform::MouseEvent& event) override;
  void OnMouseRelease(const platform::MouseEvent& event) override;
  void OnMouseDoubleClick(const platform::MouseEvent& event) override;
  void OnMouseLeave() override;
  const platform::Surface* OnPaint(const platform::Rect& dirty) override;

 protected:
  bool PreFilterKey(const platform::KeyEvent& event) override;
  platform::IPlatformWindow* Owner() const { return owner_; }

 private:
  platform::WindowOptions OptionsFromFlags(std::int32_t flags) const;
  void BuildMenuBar(const skin::__packet& menu);
  void ReadDecorations(const skin::__packet& list);
  void PaintDecorations(platform::Surface& dc);
  void PaintFrameArea(const platform::Rect& area);
  void RefreshLook();
  int BandHeight() const;
  bool IsMaximised() const;
  void UpdateHover(FrameButton button);
  void RunButton(FrameButton button);
  void ToggleMaximised();
  platform::MouseEvent ToBand(const platform::MouseEvent& event) const;

  platform::IPlatformWindow* owner_ = nullptr;
  IFrameMenuBar* menu_bar_ = nullptr;
  std::unique_ptr<IFrameMenuBar> own_menu_bar_;  // built from field 25
  std::optional<platform::Rect> saved_rect_;
  platform::Size minimum_{100, 100};
  platform::Size maximum_{200, 200};
  std::vector<std::unique_ptr<CObjectTS>> decorations_;
  SkinnedFrame frame_;
  bool active_ = true;
  std::optional<bool> forced_active_;
  bool mouse_in_band_ = false;
  std::optional<platform::Point> drag_from_;  // a caption press, screen coordinates
  platform::Rect drag_start_;
  bool dragging_manually_ = false;
};

// A top-level window that shows its owner's picture where it has no
// children of its own (the simple dialogs over the room window).
class CTransparentDlgTS : public CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
  void Load(const skin::__packet& record, WithPlacement placement) override;
  // The part of the owner's picture that lies under this window.
  void DrawParentBackground(platform::Surface& dc) const override;
};

}  // namespace toolkit
