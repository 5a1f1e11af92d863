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
  if (right_edges.empty()) right_edges.push_back(-1);
  edges_ = std::move(right_edges);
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

void CStatusBarTS::Repaint() {
  if (window_ != nullptr) window_->InvalidateAll();
}

void CStatusBarTS::OnResize(platform::Size) { Repaint(); }

const platform::Surface* CStatusBarTS::OnPaint(const platform::Rect&) {
  const platform::Rect g = GetWindowRect();
  if (picture_.width() != g.Width() || picture_.height() != g.Height()) {
    picture_ = platform::Surface(g.Width(), g.Height());
  }
  IToolkitHost* host = GetParent() != nullptr ? GetParent()->GetEngine() : nullptr;
  const platform::Rect all{0, 0, g.Width(), g.Height()};
  if (!pieces::Draw(host, picture_, pieces::kStatusBar, all, 0, 2)) {
    picture_.FillRect(all, pieces::kGround);
    picture_.FillRect(platform::Rect{0, 0, g.Width(), 1}, pieces::kLines);
  }
  if (host == nullptr) return &picture_;
  const platform::IFont& font = host->GetTextService().GetFont(L"Tahoma", 8, 0);
  const std::vector<platform::Rect> rects = PartRects();
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const platform::Rect& r = rects[i];
    if (i + 1 < rects.size() && r.right > 0) {
      picture_.FillRect(platform::Rect{r.right - 1, 5, r.right, g.Height() - 4}, pieces::kLines);
    }
    host->GetTextService().Draw(picture_, font, texts_[i], platform::Rect{r.left + kTextIndent, 1, r.right - 4, r.bottom},
                                platform::kTextVCentre | platform::kTextSingleLine | platform::kTextNoPrefix |
                                    platform::kTextEndEllipsis,
                                IsEnabled() ? pieces::kTextRef : pieces::kTextDisabledRef);
  }
  return &picture_;
}

}  // namespace toolkit
