#include "console/toolkit_host/engine_toolkit_host.h"

#include "console/engine/events.h"
#include "console/engine/gui_module.h"
#include "skin/parser/skin_parser.h"

namespace console {

EngineToolkitHost::EngineToolkitHost(engine::CGUIBase& engine, Desktop desktop)
    : engine_(engine), desktop_(desktop) {}

skin::IImageEngine& EngineToolkitHost::GetImageEngine() { return engine_.GetImageEngine(); }

const skin::ISkinStorage& EngineToolkitHost::GetSkinStorage() const { return engine_.GetSkin(); }

std::wstring EngineToolkitHost::GetText(std::wstring_view key) const { return engine_.GetText(key); }

platform::MessageLoop* EngineToolkitHost::GetMessageLoop() { return &engine_.GetMessageLoop(); }

const platform::IThemePainter& EngineToolkitHost::GetThemePainter() const {
  return desktop_.theme != nullptr ? *desktop_.theme : IToolkitHost::GetThemePainter();
}

toolkit::CSharedToolTipTS* EngineToolkitHost::GetToolTip() { return engine_.GetToolTip(); }

void EngineToolkitHost::OnModalLoop(bool begins) {
  // The engine keeps the dialogs' keyboard filters running inside the loop;
  // the event goes no further than the engine.
  ModalLoopEvent event(begins);
  engine_.Send(&event, kAllModules);
}

void EngineToolkitHost::ShowWarningBox(const std::wstring& /*title*/, const std::wstring& text) {
  // No toolkit warning has an owner of its own: the engine's window (hidden)
  // owns it, so the box is centred on the screen and no room window is
  // disabled behind it. The simple-dialogs module picks the id.
  engine_.ShowWarning(dialog::kAssignId, engine_.GetEngineWindow(), text, 0);
}

void EngineToolkitHost::LogToolkit(std::string_view line) { engine_.Log(line); }

}  // namespace console
