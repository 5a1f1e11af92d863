#include "console/pins/certificate_pin_store.h"

namespace console {
namespace {

using platform::RegistryKey;
using platform::RegistryTree;
using platform::RegistryType;
using platform::RegistryValue;

bool ValidAddress(std::string_view address) {
  if (address.empty() || address.size() > 64 || address.find(':') == std::string_view::npos) return false;
  for (char c : address) {
    if (c <= ' ' || c > '~' || c == '\\') return false;
  }
  return true;
}

bool ValidFingerprint(std::string_view hex) {
  if (hex.size() != 64) return false;
  for (char c : hex) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CertificatePinStore::Find(std::string_view address) {
  if (!ValidAddress(address)) return std::nullopt;
  RegistryTree tree = store_.Read();
  const RegistryKey* key = tree.FindKey(kPinsKey);
  const RegistryValue* value = key ? key->FindValue(address) : nullptr;
  if (value == nullptr || value->type != RegistryType::kString || !ValidFingerprint(value->data)) return std::nullopt;
  return value->data;
}

bool CertificatePinStore::Save(std::string_view address, std::string_view fingerprint_hex) {
  if (!ValidAddress(address) || !ValidFingerprint(fingerprint_hex)) return false;
  return store_.Update([&](RegistryTree& tree) {
    RegistryKey* key = tree.CreateKey(kPinsKey);
    return key != nullptr && key->SetValue(address, RegistryValue::String(fingerprint_hex));
  });
}

std::map<std::string, std::string> CertificatePinStore::All() {
  std::map<std::string, std::string> pins;
  RegistryTree tree = store_.Read();
  const RegistryKey* key = tree.FindKey(kPinsKey);
  if (key == nullptr) return pins;
  for (const auto& [name, value] : key->values()) {
    if (ValidAddress(name) && value.type == RegistryType::kString && ValidFingerprint(value.data)) pins[name] = value.data;
  }
  return pins;
}

}  // namespace console
