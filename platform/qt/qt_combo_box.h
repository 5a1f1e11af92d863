#pragma once
// The combo box on Qt: a QComboBox child of the window's widget, drawn by a
// style sheet without frame, bevel or arrow on a transparent ground; the
// window's widget hands its focus to it. Tab and Shift+Tab go up to the
// window like every other key the toolkit moves focus with. GUI thread only.

#include <QPointer>

#include "platform/combo_box.h"

class QWidget;

namespace platform::qt {

class NativeComboBox;

class QtComboBox final : public IComboBox {
 public:
  QtComboBox(QWidget& parent, IComboBoxDelegate& delegate);
  ~QtComboBox() override;
  QtComboBox(const QtComboBox&) = delete;
  QtComboBox& operator=(const QtComboBox&) = delete;

  void SetGeometry(const Rect& rect) override;
  Rect Geometry() const override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  void SetOptions(const ComboOptions& options) override;
  ComboOptions Options() const override { return options_; }
  int AddItem(const std::wstring& text) override;
  void InsertItem(int index, const std::wstring& text) override;
  void RemoveItem(int index) override;
  void ClearItems() override;
  int Count() const override;
  std::wstring ItemText(int index) const override;
  void SetItemFont(int index, const IFont* font) override;
  void SetCurrentIndex(int index) override;
  int CurrentIndex() const override;
  void SetEditText(const std::wstring& text) override;
  std::wstring EditText() const override;
  void SetPlaceholder(const std::wstring& text) override;
  void SetFont(const IFont& font) override;
  void SetColours(std::uint32_t text, std::uint32_t background) override;
  void SetArrowWidth(int width) override;
  void ShowPopup() override;
  void HidePopup() override;
  bool IsPopupShown() const override { return popup_; }
  void SetFocus() override;
  void ClearFocus() override;
  bool HasFocus(ComboPart part) const override;
  bool IsHover() const override { return hover_; }
  Surface Render() override;

  // The backend's own widget, for its tests.
  QWidget* widget() const;

 private:
  friend class NativeComboBox;
  void ApplyStyle();
  void WatchEditor();

  IComboBoxDelegate& delegate_;
  QPointer<NativeComboBox> combo_;
  ComboOptions options_;
  std::uint32_t text_colour_ = 0;
  std::uint32_t background_ = 0xFFFFFF;
  int arrow_width_ = 0;
  bool popup_ = false;
  bool hover_ = false;
  bool focus_[3] = {false, false, false};
};

}  // namespace platform::qt
