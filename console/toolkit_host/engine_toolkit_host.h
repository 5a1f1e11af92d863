#pragma once
// EngineToolkitHost: the toolkit's host while the console runs. Skin,
// pictures, texts, the message loop and the shared tooltip come from the
// engine; the desktop's windows, fonts, menus and theme from the program,
// which hands them in. Warnings become the engine's warning dialog, the
// toolkit's log lines the engine's log, and a control's modal loop the
// engine's modal-loop event.
//
// GUI thread only. The host must outlive every toolkit object built on it
// (the engine's shared tooltip included), and the engine must outlive the
// last call into the host.

#include <string>
#include <string_view>

#include "console/engine/gui_base.h"
#include "toolkit/host.h"

namespace console {

class EngineToolkitHost final : public toolkit::IToolkitHost {
 public:
  // What the program gives besides the engine. The menu tracker may be null
  // (no pop-up menus, no menu bars); so may the theme painter (plain
  // drawing).
  struct Desktop {
    platform::IWindowSystem& windows;
    platform::ITextService& text;
    platform::IMenuTracker* menus = nullptr;
    const platform::IThemePainter* theme = nullptr;
  };

  EngineToolkitHost(engine::CGUIBase& engine, Desktop desktop);

  skin::IImageEngine& GetImageEngine() override;
  const skin::ISkinStorage& GetSkinStorage() const override;
  std::wstring GetText(std::wstring_view key) const override;
  platform::IWindowSystem& GetWindowSystem() override { return desktop_.windows; }
  platform::ITextService& GetTextService() override { return desktop_.text; }
  platform::MessageLoop* GetMessageLoop() override;
  const platform::IThemePainter& GetThemePainter() const override;
  toolkit::CSharedToolTipTS* GetToolTip() override;
  platform::IMenuTracker* GetMenuTracker() override { return desktop_.menus; }
  void OnModalLoop(bool begins) override;
  // The engine's warning dialog has its own title; the toolkit's is dropped.
  void ShowWarningBox(const std::wstring& title, const std::wstring& text) override;
  void LogToolkit(std::string_view line) override;

 private:
  engine::CGUIBase& engine_;
  Desktop desktop_;
};

}  // namespace console
