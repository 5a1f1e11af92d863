#pragma once
// CMainModule: module 1, one window per remembered room.
// For now a module that takes every event and does nothing with it.

#include "console/engine/engine.h"
#include "console/engine/gui_module.h"

class CMainModule final : public Modules::IGUIModule {
 public:
  explicit CMainModule(IEngineEx& engine) : engine_(engine) {}
  int OnEvent(Event* event) override;

 private:
  [[maybe_unused]] IEngineEx& engine_;
};
