// holvane_provider_sim: the provider's servers on loopback, for the demo and
// the integration tests. Prints one "central 127.0.0.1:PORT" line per
// listening server on standard output, logs requests on standard error, and
// exits 0 on SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/provider_sim/central_server.h"
#include "tools/provider_sim/scenario.h"

namespace {

constexpr int exit_usage = 2;

constexpr const char* usage_text =
    "Usage: holvane_provider_sim [options]\n"
    "Simulates the provider's central server on 127.0.0.1.\n"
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
    "  --help                        show this text\n"
    "\n"
    "Standard output gets one line per listening server: central 127.0.0.1:PORT\n";

struct usage_error {
  std::string what;
};

std::uint64_t parse_number(std::string_view option, const std::string& text, std::uint64_t max) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
    throw usage_error{std::string(option) + " needs a number"};
  }
  const std::uint64_t v = std::stoull(text);
  if (v > max) throw usage_error{std::string(option) + " must be at most " + std::to_string(max)};
  return v;
}

struct command_line {
  bool help = false;
  std::optional<std::string> scenario_path;
  provider_sim::central_options central;
};

command_line parse_command_line(int argc, char** argv) {
  command_line out;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto set_reply = [&](provider_sim::reply_fault fault, std::string_view option) {
    if (out.central.faults.reply) throw usage_error{std::string(option) + ": only one reply fault at a time"};
    out.central.faults.reply = fault;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw usage_error{a + " needs a value"};
      return args[++i];
    };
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
    } else {
      throw usage_error{"unknown option " + a};
    }
  }
  return out;
}

void log_line(const std::string& line) {
  const std::string with_newline = line + "\n";
  std::fputs(with_newline.c_str(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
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

  // Writes to a reader that went away must not kill the simulator.
  std::signal(SIGPIPE, SIG_IGN);

  provider_sim::scenario rooms;
  if (!options.scenario_path) {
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
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  provider_sim::central_server central(std::move(rooms), options.central, log_line);
  std::string error;
  if (!central.start(error)) {
    std::cerr << "holvane_provider_sim: central server: " << error << "\n";
    return EXIT_FAILURE;
  }
  std::cout << "central 127.0.0.1:" << central.port() << std::endl;

  int signal_number = 0;
  while (sigwait(&stop_signals, &signal_number) != 0) {
  }
  central.stop();
  return 0;
}
