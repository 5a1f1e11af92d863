/*
 * Pairs a container whose pages are its container children with a strip window that draws one tab
 * per page. Load collects the pages and their captions, creates the strip once and selects the
 * first page. Every change of the selection goes through SetCurSel, which shows one page alone,
 * repaints the strip and, on request, posts kMsgTabSelected. The strip recomputes its tab
 * rectangles from the captions on each paint, hit test and key, and its mouse and key handlers
 * call back into the owner.
 */
#include "toolkit/controls/tab_ctrl.h"

#include <algorithm>

#include "platform/text.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"
#include "toolkit/messages.h"

namespace toolkit {

namespace {

constexpr int kTabPadding = 14;
constexpr int kTabMinWidth = 56;
constexpr int kTabGap = 2;
constexpr int kStripIndent = 4;
constexpr int kTabTop = 3;  // unselected tabs sit lower than the selected one

const platform::IFont* TabFont(IToolkitHost* host) {
  return host != nullptr ? &host->GetTextService().GetFont(L"Tahoma", 8, 0) : nullptr;
}

}  // namespace

void CTabCtrlExTS::Load(const skin::__packet& record, WithPlacement placement) {
  CFamilyContainerTS::Load(record, placement);
  pages_.clear();
  captions_.clear();
  const std::vector<std::wstring> keys = record.GetRecord(skin::field::tab::kTabs).TextItems();
  IToolkitHost* host = GetEngine();
  for (std::size_t i = 0; i < GetChildCount(); ++i) {
    CObjectTS* child = GetChildAt(i);
    if (!child->IsContainer()) continue;
    std::wstring caption = child->GetName();
    // The i-th page takes the i-th key. A key with a non-empty looked-up text shows that text,
    // otherwise the key itself. Pages beyond the keys keep their names.
    if (pages_.size() < keys.size()) {
      caption = keys[pages_.size()];
      if (host != nullptr && !host->GetText(caption).empty()) caption = host->GetText(caption);
    }
    pages_.push_back(child);
    captions_.push_back(std::move(caption));
  }
  // The strip is created on the first Load only and kept across later loads. If CreateChild fails,
  // strip_ stays null and the next Load tries again.
  if (strip_ == nullptr) {
    auto strip = std::make_unique<CTabStripTS>(*this);
    strip->SetParent(this);
    if (strip->CreateChild()) {
      strip_ = strip.get();
      AddChild(std::move(strip));
      strip_->SetVisible(true);
    }
  }
  // Resetting to -1 makes SetCurSel apply even when page 0 was already selected. No notification
  // is posted. With no pages, SetCurSel(-1) does nothing.
  selected_ = -1;
  SetCurSel(pages_.empty() ? -1 : 0);
}

CContainerBaseTS* CTabCtrlExTS::Page(std::size_t index) const {
  return index < pages_.size() ? dynamic_cast<CContainerBaseTS*>(pages_[index]) : nullptr;
}

void CTabCtrlExTS::SetCurSel(int index, bool notify) {
  // An out-of-range or unchanged index returns before any redraw or post, so a repeated choice
  // sends nothing.
  if (index < 0 || index >= static_cast<int>(pages_.size()) || index == selected_) return;
  selected_ = index;
  for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i]->SetVisible(static_cast<int>(i) == index);
  Redraw();
  if (strip_ != nullptr) strip_->Repaint();
  if (notify) PostToDialog(kMsgTabSelected, static_cast<std::uintptr_t>(GetId()), index);
}

platform::Rect CTabCtrlExTS::GetClientRect() const {
  platform::Rect r = CFamilyContainerTS::GetClientRect();
  // The strip's height is taken off the top, never past the bottom, so the height cannot go
  // negative.
  r.top = std::min(r.bottom, r.top + kStripHeight);
  return r;
}

void CTabCtrlExTS::EraseBackground(platform::Surface& dc, const platform::Rect& rect) {
  CFamilyContainerTS::EraseBackground(dc, rect);
  // The page: a white sheet whose top edge the selected tab opens.
  const platform::Rect page{rect.left, rect.top + kStripHeight - 1, rect.right, rect.bottom};
  if (!pieces::Draw(GetEngine(), dc, pieces::kTabPage, page, 6, 6)) {
    dc.FillRect(page, pieces::kLines);
    dc.FillRect(platform::Rect{page.left + 1, page.top + 1, page.right - 1, page.bottom - 1}, pieces::kWhite);
  }
}

bool CTabCtrlExTS::OnKeyPress(const platform::KeyEvent& event) {
  const unsigned mods = event.modifiers & (platform::kModControl | platform::kModShift | platform::kModAlt);
  const int count = static_cast<int>(pages_.size());
  // Only Ctrl combinations without Alt cycle the pages. Page Down and Page Up count only without
  // Shift. Adding count before the modulo wraps backwards: 3 pages, selection 0, step -1 gives 2.
  // The max treats no selection as 0.
  if (count > 0 && (mods & platform::kModControl) != 0 && (mods & platform::kModAlt) == 0) {
    int step = 0;
    if (event.key == platform::kKeyTab) step = (mods & platform::kModShift) != 0 ? -1 : 1;
    if (event.key == platform::kKeyNext && (mods & platform::kModShift) == 0) step = 1;
    if (event.key == platform::kKeyPrior && (mods & platform::kModShift) == 0) step = -1;
    if (step != 0) {
      SetCurSel((std::max(selected_, 0) + step + count) % count, true);
      return true;
    }
  }
  return CFamilyContainerTS::OnKeyPress(event);
}

std::vector<platform::Rect> CTabStripTS::TabRects() const {
  std::vector<platform::Rect> rects;
  IToolkitHost* host = Host();
  const platform::IFont* font = TabFont(host);
  int x = kStripIndent;
  for (std::size_t i = 0; i < owner_.TabCount(); ++i) {
    int width = kTabMinWidth;
    if (font != nullptr) {
      // A tab is as wide as its caption plus 14 pixels each side, and at least 56. A caption 40
      // wide gives 68, so the next tab starts at 4 + 68 + 2 = 74. Without a font, every tab is 56.
      width = std::max(width, host->GetTextService().Measure(*font, owner_.Caption(i)).width + 2 * kTabPadding);
    }
    rects.push_back(platform::Rect{x, 0, x + width, CTabCtrlExTS::kStripHeight});
    x += width + kTabGap;
  }
  return rects;
}

int CTabStripTS::TabAt(platform::Point p) const {
  const std::vector<platform::Rect> rects = TabRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].Contains(p.x, p.y)) return static_cast<int>(i);
  }
  // -1 for points in the gaps between tabs or past the last tab.
  return -1;
}

void CTabStripTS::Place(const platform::Rect& parent) {
  // The strip sits directly above the rectangle it is given and is kStripHeight high.
  SetComputedRect(platform::Rect{parent.left, parent.top - CTabCtrlExTS::kStripHeight, parent.right, parent.top});
}

void CTabStripTS::ShowFocusCues(bool show) {
  if (cues_ == show) return;
  cues_ = show;
  Repaint();
}

void CTabStripTS::PaintControl(platform::Surface& dc, const platform::Rect&) {
  IToolkitHost* host = Host();
  const platform::IFont* font = TabFont(host);
  const std::vector<platform::Rect> rects = TabRects();
  const bool enabled = IsEnabled();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const bool selected = static_cast<int>(i) == owner_.GetCurSel();
    const bool hover = static_cast<int>(i) == hover_ && enabled;
    platform::Rect tab = rects[i];
    // Unselected tabs are lowered by kTabTop, so the selected one stands taller.
    if (!selected) tab.top += kTabTop;
    const std::wstring_view look = selected ? pieces::kTabSelected : hover ? pieces::kTabOver : pieces::kTab;
    if (!pieces::Draw(host, dc, look, tab, 6, 6)) {
      dc.FillRect(tab, pieces::kLines);
      const std::uint32_t ground = selected ? pieces::kWhite : hover ? pieces::kHover : pieces::kGround;
      dc.FillRect(platform::Rect{tab.left + 1, tab.top + 1, tab.right - 1, tab.bottom}, ground);
      if (selected && enabled) dc.FillRect(platform::Rect{tab.left, tab.top, tab.right, tab.top + 2}, pieces::kAccent);
    }
    if (font != nullptr) {
      const std::uint32_t colour = !enabled ? pieces::kTextDisabledRef : selected ? pieces::kTextRef : pieces::kHeaderTextRef;
      host->GetTextService().Draw(
          dc, *font, owner_.Caption(i), tab,
          platform::kTextCentre | platform::kTextVCentre | platform::kTextSingleLine | platform::kTextNoPrefix, colour);
    }
    // The ring needs all three: the selected tab, the dialog's cue mark and keyboard focus on the
    // strip.
    if (selected && cues_ && window_ != nullptr && window_->HasFocus()) {
      // The focus ring inside the selected tab, in the accent.
      pieces::Outline(dc, platform::Rect{tab.left + 4, tab.top + 5, tab.right - 4, tab.bottom - 4}, pieces::kAccent);
    }
  }
}

void CTabStripTS::OnMousePress(const platform::MouseEvent& event) {
  if (event.button != platform::MouseButton::kLeft || !IsEnabled()) return;
  const int tab = TabAt(event.pos);
  if (tab < 0) return;
  // The strip takes the focus before the selection changes.
  if (window_ != nullptr) window_->SetFocus();
  owner_.SetCurSel(tab, true);
}

void CTabStripTS::OnMouseMove(const platform::MouseEvent& event) {
  const int tab = TabAt(event.pos);
  if (tab == hover_) return;
  hover_ = tab;
  Repaint();
}

void CTabStripTS::OnMouseLeave() {
  if (hover_ < 0) return;
  hover_ = -1;
  Repaint();
}

bool CTabStripTS::OnKeyPress(const platform::KeyEvent& event) {
  // Ctrl and Alt combinations are left unhandled here. Left at the first tab and Right at the last
  // stay put, which SetCurSel ignores. With no tabs, every choice is out of range and does
  // nothing.
  if (!IsEnabled() || (event.modifiers & (platform::kModControl | platform::kModAlt)) != 0) return false;
  const int count = static_cast<int>(owner_.TabCount());
  const int at = owner_.GetCurSel();
  int next = at;
  switch (event.key) {
    case platform::kKeyLeft: next = std::max(at - 1, 0); break;
    case platform::kKeyRight: next = std::min(at + 1, count - 1); break;
    case platform::kKeyHome: next = 0; break;
    case platform::kKeyEnd: next = count - 1; break;
    default: return false;
  }
  owner_.SetCurSel(next, true);
  return true;
}

// Repainting adds or removes the focus ring, which depends on focus.
void CTabStripTS::OnFocusChange(bool) { Repaint(); }

void CTabStripTS::OnResize(platform::Size) { Repaint(); }

}  // namespace toolkit
