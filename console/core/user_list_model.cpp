/*
 * Turns user_entry records into User values, derives text keys, name colours and status-picture
 * arguments from the flag bits, and picks gift pictures from a threshold table. UserListModel
 * keeps two indexes in step with the ITreeSink tree: an ordered map under Utf16Less that owns each
 * TreeItem and is keyed by a view of its nickname, and a hash map from tree handle back to the
 * item. Apply sends a full list through Clear and then Fill, and a partial list through Upsert,
 * then calls Remove for each removed nickname. Every insert goes directly after the tree item of
 * the map predecessor, so the tree keeps the map's order.
 */
#include "console/core/user_list_model.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "console/core/net_messages.h"
#include "console/engine/engine.h"
#include "skin/utf8.h"

namespace user_list {

// field2 is narrowed to 8 bits, and field5 is not copied.
void Assign(User& user, const control::user_entry& entry) {
  user.nickname = skin::Utf8ToWide(entry.nickname);
  user.detail = static_cast<std::uint8_t>(entry.field2);
  user.flags = entry.field3;
  user.gift = entry.field4;
  user.top_level = entry.field6;
  user.presence = entry.field7;
}

const wchar_t* RoleKey(std::uint32_t flags) {
  if (flags & flag::kBot) return L"status_bot";
  if (flags & flag::kPrivileged) {
    if (flags & flag::kOwner) return L"owner";
    if (flags & flag::kFriend) return L"friend";
    return L"operator";
  }
  return L"user";
}

const wchar_t* GenderKey(std::uint32_t flags) { return (flags & flag::kFemale) ? L"female" : L"male"; }

const wchar_t* AttributeKey(bool set) { return set ? L"yes" : L"no"; }

// The grey bits win even over owner. kBot is not read, so a privileged owner bot is coloured as an
// owner.
NameColour NameColourOf(std::uint32_t flags) {
  if (flags & (flag::kGreyed | flag::kGreyName)) return NameColour::kGrey;
  if (flags & flag::kPrivileged) {
    if (flags & flag::kOwner) return NameColour::kOwner;
    if (flags & flag::kFriend) return NameColour::kFriend;
    return NameColour::kOperator;
  }
  return NameColour::kUser;
}

StatusArguments StatusArgumentsOf(const User& user) {
  const std::uint32_t f = user.flags;
  const bool bot = (f & flag::kBot) != 0;
  StatusArguments a;
  a.icon_kind = bot ? 3 : (f & flag::kFemale) ? 2 : 1;
  a.presence_variant = user.presence == 1 ? 2 : user.presence == 2 ? 1 : 0;
  // kStatusVariant0 or kGreyed forces state 0 even when kStatusVariant4 is set. A bot gets neither
  // variant 4 nor the alternative, so kBot|kStatusVariant4 yields state 1.
  if (f & (flag::kStatusVariant0 | flag::kGreyed)) {
    a.state_variant = 0;
  } else if (!bot && (f & flag::kStatusVariant4)) {
    a.state_variant = 4;
  } else {
    a.state_variant = 1;
  }
  a.alternative = !bot && (f & flag::kAttribute1) ? 1 : 0;
  return a;
}

std::wstring StatusPicture(const IEngineEx& engine, const User& user) {
  // The super-user flag bypasses the engine and every other bit.
  if (user.flags & flag::kSuperUser) return kSuperUserPicture;
  const StatusArguments a = StatusArgumentsOf(user);
  return engine.GetStatusImagePath(a.icon_kind, a.presence_variant, a.state_variant, a.alternative);
}

namespace {

std::wstring Format(const std::wstring& pattern, int first, int second = 0) {
  wchar_t out[256];
  // Both numbers are always passed, and a pattern with one %d uses only the first. swprintf
  // returns a negative count on error, including output that does not fit in 256 units, and that
  // case yields an empty string. Example: top_%d_%d with 3 and 16 gives top_3_16.
  const int n = std::swprintf(out, std::size(out), pattern.c_str(), first, second);
  return n < 0 ? std::wstring() : std::wstring(out, static_cast<std::size_t>(n));
}

// A code point's first UTF-16 code unit.
std::uint32_t FirstUnit(wchar_t c) {
  const auto v = static_cast<std::uint32_t>(c);
  // With a 32-bit wchar_t, U+1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D. A 16-bit wchar_t never
  // exceeds 0xFFFF, so its units pass through unchanged.
  return v > 0xFFFF ? 0xD800 + ((v - 0x10000) >> 10) : v;
}

}  // namespace

const std::pair<std::wstring, std::wstring>* GiftEntry(const VirtualGiftTable& table, std::uint32_t gift) {
  // The greatest threshold strictly below the value: 1 itself shows nothing.
  const std::pair<std::wstring, std::wstring>* best = nullptr;
  for (const auto& [threshold, entry] : table) {
    // The table must be in ascending threshold order, because the walk stops at the first negative
    // threshold or the first one not below the value. Gift 0 therefore yields null.
    if (threshold < 0 || static_cast<std::uint32_t>(threshold) >= gift) break;
    best = &entry;
  }
  return best;
}

std::wstring GiftPicture(const VirtualGiftTable& table, std::uint32_t top_level, std::uint32_t gift) {
  // A non-zero top level ignores both the gift and the table.
  if (top_level != 0) return Format(L"skin:vgift\\top_%d_%d.png", static_cast<int>(top_level), kGiftPictureSize);
  const auto* entry = GiftEntry(table, gift);
  return entry ? Format(entry->first, kGiftPictureSize) : std::wstring();
}

bool Utf16Less::operator()(std::wstring_view a, std::wstring_view b) const {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // Comparing first UTF-16 units makes a character above U+FFFF sort by its lead surrogate
    // against any BMP character.
    const std::uint32_t ua = FirstUnit(a[i]), ub = FirstUnit(b[i]);
    // Same lead surrogate: the trail units order as the code points do.
    if (ua != ub) return ua < ub;
    return static_cast<std::uint32_t>(a[i]) < static_cast<std::uint32_t>(b[i]);
  }
  // On a common prefix the shorter string sorts first.
  return a.size() < b.size();
}

void UserListModel::Apply(const Messages::FromNet::UserList& record) {
  if (record.full) {
    Clear();
    Fill(record.users);
  } else {
    for (const auto& entry : record.users) Upsert(entry);
  }
  // Removals run after either branch. They use the same Utf8ToWide conversion as Assign and
  // Upsert, so their keys match the stored nicknames.
  for (const auto& nickname : record.removed) Remove(skin::Utf8ToWide(nickname));
}

TreeHandle UserListModel::PredecessorItem(ByName::const_iterator it) const {
  // 0 tells the tree to insert at the top.
  return it == by_name_.begin() ? 0 : std::prev(it)->second->item;
}

void UserListModel::Fill(const std::vector<control::user_entry>& entries) {
  // Sorted once, then each user goes in after the one before: no search in
  // the map or the tree per user. A large room's list arrives this way at
  // every sign-in, on the GUI thread.
  std::vector<std::unique_ptr<TreeItem>> users;
  users.reserve(entries.size());
  for (const auto& entry : entries) {
    users.push_back(std::make_unique<TreeItem>());
    Assign(*users.back(), entry);
  }
  // Stable: of a nickname listed twice, the later entry updates the first,
  // as one upsert after the other would.
  std::stable_sort(users.begin(), users.end(),
                   [](const auto& a, const auto& b) { return Utf16Less{}(a->nickname, b->nickname); });
  by_item_.reserve(users.size());
  for (auto& user : users) {
    // Because users are sorted, a duplicate nickname can only equal the last map entry, and
    // not-less here means equal. The duplicate's values overwrite that entry and the newer
    // TreeItem is discarded.
    if (!by_name_.empty() && !Utf16Less{}(by_name_.rbegin()->first, user->nickname)) {
      TreeItem& known = *by_name_.rbegin()->second;
      known.flags = user->flags;
      known.gift = user->gift;
      known.detail = user->detail;
      known.top_level = user->top_level;
      known.presence = user->presence;
      tree_.Repaint(known.item);
      continue;
    }
    // Each sorted user goes after the current last entry, so inserting with the end() hint costs
    // constant amortised time.
    Add(std::move(user), by_name_.end());
  }
}

void UserListModel::Add(std::unique_ptr<TreeItem> user, ByName::const_iterator hint) {
  // The view points into the heap TreeItem's nickname, which stays in place when the unique_ptr
  // moves into the map. It stays valid only while the nickname is unchanged, which is why
  // SetValues leaves the nickname alone.
  const std::wstring_view key = user->nickname;
  const auto it = by_name_.emplace_hint(hint, key, std::move(user));
  TreeItem& added = *it->second;
  added.item = tree_.Insert(added, PredecessorItem(it));
  by_item_.emplace(added.item, &added);
}

void UserListModel::SetValues(TreeItem& known, const control::user_entry& entry) {
  known.detail = static_cast<std::uint8_t>(entry.field2);
  known.flags = entry.field3;
  known.gift = entry.field4;
  known.top_level = entry.field6;
  known.presence = entry.field7;
}

void UserListModel::Upsert(const control::user_entry& entry) {
  std::wstring nickname = skin::Utf8ToWide(entry.nickname);
  // lower_bound gives either the match or the position a new key goes before, and that position
  // doubles as the emplace hint.
  const auto it = by_name_.lower_bound(nickname);
  if (it == by_name_.end() || by_name_.key_comp()(nickname, it->first)) {
    auto user = std::make_unique<TreeItem>();
    SetValues(*user, entry);
    user->nickname = std::move(nickname);
    Add(std::move(user), it);
    return;
  }
  TreeItem& known = *it->second;
  SetValues(known, entry);
  const TreeHandle predecessor = PredecessorItem(it);
  // The item is reinserted after its predecessor only when the tree shows something else directly
  // above it. Its handle then changes, so by_item_ is rekeyed and any selection on the item is
  // restored.
  if (tree_.Above(known.item) != predecessor) {
    const bool selected = tree_.Selected() == known.item;
    by_item_.erase(known.item);
    tree_.Delete(known.item);
    known.item = tree_.Insert(known, predecessor);
    by_item_[known.item] = &known;
    if (selected) tree_.Select(known.item);
  }
  // Existing users are repainted whether or not they moved; new users are not.
  tree_.Repaint(known.item);
}

void UserListModel::Remove(std::wstring_view nickname) {
  auto it = by_name_.find(nickname);
  if (it == by_name_.end()) return;
  // The handle and the neighbour to select are read first, because erasing from by_name_ destroys
  // the TreeItem.
  const TreeHandle item = it->second->item;
  TreeHandle next_selection = 0;
  if (tree_.Selected() == item) {
    auto next = std::next(it);
    if (next != by_name_.end()) {
      next_selection = next->second->item;
    } else if (it != by_name_.begin()) {
      next_selection = std::prev(it)->second->item;
    }
  }
  tree_.Delete(item);
  by_item_.erase(item);
  by_name_.erase(it);
  if (next_selection != 0) tree_.Select(next_selection);
}

void UserListModel::Clear() {
  for (const auto& [name, user] : by_name_) tree_.Delete(user->item);
  by_name_.clear();
  by_item_.clear();
}

const TreeItem* UserListModel::Find(std::wstring_view nickname) const {
  auto it = by_name_.find(nickname);
  return it == by_name_.end() ? nullptr : it->second.get();
}

const TreeItem* UserListModel::FindByItem(TreeHandle item) const {
  // 0 is the none handle, so SelectedUser yields null without a lookup.
  if (item == 0) return nullptr;
  auto it = by_item_.find(item);
  return it == by_item_.end() ? nullptr : it->second;
}

}  // namespace user_list
