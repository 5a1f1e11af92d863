#pragma once
// CCoreModule: module 0, the bridge between the windows and the room control
// client. It starts the client at events::kInitialise and stops it at
// events::kShutDown, answers the windows' room operations
// (events::kRoomOperation, console/core/room_operation.h) with
// façade calls, and turns every client callback into a Messages::FromNet
// record (console/core/net_messages.h) posted across the thread switch.
//
// Threads: OnEvent runs on the GUI thread; the four callback handlers run on
// the client's work thread. Both sides share the session and registration
// tables under one lock, which is held only for the table operation itself,
// never across a façade call or a post.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "console/core/room_operation.h"
#include "console/engine/engine.h"
#include "console/engine/gui_module.h"
#include "control/control_client.h"
#include "net/thread_checker.h"

struct CoreOptions {
  // Where local_cs.dat is looked for; empty: the running executable's folder.
  std::string executable_folder;
  // Applied to the client's start-up settings last (tests shorten timings).
  std::function<void(control::ctrl_config&)> adjust_config;
};

class CCoreModule final : public Modules::IGUIModule {
 public:
  explicit CCoreModule(IEngineEx& engine, CoreOptions options = {});
  // Stops the client if events::kShutDown never came (a run that ended early), so no
  // callback can reach a destroyed module.
  ~CCoreModule() override;
  CCoreModule(const CCoreModule&) = delete;
  CCoreModule& operator=(const CCoreModule&) = delete;

  int OnEvent(Event* event) override;

  // Any thread; for tests.
  std::size_t SessionCount() const;
  std::size_t RegistrationCount() const;

 private:
  static constexpr std::size_t kSlots = 6;
  struct Entry {
    std::uint32_t csid = 0;
    std::string room;
    platform::WindowHandle window = 0;
    std::array<control::ctrl_snapshot*, kSlots> slots{};
  };
  struct Registration {
    platform::WindowHandle window = 0;
    std::string nickname;
    std::string password;
  };

  // GUI thread.
  void Initialise(std::array<std::uint8_t, 16>* key_buffer);
  void ShutDown();
  void RoomOperation(RoomOperationEvent& op);
  void SessionOperation(RoomOperationEvent& op, const Entry& entry);

  // Work thread.
  void OnSessionEvent(std::uint32_t csid, std::int32_t event, const std::string& text);
  void OnOperationResult(std::int32_t kind, std::uint32_t csid, const std::string& text, std::int32_t result);
  void OnSnapshotEvent(control::ctrl_snapshot* snapshot, std::int32_t event, const void* argument);
  void OnCertificate(const control::certificate_report& report);

  // Either thread. Creates and refreshes a snapshot of kind `kind` for the
  // session and keeps it in the entry's slot; a snapshot that cannot be
  // refreshed, or whose entry went away meanwhile, is released at once.
  std::int32_t OpenSnapshot(std::uint32_t csid, const std::string& room, std::int32_t kind, std::int32_t flags,
                            control::ctrl_snapshot** opened = nullptr);
  // Either thread. Closes a session already taken out of the table.
  static void CloseEntry(const Entry& entry);
  // Either thread; under the lock only.
  std::optional<Entry> TakeByCsid(std::uint32_t csid);
  std::optional<Entry> TakeByWindow(platform::WindowHandle window);
  std::optional<Entry> FindByCsid(std::uint32_t csid) const;
  std::optional<Entry> FindByWindow(platform::WindowHandle window) const;
  void Post(std::shared_ptr<Messages::Message> record) const;

  IEngineEx& engine_;
  CoreOptions options_;
  bool started_ = false;      // GUI thread: our ctrl_start succeeded
  bool start_called_ = false;  // GUI thread: ctrl_stop is ours to call

  // The labels "GUI thread" and "Work thread" above, checked in debug builds.
  net::thread_checker gui_thread_;
  net::thread_checker work_thread_;

  mutable std::mutex lock_;
  std::map<std::uint32_t, Entry> sessions_;                   // by csid; under lock_
  std::map<platform::WindowHandle, std::uint32_t> by_window_;  // under lock_
  std::map<std::string, Registration> registrations_;         // by nickname; under lock_
};
