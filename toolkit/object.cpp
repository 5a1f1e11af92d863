/*
 * Implements the shared state of toolkit objects: name, flag word, visibility, and the sibling an
 * object is placed against. These are read from skin records and updated by state records.
 * Visibility is held both in visible_ and in kFlagVisible, and SetVisible, Reload and ApplyState
 * keep the two equal. Place sizes the object from its content, narrows the parent rectangle by the
 * depended-on sibling, and then hands the result to PlaceRect from the placement base.
 */
#include "toolkit/object.h"

#include "toolkit/container.h"
#include "toolkit/details/blit.h"
#include "toolkit/flags.h"

namespace toolkit {

void CObjectTS::ReadCommonFields(const skin::__packet& record) {
  name_ = record.GetText(skin::field::kName);
  flags_ = record.GetNumber(skin::field::kFlags);
  depend_name_ = record.GetText(skin::field::kDepend);
  depend_side_ = record.GetNumber(skin::field::kSide);
}

void CObjectTS::Load(const skin::__packet& record, WithPlacement placement) {
  ReadCommonFields(record);
  // Load takes visibility from the flag word just read.
  visible_ = (flags_ & kFlagVisible) != 0;
  if (placement == WithPlacement::kYes) {
    SetAlign(record.GetNumber(skin::field::kAlign));
    const skin::LayoutRect r = record.GetRect(skin::field::kRect);
    SetPosition(Position{r.x, r.y, r.width, r.height});
  }
}

void CObjectTS::Reload(const skin::__packet& record) {
  // The visibility from before the reload wins, and the flag is forced back to match it.
  const bool visible = visible_;
  ReadCommonFields(record);
  visible_ = visible;
  flags_ = visible ? (flags_ | kFlagVisible) : (flags_ & ~kFlagVisible);
}

// Null until the object has a parent.
IToolkitHost* CObjectTS::Host() const { return parent_ != nullptr ? parent_->GetEngine() : nullptr; }

CContainerBaseTS* CObjectTS::GetWindowContainer() const {
  // Walks up through each container's own parent until one owns a window.
  for (CContainerBaseTS* c = parent_; c != nullptr; c = c->Self().GetParent()) {
    if (c->OwnWindow() != nullptr) return c;
  }
  return nullptr;
}

bool CObjectTS::ComputeWindowRect(platform::Rect& out) const {
  const platform::Point offset = parent_ != nullptr ? parent_->GetOffset() : platform::Point{};
  out = GetRect().Offset(offset.x, offset.y);
  // Windowless objects report an empty window rectangle, so for them any non-empty computed
  // rectangle counts as different.
  return out != GetWindowRect();
}

void CObjectTS::SetVisible(bool visible) {
  visible_ = visible;
  flags_ = visible ? (flags_ | kFlagVisible) : (flags_ & ~kFlagVisible);
}

// Enabled state is kept only as the inverse bit kFlagDisabled.
void CObjectTS::Enable(bool enable) { flags_ = enable ? (flags_ & ~kFlagDisabled) : (flags_ | kFlagDisabled); }

bool CObjectTS::IsEnabled() const { return (flags_ & kFlagDisabled) == 0; }

void CObjectTS::DrawParentBackground(platform::Surface& dc) const {
  if (parent_ == nullptr) return;
  const platform::Rect r = GetRect();
  // Copies the object's own area of the parent's back buffer, in parent coordinates, to the
  // target's origin.
  details::Blit(dc, 0, 0, parent_->GetBackDC(), r);
}

bool CObjectTS::GetContentSize(int&, int&) const { return false; }

void CObjectTS::Place(const platform::Rect& parent) {
  const std::int32_t align = GetAlign();
  const Position original = GetPosition();
  Position position = original;
  int content_width = 0;
  int content_height = 0;
  // Content sizing applies to the once-only rule when the object is not stretched horizontally, or
  // to the at-most rule.
  const bool sized = ((align & kAlignContentWidthOnce) && !(align & kAlignStretchX)) ||
                     (align & kAlignAtMostContentWidth);
  const bool has_content =
      sized && GetContentSize(content_width, content_height) && content_width > 0 && content_height >= 0;
  if (has_content) {
    const bool at_most = (align & kAlignAtMostContentWidth) != 0;
    // Under the at-most rule the content width is taken only when it is narrower than the stored
    // width.
    const bool take = !at_most || content_width < position.width;
    if (take && (align & (kAlignLeft | kAlignCentreX))) {
      position.width = content_width;
    } else if (take && (align & kAlignRight)) {
      // Keep the right edge where it was.
      position.x += content_width - position.width;
      position.width = content_width;
    }
    SetPosition(position);
    // Clearing the once bit keeps later Place calls from resizing again.
    if (align & kAlignContentWidthOnce) ModifyAlign(kAlignContentWidthOnce, 0);
  }

  platform::Rect p = parent;
  // A missing sibling or one with an empty rectangle leaves the parent rectangle whole; otherwise
  // the side cuts it at the sibling's edge, e.g. kSideBelow starts it at the sibling's bottom.
  if (parent_ != nullptr && !depend_name_.empty() && depend_side_ != 0) {
    const platform::Rect sibling = parent_->GetChildRect(depend_name_);
    if (!sibling.IsEmpty()) {
      switch (depend_side_) {
        case kSideRightOf: p.left = sibling.right; break;
        case kSideBelow: p.top = sibling.bottom; break;
        case kSideLeftOf: p.right = sibling.left; break;
        case kSideAbove: p.bottom = sibling.top; break;
        default: break;
      }
    }
  }

  platform::Rect r = PlaceRect(GetAlign(), GetPosition(), p);
  if (align & kAlignAtMostContentWidth) {
    // Restoring the original position keeps the stored width; only the computed rectangle is cut
    // to the content width, and only when that is narrower.
    SetPosition(original);
    if (has_content && content_width < r.Width()) r.right = r.left + content_width;
  }
  SetComputedRect(r);
}

void CObjectTS::ApplyState(const skin::__packet& state) {
  const std::int32_t value = state.GetNumber(skin::field::state::kFlags);
  const std::int32_t mask = state.GetNumber(skin::field::state::kMask);
  std::int32_t flags = flags_;
  for (const std::int32_t bit : {kFlagVisible, kFlagTransparent, kFlagDisabled}) {
    // Only these three bits are replaced under the mask.
    if (mask & bit) flags = (flags & ~bit) | (value & bit);
  }
  // ORing value afterwards sets every bit it carries, masked or not, so the mask can clear only
  // the three listed bits.
  flags_ = flags | value;

  // A non-zero keep-placement field leaves alignment, position and sibling as they are.
  if (state.GetNumber(skin::field::state::kKeepPlace) == 0) {
    SetAlign(state.GetNumber(skin::field::state::kAlign));
    const skin::LayoutRect r = state.GetRect(skin::field::state::kRect);
    SetPosition(Position{r.x, r.y, r.width, r.height});
    const std::wstring depend = state.GetText(skin::field::state::kDepend);
    // An empty sibling name keeps the current sibling and side.
    if (!depend.empty()) {
      depend_name_ = depend;
      depend_side_ = state.GetNumber(skin::field::state::kSide);
    }
  }
  // Goes through the virtual setters so that window objects also show, hide, enable or disable
  // their windows.
  SetVisible((flags_ & kFlagVisible) != 0);
  Enable((flags_ & kFlagDisabled) == 0);
}

}  // namespace toolkit
