/*
 * Holds password text as 16-bit units in ZeroingChars, a growable buffer that zeroes its memory
 * before giving it up. PasswordStore keeps each unit XORed with Mask(i) for its position i. Insert
 * and Erase re-mask the units that shift, so stored unit i always equals plain unit i XOR Mask(i).
 * MergePasswordText works out, from an edit's bullet display and caret, which edit was made and
 * applies it to the store; Reveal and Text turn the units back into plain text.
 */
#include "toolkit/password_store.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/text_edit.h"

namespace toolkit {

namespace {

// Set by SetReleaseHook; when set, FreeBlock calls it with each block after wiping and before
// freeing.
ZeroingChars::ReleaseHook g_release_hook = nullptr;

// A store the compiler may not drop although the block is freed next.
void Wipe(void* p, std::size_t bytes) {
  auto* v = static_cast<volatile unsigned char*>(p);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = 0;
}

void FreeBlock(std::uint16_t* block, std::size_t capacity) {
  if (block == nullptr) return;
  Wipe(block, capacity * sizeof(std::uint16_t));
  if (g_release_hook != nullptr) g_release_hook(block, capacity * sizeof(std::uint16_t));
  std::free(block);
}

}  // namespace

ZeroingChars::~ZeroingChars() { Release(); }

void ZeroingChars::SetReleaseHook(ReleaseHook hook) { g_release_hook = hook; }

void ZeroingChars::Release() {
  FreeBlock(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void ZeroingChars::InsertGap(std::size_t at, std::size_t count) {
  if (count == 0) return;
  at = std::min(at, size_);
  if (size_ + count > capacity_) {
    // Grows to the largest of 16, double the capacity, and the size needed: size 10, capacity 16
    // and count 10 give 32.
    const std::size_t capacity = std::max<std::size_t>({16, capacity_ * 2, size_ + count});
    auto* block = static_cast<std::uint16_t*>(std::calloc(capacity, sizeof(std::uint16_t)));
    // Allocation failure ends the program instead of throwing.
    if (block == nullptr) std::abort();
    if (size_ > 0) std::memcpy(block, data_, size_ * sizeof(std::uint16_t));
    // The old block is wiped by FreeBlock before it is freed.
    FreeBlock(data_, capacity_);
    data_ = block;
    capacity_ = capacity;
  }
  // The gap still holds the units that were there before; callers must overwrite it.
  std::memmove(data_ + at + count, data_ + at, (size_ - at) * sizeof(std::uint16_t));
  size_ += count;
}

void ZeroingChars::Erase(std::size_t at, std::size_t count) {
  if (at >= size_) return;
  count = std::min(count, size_ - at);
  std::memmove(data_ + at, data_ + at + count, (size_ - at - count) * sizeof(std::uint16_t));
  size_ -= count;
  // The slots given up still hold characters.
  Wipe(data_ + size_, count * sizeof(std::uint16_t));
}

void ZeroingChars::Clear() {
  // Wipes the whole capacity, not just size_, and keeps the block for reuse.
  if (data_ != nullptr) Wipe(data_, capacity_ * sizeof(std::uint16_t));
  size_ = 0;
}

PasswordStore::PasswordStore() {
  std::minstd_rand generator(
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  // A single value, drawn from a generator seeded with the clock, fills every entry of mask_.
  const auto value = static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 32767)(generator));
  std::fill(std::begin(mask_), std::end(mask_), value);
}

// Fills every entry of mask_ with the given value.
PasswordStore::PasswordStore(std::uint16_t mask_value) { std::fill(std::begin(mask_), std::end(mask_), mask_value); }

// The units themselves are wiped by the ZeroingChars destructor.
PasswordStore::~PasswordStore() { Wipe(mask_, sizeof(mask_)); }

void PasswordStore::Assign(std::wstring_view text) {
  chars_.Clear();
  Insert(0, text);
}

void PasswordStore::Insert(std::size_t at, std::wstring_view text) {
  // 16-bit units: characters beyond the first plane take a surrogate pair,
  // and a bullet of their own each in the edit.
  std::size_t units = 0;
  // Counts the units first, so that the gap is opened once.
  for (const wchar_t c : text) units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
  at = std::min(at, chars_.size());
  chars_.InsertGap(at, units);
  std::size_t i = at;
  for (const wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF) {
      const std::uint32_t v = code - 0x10000;
      // Example: U+1F600 gives v = 0xF600, stored as 0xD83D and 0xDE00 before masking.
      chars_[i] = static_cast<std::uint16_t>((0xD800 + (v >> 10)) ^ Mask(i));
      ++i;
      chars_[i] = static_cast<std::uint16_t>((0xDC00 + (v & 0x3FF)) ^ Mask(i));
    } else {
      chars_[i] = static_cast<std::uint16_t>(code ^ Mask(i));
    }
    ++i;
  }
  // Characters after the gap moved to other mask entries.
  for (std::size_t j = at + units; j < chars_.size(); ++j) {
    // A unit now at j was at j - units, so XORing with its old mask removes that mask and XORing
    // with the new one applies it.
    chars_[j] = static_cast<std::uint16_t>(chars_[j] ^ Mask(j - units) ^ Mask(j));
  }
}

void PasswordStore::Erase(std::size_t at, std::size_t count) {
  if (at >= chars_.size()) return;
  count = std::min(count, chars_.size() - at);
  chars_.Erase(at, count);
  for (std::size_t i = at; i < chars_.size(); ++i) {
    // A unit now at i was at i + count before the erase.
    chars_[i] = static_cast<std::uint16_t>(chars_[i] ^ Mask(i + count) ^ Mask(i));
  }
}

void PasswordStore::Reveal(ZeroingChars& out) const {
  out.Clear();
  out.InsertGap(0, chars_.size());
  // The plain units land in a ZeroingChars, so the caller's buffer is wiped when released.
  for (std::size_t i = 0; i < chars_.size(); ++i) out[i] = static_cast<std::uint16_t>(chars_[i] ^ Mask(i));
}

std::wstring PasswordStore::Text() const {
  ZeroingChars plain;
  Reveal(plain);
  return WideFromUnits(plain);
}

std::wstring WideFromUnits(const ZeroingChars& units) {
  std::wstring text;
  text.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t u = units[i];
    // A high surrogate followed by a low one combines into one character; lone surrogates are
    // copied as they are.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
      ++i;
    } else {
      text.push_back(static_cast<wchar_t>(u));
    }
  }
  return text;
}

bool MergePasswordText(PasswordStore& store, std::wstring_view text, int caret) {
  const std::size_t stored = store.Length();
  const auto is_bullet = [](wchar_t c) { return c == platform::kPasswordBullet; };
  // The display is split into k leading bullets, n typed characters, and t trailing bullets.
  const std::size_t k = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), is_bullet) - text.begin());
  const std::size_t n =
      static_cast<std::size_t>(std::find_if(text.begin() + static_cast<std::ptrdiff_t>(k), text.end(), is_bullet) -
                               (text.begin() + static_cast<std::ptrdiff_t>(k)));
  const std::size_t t = text.size() - k - n;
  // What follows the new characters must be bullets only.
  if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(k + n), text.end(), is_bullet)) return false;
  if (text.size() > stored || n > 0) {
    // The kept bullets stand for k leading and t trailing stored characters, so together they
    // cannot exceed the store, and what lies between is replaced. With 5 stored and "•x•" (k 1, n
    // 1, t 1), 3 characters at 1 are erased and x is inserted.
    if (k + t > stored) return false;
    store.Erase(k, stored - t - k);
    store.Insert(k, text.substr(k, n));
    return true;
  }
  // Bullets only, no more than stored: characters were deleted at the caret. With 6 stored, 4
  // bullets and caret 2, characters 2 and 3 are removed.
  const std::size_t removed = stored - text.size();
  if (removed == 0) return true;
  // A negative caret, or a removal running past the end, leaves the store unchanged and reports
  // failure.
  if (caret < 0 || static_cast<std::size_t>(caret) + removed > stored) return false;
  store.Erase(static_cast<std::size_t>(caret), removed);
  return true;
}

}  // namespace toolkit
