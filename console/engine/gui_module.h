#pragma once
// The module interface: the engine owns four modules and passes them event
// records. Modules never call each other.

#include "console/engine/events.h"

namespace Modules {

class IGUIModule {
 public:
  virtual ~IGUIModule() = default;
  // GUI thread. Returns 0 unless the event's type says otherwise.
  virtual int OnEvent(Event* event) = 0;
};

}  // namespace Modules

// Fixed module slots.
inline constexpr int kModuleCore = 0;      // CCoreModule: the bridge to the room control client
inline constexpr int kModuleMain = 1;      // CMainModule: the room windows
inline constexpr int kModuleDialogs = 2;   // CSimpleDialogsModule: message boxes and small dialogs
inline constexpr int kModuleSettings = 3;  // CSettingsModule: the settings windows
inline constexpr int kModuleCount = 4;
inline constexpr int kAllModules = -1;
