// The room control client, part 2: operations on a signed-in room. Room
// requests (106) and the other commands the façade sends, and the operation
// results (107) and server notices (306, 307) that come back as
// operation_result callbacks.

#include "control/details/tvs_shared.h"
#include "control/tvs_control_client.h"

namespace control {

using details::put_text;

// --- Caller's thread ---

std::int32_t tvs_control_client::send_room_command(std::uint32_t csid, const net::control_packet& packet) {
  // The session lock covers the lookup, the state check and the send, so the session cannot change
  // state between them. An unknown csid returns finished, not failed.
  std::lock_guard lock(session_mutex_);
  const auto it = find_by_csid(csid);
  if (it == sessions_.end()) return ctrl_result::finished;
  if (it->second.state != session_state::logged_in) return ctrl_result::not_logged_in;
  send_to(it->first, packet.serialize());
  return ctrl_result::success;
}

// Registration goes to central_ and needs no session, so csid is unused and success comes back at
// once. Any other type outside sign-out to change-password is failed.
std::int32_t tvs_control_client::room_request(const std::string& room, const room_request_payload& payload,
                                              std::int32_t type, std::uint32_t csid) {
  if (type == k_request_register) {
    central_->start_registration(room, payload.registration, payload.registration_number);
    return ctrl_result::success;
  }
  if (type < k_request_sign_out || type > k_request_change_password) return ctrl_result::failed;
  net::control_packet p(room_command::room_request);
  p.add_field(net::make_field_u8(1, static_cast<std::uint8_t>(type)));
  put_text(p, 2, room);
  // The kick list is a nested packet: field 1 holds the count, then each nickname and flag at 2+2i
  // and 3+2i, so two kicks use fields 2, 3, 4 and 5. An empty list adds no field 3.
  if (type == k_request_kick && !payload.kicks.empty()) {
    net::control_packet list(-1);
    list.add_field(net::make_field_u32(1, static_cast<std::uint32_t>(payload.kicks.size())));
    for (std::size_t i = 0; i < payload.kicks.size(); ++i) {
      put_text(list, static_cast<std::int32_t>(2 + 2 * i), payload.kicks[i].nickname);
      list.add_field(net::make_field_u8(static_cast<std::int32_t>(3 + 2 * i), payload.kicks[i].flag));
    }
    p.add_field(net::make_field_bytes(3, list.serialize()));
  } else if (type == k_request_change_password) {
    net::control_packet texts(-1);
    // Always three texts, in fields 1 to 3, so payload.texts must hold at least three.
    for (std::size_t i = 0; i < 3; ++i) put_text(texts, static_cast<std::int32_t>(1 + i), payload.texts[i]);
    p.add_field(net::make_field_bytes(3, texts.serialize()));
  }
  return send_room_command(csid, p);
}

// --- Work thread, session lock held ---

void tvs_control_client::handle_operation_packet(const net::control_packet& p, remote_session& s, notes& out) {
  // Notices carry no result, so for them the callback gets result 0.
  std::int32_t kind = 0;
  std::string text;
  std::int32_t result = 0;
  switch (p.command) {
    case room_command::operation_result:
      // The server's kind, passed on as it is: the console acts on those it knows.
      kind = p.get_field(1).as_u8();
      text = text_of(p, 2);
      result = static_cast<std::int32_t>(p.get_field(0).as_u32());
      break;
    case room_command::clear_adult_flag:
      kind = operation_kind::adult_flag_question;
      text = text_of(p, 0);
      break;
    case room_command::newer_version:
      kind = operation_kind::newer_version;
      text = text_of(p, 0);
      break;
    // Any other command queues no note.
    default: return;
  }
  // Queued into out rather than called, since the session lock is held here. csid and text are
  // captured by value, so the note never reads the session later.
  out.push_back([this, kind, csid = s.csid, text = std::move(text), result] {
    if (callbacks_.operation_result) callbacks_.operation_result(kind, csid, text, result);
  });
}

}  // namespace control
