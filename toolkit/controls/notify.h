#pragma once
// What lists, trees and sliders tell their owner: the records of
// kMsgListNotify and kMsgSliderNotify (messages.h), sent to the nearest
// dialog, not posted: the owner's handler runs inside the input that caused
// it, so it sees the control in the state the notification describes.
// Appended to, never renumbered.

#include <cstdint>

#include "platform/window.h"

namespace toolkit {

class CObjectTS;
class RowItem;

enum class ListEvent : int {
  kSelectionChanged = 1,  // the focused item or the selected set changed
  kClick = 2,             // left click on an item (item may be null: empty space)
  kDoubleClick = 3,
  kMenuRequest = 4,  // right click, or the menu key / Shift+F10 on the focused item
  kExpanded = 5,
  kCollapsed = 6,
  kReturn = 7,     // Return on the focused item
  kDeleteKey = 8,  // Delete on the focused item
  kCheckChanged = 9,
};

struct ListNotification {
  ListEvent event;
  std::int32_t control_id = 0;
  RowItem* item = nullptr;
  platform::Point point;  // client coordinates of the click, or of the item's row
  const CObjectTS* sender = nullptr;  // the list or tree
};

// The track bar's steps, numbered as the program has always numbered them.
enum class SliderEvent : int {
  kLineUp = 0,
  kLineDown = 1,
  kPageUp = 2,
  kPageDown = 3,
  kThumbPosition = 4,  // the thumb was dropped
  kThumbTrack = 5,     // the thumb is being dragged
  kTop = 6,
  kBottom = 7,
  kEndTrack = 8,  // a key or the mouse was released after a change
};

struct SliderNotification {
  SliderEvent event;
  std::int32_t control_id = 0;
  int position = 0;
  const CObjectTS* sender = nullptr;  // the slider
};

}  // namespace toolkit
