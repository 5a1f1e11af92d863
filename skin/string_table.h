#pragma once
// The table of localized texts, looked up by exact-case key, and the rule
// that decides when a later language document may replace a stored text.

#include <map>
#include <string>
#include <string_view>

namespace skin {

class StringTable {
 public:
  // The text for `key`, or empty when the key is absent.
  std::wstring GetString(std::wstring_view key) const;
  // The stored zero-terminated text, or null. Valid until the table changes.
  const wchar_t* FindString(std::wstring_view key) const;

  // Inserts a new key; replaces a stored text only when `text` is a valid
  // replacement of it. Answers whether the table now holds `text`.
  bool Offer(std::wstring key, std::wstring text);
  // Unconditional, for the program's own adjustments (shortcut suffixes).
  void Set(std::wstring key, std::wstring text);
  void Clear() { texts_.clear(); }

  const std::map<std::wstring, std::wstring, std::less<>>& Texts() const { return texts_; }

 private:
  std::map<std::wstring, std::wstring, std::less<>> texts_;
};

// Whether the <b>, <i> and <a> markers of `text` open and close equally
// often (their order is not checked).
bool MarkupBalanced(std::wstring_view text);

// Whether `replacement` may take the place of `stored`: its markup is
// balanced and each %s, %d and %f of `stored`, in order, meets a placeholder
// of the same kind in `replacement`. Extra placeholders after those are fine.
bool IsValidReplacement(std::wstring_view stored, std::wstring_view replacement);

}  // namespace skin
