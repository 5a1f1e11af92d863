/*
 * Window-free helpers behind the settings window. They map pages to pending-action numbers, filter
 * typed text in place, convert between the profile flags byte and its two combo values, validate
 * the change page, join error texts, insert markup, wipe secrets and build the percent-encoded
 * room page address. None of them keeps state, so each result depends only on the arguments.
 */
#include "console/settings/settings_rules.h"

#include <algorithm>
#include <cstring>

namespace settings {

// Pending numbers follow the kPages order, starting at kPendingFirstPage: the first page gives 4
// and the seventh gives 10.
int PendingForPage(std::wstring_view page) {
  for (std::size_t i = 0; i < kPageCount; ++i) {
    if (page == kPages[i]) return kPendingFirstPage + static_cast<int>(i);
  }
  return kPendingNone;
}

std::wstring PageOfPending(int pending) {
  // Any number outside 4 to 10, such as kPendingStay (3) or 11, has no page.
  if (pending < kPendingFirstPage || pending >= kPendingFirstPage + static_cast<int>(kPageCount)) return {};
  return kPages[pending - kPendingFirstPage];
}

bool IsRoomPage(std::wstring_view page) {
  // Only indexes 0 to 2 are room pages; the operator list page at index 3 is not one.
  return page == kPages[0] || page == kPages[1] || page == kPages[2];
}

// Only indexes 4 and 5 are profile pages; the change page at index 6 is left out.
bool IsProfilePage(std::wstring_view page) { return page == kPages[4] || page == kPages[5]; }

namespace {

template <class Keep>
bool KeepOnly(wchar_t* buffer, std::size_t size, Keep keep) {
  if (buffer == nullptr) return true;
  std::size_t out = 0;
  std::size_t in = 0;
  for (; in < size && buffer[in] != L'\0'; ++in) {
    if (keep(buffer[in])) buffer[out++] = buffer[in];
  }
  // A new terminator is written after the kept characters whenever it fits within size.
  if (out < size) buffer[out] = L'\0';
  // False tells the edit that characters were taken out.
  return out == in;
}

bool EmailCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' ||
         c == L'_';
}

}  // namespace

bool FilterPassword(wchar_t* buffer, std::size_t size) {
  // Keeps printable ASCII, including the space and 127; é and U+0080 are removed.
  return KeepOnly(buffer, size, [](wchar_t c) { return c >= 32 && c <= 127; });
}

bool FilterNickname(wchar_t* buffer, std::size_t size) {
  // Same range as the password filter, except that the space (32) is removed too.
  return KeepOnly(buffer, size, [](wchar_t c) { return c >= 33 && c <= 127; });
}

std::wstring EmailFiltered(std::wstring_view text) {
  // Text longer than 259 characters is cut before filtering, so the result never exceeds 259.
  if (text.size() > 259) text = text.substr(0, 259);
  const std::size_t at = text.find(L'@');
  std::wstring out;
  // Before the first '@', allowed characters are kept and dots may repeat. With no '@', substr(0,
  // npos) takes the whole text, and it is returned without an '@' being added.
  for (wchar_t c : text.substr(0, at)) {
    if (EmailCharacter(c)) out += c;
  }
  if (at == std::wstring_view::npos) return out;
  out += L'@';
  bool last_dot = false;
  // After the first '@', any later '@' is dropped as a disallowed character and runs of dots
  // collapse to one; for example, "ex..am@ple" becomes "ex.ample".
  for (wchar_t c : text.substr(at + 1)) {
    if (!EmailCharacter(c)) continue;
    if (c == L'.' && last_dot) continue;
    last_dot = c == L'.';
    out += c;
  }
  return out;
}

bool FilterEmail(wchar_t* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return true;
  // wcsnlen bounds the read to size, so the scan stops at size even without a terminator.
  const std::wstring_view typed(buffer, wcsnlen(buffer, size));
  const std::wstring filtered = EmailFiltered(typed);
  if (filtered == typed) return true;
  // Filtering only removes characters, and the cap at size - 1 keeps room for the terminator
  // written next.
  const std::size_t n = std::min(filtered.size(), size - 1);
  std::copy_n(filtered.begin(), n, buffer);
  buffer[n] = L'\0';
  return false;
}

std::uint32_t ProfileFlags(std::wstring_view server_type, std::wstring_view resolution) {
  // Bit 7 is always set, and server type "1" adds no bit. For example, type "2" with resolution
  // "2" gives 0x80 | 0x04 | 0x60 = 0xE4.
  std::uint32_t flags = 0x80;
  if (server_type == L"2") flags |= 0x04;
  if (server_type == L"3") flags |= 0x08;
  if (server_type == L"4") flags |= 0x01;
  if (resolution == L"0") flags |= 0x20;
  if (resolution == L"1") flags |= 0x40;
  if (resolution == L"2") flags |= 0x60;
  return flags;
}

std::wstring ServerTypeOf(std::uint32_t flags) {
  if (flags == 0) return {};
  // Only bits 0, 2 and 3 are read, and a mix of them such as 0x05 maps to nothing. For example,
  // 0x81 & 0x0D = 0x01 gives "4".
  switch (flags & 0x0D) {
    case 0x00: return L"1";
    case 0x01: return L"4";
    case 0x04: return L"2";
    case 0x08: return L"3";
    default: return {};
  }
}

std::wstring ResolutionOf(std::uint32_t flags) {
  if (flags == 0) return {};
  // Bits 5 and 6 together encode the three resolutions, and neither bit set gives an empty value.
  switch (flags & 0x60) {
    case 0x20: return L"0";
    case 0x40: return L"1";
    case 0x60: return L"2";
    default: return {};
  }
}

std::vector<std::pair<std::wstring, std::wstring>> ValidateChange(const ChangeRequest& r,
                                                                  bool (*email_valid)(std::wstring_view, const void*),
                                                                  const void* context) {
  std::vector<std::pair<std::wstring, std::wstring>> errors;
  const wchar_t* const kOld = L"set_profile_chep_old_password_edit";
  const wchar_t* const kNew = L"set_profile_chep_new_password_edit";
  // The current password is judged only by length: empty, or 3 characters or fewer, is an error.
  if (r.current_password.empty()) {
    errors.emplace_back(L"error_old_passwords_must_be_filled", kOld);
  } else if (r.current_password.size() <= 3) {
    errors.emplace_back(L"error_old_passwords_not_correct", kOld);
  }
  if (!r.new_password.empty() && r.new_password.size() < 6) {
    errors.emplace_back(L"error_reg_password_not_correct", kNew);
  }
  // When nothing would change, the checks stop here, so no mismatch or e-mail error is reported;
  // errors already added stay in the list.
  if (r.new_password.empty() && r.confirmation.empty() && r.new_email.empty()) {
    errors.emplace_back(L"error_empty_new_password_and_email", kNew);
    return errors;
  }
  if (r.new_password != r.confirmation) {
    errors.emplace_back(L"error_two_passwords_do_not_mach", L"set_profile_chep_confirm_password_edit");
  }
  // A null checker makes every non-empty new address an error.
  if (!r.new_email.empty() && (email_valid == nullptr || !email_valid(r.new_email, context))) {
    errors.emplace_back(L"error_incorrect_email_address", L"set_profile_chep_new_email_edit");
  }
  return errors;
}

std::wstring JoinErrors(const std::vector<std::wstring>& texts) {
  // A single text comes back untouched, full stop included, and an empty list gives an empty
  // string.
  if (texts.size() == 1) return texts.front();
  std::wstring out;
  for (std::wstring text : texts) {
    if (!text.empty() && text.back() == L'.') text.pop_back();
    out += L"- " + text + L"\n";
  }
  return out;
}

Wrapped WrapSelection(const std::wstring& text, int start, int end, wchar_t tag) {
  const int size = static_cast<int>(text.size());
  start = std::clamp(start, 0, size);
  end = std::clamp(end, start, size);
  const std::wstring inner = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  const std::wstring open = std::wstring(L"<") + tag + L">";
  const std::wstring close = std::wstring(L"</") + tag + L">";
  Wrapped w;
  w.text = text.substr(0, static_cast<std::size_t>(start)) + open + inner + close + text.substr(static_cast<std::size_t>(end));
  // The selection shifts by the length of the opening tag, which is three characters for a
  // one-character tag. For example, "hello" at 4..9 in "say hello now" moves to 7..12.
  w.start = start + 3;
  w.end = end + 3;
  return w;
}

namespace {
template <class S>
void WipeString(S& secret) {
  if (!secret.empty()) {
    // The zeros are written through a volatile pointer so the stores are not dropped before clear;
    // shrink_to_fit then asks the string to give up its buffer.
    volatile auto* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) p[i] = 0;
  }
  secret.clear();
  secret.shrink_to_fit();
}
}  // namespace

void Wipe(std::string& secret) { WipeString(secret); }
void Wipe(std::wstring& secret) { WipeString(secret); }

}  // namespace settings

namespace settings {

std::wstring RoomInformationPage(const std::string& nickname) {
  static const char* const kHex = "0123456789ABCDEF";
  std::wstring out = L"https://www.holvane.example/rooms/";
  // Each byte of the UTF-8 nickname is handled alone, so a multi-byte character becomes several
  // %XX triplets. Only the RFC 3986 unreserved characters pass through unchanged.
  for (const char ch : nickname) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<wchar_t>(c);
    } else {
      out += L'%';
      out += static_cast<wchar_t>(kHex[c >> 4]);
      out += static_cast<wchar_t>(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace settings
