#pragma once
// One layout's window moves, applied together at its end so that no window
// is moved twice and none is repainted halfway through a layout.

#include <utility>
#include <vector>

#include "platform/window.h"

namespace toolkit {

class DeferredMoves {
 public:
  void Add(platform::IPlatformWindow& window, const platform::Rect& rect) { moves_.emplace_back(&window, rect); }
  std::size_t size() const { return moves_.size(); }
  // Moves only, without activation; windows keep their z-order.
  void Apply() {
    for (auto& [window, rect] : moves_) window->SetGeometry(rect);
    moves_.clear();
  }

 private:
  std::vector<std::pair<platform::IPlatformWindow*, platform::Rect>> moves_;
};

}  // namespace toolkit
