#pragma once
// CTabCtrlExTS (type 46): a child dialog with a tab strip along its top,
// drawn by the toolkit, and one page per tab: the children (field 16) that
// are containers, in order. Field 18 lists the tabs' caption keys (looked
// up; a key without a text shows as it stands; a missing one shows the
// page's name). Only the selected page is shown. The strip is a tab stop:
// Left and Right (Home, End) choose a neighbour; Ctrl+Tab and
// Ctrl+Shift+Tab (Ctrl+Page Down, Page Up) cycle from anywhere inside the
// control; a click chooses. Every change of the selection by the user posts
// kMsgTabSelected to the dialog around the control. GUI thread only.

#include <string>
#include <vector>

#include "toolkit/controls/family_container.h"

namespace toolkit {

class CTabStripTS;

class CTabCtrlExTS final : public CFamilyContainerTS {
 public:
  static constexpr int kStripHeight = 28;

  void Load(const skin::__packet& record, WithPlacement placement) override;

  std::size_t TabCount() const { return pages_.size(); }
  int GetCurSel() const { return selected_; }
  // Shows page `index` alone; with `notify` the dialog around is told.
  // Out of range does nothing.
  void SetCurSel(int index, bool notify = false);
  const std::wstring& Caption(std::size_t index) const { return captions_[index]; }
  CContainerBaseTS* Page(std::size_t index) const;
  CTabStripTS* Strip() const { return strip_; }

  platform::Rect GetClientRect() const override;
  void EraseBackground(platform::Surface& dc, const platform::Rect& rect) override;
  bool OnKeyPress(const platform::KeyEvent& event) override;

 private:
  std::vector<CObjectTS*> pages_;
  std::vector<std::wstring> captions_;
  int selected_ = -1;
  CTabStripTS* strip_ = nullptr;
};

// The strip: the tabs' row, a window of its own so that it takes the focus.
class CTabStripTS final : public CObjectWndTS, public IDialogControl {
 public:
  explicit CTabStripTS(CTabCtrlExTS& owner) : owner_(owner) {}

  // The tabs' rectangles in the strip's coordinates.
  std::vector<platform::Rect> TabRects() const;
  int TabAt(platform::Point p) const;

  void Place(const platform::Rect& parent) override;
  Role ControlRole() const override { return Role::kTabStrip; }
  void ShowFocusCues(bool show) override;

  void OnMousePress(const platform::MouseEvent& event) override;
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMouseLeave() override;
  bool OnKeyPress(const platform::KeyEvent& event) override;
  void OnFocusChange(bool focused) override;
  void OnResize(platform::Size size) override;

 private:
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;
  CTabCtrlExTS& owner_;
  int hover_ = -1;
  bool cues_ = false;
};

}  // namespace toolkit
