// Toolkit speed: a layout and compose of 200 windowless children at
// 1000 x 700, painting a window of that size from its back buffer, and
// opening the test window from its layout to its first paint, skinned frame
// included. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>

#include "platform/qt/qt_window.h"
#include "toolkit/base_dialog.h"
#include "toolkit/container.h"
#include "toolkit/host.h"
#include "toolkit/window_object.h"
#include "tools/qt_host/qt_host.h"

namespace {

// The built-in skin on Qt's windows and text; no message loop, plain theme.
using Host = tools::QtToolHost;

Host& TheHost() {
  static Host host({});
  return host;
}

class Root final : public toolkit::CContainerTS, public platform::IWindowDelegate {
 public:
  const platform::Surface* OnPaint(const platform::Rect&) override { return &GetBackDC(); }
};


skin::__packet Element(std::int32_t type, const std::wstring& name, std::int32_t align, skin::LayoutRect rect,
                       std::int32_t flags) {
  skin::__packet p(type);
  p.SetText(1, name);
  p.SetNumber(2, align);
  p.SetRect(3, rect);
  p.SetNumber(4, flags);
  return p;
}

// 100 pictures and 100 texts in rows, some next to their neighbours.
skin::__packet TwoHundredChildren() {
  skin::__packet list(skin::kListType);
  int field = 1;
  for (int i = 0; i < 100; ++i) {
    const int x = (i % 10) * 100;
    const int y = (i / 10) * 70;
    skin::__packet picture = Element(skin::kPictureType, L"p" + std::to_wstring(i), 0x3, {x, y, 32, 32}, 0x8);
    picture.SetText(16, i % 2 ? L"skin:base\\appicon_32.png" : L"skin:statuses\\cl_server_16.png");
    list.SetRecord(field++, picture);
    skin::TextRecord t;
    t.key = L"Item " + std::to_wstring(i) + L" with a longer caption";
    t.format = 0x8024;
    t.color = 0x00202020;
    t.background = 0x00FFFFFF;
    t.size = 9;
    skin::__packet text = Element(skin::kTextType, L"t" + std::to_wstring(i), 0x3, {x, y + 36, 96, 20}, 0x408);
    t.name = L"t" + std::to_wstring(i);
    text.SetTextRecord(16, t);
    list.SetRecord(field++, text);
  }
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, list);
  return r;
}

void BM_RelayoutTwoHundredChildren(benchmark::State& state) {
  Root root;
  root.SetEngine(&TheHost());
  root.Load(TwoHundredChildren(), toolkit::WithPlacement::kNo);
  root.SetVisible(true);
  root.SetAlign(0x30);
  root.Place(platform::Rect{0, 0, 1000, 700});
  root.Relayout();  // images decoded once, as in a running window
  for (auto _ : state) {
    root.Relayout();
    benchmark::DoNotOptimize(root.GetBackDC().bits());
  }
  state.counters["children"] = static_cast<double>(root.GetChildCount());
}
BENCHMARK(BM_RelayoutTwoHundredChildren)->Unit(benchmark::kMillisecond);

void BM_PaintFromBackBuffer(benchmark::State& state) {
  Root root;
  root.SetEngine(&TheHost());
  root.Load(TwoHundredChildren(), toolkit::WithPlacement::kNo);
  root.SetVisible(true);
  root.SetAlign(0x30);
  root.Place(platform::Rect{0, 0, 1000, 700});
  root.Relayout();
  auto window = TheHost().GetWindowSystem().CreateWindow(
      platform::WindowOptions{platform::WindowKind::kTopLevel, nullptr, platform::kWindowFrameless}, root);
  window->SetGeometry(platform::Rect::FromSize(0, 0, 1000, 700));
  window->SetVisible(true);
  QApplication::processEvents();
  for (auto _ : state) {
    window->InvalidateAll();
    window->Update();
  }
}
BENCHMARK(BM_PaintFromBackBuffer)->Unit(benchmark::kMillisecond);

void BM_OpenLayoutToFirstPaint(benchmark::State& state) {
  const skin::__packet record = TheHost().BuiltinParser().GetLayout(L"toolkit_test");
  if (record.GetType() != skin::kDialogType) {
    state.SkipWithError("no toolkit_test layout");
    return;
  }
  // As the program opens a top-level window: the test layout asks for the
  // skinned frame, decorations and centring.
  for (auto _ : state) {
    toolkit::CBaseDlgTS root(TheHost());
    root.Load(record, toolkit::WithPlacement::kNo);
    root.SetVisible(true);
    root.GetWindow()->Update();
    QApplication::processEvents();
    benchmark::DoNotOptimize(root.GetWindow());
  }
}
BENCHMARK(BM_OpenLayoutToFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
