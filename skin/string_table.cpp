/*
 * Keeps localized texts in an ordered map and decides when a later text may overwrite a stored
 * one. Offer inserts new keys freely but asks IsValidReplacement before overwriting.
 * IsValidReplacement first requires MarkupBalanced to find the tag counts even, then walks both
 * texts with NextPlaceholder and matches the stored %s, %d and %f in order. Set bypasses the check
 * entirely.
 */
#include "skin/string_table.h"

#include <array>

namespace skin {
namespace {

enum class Placeholder { kNone, kString, kDecimal, kFloat };

// The earliest of %s, %d, %f at or after `from`; `from` moves past it, or to
// the end when there is none.
Placeholder NextPlaceholder(std::wstring_view text, std::size_t& from) {
  // The bound i + 1 < size means a '%' in the last position never starts a placeholder. In "%%d"
  // the first '%' is passed over and the second one yields a %d.
  for (std::size_t i = from; i + 1 < text.size(); ++i) {
    if (text[i] != L'%') {
      continue;
    }
    Placeholder kind = Placeholder::kNone;
    switch (text[i + 1]) {
      case L's': kind = Placeholder::kString; break;
      case L'd': kind = Placeholder::kDecimal; break;
      case L'f': kind = Placeholder::kFloat; break;
      // This continue leaves the switch and moves on to the next i, so an unknown pair such as
      // "%x" is skipped without being counted.
      default: continue;
    }
    from = i + 2;
    return kind;
  }
  // Moving `from` to the end is what stops IsValidReplacement's loop over the stored text.
  from = text.size();
  return Placeholder::kNone;
}

}  // namespace

std::wstring StringTable::GetString(std::wstring_view key) const {
  // The std::less<> comparator lets a wstring_view key be looked up without building a wstring
  // first.
  auto it = texts_.find(key);
  return it == texts_.end() ? std::wstring() : it->second;
}

const wchar_t* StringTable::FindString(std::wstring_view key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? nullptr : it->second.c_str();
}

bool StringTable::Offer(std::wstring key, std::wstring text) {
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    texts_.emplace(std::move(key), std::move(text));
    return true;
  }
  // A key that is already stored keeps its old text when the check fails, and Offer then answers
  // false.
  if (!IsValidReplacement(it->second, text)) {
    return false;
  }
  it->second = std::move(text);
  return true;
}

void StringTable::Set(std::wstring key, std::wstring text) {
  texts_.insert_or_assign(std::move(key), std::move(text));
}

bool MarkupBalanced(std::wstring_view text) {
  struct Marker {
    std::wstring_view text;
    int kind;
    int step;
  };
  static constexpr std::array<Marker, 6> kMarkers{{{L"<b>", 0, +1},
                                                   {L"</b>", 0, -1},
                                                   {L"<i>", 1, +1},
                                                   {L"</i>", 1, -1},
                                                   {L"<a>", 2, +1},
                                                   {L"</a>", 2, -1}}};
  std::array<int, 3> counts{};
  std::size_t pos = 0;
  while (true) {
    std::size_t earliest = std::wstring_view::npos;
    const Marker* found = nullptr;
    // A marker that is not found gives npos, which is never below the starting earliest, so found
    // stays null only when no marker is left after pos.
    for (const Marker& marker : kMarkers) {
      const std::size_t at = text.find(marker.text, pos);
      if (at < earliest) {
        earliest = at;
        found = &marker;
      }
    }
    if (found == nullptr) {
      break;
    }
    // Only the net count per kind is kept, so "</b><b>" sums to zero and passes.
    counts[static_cast<std::size_t>(found->kind)] += found->step;
    pos = earliest + found->text.size();
  }
  return counts == std::array<int, 3>{};
}

bool IsValidReplacement(std::wstring_view stored, std::wstring_view replacement) {
  if (!MarkupBalanced(replacement)) {
    return false;
  }
  std::size_t in_stored = 0;
  std::size_t in_replacement = 0;
  // A missing placeholder in the replacement fails too. For stored "%s of %d" and replacement
  // "%s", the second round expects kDecimal but gets kNone.
  while (in_stored < stored.size()) {
    const Placeholder expected = NextPlaceholder(stored, in_stored);
    const Placeholder got = NextPlaceholder(replacement, in_replacement);
    if (expected != Placeholder::kNone && expected != got) {
      return false;
    }
  }
  return true;
}

}  // namespace skin
