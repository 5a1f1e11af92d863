// holvane_ctl: signs one room in and prints what happens to it, one line per
// event, taking commands from standard input; or registers a new room.
// `holvane_ctl --help` and README.md describe the command line and the commands.
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/pins/certificate_pin_store.h"
#include "control/control_client.h"
#include "net/secret_text.h"
#include "platform/paths.h"
#include "platform/process_hardening.h"
#include "platform/registry_store.h"
#include "tools/holvane_ctl/command_line.h"
#include "tools/holvane_ctl/event_printer.h"
#include "tools/holvane_ctl/input_lines.h"
#include "tools/holvane_ctl/registration.h"
#include "tools/holvane_ctl/room_session.h"

namespace {

using namespace holvane_ctl;

// From the terminal with echo off; nothing when there is no terminal.
std::optional<std::string> ask_password(input_lines& input, const char* prompt) {
  // The prompt goes to standard error, so standard output carries only events.
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  std::cerr << prompt << std::flush;
  termios saved{};
  tcgetattr(STDIN_FILENO, &saved);
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  // The password is read through the same input_lines that later reads the commands, so bytes
  // buffered past its newline stay there for them; -1 means there is no wake descriptor.
  auto password = input.next(-1);
  // Echo is restored whether or not a line was read.
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  std::cerr << "\n";
  return password;
}

// The password never comes from the command line, where other users of the
// machine could read it.
std::optional<std::string> read_password(input_lines& input, bool confirm, std::string& problem) {
  // A password from the environment is taken as it is, also for register: the confirmation is
  // asked only at the terminal.
  if (char* env = std::getenv("HOLVANE_PASSWORD")) {
    // Out of the environment once read: /proc/<pid>/environ shows the
    // original bytes, so they are overwritten before the entry goes.
    std::string password(env);
    for (char* c = env; *c != '\0'; ++c) *c = '\0';
    unsetenv("HOLVANE_PASSWORD");
    return password;
  }
  auto password = ask_password(input, "password: ");
  if (!password) {
    problem = "no password: set HOLVANE_PASSWORD or run from a terminal";
    return std::nullopt;
  }
  if (confirm) {
    auto again = ask_password(input, "again: ");
    // Comparing the optionals makes a missing second answer count as a mismatch; both copies are
    // wiped before the problem is reported.
    const bool same = again == password;
    if (again) net::wipe_text(*again);
    if (!same) {
      net::wipe_text(*password);
      problem = "the two passwords differ";
      return std::nullopt;
    }
  }
  return password;
}

// The marker file beside the executable selects the alternative central server.
std::optional<control::central_host> central_from_marker(std::string& error) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return control::read_alternative_central((exe.parent_path() / control::alternative_central_file).string(), &error);
}

// Pins are stored with lowercase hex and handed to the control client in uppercase. For example,
// ab12 becomes AB12 with upper set, and AB12 becomes ab12 without it.
std::string case_of(std::string hex, bool upper) {
  for (char& c : hex) {
    if (upper && c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return hex;
}

int sign_in(event_printer& out, const options& opt, const std::string& password, control::ctrl_config config,
            input_lines& input) {
  // The console's pins: what one of them trusted or refused, the other knows.
  const std::string settings_folder = platform::SettingsFolder();
  std::unique_ptr<platform::RegistryStore> store;
  std::unique_ptr<console::CertificatePinStore> pins;
  certificate_policy certificates;
  certificates.accept_new = opt.accept_new_certificate;
  // Without a settings folder no pins are loaded and certificates.save is never set, so accepted
  // certificates are not remembered.
  if (!settings_folder.empty()) {
    store = std::make_unique<platform::RegistryStore>(settings_folder);
    pins = std::make_unique<console::CertificatePinStore>(*store);
    for (const auto& [address, fingerprint] : pins->All()) config.certificate_pins[address] = case_of(fingerprint, true);
    for (const auto& [room, fingerprint] : pins->AllRooms()) config.room_certificates[room] = case_of(fingerprint, true);
    config.pins_unconfirmed = pins->MayHaveLostPins();
    // The lambda captures pins by reference; pins is declared before session and so outlives it.
    certificates.save = [&pins](const std::string& address, const std::string& room, const std::string& fingerprint) {
      pins->Save(address, case_of(fingerprint, false));
      pins->SaveRoom(room, case_of(fingerprint, false));
    };
  }
  room_session session(out, opt.room, std::move(certificates));
  // ctrl_stop follows on every path once ctrl_start has been called, even when the start failed.
  if (control::ctrl_start(nullptr, session.callbacks(), config) != 0) {
    out.print("error", {{"text", json_text("the control client did not start")}});
    control::ctrl_stop();
    return k_exit_failed;
  }
  if (!session.sign_in(password)) {
    control::ctrl_stop();
    return k_exit_failed;
  }
  const int status = session.run(input);
  control::ctrl_stop();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // --version counts only as the sole argument; anywhere else the parser takes it as an unknown
  // command.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "holvane_ctl " << HOLVANE_VERSION << "\n";
    return k_exit_ok;
  }
  // Before any password is read.
  platform::DisableCoreDumps();
  const auto parsed = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    std::cerr << "holvane_ctl: " << *problem << "\n" << usage_text;
    return k_exit_usage;
  }
  const options& opt = std::get<options>(parsed);
  if (opt.what == action::help) {
    std::cout << help_text;
    return k_exit_ok;
  }

  event_printer out(std::cout, opt.json);
  input_lines input(STDIN_FILENO);
  std::string problem;
  // Only register asks for the password twice.
  auto password = read_password(input, opt.what == action::register_room, problem);
  if (!password) {
    out.print("error", {{"text", json_text(problem)}});
    return k_exit_usage;
  }
  // The length is checked after reading, because the password never comes from the command line;
  // the password is wiped before the error is printed.
  if (password->size() > control::k_max_password_bytes) {
    net::wipe_text(*password);
    out.print("error", {{"text", json_text("the password is longer than a sign-in can carry (at most " +
                                           std::to_string(control::k_max_password_bytes) + " bytes)")}});
    return k_exit_usage;
  }

  control::ctrl_config config;
  // --central replaces the marker file entirely; any error while reading the marker ends the
  // program with the usage status.
  if (opt.central) {
    config.central_override = opt.central;
  } else {
    std::string error;
    config.central_override = central_from_marker(error);
    if (!error.empty()) {
      out.print("error", {{"text", json_text(error)}});
      return k_exit_usage;
    }
  }
  const int status = opt.what == action::register_room ? register_room(out, opt, *password, config)
                                                        : sign_in(out, opt, *password, config, input);
  // The password is wiped after either action returns, whatever its status.
  net::wipe_text(*password);
  return status;
}
