#pragma once
// The program's four modules, made for their slots.

#include "console/engine/gui_base.h"
#include "console/room/main_module.h"

namespace console::gui {

// `host` gives the room windows the toolkit's host once the program has made it.
console::engine::ModuleFactory StandardModules(CMainModule::HostAccess host);

}  // namespace console::gui
