#pragma once
// CSplitterCtrlsTS (type 42): a child dialog with three panes named
// "splitter_pane_lt", "splitter_pane_center" (the bar) and
// "splitter_pane_rb", side by side when the control is wider than high,
// else one above the other. The bar keeps the thickness its record gives
// it (6 pixels when none); the first pane starts at the size its record
// gives it. Dragging the bar moves it; each pane keeps at least field 18
// (first) and field 19 (second) pixels, 20 when missing. The end of a drag
// posts kMsgSplitterMoved to the dialog around. GUI thread only.

#include "toolkit/controls/family_container.h"

namespace toolkit {

class CSplitterCtrlsTS final : public CFamilyContainerTS {
 public:
  enum class Orientation { kSideBySide, kStacked };

  void Load(const skin::__packet& record, WithPlacement placement) override;

  Orientation GetOrientation() const;
  // The first pane's size along the split.
  int GetSplit() const { return split_; }
  // Clamped to the limits; lays the panes out again.
  void SetSplit(int split);
  // The bar's rectangle in the control's coordinates.
  platform::Rect BarRect() const;

  void OnResize(platform::Size size) override;
  void OnMousePress(const platform::MouseEvent& event) override;
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMouseRelease(const platform::MouseEvent& event) override;
  void EraseBackground(platform::Surface& dc, const platform::Rect& rect) override;

 private:
  int Length() const;
  int Clamp(int split) const;
  void Arrange();

  CObjectTS* first_ = nullptr;
  CObjectTS* bar_ = nullptr;
  CObjectTS* second_ = nullptr;
  int split_ = 0;
  int bar_size_ = 6;
  int min_first_ = 20;
  int min_second_ = 20;
  bool dragging_ = false;
  int grab_ = 0;
};

}  // namespace toolkit
