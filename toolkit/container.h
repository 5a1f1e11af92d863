#pragma once
// Containers: objects that hold children, lay them out and compose the
// windowless ones into a back buffer. CContainerBaseTS is the container
// part; CContainerTS is a windowless container and CPaneTS the pane of the
// layouts (type 40). The factory that fills them is factory.h's. GUI thread
// only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/surface.h"
#include "skin/layout/packet.h"
#include "toolkit/details/child_set.h"
#include "toolkit/object.h"

namespace toolkit {

class CContainerBaseTS;
class IToolkitHost;

// Makes and loads the object for one element record of `container`'s list;
// null for a type it does not know. DefaultFactory (factory.h) is the
// toolkit's.
using ObjectFactory = std::function<std::unique_ptr<CObjectTS>(CContainerBaseTS& container, const skin::__packet& record)>;

// A named state: per child name, the state record applied to it.
using NamedState = std::vector<std::pair<std::wstring, skin::__packet>>;

class IContainerTS {
 public:
  // Deletes all children.
  virtual ~IContainerTS() = default;

  virtual void AddChild(std::unique_ptr<CObjectTS> child) = 0;
  // Removes the child named `name`; returns it unless `destroy`, which
  // deletes it. Null when there is none.
  virtual std::unique_ptr<CObjectTS> RemoveChild(const std::wstring& name, bool destroy) = 0;
  virtual platform::Rect GetClientRect() const = 0;
  virtual platform::Point GetOffset() const = 0;
  virtual std::size_t GetChildCount() const = 0;
  virtual CObjectTS* GetChildAt(std::size_t index) const = 0;
  virtual CObjectTS* FindChild(const std::wstring& name) const = 0;
  virtual CObjectTS* FindChildById(std::int32_t id) const = 0;
  // The fourth key: the name without regard to case.
  virtual CObjectTS* FindChildByKey(const std::wstring& key) const = 0;
  virtual platform::Rect GetChildRect(const std::wstring& name) const = 0;
  virtual void Paint(platform::Surface& dc, int x, int y) const = 0;
  virtual void DrawChildren(platform::Surface& dc, int x, int y) = 0;
  virtual platform::Surface& GetBackDC() = 0;
  virtual void EnsureBackBuffer(int width, int height) = 0;
  virtual void Relayout() = 0;
  // The container's own factory, else its parent's, else DefaultFactory.
  virtual const ObjectFactory& GetFactory() const = 0;
  virtual const std::wstring& GetStateName() const = 0;
  virtual void OnBeforeStateSwitch(const std::wstring& /*name*/) {}
  virtual void OnAfterStateSwitch(const std::wstring& /*name*/) {}
  // False when the container has no state of that name.
  virtual bool SwitchState(const std::wstring& name, bool relayout) = 0;
  virtual IToolkitHost* GetEngine() const = 0;
};

class CContainerBaseTS : public IContainerTS {
 public:
  CContainerBaseTS() = default;
  ~CContainerBaseTS() override;
  CContainerBaseTS(const CContainerBaseTS&) = delete;
  CContainerBaseTS& operator=(const CContainerBaseTS&) = delete;

  void AddChild(std::unique_ptr<CObjectTS> child) override;
  std::unique_ptr<CObjectTS> RemoveChild(const std::wstring& name, bool destroy) override;
  platform::Rect GetClientRect() const override;
  platform::Point GetOffset() const override;
  std::size_t GetChildCount() const override { return children_.size(); }
  CObjectTS* GetChildAt(std::size_t index) const override;
  CObjectTS* FindChild(const std::wstring& name) const override;
  CObjectTS* FindChildById(std::int32_t id) const override;
  CObjectTS* FindChildByKey(const std::wstring& key) const override;
  platform::Rect GetChildRect(const std::wstring& name) const override;
  void Paint(platform::Surface& dc, int x, int y) const override;
  void DrawChildren(platform::Surface& dc, int x, int y) override;
  platform::Surface& GetBackDC() override { return back_; }
  void EnsureBackBuffer(int width, int height) override;
  void Relayout() override;
  const ObjectFactory& GetFactory() const override;
  const std::wstring& GetStateName() const override { return state_name_; }
  bool SwitchState(const std::wstring& name, bool relayout) override;
  IToolkitHost* GetEngine() const override;

  void SetFactory(ObjectFactory factory) { factory_ = std::move(factory); }
  void SetEngine(IToolkitHost* host) { host_ = host; }
  // Reads field 16 as the child list, places the children's windows in
  // list order, computes dependency depths and reads field 17's states.
  void CreateChildren(const skin::__packet& record);
  // Field 17: a list of {1 name, 16 list of {1 child name, 2 state}}. A
  // number there means no states.
  void ReadStates(const skin::__packet& list);
  const std::map<std::wstring, NamedState>& States() const { return states_; }

  // Fills `rect` of `dc` with the button-face colour, or with the parent's
  // background when the container is transparent (flag 0x2).
  virtual void EraseBackground(platform::Surface& dc, const platform::Rect& rect);

  // Marks a container with a window for the next layout of its parent.
  void SetNeedsLayout(bool needs) { needs_layout_ = needs; }
  bool NeedsLayout() const { return needs_layout_; }

  // The object that this container is.
  virtual CObjectTS& Self() = 0;
  const CObjectTS& Self() const { return const_cast<CContainerBaseTS*>(this)->Self(); }
  // The container's own window, for containers that have one.
  virtual platform::IPlatformWindow* OwnWindow() const { return nullptr; }

  // Children in dependency-depth order (for tests and the layout pass).
  std::vector<CObjectTS*> ChildrenByDepth() const;
  // Steps 1 to 3 of a layout (size, place, compose) without the window pass.
  void LayoutAndRender();
  // Frees the back buffers of this windowless container and the windowless
  // containers inside it.
  void ReleaseBackBuffers();

 protected:
  // The container's rectangle in its own coordinates.
  virtual platform::Rect ContainerRect() const;
  // A strip at the bottom that children are not placed in: a status bar's.
  virtual int ReservedBottom() const;

 private:
  void ComputeDepths();
  void MoveWindows(DeferredMoves& batch);
  void RelayoutMarkedContainers();

  details::ChildSet children_;
  std::uint64_t next_sequence_ = 0;
  platform::Surface back_;
  ObjectFactory factory_;
  IToolkitHost* host_ = nullptr;
  std::map<std::wstring, NamedState> states_;
  std::wstring state_name_;
  bool needs_layout_ = false;
};

// A windowless container: its children are placed in its own coordinates
// and composed into its own buffer, which its parent paints into its own.
class CContainerTS : public CObjectTS, public CContainerBaseTS {
 public:
  void Load(const skin::__packet& record, WithPlacement placement) override;
  bool IsContainer() const override { return true; }
  void Draw(platform::Surface& dc, int x, int y) override;
  CObjectTS& Self() override { return *this; }
  platform::IPlatformWindow* ArrangeWindows(platform::IPlatformWindow* previous) override;
  void SetVisible(bool visible) override;
};

// Type 40: a windowless container built from its record's child list.
class CPaneTS final : public CContainerTS {};

}  // namespace toolkit
