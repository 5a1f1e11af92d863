// The control client against flooding peers, each flood for a fixed time
// (30 s by default), the client alone in its process so that its peak
// resident memory (VmHWM) is its own:
//  - central: a central server that answers a lookup with endless small
//    messages; the lookup's deadline (10 s here) must still end it on time;
//  - statistics: a room server that sends statistics updates without pause;
//  - users: a room server whose user-list updates add new users without end;
//  - nicknames: the same with 2 KiB nicknames;
//  - rooms: a room server whose room-list changes add new rooms without end;
//  - bignick: one room-list change whose room nickname is 19 MiB long;
//  - stall: a room server that accepts and never answers the handshake;
//  - silent: a room server that reads the login and never answers it;
//  - password: no flood; counts the copies of a distinctive password in
//    this process's memory while signed in and after the session ended.
// The hostile servers run in a child process and write with blocking sends,
// so a client that stops reading holds them up. Usage:
//   holvane_control_flood_bench [central|statistics|users|nicknames|rooms|bignick|stall|silent|password|all]
//                               [seconds] [max room users]
// (the last lowers the client's user bound, to see the users flood stopped
// within the run)
// Run from a Release build without sanitizers.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "control/central_protocol.h"
#include "control/control_client.h"
#include "control/room_records.h"
#include "net/frame_reassembler.h"
#include "net/secret_text.h"
#include "net/tests/support/tls_test_peer.h"
#include "support/room_server.h"
#include "tools/provider_sim/central_server.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::int64_t k_lookup_deadline_ms = 10000;

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  }
  return -1;
}

// --- Hostile servers (child process) ---

[[noreturn]] void serve_central_flood(int report_fd) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::_Exit(1);
  }
  const std::uint16_t port = ntohs(address.sin_port);
  (void)!::write(report_fd, &port, sizeof port);
  // Small messages of a type the client ignores, written in 64 KiB batches.
  std::string batch;
  const std::uint8_t payload[1] = {0};
  for (std::uint16_t seq = 0; batch.size() < 65536; ++seq) {
    const auto m = control::central::encode_message(9, seq, payload);
    batch.append(reinterpret_cast<const char*>(m.data()), m.size());
  }
  for (;;) {
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    while (::send(fd, batch.data(), batch.size(), MSG_NOSIGNAL) > 0) {
    }
    ::close(fd);
  }
}

// Distinctive enough that no other bytes of the process match it; not
// written out whole here, so that the program's own image holds no copy.
std::string audit_password() { return std::string("Qx7-copy") + "-hunter-Zz"; }

[[noreturn]] void serve_room_flood(int report_fd, const std::string& kind) {
  net::testing::temp_folder folder;
  const auto cert = net::testing::make_self_signed_certificate(folder.path(), "room",
                                                               net::testing::certificate_age::current);
  auto script = std::make_shared<ctrl_test::room_script>();
  if (kind == "password") script->password = audit_password();
  ctrl_test::room_server server(cert.cert_path, cert.key_path);
  const auto standard = ctrl_test::standard_room(script);
  if (kind == "stall") server.set_accept_mode(ctrl_test::room_server::accept_mode::silent);
  server.set_handler([standard, kind](ctrl_test::room_server::connection& c, const net::control_packet& p) {
    if (kind == "silent" && p.command == control::room_command::login) return;
    standard(c, p);
  });
  provider_sim::scenario scenario;
  provider_sim::room_entry entry;
  entry.password = script->password;
  entry.outcome.host = "127.0.0.1";
  entry.outcome.port = server.port();
  scenario.rooms["demo"] = entry;
  provider_sim::central_options options;
  options.port = 0;
  provider_sim::central_server central(scenario, options, [](const std::string&) {});
  std::string error;
  if (!central.start(error)) std::_Exit(1);
  const std::uint16_t port = central.port();
  (void)!::write(report_fd, &port, sizeof port);
  if (kind == "stall" || kind == "silent" || kind == "password") {
    for (;;) ::pause();
  }
  server.wait_packets([](const auto& packets) {
    for (const auto& p : packets) {
      if (p.command == control::room_command::login) return true;
    }
    return false;
  }, std::chrono::hours(1));
  // Frames made ahead and written in large batches; room_server blocks
  // while the client does not read.
  std::string frames;
  if (kind == "rooms" || kind == "bignick") {
    // New rooms, 100 a packet... or one with a 19 MiB nickname.
    std::uint64_t n = 0;
    for (;;) {
      frames.clear();
      for (int k = 0; k < (kind == "bignick" ? 1 : 100); ++k) {
        control::room_info info;
        info.nickname = kind == "bignick" ? std::string(19u << 20, 'n') : "room" + std::to_string(n++);
        info.status_text = "flooding";
        net::control_packet p(control::room_command::room_list_change);
        p.add_field(net::make_field_u8(1, control::room_list_change::added));
        p.add_field(net::make_field_bytes(3, control::write_room_info(info)));
        p.add_field(net::make_field_bytes(4, control::write_statistics({1, 1})));
        p.add_field(net::make_field_bytes(5, control::write_profile({"p", "q", "r", "s", 1, "t"})));
        frames += net::frame_body(p.serialize());
      }
      server.send_frames(frames);
      if (kind == "bignick") {
        for (;;) ::pause();
      }
    }
  }
  if (kind == "statistics") {
    for (std::uint32_t k = 0; k < 2000; ++k) {
      net::control_packet p(control::room_command::statistics);
      p.add_field(net::make_field_text(1, "demo"));
      p.add_field(net::make_field_bytes(2, control::write_statistics({k, 1})));
      frames += net::frame_body(p.serialize());
    }
    for (;;) server.send_frames(frames);
  }
  // Every user new: 100 per packet, 10 packets per write. The packet is
  // made once; each copy writes a new number into its names.
  constexpr std::uint32_t k_per_packet = 100;
  const std::size_t nickname_length = kind == "nicknames" ? 2048 : 10;
  net::control_packet p(control::room_command::users_changed);
  p.add_field(net::make_field_text(1, "demo"));
  p.add_field(net::make_field_u32(2, k_per_packet));
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < k_per_packet; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "u%09u", i);
    std::string nickname(name);
    nickname.resize(nickname_length, 'x');
    names.emplace_back(name);
    p.add_field(net::make_field_bytes(static_cast<std::int32_t>(3 + i),
                                      control::write_user_entry({nickname, 1, 0, 0, 0, 0, 0})));
  }
  p.add_field(net::make_field_u32(static_cast<std::int32_t>(3 + k_per_packet), 0));
  std::string frame = net::frame_body(p.serialize());
  std::vector<std::size_t> offsets;
  for (const auto& name : names) offsets.push_back(frame.find(name) + 1);
  std::uint64_t n = 0;
  for (;;) {
    frames.clear();
    for (int k = 0; k < 10; ++k) {
      for (const std::size_t at : offsets) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%09llu", static_cast<unsigned long long>(n++ % 1000000000));
        frame.replace(at, 9, digits);
      }
      frames += frame;
    }
    server.send_frames(frames);
  }
}

// --- The client (this process) ---

// The places in this process's readable memory that hold the text whose
// bytes, each XORed with `mask`, are `masked`: the search itself holds no
// copy, and its read buffer is wiped after every chunk.
std::size_t count_copies(const std::string& masked, char mask) {
  static std::vector<char> buffer(1 << 20);
  std::size_t found = 0;
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) return 0;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long long start = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &start, &end, perms) != 3 || perms[0] != 'r') continue;
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    for (unsigned long long at = start; at + masked.size() <= end;) {
      const std::size_t want = static_cast<std::size_t>(std::min<unsigned long long>(buffer.size(), end - at));
      const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
      if (got < static_cast<ssize_t>(masked.size())) break;
      const auto n = static_cast<std::size_t>(got);
      for (std::size_t i = 0; i + masked.size() <= n; ++i) {
        std::size_t k = 0;
        while (k < masked.size() && static_cast<char>(buffer[i + k] ^ mask) == masked[k]) ++k;
        if (k == masked.size()) ++found;
      }
      std::memset(buffer.data(), 0, n);
      // The next chunk starts early enough to see a copy across the boundary.
      at += n - (masked.size() - 1);
    }
  }
  ::close(mem);
  return found;
}

struct session_end {
  std::mutex mutex;
  std::condition_variable changed;
  bool logged_in = false;
  std::optional<std::pair<clock_type::time_point, std::string>> ended;
};

void run_flood(const std::string& kind, int seconds, std::size_t max_room_users) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return;
  const pid_t server = ::fork();
  if (server == 0) {
    ::close(pipe_fds[0]);
    if (kind == "central") serve_central_flood(pipe_fds[1]);
    serve_room_flood(pipe_fds[1], kind);
  }
  ::close(pipe_fds[1]);
  std::uint16_t port = 0;
  if (server < 0 || ::read(pipe_fds[0], &port, sizeof port) != sizeof port) {
    std::fprintf(stderr, "%s: the server did not start\n", kind.c_str());
    return;
  }
  ::close(pipe_fds[0]);

  session_end end;
  control::ctrl_callbacks callbacks;
  callbacks.session_event = [&end](std::uint32_t, std::int32_t event, const std::string& text) {
    {
      std::lock_guard lock(end.mutex);
      if (event == control::k_session_logged_in) end.logged_in = true;
      const bool ended = event == control::k_session_finished || event == control::k_session_failed;
      if (ended && !end.ended) end.ended.emplace(clock_type::now(), text);
    }
    end.changed.notify_all();
  };
  control::ctrl_config config;
  config.installation = {1, 2, 3, 4};
  config.central_override = control::central_host{"127.0.0.1", port};
  config.timing.central_request_timeout_ms = k_lookup_deadline_ms;
  if (max_room_users != 0) config.max_room_users = max_room_users;
  if (control::ctrl_start(nullptr, callbacks, config) != 0) {
    std::fprintf(stderr, "%s: ctrl_start failed\n", kind.c_str());
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    return;
  }
  const auto start = clock_type::now();
  const std::uint32_t csid = control::ctrl_take_session_id();
  if (kind == "password") {
    constexpr char mask = 0x5A;
    std::string plain = audit_password();
    std::string masked = plain;
    for (char& c : masked) c = static_cast<char>(c ^ mask);
    control::ctrl_open_remote_session("demo", csid, plain.c_str());
    net::wipe_text(plain);  // the caller's own copy: the façade copied what it keeps
    {
      std::unique_lock lock(end.mutex);
      end.changed.wait_until(lock, start + std::chrono::seconds(seconds),
                             [&] { return end.logged_in || end.ended.has_value(); });
    }
    const std::size_t signed_in = count_copies(masked, mask);
    control::ctrl_close_session(csid);
    {
      std::unique_lock lock(end.mutex);
      end.changed.wait_until(lock, start + std::chrono::seconds(seconds), [&] { return end.ended.has_value(); });
    }
    const std::size_t ended = count_copies(masked, mask);
    control::ctrl_stop();
    const std::size_t stopped = count_copies(masked, mask);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    std::printf("password   copies in memory: %zu signed in (the session keeps one until the login answer), %zu after the session ended, "
                "%zu after ctrl_stop%s\n",
                signed_in, ended, stopped, end.logged_in ? "" : " (never signed in!)");
    std::fflush(stdout);
    return;
  }
  control::ctrl_open_remote_session("demo", csid, "secret");

  if (kind == "statistics") {
    // A statistics view of the room: every update reaches a snapshot as well.
    {
      std::unique_lock lock(end.mutex);
      end.changed.wait_until(lock, start + std::chrono::seconds(seconds), [&] { return end.logged_in; });
    }
    control::ctrl_snapshot* view = nullptr;
    control::ctrl_create_snapshot("demo", csid, 1, 0, &view);
  }
  std::optional<std::pair<clock_type::time_point, std::string>> ended;
  {
    std::unique_lock lock(end.mutex);
    end.changed.wait_until(lock, start + std::chrono::seconds(seconds), [&] { return end.ended.has_value(); });
    ended = end.ended;
  }
  // The flood is over for the client once its session ended; the rest of
  // the time shows whether it keeps what it took in.
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
  const long peak = status_kib("VmHWM");
  const long now = status_kib("VmRSS");
  control::ctrl_stop();

  std::string deadline = "-";
  if (ended) {
    char text[160];
    std::snprintf(text, sizeof text, "session ended after %.2f s: %s",
                  std::chrono::duration<double>(ended->first - start).count(), ended->second.c_str());
    deadline = text;
  } else {
    deadline = "session still open after " + std::to_string(seconds) + " s";
  }
  std::printf("%-10s %3d s  peak RSS %7.1f MiB  RSS at end %7.1f MiB  %s\n", kind.c_str(), seconds,
              static_cast<double>(peak) / 1024.0, static_cast<double>(now) / 1024.0, deadline.c_str());
  if (kind == "central") {
    std::printf("           (lookup deadline %lld ms)\n", static_cast<long long>(k_lookup_deadline_ms));
  } else if (kind == "users") {
    std::printf("           (user bound %zu)\n", max_room_users != 0 ? max_room_users : config.max_room_users);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string which = argc > 1 ? argv[1] : "all";
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
  const std::size_t max_room_users = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 0;
  std::vector<std::string> kinds;
  if (which == "all") {
    kinds = {"central", "statistics", "users", "nicknames", "rooms", "bignick", "stall", "silent", "password"};
  } else {
    kinds = {which};
  }
  for (const auto& kind : kinds) {
    // Each flood in a fresh process: VmHWM is a process's peak.
    const pid_t child = ::fork();
    if (child == 0) {
      // The login deadline is 30 s: those two runs must outlast it.
      const bool waits = kind == "stall" || kind == "silent";
      run_flood(kind, waits ? std::max(seconds, 40) : seconds, max_room_users);
      std::_Exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("%-10s client process ended abnormally (status %d)\n", kind.c_str(), status);
    }
  }
  return 0;
}
