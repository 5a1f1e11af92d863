// The room's user tree built by the room window's factory from a layout
// record, fed as the room view feeds it, and looked at through its rows,
// its pixels and what it tells its dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/controls/factories.h"
#include "console/controls/tree_user_list.h"
#include "support/test_host.h"
#include "toolkit/dialog.h"
#include "toolkit/messages.h"

namespace server_controls {
namespace {

using toolkit::ListEvent;
using toolkit::ListNotification;
using toolkit::testing::Element;
using toolkit::testing::List;
namespace flag = user_list::flag;

// Registers the Qt environment once for the whole test program; the pointer is kept only so that
// the call runs during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new toolkit::testing::QtEnvironment);

constexpr std::uint32_t kBackground = 0x00FFFFFF;  // COLORREF
// The layout's text colour for ordinary users, also a COLORREF; Rgb turns it into 0xRRGGBB before
// it is compared with pixels.
constexpr std::uint32_t kUserText = 0x00302820;
// Set as the tree record's id; RoomRoot records a list notice only when its wparam carries this
// id.
constexpr int kTreeId = 1313;

// The room window as far as the tree is concerned: it keeps the tree's notices.
class RoomRoot final : public toolkit::CDialogTS {
 public:
  explicit RoomRoot(toolkit::IToolkitHost& host) {
    SetEngine(&host);
    Create(platform::WindowOptions{});
  }
  // Reads lparam as a ListNotification and maps its item back to a user through the sending
  // TreeUserList. It records the event with that user's nickname, which is empty when the sender
  // is not a TreeUserList or the item has no user. The message still goes on to CDialogTS.
  std::intptr_t OnMessage(const platform::Message& m) override {
    if (m.id == toolkit::kMsgListNotify && m.wparam == kTreeId) {
      const auto& n = *reinterpret_cast<const ListNotification*>(m.lparam);
      const auto* tree = dynamic_cast<const TreeUserList*>(n.sender);
      const user_list::TreeItem* user = tree != nullptr ? tree->UserOf(n.item) : nullptr;
      notices.push_back({n.event, user != nullptr ? user->nickname : L""});
    }
    return CDialogTS::OnMessage(m);
  }
  struct Notice {
    ListEvent event;
    std::wstring nickname;
  };
  std::vector<Notice> notices;
};

class Host final : public toolkit::testing::LoopHost {
 public:
  // These are the language strings the tree looks up: the statuses pattern that StatusPicture
  // fills in, the words for gender, yes/no and roles, the bot text, and two tooltip formats. With
  // detail 7, the printf-style "tooltip_ul1" gives "kim (female) cam:no user level 7 mic:yes".
  Host() {
    strings[L"statuses"] = L"skin:statuses\\%x_%d_%d_%d.png";
    strings[L"male"] = L"male";
    strings[L"female"] = L"female";
    strings[L"yes"] = L"yes";
    strings[L"no"] = L"no";
    strings[L"user"] = L"user";
    strings[L"owner"] = L"owner";
    strings[L"operator"] = L"operator";
    strings[L"status_bot"] = L"Bot";
    strings[L"tooltip_ul1"] = L"%s (%s) cam:%s %s level %d mic:%s";
    strings[L"tooltip_ul2"] = L"%1% (%2%) cam:%3% %4% mic:%5%";
  }
};

class TreeUserListTest : public ::testing::Test {
 protected:
  // Builds a dialog record holding one tree, 220 wide and ten 18-pixel rows tall, with its id and
  // colours. The factory must be set before Load so that the named tree becomes a TreeUserList,
  // which the dynamic_cast then checks.
  void SetUp() override {
    skin::__packet tree = Element(skin::kTreeViewType, kUserTreeName, 0x3, {0, 0, 220, 10 * 18}, 0x8);
    tree.SetNumber(skin::field::kId, kTreeId);
    tree.SetNumber(skin::field::tree::kBackground, static_cast<std::int32_t>(kBackground));
    tree.SetNumber(skin::field::tree::kTextColor, static_cast<std::int32_t>(kUserText));
    skin::__packet record(skin::kDialogType);
    record.SetRecord(skin::field::container::kChildren, List({tree}));
    root_ = std::make_unique<RoomRoot>(host_);
    root_->SetFactory(RoomWindowFactory());
    root_->Load(record, toolkit::WithPlacement::kNo);
    root_->SetVisible(true);
    root_->GetWindow()->SetGeometry(platform::Rect::FromSize(0, 0, 220, 180));
    tree_ = dynamic_cast<TreeUserList*>(root_->FindChild(kUserTreeName));
    ASSERT_NE(tree_, nullptr);
  }

  // The argument order differs from AddOrUpdateUser's: Add takes flags, gift, detail, but the call
  // passes detail second, and the last two arguments are 0.
  void Add(const std::wstring& nickname, std::uint32_t flags = 0, std::uint32_t gift = 0, std::uint8_t detail = 0) {
    tree_->AddOrUpdateUser(nickname, detail, flags, gift, 0, 0);
  }

  std::vector<std::wstring> Rows() const {
    std::vector<std::wstring> rows;
    // Row texts from top to bottom, in the order the tree keeps them.
    for (int i = 0; i < tree_->RowCount(); ++i) rows.push_back(tree_->Items().ItemAtRow(i)->text);
    return rows;
  }

  std::wstring Selected() const { return tree_->GetValue(); }

  toolkit::RowItem* RowOf(const std::wstring& nickname) const {
    const user_list::TreeItem* user = tree_->Model().Find(nickname);
    // The model holds the row item as an opaque value in `item`, cast back here; an unknown
    // nickname gives nullptr.
    return user != nullptr ? reinterpret_cast<toolkit::RowItem*>(user->item) : nullptr;
  }

  // The colour of the nickname's strongest ink (0xRRGGBB), its row drawn unselected.
  std::uint32_t InkOf(const std::wstring& nickname) {
    // Renders first so that the picture shows the current rows and colours.
    tree_->Render();
    const platform::Surface& s = tree_->Picture();
    const platform::Rect row = tree_->ItemRect(RowOf(nickname));
    // The scan starts 40 pixels into the row, past the status picture on its left, and covers 60
    // pixels of the nickname.
    const int left = row.left + 40;
    std::uint32_t best = 0xFFFFFF;
    int best_distance = -1;
    for (int y = row.top; y < row.bottom; ++y) {
      for (int x = left; x < left + 60; ++x) {
        const std::uint32_t p = s.Pixel(x, y) & 0xFFFFFF;
        // Darkness is 765 minus the channel sum: white scores 0 and black 765, so the darkest
        // pixel wins. A row of pure white still yields 0xFFFFFF.
        const int d = 765 - static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
        if (d > best_distance) {
          best_distance = d;
          best = p;
        }
      }
    }
    return best;
  }

  Host host_;
  std::unique_ptr<RoomRoot> root_;
  TreeUserList* tree_ = nullptr;
};

// COLORREF 0x00BBGGRR as 0xRRGGBB.
std::uint32_t Rgb(std::uint32_t colour_ref) {
  // Swaps the red and blue bytes; for example, 0x00302820 becomes 0x202830.
  return ((colour_ref & 0xFF) << 16) | (colour_ref & 0xFF00) | ((colour_ref >> 16) & 0xFF);
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
  // Each of the three channels must lie within the tolerance; 0x303030 and 0x606060 differ by 48
  // per channel, so they pass at 48.
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
      return false;
    }
  }
  return true;
}

TEST_F(TreeUserListTest, RowsFollowUtf16CodeUnitOrderWhateverTheArrivalOrder) {
  struct Case {
    const char* what;
    std::vector<std::wstring> added;
    std::vector<std::wstring> shown;
  };
  // The order follows code unit values: "1a" (0x31) < "Zed" (0x5A) < "_x" (0x5F) < "eve" (0x65) <
  // "zed" (0x7A). É is 0xC9, so it sorts after every ASCII letter.
  const std::vector<Case> cases = {
      {"upper case before lower case", {L"bob", L"Alice", L"alice"}, {L"Alice", L"alice", L"bob"}},
      {"digits and punctuation by code unit",
       {L"zed", L"_x", L"Zed", L"1a", L"eve"},
       {L"1a", L"Zed", L"_x", L"eve", L"zed"}},
      {"a prefix before its longer names", {L"annabel", L"ann", L"anna"}, {L"ann", L"anna", L"annabel"}},
      {"accented letters after ASCII", {L"\u00C9mile", L"emil", L"Zoe"}, {L"Zoe", L"emil", L"\u00C9mile"}},
      // U+1F600 is the surrogate pair D83D DE00: before U+FF5A in UTF-16,
      // after it by code point.
      {"beyond the first plane as surrogates", {L"\uFF5A", L"\U0001F600", L"\u4E2D"},
       {L"\u4E2D", L"\U0001F600", L"\uFF5A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the tree so that each case starts empty and rows from earlier cases cannot mix in.
    tree_->Clear();
    for (const std::wstring& n : c.added) Add(n);
    EXPECT_EQ(Rows(), c.shown);
    // Arriving again, in reverse, changes nothing.
    for (auto it = c.added.rbegin(); it != c.added.rend(); ++it) Add(*it);
    EXPECT_EQ(Rows(), c.shown);
  }
}

TEST_F(TreeUserListTest, RemovalKeepsASelectionOnTheNextOrPreviousUser) {
  struct Case {
    const char* what;
    std::wstring selected;  // empty: none
    std::wstring removed;
    std::wstring selected_after;
  };
  // After the selected user is removed, the next user in row order is selected; when the removed
  // user was last, the previous user is selected instead. Removing any other user leaves the
  // selection alone.
  const std::vector<Case> cases = {
      {"the selected last user: the new last one", L"dave", L"dave", L"carol"},
      {"the selected first user: the next one", L"Alice", L"Alice", L"bob"},
      {"a selected user in the middle: the next one", L"bob", L"bob", L"carol"},
      {"another user: the selection stays", L"bob", L"carol", L"bob"},
      {"nothing selected: nothing gets selected", L"", L"bob", L""},
      {"an unknown nickname: nothing changes", L"carol", L"Carol", L"carol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_->Clear();
    // Added out of order, these four show as Alice, bob, carol, dave.
    for (const wchar_t* n : {L"dave", L"bob", L"Alice", L"carol"}) Add(n);
    tree_->Select(c.selected.empty() ? nullptr : RowOf(c.selected));
    tree_->RemoveUser(c.removed);
    EXPECT_EQ(Selected(), c.selected_after);
    // "Carol" with a capital C is not in the tree, because names match case-sensitively, so all
    // four rows remain.
    EXPECT_EQ(tree_->RowCount(), c.removed == L"Carol" ? 4 : 3);
  }
  // The only user, selected: the selection goes with it.
  tree_->Clear();
  Add(L"solo");
  tree_->Select(RowOf(L"solo"));
  tree_->RemoveUser(L"solo");
  EXPECT_EQ(Selected(), L"");
  EXPECT_EQ(tree_->SelectedUser(), nullptr);
}

// An update to a known nickname must change its existing row instead of adding a new one.
TEST_F(TreeUserListTest, AnUpdateRecoloursInPlaceAndKeepsTheSelectedRow) {
  for (const wchar_t* n : {L"Alice", L"bob", L"carol"}) Add(n);
  toolkit::RowItem* bob = RowOf(L"bob");
  tree_->Select(bob);
  EXPECT_TRUE(Near(InkOf(L"carol"), Rgb(kUserText), 48));

  // carol becomes the owner: same row, same item, the owner's red.
  Add(L"carol", flag::kPrivileged | flag::kOwner, 500);
  // carol is still the third row and the same item, so the update changed the row rather than
  // replacing it.
  EXPECT_EQ(RowOf(L"carol"), tree_->Items().ItemAtRow(2));
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Alice", L"bob", L"carol"}));
  // The gift value from the update is stored on the model's user.
  EXPECT_EQ(tree_->Model().Find(L"carol")->gift, 500u);
  EXPECT_TRUE(Near(InkOf(L"carol"), Rgb(TreeUserList::kOwnerColour), 48)) << std::hex << InkOf(L"carol");
  // The selected row updated keeps its item and its selection.
  Add(L"bob", flag::kFemale);
  EXPECT_EQ(RowOf(L"bob"), bob);
  EXPECT_EQ(Selected(), L"bob");
}

TEST_F(TreeUserListTest, NicknamesTakeTheirRolesColour) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint32_t colour_ref;
  };
  // The cases set the precedence: greyed or grey-name over owner, owner over friend, friend over
  // operator. The friend and owner bits count only together with kPrivileged.
  const std::vector<Case> cases = {
      {"user: the layout's text colour", 0, kUserText},
      {"operator", flag::kPrivileged, TreeUserList::kOperatorColour},
      {"friend", flag::kPrivileged | flag::kFriend, TreeUserList::kFriendColour},
      {"owner over friend", flag::kPrivileged | flag::kOwner | flag::kFriend, TreeUserList::kOwnerColour},
      {"greyed over owner", flag::kPrivileged | flag::kOwner | flag::kGreyed, TreeUserList::kGreyColour},
      {"grey name over operator", flag::kPrivileged | flag::kGreyName, TreeUserList::kGreyColour},
      {"friend bit without the privilege: a user", flag::kFriend, kUserText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tree_->Clear();
    // A run of wide letters gives the 60-pixel box that InkOf scans plenty of glyph pixels.
    Add(L"mmmmmm", c.flags);
    const std::uint32_t ink = InkOf(L"mmmmmm");
    EXPECT_TRUE(Near(ink, Rgb(c.colour_ref), 48)) << std::hex << ink << " for " << Rgb(c.colour_ref);
  }
}

TEST_F(TreeUserListTest, RightClickAndClicksTellTheRoomWhichUser) {
  for (const wchar_t* n : {L"Alice", L"bob", L"carol"}) Add(n);
  const platform::Rect row = tree_->ItemRect(RowOf(L"bob"));
  // The click lands 60 pixels into bob's row, halfway down it.
  const int x = row.left + 60, y = row.top + row.Height() / 2;
  tree_->OnMousePress(toolkit::testing::Mouse(x, y, platform::MouseButton::kRight));
  tree_->OnMouseRelease(toolkit::testing::Mouse(x, y, platform::MouseButton::kRight));
  bool menu = false;
  // Any matching notice counts, so the test does not depend on how many other notices the clicks
  // send.
  for (const auto& n : root_->notices) menu = menu || (n.event == ListEvent::kMenuRequest && n.nickname == L"bob");
  EXPECT_TRUE(menu);
  root_->notices.clear();
  const platform::Rect carol = tree_->ItemRect(RowOf(L"carol"));
  // A press and release with the default button on carol's row must both select her and report the
  // selection change.
  tree_->OnMousePress(toolkit::testing::Mouse(x, carol.top + 4));
  tree_->OnMouseRelease(toolkit::testing::Mouse(x, carol.top + 4));
  bool changed = false;
  for (const auto& n : root_->notices) changed = changed || (n.event == ListEvent::kSelectionChanged && n.nickname == L"carol");
  EXPECT_TRUE(changed);
  EXPECT_EQ(Selected(), L"carol");
}

TEST_F(TreeUserListTest, TooltipsByBotDetailAndAttributes) {
  struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint8_t detail;
    std::wstring tip;
  };
  // The cases cover three paths. A bot shows only "status_bot". A nonzero detail fills
  // "tooltip_ul1" with a level. With detail 0, the numbered "tooltip_ul2" is used and the role
  // comes from the owner flag.
  const std::vector<Case> cases = {
      {"a bot: its text alone", flag::kBot | flag::kPrivileged, 3, L"Bot"},
      {"detail: the first text with the value", flag::kFemale | flag::kAttribute2, 7,
       L"kim (female) cam:no user level 7 mic:yes"},
      {"no detail: the second text", flag::kAttribute1 | flag::kPrivileged | flag::kOwner, 0,
       L"kim (male) cam:yes owner mic:no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    user_list::User user;
    user.nickname = L"kim";
    user.flags = c.flags;
    user.detail = c.detail;
    EXPECT_EQ(tree_->Tooltip(user), c.tip);
  }
}

TEST_F(TreeUserListTest, RowPicturesFromFlagsGiftAndTopLevel) {
  user_list::User user;
  user.flags = flag::kFemale | flag::kAttribute1;
  user.presence = 1;
  // The four numbers in the name come from the "%x_%d_%d_%d" statuses pattern, filled from the
  // flags and presence; kSuperUser replaces them with a fixed picture.
  EXPECT_EQ(tree_->StatusPicture(user), L"skin:statuses\\2_2_1_1.png");
  user.flags |= flag::kSuperUser;
  EXPECT_EQ(tree_->StatusPicture(user), L"skin:statuses\\superuser.png");
  user.gift = 1;
  // A gift of 1 shows no picture, while 11 does; a nonzero top_level then overrides the gift
  // picture.
  EXPECT_EQ(tree_->GiftPicture(user), L"");
  user.gift = 11;
  EXPECT_EQ(tree_->GiftPicture(user), L"skin:vgift\\star_b_16.png");
  user.top_level = 3;
  EXPECT_EQ(tree_->GiftPicture(user), L"skin:vgift\\top_3_16.png");
}

// Only records Start and Stop, so the test fires OnTipTimer itself in place of a real delay.
class FakeTipTimer final : public toolkit::ITipTimer {
 public:
  void Start(unsigned ms) override {
    running = true;
    started_ms = ms;
  }
  void Stop() override { running = false; }
  bool running = false;
  unsigned started_ms = 0;
};

// The built layout archive's "tooltip" layout gives the tree its item tip,
// shown after the pointer rests on a row and hidden when it moves off.
TEST(TreeUserListTip, ShowsTheHoveredUsersTextFromTheTooltipLayout) {
  // Reads the whole built layout archive into a string; the host must accept it, or the tree gets
  // no tooltip layout.
  std::ifstream file(HOLVANE_LAYOUT_ARCHIVE, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  Host host;
  ASSERT_TRUE(host.storage.Load(bytes.str()));
  skin::__packet tree = Element(skin::kTreeViewType, kUserTreeName, 0x3, {0, 0, 200, 100}, 0x8);
  skin::__packet record(skin::kDialogType);
  record.SetRecord(skin::field::container::kChildren, List({tree}));
  FakeTipTimer timer;  // outlives the tree, which stops it
  RoomRoot root(host);
  root.SetFactory(RoomWindowFactory());
  root.Load(record, toolkit::WithPlacement::kNo);
  root.SetVisible(true);
  root.GetWindow()->SetGeometry(platform::Rect::FromSize(0, 0, 200, 100));
  auto* users = dynamic_cast<TreeUserList*>(root.FindChild(kUserTreeName));
  ASSERT_NE(users, nullptr);
  // The item tip exists only because the archive's "tooltip" layout supplied it.
  ASSERT_NE(users->ItemTip(), nullptr);
  users->SetTipTimer(&timer);
  // ann gets detail 2, so her tip uses the first format and reads "level 2".
  users->AddOrUpdateUser(L"ann", 2, flag::kFemale, 0, 0, 0);
  users->AddOrUpdateUser(L"ben", 0, flag::kBot, 0, 0, 0);

  const platform::Rect ann = users->ItemRect(users->Items().ItemAtRow(0));
  users->OnMouseMove(toolkit::testing::Mouse(60, ann.top + 5));
  EXPECT_TRUE(timer.running);
  EXPECT_EQ(timer.started_ms, toolkit::CSharedToolTipTS::kInitialDelayMs);
  EXPECT_FALSE(users->ItemTip()->IsShown());
  // Calling this stands in for the delay running out.
  users->OnTipTimer();
  ASSERT_TRUE(users->ItemTip()->IsShown());
  EXPECT_EQ(users->ItemTip()->Text(), L"ann (female) cam:no user level 2 mic:no");

  // Line breaks as the language store writes them ("\n" becomes CR LF).
  host.strings[L"tooltip_ul2"] = L"%s\r\nGender: %s\r\nCamera: %s\r\nRole: %s\r\nMicrophone: %s";
  // The rows now sort as ann, ben, cy, so cy is row 2.
  users->AddOrUpdateUser(L"cy", 0, flag::kPrivileged | flag::kFriend, 0, 0, 0);
  const platform::Rect cy = users->ItemRect(users->Items().ItemAtRow(2));
  users->OnMouseMove(toolkit::testing::Mouse(60, cy.top + 5));
  users->OnTipTimer();
  // An empty rect still returns the tip's whole drawn surface.
  const platform::Surface* tip = users->ItemTip()->OnPaint(platform::Rect{});
  ASSERT_NE(tip, nullptr);
  // Five lines, each its own row of text.
  EXPECT_GE(tip->height(), 5 * 12);
  toolkit::testing::SaveScreenshot(*tip, platform::Rect::FromSize(0, 0, tip->width(), tip->height()),
                                   "tree_user_list_tip");

  // Onto the next row: hidden, and the bot's text after the delay.
  const platform::Rect ben = users->ItemRect(users->Items().ItemAtRow(1));
  users->OnMouseMove(toolkit::testing::Mouse(60, ben.top + 5));
  EXPECT_FALSE(users->ItemTip()->IsShown());
  users->OnTipTimer();
  EXPECT_EQ(users->ItemTip()->Text(), L"Bot");
  // The user it shows leaves the room: the tip goes with it.
  users->RemoveUser(L"ben");
  EXPECT_FALSE(users->ItemTip()->IsShown());
  // Removing the user whose tip is shown also stops the pending timer.
  EXPECT_FALSE(timer.running);
}

// A picture of the tree with sample users, for looking at.
TEST_F(TreeUserListTest, PictureWithSampleUsers) {
  for (const char* picture :
       {"statuses/1_0_1_0", "statuses/2_0_1_0", "statuses/1_2_1_1", "statuses/2_0_4_0", "statuses/1_0_0_0",
        "statuses/3_0_1_0", "statuses/superuser", "vgift/star_y_16", "vgift/cryst_r_16", "vgift/crown_16",
        "vgift/flame_16g", "vgift/top_3_16"}) {
    // Adds these pictures to the host so that the status and gift cells draw real images in the
    // screenshot.
    toolkit::testing::AddSkinPicture(host_, picture);
  }
  Add(L"Alice", flag::kFemale, 5);
  Add(L"bob", 0, 600);
  Add(L"Carmen", flag::kPrivileged | flag::kOwner | flag::kFemale | flag::kStatusVariant4);
  tree_->AddOrUpdateUser(L"dmitri", 0, flag::kPrivileged | flag::kAttribute1, 900, 0, 1);
  Add(L"Eve", flag::kPrivileged | flag::kFriend | flag::kFemale, 20000);
  Add(L"frank_the_very_long_nickname_of_the_room", flag::kGreyed);
  Add(L"RoomBot", flag::kBot);
  tree_->AddOrUpdateUser(L"zoe", 0, flag::kSuperUser, 0, 3, 0);
  tree_->Select(RowOf(L"bob"));
  tree_->Render();
  const std::string path = toolkit::testing::SaveScreenshot(tree_->Picture(), platform::Rect::FromSize(0, 0, 220, 180),
                                                             "tree_user_list");
  EXPECT_TRUE(std::filesystem::exists(path));
  // The gift of the first row sits at its right end, the status at its left.
  const platform::Rect alice = tree_->ItemRect(RowOf(L"Alice"));
  // Looks for ink that is not pure white in the last 24 pixels of Alice's row, where her gift
  // picture is drawn.
  const platform::Rect ink = toolkit::testing::InkBox(tree_->Picture(),
                                                      platform::Rect{alice.right - 24, alice.top, alice.right, alice.bottom},
                                                      0xFFFFFFFFu);
  EXPECT_GE(ink.Width(), 10);
  // With the focus the selected row is white on the accent.
  tree_->ForceLook(toolkit::ControlLook::kFocused);
  tree_->Render();
  toolkit::testing::SaveScreenshot(tree_->Picture(), platform::Rect::FromSize(0, 0, 220, 180), "tree_user_list_focused");
}

}  // namespace
}  // namespace server_controls
