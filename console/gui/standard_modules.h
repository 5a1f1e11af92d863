#pragma once
// The program's four modules, made for their slots.

#include <functional>

#include "console/engine/gui_base.h"
#include "console/room/main_module.h"

namespace console::gui {

// `host` gives the toolkit's host the windows of the modules are built on;
// the program makes it before the engine runs and asks for the modules.
console::engine::ModuleFactory StandardModules(CMainModule::HostAccess host);

}  // namespace console::gui
