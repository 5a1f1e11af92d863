// The user list model: what the flag bits mean, the gift pictures, and the
// merge of user list records into a tree kept in nickname order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "console/core/net_messages.h"
#include "console/core/user_list_model.h"

namespace user_list {
namespace {

using F = std::uint32_t;

// RoleKey tests the bot bit first, then needs kPrivileged before owner or friend count, with owner
// ahead of friend. NameColourOf tests the two grey bits first and never reads kBot. So
// kBot|kPrivileged|kOwner gives the role status_bot but the owner colour, and kFriend|kOwner
// without kPrivileged stays a plain user.
TEST(UserFlags, RoleGenderAndNameColourFollowTheirPrecedence) {
  struct Case {
    F flags;
    const wchar_t* role;
    NameColour colour;
  };
  const Case cases[] = {
      {0, L"user", NameColour::kUser},
      {flag::kFriend | flag::kOwner, L"user", NameColour::kUser},  // without privileged: a user
      {flag::kPrivileged, L"operator", NameColour::kOperator},
      {flag::kPrivileged | flag::kFriend, L"friend", NameColour::kFriend},
      {flag::kPrivileged | flag::kOwner | flag::kFriend, L"owner", NameColour::kOwner},
      {flag::kBot | flag::kPrivileged | flag::kOwner, L"status_bot", NameColour::kOwner},
      {flag::kPrivileged | flag::kOwner | flag::kGreyed, L"owner", NameColour::kGrey},
      {flag::kGreyName, L"user", NameColour::kGrey},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_STREQ(RoleKey(c.flags), c.role);
    EXPECT_EQ(NameColourOf(c.flags), c.colour);
  }
  EXPECT_STREQ(GenderKey(flag::kFemale | flag::kBot), L"female");
  EXPECT_STREQ(GenderKey(flag::kOwner), L"male");
}

// Trace of StatusArgumentsOf for {kFemale, presence 1}: icon 2, presence variant 2 (presence 1
// maps to 2, 2 maps to 1, anything else to 0), state 1, alternative 0. Either kStatusVariant0 or
// kGreyed forces state 0 because that test runs before the kStatusVariant4 one. A bot skips
// variant 4 and the alternative, so it falls back to state 1.
TEST(UserFlags, StatusPictureArguments) {
  struct Case {
    F flags;
    std::uint32_t presence;
    StatusArguments expected;
  };
  const Case cases[] = {
      {0, 0, {1, 0, 1, 0}},
      {flag::kFemale, 1, {2, 2, 1, 0}},
      {flag::kFemale, 2, {2, 1, 1, 0}},
      {0, 3, {1, 0, 1, 0}},
      {flag::kAttribute1, 0, {1, 0, 1, 1}},
      {flag::kBot | flag::kAttribute1 | flag::kFemale, 0, {3, 0, 1, 0}},  // a bot never takes the alternative
      {flag::kStatusVariant4, 0, {1, 0, 4, 0}},
      {flag::kBot | flag::kStatusVariant4, 0, {3, 0, 1, 0}},
      {flag::kStatusVariant4 | flag::kGreyed, 0, {1, 0, 0, 0}},
      {flag::kStatusVariant4 | flag::kStatusVariant0, 0, {1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    User u;
    u.flags = c.flags;
    u.presence = c.presence;
    EXPECT_EQ(StatusArgumentsOf(u), c.expected);
  }
}

// GiftEntry stops at the first threshold that is not strictly below the value, so 10 still shows
// the picture that 2 shows and 11 moves on. The entry's pattern is formatted with
// kGiftPictureSize, hence the _16 suffix. Any non-zero top level skips both table and gift: 3
// formats to top_3_16.
TEST(VirtualGifts, PictureOfTheGreatestThresholdStrictlyBelowTheValue) {
  VirtualGiftTable table;
  FillVirtualGifts(table);
  struct Case {
    std::uint32_t top_level;
    std::uint32_t gift;
    const wchar_t* picture;
  };
  const Case cases[] = {
      {0, 0, L""},
      {0, 1, L""},
      {0, 2, L"skin:vgift\\star_y_16.png"},
      {0, 10, L"skin:vgift\\star_y_16.png"},
      {0, 11, L"skin:vgift\\star_b_16.png"},
      {0, 651, L"skin:vgift\\cryst_g_16.png"},
      {0, 7501, L"skin:vgift\\flame_16b.png"},
      {0, 10000, L"skin:vgift\\flame_16b.png"},
      {0, 10001, L"skin:vgift\\flame_16g.png"},
      {0, 0xFFFFFFFF, L"skin:vgift\\flame_16g.png"},
      {3, 0, L"skin:vgift\\top_3_16.png"},
      {3, 20000, L"skin:vgift\\top_3_16.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.top_level) + "/" + std::to_string(c.gift));
    EXPECT_EQ(GiftPicture(table, c.top_level, c.gift), c.picture);
  }
  ASSERT_NE(GiftEntry(table, 751), nullptr);
  EXPECT_EQ(GiftEntry(table, 751)->second, L"vgift_crown");
}

// A tree that keeps its items in display order.
class FakeTree final : public ITreeSink {
 public:
  // Handles count up from 1 so that 0 keeps meaning none. An `after` of 0 inserts at the front,
  // otherwise the item goes right behind `after`, which must be listed. names_ is indexed by
  // handle and keeps deleted names, but items_ no longer lists them.
  TreeHandle Insert(const TreeItem& user, TreeHandle after) override {
    const TreeHandle h = ++next_;
    auto at = after == 0 ? items_.begin() : std::find(items_.begin(), items_.end(), after) + 1;
    items_.insert(at, h);
    names_.resize(h + 1);
    names_[h] = user.nickname;
    return h;
  }
  // Deleting the selected item clears the selection, so the tests see only what
  // UserListModel::Remove selects afterwards.
  void Delete(TreeHandle item) override {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
    if (selected_ == item) selected_ = 0;
  }
  // Returns 0 both for the first item and for a handle that is not shown.
  TreeHandle Above(TreeHandle item) const override {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.begin() || it == items_.end() ? 0 : *(it - 1);
  }
  void Repaint(TreeHandle item) override { repainted_.push_back(item); }
  TreeHandle Selected() const override { return selected_; }
  void Select(TreeHandle item) override { selected_ = item; }

  std::vector<std::wstring> Shown() const {
    std::vector<std::wstring> out;
    for (TreeHandle h : items_) out.push_back(names_[h]);
    return out;
  }

  std::vector<TreeHandle> items_;
  std::vector<std::wstring> names_;
  std::vector<TreeHandle> repainted_;
  TreeHandle selected_ = 0;
  TreeHandle next_ = 0;
};

// Only the fields the tests read are set: field3 becomes User::flags and field4 becomes
// User::gift.
control::user_entry Entry(const std::string& nickname, F flags = 0, std::uint32_t gift = 0) {
  control::user_entry e;
  e.nickname = nickname;
  e.field3 = flags;
  e.field4 = gift;
  return e;
}

// A user list record as the core module posts it.
const Messages::FromNet::UserList& Update(std::vector<control::user_entry> users, std::vector<std::string> removed = {},
                                          bool full = false) {
  // One static record is reused, so the returned reference is valid only until the next Update
  // call. Each test passes it straight to Apply, which never reads the window handle.
  static std::unique_ptr<Messages::FromNet::UserList> list;
  list = std::make_unique<Messages::FromNet::UserList>(1);
  list->users = std::move(users);
  list->removed = std::move(removed);
  list->full = full;
  return *list;
}

// Traced through Utf16Less: 'A' (0x41) sorts before 'a' (0x61). U+1F600 compares as its lead
// surrogate 0xD83D, which is below 0xFF21, so the emoji comes first even though its code point is
// larger.
TEST(UserListModel, TreeFollowsUtf16NicknameOrder) {
  FakeTree tree;
  UserListModel model(tree);
  // U+FF21 (fullwidth A) sorts after a surrogate pair in UTF-16, before it by code point.
  model.Apply(Update({Entry("bob"), Entry("alice"), Entry("Alice"), Entry("\xEF\xBC\xA1"), Entry("\xF0\x9F\x98\x80")}));
  EXPECT_EQ(tree.Shown(), (std::vector<std::wstring>{L"Alice", L"alice", L"bob", L"\U0001F600", L"\uFF21"}));
  EXPECT_EQ(model.size(), 5u);
  ASSERT_NE(model.Find(L"alice"), nullptr);
  EXPECT_EQ(model.Find(L"ALICE"), nullptr);
}

// Fill builds a, b and c without repainting, so the single repaint seen afterwards comes from the
// in-place update of b.
TEST(UserListModel, UpdatesInPlaceAndRemovalAfterUpsertWins) {
  FakeTree tree;
  UserListModel model(tree);
  model.Apply(Update({Entry("a"), Entry("b", 0, 5), Entry("c")}, {}, true));
  const TreeHandle b = model.Find(L"b")->item;
  model.Apply(Update({Entry("b", flag::kFemale, 77)}));
  EXPECT_EQ(model.Find(L"b")->item, b) << "an update keeps its tree item";
  EXPECT_EQ(model.Find(L"b")->flags, flag::kFemale);
  EXPECT_EQ(model.Find(L"b")->gift, 77u);
  EXPECT_EQ(tree.repainted_, std::vector<TreeHandle>{b});

  // Listed in both lists: updated, then removed. Unknown removals are ignored.
  model.Apply(Update({Entry("c", flag::kBot)}, {"c", "nobody"}));
  // Apply runs the removals after all upserts, so c is first turned into a bot and then dropped.
  // Remove returns early for nobody.
  EXPECT_EQ(tree.Shown(), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(model.Find(L"c"), nullptr);

  // A full list (also an empty one: the room was cleared) replaces everyone.
  model.Apply(Update({Entry("z")}, {}, true));
  EXPECT_EQ(tree.Shown(), std::vector<std::wstring>{L"z"});
  model.Apply(Update({}, {}, true));
  EXPECT_TRUE(tree.Shown().empty());
  EXPECT_EQ(model.size(), 0u);
}

// A full list arrives in any order and may name a user twice: the tree
// shows each user once, in order, with the later entry's values, and a
// full list after another replaces it.
TEST(UserListModel, AFullListIsSortedAndTheLaterOfTwoEntriesWins) {
  FakeTree tree;
  UserListModel model(tree);
  // x and y come from a partial list, so they vanish in the Clear that the full list starts with.
  model.Apply(Update({Entry("x"), Entry("y")}));
  // The stable sort keeps carol(0,1) ahead of carol(kBot,9), so Fill folds the second into the
  // first. Bob is placed by Fill and then removed, because removals follow the fill.
  model.Apply(Update({Entry("carol", 0, 1), Entry("Bob"), Entry("alice", flag::kFemale), Entry("carol", flag::kBot, 9),
                      Entry("\xEF\xBC\xA1"), Entry("\xF0\x9F\x98\x80"), Entry("bob")},
                     {"Bob"}, true));
  EXPECT_EQ(tree.Shown(), (std::vector<std::wstring>{L"alice", L"bob", L"carol", L"\U0001F600", L"\uFF21"}));
  EXPECT_EQ(model.size(), 5u);
  ASSERT_NE(model.Find(L"carol"), nullptr);
  EXPECT_EQ(model.Find(L"carol")->flags, flag::kBot);
  EXPECT_EQ(model.Find(L"carol")->gift, 9u);
  EXPECT_EQ(model.Find(L"x"), nullptr);
  // Every shown item leads back to its user, and later changes still find their place.
  for (const TreeHandle h : tree.items_) {
    ASSERT_NE(model.FindByItem(h), nullptr);
    EXPECT_EQ(model.FindByItem(h)->item, h);
  }
  // Once alice is gone, bert has no map predecessor and is inserted at the top. zed sorts before
  // the emoji because 'z' (0x7A) is below the lead surrogate 0xD83D.
  model.Apply(Update({Entry("bert"), Entry("zed")}, {"alice"}));
  EXPECT_EQ(tree.Shown(), (std::vector<std::wstring>{L"bert", L"bob", L"carol", L"zed", L"\U0001F600", L"\uFF21"}));
}

// Remove picks the next user in map order, or the previous one when the removed user was last,
// before it deletes. When a goes there is nothing left to select.
TEST(UserListModel, RemovingTheSelectedUserSelectsTheNextOrThePrevious) {
  FakeTree tree;
  UserListModel model(tree);
  model.Apply(Update({Entry("a"), Entry("b"), Entry("c")}));
  tree.Select(model.Find(L"b")->item);
  model.Remove(L"b");
  ASSERT_NE(model.SelectedUser(), nullptr);
  EXPECT_EQ(model.SelectedUser()->nickname, L"c");
  model.Remove(L"c");  // the last one: the previous takes the selection
  ASSERT_NE(model.SelectedUser(), nullptr);
  EXPECT_EQ(model.SelectedUser()->nickname, L"a");
  model.Remove(L"a");
  EXPECT_EQ(model.SelectedUser(), nullptr);
}

// 0xF8 on its own is not valid UTF-8, so Utf8ToWide reads it as Latin-1 U+00F8. The removal
// nickname goes through the same conversion, which is why it finds the entry.
TEST(UserListModel, NicknamesThatAreNotUtf8AreReadAsLatin1) {
  FakeTree tree;
  UserListModel model(tree);
  model.Apply(Update({Entry("J\xF8rn")}));
  EXPECT_NE(model.Find(L"J\u00F8rn"), nullptr);
  model.Apply(Update({}, {"J\xF8rn"}));
  EXPECT_EQ(model.size(), 0u);
}

}  // namespace
}  // namespace user_list
