/*
 * Checks e-mail text, rates a password from 0 to 4, and fills a restricted printf-like pattern
 * with up to four integers. The rating folds case without the locale, then scores per character,
 * per alphabet run and per class before mapping the total to a level. The functions share no
 * state.
 */
#include "console/engine/text_rules.h"

#include <cwctype>
#include <string>

namespace console::engine {

bool IsValidEmail(std::wstring_view text) {
  const std::size_t at = text.find(L'@');
  // Rejecting at == 0 first keeps text[at - 1] in range.
  if (at == std::wstring_view::npos || at == 0) return false;
  if (text.front() == L'.' || text[at - 1] == L'.') return false;
  // The first dot with at least one character between it and the at sign.
  const std::size_t dot = text.find(L'.', at + 2);
  if (dot == std::wstring_view::npos) return false;
  // A character must follow that dot: "a@b." fails.
  return dot + 1 < text.size();
}

namespace {

// Lower case for ASCII and the Latin-1 letters only (not U+00D7, the
// multiplication sign): names compare the same on every machine, whatever
// the locale.
wchar_t Fold(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return static_cast<wchar_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<wchar_t>(c + 32);
  return c;
}

std::wstring FoldAll(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = Fold(c);
  return out;
}

bool IsUpper(wchar_t c) { return c >= L'A' && c <= L'Z'; }
bool IsLower(wchar_t c) { return c >= L'a' && c <= L'z'; }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

int PasswordStrength(std::wstring_view password, std::wstring_view nickname) {
  if (password.empty()) return 0;
  const std::wstring folded = FoldAll(password);
  // A folded substring search: "xxSecretRoom42!" holds "secretroom" and rates 0 whatever else it
  // would score.
  if (!nickname.empty() && folded.find(FoldAll(nickname)) != std::wstring::npos) return 0;

  const int length = static_cast<int>(password.size());
  // Length counts white space; the class counts below use the packed text without it.
  int score = 4 * length;

  std::wstring packed;
  for (wchar_t c : password) {
    if (!IsSpace(c)) packed.push_back(c);
  }
  const int n = static_cast<int>(packed.size());
  int upper = 0, lower = 0, digits = 0, symbols = 0;
  // -2 means no earlier character of the class, so the i - 1 test cannot match at i = 0.
  int last_upper = -2, last_lower = -2, last_digit = -2;
  for (int i = 0; i < n; ++i) {
    const wchar_t c = packed[static_cast<std::size_t>(i)];
    // Digits and symbols earn 2 only between the first and last packed characters.
    const bool inner = i > 0 && i < n - 1;
    if (IsUpper(c)) {
      if (last_upper == i - 1) score -= 2;
      last_upper = i;
      ++upper;
    } else if (IsLower(c)) {
      if (last_lower == i - 1) score -= 2;
      last_lower = i;
      ++lower;
    } else if (IsDigit(c)) {
      if (inner) score += 2;
      if (last_digit == i - 1) score -= 2;
      last_digit = i;
      ++digits;
    } else if (c != L'_') {
      if (inner) score += 2;
      ++symbols;
    }
    // A character seen k times (folded) costs k - 1 per occurrence, k(k - 1) in all: the two s of
    // "password" cost 2.
    for (int j = 0; j < n; ++j) {
      if (j != i && Fold(packed[static_cast<std::size_t>(j)]) == Fold(c)) score -= 1;
    }
  }

  if (n >= 3) {
    const std::wstring text = FoldAll(packed);
    auto penalise_runs = [&](wchar_t first, wchar_t last) {
      for (wchar_t start = first; start + 2 <= last; ++start) {
        const std::wstring run{start, static_cast<wchar_t>(start + 1), static_cast<wchar_t>(start + 2)};
        const std::wstring reversed(run.rbegin(), run.rend());
        // Each run or its reverse costs 3 once, however often it occurs; folding makes "ABC" count
        // too.
        if (text.find(run) != std::wstring::npos || text.find(reversed) != std::wstring::npos) score -= 3;
      }
    };
    penalise_runs(L'a', L'y');  // "abc" ... "wxy"
    penalise_runs(L'0', L'9');  // "012" ... "789"
  }

  if (upper > 0 && upper < length) score += 2 * (length - upper);
  if (lower > 0 && lower < length) score += 2 * (length - lower);
  if (digits > 0 && digits < length) score += 4 * digits;
  if (symbols > 0) score += 6 * symbols;
  const bool letters = upper + lower > 0;
  // Letters only, or digits only, lose one point per character.
  if ((letters && digits == 0 && symbols == 0) || (!letters && symbols == 0 && digits > 0)) score -= length;

  const int met = (length >= 8 ? 1 : 0) + (upper > 0) + (lower > 0) + (digits > 0) + (symbols > 0);
  // Below eight characters met is at most 4, so this bonus needs length 8 and three of the four
  // classes.
  if (met > (length >= 8 ? 3 : 4)) score += 2 * met;

  // Worked: "aB1!cD2@" gets 32 for length, 6 for inner digits and symbols, 12 + 12 for the upper
  // and lower counts, 8 for digits, 12 for symbols and 10 for met = 5: 92, level 4.
  if (score <= 20) return 0;
  if (score <= 40) return 1;
  if (score <= 60) return 2;
  if (score <= 80) return 3;
  return 4;
}

std::wstring FormatNumbers(std::wstring_view format, const int (&values)[4]) {
  static constexpr wchar_t kHexLower[] = L"0123456789abcdef";
  static constexpr wchar_t kHexUpper[] = L"0123456789ABCDEF";
  std::wstring out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const wchar_t c = format[i];
    // A '%' as the last character is copied as it is.
    if (c != L'%' || i + 1 == format.size()) {
      out.push_back(c);
      continue;
    }
    const wchar_t conversion = format[i + 1];
    if (conversion == L'%') {
      out.push_back(L'%');
      ++i;
      continue;
    }
    const bool hex = conversion == L'x' || conversion == L'X';
    const bool decimal = conversion == L'd' || conversion == L'i' || conversion == L'u' || conversion == L's';
    // Only the '%' is copied here; the letter follows on the next pass, so "%n" stays "%n".
    if (!hex && !decimal) {
      out.push_back(c);
      continue;
    }
    ++i;
    if (next == 4) continue;  // no value left: the conversion gives nothing
    const int value = values[next++];
    if (decimal) {
      // %s reads an int just like %d; %u prints the value read as unsigned.
      out += conversion == L'u' ? std::to_wstring(static_cast<unsigned>(value)) : std::to_wstring(value);
      continue;
    }
    const wchar_t* digits_of = conversion == L'x' ? kHexLower : kHexUpper;
    auto rest = static_cast<unsigned>(value);
    std::wstring hex_digits;
    // Nibbles are prepended from the lowest up; the do-while gives "0" for zero, and -1 gives one
    // f per nibble of its unsigned form.
    do {
      hex_digits.insert(hex_digits.begin(), digits_of[rest & 0xF]);
      rest >>= 4;
    } while (rest != 0);
    out += hex_digits;
  }
  return out;
}

}  // namespace console::engine
