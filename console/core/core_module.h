#pragma once
// CCoreModule: module 0, the bridge between the windows and the room control client.
// For now a module that takes every event and does nothing with it.

#include "console/engine/engine.h"
#include "console/engine/gui_module.h"

class CCoreModule final : public Modules::IGUIModule {
 public:
  explicit CCoreModule(IEngineEx& engine) : engine_(engine) {}
  int OnEvent(Event* event) override;

 private:
  [[maybe_unused]] IEngineEx& engine_;
};
