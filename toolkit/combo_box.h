#pragma once
// CComboBoxTS (type 11): a native combo box (platform/combo_box.h) on a
// window of its own, which draws the ground and the drop-down arrow under
// it. Items come from string keys; the six list operations, the value, the
// commands and focus messages to the dialog are the toolkit's.
// CComboBoxHistoryTS (type 12) keeps a history with a fixed last item.
// GUI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/combo_box.h"
#include "platform/message_loop.h"
#include "skin/layout/packet.h"
#include "toolkit/balloon.h"
#include "toolkit/dialog.h"
#include "toolkit/field_frame.h"
#include "toolkit/value.h"
#include "toolkit/window_object.h"

namespace toolkit {

class CComboBoxTS : public CObjectWndTS,
                    public IDialogControl,
                    public IObjectValueTS,
                    public IFramedField,
                    private platform::IComboBoxDelegate,
                    private platform::IWindowProc {
 public:
  static constexpr std::int32_t kFlagEditable = 0x200;
  static constexpr std::int32_t kFlagSorted = 0x800;
  // The strip at the right where the drop-down arrow is drawn.
  static constexpr int kArrowWidth = 18;

  // The arrow's pictures, in the order of a frame's field 31.
  enum ArrowLook { kArrowNormal, kArrowHover, kArrowPressed, kArrowDisabled, kArrowLookCount };

  CComboBoxTS();
  ~CComboBoxTS() override;

  // Field 16 the tooltip record (the balloon), field 17 the item
  // keys (a number when there are none); flags 0x200 and 0x800.
  void Load(const skin::__packet& record, WithPlacement placement) override;

  // The list operations, in the order the owners rely on.
  virtual int GetItemCount() const;
  // Returns the index the item got.
  virtual int AddItem(const std::wstring& text);
  virtual int InsertItem(int index, const std::wstring& text);
  virtual void RemoveItem(int index);
  virtual void ClearItems();
  virtual void SetSelection(int index);

  int GetSelection() const;
  std::wstring GetItemText(int index) const;
  std::wstring GetEditText() const;
  bool IsEditable() const { return (GetFlags() & kFlagEditable) != 0; }
  bool IsSorted() const { return (GetFlags() & kFlagSorted) != 0; }
  // The balloon of field 16's tooltip record (null without one); the
  // owner shows it, a lost focus hides it.
  CToolTipTS* Balloon() const { return balloon_.get(); }

  // What a skinned frame sets on the combo box it holds.
  void SetColours(std::uint32_t text, std::uint32_t background);
  void SetControlFont(const platform::IFont& font);
  // Image references; an empty one leaves that look to the normal one.
  void SetArrowImages(const std::array<std::wstring, kArrowLookCount>& references);
  // Shown while nothing is chosen or typed and the focus is elsewhere.
  void SetHint(const std::wstring& text);
  // Inside a frame the combo box draws no edge of its own.
  void SetFramed(bool framed);
  // Whether the combo box, its edit or its list has the keyboard focus.
  bool HasFocusInside() const;
  ArrowLook CurrentArrowLook() const;

  // The native combo box; null before the window exists.
  platform::IComboBox* Native() const { return combo_.get(); }

  // IDialogControl
  Role ControlRole() const override { return Role::kOther; }

  // IFramedField: the frame's font (the history's fixed item keeps its
  // own), colours and hint.
  void SetFieldFont(const std::wstring& face, int size_points, std::int32_t style) override;
  void SetFieldColours(std::uint32_t text, std::uint32_t background) override { SetColours(text, background); }
  void SetFieldHint(const std::wstring& text) override { SetHint(text); }
  bool FieldHasFocus() const override { return HasFocusInside(); }
  platform::WindowHandle FieldHandle() const override { return handle_; }

  // IObjectValueTS: the edit's text of an editable combo box, else the
  // selected item's text (empty with none). Setting selects the item of
  // exactly that text (none when no item has it); an editable one takes
  // the text into its edit as well.
  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;

  // A shown window has the native combo box over its picture.
  bool HasNativeContent() const override { return combo_ != nullptr && window_ != nullptr && window_->IsVisible(); }

  // IWindowDelegate
  void OnResize(platform::Size size) override;
  void OnFocusChange(bool focused) override;
  void SetVisible(bool visible) override;
  void Enable(bool enable) override;

 protected:
  // The native list's options; a history keeps its own order.
  virtual platform::ComboOptions NativeOptions() const;
  // The ground, the edge (alone), the arrow; the native combo box lies over it.
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;
  Ground PaintGround() const override { return Ground::kOwn; }
  void PostCommandCode(unsigned code);

 private:
  // IComboBoxDelegate
  void OnSelectionChange(int index) override;
  void OnEditChange(const std::wstring& text) override;
  void OnDropDown(bool open) override;
  void OnFocusChange(platform::ComboPart part, bool focused) override;
  void OnHoverChange(bool hover) override;
  // IWindowProc: the handle names the combo box in its messages.
  std::intptr_t OnMessage(const platform::Message&) override { return 0; }

  void EnsureNative();
  void Post(platform::MessageId id, std::uintptr_t wparam, std::intptr_t lparam);
  void PostFocus(bool focused);
  void DrawArrow(platform::Surface& dc, const platform::Rect& area);
  void ShowHint();
  void ApplyColours();

  std::unique_ptr<platform::IComboBox> combo_;
  std::unique_ptr<CToolTipTS> balloon_;
  std::uint32_t text_colour_;
  std::uint32_t background_;
  std::array<std::wstring, kArrowLookCount> arrow_images_;
  std::wstring hint_;
  bool framed_ = false;
  bool window_focus_ = false;
  bool focus_inside_ = false;
  platform::WindowHandle handle_ = 0;
  platform::MessageLoop* loop_ = nullptr;
};

// Type 12: a combo box whose last item is a fixed one (field 18's key,
// "Clear History" by default), drawn underlined, after the history entries.
class CComboBoxHistoryTS final : public CComboBoxTS {
 public:
  void Load(const skin::__packet& record, WithPlacement placement) override;

  // The count leaves the fixed item out.
  int GetItemCount() const override;
  // Before the fixed item, or in a sorted combo box before the first entry
  // that compares greater without regard to case; the first entry brings
  // the fixed item with it.
  int AddItem(const std::wstring& text) override;
  // At most at the fixed item's place.
  int InsertItem(int index, const std::wstring& text) override;
  // The fixed item stays; it goes with the last entry.
  void RemoveItem(int index) override;
  void ClearItems() override;
  // Remembers the index as well.
  void SetSelection(int index) override;

  const std::vector<std::wstring>& History() const { return history_; }
  const std::wstring& FixedText() const { return fixed_text_; }
  int RememberedSelection() const { return selected_; }

 protected:
  platform::ComboOptions NativeOptions() const override;

 private:
  int InsertEntry(int index, const std::wstring& text);

  std::wstring fixed_text_ = L"Clear History";
  std::vector<std::wstring> history_;
  int selected_ = -1;
};

}  // namespace toolkit
