#pragma once
// The inner side of a control connection: cuts the decrypted stream into
// length-framed control packet bodies and raises one 3001 event per body.

#include <cstddef>
#include <cstdint>

#include "net/frame_reassembler.h"
#include "net/net_event.h"

namespace net {

class tcp_server;

// One control packet body received on a control connection.
inline constexpr std::int32_t k_event_control_packet = 3001;

class tvs_control_connection {
 public:
  tvs_control_connection(cid_t cid, std::int32_t kind, tcp_server& core);

  // Socket thread, table mutex held.
  void on_data(const char* data, std::size_t length);
  std::size_t buffered() const { return reassembler_.buffered(); }

 private:
  cid_t cid_;
  std::int32_t kind_;
  tcp_server& core_;
  frame_reassembler reassembler_;
};

}  // namespace net
