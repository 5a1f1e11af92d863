#include "net/tvs_control_connection.h"

#include "net/tcp_server.h"

namespace net {

// Bodies the work queue would refuse are not even buffered.
tvs_control_connection::tvs_control_connection(cid_t cid, std::int32_t kind, tcp_server& core)
    : cid_(cid), kind_(kind), core_(core), reassembler_(tcp_server::k_max_event_data) {}

void tvs_control_connection::on_data(const char* data, std::size_t length) {
  reassembler_.feed(data, length, [this](std::string_view body) {
    core_.insert_packet(std::string(body), cid_, k_event_control_packet, kind_);
  });
}

}  // namespace net
