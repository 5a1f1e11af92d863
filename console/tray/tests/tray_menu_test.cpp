// The tray icon's global menu and the global commands in a whole engine run:
// real room windows and simple dialogs on Qt's offscreen windows, a fake
// tray icon, and the menu played by a scripted tracker. The picture of the
// open menu goes to <build>/test-screenshots/tray_menu.png.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/dialogs/simple_dialogs_module.h"
#include "console/engine/gui_base.h"
#include "console/room/main_dlg.h"
#include "console/room/main_module.h"
#include "console/toolkit_host/engine_toolkit_host.h"
#include "console/tray/global_menu_desktop.h"
#include "platform/autostart.h"
#include "platform/desktop_shell.h"
#include "platform/headless_message_loop.h"
#include "platform/menu_tracker.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/test_input.h"
#include "platform/qt/qt_window.h"
#include "platform/registry_store.h"
#include "platform/tests/support/test_home.h"
#include "support/test_host.h"
#include "toolkit/button.h"
#include "toolkit/edit.h"
#include "toolkit/menu.h"

namespace {

using console::dialogs::CSimpleDlgBase;
using console::engine::CGUIBase;
using platform::MenuTracker;

// Registers the Qt environment for the whole test binary; the result is kept in a variable only so
// that the call runs during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new toolkit::testing::QtEnvironment);

// Runs the loop inside the engine's run until a condition holds, pumping
// Qt's events too.
class Waiter final : private platform::IWindowProc {
 public:
  // The Waiter owns a message-layer window of its own to receive the polling timer, and destroys
  // it with itself.
  explicit Waiter(platform::MessageLoop& loop) : loop_(loop), handle_(loop.CreateWindow(this)) {}
  ~Waiter() override { loop_.DestroyWindow(handle_); }
  // Checks done right away; if it is false, runs a nested loop with a 10 ms timer. Each tick pumps
  // Qt's events and ends the loop when done holds or the limit has passed. The return value is
  // done's value at the end, so a timeout gives false. With a 5 s limit and a condition that turns
  // true after 35 ms, the loop ends on about the fourth tick.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    platform::qt::ProcessPendingEvents();
    if (done()) return true;
    done_ = done;
    deadline_ = std::chrono::steady_clock::now() + limit;
    loop_.SetTimer(handle_, 1, 10);
    loop_.Run();
    loop_.KillTimer(handle_, 1);
    // The condition is cleared before returning, so a late tick from this window does nothing.
    done_ = nullptr;
    return done();
  }

 private:
  std::intptr_t OnMessage(const platform::Message& message) override {
    if (message.id == platform::kMsgTimer && done_) {
      platform::qt::ProcessPendingEvents();
      if (done_() || std::chrono::steady_clock::now() > deadline_) {
        // done_ is cleared before PostQuit, so later ticks post no second quit into the Run that
        // called this one.
        done_ = nullptr;
        loop_.PostQuit(0);
      }
    }
    return 0;
  }
  platform::MessageLoop& loop_;
  platform::WindowHandle handle_;
  std::function<bool()> done_;
  std::chrono::steady_clock::time_point deadline_;
};

// Stands in for the system tray: it reports the availability it was built with and records the tip
// and icon widths it is given.
class FakeTray final : public platform::ITrayIcon {
 public:
  // The records are static, so the test can read them after the engine has taken the tray; each
  // new tray clears them, so they only ever hold the latest run.
  explicit FakeTray(bool available) : available_(available) {
    shown_tip.clear();
    shown_sizes.clear();
  }
  bool IsAvailable() const override { return available_; }
  bool Show(const platform::Icon& icon, const std::wstring& tip) override {
    shown_tip = tip;
    shown_sizes.push_back(icon.width());
    return true;
  }
  void SetSizes(std::vector<platform::Icon> sizes) override {
    // Widths from SetSizes and from Show go into one list, in the order of the calls.
    for (const platform::Icon& icon : sizes) shown_sizes.push_back(icon.width());
  }
  void Hide() override {}
  inline static std::wstring shown_tip;
  inline static std::vector<int> shown_sizes;

 private:
  bool available_;
};

// The scripted tracker, keeping the menu it was given while it is open.
class RecordingTracker final : public platform::IMenuTracker {
 public:
  // Wraps the real MenuTracker, which plays script; open points at the menu only while Track runs,
  // so script steps can inspect it, and is null again afterwards.
  explicit RecordingTracker(platform::IWindowSystem& windows) : tracker_(windows, script) {}
  std::int32_t Track(platform::IMenuContent& menu, const platform::MenuTrackOptions& options) override {
    ++opened;
    open = dynamic_cast<toolkit::CMenuTS*>(&menu);
    const std::int32_t chosen = tracker_.Track(menu, options);
    open = nullptr;
    return chosen;
  }
  platform::ScriptedModalLoop script;
  toolkit::CMenuTS* open = nullptr;
  int opened = 0;

 private:
  MenuTracker tracker_;
};

// Moves, presses and releases at the centre of item index on the top level; separators count as
// items. For an item rectangle from (0,40) to (200,60) the click lands at (100,50).
void ClickItem(MenuTracker& t, int index) {
  const platform::Rect r = t.ItemRect(0, index);
  const platform::Point at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  t.MouseMove(at);
  t.MousePress(at);
  t.MouseRelease(at);
}

// Turns each wide character into one char, so only ASCII text comes through unchanged; it is used
// to compare and print menu texts.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class TrayMenuTest : public ::testing::Test {
 protected:
  TrayMenuTest()
      : settings_(std::make_unique<platform::RegistryStore>(home_.config() + "/holvane"), console::MakeNoVault()) {
    bin_ = home_.root() + "/bin";
  }

  struct Run {
    CGUIBase& engine;
    CMainModule& rooms;
    Waiter& waiter;
  };

  // One engine run with the room windows, the simple dialogs and a tray
  // icon; `body` runs once the loop does, then the run shuts down unless
  // the body shut it down.
  int RunEngine(const std::function<void(Run&)>& body, bool tray_available = true) {
    console::engine::EngineConfig config;
    config.settings = &settings_;
    config.executable_folder = bin_;
    config.app_data_folder = home_.data() + "/Holvane/";
    // Crash handling is off, every link counts as opened, and the engine's log lines are dropped.
    config.crash_handler = console::engine::CrashHandling::kNone;
    config.open_link = [](const std::string&) { return true; };
    config.log = [](std::string_view) {};
    // The host is built after the engine, but the module factories already capture it; the main
    // module gets a getter that yields null while host is still empty.
    std::optional<console::EngineToolkitHost> host;
    CMainModule* main = nullptr;
    dialogs_ = nullptr;
    config.make_module = [&](int slot, IEngineEx& engine) -> std::shared_ptr<Modules::IGUIModule> {
      if (slot == kModuleMain) {
        auto rooms = std::make_shared<CMainModule>(engine, [&host]() -> toolkit::IToolkitHost* {
          return host ? &*host : nullptr;
        });
        main = rooms.get();
        // The main module is wrapped so that the signed-in query is answered from signed_in_.
        return std::make_shared<SignedInAs>(std::move(rooms), signed_in_);
      }
      if (slot == kModuleDialogs) {
        auto module = std::make_shared<CSimpleDialogsModule>(engine, *host);
        dialogs_ = module.get();
        return module;
      }
      return nullptr;
    };
    config.make_tray_icon = [tray_available](platform::MessageLoop&, platform::WindowHandle, platform::MessageId) {
      return std::make_unique<FakeTray>(tray_available);
    };
    // The global menu is built on the same host as the rooms and dialogs, and so shares its
    // recording tracker.
    config.make_global_menu = [&host](CGUIBase&) { return std::make_unique<console::GlobalMenuDesktop>(*host); };
    CGUIBase* running = nullptr;
    // running is set right after the engine is built, before Run can reach this callback.
    config.on_loop_running = [&] {
      Waiter waiter(loop_);
      Run run{*running, *main, waiter};
      body(run);
      running->RequestShutdown();
    };
    CGUIBase engine(loop_, std::move(config));
    running = &engine;
    // The desktop is Qt's window and text services plus the recording tracker, with no theme
    // painter.
    host.emplace(engine, console::EngineToolkitHost::Desktop{windows_, text_, &tracker_, nullptr});
    return engine.Run();
  }

  // Module 1 as the program has it, except that the rooms the test names
  // count as signed in (signing in needs a server).
  class SignedInAs final : public Modules::IGUIModule {
   public:
    SignedInAs(std::shared_ptr<CMainModule> rooms, const std::vector<std::wstring>& names)
        : rooms_(std::move(rooms)), names_(names) {}
    // Answers kCollectSignedInRooms by appending the configured names, without asking the real
    // module; every other event is passed on to it.
    int OnEvent(Event* event) override {
      if (event->type == events::kCollectSignedInRooms) {
        auto* collect = static_cast<CollectSignedInRoomsEvent*>(event);
        for (const std::wstring& name : names_) collect->names->push_back(name);
        return 0;
      }
      return rooms_->OnEvent(event);
    }

   private:
    std::shared_ptr<CMainModule> rooms_;
    // This is a reference to the fixture's signed_in_, so a value set before RunEngine is what the
    // module reports; the fixture must outlive the module.
    const std::vector<std::wstring>& names_;
  };

  // Room windows with these nicknames in the sign-in form (the first one
  // is the window made at start).
  void MakeRooms(Run& run, const std::vector<std::wstring>& nicknames) {
    // Sends kNewRoomWindow until there are as many windows as nicknames: with one window at start
    // and four names, three events are sent. Extra windows are kept.
    while (run.rooms.Windows().size() < nicknames.size()) {
      Event create{events::kNewRoomWindow};
      run.engine.Send(&create, kModuleMain);
    }
    for (std::size_t i = 0; i < nicknames.size(); ++i) {
      // Each nickname goes into the sign-in edit of the window with the same index; the tray menu
      // lists the rooms by this text.
      auto* edit = dynamic_cast<toolkit::CEditTS*>(run.rooms.Windows()[i]->Control(L"nickname_main_edit"));
      ASSERT_NE(edit, nullptr);
      edit->SetEditText(nicknames[i]);
    }
  }

  // Right click on the tray icon; `script` plays the open menu.
  void RightClick(Run& run, const std::function<void(MenuTracker&)>& script) {
    // Cleared first, so a step left over from an earlier click cannot play on this menu; a null
    // script leaves it empty.
    tracker_.script.Clear();
    if (script) tracker_.script.Add(script);
    // Sent rather than posted, because the tests read what the script gathered as soon as this
    // returns.
    loop_.SendMessage(run.engine.GetEngineWindow(), console::engine::kMsgTrayCallback, 0,
                      platform::kTrayRightButtonDown);
  }

  static bool Shown(const CMainDlg& window) {
    const platform::IPlatformWindow* w = window.GetWindow();
    // The window must exist, because GetWindow's result is used without a check.
    return w->IsVisible() && w->State() != platform::WindowState::kMinimized;
  }

  void PressHotKey(Run& run) {
    // Posted, so the hot key is handled on a later pass of the loop; the tests wait for its effect
    // with Until.
    loop_.PostMessage(run.engine.GetEngineWindow(), platform::kMsgHotKey, console::engine::kHotKeyShowHide);
  }

  std::vector<CSimpleDlgBase*> Dialogs() const {
    // Stays empty until the dialogs module has been made in this run.
    return dialogs_ != nullptr ? dialogs_->OpenDialogs() : std::vector<CSimpleDlgBase*>{};
  }

  platform::testing::TestHome home_;
  platform::HeadlessMessageLoop loop_;
  console::SettingsStore settings_;
  std::string bin_;
  platform::qt::QtWindowSystem windows_;
  platform::qt::QtTextService text_;
  // Declared after windows_, since members are built in declaration order and the tracker needs
  // the window system.
  RecordingTracker tracker_{windows_};
  CSimpleDialogsModule* dialogs_ = nullptr;
  std::vector<std::wstring> signed_in_;
};

TEST_F(TrayMenuTest, ListsTheRoomsByNicknameAndEachItemShowsItsWindow) {
  const int result = RunEngine([&](Run& run) {
    EXPECT_EQ(FakeTray::shown_tip, L"Holvane") << "the tip is the caption";
    EXPECT_EQ(FakeTray::shown_sizes, (std::vector<int>{16, 22, 24, 32, 16})) << "drawn sizes, then tray_icon";
    // Four rooms, one of them with an empty nickname, to check the sort order and the placeholder
    // text.
    MakeRooms(run, {L"bob", L"Alice", L"carl", L""});
    ASSERT_EQ(run.rooms.Windows().size(), 4u);
    const auto& windows = run.rooms.Windows();

    struct Item {
      std::int32_t id;
      std::wstring text;
      bool bold, separator, check_item, checked, has_picture;
    };
    std::vector<Item> items;
    // The script copies every item of the open menu and saves a picture of its top level, then
    // cancels, so no command runs.
    RightClick(run, [&](MenuTracker& t) {
      toolkit::CMenuTS* menu = tracker_.open;
      ASSERT_NE(menu, nullptr);
      for (std::size_t i = 0; i < menu->Count(); ++i) {
        const toolkit::CMenuTS::Item& item = menu->ItemAt(i);
        // Separators are recorded with id -1, so they match the separator rows of the expected
        // list.
        items.push_back({item.separator ? -1 : item.id, item.text, (item.flags & toolkit::kMenuItemBold) != 0,
                         item.separator, (item.flags & toolkit::kMenuItemCheckItem) != 0, item.checked,
                         !item.picture.empty()});
      }
      auto* level = t.LevelWindow(0);
      ASSERT_NE(level, nullptr);
      const platform::Surface shot = level->Grab();
      toolkit::testing::SaveScreenshot(shot, platform::Rect{0, 0, shot.width(), shot.height()}, "tray_menu");
      t.Cancel();
    });
    EXPECT_FALSE(run.engine.IsGlobalMenuOpen());
    // Empty sorts first and shows the placeholder; "Alice" < "bob" by code units.
    const std::vector<std::pair<std::int32_t, std::wstring>> expected = {
        {30999, L"Hide/Show Room Windows\tCtrl+Alt+H"},
        {31000, L"New Room Window"},
        {-1, L""},
        {31010, L"(no nickname)"},
        {31011, L"Alice"},
        {31012, L"bob"},
        {31013, L"carl"},
        {-1, L""},
        {31001, L"Start with the Desktop Session"},
        {-1, L""},
        {31002, L"Exit"},
    };
    // Besides the ids and texts, the checks require bold only on the show/hide item, a check item
    // only on the startup item, and a picture on every room item and on exit.
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(items[i].id, expected[i].first);
      EXPECT_EQ(items[i].separator, expected[i].first == -1);
      if (!items[i].separator) {
        EXPECT_EQ(Narrow(items[i].text), Narrow(expected[i].second));
      }
      EXPECT_EQ(items[i].bold, expected[i].first == 30999);
      EXPECT_EQ(items[i].check_item, expected[i].first == 31001);
      EXPECT_EQ(items[i].has_picture, expected[i].first >= 31010 || expected[i].first == 31002)
          << "rooms show their status, exit its picture";
    }
    EXPECT_FALSE(items[8].checked) << "no autostart entry in a fresh home";

    // Each room item shows and raises its own window, restored when
    // minimised; the others stay hidden.
    const std::vector<std::pair<int, std::size_t>> cases = {{3, 3}, {4, 1}, {5, 0}, {6, 2}};
    // Each pair is a menu index and the window it should show. The menu is sorted, but the windows
    // are in the order they were made: index 3 is the empty nickname, made fourth, so window 3;
    // index 4 is the capitalised name, made second, so window 1.
    for (const auto& [item, room] : cases) {
      const int index = item;
      const std::size_t window = room;
      SCOPED_TRACE(index);
      for (const auto& w : windows) w->SetVisible(false);
      windows[window]->SetVisible(true);
      // Only the target is visible, and it is minimised, so the click has to restore it while the
      // others stay hidden.
      windows[window]->GetWindow()->SetState(platform::WindowState::kMinimized);
      RightClick(run, [&](MenuTracker& t) { ClickItem(t, index); });
      // The wait's result is not asserted; the check below reports the state of each window.
      run.waiter.Until([&] { return Shown(*windows[window]); }, std::chrono::seconds(5));
      for (std::size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(Shown(*windows[i]), i == window) << i;
    }
    // A room command past the list does nothing.
    for (const auto& w : windows) w->SetVisible(false);
    // 31014 is one past the ids of the four rooms (31010 to 31013) and 31100 lies far beyond them;
    // both are sent straight as commands, without the menu.
    loop_.SendMessage(run.engine.GetEngineWindow(), platform::kMsgCommand, 31014);
    loop_.SendMessage(run.engine.GetEngineWindow(), platform::kMsgCommand, 31100);
    for (const auto& w : windows) EXPECT_FALSE(w->GetWindow()->IsVisible());
  });
  EXPECT_EQ(result, 0);
}

TEST_F(TrayMenuTest, HotKeyAndShowHideShowEveryWindowThenHideThem) {
  const int result = RunEngine([&](Run& run) {
    MakeRooms(run, {L"one", L"two", L"three"});
    const auto& windows = run.rooms.Windows();
    windows[0]->SetVisible(true);
    windows[1]->SetVisible(true);
    // One window starts minimised, so not every window counts as shown, and the first hot key
    // press has to show all of them.
    windows[1]->GetWindow()->SetState(platform::WindowState::kMinimized);
    windows[2]->SetVisible(true);
    auto all = [&](bool shown) {
      for (const auto& w : windows) {
        if (Shown(*w) != shown) return false;
      }
      return true;
    };
    PressHotKey(run);
    EXPECT_TRUE(run.waiter.Until([&] { return all(true); }, std::chrono::seconds(5))) << "one minimised: show all";
    PressHotKey(run);
    EXPECT_TRUE(run.waiter.Until([&] { return all(false); }, std::chrono::seconds(5))) << "all shown: hide all";
    // The same command from a room window's menu, and from the global menu.
    loop_.PostMessage(run.engine.GetEngineWindow(), platform::kMsgCommand, console::engine::kCommandShowHideRooms);
    EXPECT_TRUE(run.waiter.Until([&] { return all(true); }, std::chrono::seconds(5)));
    // Item 0 of the global menu is the show/hide command.
    RightClick(run, [&](MenuTracker& t) { ClickItem(t, 0); });
    EXPECT_TRUE(run.waiter.Until([&] { return all(false); }, std::chrono::seconds(5)));
    // A removed window no longer counts: the rest still hide.
    PressHotKey(run);
    ASSERT_TRUE(run.waiter.Until([&] { return all(true); }, std::chrono::seconds(5)));
    // The third window is removed through the main module; windows is a reference, so its size
    // drops to 2.
    RoomWindowEvent remove(events::kRemoveRoomWindow, windows[2]->Handle());
    run.engine.Send(&remove, kModuleMain);
    ASSERT_EQ(windows.size(), 2u);
    PressHotKey(run);
    EXPECT_TRUE(run.waiter.Until([&] { return all(false); }, std::chrono::seconds(5)));
    // A double click on the icon shows them all.
    loop_.PostMessage(run.engine.GetEngineWindow(), console::engine::kMsgTrayCallback, 0, platform::kTrayDoubleClick);
    EXPECT_TRUE(run.waiter.Until([&] { return all(true); }, std::chrono::seconds(5)));
  });
  EXPECT_EQ(result, 0);
}

TEST_F(TrayMenuTest, RunOnStartupTogglesTheAutostartEntry) {
  const std::string entry = platform::AutostartEntryPath();
  // The test creates and removes the entry, so the entry's path must resolve inside the test home.
  ASSERT_EQ(entry.rfind(home_.root(), 0), 0u) << "the entry must lie in the private home: " << entry;
  const int result = RunEngine([&](Run& run) {
    constexpr int kRunOnStartupItem = 5;  // one room: the item after the second separator
    // The first pass expects the switch to be off and turns it on; the second expects it on and
    // turns it off.
    for (const bool on : {true, false}) {
      SCOPED_TRACE(on);
      // Starts opposite to the state the check below expects, so a script that never ran makes
      // that check fail.
      bool checked_before = !on;
      RightClick(run, [&](MenuTracker& t) {
        ASSERT_EQ(tracker_.open->ItemAt(kRunOnStartupItem).id, 31001);
        checked_before = tracker_.open->ItemAt(kRunOnStartupItem).checked;
        // A picture is taken only in the pass where the item is checked, with the pointer resting
        // on it.
        if (checked_before) {
          // The check mark, with the pointer on the item.
          const platform::Rect r = t.ItemRect(0, kRunOnStartupItem);
          t.MouseMove(platform::Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
          const platform::Surface shot = t.LevelWindow(0)->Grab();
          toolkit::testing::SaveScreenshot(shot, platform::Rect{0, 0, shot.width(), shot.height()},
                                           "tray_menu_checked");
        }
        ClickItem(t, kRunOnStartupItem);
      });
      EXPECT_EQ(checked_before, !on) << "the check mark shows the switch";
      // The entry is written as the loop runs, so the test waits for it with the default limit.
      EXPECT_TRUE(run.waiter.Until([&] { return platform::testing::FileExists(entry) == on; }))
          << "the entry " << (on ? "appears" : "goes");
      EXPECT_EQ(settings_.IsRunOnStartup(), on);
    }
    // Exactly two menus were opened, one for each pass.
    EXPECT_EQ(tracker_.opened, 2);
  });
  EXPECT_EQ(result, 0);
}

TEST_F(TrayMenuTest, ExitAsksOnlyWhileRoomsAreSignedIn) {
  // No signed-in room: shut down at once, no notice.
  signed_in_ = {};
  bool noticed = false;
  int result = RunEngine([&](Run& run) {
    MakeRooms(run, {L"A"});
    // The last item is exit, so Count minus one clicks it.
    RightClick(run, [&](MenuTracker& t) { ClickItem(t, static_cast<int>(tracker_.open->Count()) - 1); });
    // Read right after the click: with no signed-in room the engine shuts down without opening a
    // dialog.
    noticed = !Dialogs().empty();
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(noticed);

  // Two: one notice naming both; its box ticked and closed with the close
  // button still shuts down and remembers the choice.
  signed_in_ = {L"A", L"B"};
  result = RunEngine([&](Run& run) {
    MakeRooms(run, {L"A", L"B"});
    RightClick(run, [&](MenuTracker& t) { ClickItem(t, static_cast<int>(tracker_.open->Count()) - 1); });
    ASSERT_TRUE(run.waiter.Until([&] { return Dialogs().size() == 1; }));
    CSimpleDlgBase* notice = Dialogs().front();
    EXPECT_EQ(notice->Id(), 1008);
    EXPECT_EQ(notice->Request().owner, 0u) << "owned by the desktop";
    EXPECT_NE(notice->Request().text.find(L"Rooms A, B will be signed out"), std::wstring::npos)
        << Narrow(notice->Request().text);
    EXPECT_TRUE(run.engine.IsExitNoticeShown());
    // The tray's menu no longer opens.
    const int opened = tracker_.opened;
    // While the notice is up, a right click opens no menu, so the opened count stays the same.
    RightClick(run, [](MenuTracker& t) { t.Cancel(); });
    EXPECT_EQ(tracker_.opened, opened);
    auto* box = dynamic_cast<toolkit::CButtonTS*>(notice->FindChild(L"checkbox_sd"));
    ASSERT_NE(box, nullptr);
    // The box is ticked, then the notice is closed with the close command; the run still exits and
    // stores that the notice is no longer wanted.
    box->Click();
    notice->CloseWith(console::dialogs::kCommandClose);
    // The run ends by itself: the body returns into a loop that quits.
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(settings_.IsExitMessageWanted()) << "the ticked box is stored";

  // The next exit asks nothing.
  noticed = false;
  // settings_ belongs to the fixture and lasts across runs, so the choice stored in the second run
  // carries into this one.
  result = RunEngine([&](Run& run) {
    MakeRooms(run, {L"A", L"B"});
    RightClick(run, [&](MenuTracker& t) { ClickItem(t, static_cast<int>(tracker_.open->Count()) - 1); });
    noticed = !Dialogs().empty();
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(noticed);
}

TEST_F(TrayMenuTest, WithoutATraySaysSoOnceAndTheHotKeyStillWorksBothWays) {
  // With the tray reported unavailable, the engine shows one notice built from the sd_no_tray
  // text.
  const int result = RunEngine(
      [&](Run& run) {
        // The notice opens on the loop, so the body waits for it first.
        ASSERT_TRUE(run.waiter.Until([&] { return !Dialogs().empty(); }));
        ASSERT_EQ(Dialogs().size(), 1u);
        const CSimpleDlgBase* notice = Dialogs().front();
        EXPECT_EQ(notice->Request().owner, 0u);
        EXPECT_EQ(notice->Request().text, run.engine.GetText(L"sd_no_tray"));
        EXPECT_NE(notice->Request().text.find(L"Ctrl+Alt+H"), std::wstring::npos);
        const auto& windows = run.rooms.Windows();
        ASSERT_FALSE(windows.empty());
        windows[0]->SetVisible(true);
        // With the only window visible, the first press hides it and the second shows it again.
        PressHotKey(run);
        EXPECT_TRUE(run.waiter.Until([&] { return !windows[0]->GetWindow()->IsVisible(); }, std::chrono::seconds(5)));
        PressHotKey(run);
        EXPECT_TRUE(run.waiter.Until([&] { return Shown(*windows[0]); }, std::chrono::seconds(5)));
        EXPECT_EQ(Dialogs().size(), 1u) << "said once";
      },
      false);
  EXPECT_EQ(result, 0);
}

}  // namespace
