// Button speed: one hover change of a skinned push button of the gallery
// layout and the off-screen repaint it causes (the whole look drawn and
// handed to the window once), and the same for a check box. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>

#include "platform/qt/qt_window.h"
#include "toolkit/base_dialog.h"
#include "toolkit/button.h"
#include "toolkit/host.h"
#include "tools/qt_host/qt_host.h"

namespace {

// The built-in skin on Qt's windows and text; no message loop, plain theme.
using Host = tools::QtToolHost;

void HoverRepaint(benchmark::State& state, const wchar_t* name) {
  Host host({});
  const skin::__packet record = host.BuiltinParser().GetLayout(L"buttons_gallery");
  if (record.GetType() != skin::kDialogType) {
    state.SkipWithError("no buttons_gallery layout");
    return;
  }
  toolkit::CBaseDlgTS dialog(host);
  dialog.Load(record, toolkit::WithPlacement::kNo);
  dialog.SetVisible(true);
  QApplication::processEvents();
  auto* button = dynamic_cast<toolkit::CButtonTS*>(dialog.FindChild(name));
  if (button == nullptr) {
    std::function<toolkit::CButtonTS*(toolkit::CContainerBaseTS&)> find = [&](toolkit::CContainerBaseTS& c) {
      for (std::size_t i = 0; i < c.GetChildCount(); ++i) {
        if (auto* inner = dynamic_cast<toolkit::CContainerBaseTS*>(c.GetChildAt(i))) {
          if (auto* b = dynamic_cast<toolkit::CButtonTS*>(inner->FindChild(name))) return b;
        }
      }
      return static_cast<toolkit::CButtonTS*>(nullptr);
    };
    button = find(dialog);
  }
  if (button == nullptr) {
    state.SkipWithError("no such button");
    return;
  }
  const platform::Rect r = button->GetWindowRect();
  const platform::Rect all{0, 0, r.Width(), r.Height()};
  bool hover = false;
  for (auto _ : state) {
    hover = !hover;
    button->SetHover(hover);
    benchmark::DoNotOptimize(button->OnPaint(all));
  }
}

void BM_PushButtonHoverRepaint(benchmark::State& state) { HoverRepaint(state, L"ok"); }
BENCHMARK(BM_PushButtonHoverRepaint)->Unit(benchmark::kMicrosecond);

void BM_CheckBoxHoverRepaint(benchmark::State& state) { HoverRepaint(state, L"check_video"); }
BENCHMARK(BM_CheckBoxHoverRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
