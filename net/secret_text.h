#pragma once
// Passwords in memory: wiped when released, so a freed buffer, a core file
// or a later heap reuse does not give them away. Only what this code owns
// can be wiped; copies made by libraries (the kernel's socket buffers, the
// TLS library's records) are out of reach.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace net {

// Overwrites every byte `text` owns (its whole capacity) and empties it.
void wipe_text(std::string& text);
// The same for a byte buffer.
void wipe_bytes(std::vector<std::uint8_t>& data);

// A text that wipes itself: on destruction, on assignment and when moved
// from (a short text lives inside the object and a move only copies it).
class secret_text {
 public:
  secret_text() = default;
  explicit secret_text(std::string_view text) : text_(text) {}
  secret_text(const secret_text& other) : text_(other.text_) {}
  secret_text(secret_text&& other) noexcept : text_(std::move(other.text_)) { wipe_text(other.text_); }
  secret_text& operator=(const secret_text& other);
  secret_text& operator=(secret_text&& other) noexcept;
  ~secret_text() { wipe_text(text_); }

  const std::string& str() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool empty() const { return text_.empty(); }

 private:
  std::string text_;
};

}  // namespace net
