#include "console/room/main_module.h"

int CMainModule::OnEvent(Event* /*event*/) { return 0; }
