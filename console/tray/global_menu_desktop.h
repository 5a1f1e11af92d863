#pragma once
// The toolkit's side of the tray icon's global menu: the skinned pop-up
// built from the layout "tray_menu" with items made from the template
// "item_menu_global", tracked at the pointer by the host's menu tracker, and
// the room windows the engine shows or looks at, found by their handles.
// GUI thread only.

#include <vector>

#include "console/engine/global_menu.h"
#include "skin/layout/packet.h"

namespace skin {
class ISkinStorage;
}
namespace toolkit {
class IToolkitHost;
}

namespace console {

class GlobalMenuDesktop final : public engine::IGlobalMenuDesktop {
 public:
  // The host must outlive this object.
  explicit GlobalMenuDesktop(toolkit::IToolkitHost& host);

  void TrackGlobalMenu(const std::vector<engine::GlobalMenuItem>& items, platform::WindowHandle owner) override;
  bool IsShown(platform::WindowHandle room) const override;
  void ShowNormally(platform::WindowHandle room) override;

  // The menu record: "tray_menu" (the plain pop-up look when the skin lacks
  // it) with one item per entry.
  static skin::__packet MenuRecord(const skin::ISkinStorage& storage, const std::vector<engine::GlobalMenuItem>& items);

 private:
  toolkit::IToolkitHost& host_;
};

}  // namespace console
