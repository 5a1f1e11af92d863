#pragma once
// The settings window's rules that need no window: the input filters, the
// profile's flags byte, the change page's checks, the message-of-the-day
// markup, and wiping typed secrets. GUI thread or any.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace settings {

// The pages in the order of the pending actions 4 to 10.
inline constexpr const wchar_t* kPages[] = {L"room_general",       L"room_room_access", L"room_motd",
                                            L"room_operator_list", L"profile_common",   L"profile_comments",
                                            L"profile_change_email_password"};
inline constexpr std::size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);
inline constexpr const wchar_t* kLoadingPage = L"loading";

// Pending actions.
inline constexpr int kPendingNone = 0;
inline constexpr int kPendingCloseOk = 1;
inline constexpr int kPendingCloseCancel = 2;
inline constexpr int kPendingStay = 3;
inline constexpr int kPendingFirstPage = 4;
// The action that switches to `page`; kPendingNone for an unknown page.
int PendingForPage(std::wstring_view page);
// The page of a switching action; empty for the others.
std::wstring PageOfPending(int pending);

bool IsRoomPage(std::wstring_view page);      // general, access, motd
bool IsProfilePage(std::wstring_view page);   // common, comments


// Input filters (toolkit::InputFilter form): the NUL-terminated text in
// `buffer` is rewritten in place; false when something was taken out.
bool FilterPassword(wchar_t* buffer, std::size_t size);  // keeps 32-127
bool FilterNickname(wchar_t* buffer, std::size_t size);  // keeps 33-127
bool FilterEmail(wchar_t* buffer, std::size_t size);
// What the e-mail filter keeps of `text` (at most 259 characters read).
std::wstring EmailFiltered(std::wstring_view text);

// The profile's flags byte (item 6) from the two combo values; bit 7 is
// always set. Server type "1" general, "2" deaf, "3" audio only, "4" adult;
// resolution "0" classic, "1" recommended, "2" super.
std::uint32_t ProfileFlags(std::wstring_view server_type, std::wstring_view resolution);
// The combo values for a flags byte; both empty for 0.
std::wstring ServerTypeOf(std::uint32_t flags);
std::wstring ResolutionOf(std::uint32_t flags);

// The change page's checks: (message key, control name) per error, in order.
struct ChangeRequest {
  std::wstring current_password;
  std::wstring new_password;
  std::wstring confirmation;
  std::wstring new_email;
};

std::vector<std::pair<std::wstring, std::wstring>> ValidateChange(const ChangeRequest& request,
                                                                  bool (*email_valid)(std::wstring_view, const void*),
                                                                  const void* context);
// One error's text as it stands; several as lines "- %s\n" without their
// final full stops.
std::wstring JoinErrors(const std::vector<std::wstring>& texts);

// Wraps text[start, end) in "<tag>...</tag>"; the new selection is the old
// text, now at start + 3 to end + 3.
struct Wrapped {
  std::wstring text;
  int start = 0;
  int end = 0;
};
Wrapped WrapSelection(const std::wstring& text, int start, int end, wchar_t tag);

// Overwrites a secret before it is released.
void Wipe(std::string& secret);
void Wipe(std::wstring& secret);

}  // namespace settings

namespace settings {
// The provider's pages the window opens (placeholders under ".example").
inline constexpr const wchar_t* kWebClientsHelpPage = L"https://www.holvane.example/help/web-visitors";
// The room-information page of `nickname` (UTF-8): every byte outside the
// unreserved characters is percent-encoded, so a nickname cannot reach
// another path or add a query.
std::wstring RoomInformationPage(const std::string& nickname);
}  // namespace settings
