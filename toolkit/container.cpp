#include "toolkit/container.h"

#include <algorithm>
#include <cassert>

#include "platform/system_colours.h"
#include "skin/layout/wide_text.h"
#include "toolkit/controls/colour_picker.h"
#include "toolkit/controls/combo_ex.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/object_list.h"
#include "toolkit/controls/progress.h"
#include "toolkit/controls/splitter.h"
#include "toolkit/controls/status_bar.h"
#include "toolkit/controls/tab_ctrl.h"
#include "toolkit/controls/up_down.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/deferred_moves.h"
#include "toolkit/details/blit.h"
#include "toolkit/flags.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/combo_frame.h"
#include "toolkit/group_box.h"
#include "toolkit/image_set.h"
#include "toolkit/text_link.h"
#include "toolkit/dialog.h"
#include "toolkit/edit.h"
#include "toolkit/host.h"

namespace toolkit {

using details::by_depth;
using details::by_id;
using details::by_insertion;
using details::by_key;
using details::by_name;

CContainerBaseTS::~CContainerBaseTS() {
  for (const details::ChildEntry& e : children_) delete e.object;
}

void CContainerBaseTS::AddChild(std::unique_ptr<CObjectTS> child) {
  assert(child != nullptr);
  child->SetParent(this);
  details::ChildEntry entry{child.get(), child->GetName(), child->GetId(), 0, next_sequence_++};
  children_.get<by_insertion>().push_back(std::move(entry));
  child.release();
}

std::unique_ptr<CObjectTS> CContainerBaseTS::RemoveChild(const std::wstring& name, bool destroy) {
  auto& index = children_.get<by_name>();
  const auto it = index.find(name);
  if (it == index.end()) return nullptr;
  std::unique_ptr<CObjectTS> child(it->object);
  index.erase(it);
  child->SetParent(nullptr);
  if (destroy) child.reset();
  return child;
}

platform::Rect CContainerBaseTS::ContainerRect() const { return Self().GetSize(); }

int CContainerBaseTS::ReservedBottom() const {
  for (std::size_t i = 0; i < GetChildCount(); ++i) {
    const CObjectTS* child = GetChildAt(i);
    if (child->IsVisible() && dynamic_cast<const CStatusBarTS*>(child) != nullptr) return CStatusBarTS::kHeight;
  }
  return 0;
}

platform::Rect CContainerBaseTS::GetClientRect() const {
  platform::Rect r = ContainerRect();
  r.bottom = std::max(r.top, r.bottom - ReservedBottom());
  return r;
}

platform::Point CContainerBaseTS::GetOffset() const {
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
  if (name.empty()) return GetClientRect();
  // A hidden object passes its place on to the object it was placed next
  // to; the walk is bounded so that a cycle of hidden objects ends.
  const CObjectTS* child = FindChild(name);
  for (std::size_t steps = 0; child != nullptr && steps <= children_.size(); ++steps) {
    if (child->IsVisible()) return child->GetRect();
    if (child->GetDependName().empty()) break;
    child = FindChild(child->GetDependName());
  }
  return platform::Rect{};
}

void CContainerBaseTS::Paint(platform::Surface& dc, int x, int y) const {
  const platform::Rect r = ContainerRect();
  details::Blit(dc, x, y, back_, platform::Rect{0, 0, r.Width(), r.Height()});
}

void CContainerBaseTS::DrawChildren(platform::Surface& dc, int x, int y) {
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    CObjectTS* child = e.object;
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
  if (width <= 0 || height <= 0) return;
  if (back_.width() >= width && back_.height() >= height) return;
  // Room to grow so that a window being sized does not reallocate on every
  // step.
  back_ = platform::Surface(width * 6 / 5, height * 6 / 5);
}

void CContainerBaseTS::EraseBackground(platform::Surface& dc, const platform::Rect& rect) {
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
  if (rect.IsEmpty()) return;
  EnsureBackBuffer(rect.Width(), rect.Height());

  const platform::Rect client = GetClientRect();
  for (const details::ChildEntry& e : children_.get<by_depth>()) {
    if (e.object->IsVisible()) e.object->Place(client);
  }

  back_.ResetClipBox();
  back_.SetClipBox(rect);
  EraseBackground(back_, rect);
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    CObjectTS* child = e.object;
    if (!child->IsVisible() || child->HasWindow()) continue;
    if (auto* container = dynamic_cast<CContainerBaseTS*>(child)) {
      container->LayoutAndRender();
      const platform::Rect r = child->GetRect();
      container->Paint(back_, r.left, r.top);
    } else {
      child->Draw(back_, 0, 0);
    }
  }
  back_.ResetClipBox();
}

void CContainerBaseTS::RelayoutMarkedContainers() {
  for (const details::ChildEntry& e : children_.get<by_insertion>()) {
    auto* container = dynamic_cast<CContainerBaseTS*>(e.object);
    if (container == nullptr) continue;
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
      if (!child->GetRect().IsEmpty()) child->DeferMove(batch);
    } else if (auto* container = dynamic_cast<CContainerBaseTS*>(child)) {
      // Window children of windowless containers add the container's offset
      // (ComputeWindowRect).
      container->MoveWindows(batch);
    }
  }
}

void CContainerBaseTS::Relayout() {
  if (ContainerRect().IsEmpty()) return;
  LayoutAndRender();
  RelayoutMarkedContainers();
  if (platform::IPlatformWindow* window = OwnWindow()) window->InvalidateAll();
  DeferredMoves batch;
  MoveWindows(batch);
  batch.Apply();
}

const ObjectFactory& CContainerBaseTS::GetFactory() const {
  if (factory_) return factory_;
  // Panes build their children with the factory of the window they are in,
  // so a window's own types may sit inside its panes.
  if (const CContainerBaseTS* parent = Self().GetParent()) return parent->GetFactory();
  static const ObjectFactory kDefault = DefaultFactory;
  return kDefault;
}

IToolkitHost* CContainerBaseTS::GetEngine() const {
  if (host_ != nullptr) return host_;
  const CContainerBaseTS* parent = Self().GetParent();
  return parent != nullptr ? parent->GetEngine() : nullptr;
}

void CContainerBaseTS::CreateChildren(const skin::__packet& record) {
  const skin::__packet list = record.GetRecord(16);
  if (list.GetType() == skin::kListType) {
    for (const skin::__packet& item : list.RecordItems()) {
      std::unique_ptr<CObjectTS> child = GetFactory()(*this, item);
      if (child == nullptr) continue;
      CObjectTS* raw = child.get();
      AddChild(std::move(child));
      raw->SetVisible(raw->IsVisible());
    }
  }
  // Windows follow the list in z-order; the first comes first among its
  // siblings.
  platform::IPlatformWindow* previous = nullptr;
  for (const details::ChildEntry& e : children_.get<by_insertion>()) previous = e.object->ArrangeWindows(previous);
  ComputeDepths();
  if (record.Has(17)) ReadStates(record.GetRecord(17));
}

void CContainerBaseTS::ComputeDepths() {
  auto& seq = children_.get<by_insertion>();
  for (auto it = seq.begin(); it != seq.end(); ++it) {
    int depth = 0;
    const CObjectTS* at = it->object;
    // A chain longer than the child count is a cycle; it stops there.
    while (!at->GetDependName().empty() && depth <= static_cast<int>(seq.size())) {
      ++depth;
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
    for (const skin::__packet& entry : set.GetRecord(16).RecordItems()) {
      state.emplace_back(entry.GetText(1), entry.GetRecord(2));
    }
    states_[set.GetText(1)] = std::move(state);
  }
}

bool CContainerBaseTS::SwitchState(const std::wstring& name, bool relayout) {
  const auto it = states_.find(name);
  if (it == states_.end()) return false;
  OnBeforeStateSwitch(name);
  for (const auto& [child_name, state] : it->second) {
    if (CObjectTS* child = FindChild(child_name)) child->ApplyState(state);
  }
  state_name_ = name;
  OnAfterStateSwitch(name);
  if (relayout) Relayout();
  return true;
}

void CContainerTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectTS::Load(record, placement);
  CreateChildren(record);
}

void CContainerTS::Draw(platform::Surface& dc, int x, int y) {
  const platform::Rect r = GetRect();
  DrawChildren(dc, x + r.left, y + r.top);
}

platform::IPlatformWindow* CContainerTS::ArrangeWindows(platform::IPlatformWindow* previous) {
  for (std::size_t i = 0; i < GetChildCount(); ++i) previous = GetChildAt(i)->ArrangeWindows(previous);
  return previous;
}

void CContainerTS::SetVisible(bool visible) {
  CObjectTS::SetVisible(visible);
  // A hidden pane hides the windows inside it; showing it shows those that
  // are visible themselves.
  for (std::size_t i = 0; i < GetChildCount(); ++i) {
    CObjectTS* child = GetChildAt(i);
    if (platform::IPlatformWindow* window = child->GetWindow()) window->SetVisible(visible && child->IsVisible());
  }
}

namespace {

// A control with a window of its own inside the container's window.
template <typename Control>
std::unique_ptr<CObjectTS> MakeWindowControl(CContainerBaseTS& container) {
  auto control = std::make_unique<Control>();
  control->SetParent(&container);
  if (!control->CreateChild()) return nullptr;
  return control;
}

// A container control: the object exists before its window, the window
// before the record is applied.
template <typename Control>
std::unique_ptr<CObjectTS> MakeContainerControl(CContainerBaseTS& container) {
  auto control = std::make_unique<Control>();
  control->SetParent(&container);
  if (!control->CreateChild()) return nullptr;
  return control;
}

// Types no layout of ours uses and that are not built, and why.
const char* RefusalReason(std::int32_t type) {
  switch (type) {
    case 3: return "picture of a device context (type 3) is not built";
    case 8: return "rich edit (type 8) is not built: plain multi-line text entry is the edits' own";
    case 14: return "animation control (type 14) is not built";
    case 16: return "web browser host (type 16) is not built: links open in the default browser";
    case 21: return "IP address control (type 21) is not built";
    default: return nullptr;
  }
}

void LogRefusal(CContainerBaseTS& container, const skin::__packet& record) {
  IToolkitHost* host = container.GetEngine();
  if (host == nullptr) return;
  std::string line = "layout: element \"" + skin::wide_text::Utf8FromWide(record.GetText(1)) + "\" in \"" +
                     skin::wide_text::Utf8FromWide(container.Self().GetName()) + "\" left out: ";
  if (const char* reason = RefusalReason(record.GetType())) {
    line += reason;
  } else {
    line += "unknown element type " + std::to_string(record.GetType());
  }
  host->LogToolkit(line);
}

}  // namespace

std::unique_ptr<CObjectTS> DefaultFactory(CContainerBaseTS& container, const skin::__packet& record) {
  std::unique_ptr<CObjectTS> object;
  switch (record.GetType()) {
    case skin::kPaneType: object = std::make_unique<CPaneTS>(); break;
    case skin::kPictureType: object = std::make_unique<CPictureTS>(); break;
    case skin::kTextType: object = std::make_unique<CTextTS>(); break;
    case skin::kTextWithLinkType: object = std::make_unique<CTextWithLinkTS>(); break;
    case skin::kButtonType: {
      // Made on its window when there is a window above it; a button
      // without one still keeps its state and value.
      auto button = std::make_unique<CButtonTS>();
      button->SetParent(&container);
      button->CreateChild();
      object = std::move(button);
      break;
    }
    case kRadioGroupType: object = std::make_unique<CRadioGroupTS>(); break;
    case skin::kImageSetType: {
      auto images = std::make_unique<CImageSetTS>();
      images->SetParent(&container);
      images->CreateChild();
      object = std::move(images);
      break;
    }
    case kGroupBoxType:
    case kGroupBoxAltType: object = std::make_unique<CGroupBoxTS>(); break;
    case skin::kDialogType: {
      // The object exists before its window; the window before the record
      // is applied.
      auto dialog = std::make_unique<CChildDlgTS>();
      dialog->SetParent(&container);
      if (!dialog->CreateChild()) return nullptr;
      object = std::move(dialog);
      break;
    }
    case skin::kEditType:
      if (record.GetText(1) == L"edit_sd") {
        object = MakeWindowControl<CEdit2TS>(container);
      } else {
        object = MakeWindowControl<CEditTS>(container);
      }
      break;
    case skin::kEditBackType: object = MakeWindowControl<CEditBackTS>(container); break;
    case skin::kComboBackType: object = MakeWindowControl<CComboBackTS>(container); break;
    case skin::kListViewType: object = MakeWindowControl<CListViewTS>(container); break;
    case skin::kTreeViewType: object = MakeWindowControl<CTreeViewTS>(container); break;
    case skin::kSliderType: object = MakeWindowControl<CSliderTS>(container); break;
    case skin::kListBoxType: object = MakeWindowControl<CListBoxTS>(container); break;
    case skin::kTreeViewExType: object = MakeWindowControl<CTreeViewExTS>(container); break;
    case skin::kSliderExType: object = MakeWindowControl<CSliderExTS>(container); break;
    case skin::kComboBoxType: object = MakeWindowControl<CComboBoxTS>(container); break;
    case kComboBoxHistoryType: object = MakeWindowControl<CComboBoxHistoryTS>(container); break;
    case kColourPickerType: object = MakeWindowControl<CColourPickerTS>(container); break;
    case kStatusBarType: object = MakeWindowControl<CStatusBarTS>(container); break;
    case kUpDownType: object = MakeWindowControl<CUpDownTS>(container); break;
    case kProgressBarType: object = MakeWindowControl<CProgressBarTS>(container); break;
    case kComboBoxExType: object = MakeContainerControl<CComboBoxExTS>(container); break;
    case kProgressBarExType: object = MakeContainerControl<CProgressBarExTS>(container); break;
    case kSplitterType: object = MakeContainerControl<CSplitterCtrlsTS>(container); break;
    case kObjectListType: object = MakeContainerControl<CListObjectsTS>(container); break;
    case kTabCtrlType: object = MakeContainerControl<CTabCtrlExTS>(container); break;
    default: LogRefusal(container, record); return nullptr;
  }
  if (object == nullptr) return nullptr;
  object->SetParent(&container);
  object->Load(record, WithPlacement::kYes);
  return object;
}

}  // namespace toolkit
