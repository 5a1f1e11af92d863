/*
 * Bridges the room windows on the GUI thread and the process-wide control library, whose callbacks
 * run on its work thread. Initialise starts the library with callbacks bound to this module, and
 * ShutDown closes every session and stops the library. Room operations from the GUI register, sign
 * in, sign off and drive a session's snapshots. Sessions are kept by session id and by window in
 * two maps guarded by lock_, together with per-session snapshot slots and pending registrations.
 * The work-thread handlers look entries up under the same lock, close finished sessions and post
 * messages back to the GUI through the engine.
 */
#include "console/core/core_module.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "console/core/net_messages.h"
#include "platform/paths.h"

namespace {

using namespace Messages::FromNet;

// The library keeps fingerprints in upper case, the settings store in lower case.
std::string CaseOf(std::string text, bool upper) {
  // Each byte is cast to unsigned char before toupper/tolower, as those functions need for values
  // above 127. Only single bytes change, under the current C locale.
  for (char& c : text) c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                                  : std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Packs 16 bytes into four words, least significant byte first. Bytes 01 02 03 04 give word 0 =
// 0x04030201. Initialise unpacks the library's words back the same way.
std::array<std::uint32_t, 4> WordsOf(const std::array<std::uint8_t, 16>& buffer) {
  std::array<std::uint32_t, 4> words{};
  for (std::size_t i = 0; i < 4; ++i) {
    for (std::size_t b = 0; b < 4; ++b) words[i] |= static_cast<std::uint32_t>(buffer[i * 4 + b]) << (8 * b);
  }
  return words;
}

}  // namespace

CCoreModule::CCoreModule(IEngineEx& engine, CoreOptions options) : engine_(engine), options_(std::move(options)) {}

CCoreModule::~CCoreModule() {
  // Only when the start counted as this module's own; a library that was already running is left
  // alone.
  if (start_called_) ShutDown();
}

// GUI thread.
int CCoreModule::OnEvent(Event* event) {
  HOLVANE_ASSERT_ON_THREAD(gui_thread_);
  // A null event is ignored. Every path returns 0.
  if (event == nullptr) return 0;
  switch (event->type) {
    case events::kInitialise:
      Initialise(static_cast<InitialiseEvent*>(event)->key_buffer);
      break;
    case events::kShutDown:
      ShutDown();
      break;
    case events::kRoomOperation:
      RoomOperation(*static_cast<RoomOperationEvent*>(event));
      break;
    default:
      break;
  }
  return 0;
}

// GUI thread.
void CCoreModule::Initialise(std::array<std::uint8_t, 16>* key_buffer) {
  HOLVANE_ASSERT_ON_THREAD(gui_thread_);
  // A repeated Initialise after a counted start does nothing. ShutDown clears the flag, so a later
  // Initialise starts again.
  if (start_called_) return;
  control::ctrl_callbacks callbacks;
  // The callbacks capture this, so the library has to be stopped before the module goes away. The
  // destructor does so through ShutDown when the start counted.
  callbacks.session_event = [this](std::uint32_t csid, std::int32_t event, const std::string& text) {
    OnSessionEvent(csid, event, text);
  };
  callbacks.operation_result = [this](std::int32_t kind, std::uint32_t csid, const std::string& text,
                                      std::int32_t result) { OnOperationResult(kind, csid, text, result); };
  callbacks.snapshot_event = [this](control::ctrl_snapshot* snapshot, std::int32_t event, const void* argument) {
    OnSnapshotEvent(snapshot, event, argument);
  };
  callbacks.certificate = [this](const control::certificate_report& report) { OnCertificate(report); };

  control::ctrl_config config;
  // The marker file beside the executable selects the alternative central
  // server; any status but "not there" (or an error) counts.
  const std::string folder =
      options_.executable_folder.empty() ? platform::ExecutableFolder() : options_.executable_folder;
  const std::filesystem::path marker = std::filesystem::path(folder) / control::alternative_central_file;
  std::error_code error;
  config.local_endpoint = std::filesystem::exists(marker, error) && !error;
  config.local_endpoint_file = marker.string();
  int major = 0, minor = 0, build = 0, revision = 0;
  engine_.GetVersion(major, minor, build, revision);
  config.version = {static_cast<std::uint32_t>(major), static_cast<std::uint32_t>(minor),
                    static_cast<std::uint32_t>(build)};
  // Without a buffer, the config's installation words keep their default.
  if (key_buffer != nullptr) config.installation = WordsOf(*key_buffer);
  for (const auto& [address, fingerprint] : engine_.GetSettings().CertificatePins()) {
    // The library always receives fingerprints in upper case, whatever case the store holds.
    config.certificate_pins[address] = CaseOf(fingerprint, true);
  }
  for (const auto& [room, fingerprint] : engine_.GetSettings().RoomCertificates()) {
    config.room_certificates[room] = CaseOf(fingerprint, true);
  }
  config.pins_unconfirmed = engine_.GetSettings().CertificatePinsMayBeLost();
  // The hook sees the finished config last, so it can override anything set above.
  if (options_.adjust_config) options_.adjust_config(config);

  std::array<std::uint32_t, 4> installation{};
  const std::int32_t result = control::ctrl_start(&installation, callbacks, config);
  // Already started: someone else runs the process-wide client; its stop is not ours.
  start_called_ = result != control::start_result::already_started;
  // Any result other than already_started sets start_called_, a failure included, so ShutDown will
  // still call ctrl_stop. started_ is true only on started and gates every library call in
  // RoomOperation.
  started_ = result == control::start_result::started;
  if (started_ && key_buffer != nullptr) {
    // The words in use, least significant byte first: they also key the
    // saved-password scrambling.
    for (std::size_t i = 0; i < 4; ++i) {
      for (std::size_t b = 0; b < 4; ++b) (*key_buffer)[i * 4 + b] = static_cast<std::uint8_t>(installation[i] >> (8 * b));
    }
  }
}

// GUI thread.
void CCoreModule::ShutDown() {
  HOLVANE_ASSERT_ON_THREAD(gui_thread_);
  // Takes one entry at a time under the lock and closes it outside, since CloseEntry calls into
  // the library. The loop ends when the map is empty.
  for (;;) {
    std::optional<Entry> entry;
    {
      std::lock_guard guard(lock_);
      if (sessions_.empty()) break;
      entry = sessions_.begin()->second;
      by_window_.erase(entry->window);
      sessions_.erase(sessions_.begin());
    }
    CloseEntry(*entry);
  }
  {
    std::lock_guard guard(lock_);
    // Pending registrations are dropped without posting any answer.
    registrations_.clear();
  }
  if (start_called_) control::ctrl_stop({});
  start_called_ = false;
  started_ = false;
  // The client's work thread has ended; a new start brings a new one.
  work_thread_.unbind();
}

// GUI thread.
void CCoreModule::RoomOperation(RoomOperationEvent& op) {
  HOLVANE_ASSERT_ON_THREAD(gui_thread_);
  // Sets op.result to not_initialized when the library did not start. Each case that needs the
  // library checks this first.
  const auto needs_library = [&] {
    if (started_) return true;
    op.result = control::ctrl_result::not_initialized;
    return false;
  };
  switch (op.command) {
    case room_op::kRegister: {
      if (!needs_library()) return;
      {
        std::lock_guard guard(lock_);
        if (registrations_.count(op.room) != 0) {
          op.result = room_op::kBusy;
          return;
        }
        // Entered before the request goes out: the answer may come first.
        registrations_[op.room] = Registration{op.window, op.room, op.password};
      }
      control::room_request_payload payload;
      payload.registration = {op.password, op.email, std::string(), std::string(), op.location};
      payload.registration_number = op.registration_flags;
      // The request runs outside the lock. A non-zero result removes the pending entry made above
      // again.
      op.result = control::ctrl_room_request(op.room.c_str(), payload, control::k_request_register, 0);
      if (op.result != 0) {
        std::lock_guard guard(lock_);
        registrations_.erase(op.room);
      }
      return;
    }
    case room_op::kCancelRegistration: {
      std::lock_guard guard(lock_);
      // Needs no library. Only the pending entry goes, and a later registration answer then finds
      // nothing and posts nothing.
      registrations_.erase(op.room);
      return;
    }
    case room_op::kSignIn: {
      if (!needs_library()) return;
      // One session per window, and per room: a second window signing in
      // the same room would end the first one's session on the server.
      const auto busy = [&] {
        // Busy when this window already has a session, or when any session is for the same room by
        // exact string comparison.
        const bool taken = by_window_.count(op.window) != 0 ||
                           std::any_of(sessions_.begin(), sessions_.end(),
                                       [&](const auto& session) { return session.second.room == op.room; });
        if (taken) op.result = room_op::kBusy;
        return taken;
      };
      {
        std::lock_guard guard(lock_);
        if (busy()) return;
      }
      // Only this thread enters sessions, so the window is still free once
      // the id is taken (outside the lock: it is a façade call).
      const std::uint32_t csid = control::ctrl_take_session_id();
      {
        std::lock_guard guard(lock_);
        // Checked again under the second lock with the same rules.
        if (busy()) return;
        // Entered before the session opens: a quick refusal from the
        // central server must find it.
        sessions_[csid] = Entry{csid, op.room, op.window, {}};
        by_window_[op.window] = csid;
      }
      op.result = control::ctrl_open_remote_session(op.room.c_str(), csid, op.password.c_str());
      if (op.result != 0) {
        std::lock_guard guard(lock_);
        // Only when the entry is still present. A work-thread refusal may already have taken and
        // closed it, together with its window mapping.
        if (sessions_.erase(csid) != 0) by_window_.erase(op.window);
      }
      return;
    }
    case room_op::kCancelSignIn:
    case room_op::kSignOff: {
      std::optional<Entry> entry;
      {
        std::lock_guard guard(lock_);
        // Sign-off and cancel need no started library. With no session for the window nothing
        // happens and op.result is untouched.
        entry = TakeByWindow(op.window);
      }
      if (entry) CloseEntry(*entry);
      return;
    }
    case room_op::kAcceptCertificate: {
      if (!needs_library()) return;
      // The library gets the upper-case fingerprint, and the store gets the lower-case one, saved
      // only when the library accepted it.
      op.result = control::ctrl_accept_certificate(op.certificate_address, CaseOf(op.certificate_fingerprint, true));
      if (op.result == 0) {
        engine_.GetSettings().SaveCertificatePin(op.certificate_address, CaseOf(op.certificate_fingerprint, false));
      }
      return;
    }
    default:
      break;
  }
  // Every other command needs the window's session. With none, op.result stays as the caller set
  // it.
  std::optional<Entry> entry;
  {
    std::lock_guard guard(lock_);
    entry = FindByWindow(op.window);
  }
  if (!entry) return;
  if (!needs_library()) return;
  // The entry is a copy, so SessionOperation reads the slots again under the lock.
  SessionOperation(op, *entry);
}

// GUI thread. The commands that work on a window's session.
void CCoreModule::SessionOperation(RoomOperationEvent& op, const Entry& entry) {
  HOLVANE_ASSERT_ON_THREAD(gui_thread_);
  const char* room = op.room.c_str();
  const std::uint32_t csid = entry.csid;
  // The snapshot of a slot, opened first when `open_flags` is given and the
  // slot is empty. Returns the opening's failure, or 0.
  const auto slot = [&](std::int32_t kind, std::optional<std::int32_t> open_flags,
                        control::ctrl_snapshot*& snapshot) -> std::int32_t {
    {
      std::lock_guard guard(lock_);
      auto it = sessions_.find(csid);
      // A session closed meanwhile reads as an empty slot.
      snapshot = it == sessions_.end() ? nullptr : it->second.slots[static_cast<std::size_t>(kind)];
    }
    if (snapshot != nullptr || !open_flags) return 0;
    const std::int32_t opened = OpenSnapshot(csid, op.room, kind, *open_flags, &snapshot);
    // A sent fetch counts as success here: the snapshot exists, but its data arrives later through
    // OnSnapshotEvent.
    return opened == control::ctrl_result::fetch_sent ? 0 : opened;
  };
  control::ctrl_snapshot* snapshot = nullptr;
  switch (op.command) {
    case room_op::kSignOut:
      op.result = control::ctrl_room_request(room, {}, control::k_request_sign_out, csid);
      break;
    case room_op::kSetStatus:
      control::ctrl_set_custom_status(csid, room, op.text.c_str());
      break;
    case room_op::kResetStatistics:
      control::ctrl_room_request(room, {}, control::k_request_reset_statistics, csid);
      break;
    case room_op::kKick:
      control::ctrl_kick_users(op.text.c_str(), room, csid, op.flag);
      break;
    case room_op::kClearAdultFlag:
      op.result = control::ctrl_clear_adult_flag(csid, room);
      break;
    case room_op::kConfiguration:
      // Reading and writing both need the config snapshot. With op.write set, the items are set
      // and then applied, and a failed set skips the apply.
      if ((op.result = slot(control::k_snapshot_config, control::k_snapshot_flag_notify, snapshot)) != 0) break;
      if (op.write == 0) {
        op.result = control::ctrl_get_config(op.config, snapshot);
      } else {
        op.result = control::ctrl_set_config(snapshot, op.config_items);
        if (op.result == 0) op.result = control::ctrl_apply_snapshot(snapshot);
      }
      break;
    case room_op::kReadProfile:
      if ((op.result = slot(control::k_snapshot_profile, control::k_snapshot_flag_notify, snapshot)) != 0) break;
      op.result = control::ctrl_get_profile(op.profile, snapshot);
      break;
    case room_op::kChangeProfile:
      // Change and apply commands pass no open flags, so they work only on a snapshot an earlier
      // read opened.
      slot(control::k_snapshot_profile, std::nullopt, snapshot);
      // Keys 3 to 6 take the three texts in order and then the number as unsigned decimal text; a
      // number of -1 is written as "4294967295".
      op.result = control::ctrl_set_profile(snapshot, {{3, op.profile_texts[0]},
                                                       {4, op.profile_texts[1]},
                                                       {5, op.profile_texts[2]},
                                                       {6, std::to_string(static_cast<std::uint32_t>(op.number))}});
      if (op.result == 0) op.result = control::ctrl_apply_snapshot(snapshot);
      break;
    case room_op::kChangeCredentials: {
      control::room_request_payload payload;
      payload.texts = op.credentials;
      op.result = control::ctrl_room_request(room, payload, control::k_request_change_password, csid);
      break;
    }
    case room_op::kReadOperators: {
      if ((op.result = slot(control::k_snapshot_oplist, control::k_snapshot_flag_notify, snapshot)) != 0) break;
      std::int32_t count = 0;
      op.result = control::ctrl_get_operator_count(snapshot, count);
      // The operator list is read only when reading the count succeeded.
      if (op.result == 0) op.result = control::ctrl_get_operators(op.operators, snapshot);
      break;
    }
    case room_op::kChangeOperator:
      slot(control::k_snapshot_oplist, std::nullopt, snapshot);
      // A non-zero flag removes the named operator; zero sets it with op.number.
      if (op.flag != 0) {
        op.result = control::ctrl_remove_operators({op.text}, snapshot);
      } else {
        op.result = control::ctrl_set_operators({control::operator_entry{op.text, op.number}}, snapshot);
      }
      break;
    case room_op::kApplyOperators:
      slot(control::k_snapshot_oplist, std::nullopt, snapshot);
      op.result = control::ctrl_apply_snapshot(snapshot);
      break;
    default:
      break;
  }
}

// Either thread.
std::int32_t CCoreModule::OpenSnapshot(std::uint32_t csid, const std::string& room, std::int32_t kind,
                                       std::int32_t flags, control::ctrl_snapshot** opened) {
  control::ctrl_snapshot* snapshot = nullptr;
  // Creation runs outside the lock. A failure is returned as is, and nothing is stored.
  const std::int32_t created = control::ctrl_create_snapshot(room.c_str(), csid, kind, flags, &snapshot);
  if (created != 0) return created;
  bool kept = false;
  {
    std::lock_guard guard(lock_);
    auto it = sessions_.find(csid);
    // Stored only while the session exists and the slot is empty, so a slot never holds two
    // snapshots.
    if (it != sessions_.end() && it->second.slots[static_cast<std::size_t>(kind)] == nullptr) {
      it->second.slots[static_cast<std::size_t>(kind)] = snapshot;
      kept = true;
    }
  }
  if (!kept) {
    // The session was closed (or the slot filled) meanwhile.
    control::ctrl_release_snapshot(snapshot);
    return control::ctrl_result::finished;
  }
  const std::int32_t refreshed = control::ctrl_refresh_snapshot(snapshot);
  // Both 0 (data ready) and fetch_sent keep the snapshot in its slot and hand it to the caller.
  if (refreshed == 0 || refreshed == control::ctrl_result::fetch_sent) {
    if (opened != nullptr) *opened = snapshot;
    return refreshed;
  }
  {
    std::lock_guard guard(lock_);
    auto it = sessions_.find(csid);
    // Any other refresh result takes the snapshot back out of its slot, unless the slot was
    // emptied meanwhile.
    if (it != sessions_.end() && it->second.slots[static_cast<std::size_t>(kind)] == snapshot) {
      it->second.slots[static_cast<std::size_t>(kind)] = nullptr;
    } else {
      // The entry was closed meanwhile and its closing released the snapshot.
      return refreshed;
    }
  }
  control::ctrl_release_snapshot(snapshot);
  return refreshed;
}

// Either thread.
void CCoreModule::CloseEntry(const Entry& entry) {
  // Runs without the lock, on a copy already taken out of the maps. The slots are released after
  // the session closes.
  control::ctrl_close_session(entry.csid);
  for (control::ctrl_snapshot* snapshot : entry.slots) {
    if (snapshot != nullptr) control::ctrl_release_snapshot(snapshot);
  }
}

// Every call in this file holds lock_ around these four helpers; they lock nothing themselves.
std::optional<CCoreModule::Entry> CCoreModule::TakeByCsid(std::uint32_t csid) {
  auto it = sessions_.find(csid);
  if (it == sessions_.end()) return std::nullopt;
  // Copied out before erasing, and both maps are changed together so they stay in step.
  Entry entry = it->second;
  sessions_.erase(it);
  by_window_.erase(entry.window);
  return entry;
}

std::optional<CCoreModule::Entry> CCoreModule::TakeByWindow(platform::WindowHandle window) {
  auto it = by_window_.find(window);
  if (it == by_window_.end()) return std::nullopt;
  return TakeByCsid(it->second);
}

std::optional<CCoreModule::Entry> CCoreModule::FindByCsid(std::uint32_t csid) const {
  auto it = sessions_.find(csid);
  if (it == sessions_.end()) return std::nullopt;
  return it->second;
}

std::optional<CCoreModule::Entry> CCoreModule::FindByWindow(platform::WindowHandle window) const {
  auto it = by_window_.find(window);
  if (it == by_window_.end()) return std::nullopt;
  return FindByCsid(it->second);
}

std::size_t CCoreModule::SessionCount() const {
  std::lock_guard guard(lock_);
  return sessions_.size();
}

std::size_t CCoreModule::RegistrationCount() const {
  std::lock_guard guard(lock_);
  return registrations_.size();
}

// Any thread.
void CCoreModule::Post(std::shared_ptr<Messages::Message> record) const { engine_.PostToGui(std::move(record)); }

// Work thread.
void CCoreModule::OnSessionEvent(std::uint32_t csid, std::int32_t event, const std::string& text) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  // The sign-in itself is learnt from operation kind 0.
  if (event != control::k_session_finished && event != control::k_session_failed &&
      event != control::k_session_refused) {
    return;
  }
  std::optional<Entry> entry;
  {
    std::lock_guard guard(lock_);
    entry = TakeByCsid(csid);
  }
  // A session already taken by ShutDown or a sign-off has no entry, and the event posts nothing.
  if (!entry) return;
  CloseEntry(*entry);
  Post(std::make_shared<FinishSession>(entry->window, event, text));
}

// Work thread.
void CCoreModule::OnOperationResult(std::int32_t kind, std::uint32_t csid, const std::string& text,
                                    std::int32_t result) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  // For every kind but registration this record is always posted, with its window set only when
  // the session is known.
  auto record = std::make_shared<OperationResult>(kind, text, result);
  if (kind == control::operation_kind::registration) {
    std::optional<Registration> registration;
    {
      std::lock_guard guard(lock_);
      // A registration answer is keyed by its text, which has to equal the room name given on
      // kRegister. An answer with no pending entry posts nothing.
      auto it = registrations_.find(text);
      if (it != registrations_.end()) {
        registration = std::move(it->second);
        registrations_.erase(it);
      }
    }
    if (!registration) return;
    record->event().window = registration->window;
    // The message carries the stored nickname and password in place of the library's text.
    record->text = registration->nickname;
    record->second_text = registration->password;
    Post(std::move(record));
    return;
  }
  std::optional<Entry> entry;
  {
    std::lock_guard guard(lock_);
    entry = FindByCsid(csid);
  }
  if (entry) record->event().window = entry->window;
  // The room's own spelling from the server when it gives one.
  const std::string room = entry && text.empty() ? entry->room : text;

  if (kind == control::operation_kind::sign_in && result == control::op_result::cs_kicked && entry) {
    // The central server removed the room: the session ends without a
    // FinishSession.
    Post(std::move(record));
    std::optional<Entry> taken;
    {
      std::lock_guard guard(lock_);
      taken = TakeByCsid(csid);
    }
    if (taken) CloseEntry(*taken);
    return;
  }
  const bool signed_in = kind == control::operation_kind::sign_in && result == control::op_result::success && entry;
  if (signed_in) {
    control::ctrl_snapshot* rooms = nullptr;
    std::vector<control::room_info> list;
    // Opening returns 0 only when the room list is already there. A sent fetch gives non-zero
    // here, and the state then comes through OnSnapshotEvent.
    if (OpenSnapshot(csid, room, control::k_snapshot_roomlist, control::k_snapshot_flag_notify, &rooms) == 0 &&
        control::ctrl_get_room_list(rooms, list) == 0 && !list.empty()) {
      Post(std::make_shared<RoomState>(entry->window, list.front()));
    }
  }
  // Posted after RoomState, so the window gets the room's state before the sign-in result.
  Post(std::move(record));
  if (kind == control::operation_kind::sign_out) {
    // A sign-out result, whatever it says, ends the session without a
    // FinishSession.
    std::optional<Entry> taken;
    {
      std::lock_guard guard(lock_);
      taken = TakeByCsid(csid);
    }
    if (taken) CloseEntry(*taken);
    return;
  }
  // Statistics and users are opened only after a successful sign-in. Each posts at once when its
  // data is ready; otherwise the snapshot handler posts it on fetch.
  if (!signed_in) return;
  control::ctrl_snapshot* statistics = nullptr;
  control::room_statistics values;
  if (OpenSnapshot(csid, room, control::k_snapshot_statistics, control::k_snapshot_flag_notify, &statistics) == 0 &&
      control::ctrl_get_statistics(statistics, values) == 0) {
    Post(std::make_shared<Statistic>(entry->window, values));
  }
  control::ctrl_snapshot* users = nullptr;
  if (OpenSnapshot(csid, room, control::k_snapshot_userlist, control::k_snapshot_flag_notify, &users) == 0) {
    auto list = std::make_shared<UserList>(entry->window);
    list->full = true;
    if (control::ctrl_get_user_list(users, list->users) == 0) Post(std::move(list));
  }
  // 16: the fetch was sent; the list comes through the snapshot handler.
}

// Work thread.
void CCoreModule::OnSnapshotEvent(control::ctrl_snapshot* snapshot, std::int32_t event, const void* argument) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  std::optional<Entry> entry;
  {
    std::lock_guard guard(lock_);
    // Events whose session is no longer in the map are dropped.
    entry = FindByCsid(control::ctrl_snapshot_csid(snapshot));
  }
  if (!entry) return;
  const platform::WindowHandle window = entry->window;
  switch (control::ctrl_snapshot_kind(snapshot)) {
    case control::k_snapshot_roomlist:
      if (event == control::k_snapshot_changed && argument != nullptr) {
        Post(std::make_shared<RoomState>(window, static_cast<const control::roomlist_change*>(argument)->info));
      }
      break;
    case control::k_snapshot_statistics:
      if (event == control::k_snapshot_fetched) {
        control::room_statistics values;
        if (control::ctrl_get_statistics(snapshot, values) == 0) Post(std::make_shared<Statistic>(window, values));
      } else if (event == control::k_snapshot_changed && argument != nullptr) {
        Post(std::make_shared<Statistic>(window, *static_cast<const control::room_statistics*>(argument)));
      }
      break;
    case control::k_snapshot_userlist:
      if (event == control::k_snapshot_fetched) {
        auto list = std::make_shared<UserList>(window);
        list->full = true;
        if (control::ctrl_get_user_list(snapshot, list->users) == 0) Post(std::move(list));
      } else if (event == control::k_snapshot_changed && argument != nullptr) {
        const auto& change = *static_cast<const control::userlist_change*>(argument);
        auto list = std::make_shared<UserList>(window);
        // A cleared room is an empty full list, so the window drops everyone.
        list->full = change.cleared != 0;
        list->users = change.upserted;
        list->removed = change.removed;
        Post(std::move(list));
      }
      break;
    case control::k_snapshot_profile:
      if (event == control::k_snapshot_changed) {
        Post(std::make_shared<SettingsChanged>(window, control::k_snapshot_profile));
      } else if (event == control::k_snapshot_applied && argument != nullptr) {
        Post(std::make_shared<ProfileApplyResult>(window, *static_cast<const control::profile_apply_result*>(argument)));
      }
      break;
    case control::k_snapshot_config:
      if (event == control::k_snapshot_fetched) {
        // A fetched config posts only a notice, without the data.
        Post(std::make_shared<Messages::BaseMsg>(kConfigFilled, window));
      } else if (event == control::k_snapshot_changed) {
        Post(std::make_shared<SettingsChanged>(window, control::k_snapshot_config));
      } else if (event == control::k_snapshot_applied && argument != nullptr) {
        Post(std::make_shared<SettingsApplyResult>(window, *static_cast<const control::config_apply_result*>(argument)));
      }
      break;
    case control::k_snapshot_oplist:
      // A fetch and an apply post the same notice.
      if (event == control::k_snapshot_fetched || event == control::k_snapshot_applied) {
        Post(std::make_shared<Messages::BaseMsg>(kOperatorsChanged, window));
      } else if (event == control::k_snapshot_changed) {
        Post(std::make_shared<SettingsChanged>(window, control::k_snapshot_oplist));
      }
      break;
    default:
      break;
  }
}

// Work thread.
void CCoreModule::OnCertificate(const control::certificate_report& report) {
  HOLVANE_ASSERT_ON_THREAD(work_thread_);
  // A trusted one is kept at once, for the address and the room (the store
  // takes pin calls from any thread); a changed or unconfirmed one waits for
  // the owner's answer (room_op::kAcceptCertificate).
  if (report.event == control::certificate_event::pinned) {
    engine_.GetSettings().SaveCertificatePin(report.address, CaseOf(report.fingerprint, false));
    engine_.GetSettings().SaveRoomCertificate(report.room, CaseOf(report.fingerprint, false));
  }
  std::optional<Entry> entry;
  {
    std::lock_guard guard(lock_);
    entry = FindByCsid(report.csid);
  }
  // Posted even when no session matches, with window 0. The fingerprints go out in the case the
  // library gave them.
  Post(std::make_shared<Certificate>(entry ? entry->window : 0, report.event, report.address, report.fingerprint,
                                     report.known_fingerprint));
}
