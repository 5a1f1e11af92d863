/*
 * Turns holvane_ctl's arguments into an options value, or into one line of text naming the first
 * problem found. The options shared by both commands must come before the command word, and ROOM
 * follows that word. signin takes nothing more. register reads its own options in any order,
 * checks the nickname and the address, and packs the server type, video resolution and news choice
 * into registration_flags.
 */
#include "tools/holvane_ctl/command_line.h"

#include <map>

#include "control/control_client.h"

namespace holvane_ctl {

// Printed after any command-line error; its lines repeat the start of help_text, so a change to
// the syntax has to be made in both texts.
const char* const usage_text =
    "usage: holvane_ctl [--central HOST:PORT] [--json] [--accept-new-certificate] signin ROOM\n"
    "       holvane_ctl [--central HOST:PORT] [--json] register ROOM --email ADDRESS\n"
    "                   [--type general|deaf|audio|adult] [--video classic|recommended|super]\n"
    "                   [--location ALIAS] [--news]\n"
    "       holvane_ctl --help | --version\n";

const char* const help_text =
    "usage: holvane_ctl [--central HOST:PORT] [--json] [--accept-new-certificate] signin ROOM\n"
    "       holvane_ctl [--central HOST:PORT] [--json] register ROOM --email ADDRESS\n"
    "                   [--type general|deaf|audio|adult] [--video classic|recommended|super]\n"
    "                   [--location ALIAS] [--news]\n"
    "       holvane_ctl --help | --version\n"
    "\n"
    "The password comes from HOLVANE_PASSWORD or, without it, from the terminal (not\n"
    "echoed); never from the command line. Without --central the server is the one named\n"
    "by local_cs.dat beside the executable, else the provider's.\n"
    "\n"
    "Room server certificates are pinned by address and by room in the console's settings\n"
    "store, shared with the console. A certificate that differs from its pin is refused\n"
    "(ssl_certificate_changed), and so is every new one after the store was found damaged\n"
    "(\"unconfirmed\"); --accept-new-certificate trusts it for this run and stores it.\n"
    "\n"
    "signin: signs ROOM in, prints one line per event and reads commands, one per line.\n"
    "Words are split at blanks; \"...\" (with \\\" and \\\\) or '...' keep blanks.\n"
    "  users                          the user list\n"
    "  kick NICK                      kick a user\n"
    "  status TEXT...                 set the room's custom status\n"
    "  reset-statistics | clear-adult | signout\n"
    "  config [NAME...]               configuration parameters (all known ones without NAME)\n"
    "  set-config NAME VALUE [NAME VALUE...]\n"
    "  operators                      the operator list\n"
    "  set-operator NICK LEVEL [NICK LEVEL...]   LEVEL 1-4 or friend, operator, operator+, owner\n"
    "  remove-operator NICK...\n"
    "  profile                        the public profile\n"
    "  set-profile ITEM VALUE [ITEM VALUE...]    ITEM 1-6 or text, email, homepage, location,\n"
    "                                 comments, flags\n"
    "  change-password CURRENT NEW\n"
    "  change-email CURRENT_PASSWORD NEW_ADDRESS\n"
    "  help | quit\n"
    "\n"
    "register: registers ROOM with the central server without signing in.\n"
    "\n"
    "Exit status: 0 after quit or the end of input, 1 when the sign-in or the registration\n"
    "fails, 2 for a bad command line, 3 when the server ended the session.\n";

namespace {

// Registration flags: the profile's flags byte plus the feature-news bit.
constexpr std::uint32_t k_flags_base = 0x80;
// k_flag_news is ORed in only with --news; with no --type and no --video the flags come to 0x80 |
// 0x00 | 0x40 = 0xC0.
constexpr std::uint32_t k_flag_news = 0x10;

const std::map<std::string, std::uint32_t>& server_types() {
  // Each value is ORed into registration_flags as it stands, so general adds no bit.
  static const std::map<std::string, std::uint32_t> table = {
      {"general", 0x00}, {"deaf", 0x04}, {"audio", 0x08}, {"adult", 0x01}};
  return table;
}

const std::map<std::string, std::uint32_t>& video_resolutions() {
  // recommended (0x40) is the default, chosen before register's options are read.
  static const std::map<std::string, std::uint32_t> table = {
      {"classic", 0x20}, {"recommended", 0x40}, {"super", 0x60}};
  return table;
}

// Nicknames: 1 to 39 characters from 33 to 127, as the registration form takes them.
bool plausible_nickname(const std::string& room) {
  if (room.empty() || room.size() > 39) return false;
  for (unsigned char c : room) {
    // Bytes are read unsigned, so every byte from 0x80 up is refused, along with blanks and
    // control characters.
    if (c < 33 || c > 127) return false;
  }
  return true;
}

}  // namespace

std::variant<options, std::string> parse_command_line(const std::vector<std::string>& args) {
  options opt;
  std::size_t i = 0;
  // Moves i onto the argument after the current one and returns it, so the loop's own ++i then
  // steps past the value; at the last argument it yields nothing and leaves i alone.
  const auto value = [&]() -> std::optional<std::string> {
    if (i + 1 >= args.size()) return std::nullopt;
    return args[++i];
  };
  // Options before the command.
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Help wins over everything after it: the rest of the line is not checked.
    if (a == "--help" || a == "-h") {
      opt.what = action::help;
      return opt;
    }
    if (a == "--json") {
      opt.json = true;
    } else if (a == "--accept-new-certificate") {
      opt.accept_new_certificate = true;
    } else if (a == "--central") {
      const auto text = value();
      if (!text) return "--central needs HOST:PORT";
      opt.central = control::parse_central_host(*text);
      if (!opt.central) return "--central: not HOST:PORT: " + *text;
    } else {
      // The first word that is not a shared option ends this loop, so a shared option placed after
      // the command is later reported as unexpected or unknown.
      break;
    }
  }
  if (i >= args.size()) return "no command: signin or register";
  const std::string command = args[i++];
  // Not echoed: a mistyped password may stand there.
  if (command != "signin" && command != "register") return "unknown command: not signin or register";
  if (i >= args.size()) return command + " needs ROOM";
  opt.room = args[i++];
  if (opt.room.size() > control::k_max_room_name_bytes) {
    return "ROOM is longer than a sign-in can carry (at most " + std::to_string(control::k_max_room_name_bytes) +
           " bytes)";
  }
  if (command == "signin") {
    opt.what = action::sign_in;
    if (i < args.size()) return "unexpected argument: " + args[i];
    return opt;
  }

  opt.what = action::register_room;
  // The shared loop accepted this flag, so register refuses it only here, before the nickname is
  // checked.
  if (opt.accept_new_certificate) return "--accept-new-certificate belongs to signin";
  if (!plausible_nickname(opt.room)) return "ROOM must be 1 to 39 characters from '!' to DEL, no blanks";
  std::uint32_t type = 0;
  std::uint32_t video = video_resolutions().at("recommended");
  bool news = false;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--news") {
      news = true;
      continue;
    }
    // A repeated option is not an error: the last --email, --location, --type or --video wins.
    if (a != "--email" && a != "--type" && a != "--video" && a != "--location") return "unknown option: " + a;
    const auto text = value();
    if (!text) return a + " needs a value";
    if (a == "--email") {
      opt.email = *text;
    } else if (a == "--location") {
      opt.location = *text;
    } else {
      // The found value goes into type or video; the conditional below picks that variable as an
      // lvalue.
      const auto& table = a == "--type" ? server_types() : video_resolutions();
      const auto it = table.find(*text);
      if (it == table.end()) return a + ": unknown value " + *text;
      (a == "--type" ? type : video) = it->second;
    }
  }
  const std::size_t at = opt.email.find('@');
  // The address needs a '@' with at least one byte on each side and at most 79 bytes. Without
  // --email it is empty and fails here, so --email is required. For example, a@b passes, while @b
  // and a@ fail.
  if (at == std::string::npos || at == 0 || at + 1 == opt.email.size() || opt.email.size() > 79) {
    return "register needs --email ADDRESS (name@domain, at most 79 characters)";
  }
  // For example, --type deaf --video super --news gives 0x80 | 0x04 | 0x60 | 0x10 = 0xF4.
  opt.registration_flags = k_flags_base | type | video | (news ? k_flag_news : 0);
  return opt;
}

}  // namespace holvane_ctl
