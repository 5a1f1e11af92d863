#pragma once
// The menu tracker over any window system: one pop-up window per open menu
// level, input from those windows (or from a script) turned into selection,
// submenus and the chosen command. The backend supplies the modal loop; the
// Qt one runs a nested event loop, the scripted one feeds recorded input.
// GUI thread only.

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/menu.h"

namespace platform {

class MenuTracker;

class IModalLoop {
 public:
  virtual ~IModalLoop() = default;
  // Runs until Quit. `tracker` is the menu being tracked.
  virtual void Run(MenuTracker& tracker) = 0;
  virtual void Quit() = 0;
};

class MenuTracker final : public IMenuTracker {
 public:
  // Pixels around the items inside a menu window.
  static constexpr int kPaddingX = 4;
  static constexpr int kPaddingY = 4;

  MenuTracker(IWindowSystem& windows, IModalLoop& loop);
  ~MenuTracker() override;
  MenuTracker(const MenuTracker&) = delete;
  MenuTracker& operator=(const MenuTracker&) = delete;

  std::int32_t Track(IMenuContent& menu, const MenuTrackOptions& options) override;

  // Input, as the menu windows deliver it (scripted loops call these too).
  // Positions are screen coordinates.
  void KeyPress(const KeyEvent& key);
  void MouseMove(Point global);
  void MousePress(Point global);
  void MouseRelease(Point global);
  void Cancel();

  // The open levels, the first menu first.
  bool IsTracking() const { return tracking_; }
  int Depth() const { return static_cast<int>(levels_.size()); }
  // The selected item of a level, -1 for none.
  int Selected(int level) const;
  // A level's window rectangle and an item's rectangle, on the screen.
  Rect LevelRect(int level) const;
  Rect ItemRect(int level, int index) const;
  IPlatformWindow* LevelWindow(int level) const;

 private:
  struct Level;
  class LevelDelegate;

  void Open(IMenuContent& content, Rect anchor, bool submenu);
  void CloseFrom(int level);
  void Finish(std::int32_t command);
  void Select(int level, int index);
  void Activate(int level, int index, bool from_keyboard);
  bool Selectable(const Level& level, int index) const;
  int Step(const Level& level, int from, int direction) const;
  bool HitTest(Point global, int& level, int& index) const;
  void Render(Level& level);

  IWindowSystem& windows_;
  IModalLoop& loop_;
  MenuTrackOptions options_;
  std::vector<std::unique_ptr<Level>> levels_;
  // Closed levels: their windows may be inside their own event handler, so
  // they are destroyed when tracking ends.
  std::vector<std::unique_ptr<Level>> closed_;
  bool tracking_ = false;
  bool closing_ = false;
  std::int32_t result_ = 0;
};

// A modal loop driven by recorded steps, for tests: Run performs the steps
// in order until the menu closes; when they run out first, the menu is
// cancelled, as a click elsewhere would.
class ScriptedModalLoop final : public IModalLoop {
 public:
  using Step = std::function<void(MenuTracker&)>;
  void Add(Step step) { steps_.push_back(std::move(step)); }
  void Run(MenuTracker& tracker) override;
  void Quit() override { quit_ = true; }
  std::size_t Remaining() const { return steps_.size(); }
  void Clear() { steps_.clear(); }

 private:
  std::deque<Step> steps_;
  bool quit_ = false;
};

}  // namespace platform
