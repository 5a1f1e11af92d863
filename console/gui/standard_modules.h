#pragma once
// The program's four modules, made for their slots.

#include "console/engine/gui_base.h"

namespace console::gui {

console::engine::ModuleFactory StandardModules();

}  // namespace console::gui
