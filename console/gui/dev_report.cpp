/*
 * Wraps a module so each network record it handles also updates a per-window room record and may
 * print one line. Events go to the wrapped module first, and its answer is returned unchanged.
 * Room states and user lists build the record, and sign-outs and finished sessions reset it. A
 * line is printed only when the computed text differs from the last one printed for that window.
 */
#include "console/gui/dev_report.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "console/core/net_messages.h"

namespace console::gui {
namespace {

class RoomReport final : public Modules::IGUIModule {
 public:
  RoomReport(std::shared_ptr<Modules::IGUIModule> windows, std::function<void(const std::string&)> line)
      : windows_(std::move(windows)), line_(std::move(line)) {}

  int OnEvent(Event* event) override {
    // The windows see the record first; the report follows what they got.
    const int result = windows_->OnEvent(event);
    // Only kFromNet events carry a BaseMsg, so Messages::BaseMsg::Of is reached for no other type.
    if (event->type == events::kFromNet) Follow(*event);
    return result;
  }

 private:
  struct Room {
    std::string nickname;
    bool online = false;
    bool listed = false;
    std::set<std::string> users;
    std::string last;  // the last line told, so that only changes are told
  };

  void Follow(Event& event) {
    namespace net = Messages::FromNet;
    const auto& head = static_cast<const FromNetEvent&>(event);
    const Messages::BaseMsg& record = Messages::BaseMsg::Of(event);
    switch (head.kind) {
      case net::kRoomState: {
        const auto& state = static_cast<const net::RoomState&>(record);
        // operator[] makes the window's record the first time it is seen.
        Room& room = rooms_[head.window];
        room.nickname = state.room.nickname;
        // Any other status only clears online; users and last stay, so coming back online with an
        // unchanged count prints nothing.
        room.online = state.room.status == kOnline;
        break;
      }
      case net::kUserList: {
        const auto& list = static_cast<const net::UserList&>(record);
        Room& room = rooms_[head.window];
        if (list.full) room.users.clear();
        for (const auto& user : list.users) room.users.insert(user.nickname);
        // Upserts go in before removals, so a name in both ends up removed; erasing an unknown
        // name does nothing.
        for (const auto& gone : list.removed) room.users.erase(gone);
        room.listed = true;
        break;
      }
      case net::kOperationResult:
        // Only a sign-out ends what the window shows here.
        if (static_cast<const net::OperationResult&>(record).operation != kSignOut) return;
        [[fallthrough]];
      case net::kFinishSession: {
        Room& room = rooms_[head.window];
        room.online = false;
        room.listed = false;
        room.users.clear();
        // Clearing last lets the next session print its count even if unchanged; the nickname is
        // kept.
        room.last.clear();
        return;
      }
      default:
        return;
    }
    Room& room = rooms_[head.window];
    // Only room states and user lists get this far.
    if (!room.online || !room.listed || room.nickname.empty()) return;
    std::string text = "room " + room.nickname + " signed-in users=" + std::to_string(room.users.size());
    if (text == room.last) return;
    room.last = text;
    line_(text);
  }

  static constexpr std::uint32_t kOnline = 3;
  static constexpr std::int32_t kSignOut = 1;

  std::shared_ptr<Modules::IGUIModule> windows_;
  std::function<void(const std::string&)> line_;
  std::map<platform::WindowHandle, Room> rooms_;
};

}  // namespace

std::shared_ptr<Modules::IGUIModule> WithRoomReport(std::shared_ptr<Modules::IGUIModule> windows,
                                                     std::function<void(const std::string&)> line) {
  // A null module is returned as it is, not wrapped.
  if (!windows) return windows;
  return std::make_shared<RoomReport>(std::move(windows), std::move(line));
}

}  // namespace console::gui
