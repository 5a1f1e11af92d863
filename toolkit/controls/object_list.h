#pragma once
// CListObjectsTS (type 44): a child dialog showing a scrolling column of
// objects built from one item layout: field 18 is the item's element
// record; SetItemCount makes that many items named "<list>_list_item<i>"
// (i from 0), each placed below the one before at the item record's height,
// keeping its own horizontal placement. Items that do not fit whole are
// hidden. The children "up_button" and "down_button" (buttons of field 16,
// usually with auto-repeat) scroll by one item; each is disabled at its
// end. The wheel scrolls too. Other commands go on to the dialog around.
// GUI thread only.

#include <string>

#include "toolkit/controls/family_container.h"

namespace toolkit {

class CListObjectsTS final : public CFamilyContainerTS {
 public:
  void Load(const skin::__packet& record, WithPlacement placement) override;

  // Makes or removes items so that there are `count`, keeping the first
  // ones and the scroll position where it can.
  void SetItemCount(int count);
  int ItemCount() const { return count_; }
  CObjectTS* Item(int index) const;
  static std::wstring ItemName(const std::wstring& list, int index);

  int FirstVisible() const { return first_; }
  // How many whole items the list shows.
  int VisibleCount() const;
  // Scrolls so that item `first` is at the top, within the limits.
  void ScrollTo(int first);
  void ScrollBy(int items) { ScrollTo(first_ + items); }

  void OnResize(platform::Size size) override;
  void OnMouseWheel(const platform::MouseEvent& event, int delta) override;

 protected:
  bool OwnCommand(std::int32_t id) override;

 private:
  int ItemHeight() const;
  void Arrange();

  skin::__packet item_record_;
  int count_ = 0;
  int first_ = 0;
  CObjectTS* up_ = nullptr;
  CObjectTS* down_ = nullptr;
};

}  // namespace toolkit
