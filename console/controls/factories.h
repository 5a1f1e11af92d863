#pragma once
// The control factories of the room and settings windows: they make the
// console's own controls from the layout records that name them and leave
// every other record to the toolkit's default factory. A window hands its
// factory to its root container before loading its layout. GUI thread only.

#include "console/controls/tree_user_list.h"
#include "toolkit/container.h"

namespace server_controls {

// The name of the room window's user tree.
inline constexpr const wchar_t* kUserTreeName = L"contact_list_users_tree";

// Trees (type 15) named "contact_list_users_tree" become a TreeUserList with
// `sources`; ranges (type 100) a CRangeTS.
toolkit::ObjectFactory RoomWindowFactory(UserPictureSources sources = {});
// Ranges (type 100) and value combos (type 101).
toolkit::ObjectFactory SettingsWindowFactory();

}  // namespace server_controls
