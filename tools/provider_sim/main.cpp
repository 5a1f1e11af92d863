// holvane_provider_sim: the provider's servers on loopback, for the demo and
// the integration tests. Prints one line per listening server on standard
// output ("central 127.0.0.1:PORT", "room NAME 127.0.0.1:PORT"), logs requests
// on standard error, and exits 0 on SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process_hardening.h"
#include "tools/provider_sim/central_server.h"
#include "tools/provider_sim/certificate.h"
#include "tools/provider_sim/room_server.h"
#include "tools/provider_sim/scenario.h"

namespace {

// Exit status for a command line that cannot be parsed, distinct from EXIT_FAILURE for runtime
// errors.
constexpr int exit_usage = 2;

constexpr const char* usage_text =
    "Usage: holvane_provider_sim [options]\n"
    "Simulates the provider's central server and the scenario's room servers on\n"
    "127.0.0.1.\n"
    "\n"
    "  --scenario FILE               rooms, passwords, refusals, registrations and\n"
    "                                per-room faults (JSON); without it every\n"
    "                                lookup answers \"room does not exist\"\n"
    "  --central-port PORT           central server port (default 2779; 0 picks a\n"
    "                                free port)\n"
    "Faults for every request (a room's own faults in the scenario win):\n"
    "  --close-after-key-exchange N  close the connection instead of replying to\n"
    "                                the first N requests for each name\n"
    "  --never-answer                read requests, never reply\n"
    "  --one-byte-pieces             write everything one byte at a time\n"
    "  --garbage-reply               send the reply without its message marker\n"
    "  --corrupt-record              send a reply whose encrypted record is torn\n"
    "Room servers:\n"
    "  --data-dir DIR                where the room servers' certificate is kept\n"
    "                                (default $XDG_DATA_HOME/holvane-sim or\n"
    "                                ~/.local/share/holvane-sim)\n"
    "  --new-certificate             make a new certificate before starting\n"
    "  --tls1-only                   speak TLS 1.0 only\n"
    "  --churn N                     users joining and leaving per second in rooms\n"
    "                                that set no churn of their own\n"
    "Session faults for every room (a room's own session faults win); STEP is\n"
    "on_connect, after_hello, after_greeting, after_login or after_sign_in:\n"
    "  --room-drop-after-bytes N     close after writing N bytes to the socket\n"
    "  --room-drop-at STEP           close the connection at STEP\n"
    "  --room-stall-at STEP          stop answering at STEP\n"
    "  --room-corrupt-at STEP        damage the next TLS record after STEP\n"
    "  --room-oversize-at STEP       send a frame larger than a client takes at STEP\n"
    "  --room-refuse-login R[:CODE]  answer every login with the disconnect notice\n"
    "                                R (and refusal CODE); a number alone is a\n"
    "                                login answer with that result instead\n"
    "  --help                        show this text\n"
    "  --version                     show the version\n"
    "\n"
    "Standard output gets one line per listening server, central first:\n"
    "  central 127.0.0.1:PORT\n"
    "  room NAME 127.0.0.1:PORT\n";

// Thrown by the parsing helpers; main catches it, prints `what` and exits with exit_usage.
struct usage_error {
  std::string what;
};

// Digits only, at most ten of them: signs, spaces and hex are refused, and stoull can neither
// throw nor overflow. Example: "70000" against a max of 65535 fails with "must be at most 65535";
// "0" is accepted.
std::uint64_t parse_number(std::string_view option, const std::string& text, std::uint64_t max) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw usage_error{std::string(option) + " needs a number"};
  }
  const std::uint64_t v = std::stoull(text);
  if (v > max) throw usage_error{std::string(option) + " must be at most " + std::to_string(max)};
  return v;
}

// Everything the command line sets. Options left out keep these defaults, and a repeated option
// keeps its last value.
struct command_line {
  bool help = false;
  bool version = false;
  std::optional<std::string> scenario_path;
  provider_sim::central_options central;
  std::optional<std::string> data_dir;
  bool new_certificate = false;
  bool tls1_only = false;
  double churn = 0;
  provider_sim::session_faults room_faults;
};

// The step names come from step_from_name; an unknown name becomes a usage error that lists the
// accepted ones.
provider_sim::protocol_step parse_step(std::string_view option, const std::string& text) {
  const auto step = provider_sim::step_from_name(text);
  if (!step) {
    throw usage_error{std::string(option) +
                      " needs one of on_connect, after_hello, after_greeting, after_login, after_sign_in"};
  }
  return *step;
}

// Two forms. All digits means a login answer result from 1 to 255: "5" gives result 5. Anything
// else is REASON[:CODE]: "Bye:7" gives reason "Bye" and code 7, and "Bye" gives the reason alone.
// ":7" fails for lack of a reason, and "Bye:" fails because the code must be a number.
provider_sim::login_refusal parse_refusal(std::string_view option, const std::string& text) {
  provider_sim::login_refusal r;
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    r.result = static_cast<std::uint32_t>(parse_number(option, text, 255));
    if (*r.result == 0) throw usage_error{std::string(option) + ": a login answer result must not be 0"};
    return r;
  }
  const auto colon = text.find(':');
  r.reason = text.substr(0, colon);
  if (r.reason.empty() || r.reason.size() > 255) throw usage_error{std::string(option) + " needs a reason"};
  if (colon != std::string::npos) r.code = static_cast<std::uint32_t>(parse_number(option, text.substr(colon + 1), 0xFFFFFFFF));
  return r;
}

// Reads the arguments left to right. Unknown options and missing values throw usage_error.
command_line parse_command_line(int argc, char** argv) {
  command_line out;
  std::vector<std::string> args(argv + 1, argv + argc);
  // The three reply faults exclude one another: a second one is a usage error, whatever its order.
  auto set_reply = [&](provider_sim::reply_fault fault, std::string_view option) {
    if (out.central.faults.reply) throw usage_error{std::string(option) + ": only one reply fault at a time"};
    out.central.faults.reply = fault;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the next argument by advancing the loop index, so an option's value is never read
    // as an option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw usage_error{a + " needs a value"};
      return args[++i];
    };
    // --version ends parsing at once, so later arguments, even invalid ones, are never looked at.
    if (a == "--version") {
      out.version = true;
      return out;
    }
    // --help does not stop parsing; an invalid later option still ends in a usage error rather
    // than the help text.
    if (a == "--help" || a == "-h") {
      out.help = true;
    } else if (a == "--scenario") {
      out.scenario_path = value();
    } else if (a == "--central-port") {
      out.central.port = static_cast<std::uint16_t>(parse_number(a, value(), 0xFFFF));
    } else if (a == "--close-after-key-exchange") {
      out.central.faults.close_after_key_exchange = static_cast<std::uint32_t>(parse_number(a, value(), 1000000));
    } else if (a == "--never-answer") {
      set_reply(provider_sim::reply_fault::never_answer, a);
    } else if (a == "--one-byte-pieces") {
      out.central.faults.one_byte_pieces = true;
    } else if (a == "--garbage-reply") {
      set_reply(provider_sim::reply_fault::garbage, a);
    } else if (a == "--corrupt-record") {
      set_reply(provider_sim::reply_fault::corrupt_record, a);
    } else if (a == "--data-dir") {
      out.data_dir = value();
      if (out.data_dir->empty()) throw usage_error{"--data-dir needs a folder"};
    } else if (a == "--new-certificate") {
      out.new_certificate = true;
    } else if (a == "--tls1-only") {
      out.tls1_only = true;
    } else if (a == "--churn") {
      // The scenario's churn limit bounds the number; the command line accepts whole numbers only.
      out.churn = static_cast<double>(parse_number(a, value(), static_cast<std::uint64_t>(provider_sim::max_churn_per_second)));
    } else if (a == "--room-drop-after-bytes") {
      out.room_faults.drop_after_bytes = parse_number(a, value(), 0xFFFFFFFF);
    } else if (a == "--room-drop-at") {
      out.room_faults.drop_at = parse_step(a, value());
    } else if (a == "--room-stall-at") {
      out.room_faults.stall_at = parse_step(a, value());
    } else if (a == "--room-corrupt-at") {
      out.room_faults.corrupt_at = parse_step(a, value());
    } else if (a == "--room-oversize-at") {
      out.room_faults.oversize_at = parse_step(a, value());
    } else if (a == "--room-refuse-login") {
      out.room_faults.refuse_login = parse_refusal(a, value());
    } else {
      throw usage_error{"unknown option " + a};
    }
  }
  return out;
}

// Builds the whole line with its newline first, so each log line goes out in a single fputs call.
// Room and central servers receive it as their log sink and call it from their own threads.
void log_line(const std::string& line) {
  const std::string with_newline = line + "\n";
  std::fputs(with_newline.c_str(), stderr);
}

}  // namespace

// Order matters: parse, load the scenario, block the stop signals, start the room servers, then
// the central server, then wait for a signal.
int main(int argc, char** argv) {
  // The scenario's room passwords stay out of core files.
  platform::DisableCoreDumps();
  // Help and version are handled only after a successful parse, so a bad option wins over --help.
  command_line options;
  try {
    options = parse_command_line(argc, argv);
  } catch (const usage_error& e) {
    std::cerr << "holvane_provider_sim: " << e.what << "\n(--help lists the options)\n";
    return exit_usage;
  }
  if (options.help) {
    std::cout << usage_text;
    return 0;
  }
  if (options.version) {
    std::cout << "holvane_provider_sim " << HOLVANE_VERSION << "\n";
    return 0;
  }

  // Writes to a reader that went away must not kill the simulator.
  std::signal(SIGPIPE, SIG_IGN);

  provider_sim::scenario rooms;
  if (!options.scenario_path) {
    // Without a scenario there are no room servers, so no certificate is needed and only the
    // central server runs.
    log_line("no scenario: every lookup is answered \"room does not exist\", every registration accepted");
  } else {
    try {
      rooms = provider_sim::load_scenario(*options.scenario_path);
    } catch (const provider_sim::scenario_error& e) {
      std::cerr << e.what() << "\n";
      return EXIT_FAILURE;
    }
  }

  // Block the stop signals before any thread exists, so only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Threads started later inherit this mask, so SIGINT and SIGTERM stay pending until the sigwait
  // below takes them.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Room servers first: lookups answer with their ports.
  std::string error;
  std::vector<std::unique_ptr<provider_sim::room_server>> room_servers;
  if (!rooms.room_servers.empty()) {
    provider_sim::certificate_files certificate;
    // An explicit --data-dir wins. An empty default makes ensure_certificate fail with its hint
    // about XDG_DATA_HOME and HOME.
    const std::string data_dir = options.data_dir.value_or(provider_sim::default_data_dir());
    if (!provider_sim::ensure_certificate(data_dir, options.new_certificate, certificate, error)) {
      std::cerr << "holvane_provider_sim: certificate: " << error << "\n";
      return EXIT_FAILURE;
    }
    log_line(std::string(certificate.created ? "made" : "using") + " the room server certificate " +
             certificate.cert_path + ", SHA-256 " + provider_sim::certificate_fingerprint(certificate.cert_path));
    // At most two contexts, built lazily and shared: index 0 for rooms that allow the library's
    // default versions, index 1 for TLS 1.0 only.
    std::shared_ptr<SSL_CTX> contexts[2];
    for (const auto& [name, entry] : rooms.room_servers) {
      // The command-line switch forces TLS 1.0 for every room; otherwise each room's scenario
      // entry decides.
      const bool tls1_only = options.tls1_only || entry.tls1_only;
      std::shared_ptr<SSL_CTX>& context = contexts[tls1_only ? 1 : 0];
      if (!context) context = provider_sim::make_server_context(certificate, tls1_only, error);
      if (!context) {
        std::cerr << "holvane_provider_sim: room server " << name << ": " << error << "\n";
        return EXIT_FAILURE;
      }
      provider_sim::room_server_options server_options;
      server_options.name = name;
      server_options.port = entry.port;
      server_options.tls = context;
      server_options.churn = options.churn;
      server_options.faults = options.room_faults;
      // Each room server gets its own copy of the scenario, taken before the central server
      // receives the moved one.
      auto server = std::make_unique<provider_sim::room_server>(rooms, std::move(server_options), log_line);
      if (!server->start(error)) {
        std::cerr << "holvane_provider_sim: room server " << name << ": " << error << "\n";
        return EXIT_FAILURE;
      }
      // Records the port actually bound, which differs from the scenario's when that was 0, so the
      // central server's lookups answer with the real port.
      rooms.set_room_server_port(name, server->port());
      room_servers.push_back(std::move(server));
    }
  } else if (options.new_certificate || options.tls1_only || options.data_dir) {
    log_line("the scenario has no room servers: the room server options have nothing to act on");
  }

  // The names are copied before `rooms` is moved into the central server. Both loops walk
  // rooms.room_servers in the same order, so room_names[i] belongs to room_servers[i].
  std::vector<std::string> room_names;
  for (const auto& [name, entry] : rooms.room_servers) room_names.push_back(name);
  provider_sim::central_server central(std::move(rooms), options.central, log_line);
  if (!central.start(error)) {
    std::cerr << "holvane_provider_sim: central server: " << error << "\n";
    return EXIT_FAILURE;
  }
  // Printed only after every server listens, central first, so a reader of standard output can
  // connect as soon as it sees the lines.
  std::cout << "central 127.0.0.1:" << central.port() << "\n";
  for (std::size_t i = 0; i < room_servers.size(); ++i) {
    std::cout << "room " << room_names[i] << " 127.0.0.1:" << room_servers[i]->port() << "\n";
  }
  std::cout << std::flush;

  int signal_number = 0;
  // Repeats until sigwait succeeds, then shuts down whichever stop signal arrived.
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  // The central server stops first, then each room server; the destructors would also stop them.
  central.stop();
  for (auto& server : room_servers) server->stop();
  return 0;
}
