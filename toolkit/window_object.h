#pragma once
// Objects that own a platform window: CObjectWndTS, the window object base,
// and CContainerWndTS, a container whose back buffer is its window's
// picture. GUI thread only.

#include <cstdint>
#include <memory>

#include "platform/message_loop.h"
#include "platform/window.h"
#include "toolkit/container.h"
#include "toolkit/object.h"

namespace toolkit {

class CObjectWndTS : public CObjectTS, public platform::IWindowDelegate {
 public:
  // Makes the window: a child of the nearest window above the object's
  // parent unless `options` say otherwise. False without a host or window.
  bool Create(platform::WindowOptions options);
  bool CreateChild();

  void Load(const skin::__packet& record, WithPlacement placement) override;
  std::int32_t GetId() const override { return id_; }
  platform::IPlatformWindow* GetWindow() const override { return window_.get(); }
  platform::Rect GetWindowRect() const override;
  void MoveWindow() override;
  void DeferMove(DeferredMoves& batch) override;
  void SetVisible(bool visible) override;
  void Enable(bool enable) override;
  bool IsEnabled() const override;
  bool HasWindow() const override { return window_ != nullptr; }
  bool IsWindowObject() const override { return true; }
  platform::IPlatformWindow* ArrangeWindows(platform::IPlatformWindow* previous) override;

  // The window's picture: sized to the window, the parent's background
  // drawn into it unless the control covers it whole, then PaintControl
  // over it. Controls override PaintControl; a plain window object shows
  // its parent's background.
  const platform::Surface* OnPaint(const platform::Rect& dirty) override;
  // True when native widgets of the platform (a text edit) lie over what
  // OnPaint draws, so only a grab of the window shows it whole.
  virtual bool HasNativeContent() const { return false; }

  // The handle of the nearest dialog around the object (0 when none).
  platform::WindowHandle NearestDialog() const;
  // The whole window is painted again.
  void Repaint();

 protected:
  enum class Ground : bool { kParent, kOwn };

  // Draws the control into its picture; `all` is the window's area at (0, 0).
  virtual void PaintControl(platform::Surface& /*dc*/, const platform::Rect& /*all*/) {}
  // kOwn for controls that fill every pixel themselves.
  virtual Ground PaintGround() const { return Ground::kParent; }
  // Messages to the nearest dialog through the host's message layer;
  // nothing (0) without a loop or a dialog.
  void PostToDialog(platform::MessageId id, std::uintptr_t wparam, std::intptr_t lparam) const;
  std::intptr_t SendToDialog(platform::MessageId id, std::uintptr_t wparam, std::intptr_t lparam) const;

  std::unique_ptr<platform::IPlatformWindow> window_;

 private:
  std::int32_t id_ = 0;
  platform::Surface picture_;
};

class CContainerWndTS : public CObjectWndTS, public CContainerBaseTS {
 public:
  // Common fields and id, the children, then the caption key (field 21) as
  // the window's title when it has a text.
  void Load(const skin::__packet& record, WithPlacement placement) override;
  bool IsContainer() const override { return true; }
  CObjectTS& Self() override { return *this; }
  platform::IPlatformWindow* OwnWindow() const override { return window_.get(); }

  const platform::Surface* OnPaint(const platform::Rect& dirty) override;
  void OnResize(platform::Size size) override;
  // The windowless members' tooltips see the window's mouse.
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMousePress(const platform::MouseEvent& event) override;
  void OnMouseLeave() override;

 protected:
  platform::Rect ContainerRect() const override;
};

// What the window tree shows: `container`'s back buffer with the pictures of
// its visible window children over it, at their places, into `out` (which
// gets the container's client size).
void ComposeWindowTree(CContainerBaseTS& container, platform::Surface& out);

}  // namespace toolkit
