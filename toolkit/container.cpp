/*
 * Implements the container side of the toolkit: an owned set of children indexed by insertion,
 * name, id, key and depth, plus the layout pass. Relayout runs LayoutAndRender, which places
 * visible children in depth order inside the client rect and composes the windowless ones into
 * back_ in insertion order. It then relays out marked windowed containers inside, invalidates the
 * container's own window and moves every child window in one deferred batch. CreateChildren must
 * run first: it builds the children through GetFactory, orders their windows, computes depths and
 * reads the named states that SwitchState later applies by child name. A container without its own
 * factory or host uses its parent's.
 */
#include "toolkit/container.h"

#include <algorithm>
#include <cassert>

#include "platform/system_colours.h"
#include "toolkit/deferred_moves.h"
#include "toolkit/details/blit.h"
#include "toolkit/factory.h"
#include "toolkit/flags.h"

namespace toolkit {

using details::by_depth;
using details::by_id;
using details::by_insertion;
using details::by_key;
using details::by_name;

CContainerBaseTS::~CContainerBaseTS() {
  // AddChild released each child into the set, so the entries hold the only owning pointers and
  // are deleted here.
  for (const details::ChildEntry& e : children_) delete e.object;
}

void CContainerBaseTS::AddChild(std::unique_ptr<CObjectTS> child) {
  assert(child != nullptr);
  // The entry copies the name and id as they are now, so the name and id indexes see these values;
  // the growing sequence number gives the insertion order.
  child->SetParent(this);
  details::ChildEntry entry{child.get(), child->GetName(), child->GetId(), 0, next_sequence_++};
  children_.get<by_insertion>().push_back(std::move(entry));
  // The set's entry now owns the object; the destructor or RemoveChild deletes it.
  child.release();
}

std::unique_ptr<CObjectTS> CContainerBaseTS::RemoveChild(const std::wstring& name, bool destroy) {
  auto& index = children_.get<by_name>();
  const auto it = index.find(name);
  if (it == index.end()) return nullptr;
  std::unique_ptr<CObjectTS> child(it->object);
  index.erase(it);
  // The child leaves with no parent, whether it is handed back or deleted on the next line.
  child->SetParent(nullptr);
  if (destroy) child.reset();
  return child;
}

platform::Rect CContainerBaseTS::ContainerRect() const { return Self().GetSize(); }

int CContainerBaseTS::ReservedBottom() const {
  for (std::size_t i = 0; i < GetChildCount(); ++i) {
    const CObjectTS* child = GetChildAt(i);
    // The first visible child in insertion order with a positive strip decides; later ones are
    // ignored.
    if (child->IsVisible() && child->BottomStrip() > 0) return child->BottomStrip();
  }
  return 0;
}

platform::Rect CContainerBaseTS::GetClientRect() const {
  platform::Rect r = ContainerRect();
  // The strip is cut from the bottom but never past the top: a 0..100 rect with a 30 strip gives
  // bottom 70, and a 150 strip gives bottom 0.
  r.bottom = std::max(r.top, r.bottom - ReservedBottom());
  return r;
}

platform::Point CContainerBaseTS::GetOffset() const {
  // A container with its own window is the origin of its coordinates; a windowless one adds its
  // rect's corner to its parent's offset, so a pane at (10,20) in a pane at (5,5) in a window has
  // offset (15,25).
  if (OwnWindow() != nullptr) return platform::Point{};
  const platform::Rect r = Self().GetRect();
  platform::Point offset{r.left, r.top};
  if (const CContainerBaseTS* parent = Self().GetParent()) {
    const platform::Point up = parent->GetOffset();
    offset.x += up.x;
    offset.y += up.y;
  }
  return offset;
}

CObjectTS* CContainerBaseTS::GetChildAt(std::size_t index) const {
  const auto& seq = children_.get<by_insertion>();
  return index < seq.size() ? seq[index].object : nullptr;
}

CObjectTS* CContainerBaseTS::FindChild(const std::wstring& name) const {
  const auto& index = children_.get<by_name>();
  const auto it = index.find(name);
  return it != index.end() ? it->object : nullptr;
}

CObjectTS* CContainerBaseTS::FindChildById(std::int32_t id) const {
  const auto& index = children_.get<by_id>();
  const auto it = index.find(id);
  return it != index.end() ? it->object : nullptr;
}

CObjectTS* CContainerBaseTS::FindChildByKey(const std::wstring& key) const {
  const auto& index = children_.get<by_key>();
  const auto it = index.find(key);
  return it != index.end() ? it->object : nullptr;
}

platform::Rect CContainerBaseTS::GetChildRect(const std::wstring& name) const {
  // An empty name stands for the whole client rect.
  if (name.empty()) return GetClientRect();
  // A hidden object passes its place on to the object it was placed next
  // to; the walk is bounded so that a cycle of hidden objects ends.
  const CObjectTS* child = FindChild(name);
  // The walk takes at most one step more than there are children before it gives up with an empty
  // rect.
  for (std::size_t steps = 0; child != nullptr && steps <= children_.size(); ++steps) {
    if (child->IsVisible()) return child->GetRect();
    if (child->GetDependName().empty()) break;
    child = FindChild(child->GetDependName());
  }
  return platform::Rect{};
}

void CContainerBaseTS::Paint(platform::Surface& dc, int x, int y) const {
  const platform::Rect r = ContainerRect();
  // The buffer may be larger than the container after EnsureBackBuffer's growth, so only its
  // top-left part, sized to the container, is copied.
  details::Blit(dc, x, y, back_, platform::Rect{0, 0, r.Width(), r.Height()});
}

void CContainerBaseTS::DrawChildren(platform::Surface& dc, int x, int y) {
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    CObjectTS* child = e.object;
    // Children with their own window paint themselves; nested windowless containers are drawn
    // straight into `dc`, shifted by their rect's corner.
    if (!child->IsVisible() || child->HasWindow()) continue;
    if (auto* container = dynamic_cast<CContainerBaseTS*>(child)) {
      const platform::Rect r = child->GetRect();
      container->DrawChildren(dc, x + r.left, y + r.top);
    } else {
      child->Draw(dc, x, y);
    }
  }
}

void CContainerBaseTS::EnsureBackBuffer(int width, int height) {
  // A zero or negative size keeps the current buffer.
  if (width <= 0 || height <= 0) return;
  if (back_.width() >= width && back_.height() >= height) return;
  // Room to grow so that a window being sized does not reallocate on every
  // step.
  back_ = platform::Surface(width * 6 / 5, height * 6 / 5);
}

void CContainerBaseTS::EraseBackground(platform::Surface& dc, const platform::Rect& rect) {
  // A transparent container shows whatever its parent draws behind it; a top-level one has no
  // parent and gets the button-face fill.
  if ((Self().GetFlags() & kFlagTransparent) != 0 && Self().GetParent() != nullptr) {
    Self().DrawParentBackground(dc);
    return;
  }
  dc.FillRect(rect, platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonFace)));
}

std::vector<CObjectTS*> CContainerBaseTS::ChildrenByDepth() const {
  std::vector<CObjectTS*> out;
  for (const details::ChildEntry& e : children_.get<by_depth>()) out.push_back(e.object);
  return out;
}

void CContainerBaseTS::LayoutAndRender() {
  const platform::Rect rect = ContainerRect();
  // An empty container is neither placed nor composed, and its buffer is left as it was.
  if (rect.IsEmpty()) return;
  EnsureBackBuffer(rect.Width(), rect.Height());

  const platform::Rect client = GetClientRect();
  // Children are placed in depth order, so a child placed next to another comes after the chain it
  // depends on.
  for (const details::ChildEntry& e : children_.get<by_depth>()) {
    if (e.object->IsVisible()) e.object->Place(client);
  }

  back_.ResetClipBox();
  // The clip box is limited to the container so that children cannot paint outside it, and it is
  // reset at the end for other users of the buffer.
  back_.SetClipBox(rect);
  EraseBackground(back_, rect);
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    CObjectTS* child = e.object;
    if (child->HasWindow()) continue;
    if (!child->IsVisible()) {
      // A hidden container gives up its buffers, since it is laid out again in full when shown.
      if (auto* container = dynamic_cast<CContainerBaseTS*>(child)) container->ReleaseBackBuffers();
      continue;
    }
    if (auto* container = dynamic_cast<CContainerBaseTS*>(child)) {
      // A nested container lays out and composes into its own buffer first, then that buffer is
      // copied into this one at the child's position.
      container->LayoutAndRender();
      const platform::Rect r = child->GetRect();
      container->Paint(back_, r.left, r.top);
    } else {
      // Ordinary children already draw at their own rect, so they get no offset here.
      child->Draw(back_, 0, 0);
    }
  }
  back_.ResetClipBox();
}

void CContainerBaseTS::ReleaseBackBuffers() {
  // A hidden pane is rendered in full when it shows again, so its picture
  // (a window-sized buffer per pane) need not stay.
  back_ = platform::Surface();
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    // Children with their own window keep their buffers; only windowless containers under this one
    // are freed.
    if (e.object->HasWindow()) continue;
    if (auto* container = dynamic_cast<CContainerBaseTS*>(e.object)) container->ReleaseBackBuffers();
  }
}

void CContainerBaseTS::RelayoutMarkedContainers() {
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    auto* container = dynamic_cast<CContainerBaseTS*>(e.object);
    if (container == nullptr) continue;
    // The walk goes down through windowless containers only; a windowed one is relaid out just
    // when marked, and is unmarked before its own Relayout runs.
    if (container->OwnWindow() != nullptr) {
      if (container->NeedsLayout()) {
        container->SetNeedsLayout(false);
        container->Relayout();
      }
    } else {
      container->RelayoutMarkedContainers();
    }
  }
}

void CContainerBaseTS::MoveWindows(DeferredMoves& batch) {
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    CObjectTS* child = e.object;
    if (!child->IsVisible()) continue;
    if (child->HasWindow()) {
      // Windows whose rect is empty are left where they are.
      if (!child->GetRect().IsEmpty()) child->DeferMove(batch);
    } else if (auto* container = dynamic_cast<CContainerBaseTS*>(child)) {
      // Window children of windowless containers add the container's offset
      // (ComputeWindowRect).
      container->MoveWindows(batch);
    }
  }
}

void CContainerBaseTS::Relayout() {
  // An empty container does nothing: no layout, no invalidation and no window moves.
  if (ContainerRect().IsEmpty()) return;
  LayoutAndRender();
  RelayoutMarkedContainers();
  if (platform::IPlatformWindow* window = OwnWindow()) window->InvalidateAll();
  DeferredMoves batch;
  // All child window moves are gathered first and applied together at the end.
  MoveWindows(batch);
  batch.Apply();
}

const ObjectFactory& CContainerBaseTS::GetFactory() const {
  if (factory_) return factory_;
  // Panes build their children with the factory of the window they are in,
  // so a window's own types may sit inside its panes.
  if (const CContainerBaseTS* parent = Self().GetParent()) return parent->GetFactory();
  // A static copy of DefaultFactory is the end of the chain, so the returned reference stays
  // valid.
  static const ObjectFactory kDefault = DefaultFactory;
  return kDefault;
}

IToolkitHost* CContainerBaseTS::GetEngine() const {
  if (host_ != nullptr) return host_;
  const CContainerBaseTS* parent = Self().GetParent();
  // Null when no container up the chain has a host.
  return parent != nullptr ? parent->GetEngine() : nullptr;
}

void CContainerBaseTS::CreateChildren(const skin::__packet& record) {
  const skin::__packet list = record.GetRecord(skin::field::container::kChildren);
  // A child field that is not a list gives no children, though windows, depths and states are
  // still handled.
  if (list.GetType() == skin::kListType) {
    for (const skin::__packet& item : list.RecordItems()) {
      std::unique_ptr<CObjectTS> child = GetFactory()(*this, item);
      // Records the factory does not know are skipped.
      if (child == nullptr) continue;
      CObjectTS* raw = child.get();
      AddChild(std::move(child));
      // Visibility is set again now that the child has a parent, so a container's setting also
      // reaches the windows inside it.
      raw->SetVisible(raw->IsVisible());
    }
  }
  // Windows follow the list in z-order; the first comes first among its
  // siblings.
  platform::IPlatformWindow* previous = nullptr;
  // Each child gets the window placed before it and returns the last window it placed, which the
  // next child then follows.
  for (const details::ChildEntry& e : children_.get<by_insertion>()) previous = e.object->ArrangeWindows(previous);
  // Depths come after every child is added, because dependency names are looked up among the
  // siblings.
  ComputeDepths();
  if (record.Has(skin::field::container::kStates)) ReadStates(record.GetRecord(skin::field::container::kStates));
}

void CContainerBaseTS::ComputeDepths() {
  auto& seq = children_.get<by_insertion>();
  for (auto it = seq.begin(); it != seq.end(); ++it) {
    int depth = 0;
    const CObjectTS* at = it->object;
    // A chain longer than the child count is a cycle; it stops there.
    while (!at->GetDependName().empty() && depth <= static_cast<int>(seq.size())) {
      ++depth;
      // A name that matches no sibling still counts the step: a child depending on an unknown name
      // gets depth 1, and a child depending on no name gets 0.
      at = FindChild(at->GetDependName());
      if (at == nullptr) break;
    }
    seq.modify(it, [depth](details::ChildEntry& e) { e.depth = depth; });
  }
}

void CContainerBaseTS::ReadStates(const skin::__packet& list) {
  if (list.GetType() != skin::kListType) return;
  for (const skin::__packet& set : list.RecordItems()) {
    NamedState state;
    for (const skin::__packet& entry : set.GetRecord(skin::field::state_set::kEntries).RecordItems()) {
      state.emplace_back(entry.GetText(skin::field::state_entry::kChild),
                         entry.GetRecord(skin::field::state_entry::kState));
    }
    // A later set with the same name replaces the earlier one.
    states_[set.GetText(skin::field::state_set::kName)] = std::move(state);
  }
}

bool CContainerBaseTS::SwitchState(const std::wstring& name, bool relayout) {
  const auto it = states_.find(name);
  if (it == states_.end()) return false;
  OnBeforeStateSwitch(name);
  for (const auto& [child_name, state] : it->second) {
    // Entries naming a child that does not exist are skipped.
    if (CObjectTS* child = FindChild(child_name)) child->ApplyState(state);
  }
  // The name is recorded before the after-hook, so the hook sees the new state name.
  state_name_ = name;
  OnAfterStateSwitch(name);
  if (relayout) Relayout();
  return true;
}

void CContainerTS::Load(const skin::__packet& record, WithPlacement placement) {
  // The object's own fields are read before the children, which are made by the factory.
  CObjectTS::Load(record, placement);
  CreateChildren(record);
}

void CContainerTS::Draw(platform::Surface& dc, int x, int y) {
  const platform::Rect r = GetRect();
  // Children draw directly into the caller's surface, shifted by this container's corner.
  DrawChildren(dc, x + r.left, y + r.top);
}

platform::IPlatformWindow* CContainerTS::ArrangeWindows(platform::IPlatformWindow* previous) {
  // A windowless container has no window of its own, so it passes the chain through its children
  // in order.
  for (std::size_t i = 0; i < GetChildCount(); ++i) previous = GetChildAt(i)->ArrangeWindows(previous);
  return previous;
}

namespace {

// The windows inside a windowless container, through the panes nested in it:
// shown when everything on the way down is visible.
void ShowWindowsInside(const CContainerBaseTS& container, bool visible) {
  for (std::size_t i = 0; i < container.GetChildCount(); ++i) {
    CObjectTS* child = container.GetChildAt(i);
    if (child == nullptr) continue;
    const bool shown = visible && child->IsVisible();
    if (child->HasWindow()) {
      if (platform::IPlatformWindow* window = child->GetWindow()) window->SetVisible(shown);
    } else if (const auto* inner = dynamic_cast<const CContainerBaseTS*>(child)) {
      ShowWindowsInside(*inner, shown);
    }
  }
}

}  // namespace

void CContainerTS::SetVisible(bool visible) {
  CObjectTS::SetVisible(visible);
  // A hidden pane hides the windows inside it, however deep; showing it
  // shows those that are visible themselves.
  ShowWindowsInside(*this, visible);
}

}  // namespace toolkit
