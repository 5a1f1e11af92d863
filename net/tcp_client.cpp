/*
 * Adds outgoing-connect tracking to the TCP core. connect() registers a cid as connecting and may
 * poll until the work thread, in dispatch_event(), moves it to connected or drops it on close.
 * Both sets are guarded by one recursive mutex, and a cid sits in at most one of them.
 */
#include "net/tcp_client.h"

#include <cassert>

#include "net/clock.h"

namespace net {

tcp_client::tcp_client(pacing mode) : tcp_server(outgoing_connections::allowed, mode) {}

tcp_client::~tcp_client() = default;

bool tcp_client::connect(std::uint32_t address, std::uint16_t port, cid_t& out_cid,
                         std::uintptr_t user_value, bool wait) {
  // Only the work thread moves cids out of the connecting set.
  assert(!(wait && on_thread(k_work_thread)) && "connect() must not wait on the work thread");
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr.s_addr = address;
  std::unique_ptr<tcp_connection_proto> connection = make_connection(remote, user_value);
  if (!connection) {
    return false;
  }
  const cid_t cid = connection->cid();
  {
    std::lock_guard lock(set_mutex_);
    // Inserted before the connection is created so the connected event, handled on the work
    // thread, always finds the cid. Inserted after, that event could arrive first and be ignored.
    connecting_.insert(cid);
  }
  if (!create_connection(std::move(connection), 0)) {
    // No event will ever come for this cid.
    std::lock_guard lock(set_mutex_);
    connecting_.erase(cid);
    return false;
  }
  if (!wait) {
    out_cid = cid;
    return true;
  }
  sleep_ms(k_connect_poll_ms);
  for (;;) {
    {
      std::lock_guard lock(set_mutex_);
      // A closed connection is erased from both sets, so one that connected and closed before this
      // check also answers false.
      if (!connecting_.contains(cid)) {
        if (connected_.contains(cid)) {
          out_cid = cid;
          return true;
        }
        return false;
      }
    }
    if (stop_requested()) {
      return false;
    }
    sleep_ms(k_connect_poll_ms);
  }
}

bool tcp_client::is_connecting(cid_t cid) const {
  std::lock_guard lock(set_mutex_);
  return connecting_.contains(cid);
}

bool tcp_client::is_connected(cid_t cid) const {
  std::lock_guard lock(set_mutex_);
  return connected_.contains(cid);
}

void tcp_client::on_connected(cid_t) {}
void tcp_client::on_disconnected(cid_t) {}
void tcp_client::on_event(std::string, cid_t, std::int32_t) {}
void tcp_client::on_tick() {}

void tcp_client::dispatch_event(std::string data, cid_t cid, std::int32_t code,
                                std::int32_t kind) {
  // Events of any other kind are dropped here, whatever their code.
  if (kind != k_kind_outgoing) {
    return;
  }
  switch (code) {
    case k_event_connected: {
      std::lock_guard lock(set_mutex_);
      if (connecting_.erase(cid) != 0) {
        connected_.insert(cid);
        on_connected(cid);
      }
      break;
    }
    case k_event_closed: {
      bool known = false;
      {
        std::lock_guard lock(set_mutex_);
        // A cid is known only once, so a second close event for it neither repeats on_disconnected
        // nor removes again.
        known = connected_.erase(cid) != 0 || connecting_.erase(cid) != 0;
      }
      if (known) {
        on_disconnected(cid);
        remove_connection(cid);
      }
      break;
    }
    default:
      on_event(std::move(data), cid, code);
      break;
  }
}

}  // namespace net
