// The engine's shared tooltip: made before the modules, destroyed after
// them, shown on the message layer's timers. Its own executable because it
// links the toolkit, which the engine itself does not.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "console/engine/gui_base.h"
#include "engine_fixture.h"
#include "platform/headless_window.h"
#include "platform/tests/support/fixed_text.h"
#include "platform/text.h"
#include "skin/image_engine.h"
#include "skin/layout/skin_storage.h"
#include "skin/skin_archive_source.h"
#include "toolkit/host.h"
#include "toolkit/tooltip.h"

namespace console::engine::testing {
namespace {

namespace tooltip_test {

// Just enough of a toolkit host for the tooltip: fonts of a fixed size and
// headless windows.
class Host final : public toolkit::IToolkitHost {
 public:
  explicit Host(skin::IImageEngine& images) : images_(images) {}
  skin::IImageEngine& GetImageEngine() override { return images_; }
  const skin::ISkinStorage& GetSkinStorage() const override { return storage_; }
  std::wstring GetText(std::wstring_view) const override { return {}; }
  platform::IWindowSystem& GetWindowSystem() override { return windows_; }
  platform::ITextService& GetTextService() override { return text_; }

 private:
  skin::IImageEngine& images_;
  skin::SkinStorage storage_;
  platform::HeadlessWindowSystem windows_;
  platform::testing::FixedText text_;
};

class NoPaint final : public platform::IWindowDelegate {
 public:
  const platform::Surface* OnPaint(const platform::Rect&) override { return nullptr; }
};

}  // namespace tooltip_test

TEST_F(EngineTest, TheSharedTooltipLivesFromBeforeTheModulesToAfterThemAndShowsOnTheLoopsTimer) {
  skin::CImageEngine images(skin::MakeSkinArchiveSource());
  tooltip_test::Host host(images);
  tooltip_test::NoPaint no_paint;
  std::unique_ptr<platform::IPlatformWindow> control =
      host.GetWindowSystem().CreateWindow(platform::WindowOptions{}, no_paint);
  EngineConfig config = Config();
  config.make_tooltip = [&](platform::MessageLoop& loop) {
    journal_.push_back("tooltip");
    return std::make_shared<toolkit::CSharedToolTipTS>(host, loop);
  };
  // A module's control keeps its tool until the module goes.
  release_ = [&](int slot) {
    if (slot != kModuleMain) return;
    ASSERT_NE(engine_->GetToolTip(), nullptr);
    engine_->GetToolTip()->RemoveTool(control.get());
  };
  // Shuts the run down from a timer of the layer due after the tooltip's
  // delay: the layer fires due timers in order.
  struct Watch final : platform::IWindowProc {
    std::function<void()> fired;
    std::intptr_t OnMessage(const platform::Message& m) override {
      if (m.id == platform::kMsgTimer && fired) fired();
      return 0;
    }
  } watch;
  platform::WindowHandle watch_window = 0;
  bool shown = false;
  config.on_loop_running = [&] {
    toolkit::CSharedToolTipTS* tip = engine_->GetToolTip();
    ASSERT_NE(tip, nullptr);
    tip->AddTool(control.get(), control.get(), platform::Rect{0, 0, 50, 20}, L"tip");
    platform::MouseEvent over;
    over.pos = platform::Point{5, 5};
    tip->RelayMouseMove(control.get(), over);
    EXPECT_FALSE(tip->IsShown());
    watch_window = loop_.CreateWindow(&watch);
    loop_.SetTimer(watch_window, 1, toolkit::CSharedToolTipTS::kInitialDelayMs + 100);
  };
  watch.fired = [&] {
    toolkit::CSharedToolTipTS* tip = engine_->GetToolTip();
    shown = tip->IsShown() && tip->ShownText() == L"tip";
    loop_.DestroyWindow(watch_window);
    engine_->RequestShutdown();
  };
  engine_ = std::make_unique<CGUIBase>(loop_, std::move(config));
  EXPECT_EQ(engine_->Run(), 0);
  EXPECT_TRUE(shown);
  ASSERT_FALSE(journal_.empty());
  EXPECT_EQ(journal_.front(), "tooltip");
  EXPECT_EQ(engine_->GetToolTip(), nullptr);
}

}  // namespace
}  // namespace console::engine::testing
