/*
 * Builds the factory the engine calls once per slot: each known slot gets its module and any other
 * slot gets null.
 */
#include "console/gui/standard_modules.h"

#include "console/core/core_module.h"
#include "console/dialogs/simple_dialogs_module.h"
#include "console/room/main_module.h"
#include "console/settings/settings_module.h"

namespace console::gui {

console::engine::ModuleFactory StandardModules(CMainModule::HostAccess host) {
  return [host = std::move(host)](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
    switch (slot) {
      case kModuleCore:
        return std::make_shared<CCoreModule>(engine);
      case kModuleMain:
        return std::make_shared<CMainModule>(engine, host);
      case kModuleDialogs:
        // host() is dereferenced when this slot is made, so the host must exist by then; the main
        // module instead keeps the accessor itself.
        return std::make_shared<CSimpleDialogsModule>(engine, *host());
      case kModuleSettings:
        return std::make_shared<CSettingsModule>(engine);
      default:
        return nullptr;
    }
  };
}

}  // namespace console::gui
