#include "net/tvs_control_connection.h"

#include "net/tcp_server.h"

namespace net {

void tvs_control_connection::on_data(const char* data, std::size_t length) {
  reassembler_.feed(data, length, [this](std::string_view body) {
    core_.insert_packet(std::string(body), cid_, k_event_control_packet, kind_);
  });
}

}  // namespace net
