#pragma once
// What the toolkit needs from the program around it: the image engine, the
// skin (strings, layouts, shared pieces) and the desktop's windows. The
// engine implements it; tests and tools make their own.

#include <string_view>

#include "platform/menu.h"
#include "platform/message_loop.h"
#include "platform/text.h"
#include "platform/theme.h"
#include "platform/window.h"
#include "skin/image_engine.h"
#include "skin/layout/skin_storage.h"

namespace toolkit {

class CSharedToolTipTS;

class IToolkitHost {
 public:
  virtual ~IToolkitHost() = default;
  virtual skin::IImageEngine& GetImageEngine() = 0;
  virtual const skin::ISkinStorage& GetSkinStorage() const = 0;
  // The text of a string key; empty when the key has none.
  virtual std::wstring GetText(std::wstring_view key) const = 0;
  virtual platform::IWindowSystem& GetWindowSystem() = 0;
  virtual platform::ITextService& GetTextService() = 0;
  // The message layer dialogs post their commands through; without one
  // commands are delivered at once and relays send nothing.
  virtual platform::MessageLoop* GetMessageLoop() { return nullptr; }
  // Backgrounds of objects with flag 0x100; the plain drawing unless the
  // program has the desktop's style.
  virtual const platform::IThemePainter& GetThemePainter() const {
    static const platform::PlainThemePainter kPlain;
    return kPlain;
  }
  // The one tooltip of the skinned controls; null where tips are not shown.
  // It outlives every object that registers a tool with it.
  virtual CSharedToolTipTS* GetToolTip() { return nullptr; }
  // Opens pop-up menus, also those of a dialog's menu bar; null where no
  // menu can be opened (a layout's menu bar is then left out).
  virtual platform::IMenuTracker* GetMenuTracker() { return nullptr; }
  // A control's modal loop (a menu button's pop-up) begins or ends.
  virtual void OnModalLoop(bool /*begins*/) {}
  // A warning for the user (the engine shows its warning box); by default
  // it goes to the standard error stream.
  virtual void ShowWarningBox(const std::wstring& title, const std::wstring& text);
  // One line of the toolkit's log (UTF-8, no newline): what the factory
  // left out and why. Standard error unless the program keeps a log.
  virtual void LogToolkit(std::string_view line);
};

}  // namespace toolkit
