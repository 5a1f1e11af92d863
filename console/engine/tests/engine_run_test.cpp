// The engine's run with the built-in skin (resources 101-103 are embedded
// into this test): start-up order, shut-down order, the skin failure path,
// and what the engine does itself with the events it handles.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <span>
#include <thread>

#include "console/engine/details/engine_pimpl.h"
#include "console/engine/product_info.h"
#include "console/engine/thread_switch.h"
#include "engine_fixture.h"
#include "platform/resources.h"
#include "skin/parser/skin_parser.h"
#include "skin/skin_archive_source.h"

namespace console::engine::testing {
namespace {

// The skin archive as the image engine's source, noting the extract folder.
class RecordingSource final : public skin::ISkinFileSource {
 public:
  // Every call goes to the real archive source; only SetExtractFolder adds a journal line, so the
  // order shows when extraction is set relative to the skin load.
  explicit RecordingSource(Journal& journal) : journal_(journal), real_(skin::MakeSkinArchiveSource()) {}
  bool LoadSkinArchive(std::span<const std::uint8_t> bytes) override { return real_->LoadSkinArchive(bytes); }
  bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) override {
    return real_->ReadSkinFile(name, out);
  }
  bool ExtractXmlEntries(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& out) override {
    return real_->ExtractXmlEntries(bytes, out);
  }
  void SetExtractFolder(std::wstring folder) override {
    // The folder is narrowed one character at a time, which suits the ASCII paths of the test
    // home.
    journal_.push_back("extract folder " + std::string(folder.begin(), folder.end()));
    real_->SetExtractFolder(std::move(folder));
  }
  std::wstring GetRealFile(std::wstring_view reference) override { return real_->GetRealFile(reference); }

 private:
  Journal& journal_;
  std::unique_ptr<skin::ISkinFileSource> real_;
};

// The console's parser, noting the folders it is asked to load from.
class RecordingParser final : public skin::ISkinParser {
 public:
  // Wraps a real CloudParser built on the engine's image engine; Load journals its two folders
  // before delegating.
  RecordingParser(skin::IImageEngine& images, Journal& journal) : real_(images), journal_(journal) {}
  skin::__packet FindMenuItem(std::wstring_view piece, std::int32_t id) const override {
    return real_.FindMenuItem(piece, id);
  }
  bool Load(std::wstring_view skin_folder, std::wstring_view language_folder) override {
    journal_.push_back("skin load " + std::string(skin_folder.begin(), skin_folder.end()) + " " +
                       std::string(language_folder.begin(), language_folder.end()));
    return real_.Load(skin_folder, language_folder);
  }
  std::wstring GetString(std::wstring_view key) const override { return real_.GetString(key); }
  const wchar_t* FindString(std::wstring_view key) const override { return real_.FindString(key); }
  const std::string& LoadError() const override { return real_.LoadError(); }
  std::wstring GetPicture(std::wstring_view name) const override { return real_.GetPicture(name); }
  skin::__packet GetSharedPiece(std::wstring_view name) const override { return real_.GetSharedPiece(name); }
  skin::__packet GetLayout(std::wstring_view name) const override { return real_.GetLayout(name); }
  skin::__packet GetLayoutById(std::uint32_t id) const override { return real_.GetLayoutById(id); }

 private:
  skin::CloudParser real_;
  Journal& journal_;
};

// A window object that the task thread deletes.
class DeletedLater final : public ISelfDestroyerGUIEngine {
 public:
  // The flag is owned by the test and outlives this object; only SelfDestroy can reach the private
  // destructor that sets it.
  explicit DeletedLater(std::atomic<bool>& deleted) : deleted_(deleted) {}
  void SelfDestroy() override { delete this; }

 private:
  ~DeletedLater() { deleted_ = true; }
  std::atomic<bool>& deleted_;
};

// Keeps lines that end in `suffix` and whose second character is ':', that is event lines of a
// one-digit slot. For example, with ":2", "3:2" is kept, while "0:12" and "create 1" are not. The
// length check guarantees that line[1] exists.
Journal Events(const Journal& journal, const std::string& suffix) {
  Journal out;
  for (const std::string& line : journal) {
    if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0 &&
        line[1] == ':') {
      out.push_back(line);
    }
  }
  return out;
}

TEST_F(EngineTest, RunStartsEverythingInOrderAndShutsDownInOrder) {
  EngineConfig config = Config();
  // With kInstall, the run must create the crash folder, which is checked at the end.
  config.crash_handler = CrashHandling::kInstall;
  config.make_image_engine = [this] {
    return std::make_shared<skin::CImageEngine>(std::make_unique<RecordingSource>(journal_));
  };
  config.make_skin_parser = [this](skin::IImageEngine& images) {
    return std::make_shared<RecordingParser>(images, journal_);
  };
  config.make_tray_icon = [this](platform::MessageLoop&, platform::WindowHandle, platform::MessageId callback) {
    journal_.push_back("tray for " + std::to_string(callback));
    return std::make_unique<FakeTray>(journal_, true);
  };
  config.make_hot_keys = [this](platform::MessageLoop&) { return std::make_unique<FakeHotKeys>(journal_, true); };

  std::array<std::uint8_t, 16>* key_buffer = nullptr;
  std::atomic<bool> deleted{false};
  // The initialise event's buffer pointer is kept so it can be compared with the settings store's
  // own buffer.
  reaction_ = [&](int, Event* event) {
    if (event->type == events::kInitialise) key_buffer = static_cast<InitialiseEvent*>(event)->key_buffer;
  };
  // A window object queued as its module goes: the task thread must still
  // be there to delete it.
  release_ = [&](int slot) {
    // The object is queued while the main module is being released, so `deleted` only becomes true
    // if the task thread is stopped after every release.
    if (slot == kModuleMain) engine_->DeleteLater(new DeletedLater(deleted));
  };
  EXPECT_EQ(RunWith(nullptr, std::move(config)), 0);

  const std::string data = home_.data();
  // Modules are created in slot order 1, 3, 2, 0. Event 12 goes only to slot 0, then event 1 goes
  // to all slots in order. Tray and hot key are set up before the loop runs. Shutdown sends event
  // 3, then event 2, to every slot. It then undoes the hot key and the tray in reverse order and
  // releases slots 0 to 3.
  const Journal expected = {
      "create 1", "create 3", "create 2", "create 0",
      "skin load " + home_.root() + "/bin/Skin " + home_.root() + "/bin/DataLanguagePack",
      "extract folder " + data + "/Holvane/skin/",
      "0:12", "0:1", "1:1", "2:1", "3:1",
      "tray for 3026", "tray show 16 Holvane", "hot key 49154 3 H",
      "loop running",
      "0:3", "1:3", "2:3", "3:3",
      "0:2", "1:2", "2:2", "3:2",
      "hot key off 49154", "tray hide",
      "release 0", "release 1", "release 2", "release 3",
  };
  EXPECT_EQ(journal_, expected);
  // This compares addresses: the event carries the store's own buffer, not a copy.
  EXPECT_EQ(key_buffer, &settings_.KeyBuffer()) << "event 12 carries the settings store's key buffer";
  EXPECT_TRUE(deleted) << "the task thread stops after the modules are released";
  EXPECT_TRUE(std::filesystem::is_directory(data + "/Holvane/crash")) << "the crash handler was installed";
  EXPECT_TRUE(log_.empty());
  // After Run returns, the engine window handle reads 0.
  EXPECT_EQ(engine_->GetEngineWindow(), 0u);
}

TEST_F(EngineTest, SkinThatFailsToLoadEndsTheRunWithoutStartingTheModules) {
  // The embedded resource 103 is replaced by empty bytes for this run and restored before any
  // ASSERT can return early, so later tests get the built-in skin back.
  const std::span<const std::uint8_t> built = platform::FindResource("BIN", 103);
  ASSERT_FALSE(built.empty());
  platform::RegisterResource("BIN", 103, {});
  const int result = RunWith(nullptr);
  platform::RegisterResource("BIN", 103, built);

  EXPECT_EQ(result, CGUIBase::kRunSkinFailed);
  // Modules are still created and released in the usual order but get no events, and no tray, hot
  // key or "loop running" line appears.
  const Journal expected = {"create 1", "create 3", "create 2", "create 0",
                            "release 0", "release 1", "release 2", "release 3"};
  EXPECT_EQ(journal_, expected);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("skin could not be loaded"), std::string::npos) << log_[0];
  EXPECT_NE(log_[0].find("missing"), std::string::npos) << "the parser's reason is passed on: " << log_[0];
}

TEST_F(EngineTest, MissingTrayAndHotKeyAreLoggedOnceAndTheRunGoesOn) {
  EngineConfig config = Config();
  // Both fakes report themselves unavailable: IsAvailable is false and Register returns false.
  config.make_tray_icon = [this](platform::MessageLoop&, platform::WindowHandle, platform::MessageId) {
    return std::make_unique<FakeTray>(journal_, false);
  };
  config.make_hot_keys = [this](platform::MessageLoop&) { return std::make_unique<FakeHotKeys>(journal_, false); };
  std::vector<DialogRequestEvent> notices;
  reaction_ = [&](int slot, Event* event) {
    // Only dialog requests that reach the dialogs slot are kept.
    if (slot == kModuleDialogs && event->type == events::kShowDialog) {
      notices.push_back(*static_cast<DialogRequestEvent*>(event));
    }
  };
  EXPECT_EQ(RunWith(nullptr, std::move(config)), 0);
  // Told once where every room window may be hidden: no tray and no hot
  // key leave only a second start.
  ASSERT_EQ(notices.size(), 1u);
  // Owner 0 means the notice has no owner window.
  EXPECT_EQ(notices[0].owner, 0u);
  EXPECT_EQ(notices[0].text, engine_->GetText(L"sd_no_tray_no_hot_key"));
  EXPECT_NE(notices[0].text.find(L"start Holvane again"), std::wstring::npos);
  // One log line each for the missing tray and the failed hot key.
  EXPECT_EQ(log_.size(), 2u);
  EXPECT_EQ(Events(journal_, ":2").size(), 4u) << "shut down as usual";
  // A registration that failed is never unregistered.
  EXPECT_EQ(std::count(journal_.begin(), journal_.end(), "hot key off 49154"), 0) << "nothing to unregister";
}

TEST_F(EngineTest, SkinServicesAfterLoading) {
  // These services rely on the loaded skin, so they are checked inside the running loop.
  RunWith([](CGUIBase& engine) {
    EXPECT_EQ(engine.GetText(L"main_caption"), L"Holvane");
    // The picture of a user's state: one lower-case hex digit, then the numbers.
    EXPECT_EQ(engine.GetStatusImagePath(11, 1, 0, 2), L"skin:statuses\\b_1_0_2.png");

    std::wstring parameter;
    // Bindings work both ways, from control to parameter and from parameter to control; unknown
    // names give false or an empty string.
    EXPECT_TRUE(engine.FindBoundParameter(L"set_room_motd_edit", parameter));
    EXPECT_EQ(parameter, L"motd");
    EXPECT_EQ(engine.FindBoundControl(L"audio_mode"), L"set_room_gen_audio_mode_combo");
    EXPECT_FALSE(engine.FindBoundParameter(L"no_such_control", parameter));
    EXPECT_EQ(engine.FindBoundControl(L"no_such_parameter"), L"");
  });
}

TEST_F(EngineTest, DeliverToAllKeepsSlotOrderWhileModulesSendEvents) {
  reaction_ = [this](int slot, Event* event) {
    // Module 0 answers event 40 with event 41 to everybody, module 2
    // answers it with event 42 to module 3.
    if (event->type == 40 && slot == 0) {
      Event next{41};
      engine_->Send(&next, kAllModules);
    }
    if (event->type == 40 && slot == 2) {
      Event next{42};
      engine_->Send(&next, kModuleSettings);
    }
  };
  RunWith([this](CGUIBase& engine) {
    journal_.clear();
    Event first{40};
    // Sends are delivered at once and nested. Module 0's event 41 reaches all four slots before
    // event 40 moves on to slot 1. Module 2's event 42 reaches slot 3 before slot 3 gets event 40.
    EXPECT_EQ(engine.Deliver(&first, kAllModules), 0);
    // An unknown slot also returns 0 and delivers nothing.
    EXPECT_EQ(engine.Deliver(&first, 7), 0) << "no such slot";
  });
  const Journal expected = {"0:40", "0:41", "1:41", "2:41", "3:41", "1:40", "2:40", "3:42", "3:40"};
  // ASSERT_GE, because the shutdown events follow the expected prefix.
  ASSERT_GE(journal_.size(), expected.size());
  EXPECT_EQ(Journal(journal_.begin(), journal_.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST_F(EngineTest, ShutdownDuringShutdownIsIgnored) {
  // Closing everything on event 3 makes the exit notice report, whose
  // result asks to shut down again.
  reaction_ = [this](int slot, Event* event) {
    // The exit notice's result is an extra shutdown request, arriving while shutdown is already
    // running.
    if (event->type == events::kCloseEverything && slot == kModuleDialogs) {
      DialogResultEvent result;
      result.id = dialog::kIdExitNotice;
      engine_->Send(&result, kAllModules);
    }
  };
  EXPECT_EQ(RunWith(nullptr), 0);
  // Events 3 and 2 each reach the four slots exactly once, so the nested request added nothing.
  EXPECT_EQ(Events(journal_, ":3").size(), 4u);
  EXPECT_EQ(Events(journal_, ":2").size(), 4u);
}

TEST_F(EngineTest, ShutdownRequestedFromAnotherThreadBeforeTheRunIsCarriedOut) {
  // Without RunWith there is no loop-running hook, so the run has to end on the request made
  // before it started.
  engine_ = std::make_unique<CGUIBase>(loop_, Config());
  // The join makes the request complete before Run is called.
  std::thread([this] { engine_->RequestShutdown(); }).join();
  EXPECT_EQ(engine_->Run(), 0);
  // Event 1 reaches all slots first, so start-up runs in full before the queued shutdown is
  // carried out.
  EXPECT_EQ(Events(journal_, ":1").size(), 4u) << "the run started in full first";
  EXPECT_EQ(Events(journal_, ":2").size(), 4u);
}

TEST_F(EngineTest, HandOverFromAnotherThreadShowsEveryRoomWindow) {
  RunWith([this](CGUIBase& engine) {
    journal_.clear();
    // What the single-instance listener does when a second console starts.
    std::thread([&] { engine.RequestShowAll(); }).join();
  });
  EXPECT_EQ(Events(journal_, ":13"), (Journal{"0:13", "1:13", "2:13", "3:13"}));
}

TEST_F(EngineTest, SessionEndShutsDown) {
  std::intptr_t answer = 0;
  RunWith([&](CGUIBase& engine) {
    // SendMessage is handled synchronously by the engine window, so shutdown events are already
    // present when it returns.
    answer = loop_.SendMessage(engine.GetEngineWindow(), platform::kMsgQueryEndSession);
    EXPECT_EQ(Events(journal_, ":2").size(), 4u) << "at once, on the engine window's answer";
  });
  EXPECT_EQ(answer, 1);
  // The later RequestShutdown from RunWith does not repeat event 2.
  EXPECT_EQ(Events(journal_, ":2").size(), 4u) << "only once";
}

// A key-message filter of a skinned dialog, and the window behind it.
class KeyFilter final : public platform::IMessageFilter, public platform::IWindowProc {
 public:
  // Null messages are not recorded, so a message the hook replaced does not show up as filtered a
  // second time.
  bool PreTranslateMessage(platform::Message& message) override {
    if (message.id == platform::kMsgNull) return false;
    filtered.push_back(message.id);
    return message.id == 0x100;  // handles key-down only
  }
  std::intptr_t OnMessage(const platform::Message& message) override {
    received.push_back(message.id);
    return 0;
  }
  std::vector<platform::MessageId> filtered;
  std::vector<platform::MessageId> received;
};

TEST_F(EngineTest, NestedModalLoopsKeepTheKeyHookUntilTheLastEnd) {
  RunWith([this](CGUIBase& engine) {
    KeyFilter dialog;
    const platform::WindowHandle window = loop_.CreateWindow(&dialog);
    loop_.AddMessageFilter(&dialog);
    // Imitates a message just taken from the queue for the dialog window, with fixed extra values.
    auto retrieve = [&](platform::MessageId id) {
      loop_.DispatchRetrieved(platform::Message{window, id, 7, 9, nullptr});
    };
    ModalLoopEvent begin(true);
    ModalLoopEvent end(false);

    journal_.clear();
    // Two begins nest the count to 2.
    engine.Send(&begin, kAllModules);
    engine.Send(&begin, kAllModules);
    EXPECT_TRUE(journal_.empty()) << "event 5 is the engine's alone";
    EXPECT_EQ(engine.ModalLoopCount(), 2);
    EXPECT_TRUE(loop_.HasThreadMessageHook());

    retrieve(0x100);  // handled by the filter inside the hook: turned into a null message
    retrieve(0x101);  // not handled: passes unchanged
    retrieve(0x200);  // not a key message: the hook leaves it to the usual path
    // The handled key-down reaches the window as a null message; the other two arrive unchanged.
    EXPECT_EQ(dialog.received, (std::vector<platform::MessageId>{platform::kMsgNull, 0x101, 0x200}));

    engine.Send(&end, kAllModules);
    EXPECT_TRUE(loop_.HasThreadMessageHook()) << "one modal loop still runs";
    engine.Send(&end, kAllModules);
    EXPECT_FALSE(loop_.HasThreadMessageHook());
    // The count does not go below zero.
    engine.Send(&end, kAllModules);  // an unmatched end changes nothing
    EXPECT_EQ(engine.ModalLoopCount(), 0);

    dialog.received.clear();
    retrieve(0x100);
    // On the usual path, the filter's true result for 0x100 keeps the message from the window.
    EXPECT_TRUE(dialog.received.empty()) << "without the hook the filter takes the message the usual way";

    // This begin is left unmatched on purpose; the filter and window are removed before `dialog`
    // leaves scope.
    engine.Send(&begin, kAllModules);
    loop_.RemoveMessageFilter(&dialog);
    loop_.DestroyWindow(window);
  });
  EXPECT_FALSE(loop_.HasThreadMessageHook()) << "the engine window's end removes the hook";
}

// A record from the network side that notes its release.
class NetRecord final : public Messages::BaseMsg {
 public:
  // The record's number is passed as the first BaseMsg argument, and the test expects it back as
  // the event's kind.
  NetRecord(int number, Journal& journal, std::thread::id& freed_on)
      : BaseMsg(number, 0), number_(number), journal_(journal), freed_on_(freed_on) {}
  // The journal and thread id are owned by the test, so the destructor can report where and when
  // the record is freed.
  ~NetRecord() override {
    journal_.push_back("free " + std::to_string(number_));
    freed_on_ = std::this_thread::get_id();
  }

 private:
  int number_;
  Journal& journal_;
  std::thread::id& freed_on_;
};

TEST_F(EngineTest, RecordsPostedFromAnotherThreadArriveInOrderOnTheGuiThreadAndAreFreed) {
  constexpr int kRecords = 50;
  std::vector<std::thread::id> delivered_on;
  std::thread::id freed_on;
  reaction_ = [&](int slot, Event* event) {
    if (event->type != events::kFromNet) return;
    auto* from_net = static_cast<FromNetEvent*>(event);
    // The module already wrote "N:24", so the kind is appended to that same line.
    journal_.back() += " kind " + std::to_string(from_net->kind);
    if (slot == 0) delivered_on.push_back(std::this_thread::get_id());
  };
  RunWith([&](CGUIBase& engine) {
    journal_.clear();
    std::thread work([&] {
      for (int i = 0; i < kRecords; ++i) {
        EXPECT_TRUE(engine.PostToGui(std::make_shared<NetRecord>(i, journal_, freed_on)));
      }
    });
    work.join();
  });
  Journal expected;
  for (int i = 0; i < kRecords; ++i) {
    for (int slot = 0; slot < kModuleCount; ++slot) {
      // Each record reaches all slots as event 24 and is freed before the next record is
      // delivered.
      expected.push_back(std::to_string(slot) + ":24 kind " + std::to_string(i));
    }
    expected.push_back("free " + std::to_string(i));
  }
  ASSERT_GE(journal_.size(), expected.size());
  EXPECT_EQ(Journal(journal_.begin(), journal_.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  ASSERT_EQ(delivered_on.size(), static_cast<std::size_t>(kRecords));
  // The test thread runs the loop, so delivery on it means delivery on the GUI thread.
  for (const auto& id : delivered_on) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(freed_on, std::this_thread::get_id());

  // Once the engine window is gone a post is refused and the record freed.
  std::thread::id late_freed;
  Journal late;
  // After the run, the post is refused and the record is already freed when the call returns.
  EXPECT_FALSE(engine_->PostToGui(std::make_shared<NetRecord>(99, late, late_freed)));
  EXPECT_EQ(late, Journal{"free 99"});
}

TEST_F(EngineTest, DialogResultsSetTheRegistryFlags) {
  struct Case {
    const char* name;
    std::int32_t id;
    bool checked;
    std::int32_t button;
    bool new_version_wanted;
    bool exit_wanted;
    bool shuts_down;
  };
  // A ticked new-version box turns its message off only with button 1. A ticked exit notice turns
  // its message off even when closed, and any exit-notice result shuts down. Another id changes
  // nothing.
  const Case cases[] = {
      {"new version, ticked, OK", dialog::kIdNewVersion, true, dialog::kButton1, false, true, false},
      {"new version, ticked, closed", dialog::kIdNewVersion, true, dialog::kButtonCancel, true, true, false},
      {"new version, not ticked", dialog::kIdNewVersion, false, dialog::kButton1, true, true, false},
      {"exit notice, ticked, closed", dialog::kIdExitNotice, true, dialog::kButtonCancel, true, false, true},
      {"exit notice, not ticked", dialog::kIdExitNotice, false, dialog::kButton1, true, true, true},
      {"another dialog", 1005, true, dialog::kButton1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own home and store, so flags do not carry over between cases.
    platform::testing::TestHome home;
    SettingsStore settings(std::make_unique<platform::RegistryStore>(home.config() + "/holvane"), MakeNoVault());
    EngineConfig config = Config();
    config.settings = &settings;
    journal_.clear();
    bool shut_down_by_result = false;
    RunWith(
        [&](CGUIBase& engine) {
          DialogResultEvent result;
          result.id = c.id;
          result.has_check_box = true;
          result.checked = c.checked;
          result.button = c.button;
          engine.Send(&result, kAllModules);
          // Checked inside the callback, before RunWith's own shutdown request adds event 2.
          shut_down_by_result = !Events(journal_, ":2").empty();
          EXPECT_EQ(Events(journal_, ":8").size(), 4u) << "delivered to all after the engine's handling";
        },
        std::move(config));
    EXPECT_EQ(settings.IsNewVersionMessageWanted(), c.new_version_wanted);
    EXPECT_EQ(settings.IsExitMessageWanted(), c.exit_wanted);
    EXPECT_EQ(shut_down_by_result, c.shuts_down);
  }
}

TEST_F(EngineTest, LinksInDialogsOpenTheProvidersPages) {
  RunWith([this](CGUIBase& engine) {
    journal_.clear();
    // The first two ids open the download page, the exit notice opens the registration page, and
    // 1005 opens nothing; all four events still reach all four slots, 16 lines in all.
    for (std::int32_t id : {dialog::kIdNewVersion, dialog::kIdVersionNotSupported, dialog::kIdExitNotice, 1005}) {
      LinkActivatedEvent link;
      link.dialog_id = id;
      engine.Send(&link, kAllModules);
    }
    EXPECT_EQ(links_, (std::vector<std::string>{kDownloadPage, kDownloadPage, kRegistrationPage}));
    EXPECT_EQ(Events(journal_, ":6").size(), 16u) << "every link event also reaches all modules";

    links_.clear();
    // 7 characters of prefix plus 1293 gives 1300.
    const std::wstring long_mail = L"MailTo:" + std::wstring(1293, L'a');  // 1300 characters
    EXPECT_FALSE(engine.OpenLink(long_mail));
    EXPECT_TRUE(engine.OpenLink(long_mail.substr(0, 1299)));
    EXPECT_TRUE(engine.OpenLink(L"https://example.org/" + std::wstring(1400, L'b'))) << "the limit is for mail links";
    // The refused link never reaches open_link, so only two targets are recorded.
    EXPECT_EQ(links_.size(), 2u);
  });
}

TEST_F(EngineTest, WarningsAndErrorsAreSimpleDialogRequestsToModuleTwo) {
  std::vector<DialogRequestEvent> requests;
  reaction_ = [&](int slot, Event* event) {
    if (event->type != events::kShowDialog) return;
    EXPECT_EQ(slot, kModuleDialogs);
    requests.push_back(*static_cast<DialogRequestEvent*>(event));
  };
  RunWith([](CGUIBase& engine) {
    // The arguments map to id, owner, text and focus_back, as the checks below show.
    engine.ShowWarning(17, 5, L"careful", 6);
    engine.ShowError(dialog::kIdVersionNotSupported, 7, L"broken", 0);
  });
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].style, dialog::kStyleTransparent);
  EXPECT_EQ(requests[0].kind, dialog::kKindWarning);
  EXPECT_EQ(requests[0].id, 17);
  EXPECT_EQ(requests[0].owner, 5u);
  EXPECT_EQ(requests[0].text, L"careful");
  EXPECT_EQ(requests[0].focus_back, 6u);
  EXPECT_EQ(requests[1].kind, dialog::kKindError);
  EXPECT_EQ(requests[1].id, dialog::kIdVersionNotSupported);
  EXPECT_EQ(requests[1].text, L"broken");
}

// Notes the commands the engine window is sent.
class CommandWatch final : public platform::IMessageFilter {
 public:
  // Returns false, so every message continues on its usual path after being noted.
  bool PreTranslateMessage(platform::Message& message) override {
    if (message.id == platform::kMsgCommand) commands.push_back(message.wparam);
    return false;
  }
  std::vector<std::uintptr_t> commands;
};

TEST_F(EngineTest, HotKeyCollectsTheRoomListAndAsksForShowOrHide) {
  reaction_ = [](int slot, Event* event) {
    if (event->type != events::kCollectRoomList) return;
    EXPECT_EQ(slot, kModuleMain);
    // Each collect event adds one room, so the list having one entry shows it was rebuilt rather
    // than appended to.
    static_cast<CollectRoomListEvent*>(event)->rooms->push_back({L"alice", L"skin:x.png", 42});
  };
  CommandWatch watch;
  RunWith([&](CGUIBase& engine) {
    loop_.AddMessageFilter(&watch);
    // A hot key with another id must lead to no command.
    loop_.SendMessage(engine.GetEngineWindow(), platform::kMsgHotKey, 0x1234);  // another hot key
    loop_.SendMessage(engine.GetEngineWindow(), platform::kMsgHotKey, kHotKeyShowHide);
    ASSERT_EQ(engine.RoomList().size(), 1u) << "the list is made anew for each press";
    EXPECT_EQ(engine.RoomList()[0].nickname, L"alice");
  });
  // The watch stays installed for the rest of the run, so a command that is posted rather than
  // sent is still caught.
  loop_.RemoveMessageFilter(&watch);
  EXPECT_EQ(watch.commands, std::vector<std::uintptr_t>{kCommandShowHideRooms});
}

TEST_F(EngineTest, VersionAndKeysComeFromTheBuildAndTheControlClient) {
  engine_ = std::make_unique<CGUIBase>(loop_, Config());
  int major = -1, minor = -1, build = -1, revision = -1;
  // The outputs start at -1, so any value left untouched would show up.
  engine_->GetVersion(major, minor, build, revision);
  EXPECT_EQ(major, kVersionMajor);
  // kVersionText has major, minor and build, but not the revision.
  EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build), kVersionText);
  std::wstring product, copyright;
  engine_->GetProductInfo(product, copyright);
  EXPECT_EQ(product, L"Holvane");
  EXPECT_FALSE(copyright.empty());

  EXPECT_EQ(engine_->GetStopReasonKey("room_offline"), L"error_stop_reason_room_stopped");
  // The lookup is case-sensitive; an unknown key gives an empty string.
  EXPECT_EQ(engine_->GetStopReasonKey("Room_Offline"), L"");
  EXPECT_EQ(engine_->GetSdkErrorKey(1), L"error_sdk_library_not_initialized");
  EXPECT_EQ(engine_->GetSdkErrorKey(16), L"");
  EXPECT_EQ(engine_->GetOperationErrorKey(22), L"error_op_cs_nickname_already_used");
  EXPECT_EQ(engine_->GetOperationErrorKey(10), L"");

  EXPECT_TRUE(engine_->IsNewVersionMessageWanted());
  settings_.SetNewVersionMessageOff();
  // The answer follows the settings store at the time of the call.
  EXPECT_FALSE(engine_->IsNewVersionMessageWanted());
}

}  // namespace
}  // namespace console::engine::testing
