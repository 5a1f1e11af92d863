// The object model: placement rules, content sizing, placement next to
// siblings, the child set, Relayout's passes, the back buffer and states.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/headless_window.h"
#include "platform/system_colours.h"
#include "support/test_host.h"
#include "toolkit/container.h"
#include "toolkit/deferred_moves.h"
#include "toolkit/factory.h"
#include "toolkit/flags.h"

namespace toolkit {
namespace {

using platform::Rect;
using testing::List;

// ---- records ---------------------------------------------------------------

skin::__packet Element(std::int32_t type, const std::wstring& name, std::int32_t align, skin::LayoutRect rect,
                       std::int32_t flags = kFlagVisible, const std::wstring& depend = L"", std::int32_t side = 0) {
  // Field numbers are the ones the tests below expect Load to read back: 1 name, 2 align, 3
  // position rectangle, 4 flags, 5 sibling name, 6 side; LoadAndReload checks each of them.
  skin::__packet p(type);
  p.SetText(1, name);
  p.SetNumber(2, align);
  p.SetRect(3, rect);
  p.SetNumber(4, flags);
  // The sibling name is written only when given, so a record for an unanchored element carries no
  // field 5 at all.
  if (!depend.empty()) p.SetText(5, depend);
  p.SetNumber(6, side);
  return p;
}

// A state record reuses the element numbers for flags and placement, and adds 19 for the mask and
// 16 for keep_place; ApplyStateReplacesPlacementUnlessKept shows that with keep_place set the
// align, position and sibling fields are ignored.
skin::__packet State(std::int32_t flags, std::int32_t mask, bool keep_place, std::int32_t align = 0,
                     skin::LayoutRect rect = {}, const std::wstring& depend = L"", std::int32_t side = 0) {
  skin::__packet s(skin::kListType);
  s.SetNumber(4, flags);
  s.SetNumber(19, mask);
  s.SetNumber(16, keep_place ? 1 : 0);
  s.SetNumber(2, align);
  s.SetRect(3, rect);
  // As in Element, an empty sibling name is left out; ApplyState then keeps the old sibling name
  // and side.
  if (!depend.empty()) s.SetText(5, depend);
  s.SetNumber(6, side);
  return s;
}

// ---- test objects ----------------------------------------------------------

constexpr std::int32_t kProbeType = 9001;
// Fixture's factory turns kProbeType records into Probe and this type into WindowProbe; every
// other type goes to DefaultFactory.
constexpr std::int32_t kWindowProbeType = 9002;

// A windowless object with a settable content size that fills its rectangle
// with one colour and logs its passes.
class Probe : public CObjectTS {
 public:
  // A null log turns logging off, as in the standalone probes below; the default colour is the
  // pixel value the composition tests look for in the back buffer.
  explicit Probe(std::vector<std::string>* log = nullptr, std::uint32_t colour = 0xFF112233)
      : log_(log), colour_(colour) {}
  // Logging before the base placement makes the log record the order in which Relayout places
  // siblings.
  void Place(const Rect& parent) override {
    if (log_ != nullptr) log_->push_back("place " + Narrow());
    CObjectTS::Place(parent);
  }
  // The fill covers the placed rectangle shifted by x and y; the pixel checks look for colour_
  // inside it.
  void Draw(platform::Surface& dc, int x, int y) override {
    if (log_ != nullptr) log_->push_back("draw " + Narrow());
    dc.FillRect(GetRect().Offset(x, y), colour_);
  }
  // A negative content_width means no content yet, so the call reports false; the expected heights
  // in ContentSizing come from the position, not from this fixed 10.
  bool GetContentSize(int& width, int& height) const override {
    if (content_width < 0) return false;
    width = content_width;
    height = 10;
    return true;
  }
  // Each wide character is narrowed by plain conversion, which is enough for the ASCII names used
  // here.
  std::string Narrow() const { return std::string(GetName().begin(), GetName().end()); }
  // Public so a test can change it between two Place calls.
  int content_width = -1;

 private:
  std::vector<std::string>* log_;
  std::uint32_t colour_;
};

// An object with a child window of a headless root window.
class WindowProbe : public CObjectTS, private platform::IWindowDelegate {
 public:
  // The child window is created at construction under root, so root must already exist when the
  // factory builds this object.
  WindowProbe(platform::IWindowSystem& system, platform::IPlatformWindow& root)
      : window_(system.CreateWindow({platform::WindowKind::kChild, &root, 0}, *this)) {}
  // Besides the base fields, field 7 is read as the id that FindChildById matches, e.g. 1042 in
  // ChildSetViewsAndRemoval.
  void Load(const skin::__packet& record, WithPlacement placement) override {
    CObjectTS::Load(record, placement);
    id_ = record.GetNumber(7);
  }
  std::int32_t GetId() const override { return id_; }
  platform::IPlatformWindow* GetWindow() const override { return window_.get(); }
  bool HasWindow() const override { return true; }
  platform::Rect GetWindowRect() const override { return window_->Geometry(); }
  // The window is not moved here: its target rectangle is queued in the batch, and nothing is
  // queued when ComputeWindowRect fails.
  void DeferMove(DeferredMoves& batch) override {
    Rect r;
    if (ComputeWindowRect(r)) batch.Add(*window_, r);
  }
  // The first window in the walk is raised and each later one goes directly under the one before;
  // returning our window makes it the previous one for the next object, so list order becomes
  // top-to-bottom stacking order.
  platform::IPlatformWindow* ArrangeWindows(platform::IPlatformWindow* previous) override {
    if (previous == nullptr) {
      window_->Raise();
    } else {
      window_->StackUnder(*previous);
    }
    return window_.get();
  }
  // Window objects show themselves through their own windows, so any call into Draw fails the
  // test.
  void Draw(platform::Surface&, int, int) override { ADD_FAILURE() << "window objects are not composed"; }

 private:
  // Paint requests get no surface from this delegate.
  const platform::Surface* OnPaint(const Rect&) override { return nullptr; }
  std::unique_ptr<platform::IPlatformWindow> window_;
  std::int32_t id_ = 0;
};

// A concrete container with nothing added, so tests can build one directly and HookedRoot can
// override its state hooks.
class Root : public CContainerTS {};

// A root container of a given size with a factory that knows the probes.
struct Fixture {
  // The default 500 by 300 is the parent that the sibling placement expectations are worked out
  // against.
  explicit Fixture(int width = 500, int height = 300) {
    // The factory captures this and reads root_window only when CreateChildren calls it, which is
    // after the constructor has created that window.
    root.SetFactory([this](CContainerBaseTS& c, const skin::__packet& r) -> std::unique_ptr<CObjectTS> {
      std::unique_ptr<CObjectTS> o;
      if (r.GetType() == kProbeType) {
        o = std::make_unique<Probe>(&log);
      } else if (r.GetType() == kWindowProbeType) {
        o = std::make_unique<WindowProbe>(windows, *root_window);
      } else {
        // In ChildSetViewsAndRemoval this path yields a CPaneTS for a pane record and no child for
        // type 777.
        return DefaultFactory(c, r);
      }
      o->SetParent(&c);
      o->Load(r, WithPlacement::kYes);
      return o;
    });
    // With both stretch bits the root covers the rectangle passed to Place, which
    // GetChildRect(L"") confirms as 0, 0, 500, 300.
    root.SetAlign(kAlignStretchX | kAlignStretchY);
    root.Place(Rect{0, 0, width, height});
    root.SetVisible(true);
    root_window = windows.CreateWindow({}, root_delegate);
  }
  ~Fixture() = default;

  // Declared first, so it is destroyed after every member below, including the window created with
  // it.
  struct NullDelegate : platform::IWindowDelegate {
    const platform::Surface* OnPaint(const Rect&) override { return nullptr; }
  } root_delegate;
  platform::HeadlessWindowSystem windows;
  std::unique_ptr<platform::IPlatformWindow> root_window;
  std::vector<std::string> log;
  Root root;  // destroyed first: its window probes go before the root window
  // Returns null when the name is absent or the child is not a Probe, such as a pane.
  Probe* probe(const wchar_t* name) { return dynamic_cast<Probe*>(root.FindChild(name)); }
};

// ---- placement rule ---------------------------------------------------------

TEST(PlacementTest, RuleTable) {
  struct Case {
    const char* what;
    std::int32_t align;
    Position pos;
    Rect parent;
    Rect expected;
  };
  // Positions are x, y, width, height and rectangles left, top, right, bottom; going by the case
  // names, 0x1, 0x2, 0x4 and 0x8 anchor left, top, right and bottom, 0x10 and 0x20 stretch, and
  // 0x40 and 0x80 centre.
  const Rect P{0, 0, 500, 300};
  const Rect Q{20, 10, 320, 110};  // a parent that does not start at 0
  // Worked cases: right-anchored x 100 in a 500-wide parent gives left 500 - 100 = 400; centring
  // 13 in 10 gives (10 - 13) / 2 = -1; the half layouts take the middle as 300 / 2 = 150 from Q's
  // width alone, so stretch plus left ends at 150 - 10 = 140 and stretch plus right starts at 150
  // + 5 = 155.
  const Case cases[] = {
      {"left/top", 0x1 | 0x2, {10, 20, 80, 30}, Q, {30, 30, 110, 60}},
      {"no flags is left/top", 0, {10, 20, 80, 30}, Q, {30, 30, 110, 60}},
      {"right: x from the right edge", 0x4 | 0x2, {100, 0, 80, 30}, P, {400, 0, 480, 30}},
      {"stretch: width is the right margin", 0x10 | 0x2, {10, 0, 10, 30}, Rect{0, 0, 300, 50}, {10, 0, 290, 30}},
      {"centre", 0x40 | 0x2, {0, 0, 100, 30}, Rect{0, 0, 300, 50}, {100, 0, 200, 30}},
      {"centre with offset inside an offset parent", 0x40 | 0x2, {5, 0, 100, 30}, Q, {125, 10, 225, 40}},
      {"centre rounds toward zero", 0x40 | 0x2, {0, 0, 13, 5}, Rect{0, 0, 10, 10}, {-1, 0, 12, 5}},
      {"bottom: y from the bottom edge", 0x1 | 0x8, {0, 40, 10, 30}, Q, {20, 70, 30, 100}},
      {"vertical stretch", 0x1 | 0x20, {0, 5, 10, 15}, Q, {20, 15, 30, 95}},
      {"vertical centre", 0x1 | 0x80, {0, 2, 10, 30}, Q, {20, 47, 30, 77}},
      {"left wins over right", 0x1 | 0x4, {10, 0, 20, 5}, P, {10, 0, 30, 5}},
      {"right wins over stretch", 0x4 | 0x10, {100, 0, 20, 5}, P, {400, 0, 420, 5}},
      {"top wins over bottom", 0x2 | 0x8, {0, 10, 5, 20}, P, {0, 10, 5, 30}},
      // Half-width layouts use the parent's width without its left edge.
      {"half: stretch + left ends at the middle", 0x40 | 0x10 | 0x1, {5, 0, 10, 5}, Q, {25, 10, 140, 15}},
      {"half: stretch + right starts at the middle", 0x40 | 0x10 | 0x4, {5, 0, 10, 5}, Q, {155, 10, 310, 15}},
      {"half: left starts at the middle", 0x40 | 0x1, {5, 0, 30, 5}, Q, {155, 10, 185, 15}},
      {"half: right alone is plain centring", 0x40 | 0x4, {5, 0, 30, 5}, P, {495, 0, 525, 5}},
      {"inverted stretch collapses to its left", 0x10 | 0x20, {200, 80, 400, 80}, Rect{0, 0, 300, 100},
       {200, 80, 200, 80}},
      {"empty parent gives an empty rectangle", 0x1 | 0x2, {10, 10, 50, 50}, Rect{10, 10, 10, 40}, {}},
  };
  // For example, vertical centre in Q gives top 10 + (100 - 30) / 2 + 2 = 47, and the inverted
  // stretch collapses because its right, 300 - 400, falls left of 200.
  for (const Case& c : cases) {
    EXPECT_EQ(PlaceRect(c.align, c.pos, c.parent), c.expected) << c.what;
  }
}

// ---- object placement: content sizing ---------------------------------------

TEST(PlacementTest, ContentSizing) {
  struct Case {
    const char* what;
    std::int32_t align;
    Position pos;
    int content;
    Rect expected;
    Position stored;        // the position afterwards
    std::int32_t align_after;
  };
  // 0x100 sizes once from the content and is then dropped from the align, rewriting the stored
  // width; 0x200 clips to the content on each placement and keeps the position. Example: once,
  // right, 80 wide at x 100 ends at 480; content 50 keeps that edge, so left is 430 and the stored
  // x becomes 500 - 430 = 70. Stretch, no content or zero content leave 0x100 in place.
  const Case cases[] = {
      {"once, left: takes the content width", 0x101, {10, 0, 100, 20}, 37, {10, 0, 47, 20}, {10, 0, 37, 20}, 0x1},
      {"once, right: keeps the right edge", 0x104, {100, 0, 80, 20}, 50, {430, 0, 480, 20}, {70, 0, 50, 20}, 0x4},
      {"once, centre", 0x140, {0, 0, 100, 20}, 60, {220, 0, 280, 20}, {0, 0, 60, 20}, 0x40},
      {"once with stretch: not sized", 0x110, {10, 0, 10, 20}, 60, {10, 0, 490, 20}, {10, 0, 10, 20}, 0x110},
      {"once without content: kept for later", 0x101, {10, 0, 100, 20}, -1, {10, 0, 110, 20}, {10, 0, 100, 20},
       0x101},
      {"once, zero content width: not sized", 0x101, {10, 0, 100, 20}, 0, {10, 0, 110, 20}, {10, 0, 100, 20}, 0x101},
      {"at most, narrower content", 0x201, {10, 0, 100, 20}, 60, {10, 0, 70, 20}, {10, 0, 100, 20}, 0x201},
      {"at most, wider content", 0x201, {10, 0, 100, 20}, 150, {10, 0, 110, 20}, {10, 0, 100, 20}, 0x201},
      {"at most, right", 0x204, {100, 0, 80, 20}, 50, {430, 0, 480, 20}, {100, 0, 80, 20}, 0x204},
      {"at most with stretch clips to the content", 0x210, {10, 0, 10, 20}, 50, {10, 0, 60, 20}, {10, 0, 10, 20},
       0x210},
      {"at most with stretch, wide content", 0x210, {10, 0, 10, 20}, 900, {10, 0, 490, 20}, {10, 0, 10, 20}, 0x210},
  };
  // A fresh Probe per case keeps one case's stored position and align from carrying into the next.
  for (const Case& c : cases) {
    Probe probe;
    probe.SetAlign(c.align);
    probe.SetPosition(c.pos);
    probe.content_width = c.content;
    probe.Place(Rect{0, 0, 500, 300});
    EXPECT_EQ(probe.GetRect(), c.expected) << c.what;
    EXPECT_EQ(probe.GetPosition(), c.stored) << c.what;
    EXPECT_EQ(probe.GetAlign(), c.align_after) << c.what;
  }
}

// The first Place clears 0x100 and stores width 37, so the second Place ignores the new content
// width of 120.
TEST(PlacementTest, ContentWidthIsTakenOnlyOnce) {
  Probe text;
  text.SetAlign(0x101);
  text.SetPosition(Position{4, 4, 200, 16});
  text.content_width = 37;
  text.Place(Rect{0, 0, 500, 300});
  EXPECT_EQ(text.GetRect().Width(), 37);
  text.content_width = 120;  // the text changed
  text.Place(Rect{0, 0, 500, 300});
  EXPECT_EQ(text.GetRect().Width(), 37);
}

// ---- placement next to siblings ------------------------------------------

TEST(PlacementTest, NextToVisibleAndHiddenSiblings) {
  // Worked through: picture spans 10..60; middle starts 5 past it at 65 and ends at 95; last
  // starts 5 past that at 100. With middle hidden, last takes middle's anchor instead, right of
  // picture, so it starts at 60 + 5 = 65.
  struct Case {
    const char* what;
    bool middle_visible;
    Rect expected;
  };
  // "picture" at 10..60; "middle" right of it; "last" right of "middle".
  const Case cases[] = {
      {"next to a visible sibling", true, {100, 0, 120, 10}},
      {"a hidden sibling passes its place on", false, {65, 0, 85, 10}},
  };
  for (const Case& c : cases) {
    Fixture f;
    // CreateChildren receives the record built by the immediately invoked lambda, which reads
    // c.middle_visible from the loop.
    f.root.CreateChildren([&] {
      skin::__packet r(skin::kDialogType);
      r.SetRecord(16, List({Element(kProbeType, L"picture", 0x3, {10, 0, 50, 10}),
                            Element(kProbeType, L"middle", 0x3, {5, 0, 30, 10}, c.middle_visible ? kFlagVisible : 0,
                                    L"picture", kSideRightOf),
                            Element(kProbeType, L"last", 0x3, {5, 0, 20, 10}, kFlagVisible, L"middle", kSideRightOf)}));
      return r;
    }());
    f.root.Relayout();
    EXPECT_EQ(f.probe(L"last")->GetRect(), c.expected) << c.what;
  }
}

// Each side cuts the parent at the anchor's edge (100..150 by 100..140) and the child is then
// placed by its own align in what remains: right of gives 150 + 2 = 152, below 140 + 3 = 143, left
// of with right anchoring 100 - 12 = 88, above with bottom anchoring 100 - 14 = 86.
TEST(PlacementTest, EverySideCutsTheParent) {
  Fixture f(500, 300);
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({
                      Element(kProbeType, L"anchor", 0x3, {100, 100, 50, 40}),  // 100..150 x 100..140
                      Element(kProbeType, L"right", 0x3, {2, 0, 10, 10}, kFlagVisible, L"anchor", kSideRightOf),
                      Element(kProbeType, L"below", 0x3, {0, 3, 10, 10}, kFlagVisible, L"anchor", kSideBelow),
                      Element(kProbeType, L"left", 0x4 | 0x2, {12, 0, 10, 10}, kFlagVisible, L"anchor", kSideLeftOf),
                      Element(kProbeType, L"above", 0x1 | 0x8, {0, 14, 10, 10}, kFlagVisible, L"anchor", kSideAbove),
                      Element(kProbeType, L"nowhere", 0x3, {1, 1, 10, 10}, kFlagVisible, L"missing", kSideRightOf),
                  }));
  f.root.CreateChildren(r);
  f.root.Relayout();
  EXPECT_EQ(f.probe(L"right")->GetRect(), (Rect{152, 0, 162, 10}));
  EXPECT_EQ(f.probe(L"below")->GetRect(), (Rect{0, 143, 10, 153}));
  EXPECT_EQ(f.probe(L"left")->GetRect(), (Rect{88, 0, 98, 10}));
  EXPECT_EQ(f.probe(L"above")->GetRect(), (Rect{0, 86, 10, 96}));
  EXPECT_EQ(f.probe(L"nowhere")->GetRect(), (Rect{1, 1, 11, 11})) << "an absent sibling leaves the parent whole";
  // An empty name gives the whole parent, while an unknown name gives an empty rectangle even
  // though a child anchored to it is placed in the whole parent.
  EXPECT_EQ(f.root.GetChildRect(L""), (Rect{0, 0, 500, 300}));
  EXPECT_EQ(f.root.GetChildRect(L"missing"), Rect{});
}

// a and b are hidden and name each other, so following hidden siblings loops; the walk still ends,
// and c, anchored to a, is placed in the whole parent at x 1.
TEST(PlacementTest, HiddenSiblingCycleEnds) {
  Fixture f;
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({Element(kProbeType, L"a", 0x3, {0, 0, 5, 5}, 0, L"b", kSideRightOf),
                        Element(kProbeType, L"b", 0x3, {0, 0, 5, 5}, 0, L"a", kSideRightOf),
                        Element(kProbeType, L"c", 0x3, {1, 0, 5, 5}, kFlagVisible, L"a", kSideRightOf)}));
  f.root.CreateChildren(r);
  f.root.Relayout();
  EXPECT_EQ(f.probe(L"c")->GetRect(), (Rect{1, 0, 6, 5}));
}

// ---- child set and creation ---------------------------------------------

TEST(ContainerTest, ChildSetViewsAndRemoval) {
  // Type 777 is neither probe type nor one the default factory builds, so it is dropped and the
  // other three keep their list order at 0, 1 and 2.
  Fixture f;
  skin::__packet a = Element(kProbeType, L"Alpha", 0x3, {0, 0, 5, 5});
  skin::__packet w = Element(kWindowProbeType, L"win", 0x3, {0, 0, 5, 5});
  w.SetNumber(7, 1042);
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({a, Element(777, L"unknown", 0x3, {0, 0, 5, 5}), w,
                        Element(skin::kPaneType, L"pane", 0x3, {0, 0, 5, 5})}));
  f.root.CreateChildren(r);
  ASSERT_EQ(f.root.GetChildCount(), 3u) << "records of unknown types are skipped";
  EXPECT_EQ(f.root.GetChildAt(0)->GetName(), L"Alpha");
  EXPECT_EQ(f.root.GetChildAt(1)->GetName(), L"win");
  EXPECT_EQ(f.root.GetChildAt(2)->GetName(), L"pane");
  // An index past the end returns null.
  EXPECT_EQ(f.root.GetChildAt(3), nullptr);
  EXPECT_NE(dynamic_cast<CPaneTS*>(f.root.FindChild(L"pane")), nullptr);
  EXPECT_EQ(f.root.FindChild(L"alpha"), nullptr) << "names are exact";
  // FindChildByKey matches regardless of case, unlike FindChild.
  EXPECT_EQ(f.root.FindChildByKey(L"alpha"), f.root.FindChild(L"Alpha"));
  EXPECT_EQ(f.root.FindChildById(1042), f.root.FindChild(L"win"));
  EXPECT_EQ(f.root.FindChildById(7), nullptr);

  // Removing an unknown name returns null and changes nothing.
  EXPECT_EQ(f.root.RemoveChild(L"nobody", true), nullptr);
  // With false the child is handed back to the caller with its parent cleared; later siblings
  // shift down, so win moves to index 0.
  std::unique_ptr<CObjectTS> alpha = f.root.RemoveChild(L"Alpha", false);
  ASSERT_NE(alpha, nullptr);
  EXPECT_EQ(alpha->GetParent(), nullptr);
  EXPECT_EQ(f.root.GetChildCount(), 2u);
  EXPECT_EQ(f.root.GetChildAt(0)->GetName(), L"win");
  // With true the child is removed without being handed back: the call returns null yet the count
  // drops to 1.
  EXPECT_EQ(f.root.RemoveChild(L"pane", true), nullptr);
  EXPECT_EQ(f.root.GetChildCount(), 1u);
}

// Windows inside a windowless pane join the root's stacking sequence in the pane's place: the list
// w1, pane(w2, w3), w4 runs from w1 on top down to w4. CreateChildren arranges them without any
// Relayout call.
TEST(ContainerTest, WindowsFollowTheListInZOrderThroughPanes) {
  Fixture f;
  skin::__packet pane = Element(skin::kPaneType, L"pane", 0x3, {0, 0, 50, 50});
  pane.SetRecord(16, List({Element(kWindowProbeType, L"w2", 0x3, {0, 0, 5, 5}),
                           Element(kWindowProbeType, L"w3", 0x3, {0, 0, 5, 5})}));
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({Element(kWindowProbeType, L"w1", 0x3, {0, 0, 5, 5}), pane,
                        Element(kWindowProbeType, L"w4", 0x3, {0, 0, 5, 5})}));
  f.root.CreateChildren(r);
  auto* p = dynamic_cast<CPaneTS*>(f.root.FindChild(L"pane"));
  ASSERT_NE(p, nullptr);
  // Bottom first: the list's first window is on top.
  const auto order = f.windows.StackingOrder(f.root_window.get());
  // The pane contributes no window of its own, so exactly four windows sit under the root window.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], f.root.FindChild(L"w4")->GetWindow());
  EXPECT_EQ(order[1], p->FindChild(L"w3")->GetWindow());
  EXPECT_EQ(order[2], p->FindChild(L"w2")->GetWindow());
  EXPECT_EQ(order[3], f.root.FindChild(L"w1")->GetWindow());
}

// ---- Relayout ----------------------------------------------------------------

TEST(RelayoutTest, LayoutByDependencyDepthDrawInInsertionOrderWindowsMovedOnce) {
  // Placement follows dependency depth: a anchors nothing, b is right of a and c right of b, so
  // they are placed a, b, c despite the list order c, b, a, while drawing keeps list order. The
  // hidden probe is neither placed nor drawn, and window probes never draw.
  Fixture f(400, 200);
  skin::__packet pane = Element(skin::kPaneType, L"pane", 0x3, {100, 50, 200, 100});
  pane.SetRecord(16, List({Element(kProbeType, L"inner", 0x3, {1, 1, 5, 5}),
                           Element(kWindowProbeType, L"pane_win", 0x3, {10, 20, 30, 40})}));
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({
                      Element(kProbeType, L"c", 0x3, {1, 0, 5, 5}, kFlagVisible, L"b", kSideRightOf),
                      Element(kProbeType, L"b", 0x3, {1, 0, 5, 5}, kFlagVisible, L"a", kSideRightOf),
                      Element(kProbeType, L"hidden", 0x3, {1, 0, 5, 5}, 0),
                      Element(kProbeType, L"a", 0x3, {1, 0, 5, 5}),
                      Element(kWindowProbeType, L"win", 0x3, {7, 8, 9, 10}),
                      pane,
                  }));
  f.root.CreateChildren(r);
  // Clearing the log drops anything logged while CreateChildren built the children, so only
  // Relayout's passes are compared.
  f.log.clear();
  f.root.Relayout();
  // The pane's own children are placed and drawn after all of the root's probes have been drawn.
  EXPECT_EQ(f.log, (std::vector<std::string>{"place a", "place b", "place c", "draw c", "draw b", "draw a",
                                             "place inner", "draw inner"}));
  // a spans 1..6, b starts 1 past it at 7 and ends at 12, so c starts at 13.
  EXPECT_EQ(f.probe(L"c")->GetRect(), (Rect{13, 0, 18, 5}));

  // Window children are moved, those inside a windowless pane by its offset.
  EXPECT_EQ(f.root.FindChild(L"win")->GetWindow()->Geometry(), (Rect{7, 8, 16, 18}));
  auto* p = dynamic_cast<CPaneTS*>(f.root.FindChild(L"pane"));
  // pane_win is at 10, 20 inside the pane at 100, 50, so its window lands at 110, 70 with size 30
  // by 40.
  EXPECT_EQ(p->FindChild(L"pane_win")->GetWindow()->Geometry(), (Rect{110, 70, 140, 110}));
  EXPECT_EQ(p->GetOffset(), (platform::Point{100, 50}));
}

TEST(RelayoutTest, ComposesWindowlessChildrenOverTheBackground) {
  Fixture f(120, 80);
  skin::__packet opaque = Element(skin::kPaneType, L"opaque", 0x3, {0, 40, 60, 40});
  skin::__packet clear = Element(skin::kPaneType, L"clear", 0x3, {60, 40, 60, 40}, kFlagVisible | kFlagTransparent);
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({Element(kProbeType, L"band", 0x3, {0, 30, 120, 20}), opaque, clear}));
  f.root.CreateChildren(r);
  f.root.Relayout();
  const platform::Surface& back = f.root.GetBackDC();
  // The expected background is the system button face converted to ARGB, the same form that Pixel
  // returns.
  const std::uint32_t face = platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonFace));
  EXPECT_EQ(back.Pixel(5, 5), face);
  EXPECT_EQ(back.Pixel(5, 35), 0xFF112233u) << "the band";
  EXPECT_EQ(back.Pixel(5, 45), face) << "an opaque pane erases what lies under it";
  EXPECT_EQ(back.Pixel(65, 45), 0xFF112233u) << "a transparent pane shows its parent's picture";
  EXPECT_EQ(back.Pixel(65, 55), face);
}

// Panels the window switches between: a hidden pane keeps no picture (nor
// do the panes inside it), and draws its children again once shown.
TEST(RelayoutTest, AHiddenPaneFreesItsPictureAndIsDrawnAgainWhenShown) {
  // The dot is 10 by 10 at 0,0 in inner, which sits at 0,0 in pane at 0,40, so root pixel (5,45)
  // lies inside it.
  Fixture f(120, 80);
  skin::__packet inner = Element(skin::kPaneType, L"inner", 0x3, {0, 0, 40, 20});
  inner.SetRecord(16, List({Element(kProbeType, L"dot", 0x3, {0, 0, 10, 10})}));
  skin::__packet pane = Element(skin::kPaneType, L"pane", 0x3, {0, 40, 60, 40});
  pane.SetRecord(16, List({inner}));
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({pane}));
  f.root.CreateChildren(r);
  auto* p = dynamic_cast<CPaneTS*>(f.root.FindChild(L"pane"));
  ASSERT_NE(p, nullptr);
  auto* in = dynamic_cast<CPaneTS*>(p->FindChild(L"inner"));
  ASSERT_NE(in, nullptr);
  f.root.Relayout();
  // After a visible Relayout both panes hold a picture of nonzero width.
  EXPECT_GT(p->GetBackDC().width(), 0);
  EXPECT_GT(in->GetBackDC().width(), 0);
  EXPECT_EQ(f.root.GetBackDC().Pixel(5, 45), 0xFF112233u) << "the dot, through both panes";

  const std::uint32_t face = platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonFace));
  // Hiding the pane and relaying out frees its buffer and its inner pane's buffer and leaves the
  // background where the dot was.
  p->SetVisible(false);
  f.root.Relayout();
  EXPECT_EQ(p->GetBackDC().width(), 0);
  EXPECT_EQ(in->GetBackDC().width(), 0);
  EXPECT_EQ(f.root.GetBackDC().Pixel(5, 45), face);

  // Showing it again must redraw the children, since their pictures were dropped.
  p->SetVisible(true);
  f.root.Relayout();
  EXPECT_EQ(f.root.GetBackDC().Pixel(5, 45), 0xFF112233u) << "drawn again when shown";
}

TEST(RelayoutTest, EmptyContainerDoesNothing) {
  // With a zero-sized root nothing is placed or drawn, not even the visible probe, and no back
  // buffer is made.
  Fixture f(0, 0);
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({Element(kProbeType, L"a", 0x3, {1, 0, 5, 5})}));
  f.root.CreateChildren(r);
  f.root.Relayout();
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.root.GetBackDC().width(), 0);
}

// A request that fits leaves the buffer as it is; one that is too big on either side replaces it
// by 1.2 times the request, truncated: 92 by 34 gives 110.4 and 40.8, so 110 by 40, and 121 by 10
// gives 145 by 12, so the height falls from 60 although 10 would have fitted.
TEST(BackBufferTest, GrowsByOneFifthAndNeverShrinks) {
  struct Step {
    int width, height;
    int expect_width, expect_height;
  };
  const Step steps[] = {
      {92, 34, 110, 40},   // 110 x 40
      {100, 50, 120, 60},  // too low: both grow by 1.2
      {100, 50, 120, 60},  // big enough
      {0, 500, 120, 60},   // a zero side asks for nothing
      {50, 20, 120, 60},   // never shrinks
      {121, 10, 145, 12},  // one side too small: the new buffer is 1.2 x the request
  };
  Root c;
  for (const Step& s : steps) {
    c.EnsureBackBuffer(s.width, s.height);
    EXPECT_EQ(c.GetBackDC().width(), s.expect_width) << s.width << "x" << s.height;
    EXPECT_EQ(c.GetBackDC().height(), s.expect_height) << s.width << "x" << s.height;
  }
}

// ---- states -------------------------------------------------------------

TEST(StateTest, ApplyStateMasks) {
  struct Case {
    const char* what;
    std::int32_t before, value, mask, after;
  };
  // after is before with the masked bits cleared, then or-ed with value, and only 0x8, 0x2 and 0x1
  // of the mask take effect: in the last row mask 0x108 clears 0x8, which the value sets again,
  // and 0x100 survives.
  const Case cases[] = {
      {"mask clears visible", 0x8 | 0x1000, 0x0, 0x8, 0x1000},
      {"mask sets visible", 0x0, 0x8, 0x8, 0x8},
      {"value bits are set even outside the mask", 0x8, 0x2 | 0x40, 0x0, 0x8 | 0x2 | 0x40},
      {"unmasked bits are not cleared", 0x8 | 0x2 | 0x1, 0x0, 0x0, 0x8 | 0x2 | 0x1},
      {"mask clears transparent and disabled", 0x8 | 0x2 | 0x1, 0x8, 0x3, 0x8},
      {"only 0x8, 0x2 and 0x1 are masked", 0x8 | 0x100, 0x8, 0x100 | 0x8, 0x8 | 0x100},
  };
  for (const Case& c : cases) {
    Probe p;
    // Starts from exactly c.before, which the unmasked row relies on, since it expects after to
    // equal before.
    p.ModifyFlags(-1, c.before);
    // Visibility is set to match the starting visible bit, so IsVisible agrees with the flags
    // before the state is applied.
    p.SetVisible((c.before & kFlagVisible) != 0);
    // Keeping the placement confines the check to the flag rule; the state's default align and
    // empty rectangle are not applied.
    p.ApplyState(State(c.value, c.mask, true));
    EXPECT_EQ(p.GetFlags(), c.after) << c.what;
    EXPECT_EQ(p.IsVisible(), (c.after & kFlagVisible) != 0) << c.what;
    EXPECT_EQ(p.IsEnabled(), (c.after & kFlagDisabled) == 0) << c.what;
  }
}

TEST(StateTest, ApplyStateReplacesPlacementUnlessKept) {
  Probe p;
  p.SetAlign(0x3);
  p.SetPosition(Position{1, 2, 3, 4});
  p.SetDependName(L"first");
  p.SetDependSide(kSideRightOf);

  // With keep_place set, align 0x30, the rectangle and sibling other are all ignored.
  p.ApplyState(State(kFlagVisible, 0, true, 0x30, {9, 9, 9, 9}, L"other", kSideBelow));
  EXPECT_EQ(p.GetAlign(), 0x3) << "kept";
  EXPECT_EQ(p.GetDependName(), L"first");

  // With keep_place cleared, align and position are replaced, but the state names no sibling, so
  // the old name and side stay although the side field carries 0.
  p.ApplyState(State(kFlagVisible, 0, false, 0x30, {5, 6, 7, 8}));
  EXPECT_EQ(p.GetAlign(), 0x30);
  EXPECT_EQ(p.GetPosition(), (Position{5, 6, 7, 8}));
  EXPECT_EQ(p.GetDependName(), L"first") << "an empty sibling name keeps the old one";
  EXPECT_EQ(p.GetDependSide(), kSideRightOf);

  // A state that names a sibling replaces both name and side.
  p.ApplyState(State(kFlagVisible, 0, false, 0x3, {0, 0, 1, 1}, L"other", kSideBelow));
  EXPECT_EQ(p.GetDependName(), L"other");
  EXPECT_EQ(p.GetDependSide(), kSideBelow);
}

// Each hook records the name it was given and the state name current at that moment, which shows
// whether the switch has already taken effect.
class HookedRoot : public Root {
 public:
  void OnBeforeStateSwitch(const std::wstring& name) override {
    hooks.push_back("before " + std::string(name.begin(), name.end()) + " " + Current());
  }
  void OnAfterStateSwitch(const std::wstring& name) override {
    hooks.push_back("after " + std::string(name.begin(), name.end()) + " " + Current());
  }
  std::string Current() const { return std::string(GetStateName().begin(), GetStateName().end()); }
  std::vector<std::string> hooks;
};

TEST(StateTest, SwitchStateAppliesTheNamedStatesRecords) {
  HookedRoot root;
  root.SetAlign(0x30);
  root.Place(Rect{0, 0, 300, 100});
  // Every record becomes a Probe here, so the sample needs no Fixture and no windows.
  root.SetFactory([](CContainerBaseTS& c, const skin::__packet& r) -> std::unique_ptr<CObjectTS> {
    auto o = std::make_unique<Probe>();
    o->SetParent(&c);
    o->Load(r, WithPlacement::kYes);
    return o;
  });
  // An entry pairs a child name in field 1 with the state record to apply to it in field 2.
  auto entry = [](const std::wstring& child, const skin::__packet& state) {
    skin::__packet e(skin::kListType);
    e.SetText(1, child);
    e.SetRecord(2, state);
    return e;
  };
  // A named set holds its entries under field 16, and the sets go under field 17 of the dialog
  // record.
  auto set = [](const std::wstring& name, const std::vector<skin::__packet>& entries) {
    skin::__packet s(skin::kListType);
    s.SetText(1, name);
    s.SetRecord(16, List(entries));
    return s;
  };
  skin::__packet r(skin::kDialogType);
  r.SetRecord(16, List({Element(kProbeType, L"form", 0x3, {10, 10, 100, 50}),
                        Element(kProbeType, L"busy", 0x3, {10, 10, 40, 40}, 0)}));
  // In connecting, form is hidden with its placement kept, busy is shown and moved to the centre
  // of the root, and the entry for nobody names no child.
  r.SetRecord(17, List({set(L"connecting", {entry(L"form", State(0, kFlagVisible, true)),
                                            entry(L"busy", State(kFlagVisible, kFlagVisible, false, 0x40 | 0x80,
                                                                 {0, 0, 40, 40})),
                                            entry(L"nobody", State(kFlagVisible, kFlagVisible, true))}),
                        set(L"idle", {entry(L"form", State(kFlagVisible, kFlagVisible, true)),
                                      entry(L"busy", State(0, kFlagVisible, true))})}));
  root.CreateChildren(r);
  ASSERT_EQ(root.States().size(), 2u);
  EXPECT_EQ(root.GetStateName(), L"") << "reading states switches to none";

  // The switch succeeds although nobody has no matching child; the hooks show the name still empty
  // in before and already connecting in after.
  ASSERT_TRUE(root.SwitchState(L"connecting", true));
  EXPECT_EQ(root.GetStateName(), L"connecting");
  EXPECT_EQ(root.hooks, (std::vector<std::string>{"before connecting ", "after connecting connecting"}));
  EXPECT_FALSE(root.FindChild(L"form")->IsVisible());
  EXPECT_TRUE(root.FindChild(L"busy")->IsVisible());
  // busy is 40 by 40 centred in 300 by 100: (300 - 40) / 2 = 130 and (100 - 40) / 2 = 30.
  EXPECT_EQ(root.FindChild(L"busy")->GetRect(), (Rect{130, 30, 170, 70})) << "relaid out in its new place";

  // An unknown name returns false and leaves the current state as it was.
  EXPECT_FALSE(root.SwitchState(L"nonexistent", true));
  EXPECT_EQ(root.GetStateName(), L"connecting");

  // idle reverses both visibilities.
  ASSERT_TRUE(root.SwitchState(L"idle", false));
  EXPECT_TRUE(root.FindChild(L"form")->IsVisible());
  EXPECT_FALSE(root.FindChild(L"busy")->IsVisible());
}

TEST(StateTest, LoadAndReload) {
  Probe p;
  skin::__packet r = Element(kProbeType, L"name", 0x5, {1, 2, 3, 4}, kFlagVisible | 0x100, L"sib", kSideAbove);
  // WithPlacement::kNo reads visibility but leaves align at 0.
  p.Load(r, WithPlacement::kNo);
  EXPECT_EQ(p.GetAlign(), 0);
  EXPECT_TRUE(p.IsVisible());
  // kYes also takes align 0x5, the position and the sibling name and side.
  p.Load(r, WithPlacement::kYes);
  EXPECT_EQ(p.GetAlign(), 0x5);
  EXPECT_EQ(p.GetPosition(), (Position{1, 2, 3, 4}));
  EXPECT_EQ(p.GetDependName(), L"sib");
  EXPECT_EQ(p.GetDependSide(), kSideAbove);
  p.SetVisible(false);
  // Reload takes the new name and flags but keeps the current visibility and placement; GetFlags
  // then reports 0x200 without the visible bit.
  p.Reload(Element(kProbeType, L"renamed", 0x1, {}, kFlagVisible | 0x200));
  EXPECT_FALSE(p.IsVisible()) << "Reload keeps the visibility";
  EXPECT_EQ(p.GetFlags(), 0x200);
  EXPECT_EQ(p.GetName(), L"renamed");
  EXPECT_EQ(p.GetAlign(), 0x5) << "Reload leaves the placement";
}

}  // namespace
}  // namespace toolkit
