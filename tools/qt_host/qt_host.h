#pragma once
// The toolkit's host for the tools and benchmarks on Qt: a skin (the
// built-in one, or one the caller keeps), Qt's windows and text, and on
// request Qt's message loop, the desktop's theme and a menu tracker. The
// console has its own host over the engine. GUI thread only.

#include <memory>
#include <string_view>

#include "platform/qt/qt_menu.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_theme.h"
#include "platform/qt/qt_window.h"
#include "skin/image_engine.h"
#include "skin/parser/skin_parser.h"
#include "toolkit/host.h"

namespace tools {

class QtToolHost final : public toolkit::IToolkitHost {
 public:
  struct Options {
    // Dialogs and buttons post through Qt's message loop.
    bool message_loop = false;
    // Objects with flag 0x100 draw the desktop's style.
    bool desktop_theme = false;
    // Pop-up menus and menu bars open.
    bool menus = false;
  };

  // Over the built-in skin, parsed here; a build whose skin does not load
  // is broken, so that aborts.
  explicit QtToolHost(Options options);
  QtToolHost(skin::IImageEngine& images, const skin::ISkinStorage& storage, const skin::ISkinParser& strings,
             Options options);
  ~QtToolHost() override;

  skin::IImageEngine& GetImageEngine() override { return images_; }
  const skin::ISkinStorage& GetSkinStorage() const override { return storage_; }
  std::wstring GetText(std::wstring_view key) const override { return strings_.GetString(key); }
  platform::IWindowSystem& GetWindowSystem() override { return windows_; }
  platform::ITextService& GetTextService() override { return text_; }
  const platform::IThemePainter& GetThemePainter() const override;
  platform::IMenuTracker* GetMenuTracker() override { return tracker_.get(); }
  platform::MessageLoop* GetMessageLoop() override { return loop_.get(); }

  platform::qt::QtWindowSystem& QtWindows() { return windows_; }
  // The built-in skin's parser (its layouts); only with the first constructor.
  const skin::CloudParser& BuiltinParser() const { return *builtin_parser_; }

 private:
  // The built-in skin, when the host parsed it itself.
  std::unique_ptr<skin::CImageEngine> builtin_images_;
  std::unique_ptr<skin::CloudParser> builtin_parser_;

  skin::IImageEngine& images_;
  const skin::ISkinStorage& storage_;
  const skin::ISkinParser& strings_;
  std::unique_ptr<platform::qt::QtMessageLoop> loop_;
  platform::qt::QtWindowSystem windows_;
  platform::qt::QtTextService text_;
  std::unique_ptr<platform::qt::QtThemePainter> theme_;
  std::unique_ptr<platform::qt::QtMenuTracker> tracker_;
};

}  // namespace tools
