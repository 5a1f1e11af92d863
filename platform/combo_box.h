#pragma once
// One native combo box inside a platform window: a drop-down list, editable
// or not, that the desktop draws without a frame of its own on a
// transparent ground, so the window's own picture (the skinned frame, the
// drop-down arrow) shows around and under it. The toolkit keeps the
// behaviour (history, notifications, states); the backend keeps the items.
// Backends: Qt (platform/qt/qt_combo_box.h) and a headless one
// (platform/headless_combo_box.h). GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/surface.h"
#include "platform/text.h"
#include "platform/window.h"

namespace platform {

// The parts of a combo box that take the keyboard focus.
enum class ComboPart { kCombo, kEdit, kList };

struct ComboOptions {
  bool editable = false;
  // Added items go to their place without regard to case; inserted ones
  // stay where they are put.
  bool sorted = false;
};

// What a combo box tells its owner, from inside the backend's event
// handling. Of the owner's own calls only SetFocus, ClearFocus and the
// pop-up's may call back (as focus and drop-down changes).
class IComboBoxDelegate {
 public:
  virtual ~IComboBoxDelegate() = default;
  // The user chose the item at `index` (-1: none).
  virtual void OnSelectionChange(int /*index*/) {}
  // The user changed the text of an editable combo box.
  virtual void OnEditChange(const std::wstring& /*text*/) {}
  virtual void OnDropDown(bool /*open*/) {}
  virtual void OnFocusChange(ComboPart /*part*/, bool /*focused*/) {}
  // The mouse entered or left the combo box.
  virtual void OnHoverChange(bool /*hover*/) {}
};

class IComboBox {
 public:
  virtual ~IComboBox() = default;

  // In the client coordinates of the window it lives in.
  virtual void SetGeometry(const Rect& rect) = 0;
  virtual Rect Geometry() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetEnabled(bool enabled) = 0;

  virtual void SetOptions(const ComboOptions& options) = 0;
  virtual ComboOptions Options() const = 0;

  // Returns the index the item got.
  virtual int AddItem(const std::wstring& text) = 0;
  // `index` beyond the end appends.
  virtual void InsertItem(int index, const std::wstring& text) = 0;
  virtual void RemoveItem(int index) = 0;
  virtual void ClearItems() = 0;
  virtual int Count() const = 0;
  virtual std::wstring ItemText(int index) const = 0;
  // Draws one item in its own font (the history's underlined last item);
  // null gives it the combo box's font again.
  virtual void SetItemFont(int index, const IFont* font) = 0;

  // -1 selects nothing. Tells the delegate nothing.
  virtual void SetCurrentIndex(int index) = 0;
  virtual int CurrentIndex() const = 0;
  // The edit's text for an editable combo box, else the current item's.
  virtual void SetEditText(const std::wstring& text) = 0;
  virtual std::wstring EditText() const = 0;

  // Shown in the text colour while nothing is chosen or typed; empty
  // shows none.
  virtual void SetPlaceholder(const std::wstring& text) = 0;
  virtual void SetFont(const IFont& font) = 0;
  // 0x00BBGGRR, as the layouts store colours.
  virtual void SetColours(std::uint32_t text, std::uint32_t background) = 0;
  // The width at the right the combo box leaves to its window's picture
  // (the owner draws the drop-down arrow there).
  virtual void SetArrowWidth(int width) = 0;

  virtual void ShowPopup() = 0;
  virtual void HidePopup() = 0;
  virtual bool IsPopupShown() const = 0;
  virtual void SetFocus() = 0;
  // Takes the focus from the combo box, its edit and its list (the window
  // it lives in lost it).
  virtual void ClearFocus() = 0;
  virtual bool HasFocus(ComboPart part) const = 0;
  virtual bool IsHover() const = 0;

  // The combo box as it draws itself, 0xAARRGGBB with its transparent
  // ground, for pictures of windows that are not shown.
  virtual Surface Render() = 0;
};

// Where an added item goes in a sorted list: before the first item that
// compares greater without regard to case.
int SortedInsertIndex(const std::vector<std::wstring>& items, const std::wstring& text);
// Comparison without regard to case (simple case folding of each character).
int CompareNoCase(const std::wstring& a, const std::wstring& b);

}  // namespace platform
