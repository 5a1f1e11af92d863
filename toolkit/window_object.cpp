/*
 * Objects that own a platform window obtain it from the host's window system and mirror their
 * visibility, enabled state, geometry and stacking onto it. They paint through `OnPaint` into a
 * picture sized to the window. Container windows create their children when loaded and pass mouse
 * input to the host's shared tooltip for the tools of their windowless members.
 * `ComposeWindowTree` flattens a container and all its visible window children into a single
 * surface, recursing into nested containers.
 */
#include "toolkit/window_object.h"

#include <functional>
#include <vector>

#include "toolkit/deferred_moves.h"
#include "toolkit/details/blit.h"
#include "toolkit/dialog.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"
#include "toolkit/tooltip.h"

namespace toolkit {

namespace {

platform::IPlatformWindow* WindowAbove(const CObjectTS& object) {
  // The walk starts at the parent, so the object's own window is never the answer; windowless
  // containers are skipped until one owns a window.
  for (const CContainerBaseTS* c = object.GetParent(); c != nullptr; c = c->Self().GetParent()) {
    if (platform::IPlatformWindow* w = c->OwnWindow()) return w;
  }
  return nullptr;
}

}  // namespace

bool CObjectWndTS::Create(platform::WindowOptions options) {
  // A top-level container has no parent; it carries the host itself.
  IToolkitHost* host = nullptr;
  // A container is asked for its own engine first, because a top-level container has no parent to
  // ask.
  if (const auto* self = dynamic_cast<const CContainerBaseTS*>(this)) {
    host = self->GetEngine();
  } else if (const CContainerBaseTS* parent = GetParent()) {
    host = parent->GetEngine();
  }
  if (host == nullptr) return false;
  window_ = host->GetWindowSystem().CreateWindow(options, *this);
  return window_ != nullptr;
}

bool CObjectWndTS::CreateChild() {
  platform::IPlatformWindow* above = WindowAbove(*this);
  if (above == nullptr) return false;
  // A child window whose parent is the nearest ancestor window; without one, no window is made.
  return Create(platform::WindowOptions{platform::WindowKind::kChild, above, 0});
}

void CObjectWndTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectTS::Load(record, placement);
  id_ = record.GetNumber(skin::field::kId);
  // The disabled flag reaches the window only if it already exists when the record is loaded.
  if (window_ != nullptr) window_->SetEnabled((GetFlags() & kFlagDisabled) == 0);
}

platform::Rect CObjectWndTS::GetWindowRect() const { return window_ != nullptr ? window_->Geometry() : platform::Rect{}; }

void CObjectWndTS::MoveWindow() {
  platform::Rect r;
  // When `ComputeWindowRect` fails, the window stays where it was.
  if (window_ != nullptr && ComputeWindowRect(r)) window_->SetGeometry(r);
}

void CObjectWndTS::DeferMove(DeferredMoves& batch) {
  platform::Rect r;
  // Moves are collected in the batch to be applied together, instead of moving this window now.
  if (window_ != nullptr && ComputeWindowRect(r)) batch.Add(*window_, r);
}

void CObjectWndTS::SetVisible(bool visible) {
  CObjectTS::SetVisible(visible);
  if (window_ != nullptr) window_->SetVisible(visible);
}

void CObjectWndTS::Enable(bool enable) {
  CObjectTS::Enable(enable);
  if (window_ != nullptr) window_->SetEnabled(enable);
}

// The window's own state is preferred, since `Enable` always sets both.
bool CObjectWndTS::IsEnabled() const { return window_ != nullptr ? window_->IsEnabled() : CObjectTS::IsEnabled(); }

// Called along a list of siblings: the first window is raised to the top and each next one is
// stacked under the one returned before it. Windowless objects pass `previous` on unchanged.
platform::IPlatformWindow* CObjectWndTS::ArrangeWindows(platform::IPlatformWindow* previous) {
  if (window_ == nullptr) return previous;
  if (previous == nullptr) {
    window_->Raise();
  } else {
    window_->StackUnder(*previous);
  }
  return window_.get();
}

const platform::Surface* CObjectWndTS::OnPaint(const platform::Rect&) {
  const platform::Rect r = GetWindowRect();
  // The picture is reallocated only when the window's size has changed since the last paint.
  if (picture_.width() != r.Width() || picture_.height() != r.Height()) {
    picture_ = platform::Surface(r.Width(), r.Height());
  }
  if (PaintGround() == Ground::kParent) DrawParentBackground(picture_);
  PaintControl(picture_, platform::Rect{0, 0, r.Width(), r.Height()});
  return &picture_;
}

void CObjectWndTS::Repaint() {
  if (window_ != nullptr) window_->InvalidateAll();
}

platform::WindowHandle CObjectWndTS::NearestDialog() const {
  for (const CContainerBaseTS* c = GetParent(); c != nullptr; c = c->Self().GetParent()) {
    // The nearest `CDialogTS` among the ancestors wins; a handle of 0 means there is none.
    if (const auto* dialog = dynamic_cast<const CDialogTS*>(&c->Self())) return dialog->Handle();
  }
  return 0;
}

void CObjectWndTS::PostToDialog(platform::MessageId id, std::uintptr_t wparam, std::intptr_t lparam) const {
  IToolkitHost* host = Host();
  const platform::WindowHandle dialog = NearestDialog();
  // Without a host, a message loop or a dialog, the post is silently dropped.
  if (host != nullptr && host->GetMessageLoop() != nullptr && dialog != 0) {
    host->GetMessageLoop()->PostMessage(dialog, id, wparam, lparam);
  }
}

std::intptr_t CObjectWndTS::SendToDialog(platform::MessageId id, std::uintptr_t wparam, std::intptr_t lparam) const {
  IToolkitHost* host = Host();
  const platform::WindowHandle dialog = NearestDialog();
  if (host == nullptr || host->GetMessageLoop() == nullptr || dialog == 0) return 0;
  return host->GetMessageLoop()->SendMessage(dialog, id, wparam, lparam);
}

void CContainerWndTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectWndTS::Load(record, placement);
  // Children are created after the common fields and id are loaded, and before the caption lookup.
  CreateChildren(record);
  const std::wstring key = record.GetText(skin::field::dialog::kCaption);
  IToolkitHost* host = GetEngine();
  // The caption field holds a key; the title shown is the host's text for it, and an empty text
  // leaves the title unchanged.
  if (!key.empty() && host != nullptr && window_ != nullptr) {
    const std::wstring title = host->GetText(key);
    if (!title.empty()) window_->SetTitle(title);
  }
}

platform::Rect CContainerWndTS::ContainerRect() const {
  if (window_ == nullptr) return platform::Rect{};
  const platform::Rect g = window_->Geometry();
  // In the window's own coordinates, so the origin is always (0, 0).
  return platform::Rect{0, 0, g.Width(), g.Height()};
}

const platform::Surface* CContainerWndTS::OnPaint(const platform::Rect&) { return &GetBackDC(); }

void CContainerWndTS::OnResize(platform::Size) { Relayout(); }

void CContainerWndTS::OnMouseMove(const platform::MouseEvent& event) {
  IToolkitHost* host = GetEngine();
  // The container's window is passed, because the tools of windowless members are registered with
  // that window.
  if (host != nullptr && host->GetToolTip() != nullptr) host->GetToolTip()->RelayMouseMove(window_.get(), event);
}

void CContainerWndTS::OnMousePress(const platform::MouseEvent&) {
  IToolkitHost* host = GetEngine();
  if (host != nullptr && host->GetToolTip() != nullptr) host->GetToolTip()->RelayMousePress(window_.get());
}

void CContainerWndTS::OnMouseLeave() {
  IToolkitHost* host = GetEngine();
  if (host != nullptr && host->GetToolTip() != nullptr) host->GetToolTip()->RelayMouseLeave(window_.get());
}

void ComposeWindowTree(CContainerBaseTS& container, platform::Surface& out) {
  platform::Rect client = container.GetClientRect();
  // With a window of its own, the picture is the window's size at (0, 0) rather than the client
  // rectangle.
  if (platform::IPlatformWindow* w = container.OwnWindow()) {
    const platform::Rect g = w->Geometry();
    client = platform::Rect{0, 0, g.Width(), g.Height()};
  }
  out = platform::Surface(client.Width(), client.Height());
  details::Blit(out, 0, 0, container.GetBackDC(), client);
  // Window children in the order the window system stacks them: the list's
  // first window on top, so the list is drawn backwards.
  std::vector<CObjectTS*> windows;
  const std::function<void(CContainerBaseTS&)> collect = [&](CContainerBaseTS& c) {
    for (std::size_t i = 0; i < c.GetChildCount(); ++i) {
      CObjectTS* child = c.GetChildAt(i);
      if (!child->IsVisible()) continue;
      if (child->HasWindow()) {
        windows.push_back(child);
      } else if (auto* pane = dynamic_cast<CContainerBaseTS*>(child)) {
        collect(*pane);
      }
    }
  };
  collect(container);
  // Drawn backwards, so the first window in the list, the top one, ends up over the others.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const platform::Rect r = (*it)->GetWindowRect();
    platform::Surface picture;
    if (auto* inner = dynamic_cast<CContainerBaseTS*>(*it)) {
      // A nested window container is composed recursively into `picture`, which is blitted below.
      ComposeWindowTree(*inner, picture);
    } else if (auto* native = dynamic_cast<CObjectWndTS*>(*it); native != nullptr && native->HasNativeContent()) {
      // Native widgets are not in what `OnPaint` draws, so the window's current pixels are grabbed
      // instead.
      const platform::Surface grabbed = native->GetWindow()->Grab();
      details::Blit(out, r.left, r.top, grabbed, platform::Rect{0, 0, grabbed.width(), grabbed.height()});
      continue;
    } else if (auto* plain = dynamic_cast<CObjectWndTS*>(*it)) {
      // A plain window object is painted straight into its picture at its window rectangle.
      if (const platform::Surface* s = plain->OnPaint(platform::Rect{0, 0, r.Width(), r.Height()})) {
        details::Blit(out, r.left, r.top, *s, platform::Rect{0, 0, r.Width(), r.Height()});
      }
      continue;
    }
    details::Blit(out, r.left, r.top, picture, platform::Rect{0, 0, picture.width(), picture.height()});
  }
}

}  // namespace toolkit
