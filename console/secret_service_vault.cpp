/*
 * Keeps per-room passwords in the freedesktop Secret Service through libsecret, under one schema
 * whose only attribute is the room id. SecretServiceVault asks the session bus once, on the first
 * call, whether the service is running or can be started, and keeps that answer. Store, Lookup and
 * Erase each check that answer first. A D-Bus or I/O error in any call switches the vault off for
 * the rest of the object's life. NoVault refuses every call, and the two factories return either
 * kind behind IPasswordVault.
 */
#include "console/password_vault.h"

#include <cstdlib>
#include <libsecret/secret.h>

namespace console {
namespace {

// Built once and kept for the program's life. Items are matched by schema name plus the "room"
// attribute, so a password stored under one room id is found only by that same id. The nullptr
// entry ends the attribute list.
const SecretSchema* RoomPasswordSchema() {
  static const SecretSchema schema = {
      "net.holvane.RoomPassword",
      SECRET_SCHEMA_NONE,
      {
          {"room", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// True when something answers for the Secret Service on the session bus,
// either running already or started by the bus on demand.
bool ServiceReachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Without a bus address, g_bus_get_sync may try to start a bus of its own, so the vault stays
  // off instead.
  if (address == nullptr || address[0] == '\0') return false;  // never autolaunch a bus
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    g_clear_error(&error);
    return false;
  }
  bool found = false;
  // ListNames covers a service that is already running, and ListActivatableNames covers one the
  // bus would start on first use. Each call waits up to 2000 ms. A failed call moves on to the
  // next method.
  for (const char* method : {"ListNames", "ListActivatableNames"}) {
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    if (reply == nullptr) {
      g_clear_error(&error);
      continue;
    }
    GVariantIter* names = nullptr;
    const char* name = nullptr;
    g_variant_get(reply, "(as)", &names);
    while (!found && g_variant_iter_next(names, "&s", &name)) found = g_strcmp0(name, "org.freedesktop.secrets") == 0;
    g_variant_iter_free(names);
    g_variant_unref(reply);
    if (found) break;
  }
  g_object_unref(bus);
  return found;
}

class SecretServiceVault final : public IPasswordVault {
 public:
  bool IsAvailable() override {
    // Only the first call queries the bus. A service that appears later is not seen by this
    // object.
    if (!checked_) {
      checked_ = true;
      available_ = ServiceReachable();
    }
    return available_;
  }

  bool Store(const std::string& room_id, const std::string& password) override {
    if (!IsAvailable()) return false;
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(RoomPasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                                 "Holvane room password", password.c_str(), nullptr, &error,
                                                 "room", room_id.c_str(), nullptr);
    // Success needs both: no error, and libsecret reporting that the item was stored.
    return Settle(error) && stored;
  }

  std::optional<std::string> Lookup(const std::string& room_id) override {
    if (!IsAvailable()) return std::nullopt;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(RoomPasswordSchema(), nullptr, &error, "room", room_id.c_str(),
                                                nullptr);
    // A null secret with no error means this room has no stored item.
    if (!Settle(error) || secret == nullptr) return std::nullopt;
    std::string password(secret);
    secret_password_free(secret);  // wipes the copy libsecret made
    return password;
  }

  bool Erase(const std::string& room_id) override {
    if (!IsAvailable()) return false;
    GError* error = nullptr;
    secret_password_clear_sync(RoomPasswordSchema(), nullptr, &error, "room", room_id.c_str(), nullptr);
    // Success means only that no error came back, whether or not an item existed.
    return Settle(error);
  }

 private:
  // A service that stops answering is not asked again in this run.
  bool Settle(GError* error) {
    if (error == nullptr) return true;
    // Errors from other domains fail this call but leave the vault in use.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) available_ = false;
    g_error_free(error);
    return false;
  }

  bool checked_ = false;
  bool available_ = false;
};

// Used when no password store is wanted: every call fails and Lookup never finds anything.
class NoVault final : public IPasswordVault {
 public:
  bool IsAvailable() override { return false; }
  bool Store(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> Lookup(const std::string&) override { return std::nullopt; }
  bool Erase(const std::string&) override { return false; }
};

}  // namespace

std::unique_ptr<IPasswordVault> MakeSecretServiceVault() { return std::make_unique<SecretServiceVault>(); }
std::unique_ptr<IPasswordVault> MakeNoVault() { return std::make_unique<NoVault>(); }

}  // namespace console
