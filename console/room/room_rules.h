#pragma once
// The room window's rules that need no window: panel names and which panel a
// room state selects, the room status pictures, the caption, the sign-in
// form's filters and the reaction to a session's end. Kept apart so that the
// tables of cases run without a skin.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/control_client.h"

namespace room {

// The panels of "mainwindow".
inline constexpr const wchar_t* kPanelSignOut = L"signout";
inline constexpr const wchar_t* kPanelConnecting = L"connecting";
inline constexpr const wchar_t* kPanelConnectingError = L"connecting_error";
inline constexpr const wchar_t* kPanelSignIn = L"signin";
inline constexpr const wchar_t* kPanelSignInFirst = L"signin_first";
inline constexpr const wchar_t* kPanelSignInReconnecting = L"signin_reconnecting";
inline constexpr const wchar_t* kPanelSignInFirstReconnecting = L"signin_first_reconnecting";
inline constexpr const wchar_t* kPanelRegistrationFill = L"registration_fill_data";
inline constexpr const wchar_t* kPanelRegistrationLoading = L"registration_loading";

bool IsSignedInPanel(std::wstring_view panel);
bool IsConnectingPanel(std::wstring_view panel);
// The signed-in panel for a room state: "signin" with users counted, else
// "signin_first"; the "_reconnecting" form while the status is 2.
std::wstring PanelForRoom(const control::room_info& room);

// Window icons (16 or 32) and the status picture / room list entry.
std::wstring WindowIconPath(const control::room_info& room, int size);
std::wstring StatusPicturePath(const control::room_info& room);

// "%s - %s" with the nickname and the product caption, or the caption alone.
std::wstring Caption(std::wstring_view nickname, std::wstring_view main_caption);

// The room name line: the nickname, with the count in "%1% (%2%)" when non-zero.
std::wstring RoomNameText(std::wstring_view nickname, std::uint32_t count);

// Input filters of the sign-in form: characters outside the range are
// dropped; true when nothing had to be dropped.
inline constexpr int kNicknameMaxLength = 39;
inline constexpr int kPasswordMaxLength = 19;
bool FilterNickname(wchar_t* buffer, std::size_t size);  // 33 to 127
bool FilterPassword(wchar_t* buffer, std::size_t size);  // 32 to 127

// The e-mail filter of the registration and profile forms: before the first
// at sign only letters, digits, '-', '.' and '_'; after it the same, with
// runs of dots made one and later at signs dropped. Works on at most 259
// characters; true when nothing had to be dropped.
inline constexpr int kEmailMaxLength = 79;
bool FilterEmail(wchar_t* buffer, std::size_t size);

// Registration flags: the base, the room type (server type item 1 general,
// 2 deaf, 3 audio only, 4 adult), the video (item 0 classic, 1 recommended,
// 2 super) and the feature news.
std::uint32_t RegistrationFlags(int server_type_item, int video_item, bool feature_news);

// The registration form's checks in their order; each failure names its
// text key and the control to mark.
struct RegistrationEntries {
  std::wstring nickname;
  std::wstring password;
  std::wstring email;
  int server_type_item = 0;
  int location_item = 0;
};
struct FormFailure {
  const wchar_t* key;
  const wchar_t* control;
};
std::vector<FormFailure> CheckRegistration(const RegistrationEntries& entries,
                                           const std::function<bool(std::wstring_view)>& valid_email);
// One failure's text as it stands; several as "- text\n" lines, each
// without its final full stop.
std::wstring FailureMessage(const std::vector<std::wstring>& texts);

// A location table: (display text, alias) with the prompt first and the
// rest in the order of their display texts.
using LocationTable = std::vector<std::pair<std::wstring, std::wstring>>;
LocationTable MakeLocationTable(bool countries, const std::function<std::wstring(const std::wstring&)>& text);

// What a window does when its session ends (FinishSession with event e and
// reason r), before it looks at its own flags.
enum class SessionEnd {
  kReconnect,  // remember the reason, show a connecting panel, sign in again at once
  kQuiet,      // sign in again when a sign-out was requested, else "signout" without a message
  kMessage,    // "signout" with the reason's message
};
SessionEnd ClassifySessionEnd(std::int32_t session_event, std::string_view reason);

// A certificate fingerprint (hex digits) for people: upper case in groups
// of four, eight groups a line (a SHA-256 fills two lines). Anything but
// whole groups of hex digits comes back as it was.
std::wstring FingerprintForPeople(std::string_view hex);

// The invitation address of a room: "tellavo:join:" and the nickname.
std::wstring InvitationLink(std::wstring_view nickname);

}  // namespace room
