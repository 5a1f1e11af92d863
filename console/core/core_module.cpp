#include "console/core/core_module.h"

int CCoreModule::OnEvent(Event* /*event*/) { return 0; }
