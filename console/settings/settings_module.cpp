#include "console/settings/settings_module.h"

int CSettingsModule::OnEvent(Event* /*event*/) { return 0; }
