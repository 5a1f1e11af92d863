#pragma once
// The private store of a password edit: 16-bit characters kept XORed with a
// 32-entry mask, so the typed text never sits in memory as it is. Every
// buffer the store releases, and every unmasked copy it makes, is zeroed
// before it is freed. GUI thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// A buffer of 16-bit characters that zeroes its memory before freeing it
// and zeroes the slots it gives up when it shrinks.
class ZeroingChars {
 public:
  ZeroingChars() = default;
  ~ZeroingChars();
  ZeroingChars(const ZeroingChars&) = delete;
  ZeroingChars& operator=(const ZeroingChars&) = delete;

  std::size_t size() const { return size_; }
  std::uint16_t* data() { return data_; }
  const std::uint16_t* data() const { return data_; }
  std::uint16_t& operator[](std::size_t i) { return data_[i]; }
  std::uint16_t operator[](std::size_t i) const { return data_[i]; }

  // Opens `count` slots at `at` (their contents unspecified).
  void InsertGap(std::size_t at, std::size_t count);
  void Erase(std::size_t at, std::size_t count);
  void Clear();

  // Called with every block just before it is freed, already zeroed; for
  // tests that check what leaves the store.
  using ReleaseHook = void (*)(const void* block, std::size_t bytes);
  static void SetReleaseHook(ReleaseHook hook);

 private:
  void Release();

  std::uint16_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

class PasswordStore {
 public:
  static constexpr std::size_t kMaskEntries = 32;

  // One pseudo-random value from 0 to 32767, seeded from the clock, in all
  // mask entries.
  PasswordStore();
  // A fixed mask value, for tests.
  explicit PasswordStore(std::uint16_t mask_value);
  ~PasswordStore();
  PasswordStore(const PasswordStore&) = delete;
  PasswordStore& operator=(const PasswordStore&) = delete;

  std::size_t Length() const { return chars_.size(); }
  void Clear() { chars_.Clear(); }
  void Assign(std::wstring_view text);
  void Insert(std::size_t at, std::wstring_view text);
  void Erase(std::size_t at, std::size_t count);

  // The text unmasked into `out` (a zeroing buffer the caller owns).
  void Reveal(ZeroingChars& out) const;
  // The text as a string (surrogate pairs joined): for values the owner
  // asked for.
  std::wstring Text() const;

  // The masked characters as stored, for tests.
  const ZeroingChars& Raw() const { return chars_; }

 private:
  std::uint16_t Mask(std::size_t i) const { return mask_[i % kMaskEntries]; }

  std::uint16_t mask_[kMaskEntries] = {};
  ZeroingChars chars_;
};

// Characters from 16-bit units, surrogate pairs joined.
std::wstring WideFromUnits(const ZeroingChars& units);

// How a password edit's own text (bullets for stored characters, anything
// else newly typed) changes the store. False when the text cannot be one
// edit of the stored characters: new characters in more than one run, more
// bullets than the store holds, or a deletion beyond its end; the store is
// then left as it was.
bool MergePasswordText(PasswordStore& store, std::wstring_view window_text, int caret);

}  // namespace toolkit
