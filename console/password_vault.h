#pragma once
// Where saved room passwords go when the desktop offers a keyring: the
// Secret Service (GNOME Keyring, KWallet) over the session bus. Without a
// session bus or a service answering on it the vault is unavailable and the
// settings store keeps the scrambled form in its user-only file instead.

#include <memory>
#include <optional>
#include <string>

namespace console {

class IPasswordVault {
 public:
  virtual ~IPasswordVault() = default;
  // False when no keyring can be used; the other calls then fail.
  virtual bool IsAvailable() = 0;
  // Passwords are UTF-8; ids are room ids.
  virtual bool Store(const std::string& room_id, const std::string& password) = 0;
  // nullopt when there is no item (or no keyring).
  virtual std::optional<std::string> Lookup(const std::string& room_id) = 0;
  virtual bool Erase(const std::string& room_id) = 0;
};

// The Secret Service through libsecret. Availability is decided on first use:
// a session bus must be named in the environment (the vault never starts one)
// and a service must own org.freedesktop.secrets or be activatable there.
std::unique_ptr<IPasswordVault> MakeSecretServiceVault();

// A vault that is never available: the scrambled fallback only.
std::unique_ptr<IPasswordVault> MakeNoVault();

}  // namespace console
