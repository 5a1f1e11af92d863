#include "console/engine/gui_base.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "console/engine/details/engine_pimpl.h"
#include "console/engine/product_info.h"
#include "console/engine/text_rules.h"
#include "console/engine/thread_switch.h"
#include "control/result_codes.h"
#include "platform/crash_handler.h"
#include "platform/open_link.h"
#include "platform/paths.h"
#include "skin/parser/skin_parser.h"
#include "skin/skin_archive_source.h"
#include "skin/utf8.h"

namespace console::engine {
namespace {

constexpr std::size_t kMaxMailLink = 1299;

std::wstring Widen(std::string_view text) { return skin::Utf8ToWide(text); }

bool StartsWithMailto(std::wstring_view target) {
  constexpr std::wstring_view kMailto = L"mailto:";
  if (target.size() < kMailto.size()) return false;
  for (std::size_t i = 0; i < kMailto.size(); ++i) {
    wchar_t c = target[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    if (c != kMailto[i]) return false;
  }
  return true;
}

std::shared_ptr<IEngine::Pimpl> MakePimpl(platform::MessageLoop& loop, const EngineConfig& config) {
  auto log = config.log;
  return std::make_shared<IEngine::Pimpl>(loop, [log](std::string_view line) {
    if (log) {
      log(line);
    } else {
      std::fprintf(stderr, "holvane: %.*s\n", static_cast<int>(line.size()), line.data());
    }
  });
}

// Runs a settings write on the task thread: the store and the autostart
// entry flush to disk, which the GUI thread must not wait for.
class SettingsTask final : public ISelfDestroyerGUIEngine {
 public:
  explicit SettingsTask(std::function<void()> work) : work_(std::move(work)) {}
  void SelfDestroy() override {
    work_();
    delete this;
  }

 private:
  std::function<void()> work_;
};

}  // namespace

CGUIBase::CGUIBase(platform::MessageLoop& loop, EngineConfig config)
    : IEngineEx(MakePimpl(loop, config)), loop_(loop), config_(std::move(config)) {
  if (config_.executable_folder.empty()) config_.executable_folder = platform::ExecutableFolder();
  if (config_.app_data_folder.empty()) config_.app_data_folder = platform::AppDataFolder();
  if (!config_.open_link) config_.open_link = platform::OpenLinkWithDesktop;
  if (!config_.make_image_engine) {
    config_.make_image_engine = [] { return std::make_shared<skin::CImageEngine>(skin::MakeSkinArchiveSource()); };
  }
  if (!config_.make_skin_parser) {
    config_.make_skin_parser = [](skin::IImageEngine& images) { return std::make_shared<skin::CloudParser>(images); };
  }
  pimpl_->thread_switch_message = platform::RegisterMessageName(kThreadSwitchMessageName);
  loop_running_message_ = platform::RegisterMessageName("holvane.engine.loop_running");
  show_all_message_ = platform::RegisterMessageName("holvane.engine.show_all");
  // The skin exists for the engine's whole life, so GetText works before
  // and after a run as well.
  pimpl_->images = config_.make_image_engine();
  pimpl_->parser = config_.make_skin_parser(*pimpl_->images);
}

CGUIBase::~CGUIBase() {
  for (auto& module : pimpl_->modules) module.reset();
  // Controls that are gone no longer hold tools.
  pimpl_->tooltip.reset();
  pimpl_->tasks.Stop();
}

void CGUIBase::Log(std::string_view line) const {
  if (config_.log) {
    config_.log(line);
  } else {
    std::fprintf(stderr, "holvane: %.*s\n", static_cast<int>(line.size()), line.data());
  }
}

int CGUIBase::Run() {
  // The settings store tells the owner through the engine's log (the
  // scrambled-password fallback), for the run only: the store may be gone
  // before the engine is.
  struct SettingsLogHook {
    SettingsStore* settings;
    ~SettingsLogHook() {
      if (settings != nullptr) settings->SetLog({});
    }
  } const settings_log_hook{config_.settings};
  if (config_.settings != nullptr) config_.settings->SetLog([this](std::string_view line) { Log(line); });
  // 1. The crash handler; a failed installation is ignored.
  bool crash_handler = false;
  if (config_.crash_handler == CrashHandling::kInstall && !config_.app_data_folder.empty()) {
    crash_handler = platform::InstallCrashHandler(config_.app_data_folder + "crash", kVersionText);
  }
  // 2. The message loop is the one handed in; dialogs reach it through
  //    GetMessageLoop().
  // 3. The hidden engine window.
  window_ = loop_.CreateWindow(this);
  if (window_ == 0) {
    Log("the engine window could not be made");
    if (crash_handler) platform::RemoveCrashHandler();
    return kRunNoWindow;
  }
  {
    std::lock_guard guard(request_lock_);
    pimpl_->engine_window.store(window_);
    if (shutdown_requested_) loop_.PostMessage(window_, platform::kMsgQueryEndSession);
  }
  // 4. The shared tooltip window.
  if (config_.make_tooltip) pimpl_->tooltip = config_.make_tooltip(loop_);
  // 5. The background task thread.
  pimpl_->tasks.Start();
  // 6. The modules, in this order.
  for (int slot : {kModuleMain, kModuleSettings, kModuleDialogs, kModuleCore}) {
    pimpl_->modules[static_cast<std::size_t>(slot)] = config_.make_module(slot, *this);
  }
  // 7. The skin. Without it no window can be built: say why and stop.
  const std::wstring exe = Widen(config_.executable_folder);
  if (!pimpl_->parser->Load(exe + L"/Skin", exe + L"/DataLanguagePack")) {
    Log("the skin could not be loaded: " + pimpl_->parser->LoadError());
    TearDown(crash_handler);
    return kRunSkinFailed;
  }
  // 8. Where skin entries go when a file is needed. Without a data folder
  //    nothing can be extracted, and the image engine reports that per file.
  if (!config_.app_data_folder.empty()) {
    pimpl_->images->SetExtractFolder(Widen(config_.app_data_folder) + L"skin/");
  }
  // 9. Controls and the room parameters they edit.
  LoadBindings();
  // 10. The core module starts the control client with the key buffer.
  InitialiseEvent initialise(&KeyBuffer());
  Deliver(&initialise, kModuleCore);
  // 11.
  Event start{events::kStart};
  Deliver(&start, kAllModules);
  // 12.
  ShowTrayAndHotKey();
  // 13.
  if (config_.on_loop_running) loop_.PostMessage(window_, loop_running_message_);
  loop_.Run();
  // 14.
  TearDown(crash_handler);
  return 0;
}

toolkit::CSharedToolTipTS* CGUIBase::GetToolTip() const { return pimpl_->tooltip.get(); }

void CGUIBase::TearDown(bool crash_handler_installed) {
  global_menu_.reset();
  if (hot_key_registered_ && hot_keys_) hot_keys_->Unregister(window_, kHotKeyShowHide);
  hot_key_registered_ = false;
  hot_keys_.reset();
  if (tray_) tray_->Hide();
  tray_.reset();
  {
    std::lock_guard guard(request_lock_);
    pimpl_->engine_window.store(0);
  }
  loop_.DestroyWindow(window_);
  window_ = 0;
  for (auto& module : pimpl_->modules) module.reset();
  // Controls that are gone no longer hold tools.
  pimpl_->tooltip.reset();
  pimpl_->tasks.Stop();
  if (crash_handler_installed) platform::RemoveCrashHandler();
}

void CGUIBase::LoadBindings() {
  const std::vector<std::wstring> items = pimpl_->parser->GetLayout(L"bindingset").TextItems();
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    parameter_of_control_.emplace(items[i], items[i + 1]);
    control_of_parameter_.emplace(items[i + 1], items[i]);
  }
}

void CGUIBase::ShowTrayAndHotKey() {
  if (config_.make_global_menu) global_menu_ = config_.make_global_menu(*this);
  bool no_tray = false;
  if (config_.make_tray_icon) {
    tray_ = config_.make_tray_icon(loop_, window_, kMsgTrayCallback);
    const platform::Icon* icon = nullptr;
    if (skin::CImageTS* image = pimpl_->images->GetImage(pimpl_->parser->GetPicture(L"tray_icon"))) {
      icon = image->GetWholeIcon();
    }
    if (!tray_ || !tray_->IsAvailable()) {
      Log("no tray icon: the desktop session offers no system tray");
      no_tray = true;
    } else {
      std::vector<platform::Icon> sizes;
      for (const std::wstring& reference : config_.tray_icon_sizes) {
        skin::CImageTS* image = pimpl_->images->GetImage(reference);
        if (const platform::Icon* drawn = image != nullptr ? image->GetWholeIcon() : nullptr) sizes.push_back(*drawn);
      }
      if (!sizes.empty()) tray_->SetSizes(std::move(sizes));
      // The tip holds at most 127 characters; a missing caption leaves the
      // product's name.
      std::wstring tip = GetText(L"main_caption");
      if (tip.empty()) tip = kProductName;
      if (tip.size() > 127) tip.resize(127);
      if (icon == nullptr || !tray_->Show(*icon, tip)) Log("no tray icon: it could not be shown");
    }
  }
  if (config_.make_hot_keys) {
    hot_keys_ = config_.make_hot_keys(loop_);
    hot_key_registered_ = hot_keys_ && hot_keys_->Register(window_, kHotKeyShowHide,
                                                           platform::kHotKeyControl | platform::kHotKeyAlt, 'H');
    if (!hot_key_registered_) {
      Log("no global hot key Ctrl+Alt+H: the session offers no key grabs or another program holds it");
    }
  }
  if (no_tray) {
    // Said once per run where the owner sees it: hidden room windows come
    // back only through the hot key, if there is one, or a second start.
    ShowSimpleDialog(dialog::kKindWarning, dialog::kAssignId, 0,
                     GetText(hot_key_registered_ || !config_.make_hot_keys ? L"sd_no_tray" : L"sd_no_tray_no_hot_key"),
                     0);
  }
}

void CGUIBase::RequestShutdown() {
  std::lock_guard guard(request_lock_);
  shutdown_requested_ = true;
  const platform::WindowHandle window = pimpl_->engine_window.load();
  if (window != 0) loop_.PostMessage(window, platform::kMsgQueryEndSession);
}

void CGUIBase::RequestShowAll() {
  const platform::WindowHandle window = pimpl_->engine_window.load();
  if (window != 0) loop_.PostMessage(window, show_all_message_);
}

int CGUIBase::Deliver(Event* event, int module) {
  if (module == kAllModules) {
    for (std::size_t slot = 0; slot < pimpl_->modules.size(); ++slot) {
      // The extra reference keeps the module alive through its call.
      if (std::shared_ptr<Modules::IGUIModule> held = pimpl_->modules[slot]) held->OnEvent(event);
    }
    return 0;
  }
  if (module < 0 || module >= kModuleCount) return 0;
  std::shared_ptr<Modules::IGUIModule> held = pimpl_->modules[static_cast<std::size_t>(module)];
  return held ? held->OnEvent(event) : 0;
}

int CGUIBase::Send(Event* event, int module) {
  switch (event->type) {
    case events::kShutDown: {
      // A second shut-down while one runs (the exit notice closing as event
      // 3 destroys it, say) is ignored: the first one finishes the job.
      if (shutting_down_) return 0;
      shutting_down_ = true;
      Event close_everything{events::kCloseEverything};
      Deliver(&close_everything, kAllModules);
      Deliver(event, kAllModules);
      loop_.PostQuit(0);
      return 0;
    }
    case events::kModalLoop:
      OnModalLoop(static_cast<ModalLoopEvent*>(event)->begins != 0);
      return 0;
    case events::kLinkActivated: {
      const auto* link = static_cast<const LinkActivatedEvent*>(event);
      if (link->dialog_id == dialog::kIdNewVersion || link->dialog_id == dialog::kIdVersionNotSupported) {
        OpenUrl(Widen(kDownloadPage));
      } else if (link->dialog_id == dialog::kIdExitNotice) {
        OpenUrl(Widen(kRegistrationPage));
      }
      break;
    }
    case events::kDialogResult:
      OnDialogResult(*static_cast<const DialogResultEvent*>(event));
      break;
    default:
      break;
  }
  return Deliver(event, module);
}

void CGUIBase::OnDialogResult(const DialogResultEvent& result) {
  if (result.id == dialog::kIdNewVersion) {
    if (result.checked && result.button == dialog::kButton1) config_.settings->SetNewVersionMessageOff();
  } else if (result.id == dialog::kIdExitNotice) {
    if (result.checked) {
      // Stored on the task thread, which finishes its queue before the run ends.
      SettingsStore* settings = config_.settings;
      pimpl_->tasks.Queue(new SettingsTask([settings] { settings->SetExitMessageOff(); }));
    }
    Shutdown();
  }
}

void CGUIBase::OnModalLoop(bool begins) {
  if (begins) {
    if (modal_loops_++ > 0) return;
    // Keyboard messages go to the dialogs' filters even inside a modal loop
    // (a popup menu, say); a message a filter handled goes no further.
    loop_.SetThreadMessageHook([this](platform::Message& message) {
      if (message.id < platform::kMsgKeyFirst || message.id > platform::kMsgKeyLast) return;
      if (!loop_.RunMessageFilters(message)) return;
      message.id = platform::kMsgNull;
      message.wparam = 0;
      message.lparam = 0;
    });
    return;
  }
  if (modal_loops_ == 0) return;  // an end without a begin changes nothing
  if (--modal_loops_ == 0) RemoveMessageHook();
}

void CGUIBase::RemoveMessageHook() {
  if (loop_.HasThreadMessageHook()) loop_.SetThreadMessageHook(nullptr);
  modal_loops_ = 0;
}

platform::WindowHandle CGUIBase::GetEngineWindow() const { return window_; }

std::intptr_t CGUIBase::OnMessage(const platform::Message& message) {
  const platform::MessageId id = message.id;
  if (id == platform::kMsgQueryEndSession) {
    Shutdown();
    return 1;
  }
  if (id == platform::kMsgDestroy) {
    RemoveMessageHook();
    return 0;
  }
  if (id == pimpl_->thread_switch_message && id != 0) {
    HOLVANE_ASSERT_ON_THREAD(pimpl_->gui_thread);
    // The record is released with the message once this returns.
    if (auto record = std::static_pointer_cast<Messages::Message>(message.payload)) {
      Deliver(&record->GetEvent(), kAllModules);
    }
    return 0;
  }
  if (id == platform::kMsgHotKey) {
    OnHotKey(message.wparam);
    return 0;
  }
  if (id == kMsgTrayCallback) {
    OnTrayCallback(message.lparam);
    return 0;
  }
  if (id == platform::kMsgCommand) {
    if (message.wparam >= kFirstGlobalCommand && message.wparam <= kLastGlobalCommand) {
      OnGlobalCommand(message.wparam);
    }
    return 0;
  }
  if (id == loop_running_message_ && config_.on_loop_running) {
    config_.on_loop_running();
    return 0;
  }
  if (id == show_all_message_) {
    ShowAllRooms();
    return 0;
  }
  return 0;
}

void CGUIBase::CollectRoomList() {
  room_list_.clear();
  CollectRoomListEvent collect(&room_list_);
  Send(&collect, kModuleMain);
}

void CGUIBase::OnHotKey(std::uintptr_t id) {
  CollectRoomList();
  if (id == kHotKeyShowHide) loop_.PostMessage(window_, platform::kMsgCommand, kCommandShowHideRooms);
}

void CGUIBase::OnTrayCallback(std::intptr_t mouse) {
  if (mouse == platform::kTrayDoubleClick) {
    if (window_ != 0) ShowAllRooms();
  } else if (mouse == platform::kTrayRightButtonDown) {
    if (!exit_notice_shown_ && !shutting_down_) OpenGlobalMenu();
  }
}

void CGUIBase::OpenGlobalMenu() {
  // One menu at a time: a second click while it is tracked does nothing.
  if (global_menu_ == nullptr || global_menu_open_) return;
  CollectRoomList();
  SortRoomsByNickname(room_list_);
  const std::vector<GlobalMenuItem> items =
      GlobalMenuItems(room_list_, IsRunOnStartup(), [this](std::wstring_view key) { return GetText(key); },
                      pimpl_->parser->GetPicture(L"menu_exit"));
  global_menu_open_ = true;
  global_menu_->TrackGlobalMenu(items, window_);
  global_menu_open_ = false;
  if (window_ != 0) loop_.PostMessage(window_, platform::kMsgNull);
}

void CGUIBase::OnGlobalCommand(std::uintptr_t id) {
  if (id == kCommandShowHideRooms) {
    ShowOrHideRooms();
  } else if (id == kCommandNewRoomWindow) {
    Event create{events::kNewRoomWindow};
    Send(&create, kModuleMain);
  } else if (id == kCommandRunOnStartup) {
    ToggleRunOnStartup();
  } else if (id == kCommandExit) {
    Exit();
  } else if (id >= kCommandFirstRoom && id <= kCommandLastRoom) {
    // The index refers to the list as the menu showed it, sorted.
    const std::size_t index = id - kCommandFirstRoom;
    if (index < room_list_.size() && global_menu_) global_menu_->ShowNormally(room_list_[index].window);
  }
}

void CGUIBase::ShowOrHideRooms() {
  // Collected again: a room window's menu posts the command without the
  // hot key's collection, and removed windows must not count.
  CollectRoomList();
  const bool any_hidden = std::any_of(room_list_.begin(), room_list_.end(), [this](const RoomListEntry& room) {
    return global_menu_ == nullptr || !global_menu_->IsShown(room.window);
  });
  if (any_hidden) {
    ShowAllRooms();
  } else {
    Event hide_all{events::kHideAllRooms};
    Send(&hide_all, kAllModules);
  }
}

void CGUIBase::ShowAllRooms() {
  Event show_all{events::kShowAllRooms};
  Send(&show_all, kAllModules);
  if (global_menu_ == nullptr) return;
  // A room window shows itself but stays minimised: restore those here, so
  // that "show" always puts every room window on the screen.
  CollectRoomList();
  for (const RoomListEntry& room : room_list_) {
    if (!global_menu_->IsShown(room.window)) global_menu_->ShowNormally(room.window);
  }
}


bool CGUIBase::IsRunOnStartup() const {
  return run_on_startup_ ? *run_on_startup_ : config_.settings->IsRunOnStartup();
}

void CGUIBase::ToggleRunOnStartup() {
  const bool on = !IsRunOnStartup();
  run_on_startup_ = on;
  SettingsStore* settings = config_.settings;
  pimpl_->tasks.Queue(new SettingsTask([settings, on] { settings->SetRunOnStartup(on); }));
}

void CGUIBase::Exit() {
  // The notice is up: the run is already on its way out.
  if (exit_notice_shown_ || shutting_down_) return;
  std::vector<std::wstring> names;
  CollectSignedInRoomsEvent collect(&names);
  Deliver(&collect, kModuleMain);
  if (names.empty() || !config_.settings->IsExitMessageWanted()) {
    Shutdown();
    return;
  }
  exit_notice_shown_ = true;
  DialogRequestEvent notice;
  notice.style = dialog::kStyleOpaque;
  notice.kind = dialog::kKindWarning;
  notice.id = dialog::kIdExitNotice;
  notice.owner = 0;  // the desktop: every room window may be hidden
  notice.text = ExitNoticeText(names, [this](std::wstring_view key) { return GetText(key); });
  notice.check_box = true;
  notice.check_box_text = GetText(L"dont_show_message_again");
  Send(&notice, kModuleDialogs);
}

void CGUIBase::DeleteRoomRecord(std::wstring_view id) { config_.settings->DeleteRoomRecord(id); }
std::array<std::uint8_t, 16>& CGUIBase::KeyBuffer() { return config_.settings->KeyBuffer(); }
const std::array<std::uint8_t, 16>& CGUIBase::KeyBuffer() const { return config_.settings->KeyBuffer(); }

std::wstring CGUIBase::GetStatusImagePath(int state, int a, int b, int c) const {
  const int values[4] = {state & 0xF, a, b, c};
  return FormatNumbers(GetText(L"statuses"), values);
}

bool CGUIBase::OpenUrl(const std::wstring& url) { return config_.open_link(skin::WideToUtf8(url)); }

bool CGUIBase::OpenLink(const std::wstring& target) {
  if (StartsWithMailto(target) && target.size() > kMaxMailLink) return false;
  return config_.open_link(skin::WideToUtf8(target));
}

void CGUIBase::ShowSimpleDialog(std::int32_t kind, std::int32_t dialog_id, platform::WindowHandle owner,
                                const std::wstring& text, platform::WindowHandle focus_back) {
  DialogRequestEvent request;
  request.style = dialog::kStyleTransparent;
  request.kind = kind;
  request.id = dialog_id;
  request.owner = owner;
  request.text = text;
  request.focus_back = focus_back;
  Send(&request, kModuleDialogs);
}

void CGUIBase::ShowWarning(std::int32_t dialog_id, platform::WindowHandle owner, const std::wstring& text,
                           platform::WindowHandle focus_back) {
  ShowSimpleDialog(dialog::kKindWarning, dialog_id, owner, text, focus_back);
}

void CGUIBase::ShowError(std::int32_t dialog_id, platform::WindowHandle owner, const std::wstring& text,
                         platform::WindowHandle focus_back) {
  ShowSimpleDialog(dialog::kKindError, dialog_id, owner, text, focus_back);
}

bool CGUIBase::IsValidEmail(std::wstring_view text) const { return engine::IsValidEmail(text); }

int CGUIBase::GetPasswordStrength(std::wstring_view password, std::wstring_view nickname) const {
  return PasswordStrength(password, nickname);
}

void CGUIBase::Shutdown() {
  Event shut_down{events::kShutDown};
  Send(&shut_down, kAllModules);
}

bool CGUIBase::FindBoundParameter(std::wstring_view control, std::wstring& parameter) const {
  auto it = parameter_of_control_.find(control);
  if (it == parameter_of_control_.end()) return false;
  parameter = it->second;
  return true;
}

std::wstring CGUIBase::FindBoundControl(std::wstring_view parameter) const {
  auto it = control_of_parameter_.find(parameter);
  return it == control_of_parameter_.end() ? std::wstring() : it->second;
}

std::wstring CGUIBase::GetStopReasonKey(std::string_view identifier) const {
  return Widen(control::stop_reason_key(identifier));
}
std::wstring CGUIBase::GetSdkErrorKey(std::int32_t code) const { return Widen(control::sdk_error_key(code)); }
std::wstring CGUIBase::GetOperationErrorKey(std::int32_t code) const {
  return Widen(control::operation_error_key(code));
}

bool CGUIBase::IsNewVersionMessageWanted() { return config_.settings->IsNewVersionMessageWanted(); }

void CGUIBase::GetVersion(int& major, int& minor, int& build, int& revision) const {
  major = kVersionMajor;
  minor = kVersionMinor;
  build = kVersionBuild;
  revision = kVersionRevision;
}

void CGUIBase::GetProductInfo(std::wstring& product_name, std::wstring& copyright) const {
  product_name = kProductName;
  copyright = kLegalCopyright;
}

}  // namespace console::engine
