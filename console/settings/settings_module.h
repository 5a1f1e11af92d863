#pragma once
// CSettingsModule: module 3, one settings window per room.
// For now a module that takes every event and does nothing with it.

#include "console/engine/engine.h"
#include "console/engine/gui_module.h"

class CSettingsModule final : public Modules::IGUIModule {
 public:
  explicit CSettingsModule(IEngineEx& engine) : engine_(engine) {}
  int OnEvent(Event* event) override;

 private:
  [[maybe_unused]] IEngineEx& engine_;
};
