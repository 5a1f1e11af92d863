/*
 * Keeps one process-wide library state behind a lifecycle mutex: the traffic record, the TLS
 * flags, the owned client, and an atomic `ready` pointer that ctrl_start publishes last and
 * ctrl_stop clears first. Session, operation and snapshot calls read that pointer through client()
 * and answer not_initialized while it is null; the snapshot identity readers are the exception and
 * never look at it. Snapshot reads and edits run under the snapshot's own lock through
 * with_snapshot. The config and operator setters may then apply at once through maybe_apply, after
 * that lock has been released.
 */
#include "control/control_client.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>

#include "control/room_records.h"
#include "control/tvs_control_client.h"
#include "net/log.h"
#include "net/socket_helpers.h"
#include "net/tls_library.h"
#include "net/traffic_record.h"

namespace control {

namespace {

// Library state. Start and stop run on the caller's thread; the client
// pointer is read by every façade call, also from callbacks on the work
// thread.
struct library_state {
  // Serializes ctrl_start and ctrl_stop only; the other façade calls never take it and rely on
  // `ready` instead.
  std::mutex lifecycle;
  // Owned here and handed by reference to the client, so it must outlive the client; ctrl_stop
  // resets it last.
  std::unique_ptr<net::traffic_record> traffic;
  // Set once init_tls_library has run, so ctrl_stop knows a TLS cleanup is owed even after a half
  // start.
  bool tls_library = false;
  // True when create_client_context returned 0; the client is told whether a context exists.
  bool tls_context = false;
  std::unique_ptr<tvs_control_client> client;
  // The published copy of `client`, read without the lifecycle mutex; null before start, after
  // stop and after a failed start.
  std::atomic<tvs_control_client*> ready{nullptr};
  // Hands out session ids; reset to 1 by every start.
  std::atomic<std::uint32_t> next_csid{1};
};

library_state& state() {
  // A function-local static, built on first use, so it exists before any façade call needs it.
  static library_state s;
  return s;
}

// The acquire load pairs with the release store in ctrl_start, so a caller that sees the pointer
// also sees the client as start_all left it.
tvs_control_client* client() { return state().ready.load(std::memory_order_acquire); }

// A null text becomes an empty string, so callers may pass null for any text argument.
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Used only when the configured installation value is all zero; each of the four words is drawn
// separately.
std::array<std::uint32_t, 4> random_installation() {
  std::random_device device;
  std::array<std::uint32_t, 4> out{};
  for (auto& w : out) w = device();
  return out;
}

}  // namespace

tvs_control_client* running_client() { return client(); }

// --- Start and stop ---

std::int32_t ctrl_start(std::array<std::uint32_t, 4>* installation_out, const ctrl_callbacks& callbacks,
                        const ctrl_config& config) {
  library_state& s = state();
  std::lock_guard lock(s.lifecycle);
  // A non-null `ready` means a completed start.
  if (s.ready.load()) return start_result::already_started;
  // Leftovers without a published client mean an earlier start stopped halfway; every start fails
  // until ctrl_stop clears them.
  if (s.traffic || s.client || s.tls_library) return start_result::failed;
  const bool zero = config.installation == std::array<std::uint32_t, 4>{};
  const std::array<std::uint32_t, 4> installation = zero ? random_installation() : config.installation;
  // The caller learns the value in use, including a randomly drawn one.
  if (installation_out) *installation_out = installation;
  s.next_csid.store(1);
  if (!net::start_network()) return start_result::failed;
  net::init_tls_library();
  s.tls_library = true;
  s.traffic = std::make_unique<net::traffic_record>();
  s.tls_context = net::create_client_context() == 0;
  // The client is built even when the TLS context failed, so the half-started state stays behind
  // for ctrl_stop to tear down.
  s.client = std::make_unique<tvs_control_client>(*s.traffic, callbacks, config, installation, s.tls_context);
  if (!s.tls_context) return start_result::failed;
  s.client->start_all();
  // Published only after start_all, so no façade call reaches a client whose threads are not yet
  // running.
  s.ready.store(s.client.get(), std::memory_order_release);
  net::log_line(1, "Control client: started");
  return start_result::started;
}

void ctrl_stop(const std::vector<std::uint64_t>& thread_ids) {
  library_state& s = state();
  std::lock_guard lock(s.lifecycle);
  // Cleared before stopping, so calls made from now on answer not_initialized.
  s.ready.store(nullptr, std::memory_order_release);
  if (s.client) {
    net::log_line(1, "Control client: stopping...");
    s.client->stop_all();
    // The client goes before the traffic record it refers to.
    s.client.reset();
  }
  if (s.tls_library) {
    net::cleanup_tls_library(thread_ids);
    s.tls_library = false;
    s.tls_context = false;
  }
  s.traffic.reset();
}

std::uint32_t ctrl_take_session_id() {
  if (!client()) return 0;
  // fetch_add returns the old value: the first call after a start yields 1, the next 2.
  return state().next_csid.fetch_add(1);
}

std::int32_t ctrl_accept_certificate(const std::string& address, const std::string& fingerprint) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  // An empty address or fingerprint is refused without reaching the client.
  if (address.empty() || fingerprint.empty()) return ctrl_result::failed;
  c->accept_certificate(address, fingerprint);
  return ctrl_result::success;
}

// --- Sessions and operations ---

std::int32_t ctrl_open_remote_session(const char* room, std::uint32_t csid, const char* password) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  // Read in place: a copy would stay behind in freed memory.
  const std::string_view secret = password ? std::string_view(password) : std::string_view();
  const std::string name = text(room);
  // The limits are checked before anything is sent, and the log line carries only the sizes, never
  // the room name or password.
  if (name.size() > k_max_room_name_bytes || secret.size() > k_max_password_bytes) {
    net::log_line(1, "Control client: a room name of %zu bytes or a password of %zu bytes is longer than a sign-in "
                  "may carry", name.size(), secret.size());
    return ctrl_result::incorrect_login_info;
  }
  return c->open_session(name, csid, secret);
}

std::int32_t ctrl_close_session(std::uint32_t csid) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  return c->close_session(csid);
}

std::int32_t ctrl_room_request(const char* room, const room_request_payload& payload, std::int32_t type,
                               std::uint32_t csid) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  return c->room_request(text(room), payload, type, csid);
}

// Builds a one-entry payload and goes through ctrl_room_request, which does the started check.
std::int32_t ctrl_kick_users(const char* user, const char* room, std::uint32_t csid, std::uint8_t flag) {
  room_request_payload payload;
  payload.kicks.push_back(kick_entry{text(user), flag});
  return ctrl_room_request(room, payload, k_request_kick, csid);
}

std::int32_t ctrl_set_custom_status(std::uint32_t csid, const char* room, const char* status) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  net::control_packet p(room_command::custom_status);
  // A field is added only for a non-empty text, so null and "" both leave it out.
  if (!text(room).empty()) p.add_field(net::make_field_bytes(1, text(room)));
  if (!text(status).empty()) p.add_field(net::make_field_bytes(2, text(status)));
  return c->send_room_command(csid, p);
}

std::int32_t ctrl_clear_adult_flag(std::uint32_t csid, const char* room) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  net::control_packet p(room_command::clear_adult_flag);
  if (!text(room).empty()) p.add_field(net::make_field_bytes(1, text(room)));
  return c->send_room_command(csid, p);
}

// --- Snapshots ---

std::uint32_t ctrl_snapshot_csid(const ctrl_snapshot* snapshot) { return snapshot ? snapshot->csid : 0; }
// -1 for a null snapshot, a value that matches no snapshot kind.
std::int32_t ctrl_snapshot_kind(const ctrl_snapshot* snapshot) { return snapshot ? snapshot->kind : -1; }
std::string ctrl_snapshot_room(const ctrl_snapshot* snapshot) { return snapshot ? snapshot->room : std::string(); }

std::int32_t ctrl_create_snapshot(const char* room, std::uint32_t csid, std::int32_t kind, std::int32_t flags,
                                  ctrl_snapshot** out) {
  // Set to null first, so `out` holds null on every failure, including not_initialized.
  if (out) *out = nullptr;
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  return c->create_snapshot(text(room), csid, kind, flags, out);
}

std::int32_t ctrl_refresh_snapshot(ctrl_snapshot* snapshot) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  return c->refresh_snapshot(snapshot);
}

std::int32_t ctrl_apply_snapshot(ctrl_snapshot* snapshot) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  return c->apply_snapshot(snapshot);
}

std::int32_t ctrl_release_snapshot(ctrl_snapshot* snapshot) {
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  return c->release_snapshot(snapshot);
}

namespace {

// Kind check, then the snapshot's lock; `fn` runs with the lock held.
template <typename Fn>
std::int32_t with_snapshot(ctrl_snapshot* snapshot, std::int32_t kind, bool need_filled, Fn&& fn) {
  if (!client()) return ctrl_result::not_initialized;
  // A null snapshot or one of another kind fails before its lock is taken.
  if (!snapshot || snapshot->kind != kind) return ctrl_result::failed;
  std::lock_guard lock(snapshot->lock);
  // Getters pass need_filled: until a fetch has filled the snapshot, they answer not_filled
  // instead of empty data.
  if (need_filled && !snapshot->filled) return ctrl_result::not_filled;
  return fn(*snapshot);
}

// Setters that apply at once take the session lock first, so the snapshot's
// lock is released before the apply.
std::int32_t maybe_apply(ctrl_snapshot* snapshot, std::int32_t result) {
  // Only a successful edit on a snapshot created with the apply-at-once flag is applied; the call
  // comes after with_snapshot returned, so the snapshot's lock is no longer held.
  if (result != ctrl_result::success || !(snapshot->flags & k_snapshot_flag_apply_at_once)) return result;
  tvs_control_client* c = client();
  if (!c) return ctrl_result::not_initialized;
  const std::int32_t applied = c->apply_now(snapshot);
  // apply_now's nothing_to_apply is reported as success; for example, ctrl_set_config stores no
  // edit when every value already matched.
  return applied == ctrl_result::nothing_to_apply ? ctrl_result::success : applied;
}

}  // namespace

std::int32_t ctrl_get_room_list(ctrl_snapshot* snapshot, std::vector<room_info>& out) {
  return with_snapshot(snapshot, k_snapshot_roomlist, true, [&](ctrl_snapshot& s) {
    out.clear();
    for (const auto& [name, info] : s.rooms) out.push_back(info);
    return ctrl_result::success;
  });
}

std::int32_t ctrl_get_statistics(ctrl_snapshot* snapshot, room_statistics& out) {
  return with_snapshot(snapshot, k_snapshot_statistics, true, [&](ctrl_snapshot& s) {
    out = s.statistics;
    return ctrl_result::success;
  });
}

std::int32_t ctrl_get_user_list(ctrl_snapshot* snapshot, std::vector<user_entry>& out) {
  return with_snapshot(snapshot, k_snapshot_userlist, true, [&](ctrl_snapshot& s) {
    out.clear();
    out.reserve(s.users.size());
    for (const auto& [name, user] : s.users) out.push_back(user);
    return ctrl_result::success;
  });
}

std::int32_t ctrl_get_profile(room_profile& out, ctrl_snapshot* snapshot) {
  return with_snapshot(snapshot, k_snapshot_profile, true, [&](ctrl_snapshot& s) {
    out = s.profile;
    // Pending edits are laid over the fetched profile, so the caller reads the values as they will
    // be after the apply.
    for (const auto& [item, value] : s.profile_edits) set_profile_item(out, item, value);
    return ctrl_result::success;
  });
}

std::int32_t ctrl_set_profile(ctrl_snapshot* snapshot, const std::vector<std::pair<std::int32_t, std::string>>& items) {
  return with_snapshot(snapshot, k_snapshot_profile, false, [&](ctrl_snapshot& s) {
    // No edits are taken while an apply is outstanding.
    if (s.applying) return ctrl_result::apply_outstanding;
    for (const auto& [item, value] : items) {
      room_profile probe;
      // A throwaway profile tests the item id: ids set_profile_item rejects are skipped without an
      // error.
      if (!set_profile_item(probe, item, value)) continue;  // no such item
      const auto edit = s.profile_edits.find(item);
      // An existing edit is overwritten even when the new value equals the fetched one, so the
      // apply still sends it.
      if (edit != s.profile_edits.end()) {
        edit->second = value;
        continue;
      }
      if (s.filled) {
        // Only a filled snapshot can be compared: item 6 by the number set_profile_item stored in
        // the probe, every other item by its text.
        const bool same = item == 6 ? probe.number == s.profile.number : profile_item_text(s.profile, item) == value;
        if (same) continue;
      }
      s.profile_edits[item] = value;
    }
    return ctrl_result::success;
  });
}

std::int32_t ctrl_get_config(std::vector<config_entry>& slots, ctrl_snapshot* snapshot) {
  return with_snapshot(snapshot, k_snapshot_config, true, [&](ctrl_snapshot& s) {
    for (config_entry& slot : slots) {
      const auto current = s.config.find(slot.name);
      if (current == s.config.end()) {
        // A name the snapshot lacks gets number 1, and its type and value stay as the caller
        // passed them.
        slot.number = 1;
        continue;
      }
      slot.type = current->second.type;
      slot.number = current->second.number;
      const auto edit = s.config_edits.find(slot.name);
      // A pending edit wins over the fetched value.
      slot.value = edit != s.config_edits.end() ? edit->second.value : current->second.value;
    }
    return ctrl_result::success;
  });
}

std::int32_t ctrl_set_config(ctrl_snapshot* snapshot, const std::vector<std::pair<std::string, std::string>>& items) {
  const std::int32_t result = with_snapshot(snapshot, k_snapshot_config, false, [&](ctrl_snapshot& s) {
    if (s.applying) return ctrl_result::apply_outstanding;
    for (const auto& [name, value] : items) {
      const auto current = s.config.find(name);
      if (current == s.config.end()) continue;
      const auto edit = s.config_edits.find(name);
      // Without a fill there is nothing to compare with, so every known name becomes a fresh edit.
      if (s.filled && edit != s.config_edits.end()) {
        edit->second.value = value;
      } else if (s.filled && current->second.value == value) {
        continue;
      } else {
        // A new edit carries only the name and value; type and number stay at their defaults.
        config_entry e;
        e.name = name;
        e.value = value;
        s.config_edits[name] = e;
      }
    }
    return ctrl_result::success;
  });
  return maybe_apply(snapshot, result);
}

std::int32_t ctrl_get_operators(std::vector<operator_entry>& out, ctrl_snapshot* snapshot) {
  return with_snapshot(snapshot, k_snapshot_oplist, true, [&](ctrl_snapshot& s) {
    out.clear();
    for (const auto& [nick, level] : s.operators) out.push_back(operator_entry{nick, level});
    return ctrl_result::success;
  });
}

std::int32_t ctrl_get_operator_count(ctrl_snapshot* snapshot, std::int32_t& out) {
  return with_snapshot(snapshot, k_snapshot_oplist, true, [&](ctrl_snapshot& s) {
    out = static_cast<std::int32_t>(s.operators.size());
    return ctrl_result::success;
  });
}

std::int32_t ctrl_set_operators(const std::vector<operator_entry>& operators, ctrl_snapshot* snapshot) {
  const std::int32_t result = with_snapshot(snapshot, k_snapshot_oplist, false, [&](ctrl_snapshot& s) {
    if (s.applying) return ctrl_result::apply_outstanding;
    for (const auto& o : operators) {
      // Folding makes case variants of one nickname share a key in both maps.
      const std::string nick = fold_nickname(o.nickname);
      s.operator_edits[nick] = ctrl_snapshot::operator_edit{o.level, false};
      // A filled list is updated at once, so the getters show the edit before it is applied.
      if (s.filled) s.operators[nick] = o.level;
    }
    return ctrl_result::success;
  });
  return maybe_apply(snapshot, result);
}

std::int32_t ctrl_remove_operators(const std::vector<std::string>& nicknames, ctrl_snapshot* snapshot) {
  const std::int32_t result = with_snapshot(snapshot, k_snapshot_oplist, false, [&](ctrl_snapshot& s) {
    if (s.applying) return ctrl_result::apply_outstanding;
    for (const auto& name : nicknames) {
      const std::string nick = fold_nickname(name);
      // The edit records -1 as the level when the snapshot is not filled or did not list the
      // nickname.
      std::int32_t level = -1;
      if (s.filled) {
        const auto it = s.operators.find(nick);
        if (it != s.operators.end()) {
          level = it->second;
          s.operators.erase(it);
        }
      }
      s.operator_edits[nick] = ctrl_snapshot::operator_edit{level, true};
    }
    return ctrl_result::success;
  });
  return maybe_apply(snapshot, result);
}

}  // namespace control
