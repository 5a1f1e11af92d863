// Lists and trees drawn by the toolkit: a tree of 50,000 rows (500 groups of
// 99 children, all expanded) in a 320 x 600 window with the built-in skin.
// Fill: inserting every item and the first paint. Change and repaint: a
// random insert or removal (alternating, 1,000 of each) with the view in the
// middle of the tree, each followed by painting what it invalidated.
// Page scroll: one page down and its repaint. Targets: fill under 50 ms,
// change and repaint under 1 ms, page scroll under 4 ms. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QApplication>

#include "platform/qt/qt_window.h"
#include "toolkit/container.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/host.h"
#include "toolkit/window_object.h"
#include "tools/qt_host/qt_host.h"

namespace {

constexpr int kGroups = 500;
constexpr int kChildren = 99;

// The built-in skin on Qt's windows and text; no message loop, plain theme.
using Host = tools::QtToolHost;

Host& TheHost() {
  static Host host({});
  return host;
}

class WindowRoot final : public toolkit::CContainerWndTS {
 public:
  WindowRoot() {
    SetEngine(&TheHost());
    Create(platform::WindowOptions{});
  }
};

// A window with one tree filling it, laid out and shown.
struct TreeWindow {
  TreeWindow() {
    skin::__packet tree(skin::kTreeViewType);
    tree.SetText(1, L"tree");
    tree.SetNumber(2, 0x30);
    tree.SetRect(3, skin::LayoutRect{0, 0, 0, 0});
    tree.SetNumber(4, 0x8);
    tree.SetNumber(16, 0x00FFFFFF);
    skin::__packet list(skin::kListType);
    list.SetRecord(1, tree);
    skin::__packet record(skin::kDialogType);
    record.SetRecord(16, list);
    root.Load(record, toolkit::WithPlacement::kNo);
    root.GetWindow()->SetGeometry(platform::Rect::FromSize(0, 0, 320, 600));
    view = dynamic_cast<toolkit::CTreeViewTS*>(root.FindChild(L"tree"));
    if (view == nullptr) std::abort();
  }

  void Fill() {
    for (int g = 0; g < kGroups; ++g) {
      toolkit::RowItem* group = view->AppendItem(nullptr, L"Group " + std::to_wstring(g));
      for (int c = 0; c < kChildren; ++c) view->AppendItem(group, L"member_" + std::to_wstring(g * 100 + c));
      view->Expand(group, true);
      groups.push_back(group);
    }
  }

  WindowRoot root;
  toolkit::CTreeViewTS* view = nullptr;
  std::vector<toolkit::RowItem*> groups;
};

void BM_TreeFill(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<TreeWindow>();
    state.ResumeTiming();
    window->Fill();
    window->view->Render();
    benchmark::DoNotOptimize(window->view->Picture().Pixel(10, 10));
    state.PauseTiming();
    if (window->view->RowCount() != kGroups * (kChildren + 1)) std::abort();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TreeFill)->Unit(benchmark::kMillisecond);

void BM_TreeChangeAndRepaint(benchmark::State& state) {
  TreeWindow window;
  window.Fill();
  window.view->SetTopRow(window.view->RowCount() / 2);
  window.view->Select(window.view->Items().ItemAtRow(window.view->RowCount() / 2 + 5));
  window.view->Render();
  std::mt19937 random(14);
  std::vector<toolkit::RowItem*> added;
  bool insert = true;
  for (auto _ : state) {
    if (insert || added.empty()) {
      toolkit::RowItem* group = window.groups[random() % window.groups.size()];
      toolkit::RowItem* after = window.view->Items().FirstChild(group);
      added.push_back(window.view->InsertItem(group, after, L"newcomer"));
    } else {
      const std::size_t i = random() % added.size();
      window.view->DeleteItem(added[i]);
      added[i] = added.back();
      added.pop_back();
    }
    insert = !insert;
    window.view->Render();
  }
  state.counters["rows"] = window.view->RowCount();
}
BENCHMARK(BM_TreeChangeAndRepaint)->Iterations(2000)->Unit(benchmark::kMicrosecond);

// The same changes where every one lands on a shown row: the worst case,
// a change that moves every row below it.
void BM_TreeChangeInViewAndRepaint(benchmark::State& state) {
  TreeWindow window;
  window.Fill();
  const int top = window.view->RowCount() / 2;
  window.view->SetTopRow(top);
  window.view->Render();
  bool insert = true;
  toolkit::RowItem* added = nullptr;
  for (auto _ : state) {
    if (insert) {
      toolkit::RowItem* at = window.view->Items().ItemAtRow(top + 3);
      added = window.view->InsertItem(at->Parent(), at, L"newcomer");
    } else {
      window.view->DeleteItem(added);
    }
    insert = !insert;
    window.view->Render();
  }
}
BENCHMARK(BM_TreeChangeInViewAndRepaint)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_TreePageScroll(benchmark::State& state) {
  TreeWindow window;
  window.Fill();
  window.view->Render();
  for (auto _ : state) {
    int next = window.view->TopRow() + window.view->PageRows();
    if (next + window.view->PageRows() >= window.view->RowCount()) next = 0;
    window.view->SetTopRow(next);
    window.view->Render();
  }
  state.counters["page_rows"] = window.view->PageRows();
}
BENCHMARK(BM_TreePageScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
