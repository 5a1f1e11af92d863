#pragma once
// Where an object sits inside its parent: alignment flags and the stored
// position (x, y, width, height, read as the flags say) give the computed
// rectangle in the parent's coordinates.

#include <cstdint>

#include "platform/surface.h"

namespace toolkit {

struct Position {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const Position&) const = default;
};

// The placement rule alone: alignment `align` and `position` inside `parent`.
platform::Rect PlaceRect(std::int32_t align, const Position& position, const platform::Rect& parent);

class IPlacementTS {
 public:
  virtual ~IPlacementTS() = default;
  virtual void SetAlign(std::int32_t align) = 0;
  // Returns the new flags.
  virtual std::int32_t ModifyAlign(std::int32_t clear, std::int32_t set) = 0;
  virtual std::int32_t GetAlign() const = 0;
  // Clears the computed rectangle.
  virtual void SetPosition(const Position& position) = 0;
  virtual Position GetPosition() const = 0;
  virtual void Place(const platform::Rect& parent) = 0;
  virtual platform::Rect GetRect() const = 0;
  // (0, 0, computed width, computed height).
  virtual platform::Rect GetSize() const = 0;
};

class CPlacementTS : public IPlacementTS {
 public:
  void SetAlign(std::int32_t align) override { align_ = align; }
  std::int32_t ModifyAlign(std::int32_t clear, std::int32_t set) override;
  std::int32_t GetAlign() const override { return align_; }
  void SetPosition(const Position& position) override;
  Position GetPosition() const override { return position_; }
  void Place(const platform::Rect& parent) override { rect_ = PlaceRect(align_, position_, parent); }
  platform::Rect GetRect() const override { return rect_; }
  platform::Rect GetSize() const override { return platform::Rect{0, 0, rect_.Width(), rect_.Height()}; }

 protected:
  void SetComputedRect(const platform::Rect& rect) { rect_ = rect; }

 private:
  std::int32_t align_ = 0;
  Position position_;
  platform::Rect rect_;
};

}  // namespace toolkit
