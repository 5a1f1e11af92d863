#pragma once
// Message numbers the toolkit's windows exchange through the message layer
// (platform/message_loop.h). Append only; numbers are never reused.

#include <cstdint>

#include "platform/message_loop.h"

namespace toolkit {

// Registers a window with a dialog's event relay: wparam = the window to
// notify, lparam = the mode (GuiNotifyMode).
inline constexpr platform::MessageId kMsgGuiNotifyRegister = 1604;
// Cancels a registration: the same wparam and lparam.
inline constexpr platform::MessageId kMsgGuiNotifyUnregister = 1605;
// Sent to registered windows: wparam = the mode or code, lparam = argument.
inline constexpr platform::MessageId kMsgGuiNotify = 1606;
// Sent to a dialog's handle: returns the CDialogTS* behind it, so that a
// window known only by its handle (the owner of a simple dialog) can be
// disabled, measured and followed.
inline constexpr platform::MessageId kMsgQueryDialog = 1607;

// What buttons tell their parent window. "Posted" messages go through the
// queue, "sent" ones run the parent's handler at once.
// Posted, lparam = control id: left button pressed, released on a button.
inline constexpr platform::MessageId kMsgButtonLeftDown = 1525;
inline constexpr platform::MessageId kMsgButtonLeftUp = 1526;
// Posted, wparam = the button's handle, lparam = control id.
inline constexpr platform::MessageId kMsgButtonRightDown = 1527;
// Sent before a button handles a left press, lparam = control id.
inline constexpr platform::MessageId kMsgButtonBeforePress = 1528;
// Sent, wparam = control id: the button lost the keyboard focus.
inline constexpr platform::MessageId kMsgButtonFocusLost = 1529;
// Posted, wparam = the button's handle, lparam = 1 on entry, 0 on leave.
inline constexpr platform::MessageId kMsgButtonHover = 1531;
// Sent, wparam = the menu (0 after it closed): a menu button's pop-up.
inline constexpr platform::MessageId kMsgButtonMenu = 1532;
// Sent when the shared tip is about to show the tip of a button with flag
// 0x400000: wparam = control id, lparam = a std::wstring* the parent writes
// the text into. Nothing written (or an empty text) shows no tip.
inline constexpr platform::MessageId kMsgButtonAskTip = 1533;
// Posted, wparam = control id: the mouse left a button that showed hover.
inline constexpr platform::MessageId kMsgMouseLeave = 0x02A3;

// What edits tell their parent window; the edit frames pass them on to
// theirs.
// Sent, wparam = control id, lparam = 1 when the edit's text without
// surrounding white space became non-empty, 0 when it became empty (edits
// with flag 0x800 only).
inline constexpr platform::MessageId kMsgEditEmptyChange = 1554;
// Posted, wparam = 1 gained / 0 lost, lparam = the edit's handle: the
// edit's keyboard focus (a combo box's: the focus entered or left the
// combo box, its edit and its list).
inline constexpr platform::MessageId kMsgEditFocus = 1555;
// Posted, wparam = control id, lparam = the edit's handle: the edit's text
// changed (typed, pasted, corrected or set). Owners read the new text from
// the control (GetEditText or GetValue), found by the id.
inline constexpr platform::MessageId kMsgEditChange = 1556;

// A combo box's commands (kMsgCommand): the control id in the low 16 bits
// of wparam, one of these codes in the high 16; lparam = its handle.
inline constexpr unsigned kComboSelectionChange = 1;
inline constexpr unsigned kComboEditChange = 5;
inline constexpr unsigned kComboDropDown = 7;
inline constexpr unsigned kComboCloseUp = 8;
inline constexpr std::uintptr_t ComboCommand(std::int32_t id, unsigned code) {
  return (static_cast<std::uintptr_t>(code) << 16) | (static_cast<std::uintptr_t>(id) & 0xFFFF);
}
inline constexpr std::int32_t CommandId(std::uintptr_t wparam) { return static_cast<std::int32_t>(wparam & 0xFFFF); }
inline constexpr unsigned CommandCode(std::uintptr_t wparam) { return static_cast<unsigned>((wparam >> 16) & 0xFFFF); }

// What the family's other controls, lists, trees and sliders tell the dialog
// around them, with wparam = control id; posted unless said otherwise.
inline constexpr platform::MessageId kMsgFamilyFirst = 1560;
// lparam = the newly selected tab.
inline constexpr platform::MessageId kMsgTabSelected = 1560;
// lparam = the up-down's new position.
inline constexpr platform::MessageId kMsgUpDownChanged = 1561;
// lparam = the colour picked, 0x00RRGGBB.
inline constexpr platform::MessageId kMsgColourChosen = 1562;
// lparam = the splitter's new position (the first pane's size).
inline constexpr platform::MessageId kMsgSplitterMoved = 1563;
// Sent by a list or tree: lparam = const ListNotification* (controls/notify.h),
// valid during the call.
inline constexpr platform::MessageId kMsgListNotify = 1564;
// Sent by a slider: lparam = const SliderNotification*, valid during the call.
inline constexpr platform::MessageId kMsgSliderNotify = 1565;
inline constexpr platform::MessageId kMsgFamilyLast = 1565;

// Command identifiers a dialog gets from the keyboard.
inline constexpr int kCommandOk = 1;
inline constexpr int kCommandCancel = 2;

}  // namespace toolkit
