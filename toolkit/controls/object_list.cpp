/*
 * Builds the list's items from a template record, names them by index, and places them in
 * VisibleCount slots starting at first_. Load takes the template and the scroll buttons,
 * SetItemCount creates or removes children, and each change runs Arrange, which clamps first_,
 * moves and shows or hides every item and enables the buttons.
 */
#include "toolkit/controls/object_list.h"

#include <algorithm>

#include "toolkit/flags.h"

namespace toolkit {

std::wstring CListObjectsTS::ItemName(const std::wstring& list, int index) {
  // List "files" and index 3 give "files_list_item3".
  return list + L"_list_item" + std::to_wstring(index);
}

void CListObjectsTS::Load(const skin::__packet& record, WithPlacement placement) {
  CFamilyContainerTS::Load(record, placement);
  item_record_ = record.GetRecord(skin::field::object_list::kItem);
  up_ = FindChild(L"up_button");
  down_ = FindChild(L"down_button");
  Arrange();
}

CObjectTS* CListObjectsTS::Item(int index) const { return FindChild(ItemName(GetName(), index)); }

// At least 1, so VisibleCount never divides by zero when the template has no height.
int CListObjectsTS::ItemHeight() const { return std::max(1, item_record_.GetRect(skin::field::kRect).height); }

// Whole items only: a 100-pixel client with 30-pixel items shows 3; never fewer than 1.
int CListObjectsTS::VisibleCount() const { return std::max(1, GetClientRect().Height() / ItemHeight()); }

void CListObjectsTS::SetItemCount(int count) {
  count = std::max(count, 0);
  // A list-type template makes no items, so every existing item is removed.
  if (item_record_.GetType() == skin::kListType) count = 0;
  for (int i = count_ - 1; i >= count; --i) RemoveChild(ItemName(GetName(), i), true);
  for (int i = count_; i < count; ++i) {
    // The first value of a field wins: the name goes in before the rest.
    skin::__packet item(item_record_.GetType());
    item.SetText(skin::field::kName, ItemName(GetName(), i));
    for (const auto& [field, value] : item_record_.Fields()) item.SetBytes(field, value.data);
    // A factory failure stops creation there, and the count becomes the number actually made.
    std::unique_ptr<CObjectTS> object = GetFactory()(*this, item);
    if (object == nullptr) {
      count = i;
      break;
    }
    AddChild(std::move(object));
  }
  count_ = count;
  Arrange();
  Redraw();
}

void CListObjectsTS::ScrollTo(int first) {
  // Clamped to 0..count-visible: 10 items with 3 visible allow 0..7; with fewer items than fit,
  // only 0.
  first = std::clamp(first, 0, std::max(0, count_ - VisibleCount()));
  if (first == first_) return;
  first_ = first;
  Arrange();
  Redraw();
}

void CListObjectsTS::Arrange() {
  first_ = std::clamp(first_, 0, std::max(0, count_ - VisibleCount()));
  const int height = ItemHeight();
  const int shown = VisibleCount();
  const skin::LayoutRect rect = item_record_.GetRect(skin::field::kRect);
  // Keep the item's horizontal rule; the vertical place is the list's.
  const std::int32_t align =
      (item_record_.GetNumber(skin::field::kAlign) & (kAlignLeft | kAlignRight | kAlignStretchX | kAlignCentreX)) |
      kAlignTop;
  for (int i = 0; i < count_; ++i) {
    CObjectTS* item = Item(i);
    if (item == nullptr) continue;
    const bool visible = i >= first_ && i < first_ + shown;
    item->SetAlign(align);
    item->SetPosition(Position{rect.x, (i - first_) * height, rect.width, height});
    if (item->IsVisible() != visible) item->SetVisible(visible);
  }
  if (up_ != nullptr) up_->Enable(first_ > 0);
  if (down_ != nullptr) down_->Enable(first_ + shown < count_);
}

void CListObjectsTS::OnResize(platform::Size size) {
  Arrange();
  CFamilyContainerTS::OnResize(size);
}

void CListObjectsTS::OnMouseWheel(const platform::MouseEvent&, int delta) {
  if (delta != 0) ScrollBy(delta > 0 ? -1 : 1);
}

bool CListObjectsTS::OwnCommand(std::int32_t id) {
  // An id of 0 never matches, so commands from buttons without an id pass on to the dialog.
  if (up_ != nullptr && id == up_->GetId() && id != 0) {
    ScrollBy(-1);
    return true;
  }
  if (down_ != nullptr && id == down_->GetId() && id != 0) {
    ScrollBy(1);
    return true;
  }
  return false;
}

}  // namespace toolkit
