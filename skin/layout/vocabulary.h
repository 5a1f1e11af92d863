#pragma once
// The layout vocabulary: every element type and the numbers of every field
// an element carries, by name. The layout compiler's schema gives each
// constant its attribute name in the sources (kMaximum is "maximum"); the
// toolkit reads records through the same constants. Numbers are fixed by
// the stored layouts: append, never renumber.

#include <cstdint>

namespace skin {

// Element types (record types).
enum LayoutType : std::int32_t {
  kListType = -1,  // also the type of a missing record
  kPictureType = 2,
  kPictureDcType = 3,
  kImageSetType = 4,
  kToolTipType = 5,
  kButtonType = 6,
  kEditType = 7,
  kRichEditType = 8,
  kListBoxType = 9,
  kListViewType = 10,
  kComboBoxType = 11,
  kComboBoxHistoryType = 12,
  kColourPickerType = 13,
  kAnimationType = 14,
  kTreeViewType = 15,
  kWebBrowserType = 16,
  kTreeViewExType = 17,
  kStatusBarType = 18,
  kUpDownType = 20,
  kIpAddressType = 21,
  kSliderType = 22,
  kGroupBoxType = 24,
  kComboBoxExType = 25,
  kProgressBarType = 27,
  kProgressBarExType = 28,
  kEditBackType = 29,
  kComboBackType = 30,
  kSliderExType = 31,
  kGroupBoxAltType = 32,
  kPaneType = 40,
  kDialogType = 41,
  kSplitterType = 42,
  kRadioGroupType = 43,
  kObjectListType = 44,
  kTabCtrlType = 46,
  kMenuBarType = 50,
  kPopupMenuType = 51,
  kRangeType = 100,
  kParamComboType = 101,
  kPictureEntryType = 202,
  kMenuStyleType = 207,
  kBackgroundType = 215,
  kTextType = 2001,
  kTextWithLinkType = 2002,
};

// A list (a record of type -1) numbers its items from 1.
inline constexpr std::int32_t kFirstItem = 1;

namespace field {

// Every element.
inline constexpr std::int32_t kName = 1;
inline constexpr std::int32_t kAlign = 2;
inline constexpr std::int32_t kRect = 3;
inline constexpr std::int32_t kFlags = 4;
inline constexpr std::int32_t kDepend = 5;
inline constexpr std::int32_t kSide = 6;
inline constexpr std::int32_t kId = 7;
inline constexpr std::int32_t kReserved = 8;

// Containers: panes, dialogs and the family's containers.
namespace container {
inline constexpr std::int32_t kChildren = 16;
inline constexpr std::int32_t kStates = 17;
}  // namespace container

// Pictures (2) and picture entries (202).
namespace picture {
inline constexpr std::int32_t kImage = 16;
inline constexpr std::int32_t kGroup = 17;
inline constexpr std::int32_t kState = 18;
inline constexpr std::int32_t kDraw = 19;
inline constexpr std::int32_t kSlice = 20;
}  // namespace picture

// Text elements (2001, 2002): the text record.
namespace text {
inline constexpr std::int32_t kRecord = 16;
}  // namespace text

namespace image_set {
inline constexpr std::int32_t kFrames = 16;
inline constexpr std::int32_t kInterval = 17;
}  // namespace image_set

namespace tooltip {
inline constexpr std::int32_t kIcon = 16;
inline constexpr std::int32_t kTitle = 17;
inline constexpr std::int32_t kText = 18;
inline constexpr std::int32_t kToolFlags = 19;
inline constexpr std::int32_t kKeys = 20;
}  // namespace tooltip

// Buttons: a normal and a checked set, each a caption, a tooltip key and
// five picture lists (normal, over, pressed, disabled, focused).
namespace button {
inline constexpr std::int32_t kCaption = 16;
inline constexpr std::int32_t kTooltip = 17;
inline constexpr std::int32_t kNormal = 18;
inline constexpr std::int32_t kOver = 19;
inline constexpr std::int32_t kPressed = 20;
inline constexpr std::int32_t kDisabled = 21;
inline constexpr std::int32_t kFocused = 22;
inline constexpr std::int32_t kCheckedCaption = 23;
inline constexpr std::int32_t kCheckedTooltip = 24;
inline constexpr std::int32_t kCheckedNormal = 25;
inline constexpr std::int32_t kCheckedOver = 26;
inline constexpr std::int32_t kCheckedPressed = 27;
inline constexpr std::int32_t kCheckedDisabled = 28;
inline constexpr std::int32_t kCheckedFocused = 29;
inline constexpr std::int32_t kMenu = 30;
inline constexpr std::int32_t kAnimation = 31;
// Within a set: the tooltip and the first picture list after the caption.
inline constexpr std::int32_t kSetTooltip = kTooltip - kCaption;
inline constexpr std::int32_t kSetLooks = kNormal - kCaption;
}  // namespace button

// The animation record of a button.
namespace button_animation {
inline constexpr std::int32_t kAlign = 2;
inline constexpr std::int32_t kRect = 3;
inline constexpr std::int32_t kFrames = 16;
inline constexpr std::int32_t kInterval = 17;
}  // namespace button_animation

namespace edit {
inline constexpr std::int32_t kTooltip = 16;
inline constexpr std::int32_t kMaxLength = 17;
}  // namespace edit

namespace list_view {
inline constexpr std::int32_t kN16 = 16;
inline constexpr std::int32_t kN17 = 17;
inline constexpr std::int32_t kN18 = 18;
}  // namespace list_view

// Combo boxes (11) and histories (12).
namespace combo {
inline constexpr std::int32_t kTooltip = 16;
inline constexpr std::int32_t kItems = 17;
inline constexpr std::int32_t kClearKey = 18;  // histories only
}  // namespace combo

namespace animation {
inline constexpr std::int32_t kFile = 16;
}  // namespace animation

namespace tree {
inline constexpr std::int32_t kBackground = 16;
inline constexpr std::int32_t kTextColor = 17;
inline constexpr std::int32_t kN18 = 18;
}  // namespace tree

// Group boxes (24, 32).
namespace group_box {
inline constexpr std::int32_t kCaption = 16;
inline constexpr std::int32_t kCaptionFlags = 17;
inline constexpr std::int32_t kCaptionColor = 18;
inline constexpr std::int32_t kFrameColor = 19;
inline constexpr std::int32_t kFace = 20;
inline constexpr std::int32_t kSize = 21;
inline constexpr std::int32_t kFontFlags = 22;
inline constexpr std::int32_t kCaptionGroup = 24;
inline constexpr std::int32_t kFrameGroup = 25;
}  // namespace group_box

namespace progress_ex {
inline constexpr std::int32_t kTrack = 18;
inline constexpr std::int32_t kFill = 19;
inline constexpr std::int32_t kMaximum = 20;
}  // namespace progress_ex

// Edit frames (29) and combo frames (30).
namespace frame {
inline constexpr std::int32_t kFont = 27;
inline constexpr std::int32_t kColors = 28;
inline constexpr std::int32_t kHint = 29;
inline constexpr std::int32_t kGroup = 30;
inline constexpr std::int32_t kArrows = 31;  // combo frames only
}  // namespace frame

namespace dialog {
inline constexpr std::int32_t kCaption = 21;
inline constexpr std::int32_t kMinSize = 22;
inline constexpr std::int32_t kMaxSize = 23;
inline constexpr std::int32_t kSize = 24;
inline constexpr std::int32_t kMenu = 25;
inline constexpr std::int32_t kDecorations = 26;
inline constexpr std::int32_t kDefaultButton = 27;
}  // namespace dialog

namespace splitter {
inline constexpr std::int32_t kMinFirst = 18;
inline constexpr std::int32_t kMinSecond = 19;
}  // namespace splitter

namespace radio_group {
inline constexpr std::int32_t kSelected = 32;
}  // namespace radio_group

namespace object_list {
inline constexpr std::int32_t kItem = 18;
}  // namespace object_list

namespace tab {
inline constexpr std::int32_t kTabs = 18;
}  // namespace tab

// Menu bars (50) and pop-up menus (51).
namespace menu {
inline constexpr std::int32_t kName = 1;
inline constexpr std::int32_t kMenuFlags = 2;
inline constexpr std::int32_t kLook = 3;
inline constexpr std::int32_t kItems = 4;
}  // namespace menu

namespace param_combo {
inline constexpr std::int32_t kN16 = 16;
inline constexpr std::int32_t kItems = 17;
}  // namespace param_combo

namespace menu_style {
inline constexpr std::int32_t kLook = 16;
inline constexpr std::int32_t kPopupLook = 17;
}  // namespace menu_style

namespace background {
inline constexpr std::int32_t kPictures = 16;
}  // namespace background

// Structured records of type -1.

namespace font_piece {
inline constexpr std::int32_t kFont = 16;
}  // namespace font_piece

namespace font {
inline constexpr std::int32_t kFace = 1;
inline constexpr std::int32_t kSize = 2;
inline constexpr std::int32_t kStyle = 3;
inline constexpr std::int32_t kNumber = 4;
inline constexpr std::int32_t kColor = 5;
inline constexpr std::int32_t kHoverColor = 6;
inline constexpr std::int32_t kLinkColor = 7;
}  // namespace font

namespace menu_look {
inline constexpr std::int32_t kBackground = 1;
inline constexpr std::int32_t kItemLooks = 2;
}  // namespace menu_look

namespace menu_background {
inline constexpr std::int32_t kColor = 1;
inline constexpr std::int32_t kTile = 2;
inline constexpr std::int32_t kPictures = 3;
}  // namespace menu_background

namespace menu_item_look {
inline constexpr std::int32_t kTextColor = 1;
inline constexpr std::int32_t kHighlight = 2;
inline constexpr std::int32_t kPictures = 3;
inline constexpr std::int32_t kCheckMark = 4;
}  // namespace menu_item_look

namespace menu_item {
inline constexpr std::int32_t kId = 1;
inline constexpr std::int32_t kFlags = 2;
inline constexpr std::int32_t kText = 3;
inline constexpr std::int32_t kPicture = 4;
inline constexpr std::int32_t kDisabledPicture = 5;
inline constexpr std::int32_t kCommand = 6;
inline constexpr std::int32_t kSubmenu = 7;
}  // namespace menu_item

namespace color_pair {
inline constexpr std::int32_t kText = 1;
inline constexpr std::int32_t kBackground = 2;
}  // namespace color_pair

namespace arrow_images {
inline constexpr std::int32_t kNormal = 1;
inline constexpr std::int32_t kOver = 2;
inline constexpr std::int32_t kPressed = 3;
inline constexpr std::int32_t kDisabled = 4;
}  // namespace arrow_images

// A container's named states: {1 name, 16 entries}, each entry {1 child,
// 2 state}.
namespace state_set {
inline constexpr std::int32_t kName = 1;
inline constexpr std::int32_t kEntries = 16;
}  // namespace state_set

namespace state_entry {
inline constexpr std::int32_t kChild = 1;
inline constexpr std::int32_t kState = 2;
}  // namespace state_entry

// A state applied to a child: the common fields it changes, whether the
// placement is kept, and which flags it sets.
namespace state {
inline constexpr std::int32_t kAlign = 2;
inline constexpr std::int32_t kRect = 3;
inline constexpr std::int32_t kFlags = 4;
inline constexpr std::int32_t kDepend = 5;
inline constexpr std::int32_t kSide = 6;
inline constexpr std::int32_t kKeepPlace = 16;
inline constexpr std::int32_t kMask = 19;
}  // namespace state

}  // namespace field

}  // namespace skin
