#pragma once
// The base of every toolkit object: a name, object flags, the sibling it is
// placed next to, and the virtual operations that window objects override.
// Windowless objects (pictures, texts) draw into their container's back
// buffer. GUI thread only.

#include <cstdint>
#include <string>

#include "platform/surface.h"
#include "platform/window.h"
#include "skin/layout/packet.h"
#include "toolkit/placement.h"

namespace toolkit {

class CContainerBaseTS;
class DeferredMoves;
class IToolkitHost;

enum class WithPlacement : bool { kNo, kYes };

class IObjectTS {
 public:
  virtual ~IObjectTS() = default;

  // Reads fields 1, 4, 5 and 6, and 2 and 3 with placement.
  virtual void Load(const skin::__packet& record, WithPlacement placement) = 0;
  // Reads the same fields again but keeps the current visibility.
  virtual void Reload(const skin::__packet& record) = 0;
  virtual CContainerBaseTS* GetParent() const = 0;
  // The nearest ancestor container that owns a window, or null.
  virtual CContainerBaseTS* GetWindowContainer() const = 0;
  virtual const std::wstring& GetName() const = 0;

  // Window objects; windowless objects answer 0, null and empty.
  virtual std::int32_t GetId() const = 0;
  virtual platform::IPlatformWindow* GetWindow() const = 0;
  virtual platform::Rect GetWindowRect() const = 0;
  // The computed rectangle moved by the containers' offset inside their
  // window; true when it differs from the window's current rectangle.
  virtual bool ComputeWindowRect(platform::Rect& out) const = 0;
  virtual void MoveWindow() = 0;
  virtual void DeferMove(DeferredMoves& batch) = 0;

  virtual std::int32_t GetFlags() const = 0;
  virtual void ModifyFlags(std::int32_t clear, std::int32_t set) = 0;
  // Keeps flag 0x8 and the visible state equal; window objects show or hide
  // their window.
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void Enable(bool enable) = 0;
  virtual bool IsEnabled() const = 0;

  // Copies the object's rectangle out of the parent's back buffer into `dc`
  // at (0, 0).
  virtual void DrawParentBackground(platform::Surface& dc) const = 0;
  // Draws at the computed rectangle offset by (x, y).
  virtual void Draw(platform::Surface& dc, int x, int y) = 0;

  virtual bool HasWindow() const = 0;
  virtual bool IsWindowObject() const = 0;
  virtual bool IsContainer() const = 0;

  virtual void SetDependName(const std::wstring& name) = 0;
  virtual const std::wstring& GetDependName() const = 0;
  virtual void SetDependSide(std::int32_t side) = 0;
  virtual std::int32_t GetDependSide() const = 0;

  // A state record: field 4 flags, 19 mask, 16 keep placement, 2, 3, 5, 6.
  virtual void ApplyState(const skin::__packet& state) = 0;
};

class CObjectTS : public IObjectTS, public CPlacementTS {
 public:
  CObjectTS() = default;
  CObjectTS(const CObjectTS&) = delete;
  CObjectTS& operator=(const CObjectTS&) = delete;

  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Reload(const skin::__packet& record) override;
  CContainerBaseTS* GetParent() const override { return parent_; }
  CContainerBaseTS* GetWindowContainer() const override;
  const std::wstring& GetName() const override { return name_; }

  std::int32_t GetId() const override { return 0; }
  platform::IPlatformWindow* GetWindow() const override { return nullptr; }
  platform::Rect GetWindowRect() const override { return platform::Rect{}; }
  bool ComputeWindowRect(platform::Rect& out) const override;
  void MoveWindow() override {}
  void DeferMove(DeferredMoves&) override {}

  std::int32_t GetFlags() const override { return flags_; }
  void ModifyFlags(std::int32_t clear, std::int32_t set) override { flags_ = (flags_ & ~clear) | set; }
  void SetVisible(bool visible) override;
  bool IsVisible() const override { return visible_; }
  void Enable(bool enable) override;
  bool IsEnabled() const override;

  void DrawParentBackground(platform::Surface& dc) const override;
  void Draw(platform::Surface&, int, int) override {}

  bool HasWindow() const override { return false; }
  bool IsWindowObject() const override { return false; }
  bool IsContainer() const override { return false; }

  void SetDependName(const std::wstring& name) override { depend_name_ = name; }
  const std::wstring& GetDependName() const override { return depend_name_; }
  void SetDependSide(std::int32_t side) override { depend_side_ = side; }
  std::int32_t GetDependSide() const override { return depend_side_; }

  void ApplyState(const skin::__packet& state) override;

  // Size from content, placement next to a sibling, then the rule.
  void Place(const platform::Rect& parent) override;

  virtual void SetParent(CContainerBaseTS* parent) { parent_ = parent; }
  // The program's host, through the parent; null before the object has one.
  IToolkitHost* Host() const;
  // The size of what the object shows (texts and pictures); false when it
  // has no natural size.
  virtual bool GetContentSize(int& width, int& height) const;
  // The height of a strip at the bottom of the container that the object
  // takes and its siblings are not placed in (a status bar's); 0 for none.
  virtual int BottomStrip() const { return 0; }

  // Z-order of windows at creation: puts this object's windows right after
  // `previous` (first among their siblings when null) and returns the last
  // window it placed, or `previous` when it has none.
  virtual platform::IPlatformWindow* ArrangeWindows(platform::IPlatformWindow* previous) { return previous; }

 protected:
  void SetName(std::wstring name) { name_ = std::move(name); }

 private:
  void ReadCommonFields(const skin::__packet& record);

  CContainerBaseTS* parent_ = nullptr;
  std::wstring name_;
  std::int32_t flags_ = 0;
  bool visible_ = false;
  std::wstring depend_name_;
  std::int32_t depend_side_ = 0;
};

}  // namespace toolkit
