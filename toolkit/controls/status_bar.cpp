/*
 * Lays text parts side by side in a strip that sits directly below its parent's rectangle.
 * SetParts stores the parts' right edges and keeps one text per part. PartRects turns the edges
 * into rectangles from left to right. PaintControl draws the skin picture or a plain ground, then
 * the separators and the texts.
 */
#include "toolkit/controls/status_bar.h"

#include <algorithm>

#include "platform/text.h"
#include "toolkit/container.h"
#include "toolkit/controls/skin_pieces.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

constexpr int kTextIndent = 8;

}  // namespace

void CStatusBarTS::SetParts(std::vector<int> right_edges) {
  // No edges means one part that reaches the right end.
  if (right_edges.empty()) right_edges.push_back(-1);
  edges_ = std::move(right_edges);
  // Texts of parts that remain are kept, new parts start empty and texts beyond the new count are
  // dropped.
  texts_.resize(edges_.size());
  Repaint();
}

void CStatusBarTS::SetText(std::size_t part, const std::wstring& text) {
  if (part >= texts_.size() || texts_[part] == text) return;
  texts_[part] = text;
  Repaint();
}

std::wstring CStatusBarTS::GetText(std::size_t part) const { return part < texts_.size() ? texts_[part] : std::wstring(); }

std::vector<platform::Rect> CStatusBarTS::PartRects() const {
  const platform::Rect g = GetWindowRect();
  std::vector<platform::Rect> rects;
  int left = 0;
  for (int edge : edges_) {
    // Each edge is clamped between the previous right edge and the bar's width. With width 300 and
    // edges {100, 50, -1}, the parts are 0–100, 100–100 (50 raised to 100) and 100–300.
    const int right = edge < 0 ? g.Width() : std::clamp(edge, left, g.Width());
    rects.push_back(platform::Rect{left, 0, right, g.Height()});
    left = right;
  }
  return rects;
}

void CStatusBarTS::Place(const platform::Rect& parent) {
  // The container keeps kHeight free below its client area for the bar.
  SetComputedRect(platform::Rect{parent.left, parent.bottom, parent.right, parent.bottom + kHeight});
}

void CStatusBarTS::OnResize(platform::Size) { Repaint(); }

void CStatusBarTS::PaintControl(platform::Surface& dc, const platform::Rect& all) {
  IToolkitHost* host = Host();
  if (!pieces::Draw(host, dc, pieces::kStatusBar, all, 0, 2)) {
    dc.FillRect(all, pieces::kGround);
    dc.FillRect(platform::Rect{0, 0, all.right, 1}, pieces::kLines);
  }
  if (host == nullptr) return;
  const platform::IFont& font = host->GetTextService().GetFont(L"Tahoma", 8, 0);
  const std::vector<platform::Rect> rects = PartRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const platform::Rect& r = rects[i];
    // A 1-pixel separator at each part's right edge, except the last part and parts with no width
    // from the left edge.
    if (i + 1 < rects.size() && r.right > 0) {
      dc.FillRect(platform::Rect{r.right - 1, 5, r.right, all.bottom - 4}, pieces::kLines);
    }
    // Text is indented 8 pixels on the left and 4 on the right, and long text ends in an ellipsis.
    host->GetTextService().Draw(
        dc, font, texts_[i], platform::Rect{r.left + kTextIndent, 1, r.right - 4, r.bottom},
        platform::kTextVCentre | platform::kTextSingleLine | platform::kTextNoPrefix | platform::kTextEndEllipsis,
        IsEnabled() ? pieces::kTextRef : pieces::kTextDisabledRef);
  }
}

}  // namespace toolkit
