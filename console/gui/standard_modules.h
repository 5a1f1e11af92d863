#pragma once
// The program's four modules, made for their slots.

#include <functional>

#include "console/engine/gui_base.h"
#include "toolkit/host.h"

namespace console::gui {

// `toolkit_host` gives the toolkit's host the windows of the modules are
// built on; it is asked when the modules are made (the engine's run).
console::engine::ModuleFactory StandardModules(std::function<toolkit::IToolkitHost&()> toolkit_host);

}  // namespace console::gui
