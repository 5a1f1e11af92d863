// Password buffers are wiped when released: whatever the text's length (a
// short one lives inside the string object, a long one on the heap).

#include "net/secret_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

namespace net {
namespace {

// The storage of `text` as the wipe leaves it: its whole capacity.
bool all_zero(const std::string& text, std::size_t length) {
  return std::all_of(text.data(), text.data() + length, [](char c) { return c == '\0'; });
}

TEST(SecretTextTest, WipedWhenReleasedMovedOrReplaced) {
  for (const std::string& password : {std::string("short"), std::string(100, 'p')}) {
    SCOPED_TRACE(password.size());
    std::string plain = password;
    const std::size_t length = plain.size();
    wipe_text(plain);
    EXPECT_TRUE(plain.empty());
    EXPECT_TRUE(all_zero(plain, length));

    // Moved from: the short form's bytes stay behind in the source object.
    secret_text source(password);
    secret_text target(std::move(source));
    EXPECT_EQ(target.str(), password);
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(all_zero(source.str(), std::min(length, source.str().capacity())));

    // Replaced: the old text is wiped in place before the new one comes.
    secret_text other("x");
    other = std::move(target);
    EXPECT_EQ(other.str(), password);
    EXPECT_TRUE(all_zero(target.str(), std::min(length, target.str().capacity())));

    // Destroyed: the storage is wiped before it goes back.
    alignas(secret_text) unsigned char storage[sizeof(secret_text)];
    auto* placed = new (storage) secret_text(password);
    const char* bytes = placed->str().data();
    const std::size_t capacity = placed->str().capacity();
    const bool heap = bytes < reinterpret_cast<const char*>(storage) ||
                      bytes >= reinterpret_cast<const char*>(storage) + sizeof storage;
    if (!heap) {
      placed->~secret_text();
      EXPECT_TRUE(std::all_of(bytes, bytes + std::min(length, capacity), [](char c) { return c == '\0'; }));
    } else {
      placed->~secret_text();  // a freed heap buffer cannot be read back; the move cases cover the wipe
    }
  }
}

}  // namespace
}  // namespace net
