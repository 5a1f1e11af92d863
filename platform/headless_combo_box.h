/*
 * Declares the headless combo box. Appearance setters (font, colours, placeholder, arrow width,
 * visibility, enabled) only store values that the test accessors read back. ShowPopup and
 * HidePopup go through UserDropDown, so the delegate hears of them like a user's action, while
 * SetCurrentIndex and SetEditText notify no one. The delegate is held by reference, and the item
 * fonts and box font are held as pointers, so all of them must outlive the box.
 */
#pragma once
// The combo box without a display: items, selection, edit text, focus and
// the drop-down kept in memory. Tests act as the user through the User*
// calls, which tell the delegate what a real combo box would. GUI thread
// only.

#include <vector>

#include "platform/combo_box.h"

namespace platform {

// Focus, item and selection logic lives in the .cpp; the one-line members here only store or
// return fields.
class HeadlessComboBox final : public IComboBox {
 public:
  // The delegate is stored by reference and called on every User* change, so it must outlive this
  // object.
  explicit HeadlessComboBox(IComboBoxDelegate& delegate) : delegate_(delegate) {}

  void SetGeometry(const Rect& rect) override { geometry_ = rect; }
  Rect Geometry() const override { return geometry_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  void SetOptions(const ComboOptions& options) override { options_ = options; }
  ComboOptions Options() const override { return options_; }
  int AddItem(const std::wstring& text) override;
  void InsertItem(int index, const std::wstring& text) override;
  void RemoveItem(int index) override;
  void ClearItems() override;
  int Count() const override { return static_cast<int>(items_.size()); }
  std::wstring ItemText(int index) const override;
  void SetItemFont(int index, const IFont* font) override;
  void SetCurrentIndex(int index) override;
  int CurrentIndex() const override { return current_; }
  // Stored even when the box is not editable, but EditText then ignores it; no OnEditChange is
  // sent.
  void SetEditText(const std::wstring& text) override { edit_ = text; }
  std::wstring EditText() const override;
  void SetPlaceholder(const std::wstring& text) override { placeholder_ = text; }
  // Only the font's address is kept, so the font must outlive the box or be replaced first.
  void SetFont(const IFont& font) override { font_ = &font; }
  void SetColours(std::uint32_t text, std::uint32_t background) override {
    text_colour_ = text;
    background_ = background;
  }
  void SetArrowWidth(int width) override { arrow_width_ = width; }
  // Both popup calls notify the delegate through UserDropDown, but only when the popup state
  // actually changes.
  void ShowPopup() override { UserDropDown(true); }
  void HidePopup() override { UserDropDown(false); }
  bool IsPopupShown() const override { return popup_; }
  void SetFocus() override;
  void ClearFocus() override;
  // The part's value indexes `focus_` directly, so only the three parts 0 to 2 are valid here.
  bool HasFocus(ComboPart part) const override { return focus_[static_cast<int>(part)]; }
  bool IsHover() const override { return hover_; }
  Surface Render() override;

  // The user's side.
  void UserSelect(int index);
  void UserType(const std::wstring& text);
  void UserFocus(ComboPart part, bool focused);
  void UserDropDown(bool open);
  void UserHover(bool hover);

  // For tests.
  const IFont* ItemFont(int index) const;
  const IFont* Font() const { return font_; }
  const std::wstring& Placeholder() const { return placeholder_; }
  std::uint32_t TextColour() const { return text_colour_; }
  std::uint32_t Background() const { return background_; }
  int ArrowWidth() const { return arrow_width_; }
  bool IsVisible() const { return visible_; }
  bool IsEnabled() const { return enabled_; }

 private:
  struct Item {
    std::wstring text;
    // Null means the item has no font of its own; ItemFont also returns null for out-of-range
    // indices.
    const IFont* font = nullptr;
  };

  IComboBoxDelegate& delegate_;
  Rect geometry_;
  bool visible_ = false;
  bool enabled_ = true;
  ComboOptions options_;
  std::vector<Item> items_;
  // -1 means no current item; InsertItem and RemoveItem shift or reset it so it keeps naming the
  // same item.
  int current_ = -1;
  // Used only when the box is editable; UserType appends to it and SetCurrentIndex overwrites it
  // with the chosen item's text.
  std::wstring edit_;
  const IFont* font_ = nullptr;
  std::wstring placeholder_;
  std::uint32_t text_colour_ = 0;
  std::uint32_t background_ = 0xFFFFFF;
  int arrow_width_ = 0;
  bool popup_ = false;
  // One flag per ComboPart; UserFocus keeps at most one of them true.
  bool focus_[3] = {false, false, false};
  bool hover_ = false;
};

}  // namespace platform
