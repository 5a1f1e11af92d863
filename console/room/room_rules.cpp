/*
 * Stateless rules behind the room window. They map a room_info to panel names and picture paths,
 * build caption and list texts, clean sign-in and e-mail fields in place, compute registration
 * flags and form checks, and classify session ends. The in-place filters read a null-terminated
 * buffer up to size characters, write the kept characters back with a new terminator, and report
 * whether nothing was dropped.
 */
#include "console/room/room_rules.h"

#include <algorithm>
#include <cctype>

namespace room {

// The four sign-in panels count as signed in. The connecting, sign-out and registration panels do
// not.
bool IsSignedInPanel(std::wstring_view panel) {
  return panel == kPanelSignIn || panel == kPanelSignInFirst || panel == kPanelSignInReconnecting ||
         panel == kPanelSignInFirstReconnecting;
}

bool IsConnectingPanel(std::wstring_view panel) {
  return panel == kPanelConnecting || panel == kPanelConnectingError;
}

// Example: count 0 and status 2 give "signin_first_reconnecting"; count 5 and status 1 give
// "signin".
std::wstring PanelForRoom(const control::room_info& room) {
  std::wstring panel = room.count != 0 ? kPanelSignIn : kPanelSignInFirst;
  if (room.status == 2) panel += L"_reconnecting";
  return panel;
}

namespace {

// Membership 1 gives black and any other value gives gold. Callers pass only non-zero memberships.
const wchar_t* MembershipColour(std::uint32_t membership) { return membership == 1 ? L"black" : L"gold"; }

}  // namespace

// Example: membership 0, size 32 and status 3 give "skin:statuses\cl_server_wnd_32.png". Any other
// status appends "#grayed". Membership 1 at size 16 gives
// "skin:statuses\cl_server_wnd_black_16.png".
std::wstring WindowIconPath(const control::room_info& room, int size) {
  if (room.membership != 0) {
    return std::wstring(L"skin:statuses\\cl_server_wnd_") + MembershipColour(room.membership) + L"_" +
           std::to_wstring(size) + L".png";
  }
  return L"skin:statuses\\cl_server_wnd_" + std::to_wstring(size) + L".png" + (room.status == 3 ? L"" : L"#grayed");
}

std::wstring StatusPicturePath(const control::room_info& room) {
  if (room.membership != 0) {
    return std::wstring(L"skin:statuses\\cl_server_") + MembershipColour(room.membership) + L"_16.png";
  }
  return std::wstring(L"skin:statuses\\cl_server_16.png") + (room.status == 3 ? L"" : L"#grayed");
}

// Example: "abc" and "Main" give "abc - Main". An empty nickname gives "Main".
std::wstring Caption(std::wstring_view nickname, std::wstring_view main_caption) {
  if (nickname.empty()) return std::wstring(main_caption);
  return std::wstring(nickname) + L" - " + std::wstring(main_caption);
}

// Example: "abc" with count 3 gives "abc (3)", and with count 0 gives "abc".
std::wstring RoomNameText(std::wstring_view nickname, std::uint32_t count) {
  if (count == 0) return std::wstring(nickname);
  return std::wstring(nickname) + L" (" + std::to_wstring(count) + L")";
}

namespace {

// Works on the shorter of size and the string's length. remove_if shifts the kept characters
// forward in order, and the terminator goes right after them. Example: "a b" loses its space under
// the nickname range (33 to 127) and returns false, but keeps it under the password range (32 to
// 127).
bool KeepRange(wchar_t* buffer, std::size_t size, wchar_t low, wchar_t high) {
  wchar_t* end = buffer + std::min(size, std::char_traits<wchar_t>::length(buffer));
  wchar_t* kept = std::remove_if(buffer, end, [low, high](wchar_t c) { return c < low || c > high; });
  const bool clean = kept == end;
  *kept = L'\0';
  return clean;
}

}  // namespace

bool FilterNickname(wchar_t* buffer, std::size_t size) { return KeepRange(buffer, size, 33, 127); }
bool FilterPassword(wchar_t* buffer, std::size_t size) { return KeepRange(buffer, size, 32, 127); }

// Traced: event 2 with "connection_closed" reconnects, while event 3 with it shows a message.
// "cs_system_down" reconnects for events 2 and 3 only. An empty reason is always quiet.
// "af_kicked_by_server" is quiet only for event 2.
SessionEnd ClassifySessionEnd(std::int32_t session_event, std::string_view reason) {
  if ((session_event == 2 && (reason == "connection_closed" || reason == "cs_system_down")) ||
      (session_event == 3 && reason == "cs_system_down")) {
    return SessionEnd::kReconnect;
  }
  if (reason.empty() || (session_event == 2 && reason == "af_kicked_by_server")) return SessionEnd::kQuiet;
  return SessionEnd::kMessage;
}

std::wstring FingerprintForPeople(std::string_view hex) {
  const bool plain = hex.size() % 4 == 0 && !hex.empty() &&
                     std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  if (!plain) return std::wstring(hex.begin(), hex.end());
  std::wstring out;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (i != 0 && i % 4 == 0) out += i % 32 == 0 ? L'\n' : L' ';
    out += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(hex[i])));
  }
  return out;
}

std::wstring InvitationLink(std::wstring_view nickname) { return L"tellavo:join:" + std::wstring(nickname); }

namespace {

// Only ASCII letters and digits pass. Any other character, accented ones included, is dropped.
bool EmailCharacter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' ||
         c == L'_';
}

constexpr const char* kCountryCodes[] = {
    "af", "al", "dz", "as", "ad", "ao", "ai", "aq", "ag", "ar", "am", "aw", "au", "at", "az", "bs", "bh", "bd", "bb",
    "by", "be", "bz", "bj", "bm", "bt", "bo", "ba", "bw", "bv", "br", "io", "bn", "bg", "bf", "bi", "kh", "cm", "ca",
    "cv", "ky", "cf", "td", "cl", "cn", "cx", "cc", "co", "km", "cg", "cd", "ck", "cr", "ci", "hr", "cu", "cy", "cz",
    "dk", "dj", "dm", "do", "tp", "ec", "eg", "sv", "gq", "er", "ee", "et", "fk", "fo", "fj", "fi", "fr", "fx", "gf",
    "pf", "tf", "ga", "gm", "ge", "de", "gh", "gi", "gr", "gl", "gd", "gp", "gu", "gt", "gn", "gw", "gy", "ht", "hm",
    "va", "hn", "hk", "hu", "is", "in", "id", "ir", "iq", "ie", "il", "it", "jm", "jp", "jo", "kz", "ke", "ki", "kp",
    "kr", "kw", "kg", "la", "lv", "lb", "ls", "lr", "ly", "li", "lt", "lu", "mo", "mk", "mg", "mw", "my", "mv", "ml",
    "mt", "mh", "mq", "mr", "mu", "yt", "mx", "fm", "md", "mc", "mn", "ms", "ma", "mz", "mm", "na", "nr", "np", "nl",
    "an", "nc", "nz", "ni", "ne", "ng", "nu", "nf", "mp", "no", "om", "pk", "pw", "ps", "pa", "pg", "py", "pe", "ph",
    "pn", "pl", "pt", "pr", "qa", "re", "ro", "ru", "rw", "sh", "kn", "lc", "pm", "vc", "ws", "sm", "st", "sa", "sn",
    "sc", "sl", "sg", "sk", "si", "sb", "so", "za", "gs", "es", "lk", "sd", "sr", "sj", "sz", "se", "ch", "sy", "tw",
    "tj", "tz", "th", "tg", "tk", "to", "tt", "tn", "tr", "tm", "tc", "tv", "ug", "ua", "ae", "gb", "us", "um", "uy",
    "uz", "vu", "ve", "vn", "vg", "vi", "wf", "eh", "ye", "yu", "zr", "zm", "zw"};
constexpr const char* kRegionCodes[] = {"ar", "us", "cf", "tr", "sg", "cn", "fr", "ph", "in", "th"};

}  // namespace

bool FilterEmail(wchar_t* buffer, std::size_t size) {
  constexpr std::size_t kWorkedOn = 259;
  // Characters past 259 are never copied back. Since clean compares against the full length, such
  // input always reports false.
  const std::size_t length = std::min({size, std::char_traits<wchar_t>::length(buffer), kWorkedOn});
  std::wstring kept;
  bool at_seen = false;
  for (std::size_t i = 0; i < length; ++i) {
    const wchar_t c = buffer[i];
    if (c == L'@') {
      if (!at_seen) kept += c;
      at_seen = true;
    } else if (EmailCharacter(c)) {
      if (at_seen && c == L'.' && !kept.empty() && kept.back() == L'.') continue;
      kept += c;
    }
  }
  const bool clean = kept.size() == std::char_traits<wchar_t>::length(buffer);
  std::copy(kept.begin(), kept.end(), buffer);
  buffer[kept.size()] = L'\0';
  return clean;
}

std::uint32_t RegistrationFlags(int server_type_item, int video_item, bool feature_news) {
  // Example: server type item 2, video item 1 and news give 0x80|0x04|0x40|0x10 = 0xD4. Item
  // values outside the listed cases add nothing.
  std::uint32_t flags = 0x80;
  switch (server_type_item) {
    case 2: flags |= 0x04; break;
    case 3: flags |= 0x08; break;
    case 4: flags |= 0x01; break;
    default: break;
  }
  switch (video_item) {
    case 0: flags |= 0x20; break;
    case 1: flags |= 0x40; break;
    case 2: flags |= 0x60; break;
    default: break;
  }
  if (feature_news) flags |= 0x10;
  return flags;
}

std::vector<FormFailure> CheckRegistration(const RegistrationEntries& entries,
                                           const std::function<bool(std::wstring_view)>& valid_email) {
  // Every check runs, so the result lists all problems in this fixed order. E-mail validity is
  // left to the callback. The password length counts wchar_t units.
  std::vector<FormFailure> failures;
  if (entries.nickname.empty()) failures.push_back({L"error_reg_nickname_not_valid", L"nickname_reg_frame"});
  if (entries.password.size() < 6) failures.push_back({L"error_reg_password_not_correct", L"password_reg_frame"});
  if (!valid_email(entries.email)) failures.push_back({L"error_reg_incorrect_email_address", L"e_mail_reg_frame"});
  if (entries.server_type_item < 1) failures.push_back({L"error_reg_select_server_type", L"server_type_frame"});
  if (entries.location_item < 1) failures.push_back({L"error_reg_select_georaphic_area", L"location_users_frame"});
  return failures;
}

std::wstring FailureMessage(const std::vector<std::wstring>& texts) {
  // An empty list gives an empty string. A single text keeps its full stop. Example: {"A.", "B"}
  // gives "- A\n- B\n".
  if (texts.size() == 1) return texts.front();
  std::wstring message;
  for (std::wstring text : texts) {
    if (!text.empty() && text.back() == L'.') text.pop_back();
    message += L"- " + text + L"\n";
  }
  return message;
}

LocationTable MakeLocationTable(bool countries, const std::function<std::wstring(const std::wstring&)>& text) {
  const std::wstring display = countries ? L"country_" : L"region_";
  const std::wstring alias = countries ? L"aliase_country_" : L"aliase_region_";
  LocationTable table;
  // Each code looks up both a display text and an alias through text, keyed by prefix plus code.
  // "00" forms the prompt's keys.
  const auto add = [&](std::string_view code) {
    const std::wstring wide(code.begin(), code.end());
    table.emplace_back(text(display + wide), text(alias + wide));
  };
  add("00");
  if (countries) {
    for (const char* code : kCountryCodes) add(code);
  } else {
    for (const char* code : kRegionCodes) add(code);
  }
  // The prompt stays first; the choices read alphabetically.
  std::stable_sort(table.begin() + 1, table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return table;
}

}  // namespace room
