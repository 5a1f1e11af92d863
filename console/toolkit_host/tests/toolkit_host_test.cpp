// The toolkit on the engine's host during a real engine run: a control's
// warning reaches the engine's warning dialog, the factory's refusals its
// log, a menu button's pop-up its modal-loop bookkeeping.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/engine/tests/engine_fixture.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "platform/headless_window.h"
#include "platform/tests/support/fixed_text.h"
#include "platform/text.h"
#include "toolkit/base_dialog.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/flags.h"

namespace console::engine::testing {
namespace {

class Dialog final : public toolkit::CBaseDlgTS {
 public:
  using CBaseDlgTS::CBaseDlgTS;
};

// Builds one control record with the given type and name, a fixed rectangle, and flags that always
// add kFlagVisible to the caller's; the other numbers are the same for every element.
skin::__packet Element(std::int32_t type, const std::wstring& name, std::int32_t flags) {
  skin::__packet p(type);
  p.SetText(1, name);
  p.SetNumber(2, 0x3);
  p.SetRect(3, {8, 8, 120, 24});
  p.SetNumber(4, toolkit::kFlagVisible | flags);
  p.SetNumber(7, 5);
  return p;
}

// Puts the items into fields numbered from 1 in order, so three items land in fields 1, 2 and 3.
skin::__packet List(const std::vector<skin::__packet>& items) {
  skin::__packet list(skin::kListType);
  for (std::size_t i = 0; i < items.size(); ++i) list.SetRecord(static_cast<std::int32_t>(i + 1), items[i]);
  return list;
}

// A dialog record named "dlg", 300 by 200, with the children as one list record in field 16.
skin::__packet DialogRecord(const std::vector<skin::__packet>& children) {
  skin::__packet d(skin::kDialogType);
  d.SetText(1, L"dlg");
  d.SetNumber(4, 0x800);
  d.SetSize(24, {300, 200});
  d.SetRecord(16, List(children));
  return d;
}

class ToolkitHostTest : public EngineTest {
 protected:
  // Only the two required members are given, so the menu tracker is null and the host falls back
  // to the default theme painter.
  EngineToolkitHost::Desktop Desktop() { return {windows_, text_}; }

  platform::HeadlessWindowSystem windows_;
  platform::testing::FixedText text_;
};

TEST_F(ToolkitHostTest, MultiLineLoadedIntoAnExistingEditOpensTheEnginesWarningDialog) {
  std::vector<DialogRequestEvent> requests;
  // Copies each show-dialog event sent to the dialogs slot, so the request can be checked after
  // the run has ended.
  reaction_ = [&](int slot, Event* event) {
    if (slot == kModuleDialogs && event->type == events::kShowDialog) {
      requests.push_back(*static_cast<DialogRequestEvent*>(event));
    }
  };
  platform::WindowHandle engine_window = 0;
  ASSERT_EQ(RunWith([&](CGUIBase& engine) {
              engine_window = engine.GetEngineWindow();
              EngineToolkitHost host(engine, Desktop());
              Dialog dialog(host);
              dialog.Load(DialogRecord({Element(skin::kEditType, L"e", 0)}), toolkit::WithPlacement::kNo);
              auto* edit = dynamic_cast<toolkit::CEditTS*>(dialog.FindChild(L"e"));
              ASSERT_NE(edit, nullptr);
              ASSERT_TRUE(requests.empty()) << "a new edit takes the flag without a word";
              // Setting the multi-line flag on an edit that already exists is refused, and the
              // refusal comes through the host's ShowWarningBox as exactly one warning request.
              edit->Reload(Element(skin::kEditType, L"e", toolkit::CEditTS::kFlagMultiLine));
            }),
            0);
  ASSERT_EQ(requests.size(), 1u);
  const DialogRequestEvent& request = requests[0];
  EXPECT_EQ(request.kind, dialog::kKindWarning);
  EXPECT_EQ(request.style, dialog::kStyleTransparent);
  EXPECT_EQ(request.text, L"After the control has been created, style MULTILINE cannot be set!");
  EXPECT_NE(engine_window, 0u);
  // The owner is the hidden engine window, because ShowWarningBox passes GetEngineWindow instead
  // of a room window.
  EXPECT_EQ(request.owner, engine_window);
}

TEST_F(ToolkitHostTest, ARefusedLayoutElementIsWrittenToTheEnginesLog) {
  ASSERT_EQ(RunWith([&](CGUIBase& engine) {
              EngineToolkitHost host(engine, Desktop());
              Dialog dialog(host);
              // The element built with type 21 is expected to be refused; its refusal should reach
              // the engine's log through LogToolkit.
              dialog.Load(DialogRecord({Element(21, L"address", 0)}), toolkit::WithPlacement::kNo);
            }),
            0);
  bool logged = false;
  for (const std::string& line : log_) {
    // Both the quoted name and "left out" must appear in the same line; one matching line is
    // enough.
    logged = logged || (line.find("\"address\"") != std::string::npos && line.find("left out") != std::string::npos);
  }
  EXPECT_TRUE(logged) << "engine log:\n" << ::testing::PrintToString(log_);
}

// Notes what the engine's modal-loop state is while the pop-up is open.
class ProbeTracker final : public platform::IMenuTracker {
 public:
  explicit ProbeTracker(std::function<void()> probe) : probe_(std::move(probe)) {}
  // Runs the probe while the pop-up would be open, shows nothing and returns 0 as the chosen
  // value.
  std::int32_t Track(platform::IMenuContent&, const platform::MenuTrackOptions&) override {
    probe_();
    return 0;
  }

 private:
  std::function<void()> probe_;
};

// One item with the given id and text; field 7 holds the sub-menu record when one is given, and
// the number 0 otherwise.
skin::__packet MenuItem(std::int32_t id, const std::wstring& text, const skin::__packet* submenu = nullptr) {
  skin::__packet p(skin::kListType);
  p.SetNumber(1, id);
  p.SetNumber(2, 0);
  p.SetText(3, text);
  if (submenu != nullptr) {
    p.SetRecord(7, *submenu);
  } else {
    p.SetNumber(7, 0);
  }
  return p;
}

skin::__packet MenuOf(const std::vector<skin::__packet>& items) {
  skin::__packet m(skin::kPopupMenuType);
  m.SetText(1, L"menu");
  m.SetNumber(2, 0);
  m.SetNumber(3, 0);
  m.SetRecord(4, List(items));
  return m;
}

TEST_F(ToolkitHostTest, AMenuButtonsPopUpRunsInsideTheEnginesModalLoop) {
  struct State {
    int loops;
    bool hooked;
  };
  std::vector<State> seen;
  ASSERT_EQ(RunWith([&](CGUIBase& engine) {
              ProbeTracker tracker([&] { seen.push_back({engine.ModalLoopCount(), loop_.HasThreadMessageHook()}); });
              EngineToolkitHost::Desktop desktop = Desktop();
              desktop.menus = &tracker;
              EngineToolkitHost host(engine, desktop);
              Dialog dialog(host);
              const skin::__packet popup = MenuOf({MenuItem(31, L"One")});
              skin::__packet button = Element(skin::kButtonType, L"more", toolkit::CButtonTS::kFlagMenu);
              // Field 30 holds the button's menu: one root item that carries popup as its
              // sub-menu.
              button.SetRecord(30, MenuOf({MenuItem(0, L"root", &popup)}));
              dialog.Load(DialogRecord({button}), toolkit::WithPlacement::kNo);
              auto* menu_button = dynamic_cast<toolkit::CButtonTS*>(dialog.FindChild(L"more"));
              ASSERT_NE(menu_button, nullptr);
              // Clicking the menu-flagged button tracks the pop-up through the host's tracker,
              // between OnModalLoop(true) and OnModalLoop(false).
              menu_button->Click();
              seen.push_back({engine.ModalLoopCount(), loop_.HasThreadMessageHook()});
            }),
            0);
  ASSERT_EQ(seen.size(), 2u) << "the pop-up was tracked once";
  EXPECT_EQ(seen[0].loops, 1);
  EXPECT_TRUE(seen[0].hooked) << "keyboard filters run inside the pop-up's loop";
  EXPECT_EQ(seen[1].loops, 0);
  EXPECT_FALSE(seen[1].hooked);
}

}  // namespace
}  // namespace console::engine::testing
