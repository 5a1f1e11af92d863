// The room control client's packet handlers, fed as a room server would: a
// fuzzed sequence of decoded packets, connection events and the caller's
// snapshot operations into one client, without sockets or TLS. The client's
// core is never started, so its sends to the session's cid go nowhere and
// queued events stay queued; everything runs on this thread, as it would on
// the work thread.
//
// Input: a sequence of operations, each an op byte and its arguments (see
// run_op). The callbacks read every argument they are handed, the way the
// console does, so a wrong argument type or a freed snapshot shows under
// AddressSanitizer; after each operation every snapshot the session tables
// still point at must be one the caller has not released.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "control/room_records.h"
#include "control/tvs_control_client.h"
#include "net/secret_text.h"
#include "net/tls_connection.h"
#include "net/traffic_record.h"
#include "net/tvs_control_connection.h"

namespace control {

// Reaches the client's work-thread side; single-threaded here.
struct tvs_control_client_test_access {
  // Creates or overwrites the session for cid with fixed connection details. Its state is not set
  // here, so it stays as remote_session starts.
  static void add_session(tvs_control_client& c, net::cid_t cid, std::uint32_t csid) {
    std::lock_guard lock(c.session_mutex_);
    remote_session& s = c.sessions_[cid];
    s.csid = csid;
    s.room = "room";
    s.password = net::secret_text("secret");
    s.address = 0x0100007f;
    s.port = 443;
  }
  static bool has_session(tvs_control_client& c, net::cid_t cid) {
    std::lock_guard lock(c.session_mutex_);
    return c.sessions_.contains(cid);
  }
  // Copies the room names under the lock, so that room_name can pick rooms the session really has.
  // The result is empty when cid has no session.
  static std::vector<std::string> room_names(tvs_control_client& c, net::cid_t cid) {
    std::lock_guard lock(c.session_mutex_);
    std::vector<std::string> out;
    if (const remote_session* s = c.find_by_cid(cid)) {
      for (const auto& [name, room] : s->rooms) out.push_back(name);
    }
    return out;
  }
  // Hands raw bytes and an event code to the client, as the connection layer would.
  static void event(tvs_control_client& c, std::string data, net::cid_t cid, std::int32_t code) {
    c.on_event(std::move(data), cid, code);
  }
  static void connected(tvs_control_client& c, net::cid_t cid) { c.on_connected(cid); }
  static void disconnected(tvs_control_client& c, net::cid_t cid) { c.on_disconnected(cid); }
  static void housekeeping(tvs_control_client& c, std::int64_t now) { c.housekeeping(now); }
  // Every snapshot the sessions point at is one the caller still holds.
  static void check(tvs_control_client& c, const std::vector<ctrl_snapshot*>& held) {
    const auto is_held = [&](ctrl_snapshot* s) { return std::find(held.begin(), held.end(), s) != held.end(); };
    std::lock_guard lock(c.session_mutex_);
    for (const auto& [cid, s] : c.sessions_) {
      for (const auto& [room, snap] : s.snapshots) {
        if (!is_held(snap)) std::abort();
      }
      for (const auto& r : s.requests) {
        if (r.snapshot && !is_held(r.snapshot)) std::abort();
      }
    }
  }
};

}  // namespace control

namespace {

using control::ctrl_snapshot;
using access = control::tvs_control_client_test_access;

// Volatile, so the reads feeding it are not removed and AddressSanitizer checks the memory they
// touch.
volatile std::size_t sink = 0;

// Reads the size and the first byte, so that a freed or wrong string is actually read.
void touch(const std::string& s) { sink = sink + s.size() + (s.empty() ? 0 : static_cast<unsigned char>(s[0])); }
void touch(const control::room_info& r) {
  touch(r.nickname);
  touch(r.second_text);
  touch(r.status_text);
  sink = sink + r.flags + r.status;
}
void touch(const control::user_entry& u) {
  touch(u.nickname);
  sink = sink + u.field2 + u.field7;
}
void touch(const control::config_entry& e) {
  touch(e.name);
  touch(e.value);
  touch(e.extra);
}
void touch(const control::operator_change& c) {
  for (const auto& o : c.set) touch(o.nickname);
  for (const auto& r : c.removed) touch(r);
}

// The argument table of snapshot_event, read as the console reads it.
void on_snapshot_event(ctrl_snapshot* snap, std::int32_t event, const void* argument) {
  // Casts the argument to the type that belongs to the event and the snapshot kind, then reads it.
  // Event 1 is allowed only for user list, config and operator list, and carries an int32. Event 2
  // carries each kind's change record, event 3 carries apply results for profile, config and
  // operator list only, and anything else aborts.
  if (!snap || !argument) std::abort();
  const std::int32_t kind = snap->kind;
  touch(snap->room);
  if (event == 1) {
    if (kind != control::k_snapshot_userlist && kind != control::k_snapshot_config &&
        kind != control::k_snapshot_oplist) {
      std::abort();
    }
    sink = sink + static_cast<std::size_t>(*static_cast<const std::int32_t*>(argument));
  } else if (event == 2) {
    switch (kind) {
      case control::k_snapshot_roomlist: {
        const auto* c = static_cast<const control::roomlist_change*>(argument);
        touch(c->info);
        break;
      }
      case control::k_snapshot_statistics:
        sink = sink + static_cast<const control::room_statistics*>(argument)->visits;
        break;
      case control::k_snapshot_userlist: {
        const auto* c = static_cast<const control::userlist_change*>(argument);
        for (const auto& u : c->upserted) touch(u);
        for (const auto& r : c->removed) touch(r);
        break;
      }
      case control::k_snapshot_profile:
        for (const auto& [item, text] : static_cast<const control::profile_change*>(argument)->items) touch(text);
        break;
      case control::k_snapshot_config:
        for (const auto& [name, value] : static_cast<const control::config_change*>(argument)->items) {
          touch(name);
          touch(value);
        }
        break;
      case control::k_snapshot_oplist: touch(*static_cast<const control::operator_change*>(argument)); break;
      default: std::abort();
    }
  } else if (event == 3) {
    switch (kind) {
      case control::k_snapshot_profile:
        for (const auto& i : static_cast<const control::profile_apply_result*>(argument)->items) touch(i.text);
        break;
      case control::k_snapshot_config:
        for (const auto& [result, entry] : static_cast<const control::config_apply_result*>(argument)->items) {
          touch(entry);
        }
        break;
      case control::k_snapshot_oplist:
        touch(static_cast<const control::operator_apply_result*>(argument)->change);
        break;
      default: std::abort();
    }
  } else {
    std::abort();
  }
}

// Reads the fuzz input in order. Past the end it gives zeros and empty strings, so every operation
// can still run on a short input.
class source {
 public:
  source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
  std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
  std::string take(std::size_t n) {
    // Clamps n to the bytes left, so at_ never passes size_. Example: with 10 bytes and at_ at 8,
    // take(5) returns 2 characters.
    n = std::min(n, size_ - std::min(at_, size_));
    std::string out(reinterpret_cast<const char*>(data_) + at_, n);
    at_ += n;
    return out;
  }
  // The length byte is taken modulo 16, so texts are 0 to 15 characters long.
  std::string text() { return take(u8() % 16); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The command of a built packet is chosen from this list by a byte taken modulo its length.
constexpr std::int32_t k_commands[] = {
    control::room_command::greeting,        control::room_command::login_answer,     control::room_command::keep_alive,
    control::room_command::disconnect_notice, control::room_command::operation_result, control::room_command::fetch_answer,
    control::room_command::invalidate,      control::room_command::room_list_change, control::room_command::statistics,
    control::room_command::users_changed,    control::room_command::users_gone,    control::room_command::profile,
    control::room_command::profile_result,  control::room_command::config,           control::room_command::config_result,
    control::room_command::operators,       control::room_command::operators_result, control::room_command::custom_status,
    control::room_command::clear_adult_flag, control::room_command::newer_version,
};

// A field of a built packet: plain numbers, bytes, or one of the nested
// records the handlers read, so short inputs reach deep states.
net::packet_field make_field(source& in, std::int32_t id) {
  // Case 2 keeps the u32 between 0 and 7, and case 4 widens a 32-bit value to 64 bits. Cases 5 to
  // 8 wrap serialized records, so handlers that decode nested data get input they can read.
  switch (in.u8() % 10) {
    case 0: return net::make_field_u8(id, in.u8());
    case 1: return net::make_field_u16(id, in.u16());
    case 2: return net::make_field_u32(id, in.u8() % 8);
    case 3: return net::make_field_u32(id, in.u32());
    case 4: return net::make_field_u64(id, in.u32());
    case 5: {
      control::room_info info;
      info.nickname = in.text();
      info.status = in.u8();
      return net::make_field_bytes(id, control::write_room_info(info));
    }
    case 6: {
      std::vector<control::user_entry> users(in.u8() % 4);
      for (auto& u : users) u.nickname = in.text();
      // An odd byte gives a list; an even one gives a single entry, which is a default entry when
      // the list is empty.
      return net::make_field_bytes(id, in.u8() % 2 ? control::write_user_list(users)
                                                   : control::write_user_entry(users.empty() ? control::user_entry{}
                                                                                             : users.front()));
    }
    case 7: {
      std::vector<control::config_entry> entries(in.u8() % 4);
      for (auto& e : entries) {
        e.name = in.text();
        e.value = in.text();
        e.type = in.u8();
      }
      return net::make_field_bytes(id, control::write_config_list(entries));
    }
    case 8: {
      std::vector<control::operator_entry> operators(in.u8() % 4);
      for (auto& o : operators) {
        o.nickname = in.text();
        o.level = in.u8();
      }
      return net::make_field_bytes(id, control::write_operator_records(operators));
    }
    default: return net::make_field_bytes(id, in.text());
  }
}

std::string built_packet(source& in) {
  net::control_packet p(k_commands[in.u8() % std::size(k_commands)]);
  // Up to 11 fields. Field ids are taken modulo 40, except that 255 becomes 65535, and the same id
  // may come up more than once.
  const int fields = in.u8() % 12;
  for (int i = 0; i < fields; ++i) {
    const std::uint8_t id = in.u8();
    p.add_field(make_field(in, id == 255 ? 65535 : id % 40));
  }
  return p.serialize();
}

struct harness {
  net::traffic_record traffic;
  std::unique_ptr<control::tvs_control_client> client;
  // The snapshots this harness owns. check holds the client's tables against this list.
  std::vector<ctrl_snapshot*> held;
  net::cid_t cid = 1000;
  std::uint32_t csid = 1;
  std::int64_t now = 1000000;

  // Returns null when nothing is held; otherwise one byte picks the index.
  ctrl_snapshot* pick(source& in) { return held.empty() ? nullptr : held[in.u8() % held.size()]; }

  std::string room_name(source& in) {
    const std::uint8_t choice = in.u8();
    const auto names = access::room_names(*client, cid);
    // A choice below 200 picks a real room when there is one. Otherwise it picks "absent" or an
    // empty name, which reaches the uncontrolled-room and room-list paths.
    if (choice < 200 && !names.empty()) return names[choice % names.size()];
    return choice % 2 ? std::string("absent") : std::string();
  }

  // Edits as a caller would, under the snapshot lock, and skips a snapshot that has an apply in
  // flight. Profile items run from 1 to 7, and config names are either new or an existing key.
  void edit(source& in, ctrl_snapshot& snap) {
    std::lock_guard lock(snap.lock);
    if (snap.applying) return;
    const int count = in.u8() % 4;
    for (int i = 0; i < count; ++i) {
      if (snap.kind == control::k_snapshot_profile) {
        const std::int32_t item = in.u8() % 7 + 1;
        snap.profile_edits[item] = in.text();
      } else if (snap.kind == control::k_snapshot_config) {
        std::string name = in.text();
        if (!snap.config.empty() && in.u8() % 2) {
          auto it = snap.config.begin();
          std::advance(it, in.u8() % snap.config.size());
          name = it->first;
        }
        control::config_entry e;
        e.name = name;
        e.value = in.text();
        snap.config_edits[name] = e;
      } else if (snap.kind == control::k_snapshot_oplist) {
        const std::string nick = control::fold_nickname(in.text());
        const std::uint8_t level = in.u8();
        // A level of 200 or more means a removal, stored with level -1. When the snapshot is
        // filled, its visible operator list is changed as well.
        const bool removal = level >= 200;
        snap.operator_edits[nick] = ctrl_snapshot::operator_edit{removal ? -1 : level, removal};
        if (snap.filled) {
          if (removal) {
            snap.operators.erase(nick);
          } else {
            snap.operators[nick] = level;
          }
        }
      }
    }
  }

  // Reads every container under the snapshot lock, so a stale or freed snapshot shows up.
  void read(ctrl_snapshot& snap) {
    std::lock_guard lock(snap.lock);
    for (const auto& [name, info] : snap.rooms) touch(info);
    for (const auto& [name, user] : snap.users) touch(user);
    for (const auto& [name, entry] : snap.config) touch(entry);
    for (const auto& [name, level] : snap.operators) touch(name);
    touch(snap.profile.text1);
  }

  void run_op(source& in) {
    // There are 14 choices; choice 13 falls to default and reads a snapshot. check runs after
    // every operation.
    switch (in.u8() % 14) {
      // Raw packet bytes, from 0 to 4095 of them.
      case 0: access::event(*client, in.take(in.u16() % 4096), cid, net::k_event_control_packet); break;
      case 1: access::event(*client, built_packet(in), cid, net::k_event_control_packet); break;
      case 2: {
        const std::int32_t kind = in.u8() % 7;
        const std::uint8_t flags = in.u8();
        const std::string room = room_name(in);
        // Flag bit 3 targets the next csid, which has no session until case 11 adds one. Bit 2
        // creates the snapshot unheld, and bits 0 and 1 become the snapshot flags.
        const std::uint32_t which = flags & 8 ? csid + 1 : csid;
        const bool unheld = (flags & 4) != 0;
        // Unheld snapshots may ask for notices too: the client must not keep
        // them registered once it retires them.
        const std::int32_t snapshot_flags = flags & 3;
        ctrl_snapshot* snap = nullptr;
        // At most 16 snapshots are held at once.
        if (held.size() < 16 &&
            client->create_snapshot(room, which, kind, snapshot_flags, unheld ? nullptr : &snap) ==
                control::ctrl_result::success &&
            snap) {
          held.push_back(snap);
        }
        break;
      }
      case 3:
        if (ctrl_snapshot* snap = pick(in)) client->refresh_snapshot(snap);
        break;
      case 4:
        if (ctrl_snapshot* snap = pick(in)) edit(in, *snap);
        break;
      case 5:
        if (ctrl_snapshot* snap = pick(in)) client->apply_snapshot(snap);
        break;
      case 6:
        if (ctrl_snapshot* snap = pick(in)) {
          // The snapshot leaves held before it is released, so the check that follows expects the
          // client to keep no reference to it.
          held.erase(std::find(held.begin(), held.end(), snap));
          client->release_snapshot(snap);
        }
        break;
      case 7:
        // Time moves forward by up to 255 per operation before housekeeping runs.
        now += in.u8();
        access::housekeeping(*client, now);
        break;
      case 8: {
        net::control_packet p(0);
        const std::uint8_t verify = in.u8();
        // Field 1 is verify modulo 3, and field 2 takes one of the three fingerprint strings,
        // chosen by the bits above bit 1.
        p.add_field(net::make_field_u32(1, verify % 3));
        static const char* const fingerprints[] = {"", "AA11", "BB22"};
        p.add_field(net::make_field_bytes(2, fingerprints[(verify >> 2) % 3]));
        access::event(*client, p.serialize(), cid, net::k_event_tls_established);
        break;
      }
      case 9: access::event(*client, std::string(), cid, net::k_event_tls_failure); break;
      case 10: access::disconnected(*client, cid); break;
      case 11:
        // A session is added only when the current cid has none. cid and csid both move on, so
        // older snapshots keep the previous csid.
        if (!access::has_session(*client, cid)) {
          ++cid;
          ++csid;
          access::add_session(*client, cid, csid);
        }
        break;
      case 12: access::connected(*client, cid); break;
      default:
        if (ctrl_snapshot* snap = pick(in)) read(*snap);
        break;
    }
    access::check(*client, held);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  control::ctrl_callbacks callbacks;
  // Session events must be numbered 1 to 4, and certificate reports must carry a fingerprint.
  callbacks.session_event = [](std::uint32_t, std::int32_t event, const std::string& text) {
    if (event < 1 || event > 4) std::abort();
    touch(text);
  };
  callbacks.operation_result = [](std::int32_t, std::uint32_t, const std::string& text, std::int32_t) { touch(text); };
  callbacks.snapshot_event = on_snapshot_event;
  callbacks.certificate = [](const control::certificate_report& r) {
    if (r.fingerprint.empty()) std::abort();
    touch(r.address);
    touch(r.known_fingerprint);
  };
  control::ctrl_config config;
  // The configured clock is fixed, while housekeeping is given the harness's own advancing time.
  config.timing.clock_seconds = [] { return std::int64_t{1000000}; };

  harness h;
  h.client = std::make_unique<control::tvs_control_client>(h.traffic, callbacks, config,
                                                           std::array<std::uint32_t, 4>{1, 2, 3, 4}, true);
  access::add_session(*h.client, h.cid, h.csid);
  source in(data, size);
  // At most 256 operations run, and stop_all closes the client at the end.
  for (int ops = 0; ops < 256 && !in.empty(); ++ops) h.run_op(in);
  h.client->stop_all();
  return 0;
}
