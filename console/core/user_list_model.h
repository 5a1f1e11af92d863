#pragma once
// The data behind a room window's user tree: one record per user of the
// room, what its flag bits mean (role, gender, name colour, status picture),
// the virtual gift pictures, and the merge of UserList records. The tree
// control itself sits behind ITreeSink, so this is plain logic.
//
// Threads: GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/engine/virtual_gifts.h"
#include "control/control_client.h"

class IEngineEx;
namespace Messages::FromNet {
class UserList;
}

namespace user_list {

// user_entry field 3.
namespace flag {
inline constexpr std::uint32_t kAttribute1 = 0x0002;   // tooltip yes/no; alternative status picture
inline constexpr std::uint32_t kFemale = 0x0004;
inline constexpr std::uint32_t kPrivileged = 0x0008;   // operator, or with the next two friend/owner
inline constexpr std::uint32_t kFriend = 0x0010;
inline constexpr std::uint32_t kOwner = 0x0020;
inline constexpr std::uint32_t kGreyed = 0x0040;       // grey name, state variant 0
inline constexpr std::uint32_t kBot = 0x0080;
inline constexpr std::uint32_t kStatusVariant4 = 0x0100;
inline constexpr std::uint32_t kStatusVariant0 = 0x0200;
inline constexpr std::uint32_t kGreyName = 0x0400;
inline constexpr std::uint32_t kAttribute2 = 0x0800;   // second tooltip yes/no
inline constexpr std::uint32_t kSuperUser = 0x1000;
}  // namespace flag

inline constexpr int kGiftPictureSize = 16;
inline constexpr const wchar_t* kSuperUserPicture = L"skin:statuses\\superuser.png";

class User {
 public:
  virtual ~User() = default;
  std::wstring nickname;
  std::uint32_t flags = 0;      // field 3
  std::uint32_t gift = 0;       // field 4
  std::uint8_t detail = 0;      // field 2: non-zero selects the first tooltip layout
  std::uint32_t top_level = 0;  // field 6: non-zero replaces the gift picture
  std::uint32_t presence = 0;   // field 7
};

// Handle of a tree item; 0 is none.
using TreeHandle = std::uintptr_t;

class TreeItem final : public User {
 public:
  TreeHandle item = 0;
};

// Copies a user_entry (nickname converted from UTF-8, Latin-1 for bad bytes).
void Assign(User& user, const control::user_entry& entry);

// Text keys and colours by flags.
const wchar_t* RoleKey(std::uint32_t flags);    // status_bot, owner, friend, operator, user
const wchar_t* GenderKey(std::uint32_t flags);  // female, male
const wchar_t* AttributeKey(bool set);          // yes, no
enum class NameColour { kGrey, kOwner, kFriend, kOperator, kUser };
NameColour NameColourOf(std::uint32_t flags);

// The four arguments of IEngineEx::GetStatusImagePath for a user without
// the super-user flag.
struct StatusArguments {
  int icon_kind = 1;         // 1 male, 2 female, 3 bot
  int presence_variant = 0;  // 2 for presence 1, 1 for presence 2, else 0
  int state_variant = 1;     // 0, 1 or 4
  int alternative = 0;       // 0 or 1
  bool operator==(const StatusArguments&) const = default;
};
StatusArguments StatusArgumentsOf(const User& user);
// The status picture: the super-user picture, or the engine's format.
std::wstring StatusPicture(const IEngineEx& engine, const User& user);

// The gift picture of a user (top level = field 6, gift = field 4) or a room
// (room_info gift_level and gift); empty when there is none.
std::wstring GiftPicture(const VirtualGiftTable& table, std::uint32_t top_level, std::uint32_t gift);
// The table entry that a gift value shows, or null.
const std::pair<std::wstring, std::wstring>* GiftEntry(const VirtualGiftTable& table, std::uint32_t gift);

// Tree order: nicknames as sequences of UTF-16 code units (so "Alice" comes
// before "alice", and characters above U+FFFF sort as their surrogates do).
struct Utf16Less {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const;
};

// What the model asks of the tree control.
class ITreeSink {
 public:
  virtual ~ITreeSink() = default;
  // Inserts an item for `user` directly after `after` (0: first); returns its handle.
  virtual TreeHandle Insert(const TreeItem& user, TreeHandle after) = 0;
  virtual void Delete(TreeHandle item) = 0;
  // The item shown directly above `item` (0: none).
  virtual TreeHandle Above(TreeHandle item) const = 0;
  virtual void Repaint(TreeHandle item) = 0;
  virtual TreeHandle Selected() const = 0;
  virtual void Select(TreeHandle item) = 0;
};

class UserListModel {
 public:
  explicit UserListModel(ITreeSink& tree) : tree_(tree) {}
  UserListModel(const UserListModel&) = delete;
  UserListModel& operator=(const UserListModel&) = delete;

  // A full list replaces the model; otherwise upserts the users, then removes
  // the nicknames (a nickname in both lists ends up removed).
  void Apply(const Messages::FromNet::UserList& record);
  void Upsert(const control::user_entry& entry);
  void Remove(std::wstring_view nickname);
  // Empties the model and the tree.
  void Clear();

  std::size_t size() const { return by_name_.size(); }
  // Exact, case-sensitive lookup.
  const TreeItem* Find(std::wstring_view nickname) const;
  const TreeItem* FindByItem(TreeHandle item) const;
  // The selected user's record, or null.
  const TreeItem* SelectedUser() const { return FindByItem(tree_.Selected()); }

 private:
  // Keyed by a view of the item's own nickname, which never changes while
  // the item is in the map: one string per user, not two.
  using ByName = std::map<std::wstring_view, std::unique_ptr<TreeItem>, Utf16Less>;
  TreeHandle PredecessorItem(ByName::const_iterator it) const;
  // A full list into the emptied model.
  void Fill(const std::vector<control::user_entry>& entries);
  void Add(std::unique_ptr<TreeItem> user, ByName::const_iterator hint);
  void SetValues(TreeItem& user, const control::user_entry& entry);

  ITreeSink& tree_;
  ByName by_name_;
  std::unordered_map<TreeHandle, TreeItem*> by_item_;
};

}  // namespace user_list
