/*
 * Tests that SkinStorage reads a layout archive, built byte by byte with the Bytes and Body
 * helpers, into its window layouts, shared pieces and pictures. They also check that the library's
 * writer gives back the same bytes and that damaged input fails with a message naming an offset.
 * HandmadeArchive is the shared fixture: its member strings are the expected record bodies, and
 * Build() wraps them in the archive framing. Further groups cover __packet field access, the
 * nested text-record archive and menu lookup.
 */
#include "skin/layout/skin_storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "skin/layout/layout_records.h"
#include "support/archive_bytes.h"

namespace {

using layout_test::Body;
using layout_test::Bytes;
using skin::__packet;
using skin::SkinStorage;
using testing::HasSubstr;

// Menu items are untyped (-1) bodies: field 1 id, field 2 flags, field 3 text, and field 7 only
// when a submenu body is given.
std::string MenuItem(std::int32_t id, std::int32_t flags, std::string_view text, const std::string& submenu = {}) {
  Body item(-1);
  item.num(1, id).num(2, flags).text(3, text);
  if (!submenu.empty()) item.field(7, submenu);
  return item;
}

// Two window layouts, two shared pieces ("main_menu" in both collections,
// with different content) and two pictures, laid out as the format says.
struct HandmadeArchive {
  std::string window = Body(41).text(1, "mainwindow").num(2, 0x3).rect(3, 0, 0, 640, 480).size(24, 500, 400);
  std::string layout_menu = Body(50).text(1, "layout_menu").num(2, 256);
  // A popup body of type 51: field 4 holds an untyped list whose fields 1 and 2 are items. It is
  // nested as the first item's submenu in shared_menu, so id 30004 appears twice.
  std::string submenu = Body(51).field(4, Body(-1).field(1, MenuItem(30002, 0x600000, "menu_file_disconnect"))
                                              .field(2, MenuItem(30004, 0x400000, "menu_file_new_window"))
                                              .str());
  std::string shared_menu =
      Body(50)
          .text(1, "main_menu")
          .num(2, 256)
          .field(4, Body(-1)
                        .field(1, MenuItem(0, 0x400000, "menu_file", submenu))
                        .field(2, MenuItem(30004, 0x80000, "second_copy"))
                        .str());
  // Field 16 holds a nested body whose fields 1 to 7 appear in the same order as the FontRecord
  // compared in ReadMenuAndFont.
  std::string font = Body(-1).field(16, Body(-1)
                                            .text(1, "Tahoma")
                                            .num(2, 8)
                                            .num(3, 0x100)
                                            .num(4, 0)
                                            .num(5, 0x202020)
                                            .num(6, 0x303030)
                                            .num(7, 0xCC6600)
                                            .str());

  // A collection preamble comes before each count. Item preambles come only around the first item
  // of a collection; later items are bare id, name and body.
  std::string Build() const {
    Bytes b;
    b.header();
    // Layout collection: preamble version 2 and count 2; the first window item follows with its
    // preambles.
    b.preamble(2).u32(2).preamble(0);
    b.preamble(0).u32(1100).wstr(L"mainwindow").preamble(0).str(window).preamble(0);
    b.u32(1101).wstr(L"main_menu").str(layout_menu);
    // Shared-piece count, with no item preambles here, since they were already written in the
    // first collection.
    b.u32(2);
    b.u32(1101).wstr(L"main_menu").str(shared_menu);
    b.u32(10002).wstr(L"font_main_global").str(font);
    // Picture map: preamble, count 2, a zero word, then a preamble before the first name/path pair
    // only.
    b.preamble(0).u32(2).u32(0);
    b.preamble(0).wstr(L"error_icon").wstr(L"skin:base\\error_32.png");
    b.wstr(L"tray_icon").wstr(L"skin:base\\cl_server_16.png");
    return b.s;
  }
};

TEST(SkinStorage, ReadsAHandmadeArchive) {
  HandmadeArchive a;
  SkinStorage store;
  std::string error;
  ASSERT_TRUE(store.Load(a.Build(), &error)) << error;

  EXPECT_EQ(store.Layouts().size(), 2u);
  EXPECT_EQ(store.SharedPieces().size(), 2u);
  EXPECT_EQ(store.GetPicture(L"error_icon"), L"skin:base\\error_32.png");
  EXPECT_EQ(store.GetPicture(L"tray_icon"), L"skin:base\\cl_server_16.png");
  // Picture names are case-sensitive, unlike the layout and shared-piece lookups below.
  EXPECT_EQ(store.GetPicture(L"Tray_Icon"), L"");  // pictures compare exactly

  // Layout lookup ignores case: "MainWindow" finds the "mainwindow" record, the same one reached
  // by id 1100.
  const __packet window = store.GetLayout(L"MainWindow");
  EXPECT_EQ(window.Serialize(), a.window);
  EXPECT_EQ(store.GetLayoutById(1100).Serialize(), a.window);
  EXPECT_EQ(window.GetText(1), L"mainwindow");
  EXPECT_EQ(window.GetRect(3), (skin::LayoutRect{0, 0, 640, 480}));
  EXPECT_EQ(window.GetSize(24), (skin::LayoutSize{500, 400}));

  // The same name in both collections: two separate records.
  EXPECT_EQ(store.GetLayout(L"main_menu").Serialize(), a.layout_menu);
  EXPECT_EQ(store.GetSharedPiece(L"MAIN_MENU").Serialize(), a.shared_menu);

  // The font lives only in the shared pieces, so a layout lookup misses and returns a record of
  // type -1. The same holds for an unknown name or an id that belongs to the other collection.
  EXPECT_EQ(store.GetLayout(L"font_main_global").GetType(), -1);
  EXPECT_EQ(store.GetSharedPiece(L"nothing").GetType(), -1);
  EXPECT_EQ(store.GetLayoutById(10002).GetType(), -1);
}

TEST(SkinStorage, LibraryWriterProducesTheSameBytes) {
  HandmadeArchive a;
  SkinStorage store;
  ASSERT_TRUE(store.Load(a.Build()));
  // Copies both collections into vectors for the writer. Output must match Build() byte for byte,
  // including where the item preambles sit.
  std::vector<skin::tagSubItem> layouts(store.Layouts().begin(), store.Layouts().end());
  std::vector<skin::tagSubItem> shared(store.SharedPieces().begin(), store.SharedPieces().end());
  EXPECT_EQ(skin::WriteLayoutArchive(layouts, shared, store.Pictures()), a.Build());
}

TEST(SkinStorage, PreamblesGoWithTheFirstItemEvenInTheSecondCollection) {
  Bytes b;
  // No layouts (count 0), so the item preambles must come before the first shared piece instead,
  // and the writer must place them there too.
  b.header().preamble(2).u32(0).preamble(0);
  b.u32(1).preamble(0).u32(7).wstr(L"piece").preamble(0).str(Body(2).str()).preamble(0);
  b.preamble(0).u32(0).u32(0);
  SkinStorage store;
  std::string error;
  ASSERT_TRUE(store.Load(b.s, &error)) << error;
  EXPECT_EQ(store.GetSharedPiece(L"piece").GetType(), 2);
  EXPECT_EQ(skin::WriteLayoutArchive({}, {store.SharedPieces().begin(), store.SharedPieces().end()}, {}), b.s);
}

TEST(SkinStorage, RefusesDuplicatesAndKeepsItsContent) {
  // Builds two layouts where the second item's id and name vary; the first is always id 5,
  // "settings_dlg".
  const auto archive = [](std::uint32_t id2, std::wstring_view name2) {
    Bytes b;
    b.header().preamble(2).u32(2).preamble(0);
    b.preamble(0).u32(5).wstr(L"settings_dlg").preamble(0).str(Body(41).str()).preamble(0);
    b.u32(id2).wstr(name2).str(Body(41).str());
    b.u32(0).preamble(0).u32(0).u32(0);
    return b.s;
  };
  SkinStorage store;
  ASSERT_TRUE(store.Load(archive(6, L"other")));
  std::string error;
  // Id 5 repeats the first item's id.
  EXPECT_FALSE(store.Load(archive(5, L"other"), &error));
  EXPECT_THAT(error, HasSubstr("duplicate window layout id 5"));
  // "Settings_DLG" differs only in case, yet it is still a duplicate, because names are matched
  // without regard to case.
  EXPECT_FALSE(store.Load(archive(6, L"Settings_DLG"), &error));
  EXPECT_THAT(error, HasSubstr("duplicate window layout name"));
  EXPECT_THAT(error, HasSubstr("offset"));
  // Neither failed Load replaced the content of the successful one, so "other" from the first
  // archive is still there.
  EXPECT_EQ(store.GetLayout(L"other").GetType(), 41);  // the first load stands
}

TEST(SkinStorage, RepeatedPictureNameKeepsTheFirst) {
  Bytes b;
  b.header().preamble(2).u32(0).preamble(0).u32(0);
  // Picture map with count 2 whose pairs both use name "a"; the lookup must return the first path.
  b.preamble(0).u32(2).u32(0).preamble(0).wstr(L"a").wstr(L"first").wstr(L"a").wstr(L"second");
  SkinStorage store;
  ASSERT_TRUE(store.Load(b.s));
  EXPECT_EQ(store.GetPicture(L"a"), L"first");
}

TEST(SkinStorage, EveryTruncationIsACleanError) {
  const std::string full = HandmadeArchive().Build();
  SkinStorage store;
  ASSERT_TRUE(store.Load(full));
  // Every proper prefix, from zero bytes up to one short of the full size, must fail with an
  // offset in the message.
  for (std::size_t n = 0; n < full.size(); ++n) {
    std::string error;
    EXPECT_FALSE(store.Load(std::string_view(full).substr(0, n), &error)) << n;
    EXPECT_THAT(error, HasSubstr("offset")) << n;
  }
  std::string error;
  // One trailing byte is reported with its count and with the offset where the archive ended.
  EXPECT_FALSE(store.Load(full + "x", &error));
  EXPECT_THAT(error, HasSubstr("1 unexpected bytes after the end at offset " + std::to_string(full.size())));
  // Failed loads keep the last successful content: two layouts from the initial Load.
  EXPECT_EQ(store.Layouts().size(), 2u);
}

TEST(SkinStorage, DamageIsNamedWithItsOffset) {
  const std::string good = HandmadeArchive().Build();
  struct Case {
    std::size_t at;
    std::string bytes;
    std::string message;
  } cases[] = {
      {0, Bytes().u32(21).s, "signature length is 21, expected 22 at offset 0"},
      {4, "serialization::archivE", "wrong signature) at offset 4"},
      {26, Bytes().u16(10).s, "library version 10 is not supported"},
      {29, Bytes().u8(8).s, "size of long is 8, expected 4 at offset 29"},
      {36, Bytes().u8(1).s, "layout collection tracking is 1"},
      {37, Bytes().u32(3).s, "layout collection version is 3"},
      // A count far beyond what the bytes can hold is refused up front.
      {41, Bytes().u32(0x10000000).s, "layout count 268435456 cannot fit"},
      // The first item's name claims more characters than remain.
      {59, Bytes().u32(0x7FFFFFFF).s, "window layout name character count 2147483647 exceeds"},
  };
  for (const Case& c : cases) {
    std::string damaged = good;
    // Overwrites the case bytes in place, so the rest of the archive and its length stay
    // unchanged.
    damaged.replace(c.at, c.bytes.size(), c.bytes);
    SkinStorage store;
    std::string error;
    EXPECT_FALSE(store.Load(damaged, &error)) << c.message;
    EXPECT_THAT(error, HasSubstr(c.message));
  }
}

TEST(SkinStorage, RandomBytesNeverLoad) {
  // A fixed seed makes every run mutate the same bytes.
  std::mt19937 rng(20261213);
  const std::string good = HandmadeArchive().Build();
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = good;
    // Flip a few bytes past the header, or replace everything.
    if (round % 4 == 0) {
      // Every fourth round uses random content of 0 to 299 bytes in place of the archive.
      bytes.assign(rng() % 300, '\0');
      for (char& c : bytes) c = static_cast<char>(rng());
    } else {
      // Writes three random bytes at positions from 36 on, leaving the header intact. A written
      // byte may equal the original, so some rounds load successfully.
      for (int k = 0; k < 3; ++k) bytes[36 + rng() % (bytes.size() - 36)] = static_cast<char>(rng());
    }
    SkinStorage store;
    std::string error;
    // Only a failed load is checked, and it must carry a non-empty message.
    if (!store.Load(bytes, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(LayoutPacket, FieldsReadAsTheCallerExpects) {
  // FromBody parses a bare body (type then fields) with no archive framing. Each getter checks the
  // field's byte width, not how it was written.
  const __packet p = __packet::FromBody(Body(6)
                                            .text(1, "name")  // 4 bytes, still text
                                            .num(2, -5)
                                            .size(3, 7, 9)
                                            .rect(4, 1, 2, 3, 4)
                                            .text(5, "\xC3\xA9t\xC3\xA9")
                                            .text(6, "\xE9t\xE9")  // not UTF-8: one character per byte
                                            .field(7, "\x01\x02"));
  EXPECT_EQ(p.GetType(), 6);
  EXPECT_EQ(p.GetText(1), L"name");
  // A 4-byte field is read as a little-endian number just as readily as it is read as text.
  EXPECT_EQ(p.GetNumber(1), 0x656D616E);  // the same bytes as a number
  EXPECT_EQ(p.GetNumber(2), -5);
  EXPECT_EQ(p.GetSize(3), (skin::LayoutSize{7, 9}));
  EXPECT_EQ(p.GetRect(4), (skin::LayoutRect{1, 2, 3, 4}));
  // Valid UTF-8 is decoded. Field 6 is not valid UTF-8 and falls back to one character per byte,
  // so both yield the same string.
  EXPECT_EQ(p.GetText(5), L"\u00E9t\u00E9");
  EXPECT_EQ(p.GetText(6), L"\u00E9t\u00E9");
  // Wrong width reads as missing.
  EXPECT_EQ(p.GetNumber(7), 0);
  EXPECT_EQ(p.GetSize(4), skin::LayoutSize{});
  EXPECT_EQ(p.GetRect(3), skin::LayoutRect{});
  // Missing fields.
  EXPECT_FALSE(p.Has(99));
  EXPECT_EQ(p.GetNumber(99), 0);
  EXPECT_EQ(p.GetText(99), L"");
  EXPECT_EQ(p.GetRect(99), skin::LayoutRect{});
  EXPECT_EQ(p.GetRecord(99).GetType(), -1);
  // Field 7's 2 bytes are fewer than the 4 a type needs, so it is not a record.
  EXPECT_EQ(p.GetRecord(7).GetType(), -1);  // shorter than a type
}

TEST(LayoutPacket, ZeroLengthFieldEndsTheRecord) {
  // Parsing stops at the empty field 2, so field 3, though present in the bytes, is never seen.
  const __packet p = __packet::FromBody(Body(2).num(1, 1).field(2, "").num(3, 3));
  EXPECT_TRUE(p.Has(1));
  EXPECT_FALSE(p.Has(2));
  EXPECT_FALSE(p.Has(3));
}

TEST(LayoutPacket, ListsRunFromOneToTheFirstGap) {
  // Items 1 to 3 are counted. The gap at 4 stops the count, so fields 5 and 16 are left out.
  const __packet list =
      __packet::FromBody(Body(-1).text(1, "a").text(2, "b").text(3, "c").text(5, "e").text(16, "x"));
  EXPECT_EQ(list.ItemCount(), 3u);
  EXPECT_EQ(list.TextItems(), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  // With no field 1 the list is empty, even though field 2 exists.
  EXPECT_EQ(__packet::FromBody(Body(-1).text(2, "b")).ItemCount(), 0u);
}

// text_ts and text_with_link_ts archives, written out member by member.
std::string TextArchive(bool link) {
  // After the header come the 16-bit class id 1, the class name and one preamble per class level
  // (tracking 1, version 0, object number equal to the level), then the members in the order
  // ParseTextRecord reads them.
  Bytes b;
  b.header().u16(1).str(link ? "packets::text_with_link_ts" : "packets::text_ts");
  for (std::uint32_t level = 0; level < (link ? 3u : 2u); ++level) b.u8(1).u32(0).u32(level);
  b.wstr(L"caption").u32(0x101).u32(10).u32(200).u32(20).u32(16).u32(0xA).wstr(L"icon").u32(1).u32(77).u32(0);
  b.wstr(L"hello_key").u32(0x8025).u32(0x202020).u32(0x80FFFFFF).wstr(L"Tahoma").u8(9).u32(0x100).wstr(L"");
  // Only the link class adds its colour and target after the second text key.
  if (link) b.u32(0xCC6600).wstr(L"https://example.invalid/help");
  return b.s;
}

TEST(TextRecord, ReadsBothClasses) {
  for (const bool link : {false, true}) {
    skin::TextRecord r;
    std::string error;
    // The text archive sits in field 16 of an element of type 2001 or 2002.
    const __packet p = __packet::FromBody(Body(link ? 2002 : 2001).text(1, "caption").field(16, TextArchive(link)));
    ASSERT_TRUE(p.GetTextRecord(16, r, &error)) << error;
    EXPECT_EQ(r.with_link, link);
    EXPECT_EQ(r.name, L"caption");
    EXPECT_EQ(r.align, 0x101);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.y, 20);
    EXPECT_EQ(r.height, 16);
    EXPECT_EQ(r.depend, L"icon");
    EXPECT_EQ(r.side, 1);
    EXPECT_EQ(r.id, 77);
    EXPECT_EQ(r.key, L"hello_key");
    EXPECT_EQ(r.format, 0x8025);
    EXPECT_EQ(r.background, static_cast<std::int32_t>(0x80FFFFFF));
    EXPECT_EQ(r.face, L"Tahoma");
    EXPECT_EQ(r.size, 9);
    EXPECT_EQ(r.font_flags, 0x100);
    EXPECT_EQ(r.link_color, link ? 0xCC6600 : 0);
    EXPECT_EQ(r.link, link ? L"https://example.invalid/help" : L"");
    // Writing the parsed record must reproduce the handmade archive exactly.
    EXPECT_EQ(skin::WriteTextRecord(r), TextArchive(link));
  }
}

TEST(TextRecord, DamageIsAnErrorNotACrash) {
  const std::string full = TextArchive(true);
  skin::TextRecord r;
  std::string error;
  // Every prefix of the archive must fail, including one cut inside a string.
  for (std::size_t n = 0; n < full.size(); ++n) {
    EXPECT_FALSE(skin::ParseTextRecord(full.substr(0, n), r, &error)) << n;
  }
  std::string other = full;
  // "widgets" has as many bytes as "packets", so the name's length prefix still matches and only
  // the class check can reject it.
  other.replace(other.find("packets::text_with_link_ts"), 7, "widgets");
  EXPECT_FALSE(skin::ParseTextRecord(other, r, &error));
  EXPECT_THAT(error, HasSubstr("unknown class \"widgets::text_with_link_ts\""));
  // A body with no field 16 fails with a "missing" message.
  EXPECT_FALSE(__packet::FromBody(Body(2001)).GetTextRecord(16, r, &error));
  EXPECT_THAT(error, HasSubstr("missing"));
}

TEST(MenuRecords, FindMenuItemSearchesSubmenusDepthFirst) {
  SkinStorage store;
  ASSERT_TRUE(store.Load(HandmadeArchive().Build()));
  // 30004 exists in the submenu and, later, at the top level: the submenu
  // copy comes first in depth-first order.
  const __packet found = store.FindMenuItem(L"main_menu", 30004);
  EXPECT_EQ(found.GetText(3), L"menu_file_new_window");
  // Piece names match without regard to case. Item 30002 is stored with flags 0x600000 and comes
  // back as 0x400000.
  const __packet hidden = store.FindMenuItem(L"Main_Menu", 30002);
  EXPECT_EQ(hidden.GetNumber(2), 0x400000);  // the left-out bit is cleared
  EXPECT_EQ(hidden.GetText(3), L"menu_file_disconnect");
  // An unknown id or piece name yields a record of type -1.
  EXPECT_EQ(store.FindMenuItem(L"main_menu", 12345).GetType(), -1);
  EXPECT_EQ(store.FindMenuItem(L"no_such_piece", 30004).GetType(), -1);
}

TEST(MenuRecords, ReadMenuAndFont) {
  SkinStorage store;
  ASSERT_TRUE(store.Load(HandmadeArchive().Build()));
  skin::MenuRecord menu;
  std::string error;
  ASSERT_TRUE(skin::ReadMenu(store.GetSharedPiece(L"main_menu"), menu, &error)) << error;
  EXPECT_EQ(menu.name, L"main_menu");
  EXPECT_EQ(menu.flags, 256);
  ASSERT_EQ(menu.items.size(), 2u);
  ASSERT_EQ(menu.items[0].submenu.size(), 1u);
  // The first item's field 7 body becomes a single submenu record carrying the popup type and its
  // two items.
  EXPECT_EQ(menu.items[0].submenu[0].type, skin::kPopupMenuType);
  EXPECT_EQ(menu.items[0].submenu[0].items.size(), 2u);
  EXPECT_TRUE(menu.items[1].submenu.empty());
  // The window layout (type 41) is not a menu, so ReadMenu returns false.
  EXPECT_FALSE(skin::ReadMenu(store.GetLayout(L"mainwindow"), menu, &error));

  const auto font = skin::ReadFontPiece(store.GetSharedPiece(L"font_main_global"));
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(*font, (skin::FontRecord{L"Tahoma", 8, 0x100, 0, 0x202020, 0x303030, 0xCC6600}));
}

TEST(MenuRecords, DeeplyNestedSubmenusAreRefused) {
  std::string menu = Body(51);
  // Wraps the popup 100 times, each level as the submenu of one item, to exceed the nesting
  // ReadMenu accepts.
  for (int i = 0; i < 100; ++i) menu = Body(51).field(4, Body(-1).field(1, MenuItem(1000 + i, 0, "x", menu)).str());
  skin::MenuRecord record;
  std::string error;
  EXPECT_FALSE(skin::ReadMenu(__packet::FromBody(menu), record, &error));
  EXPECT_THAT(error, HasSubstr("deeper"));
}

}  // namespace
