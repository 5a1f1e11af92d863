#include "console/dialogs/simple_dialogs_module.h"

int CSimpleDialogsModule::OnEvent(Event* /*event*/) { return 0; }
