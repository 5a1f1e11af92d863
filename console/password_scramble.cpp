/*
 * Turns a password into hex digits of its UTF-8 bytes XORed with a repeating 12-byte key, and
 * back, wiping the plain UTF-8 buffer before it is freed.
 */
#include "console/password_scramble.h"

#include <openssl/crypto.h>

#include "skin/utf8.h"

namespace console {
namespace {

// The plain password's bytes, gone before the buffer is freed.
void Wipe(std::string& text) {
  // The whole capacity is cleansed, not only the size, so bytes left from longer earlier contents
  // go too.
  OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string ScramblePassword(std::wstring_view password, const ScrambleKey& key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string utf8 = skin::WideToUtf8(password);
  std::string out;
  out.reserve(utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The key repeats: byte 12 uses key[0] again. E.g. 'A' (0x41) with key byte 0x01 gives 0x40,
    // written "40".
    auto byte = static_cast<std::uint8_t>(static_cast<std::uint8_t>(utf8[i]) ^ key[i % key.size()]);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  Wipe(utf8);
  return out;
}

std::wstring UnscramblePassword(std::string_view stored, const ScrambleKey& key) {
  std::string bytes;
  bytes.reserve(stored.size() / 2);  // no reallocation leaves a copy behind
  for (std::size_t i = 0; i + 1 < stored.size(); i += 2) {
    int high = HexValue(stored[i]);
    int low = HexValue(stored[i + 1]);
    if (high < 0 || low < 0) break;
    // The key index is the count of bytes decoded so far, the same position i that
    // ScramblePassword used.
    bytes += static_cast<char>((high * 16 + low) ^ key[bytes.size() % key.size()]);
  }
  std::wstring password = skin::Utf8ToWide(bytes);
  Wipe(bytes);
  return password;
}

}  // namespace console
