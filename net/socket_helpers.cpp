#include "net/socket_helpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <csignal>

namespace net {

bool start_network() {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

std::string address_text(std::uint32_t address) {
  // inet_ntop writes into our own buffer, so unlike inet_ntoa() it needs no
  // process-wide lock.
  in_addr in{};
  in.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &in, text, sizeof text) == nullptr) {
    return {};
  }
  return text;
}

}  // namespace net
