// holvane_ctl: signs one room in and prints what happens to it, one line per
// event; takes commands from standard input, one per line.
//
//   holvane_ctl [--central HOST:PORT] [--json] signin ROOM
//
// The password comes from HOLVANE_PASSWORD or, without it, from the
// terminal (not echoed) — never from the command line.
// Commands: kick NICK, status TEXT, reset-statistics, clear-adult, signout,
// users, quit. Exit status: 0 after quit (or end of input), 1 when the
// sign-in fails, 2 for a bad command line.
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "control/control_client.h"
#include "tools/holvane_ctl/event_printer.h"

namespace {

using holvane_ctl::event_printer;
using holvane_ctl::json_text;
using namespace std::chrono_literals;

struct options {
  std::optional<control::central_host> central;
  bool json = false;
  std::string room;
};

int usage() {
  std::cerr << "usage: holvane_ctl [--central HOST:PORT] [--json] signin ROOM\n"
               "       (password from HOLVANE_PASSWORD or the terminal)\n";
  return 2;
}

std::optional<std::string> read_password() {
  if (const char* env = std::getenv("HOLVANE_PASSWORD")) return std::string(env);
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  std::cerr << "password: " << std::flush;
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::string password;
  std::getline(std::cin, password);
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cerr << "\n";
  return password;
}

// The marker file beside the executable selects the alternative central server.
std::optional<control::central_host> central_from_marker(std::string& error) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return control::read_alternative_central((exe.parent_path() / control::alternative_central_file).string(), &error);
}

// What the callbacks share with the command loop.
struct session_state {
  std::mutex mutex;
  std::condition_variable changed;
  bool signed_in = false;
  bool ended = false;
  std::string end_reason;
  control::ctrl_snapshot* users = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--central" && i + 1 < argc) {
      opt.central = control::parse_central_host(argv[++i]);
      if (!opt.central) return usage();
    } else if (a == "--json") {
      opt.json = true;
    } else if (a == "signin" && i + 1 < argc) {
      opt.room = argv[++i];
    } else {
      return usage();
    }
  }
  if (opt.room.empty()) return usage();

  event_printer out(std::cout, opt.json);
  const auto password = read_password();
  if (!password) {
    out.print("error", {{"text", json_text("no password: set HOLVANE_PASSWORD or run from a terminal")}});
    return 2;
  }

  control::ctrl_config config;
  if (opt.central) {
    config.central_override = opt.central;
  } else {
    std::string error;
    config.central_override = central_from_marker(error);
    if (!error.empty()) {
      out.print("error", {{"text", json_text(error)}});
      return 2;
    }
  }

  session_state state;
  const std::string room = opt.room;
  std::uint32_t csid = 0;
  control::ctrl_callbacks callbacks;
  auto update = [&](const std::function<void()>& change) {
    {
      std::lock_guard lock(state.mutex);
      change();
    }
    state.changed.notify_all();
  };
  callbacks.certificate = [&](std::uint32_t, control::certificate_event event, const std::string& address,
                              const std::string& fingerprint) {
    out.print("certificate", {{"state", json_text(event == control::certificate_event::pinned ? "pinned" : "changed")},
                              {"address", json_text(address)},
                              {"fingerprint", json_text(fingerprint)}});
  };
  callbacks.session_event = [&](std::uint32_t, std::int32_t event, const std::string& text) {
    if (event == 1) {
      out.print("signed_in", {{"room", json_text(room)}});
      return;
    }
    const std::string key(control::stop_reason_key(text));
    out.print(event == 2 ? "finished" : "error", {{"session_event", event_printer::number(event)},
                                                  {"reason", json_text(text)},
                                                  {"key", json_text(key)}});
    update([&] {
      state.ended = true;
      state.end_reason = text;
    });
  };
  callbacks.operation_result = [&](std::int32_t kind, std::uint32_t, const std::string& text, std::int32_t result) {
    out.print("operation", {{"kind", event_printer::number(kind)},
                            {"text", json_text(text)},
                            {"result", event_printer::number(result)},
                            {"key", json_text(std::string(control::operation_error_key(result)))}});
    if (kind != 0) return;
    if (result != 0) {
      update([&] { state.ended = true; });
      return;
    }
    // Signed in: watch the room, its statistics and its users.
    control::ctrl_snapshot* snapshot = nullptr;
    for (std::int32_t k : {control::k_snapshot_roomlist, control::k_snapshot_statistics}) {
      if (control::ctrl_create_snapshot(room.c_str(), csid, k, control::k_snapshot_flag_notify, &snapshot) == 0) {
        control::ctrl_refresh_snapshot(snapshot);
      }
    }
    if (control::ctrl_create_snapshot(room.c_str(), csid, control::k_snapshot_userlist,
                                      control::k_snapshot_flag_notify, &snapshot) == 0) {
      control::ctrl_refresh_snapshot(snapshot);
      update([&] {
        state.users = snapshot;
        state.signed_in = true;
      });
    }
  };
  callbacks.snapshot_event = [&](control::ctrl_snapshot* snapshot, std::int32_t event, const void* argument) {
    const std::int32_t kind = control::ctrl_snapshot_kind(snapshot);
    if (kind == control::k_snapshot_userlist && event == 1) {
      std::vector<control::user_entry> users;
      control::ctrl_get_user_list(snapshot, users);
      out.print("users", {{"full", "true"}, {"users", event_printer::users(users)}});
    } else if (kind == control::k_snapshot_userlist && event == 2 && argument) {
      const auto& change = *static_cast<const control::userlist_change*>(argument);
      out.print("users", {{"full", "false"},
                          {"cleared", change.cleared ? "true" : "false"},
                          {"users", event_printer::users(change.upserted)},
                          {"removed", event_printer::names(change.removed)}});
    } else if (kind == control::k_snapshot_statistics && event == 2 && argument) {
      const auto& stats = *static_cast<const control::room_statistics*>(argument);
      out.print("statistics", {{"visits", event_printer::number(static_cast<std::int64_t>(stats.visits))}});
    } else if (kind == control::k_snapshot_roomlist && event == 2 && argument) {
      const auto& change = *static_cast<const control::roomlist_change*>(argument);
      out.print("room_state", {{"room", json_text(change.info.nickname)},
                               {"present", change.present ? "true" : "false"},
                               {"status", event_printer::number(change.info.status)},
                               {"users", event_printer::number(change.info.count)},
                               {"status_text", json_text(change.info.status_text)}});
    }
  };

  if (control::ctrl_start(nullptr, callbacks, config) != 0) {
    out.print("error", {{"text", json_text("the control client did not start")}});
    control::ctrl_stop();
    return 1;
  }
  csid = control::ctrl_take_session_id();
  const std::int32_t opened = control::ctrl_open_remote_session(room.c_str(), csid, password->c_str());
  if (opened != 0) {
    out.print("error", {{"result", event_printer::number(opened)},
                        {"key", json_text(std::string(control::sdk_error_key(opened)))}});
    control::ctrl_stop();
    return 1;
  }
  {
    std::unique_lock lock(state.mutex);
    state.changed.wait_for(lock, 90s, [&] { return state.signed_in || state.ended; });
    if (!state.signed_in) {
      lock.unlock();
      control::ctrl_stop();
      return 1;
    }
  }

  // Commands until quit or the end of input.
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words >> std::ws, rest);
    std::int32_t result = 0;
    if (command.empty()) {
      continue;
    } else if (command == "quit") {
      break;
    } else if (command == "kick") {
      result = control::ctrl_kick_users(rest.c_str(), room.c_str(), csid, 0);
    } else if (command == "status") {
      result = control::ctrl_set_custom_status(csid, room.c_str(), rest.c_str());
    } else if (command == "reset-statistics" || command == "signout") {
      control::room_request_payload payload;
      result = control::ctrl_room_request(
          room.c_str(), payload,
          command == "signout" ? control::k_request_sign_out : control::k_request_reset_statistics, csid);
    } else if (command == "clear-adult") {
      result = control::ctrl_clear_adult_flag(csid, room.c_str());
    } else if (command == "users") {
      std::vector<control::user_entry> users;
      control::ctrl_snapshot* snapshot = nullptr;
      {
        std::lock_guard lock(state.mutex);
        snapshot = state.users;
      }
      result = snapshot ? control::ctrl_get_user_list(snapshot, users) : control::ctrl_result::failed;
      if (result == 0) out.print("users", {{"full", "true"}, {"users", event_printer::users(users)}});
    } else {
      out.print("error", {{"text", json_text("unknown command: " + command)}});
      continue;
    }
    if (result != 0) {
      out.print("error", {{"command", json_text(command)},
                          {"result", event_printer::number(result)},
                          {"key", json_text(std::string(control::sdk_error_key(result)))}});
    }
    std::lock_guard lock(state.mutex);
    if (state.ended) break;
  }
  control::ctrl_close_session(csid);
  control::ctrl_stop();
  return 0;
}
