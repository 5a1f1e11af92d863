/*
 * Wipes strings and byte buffers with OPENSSL_cleanse over their whole capacity, and gives
 * secret_text assignments that wipe the old text first and, for a move, the source as well.
 */
#include "net/secret_text.h"

#include <openssl/crypto.h>

namespace net {

void wipe_text(std::string& text) {
  // The buffer holds capacity() characters and the terminator.
  OPENSSL_cleanse(text.data(), text.capacity() + 1);
  text.clear();
}

void wipe_bytes(std::vector<std::uint8_t>& data) {
  OPENSSL_cleanse(data.data(), data.capacity());
  data.clear();
}

secret_text& secret_text::operator=(const secret_text& other) {
  if (this != &other) {
    wipe_text(text_);
    text_ = other.text_;
  }
  return *this;
}

secret_text& secret_text::operator=(secret_text&& other) noexcept {
  if (this != &other) {
    wipe_text(text_);
    text_ = std::move(other.text_);
    wipe_text(other.text_);
  }
  return *this;
}

}  // namespace net
