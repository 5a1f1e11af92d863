/*
 * Helpers for the value formats the controls share: the access bits turn into an enabled state,
 * while numbers, lists and their joined form are read from and written to wide strings.
 */
#include "toolkit/value.h"

#include <climits>
#include <cwctype>

#include "toolkit/object.h"

namespace toolkit {

void ApplyAccess(IObjectTS& object, std::int32_t access) {
  object.Enable(AccessEnables(access));
}

int LeadingInteger(std::wstring_view value) {
  std::size_t i = 0;
  while (i < value.size() && std::iswspace(static_cast<wint_t>(value[i]))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == L'-' || value[i] == L'+')) negative = value[i++] == L'-';
  long long n = 0;
  // Example: "  -42px" skips the spaces, takes the sign, reads 4 and 2, and stops at 'p', giving
  // -42. Once `n` passes INT_MAX + 1, further digits are skipped, so `n` stays far inside the long
  // long range.
  for (; i < value.size() && value[i] >= L'0' && value[i] <= L'9'; ++i) {
    // Saturate rather than wrap: "99999999999" is the largest position.
    if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (value[i] - L'0');
  }
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  // Example: "-99999999999" saturates, is negated, and is clamped to INT_MIN.
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

std::vector<std::wstring> SplitAtWhiteSpace(std::wstring_view value) {
  std::vector<std::wstring> pieces;
  std::size_t i = 0;
  // Example: "  a  bc " gives {"a", "bc"}; an empty or all-space value gives an empty vector.
  while (i < value.size()) {
    while (i < value.size() && std::iswspace(static_cast<wint_t>(value[i]))) ++i;
    const std::size_t start = i;
    while (i < value.size() && !std::iswspace(static_cast<wint_t>(value[i]))) ++i;
    if (i > start) pieces.emplace_back(value.substr(start, i - start));
  }
  return pieces;
}

std::wstring JoinListValue(const std::vector<std::wstring>& items) {
  std::wstring out;
  for (const std::wstring& item : items) {
    // The separator goes only after some text, so no list starts with a space.
    if (!out.empty()) out += L' ';
    out += item;
  }
  return out;
}

}  // namespace toolkit
