#pragma once
// Texts from the network as they appear in the simulator's log lines.

#include <string>

namespace provider_sim {

// Quoted, cut to 80 characters, control and non-ASCII bytes as \xNN, so
// that a name from a client keeps a log line single and readable.
std::string printable_name(const std::string& name);

}  // namespace provider_sim
