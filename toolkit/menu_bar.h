#pragma once
// The menu bar drawn in a skinned frame: the top-level items of a menu bar
// record (type 50) across the band under the caption (in more rows when the
// window is too narrow for one), the item under the
// mouse in its hot look, and each item's submenu tracked as a pop-up menu
// below it. Left and Right inside an open menu move to the neighbouring
// menu. F10 opens the first menu and Alt with a mnemonic its menu; Alt
// alone does nothing, since the band sees no key releases. GUI thread only.

#include <memory>
#include <vector>

#include "platform/menu.h"
#include "toolkit/frame_menu_bar.h"
#include "toolkit/menu.h"

namespace toolkit {

class CMenuBarTS final : public IFrameMenuBar {
 public:
  // `menu` is the bar's menu (kind kBar); `tracker` opens its pop-ups.
  CMenuBarTS(std::unique_ptr<CMenuTS> menu, platform::IMenuTracker& tracker);

  int BarHeight(int width) const override;
  void PaintBar(platform::Surface& surface, const platform::Rect& band, bool active) override;
  bool BarMouseMove(const platform::MouseEvent& event) override;
  bool BarMousePress(const platform::MouseEvent& event) override;
  void BarMouseLeave() override;
  bool BarKeyPress(const platform::KeyEvent& event) override;
  void SetOwnerWindow(platform::IPlatformWindow* owner) override { owner_ = owner; }

  CMenuTS& Menu() { return *menu_; }
  // The item under a band point, -1 for none; its rectangle in the band.
  int ItemAt(platform::Point band_point) const;
  platform::Rect ItemRect(int index) const;
  int HotItem() const { return hot_; }
  int OpenItem() const { return open_; }
  // Opens the submenu of a top-level item and keeps opening neighbours
  // while the user moves sideways. Returns the chosen command or 0.
  std::int32_t OpenMenu(int index);

 private:
  // Item rectangles in rows that fit `width` (0: one row).
  std::vector<platform::Rect> Arrange(int width) const;
  void Layout(int width);
  void SetHot(int index);
  void Repaint();

  std::unique_ptr<CMenuTS> menu_;
  platform::IMenuTracker& tracker_;
  platform::IPlatformWindow* owner_ = nullptr;
  std::vector<platform::Rect> items_;  // band coordinates
  platform::Rect band_;                // where the band was last painted
  int width_ = 0;                      // the width items_ were arranged for
  int hot_ = -1;
  int open_ = -1;
};

}  // namespace toolkit
