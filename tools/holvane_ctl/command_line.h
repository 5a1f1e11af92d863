#pragma once
// The command line of holvane_ctl: what to do, and the help text.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "control/central_endpoint.h"

namespace holvane_ctl {

enum class action { sign_in, register_room, help };

struct options {
  action what = action::help;
  std::optional<control::central_host> central;
  bool json = false;
  // Trust a room server certificate that differs from the stored pin, for
  // this run and from now on.
  bool accept_new_certificate = false;
  std::string room;
  // Registration only.
  std::string email;
  std::uint32_t registration_flags = 0;
  std::string location;
};

// The arguments after the program name; a text saying what is wrong otherwise.
std::variant<options, std::string> parse_command_line(const std::vector<std::string>& args);

// The command line alone; the full help with the commands read from standard input.
extern const char* const usage_text;
extern const char* const help_text;

}  // namespace holvane_ctl
