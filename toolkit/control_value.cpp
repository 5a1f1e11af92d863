/*
 * Converts control values between strings and the list and integer forms that controls share.
 */
#include "toolkit/control_value.h"

#include <climits>
#include <cwctype>

namespace toolkit {

std::vector<std::wstring> SplitListValue(std::wstring_view value) {
  std::vector<std::wstring> items;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && std::iswspace(value[i]) != 0) ++i;
    const std::size_t start = i;
    while (i < value.size() && std::iswspace(value[i]) == 0) ++i;
    // Runs of white space separate items, so "  a  bc " gives {"a", "bc"} and an empty or
    // all-blank value gives no items.
    if (i > start) items.emplace_back(value.substr(start, i - start));
  }
  return items;
}

std::wstring JoinListValue(const std::vector<std::wstring>& items) {
  std::wstring out;
  for (const std::wstring& item : items) {
    if (!out.empty()) out += L' ';
    out += item;
  }
  return out;
}

int LeadingInteger(std::wstring_view value) {
  std::size_t i = 0;
  while (i < value.size() && std::iswspace(value[i]) != 0) ++i;
  bool negative = false;
  // Only one sign is read, and a sign with no digits gives 0.
  if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) negative = value[i++] == L'-';
  long long n = 0;
  for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
    n = n * 10 + (value[i] - L'0');
    // Saturate instead of overflowing on absurd input.
    if (n > INT_MAX) {
      n = static_cast<long long>(INT_MAX) + 1;
    }
  }
  // The cap leaves INT_MAX + 1, so "-99999999999" negates to INT_MIN, and "99999999999" is limited
  // to INT_MAX below.
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

}  // namespace toolkit
