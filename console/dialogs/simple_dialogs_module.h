#pragma once
// CSimpleDialogsModule: module 2, every message box, question and small dialog.
// For now a module that takes every event and does nothing with it.

#include "console/engine/engine.h"
#include "console/engine/gui_module.h"

class CSimpleDialogsModule final : public Modules::IGUIModule {
 public:
  explicit CSimpleDialogsModule(IEngineEx& engine) : engine_(engine) {}
  int OnEvent(Event* event) override;

 private:
  [[maybe_unused]] IEngineEx& engine_;
};
