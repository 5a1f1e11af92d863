// Skinned menus: built from menu records, measured and drawn, changed in
// place, chosen through the headless tracker; the menu bar of a skinned
// frame; the shared tooltip and AttachTip.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/headless_message_loop.h"
#include "platform/menu_tracker.h"
#include "platform/system_colours.h"
#include "platform/text.h"
#include "support/test_host.h"
#include "toolkit/menu.h"
#include "toolkit/menu_bar.h"
#include "toolkit/text.h"
#include "toolkit/tooltip.h"
#include "toolkit/window_object.h"

namespace toolkit {
namespace {

using platform::KeyEvent;
using platform::MenuTracker;
using platform::Point;
using platform::Rect;
using testing::List;

// Registers the environment once for the whole test binary. gtest takes ownership of it, and the
// pointer is kept only so the registration happens during static initialisation.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment);

// Colour-ref values such as this one are compared through ColourRefToArgb. The picture colours
// below are already ARGB pixels, as read back from a surface.
constexpr std::uint32_t kBackground = 0x00FFFFFF;
constexpr std::uint32_t kSelectedBand = 0x00CC8844;  // 0x00BBGGRR
// These are the pixels of the single-colour 2 x 2 PNG entries registered by MenuTest. A drawn
// check mark or picture is recognised by sampling one of these exact values.
constexpr std::uint32_t kCheck = 0xFF00A000u;
constexpr std::uint32_t kPicture = 0xFFA00000u;
constexpr std::uint32_t kGreyPicture = 0xFF808080u;

// Builds one item record: field 1 is the id, field 2 the flags, field 3 the text (only when
// non-empty), and field 7 either the submenu record or the number 0. Example: Item(-1, 0) has no
// text and field 7 = 0, and BuiltFromRecords expects it back as a separator with id 0.
skin::__packet Item(std::int32_t id, std::int32_t flags, const std::wstring& text = L"",
                    const skin::__packet* submenu = nullptr) {
  skin::__packet p(skin::kListType);
  p.SetNumber(1, id);
  p.SetNumber(2, flags);
  // Empty text leaves field 3 unset rather than storing an empty string.
  if (!text.empty()) p.SetText(3, text);
  if (submenu != nullptr) {
    p.SetRecord(7, *submenu);
  } else {
    p.SetNumber(7, 0);
  }
  return p;
}

// A picture record filling its box, or at its top-left corner when `size`.
skin::__packet PictureRecord(const std::wstring& image, int size = 0) {
  // The size only enters the layout rect. With size 4 the picture covers pixels 0 to 3 of the
  // item, which is why the selected-look check samples (1, 1) for the picture and (5, 5) for the
  // band.
  skin::__packet p = testing::Element(skin::kPictureType, L"p", size > 0 ? 0x3 : 0x30,
                                      skin::LayoutRect{0, 0, size, size});
  p.SetText(16, image);
  return p;
}

// `bar_tile` and `bar_pictures` go into the background; `selected_pictures`
// into the selected look.
skin::__packet Look(skin::LayoutSize bar_tile = {1, 22}, const std::vector<skin::__packet>& bar_pictures = {},
                    const std::vector<skin::__packet>& selected_pictures = {}) {
  // In the background record, field 1 is the colour, field 2 the tile size, and field 3 either -1
  // when there are no pictures or the list of picture records.
  skin::__packet background(skin::kListType);
  background.SetNumber(1, static_cast<std::int32_t>(kBackground));
  background.SetSize(2, bar_tile);
  if (bar_pictures.empty()) {
    background.SetNumber(3, -1);
  } else {
    background.SetRecord(3, List(bar_pictures));
  }
  std::vector<skin::__packet> looks;
  // Builds one look per state index below kLookCount. Indices from kLookDisabled upward get the
  // grey text colour; all earlier ones get the dark colour.
  for (int i = 0; i < CMenuTS::kLookCount; ++i) {
    skin::__packet l(skin::kListType);
    l.SetNumber(1, i >= CMenuTS::kLookDisabled ? 0x00A0A0A0 : 0x00202020);
    // Only the selected and hot looks get a band in field 2. This is why BuiltFromRecords finds
    // has_highlight false on the normal look.
    if (i == CMenuTS::kLookSelected || i == CMenuTS::kLookHot) l.SetNumber(2, static_cast<std::int32_t>(kSelectedBand));
    if (i == CMenuTS::kLookSelected && !selected_pictures.empty()) {
      l.SetRecord(3, List(selected_pictures));
    } else {
      l.SetNumber(3, -1);
    }
    // Every look names the same check image. PicturesAndCheckMarksByState expects a checked item
    // to show kCheck pixels from the registered check entry.
    l.SetText(4, L"skin:base\\check.png");
    looks.push_back(l);
  }
  skin::__packet look(skin::kListType);
  look.SetRecord(1, background);
  look.SetRecord(2, List(looks));
  return look;
}

// Uses the name "menu", the owner-drawn flag and the default Look. Tests that need a different
// look or flag copy field 4 (the items) out of such a record into a record of their own.
skin::__packet Menu(std::int32_t type, const std::vector<skin::__packet>& items) {
  skin::__packet m(type);
  m.SetText(1, L"menu");
  m.SetNumber(2, kMenuOwnerDrawn);
  m.SetRecord(3, Look());
  m.SetRecord(4, List(items));
  return m;
}

// The owner window of the message layer: records what the menu sends.
class Owner final : public platform::IWindowProc {
 public:
  // The window is created on the loop here and destroyed in the destructor. In MenuTest, loop_ is
  // declared before owner_, so the loop outlives the window.
  explicit Owner(platform::MessageLoop& loop) : loop_(loop), handle_(loop.CreateWindow(this)) {}
  ~Owner() override { loop_.DestroyWindow(handle_); }
  MenuOwner Get() { return MenuOwner{&loop_, handle_, {}}; }
  std::intptr_t OnMessage(const platform::Message& m) override {
    // The command text arrives as a pointer to a wstring in lparam. It is copied out while the
    // message is handled.
    if (m.id == kMsgMenuCommandText) texts.push_back(*reinterpret_cast<const std::wstring*>(m.lparam));
    // Command ids arrive in wparam. The tracker and bar tests compare this list with the command
    // the menu returned.
    if (m.id == platform::kMsgCommand) commands.push_back(static_cast<std::int32_t>(m.wparam));
    return 0;
  }
  std::vector<std::wstring> texts;
  std::vector<std::int32_t> commands;

 private:
  platform::MessageLoop& loop_;
  platform::WindowHandle handle_;
};

class MenuTest : public ::testing::Test {
 protected:
  // Registers three single-colour PNGs and the string key "menu_open". An item flagged
  // kMenuItemTextKey with text "menu_open" is shown as "&Open".
  MenuTest() {
    host_.source->entries[L"base\\check.PNG"] = testing::Png(2, 2, {kCheck, kCheck, kCheck, kCheck});
    host_.source->entries[L"base\\pic.PNG"] = testing::Png(2, 2, {kPicture, kPicture, kPicture, kPicture});
    host_.source->entries[L"base\\grey.PNG"] = testing::Png(2, 2, {kGreyPicture, kGreyPicture, kGreyPicture, kGreyPicture});
    host_.strings[L"menu_open"] = L"&Open";
  }

  // Every menu is built against the shared host_ and owner_, so commands and texts land in owner_.
  // The default type is a pop-up.
  std::unique_ptr<CMenuTS> Build(const std::vector<skin::__packet>& items, std::int32_t type = skin::kPopupMenuType) {
    return std::make_unique<CMenuTS>(host_, owner_.Get(), Menu(type, items));
  }

  // Draws item `index` on its own into a surface of its measured size.
  platform::Surface DrawOne(CMenuTS& menu, int index, bool selected, int width = 0) {
    // A positive width overrides the measured width, so a tab column can be drawn in a wider menu.
    // The height is always the measured one.
    const platform::Size size = menu.MeasureItem(index);
    platform::Surface s(width > 0 ? width : size.width, size.height);
    menu.DrawItem(index, s, Rect{0, 0, s.width(), s.height()}, selected);
    return s;
  }

  testing::TestHost host_;
  platform::HeadlessMessageLoop loop_;
  Owner owner_{loop_};
};

TEST_F(MenuTest, BuiltFromRecords) {
  skin::__packet sub = Menu(skin::kPopupMenuType, {Item(21, 0, L"Inner")});
  // Seven records give six items. The left-out record is dropped, and id -1,
  // kMenuItemSeparatorFlag and kMenuItemSeparator each become a separator with id 0 and empty
  // text.
  auto menu = Build({
      Item(10, kMenuItemTextKey, L"menu_open"),
      Item(11, kMenuItemLeftOut, L"Left out"),
      Item(-1, 0),
      Item(77, kMenuItemSeparatorFlag, L"Flagged separator"),
      Item(12, kMenuItemDisabled | kMenuItemChecked | kMenuItemBold, L"States"),
      Item(13, kMenuItemSeparator, L"Also a separator"),
      Item(0, 0, L"More", &sub),
  });
  ASSERT_EQ(menu->Count(), 6u);  // the left-out item is not there
  struct Expect {
    bool separator;
    std::int32_t id;
    const wchar_t* text;
    bool disabled;
    bool checked;
    bool submenu;
  };
  // Rows follow the item order after the left-out record is dropped. The text key shows as its
  // string "&Open", and the submenu item keeps id 0.
  const Expect expect[] = {
      {false, 10, L"&Open", false, false, false}, {true, 0, L"", false, false, false},
      {true, 0, L"", false, false, false},         {false, 12, L"States", true, true, false},
      {true, 0, L"", false, false, false},         {false, 0, L"More", false, false, true},
  };
  for (std::size_t i = 0; i < menu->Count(); ++i) {
    SCOPED_TRACE(i);
    const CMenuTS::Item& item = menu->ItemAt(i);
    EXPECT_EQ(item.separator, expect[i].separator);
    EXPECT_EQ(item.id, expect[i].id);
    EXPECT_EQ(item.text, expect[i].text);
    EXPECT_EQ(item.disabled, expect[i].disabled);
    EXPECT_EQ(item.checked, expect[i].checked);
    EXPECT_EQ(item.submenu != nullptr, expect[i].submenu);
    EXPECT_EQ(menu->ItemInfo(static_cast<int>(i)).separator, expect[i].separator);
  }
  // A separator keeps no id; the left-out item's id is unknown; the others
  // keep theirs.
  EXPECT_EQ(menu->Find(77), nullptr);
  EXPECT_EQ(menu->Find(13), nullptr);
  EXPECT_EQ(menu->Find(11), nullptr);
  // Find returns a pointer into the menu's own items, so it equals the address of ItemAt(3), not a
  // copy.
  EXPECT_EQ(menu->Find(12), &menu->ItemAt(3));
  // The mnemonic is the character after the single '&' in "&Open", lower-cased: 'o'.
  EXPECT_EQ(menu->ItemInfo(0).mnemonic, L'o');
  // In "Save &&&As\tCtrl+S", the "&&" becomes a literal '&', the next '&' marks the mnemonic and
  // is dropped, and everything from the tab on is cut, giving "Save &As".
  EXPECT_EQ(CMenuTS::Label(L"Save &&&As\tCtrl+S"), L"Save &As");
  // SecondColumn keeps only what follows the tab.
  EXPECT_EQ(CMenuTS::SecondColumn(L"Save &&&As\tCtrl+S"), L"Ctrl+S");
  // A separator is half a menu bar high and has no width.
  EXPECT_EQ(menu->MeasureItem(1), (platform::Size{0, CMenuTS::kMenuBarHeight / 2}));
  // The highlight is the colour-ref value stored by Look, compared as it stands without ARGB
  // conversion.
  EXPECT_EQ(menu->GetLook(CMenuTS::kLookSelected).highlight, kSelectedBand);
  EXPECT_FALSE(menu->GetLook(CMenuTS::kLookNormal).has_highlight);
}

TEST_F(MenuTest, LooksStartFromTheSystemColoursWithoutTheSkinFlag) {
  skin::__packet record = Menu(skin::kPopupMenuType, {Item(1, 0, L"Plain")});
  // The record is built by hand with field 2 = 0, so the owner-drawn flag is absent, although the
  // same Look record with its own colours is supplied.
  skin::__packet plain(skin::kPopupMenuType);
  plain.SetNumber(2, 0);
  plain.SetRecord(3, Look());
  plain.SetRecord(4, record.GetRecord(4));
  CMenuTS menu(host_, owner_.Get(), plain);
  EXPECT_FALSE(menu.IsOwnerDrawn());
  // Without the flag, the background and the looks take the system menu colours instead of the
  // record's colours.
  EXPECT_EQ(menu.Background(), platform::GetSystemColour(platform::SystemColour::kMenu));
  EXPECT_EQ(menu.GetLook(CMenuTS::kLookSelected).highlight,
            platform::GetSystemColour(platform::SystemColour::kMenuHighlight));
  EXPECT_EQ(menu.GetLook(CMenuTS::kLookDisabled).text_colour,
            platform::GetSystemColour(platform::SystemColour::kGrayText));
  // The items are still read from field 4 as usual.
  ASSERT_EQ(menu.Count(), 1u);
}

TEST_F(MenuTest, TabColumnIsMeasuredWholeAndDrawnRightAligned) {
  auto menu = Build({Item(1, 0, L"Open\tCtrl+O"), Item(2, 0, L"Open"), Item(3, kMenuItemBold, L"Open")});
  // The font is fetched with an empty name, size 9 and flags 0. The equalities below hold only
  // while this is the font the menu measures with.
  platform::ITextService& text = host_.GetTextService();
  const platform::IFont& font = text.GetFont(L"", 9, 0);
  const int label = text.Measure(font, L"Open").width;
  const int second = text.Measure(font, L"Ctrl+O").width;
  const platform::Size whole = menu->MeasureItem(0);
  const platform::Size alone = menu->MeasureItem(1);
  // An item with a tab holds both columns plus the picture box and 19 pixels. The label alone is
  // exactly label + box + 19; for example, a 30-pixel label with the 16-pixel box gives 65.
  EXPECT_GE(whole.width, label + second + CMenuTS::kPictureBox + 19);
  EXPECT_EQ(alone.width, label + CMenuTS::kPictureBox + 19);
  EXPECT_GT(menu->MeasureItem(2).width, alone.width);  // bold is wider
  // Each item is at least two pixels taller than the picture box.
  EXPECT_GE(alone.height, CMenuTS::kPictureBox + 2);

  // Drawn in a wider menu: the label at the left, the shortcut against the
  // right margin.
  const int width = whole.width + 60;
  // The item is drawn 60 pixels wider than measured, so the two columns separate into the two
  // halves.
  platform::Surface s = DrawOne(*menu, 0, false, width);
  const std::uint32_t bg = platform::ColourRefToArgb(kBackground);
  // InkBox bounds the pixels that differ from the background within each half.
  const Rect left_ink = testing::InkBox(s, Rect{0, 0, width / 2, s.height()}, bg);
  const Rect right_ink = testing::InkBox(s, Rect{width / 2, 0, width, s.height()}, bg);
  testing::SaveScreenshot(s, Rect{0, 0, s.width(), s.height()}, "menu_tab_column");
  // The label starts after the 3-pixel gap, the 16-pixel box and 8 more pixels (27 with a 16-pixel
  // box), within 2 pixels.
  EXPECT_NEAR(left_ink.left, CMenuTS::kPictureBox + 3 + 8, 2);
  // The shortcut ends 8 pixels from the right edge. Its ink width matching the measured shortcut
  // shows all of it lies in the right half.
  EXPECT_NEAR(right_ink.right, width - 8, 2);
  EXPECT_NEAR(right_ink.Width(), second, 2);
}

TEST_F(MenuTest, PicturesAndCheckMarksByState) {
  // Builds the record by hand so that field 4 (the picture) and field 5 (the picture used when
  // disabled) can be set alongside the usual fields.
  auto with_pictures = [](std::int32_t id, std::int32_t flags) {
    skin::__packet p = Item(id, flags, L"Item");
    skin::__packet q(skin::kListType);
    q.SetNumber(1, id);
    q.SetNumber(2, flags);
    q.SetText(3, L"Item");
    q.SetText(4, L"skin:base\\pic.png");
    q.SetText(5, L"skin:base\\grey.png");
    q.SetNumber(7, 0);
    return q;
  };
  auto menu = Build({with_pictures(1, 0), with_pictures(2, kMenuItemDisabled), with_pictures(3, kMenuItemChecked),
                     Item(4, 0, L"No picture")});
  const struct {
    int index;
    std::uint32_t expected;
  } cases[] = {{0, kPicture}, {1, kGreyPicture}, {2, kCheck}, {3, platform::ColourRefToArgb(kBackground)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    platform::Surface s = DrawOne(*menu, c.index, false);
    // The 16 x 16 box 3 pixels from the left, vertically centred.
    const int top = (s.height() - CMenuTS::kPictureBox) / 2;
    // Samples the middle of the picture box at x = 3 + 8 = 11 and y = top + 8. For example, a
    // 20-pixel item gives top = 2 and samples row 10.
    EXPECT_EQ(s.Pixel(3 + 8, top + 8), c.expected);
  }
  // Selected: the look's band fills the item.
  platform::Surface selected = DrawOne(*menu, 3, true);
  // Row 2 in the middle of the item lies inside the band when selected, and shows the plain
  // background otherwise.
  EXPECT_EQ(selected.Pixel(selected.width() / 2, 2), platform::ColourRefToArgb(kSelectedBand));
  platform::Surface normal = DrawOne(*menu, 3, false);
  EXPECT_EQ(normal.Pixel(normal.width() / 2, 2), platform::ColourRefToArgb(kBackground));
}

TEST_F(MenuTest, LookPicturesAndTheBarsTiledBackground) {
  skin::__packet record = Menu(skin::kMenuBarType, {Item(1, 0, L"Item")});
  // The bar tile is 1 x 6 with the grey picture filling its box. The selected look gets a 4 x 4
  // pic at its top-left.
  skin::__packet look = Look(skin::LayoutSize{1, 6}, {PictureRecord(L"skin:base\\grey.png")},
                             {PictureRecord(L"skin:base\\pic.png", 4)});
  // A menu-bar record is built by hand so it can carry this look instead of the default one.
  skin::__packet bar(skin::kMenuBarType);
  bar.SetNumber(2, kMenuOwnerDrawn);
  bar.SetRecord(3, look);
  bar.SetRecord(4, record.GetRecord(4));
  CMenuTS menu(host_, owner_.Get(), bar);
  // The background pictures, tiled across and aligned to the band's bottom.
  platform::Surface band(60, 30);
  // The band covers rows 4 to 25. The 6-pixel-high tile is aligned to the bottom edge at 26, so
  // rows 20 to 25 are grey and the rows above stay background.
  menu.DrawBarBackground(band, Rect{0, 4, 60, 26});
  EXPECT_EQ(band.Pixel(30, 5), platform::ColourRefToArgb(kBackground));
  EXPECT_EQ(band.Pixel(30, 19), platform::ColourRefToArgb(kBackground));
  // Sampling x = 0, 31 and 59 shows the picture is tiled across the whole width.
  for (int x : {0, 31, 59}) EXPECT_EQ(band.Pixel(x, 20), kGreyPicture) << x;
  EXPECT_EQ(band.Pixel(59, 25), kGreyPicture);
  // Row 26 lies outside the band and keeps the surface's initial value of 0.
  EXPECT_EQ(band.Pixel(30, 26), 0u);  // nothing below the band
  // The selected look's pictures are placed in the item over its band;
  // the normal look has none.
  const platform::Size size = menu.MeasureItem(0);
  platform::Surface item(size.width, size.height);
  // Drawn selected: the 4 x 4 picture sits at the top-left over the band, so (1, 1) is the picture
  // and (5, 5) is the band.
  menu.DrawItemState(0, item, Rect{0, 0, size.width, size.height}, true, false);
  EXPECT_EQ(item.Pixel(1, 1), kPicture);
  EXPECT_EQ(item.Pixel(5, 5), platform::ColourRefToArgb(kSelectedBand));
  // Drawn normal into the same surface: (1, 1) is no longer the picture, so the normal draw
  // repaints over the earlier one.
  menu.DrawItemState(0, item, Rect{0, 0, size.width, size.height}, false, false);
  EXPECT_NE(item.Pixel(1, 1), kPicture);
}

TEST_F(MenuTest, CheckItemsToggleAndCommandTextsReachTheOwner) {
  skin::__packet with_text = Item(2, 0, L"Open room");
  // Field 6 holds the command text, which is sent to the owner when the item is chosen.
  with_text.SetText(6, L"open:room");
  auto menu = Build({Item(1, kMenuItemCheckItem, L"Toggle"), with_text, Item(3, kMenuItemChecked, L"Fixed")});
  EXPECT_FALSE(menu->Find(1)->checked);
  // OnCommand returns true for any id the menu holds. It flips checked only on items flagged
  // kMenuItemCheckItem.
  EXPECT_TRUE(menu->OnCommand(1));
  EXPECT_TRUE(menu->Find(1)->checked);
  EXPECT_TRUE(menu->OnCommand(1));
  EXPECT_FALSE(menu->Find(1)->checked);  // twice: back where it was
  // An item that is merely checked, without the check-item flag, keeps its state when chosen.
  EXPECT_TRUE(menu->OnCommand(3));
  EXPECT_TRUE(menu->Find(3)->checked);  // not a check item
  EXPECT_TRUE(owner_.texts.empty());
  EXPECT_TRUE(menu->OnCommand(2));
  EXPECT_EQ(owner_.texts, std::vector<std::wstring>{L"open:room"});
  // An id found nowhere gives false, and nothing reaches the owner.
  EXPECT_FALSE(menu->OnCommand(99));
}

TEST_F(MenuTest, FindSearchesOwnItemsThenSubmenusDepthFirst) {
  skin::__packet deepest = Menu(skin::kPopupMenuType, {Item(5, 0, L"deep")});
  skin::__packet first = Menu(skin::kPopupMenuType, {Item(0, 0, L"A1", &deepest), Item(7, 0, L"sub seven")});
  skin::__packet second = Menu(skin::kPopupMenuType, {Item(5, 0, L"shallow")});
  // The tree is: A holds A1, which holds the deep 5, plus "sub seven"; B holds the shallow 5; the
  // top level holds "own seven".
  auto menu = Build({Item(0, 0, L"A", &first), Item(0, 0, L"B", &second), Item(7, 0, L"own seven")});
  ASSERT_NE(menu->Find(5), nullptr);
  // Id 5 resolves to "deep" because A's subtree is searched entirely before B's.
  EXPECT_EQ(menu->Find(5)->text, L"deep");
  // Id 7 resolves to "own seven" because the menu's own items are searched before any submenu.
  EXPECT_EQ(menu->Find(7)->text, L"own seven");
  // MenuOf returns the menu that directly holds the item: the deepest one, two submenu levels
  // down.
  EXPECT_EQ(menu->MenuOf(menu->Find(5)), menu->ItemAt(0).submenu->ItemAt(0).submenu.get());
}

TEST_F(MenuTest, ItemsChangeInPlace) {
  auto menu = Build({Item(1, 0, L"One"), Item(2, 0, L"Two"), Item(3, 0, L"Three")});
  // Starting from [1, 2, 3], replacing index 1 with a separator gives [1, sep, 3], so id 2 can no
  // longer be found.
  EXPECT_TRUE(menu->ReplaceItem(1, Item(42, kMenuItemSeparatorFlag)));
  EXPECT_TRUE(menu->ItemAt(1).separator);
  EXPECT_EQ(menu->Find(2), nullptr);
  // Inserting at 0 and then at Count() (which is 4) gives [9, 1, sep, 3, 10].
  EXPECT_TRUE(menu->InsertItem(0, Item(9, kMenuItemChecked, L"Nine")));
  EXPECT_TRUE(menu->InsertItem(menu->Count(), Item(10, 0, L"Last")));
  // A left-out record is refused and so is an index past the end, leaving the items unchanged.
  EXPECT_FALSE(menu->InsertItem(1, Item(11, kMenuItemLeftOut, L"Left out")));
  EXPECT_FALSE(menu->ReplaceItem(99, Item(12, 0, L"Nowhere")));
  // Removing index 1 gives [9, sep, 3, 10], with the separator's id read back as 0.
  EXPECT_TRUE(menu->RemoveItem(1));
  ASSERT_EQ(menu->Count(), 4u);
  const std::int32_t ids[] = {9, 0, 3, 10};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(menu->ItemAt(i).id, ids[i]) << i;
  EXPECT_TRUE(menu->ItemAt(0).checked);
  // Index 4 equals Count() after the removal, so it is out of range.
  EXPECT_FALSE(menu->RemoveItem(4));
}

// Paints nothing; the windows created with it are used only for geometry and coordinate mapping.
class NullDelegate final : public platform::IWindowDelegate {
 public:
  const platform::Surface* OnPaint(const Rect&) override { return nullptr; }
};

// The headless tracker: menus open as headless pop-up windows, the script
// plays the user.
class TrackerTest : public MenuTest {
 protected:
  TrackerTest() {
    // Top level: 0 First, 1 separator, 2 Disabled, 3 Submenu ('u'), 4 Save, 5 Send; Save and Send
    // share 's'. The submenu holds Inner one (21) and the check item Inner two (22, 't').
    sub_ = Menu(skin::kPopupMenuType, {Item(21, 0, L"&Inner one"), Item(22, kMenuItemCheckItem, L"Inner &two")});
    menu_ = Build({Item(1, 0, L"&First"), Item(-1, 0), Item(2, kMenuItemDisabled, L"&Disabled"),
                   Item(0, 0, L"S&ubmenu", &sub_), Item(3, 0, L"&Save"), Item(4, 0, L"&Send")});
  }

  // Key carries only a key code with no text. Char carries the upper-cased code plus the character
  // as typed, so Char('f') and Char('F') differ only in their text.
  static KeyEvent Key(int key) { return KeyEvent{key, 0, L"", false}; }
  static KeyEvent Char(wchar_t c) {
    return KeyEvent{static_cast<int>(std::towupper(static_cast<wint_t>(c))), 0, std::wstring(1, c), false};
  }

  // Each key becomes one script step that calls KeyPress. TrackPopup runs the scripted loop and
  // returns the chosen id, or 0 when nothing is chosen or the script runs out.
  std::int32_t Play(const std::vector<KeyEvent>& keys, Point at = Point{100, 100}) {
    for (const KeyEvent& k : keys) script_.Add([k](MenuTracker& t) { t.KeyPress(k); });
    platform::MenuTrackOptions options;
    options.at = at;
    return menu_->TrackPopup(tracker_, options);
  }

  skin::__packet sub_;
  std::unique_ptr<CMenuTS> menu_;
  platform::ScriptedModalLoop script_;
  // The tracker is constructed with script_, which is declared before it.
  MenuTracker tracker_{host_.windows, script_};
};

TEST_F(TrackerTest, KeyboardChoosesCommands) {
  using platform::kKeyDown;
  using platform::kKeyEnd;
  using platform::kKeyEscape;
  using platform::kKeyHome;
  using platform::kKeyLeft;
  using platform::kKeyReturn;
  using platform::kKeyRight;
  using platform::kKeyUp;
  // Traces: Up from nothing selects Send (4), and Up three times reaches Submenu. Down, Down skips
  // the separator and lands on Disabled, where Return does nothing until the script ends. 's'
  // three times cycles Save, Send, Save, then Return gives 3. Left closes the submenu, and Down
  // then selects Save (3). The double Escape closes both levels, leaving Return unplayed.
  const struct {
    const char* what;
    std::vector<KeyEvent> keys;
    std::int32_t command;
    std::size_t unused = 0;  // steps left when the menu closed
  } cases[] = {
      {"first item", {Key(kKeyDown), Key(kKeyReturn)}, 1},
      {"the separator is skipped, the disabled item does nothing", {Key(kKeyDown), Key(kKeyDown), Key(kKeyReturn)}, 0},
      {"up from nothing wraps to the last", {Key(kKeyUp), Key(kKeyReturn)}, 4},
      {"down past the end wraps", {Key(kKeyEnd), Key(kKeyDown), Key(kKeyReturn)}, 1},
      {"home", {Key(kKeyEnd), Key(kKeyHome), Key(kKeyReturn)}, 1},
      {"right opens the submenu on its first item", {Key(kKeyUp), Key(kKeyUp), Key(kKeyUp), Key(kKeyRight), Key(kKeyReturn)}, 21},
      {"return opens it too", {Key(kKeyEnd), Key(kKeyUp), Key(kKeyUp), Key(kKeyReturn), Key(kKeyDown), Key(kKeyReturn)}, 22},
      {"left closes the submenu", {Key(kKeyEnd), Key(kKeyUp), Key(kKeyUp), Key(kKeyRight), Key(kKeyLeft), Key(kKeyDown), Key(kKeyReturn)}, 3},
      {"escape closes the submenu, then the menu", {Key(kKeyEnd), Key(kKeyUp), Key(kKeyUp), Key(kKeyRight), Key(kKeyEscape), Key(kKeyEscape), Key(kKeyReturn)}, 0, 1},
      {"a mnemonic chooses", {Char(L'f')}, 1},
      {"a mnemonic in upper case chooses", {Char(L'F')}, 1},
      {"a mnemonic opens a submenu on its first item", {Char(L'u'), Key(kKeyReturn)}, 21},
      {"an unknown character does nothing", {Char(L'z'), Key(kKeyDown), Key(kKeyReturn)}, 1},
      {"the submenu's own mnemonics", {Key(kKeyEnd), Key(kKeyUp), Key(kKeyUp), Key(kKeyRight), Char(L't')}, 22},
      {"a shared mnemonic selects in turn", {Char(L's'), Char(L's'), Char(L's'), Key(kKeyReturn)}, 3},
      {"a shared mnemonic does not choose", {Char(L's'), Char(L's')}, 0},
      {"a disabled item's mnemonic does nothing", {Char(L'd')}, 0},
      {"the script runs out: cancelled", {Key(kKeyDown)}, 0},
  };
  // Each case starts with the command list cleared, and the leftover steps are cleared afterwards
  // so they cannot leak into the next case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    owner_.commands.clear();
    EXPECT_EQ(Play(c.keys), c.command);
    EXPECT_FALSE(tracker_.IsTracking());
    EXPECT_EQ(script_.Remaining(), c.unused);
    script_.Clear();
    if (c.command != 0) {
      // A chosen command also reaches the owner as exactly one kMsgCommand.
      EXPECT_EQ(owner_.commands, std::vector<std::int32_t>{c.command});
    } else {
      EXPECT_TRUE(owner_.commands.empty());
    }
    // Every menu window is gone once tracking ends.
    EXPECT_TRUE(host_.windows.StackingOrder(nullptr).empty());
  }
}

TEST_F(TrackerTest, ChoosingACheckItemTwiceRestoresIt) {
  // End, Up and Up select Submenu; Right opens it on Inner one; 't' chooses Inner two (22).
  const std::vector<KeyEvent> choose_two = {Key(platform::kKeyEnd), Key(platform::kKeyUp), Key(platform::kKeyUp),
                                            Key(platform::kKeyRight), Char(L't')};
  EXPECT_EQ(Play(choose_two), 22);
  EXPECT_TRUE(menu_->Find(22)->checked);
  // Each choice flips the check item, so the second choice returns it to unchecked.
  EXPECT_EQ(Play(choose_two), 22);
  EXPECT_FALSE(menu_->Find(22)->checked);
}

TEST_F(TrackerTest, MouseOpensSubmenusAndChoosesOnRelease) {
  std::vector<std::string> seen;
  // A single script step drives the whole mouse session inside the tracker.
  script_.Add([&](MenuTracker& t) {
    EXPECT_EQ(t.Depth(), 1);
    // Hovering over the submenu item opens it beside the menu.
    const Rect item = t.ItemRect(0, 3);
    t.MouseMove(Point{item.left + 5, item.top + 5});
    EXPECT_EQ(t.Depth(), 2);
    EXPECT_EQ(t.Selected(0), 3);
    // The submenu opens beside its menu: its left edge is at or after the menu's right edge minus
    // one.
    EXPECT_GE(t.LevelRect(1).left, t.LevelRect(0).right - 1);
    // Releasing over the separator or the disabled item does nothing.
    const Rect separator = t.ItemRect(0, 1);
    // Releasing over the separator chooses nothing, so tracking continues.
    t.MouseRelease(Point{separator.left + 5, separator.top + 2});
    EXPECT_TRUE(t.IsTracking());
    // Moving to another item of the first menu closes the submenu.
    const Rect save = t.ItemRect(0, 4);
    // Hovering over Save closes the open submenu, bringing the depth back to 1.
    t.MouseMove(Point{save.left + 5, save.top + 5});
    EXPECT_EQ(t.Depth(), 1);
    // Hovering over Submenu again reopens it. Moving into its first item and releasing there
    // chooses 21.
    t.MouseMove(Point{item.left + 5, item.top + 5});
    const Rect inner = t.ItemRect(1, 0);
    t.MouseMove(Point{inner.left + 5, inner.top + 5});
    t.MouseRelease(Point{inner.left + 5, inner.top + 5});
  });
  EXPECT_EQ(Play({}), 21);

  script_.Add([](MenuTracker& t) {
    const Rect r = t.LevelRect(0);
    // A press outside every level ends tracking with 0.
    t.MousePress(Point{r.right + 50, r.bottom + 50});  // elsewhere: cancelled
  });
  EXPECT_EQ(Play({}), 0);
}

TEST_F(TrackerTest, MenusStayOnTheWorkArea) {
  // The headless screen is 1280 x 800 with a 40-pixel panel at the bottom.
  const Rect work = host_.windows.WorkArea(nullptr);
  struct Case {
    const char* what;
    Point at;
  };
  const Case cases[] = {{"top left", Point{0, 0}},
                        {"bottom right corner", Point{work.right - 2, work.bottom - 2}},
                        {"right edge", Point{work.right - 10, 300}},
                        {"on the panel", Point{600, 790}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rect first;
    Rect second;
    script_.Add([&](MenuTracker& t) {
      // 'u' opens the submenu so that both levels have rectangles.
      t.KeyPress(Char(L'u'));  // opens the submenu
      first = t.LevelRect(0);
      second = t.LevelRect(1);
      // Cancel ends tracking, so Play returns after this step.
      t.Cancel();
    });
    Play({}, c.at);
    for (const Rect& r : {first, second}) {
      EXPECT_FALSE(r.IsEmpty());
      // An intersection equal to the rectangle itself means the rectangle lies wholly inside the
      // work area.
      EXPECT_EQ(r.Intersect(work), r);
    }
    // The submenu never covers its menu.
    EXPECT_TRUE(second.left >= first.right || second.right <= first.left);
  }
  // Flipped at the bottom right: the menu's corner is at the point.
  Rect flipped;
  script_.Add([&](MenuTracker& t) {
    flipped = t.LevelRect(0);
    t.Cancel();
  });
  // At (1000, 700) the menu opens upward, so its bottom edge equals the point's y.
  Play({}, Point{1000, 700});
  EXPECT_EQ(flipped.bottom, 700);
}

TEST_F(TrackerTest, DrawsTheOpenMenu) {
  platform::Surface shot;
  script_.Add([&](MenuTracker& t) {
    // 'u' opens the submenu on its first item; Down moves within the submenu while Submenu stays
    // selected in level 0.
    t.KeyPress(Char(L'u'));
    t.KeyPress(Key(platform::kKeyDown));
    // Grab exists on the headless window type, hence the cast.
    auto* window = static_cast<platform::HeadlessWindow*>(t.LevelWindow(0));
    shot = window->Grab();
    // Subtracting the level's top-left moves the item rectangle into the window's own coordinates,
    // so it can index the grabbed surface.
    const Rect item = t.ItemRect(0, 3).Offset(-t.LevelRect(0).left, -t.LevelRect(0).top);
    // The submenu's item is selected: its band is drawn.
    EXPECT_EQ(shot.Pixel(item.left + item.Width() / 2, item.top + 2), platform::ColourRefToArgb(kSelectedBand));
    t.Cancel();
  });
  Play({});
  ASSERT_GT(shot.width(), 0);
  testing::SaveScreenshot(shot, Rect{0, 0, shot.width(), shot.height()}, "menu_open");
  // A hairline border around a rounded sheet.
  EXPECT_EQ(shot.Pixel(shot.width() / 2, 0),
            platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonShadow)));
}

// A menu bar in a band of a surface, with a fake owner window.
class MenuBarTest : public TrackerTest {
 protected:
  MenuBarTest() {
    // The bar has File (New, and the check item Keep 32), Edit (Copy 41) and Help, which is a
    // plain command 50.
    file_ = Menu(skin::kPopupMenuType, {Item(31, 0, L"&New"), Item(32, kMenuItemCheckItem, L"&Keep")});
    edit_ = Menu(skin::kPopupMenuType, {Item(41, 0, L"&Copy")});
    bar_ = std::make_unique<CMenuBarTS>(
        std::make_unique<CMenuTS>(host_, owner_.Get(),
                                  Menu(skin::kMenuBarType, {Item(0, 0, L"&File", &file_), Item(0, 0, L"&Edit", &edit_),
                                                            Item(50, 0, L"&Help")})),
        tracker_);
    window_ = host_.windows.CreateWindow(platform::WindowOptions{}, delegate_);
    // The owner window is placed at (200, 100); the bar adds this offset when it opens menus in
    // screen coordinates.
    window_->SetGeometry(Rect::FromSize(200, 100, 400, 300));
    bar_->SetOwnerWindow(window_.get());
  }

  skin::__packet file_;
  skin::__packet edit_;
  NullDelegate delegate_;
  std::unique_ptr<platform::IPlatformWindow> window_;
  // Declared last, so it is destroyed before the window it was given.
  std::unique_ptr<CMenuBarTS> bar_;
};

TEST_F(MenuBarTest, PaintsItemsAcrossTheBand) {
  // BarHeight takes the available width and returns the height the items need.
  const int height = bar_->BarHeight(400);
  EXPECT_GE(height, CMenuTS::kMenuBarHeight);
  platform::Surface s(400, 60);
  // The black fill shows which pixels PaintBar touched.
  s.FillRect(Rect{0, 0, 400, 60}, 0xFF000000u);
  const Rect band{0, 30, 400, 30 + height};
  platform::MouseEvent move;
  // The point is in bar coordinates, 3 pixels into Edit.
  move.pos = Point{bar_->ItemRect(1).left + 3, 5};
  EXPECT_TRUE(bar_->BarMouseMove(move));
  EXPECT_EQ(bar_->HotItem(), 1);
  bar_->PaintBar(s, band, true);
  testing::SaveScreenshot(s, Rect{0, 0, 400, 60}, "menu_bar");
  // Only the band was painted; the hot item shows the hot look's band.
  EXPECT_EQ(s.Pixel(10, 10), 0xFF000000u);
  // The far right, past the last item, shows plain background.
  EXPECT_EQ(s.Pixel(399, band.top + 1), platform::ColourRefToArgb(kBackground));
  const Rect hot = bar_->ItemRect(1).Offset(0, band.top);
  // The hot item is filled with the hot look's band.
  EXPECT_EQ(s.Pixel(hot.left + hot.Width() / 2, hot.top + 2), platform::ColourRefToArgb(kSelectedBand));
  // Labels in order, each inside its item.
  const std::uint32_t bg = platform::ColourRefToArgb(kBackground);
  for (int i = 0; i < 3; ++i) {
    // The hot item is skipped because InkBox measures against the plain background, and the band
    // would count as ink.
    if (i == 1) continue;
    const Rect r = bar_->ItemRect(i).Offset(0, band.top);
    const Rect ink = testing::InkBox(s, r, bg);
    EXPECT_FALSE(ink.IsEmpty()) << i;
  }
  bar_->BarMouseLeave();
  EXPECT_EQ(bar_->HotItem(), -1);
  platform::MouseEvent off;
  off.pos = Point{399, 5};
  // x = 399 is past every item, so the move is not handled.
  EXPECT_FALSE(bar_->BarMouseMove(off));
}

TEST_F(MenuBarTest, WrapsIntoRowsWhenTheFrameIsNarrow) {
  // A width of 0 gives the same single-row height as a width of 1000.
  const int row = bar_->BarHeight(0);
  const int file = bar_->ItemRect(0).Width();
  const int edit = bar_->ItemRect(1).Width();
  EXPECT_EQ(bar_->BarHeight(1000), row);
  // Room for File and Edit: Help goes to a second row.
  const int narrow = file + edit + 1;
  EXPECT_EQ(bar_->BarHeight(narrow), 2 * row);
  // At File's width only one item fits on each row, so three rows are needed.
  EXPECT_EQ(bar_->BarHeight(file), 3 * row);  // one item a row
  platform::Surface s(narrow, 2 * row);
  bar_->PaintBar(s, Rect{0, 0, narrow, 2 * row}, true);
  // After painting at the narrow width, Help starts at x = 0 on the second row.
  EXPECT_EQ(bar_->ItemRect(2), Rect::FromSize(0, row, bar_->ItemRect(2).Width(), row));
  EXPECT_EQ(bar_->ItemAt(Point{3, row + 3}), 2);
  EXPECT_FALSE(testing::InkBox(s, bar_->ItemRect(2), platform::ColourRefToArgb(kBackground)).IsEmpty());
}

TEST_F(MenuBarTest, OpensMenusBelowItsItemsAndMovesSideways) {
  platform::Surface s(400, 60);
  // Painting at 400 lays the items out for the width used below.
  bar_->PaintBar(s, Rect{0, 0, 400, bar_->BarHeight(400)}, true);
  Rect opened;
  // The first step runs inside File's menu: it records where the menu opened, then moves right to
  // Edit.
  script_.Add([&](MenuTracker& t) {
    opened = t.LevelRect(0);
    t.KeyPress(Key(platform::kKeyRight));  // to Edit
  });
  // The second step runs in Edit's menu, where 'c' chooses Copy (41).
  script_.Add([&](MenuTracker& t) {
    EXPECT_EQ(bar_->OpenItem(), 1);
    t.KeyPress(Char(L'c'));
  });
  platform::MouseEvent press;
  press.pos = Point{bar_->ItemRect(0).left + 2, 3};
  press.button = platform::MouseButton::kLeft;
  EXPECT_TRUE(bar_->BarMousePress(press));
  // Below the File item, in screen coordinates.
  EXPECT_EQ(opened.left, 200 + bar_->ItemRect(0).left);
  EXPECT_EQ(opened.top, 100 + bar_->BarHeight(400));
  EXPECT_EQ(owner_.commands, std::vector<std::int32_t>{41});
  // When tracking ends, no item stays open.
  EXPECT_EQ(bar_->OpenItem(), -1);

  // Alt with a mnemonic; a check item of a bar menu toggles once per choice.
  script_.Add([](MenuTracker& t) { t.KeyPress(Char(L'k')); });
  // Alt+F opens File, and 'k' chooses Keep (32), turning it from unchecked to checked.
  EXPECT_TRUE(bar_->BarKeyPress(KeyEvent{'F', platform::kModAlt, L"f", false}));
  EXPECT_TRUE(bar_->Menu().Find(32)->checked);
  // Left from File wraps round to Help, a command of its own.
  script_.Add([](MenuTracker& t) { t.KeyPress(Key(platform::kKeyLeft)); });
  // Help has no submenu, so reaching it with Left returns its own id 50 from OpenMenu.
  EXPECT_EQ(bar_->OpenMenu(0), 50);
  EXPECT_EQ(owner_.commands.back(), 50);  // the owner hears of it as of any other choice
  // No item has the mnemonic 'q', so Alt+Q is not handled.
  EXPECT_FALSE(bar_->BarKeyPress(KeyEvent{'Q', platform::kModAlt, L"q", false}));
  // Alt alone and Alt+F4 stay with the frame.
  EXPECT_FALSE(bar_->BarKeyPress(KeyEvent{platform::kKeyMenu, platform::kModAlt, L"", false}));
  EXPECT_FALSE(bar_->BarKeyPress(KeyEvent{platform::kKeyF4, platform::kModAlt, L"", false}));
  // F10 opens the first menu.
  script_.Add([](MenuTracker& t) { t.KeyPress(Char(L'n')); });
  // F10 opens File, where 'n' chooses New (31).
  EXPECT_TRUE(bar_->BarKeyPress(KeyEvent{platform::kKeyF10, 0, L"", false}));
  EXPECT_EQ(owner_.commands.back(), 31);
  // Without Alt, a letter is not a bar key.
  EXPECT_FALSE(bar_->BarKeyPress(KeyEvent{'F', 0, L"f", false}));
}

// The shared tooltip with a hand-driven timer.
class FakeTimer final : public ITipTimer {
 public:
  // armed holds the milliseconds of the last Start and 0 after Stop. Tests call OnTimer by hand to
  // stand for a firing.
  void Start(unsigned ms) override { armed = ms; }
  void Stop() override { armed = 0; }
  unsigned armed = 0;
};

class TipHost final : public testing::TestHost {
 public:
  // Hands out whatever the fixture stored, which is nullptr until it is set.
  CSharedToolTipTS* GetToolTip() override { return tip; }
  CSharedToolTipTS* tip = nullptr;
};

class ToolTipTest : public ::testing::Test {
 protected:
  ToolTipTest() {
    host_.tip = &tip_;
    window_ = host_.windows.CreateWindow(platform::WindowOptions{}, delegate_);
    window_->SetGeometry(Rect::FromSize(100, 100, 300, 200));
  }
  // The destructor body clears the pointer before tip_ is destroyed.
  ~ToolTipTest() override { host_.tip = nullptr; }

  // Builds an event with the window-local point and its global point mapped through the window.
  platform::MouseEvent At(int x, int y) {
    platform::MouseEvent e;
    e.pos = Point{x, y};
    e.global = window_->MapToGlobal(e.pos);
    return e;
  }

  NullDelegate delegate_;
  TipHost host_;
  FakeTimer timer_;
  // Declared after host_ and timer_, which it is constructed with.
  CSharedToolTipTS tip_{host_, timer_};
  std::unique_ptr<platform::IPlatformWindow> window_;
};

TEST_F(ToolTipTest, ShowsAfterTheDelayAndHidesAgain) {
  tip_.AddTool(this, window_.get(), Rect{10, 10, 110, 30}, L"Room name in full");
  // The first move into a tool only arms the initial delay.
  tip_.RelayMouseMove(window_.get(), At(20, 20));
  EXPECT_FALSE(tip_.IsShown());
  EXPECT_EQ(timer_.armed, CSharedToolTipTS::kInitialDelayMs);
  // Moving inside the same tool keeps the delay running.
  timer_.armed = 1;
  tip_.RelayMouseMove(window_.get(), At(25, 20));
  EXPECT_EQ(timer_.armed, 1u);
  // A firing after the delay shows the tip and arms the visible time.
  tip_.OnTimer();
  ASSERT_TRUE(tip_.IsShown());
  EXPECT_EQ(tip_.ShownText(), L"Room name in full");
  EXPECT_EQ(timer_.armed, CSharedToolTipTS::kVisibleMs);
  auto* window = static_cast<platform::HeadlessWindow*>(tip_.Window());
  EXPECT_EQ(window->Kind(), platform::WindowKind::kToolTip);
  platform::Surface shot = window->Grab();
  testing::SaveScreenshot(shot, Rect{0, 0, shot.width(), shot.height()}, "tooltip");
  // After the visible time it hides.
  tip_.OnTimer();
  EXPECT_FALSE(tip_.IsShown());

  // Leaving the tool before the delay cancels it.
  tip_.RelayMouseMove(window_.get(), At(20, 20));
  // Moving out of the tool stops the timer, so the next firing shows nothing.
  tip_.RelayMouseMove(window_.get(), At(200, 150));
  EXPECT_EQ(timer_.armed, 0u);
  tip_.OnTimer();
  EXPECT_FALSE(tip_.IsShown());
  // Leaving the window and pressing a button hide a shown tip.
  for (int how = 0; how < 2; ++how) {
    tip_.RelayMouseMove(window_.get(), At(20, 20));
    tip_.OnTimer();
    ASSERT_TRUE(tip_.IsShown());
    if (how == 0) {
      tip_.RelayMouseLeave(window_.get());
    } else {
      tip_.RelayMousePress(window_.get());
    }
    EXPECT_FALSE(tip_.IsShown()) << how;
  }
  // An empty text shows nothing.
  tip_.UpdateTool(this, Rect{10, 10, 110, 30}, L"");
  tip_.RelayMouseMove(window_.get(), At(20, 20));
  EXPECT_EQ(timer_.armed, 0u);
}

TEST_F(ToolTipTest, PlacedInsideTheWorkArea) {
  // Traces: the tip goes 20 below the pointer (100 to 120). At the right edge x clamps to 1280 -
  // 200 = 1080. Near the bottom, 750 + 20 + 24 would pass 760, so it goes above at 750 - 24 - 2 =
  // 724. A pointer left of the area gives x = 0.
  const Rect work{0, 0, 1280, 760};
  const platform::Size size{200, 24};
  const struct {
    const char* what;
    Point cursor;
    Rect expected;
  } cases[] = {
      {"below the pointer", Point{100, 100}, Rect::FromSize(100, 120, 200, 24)},
      {"moved left at the right edge", Point{1270, 100}, Rect::FromSize(1080, 120, 200, 24)},
      {"above the pointer at the bottom", Point{500, 750}, Rect::FromSize(500, 750 - 24 - 2, 200, 24)},
      {"bottom right corner", Point{1279, 759}, Rect::FromSize(1080, 759 - 24 - 2, 200, 24)},
      {"left of the work area", Point{-50, 100}, Rect::FromSize(0, 120, 200, 24)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CSharedToolTipTS::Place(size, c.cursor, work), c.expected) << c.what;
  }
  // A work area that does not start at the origin (a second monitor or a
  // top panel).
  const Rect second{1280, 32, 2560, 1024};
  // A pointer above the work area's top (y = 20) is still placed 20 below it, at 40.
  EXPECT_EQ(CSharedToolTipTS::Place(size, Point{1300, 20}, second), Rect::FromSize(1300, 40, 200, 24));
  // A tip wider than the work area is pinned to the area's left edge.
  EXPECT_EQ(CSharedToolTipTS::Place(platform::Size{2000, 24}, Point{1300, 100}, second).left, 1280);

  // Shown for real near the headless screen's bottom right: inside it.
  tip_.AddTool(this, window_.get(), Rect{0, 0, 300, 200}, L"A tip near the corner of the screen");
  platform::MouseEvent e;
  e.pos = Point{290, 190};
  // The global point is set directly, so placement uses it rather than mapping.
  e.global = Point{1275, 755};
  tip_.RelayMouseMove(window_.get(), e);
  tip_.OnTimer();
  const Rect shown = tip_.ShownRect();
  EXPECT_EQ(shown.Intersect(host_.windows.WorkArea(nullptr)), shown);
  // Too close to the bottom for below, so the tip is shown above the pointer.
  EXPECT_LT(shown.bottom, 755);
}

TEST_F(ToolTipTest, AttachTipShowsTheTextOverItsRectangle) {
  // A container with nothing added, so only CContainerWndTS behaviour is exercised.
  class Window final : public CContainerWndTS {};
  Window root;
  // The engine is set to host_, whose GetToolTip returns tip_.
  root.SetEngine(&host_);
  ASSERT_TRUE(root.Create(platform::WindowOptions{}));
  skin::TextRecord t;
  t.key = L"A long room name";
  t.format = 0x24;
  t.size = 9;
  // The point (15, 25) lies inside this element's layout rect, and (150, 80) lies outside it.
  skin::__packet text = testing::TextElement(L"name", 0x3, skin::LayoutRect{10, 20, 60, 20}, 0x408, t);
  skin::__packet record(skin::kDialogType);
  record.SetRecord(16, List({text}));
  root.CreateChildren(record);
  root.GetWindow()->SetGeometry(Rect::FromSize(300, 200, 200, 100));
  auto* label = static_cast<CTextTS*>(root.FindChild(L"name"));
  ASSERT_NE(label, nullptr);
  label->AttachTip();
  label->AttachTip();  // once
  EXPECT_TRUE(tip_.HasTool(label));

  platform::MouseEvent over;
  over.pos = Point{15, 25};
  over.global = root.GetWindow()->MapToGlobal(over.pos);
  // Mouse moves on the root reach the tip, which arms its delay for the label's tool.
  root.OnMouseMove(over);
  tip_.OnTimer();
  ASSERT_TRUE(tip_.IsShown());
  EXPECT_EQ(tip_.ShownText(), L"A long room name");
  // Leaving the root hides the shown tip.
  root.OnMouseLeave();
  EXPECT_FALSE(tip_.IsShown());
  // Off the text nothing starts; a new label is shown as it stands.
  platform::MouseEvent off = over;
  off.pos = Point{150, 80};
  root.OnMouseMove(off);
  EXPECT_EQ(timer_.armed, 0u);
  // The new label is used as the tip text the next time the tip shows.
  label->SetLabel(L"Renamed");
  root.OnMouseMove(over);
  tip_.OnTimer();
  EXPECT_EQ(tip_.ShownText(), L"Renamed");
  tip_.Hide();
}

TEST(MessageLoopTipTimerTest, FiresOnceAndNotAfterStop) {
  platform::HeadlessMessageLoop loop;
  int stopped_fired = 0;
  int fired = 0;
  // Stopped right after Start, this timer never fires, although the loop runs well past 1 ms.
  MessageLoopTipTimer stopped(loop, [&] { ++stopped_fired; });
  stopped.Start(1);
  stopped.Stop();
  MessageLoopTipTimer timer(loop, [&] {
    ++fired;
    // Quitting from the callback lets Run return the 0 passed here, and shows the 20 ms timer
    // fired exactly once.
    loop.PostQuit(0);
  });
  timer.Start(20);
  EXPECT_EQ(loop.Run(), 0);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(stopped_fired, 0);
}

}  // namespace
}  // namespace toolkit
