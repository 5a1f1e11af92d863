#include "console/room/room_rules.h"

#include <algorithm>
#include <cctype>

namespace room {

bool IsSignedInPanel(std::wstring_view panel) {
  return panel == kPanelSignIn || panel == kPanelSignInFirst || panel == kPanelSignInReconnecting ||
         panel == kPanelSignInFirstReconnecting;
}

bool IsConnectingPanel(std::wstring_view panel) {
  return panel == kPanelConnecting || panel == kPanelConnectingError;
}

std::wstring PanelForRoom(const control::room_info& room) {
  std::wstring panel = room.count != 0 ? kPanelSignIn : kPanelSignInFirst;
  if (room.status == 2) panel += L"_reconnecting";
  return panel;
}

namespace {

const wchar_t* MembershipColour(std::uint32_t membership) { return membership == 1 ? L"black" : L"gold"; }

}  // namespace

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

std::wstring Caption(std::wstring_view nickname, std::wstring_view main_caption) {
  if (nickname.empty()) return std::wstring(main_caption);
  return std::wstring(nickname) + L" - " + std::wstring(main_caption);
}

std::wstring RoomNameText(std::wstring_view nickname, std::uint32_t count) {
  if (count == 0) return std::wstring(nickname);
  return std::wstring(nickname) + L" (" + std::to_wstring(count) + L")";
}

namespace {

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

}  // namespace room
