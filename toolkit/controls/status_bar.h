#pragma once
// CStatusBarTS (type 18): a strip along the bottom of its window whatever
// its record's placement, with parts of text side by side. The container
// leaves the strip out of its children's area. Parts are given by their
// right edges; -1 reaches the right end. Without parts the strip is one
// part. It takes no input and has no value. GUI thread only.

#include <string>
#include <vector>

#include "toolkit/window_object.h"

namespace toolkit {

class CStatusBarTS final : public CObjectWndTS {
 public:
  static constexpr int kHeight = 22;

  // Right edges of the parts, in pixels from the left; -1: to the end.
  void SetParts(std::vector<int> right_edges);
  std::size_t PartCount() const { return texts_.size(); }
  // Out of range does nothing.
  void SetText(std::size_t part, const std::wstring& text);
  std::wstring GetText(std::size_t part) const;
  // The parts' rectangles in the bar's coordinates.
  std::vector<platform::Rect> PartRects() const;

  void Place(const platform::Rect& parent) override;
  int BottomStrip() const override { return kHeight; }
  void OnResize(platform::Size size) override;

 private:
  // The strip's own picture covers the whole bar.
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;
  Ground PaintGround() const override { return Ground::kOwn; }

  std::vector<int> edges_{-1};
  std::vector<std::wstring> texts_{std::wstring()};
};

}  // namespace toolkit
