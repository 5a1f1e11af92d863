// The layout compiler against the reader: sources compile to records that
// read back field by field, dumps compile back to the same bytes, source
// errors name file, line and field, and the built resource 103 holds what
// the program looks up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "skin/layout/layout_records.h"
#include "skin/layout/skin_storage.h"
#include "support/archive_bytes.h"
#include "tools/layoutc/compile.h"

namespace {

using layout_test::Body;
using layout_test::Bytes;
using skin::__packet;
using skin::SkinStorage;
using testing::HasSubstr;

// Compiles one source file. A compile failure is reported through the test, and the archive
// returned may then be empty.
std::string Compile(const std::string& text, const std::string& path = "test.xml") {
  std::string archive;
  std::string error;
  EXPECT_TRUE(layoutc::CompileSources({{path, text}}, archive, error)) << error;
  return archive;
}

// Loads the archive and dumps it back to source. Problems found while dumping go into the caller's
// vector when one is given, otherwise into a discarded local.
std::string Dump(const std::string& archive, std::vector<std::string>* problems = nullptr) {
  SkinStorage store;
  std::string error;
  EXPECT_TRUE(store.Load(archive, &error)) << error;
  std::vector<std::string> local;
  return layoutc::DumpStorage(store, problems ? *problems : local);
}

// Reads the whole file as bytes; a missing file gives an empty string, which BuiltResource::SetUp
// rejects.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Root of the built tools and resources; the current directory when the variable is unset.
std::string BinaryDir() {
  const char* dir = std::getenv("HOLVANE_BINARY_DIR");
  return dir ? dir : ".";
}

// Runs a command and gives its exit status and combined output.
int RunTool(const std::string& command, std::string& output) {
  output.clear();
  // stderr is folded into the pipe so the tool's error messages can be matched against the output.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  // A command ended by a signal reports -1, like a failed popen, so it cannot be mistaken for an
  // exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One source using every element kind the tests read back. RecordsReadBackFieldByField checks its
// field numbers, and DumpCompilesBackToTheSameBytes round-trips it.
constexpr const char* kEveryKind = R"(<?xml version="1.0" encoding="UTF-8"?>
<layout_archive>
  <layout id="1100" name="mainwindow">
    <dialog name="mainwindow" align="0x3" rect="0 0 640 -1" flags="0x101908" caption="main_caption"
            min_size="320 240" max_size="0 0" size="500 400" default_button="sign_on_main_button">
      <list field="children">
        <picture name="logo" image="skin:main\logo.png" group="table" state="over" draw="2" slice="0x00050004"/>
        <text name="title" align="0x101" rect="10 20 30 40" flags="0xA" depend="logo" side="1" id="7"
              key="title_key" format="0x8025" color="0x00112233" background="0x80FFFFFF" face="Tahoma" size="9"
              font_flags="0x100" key2="k2"/>
        <link_text name="invite" key="invite_key" link_color="0x00CC6600" link="tellavo:join:%s"/>
        <button name="ok" id="125" flags="0x10000A" tooltip="ok_tip" menu="-1">
          <text field="caption" name="text" key="ok"/>
          <list field="normal"><picture image="skin:buttons\n.png"/><picture image="skin:buttons\n2.png"/></list>
          <button_animation field="animation" align="0x81" rect="1 2 3 4" interval="50">
            <list field="frames"><picture image="skin:main\f1.png"/></list>
          </button_animation>
        </button>
        <edit name="edit_sd" max_length="19">
          <tooltip field="tooltip" flags="0x40" title="t" text="x" tool_flags="32" keys="1"/>
        </edit>
        <param_combo name="set_room_gen_audio_mode_combo">
          <list field="items"><item text="audio_mode_0"/><item text="0"/></list>
        </param_combo>
        <record type="100">
          <field n="1" text="range"/>
          <field n="40" hex="00 01 ff"/>
          <field n="41"><list><item number="5"/></list></field>
        </record>
      </list>
      <popup_menu field="menu" name="m" menu_flags="0x100">
        <list field="items">
          <menu_item id="-1" flags="0x10000"/>
        </list>
      </popup_menu>
    </dialog>
  </layout>
  <shared id="10002" name="font_main_global">
    <font_piece><font field="font" face="Tahoma" size="8" style="0x100" color="1" hover_color="2" link_color="3"/></font_piece>
  </shared>
  <picture name="error_icon" ref="skin:base\error_32.png"/>
</layout_archive>
)";

TEST(LayoutCompiler, RecordsReadBackFieldByField) {
  SkinStorage store;
  std::string error;
  ASSERT_TRUE(store.Load(Compile(kEveryKind), &error)) << error;
  EXPECT_EQ(store.GetPicture(L"error_icon"), L"skin:base\\error_32.png");

  const __packet window = store.GetLayoutById(1100);
  // The dialog compiles to record type 41. Its attributes land at fixed fields: name 1, rect 3,
  // flags 4, caption 21, min_size 22, max_size 23, menu 25 and default_button 27.
  EXPECT_EQ(window.GetType(), 41);
  EXPECT_EQ(window.GetText(1), L"mainwindow");
  EXPECT_EQ(window.GetNumber(4), 0x101908);
  EXPECT_EQ(window.GetRect(3), (skin::LayoutRect{0, 0, 640, -1}));
  EXPECT_EQ(window.GetSize(22), (skin::LayoutSize{320, 240}));
  // max_size '0 0' reads the same as a missing field would, so this checks only the value, not
  // that the field is present.
  EXPECT_EQ(window.GetSize(23), (skin::LayoutSize{0, 0}));
  EXPECT_EQ(window.GetText(21), L"main_caption");
  EXPECT_EQ(window.GetText(27), L"sign_on_main_button");
  EXPECT_EQ(window.GetRecord(25).GetType(), 51);
  // The pop-up menu record (type 51) keeps its items as a list in field 4; the first item's id -1
  // is the separator given in the source.
  EXPECT_EQ(window.GetRecord(25).GetRecord(4).GetRecord(1).GetNumber(1), -1);

  const std::vector<__packet> children = window.GetRecord(16).RecordItems();
  // Seven children in source order, the raw <record> last.
  ASSERT_EQ(children.size(), 7u);
  const __packet& picture = children[0];
  // A picture element is type 2, with image at 16, group 17, state 18, draw 19 and slice 20.
  EXPECT_EQ(picture.GetType(), 2);
  EXPECT_EQ(picture.GetText(16), L"skin:main\\logo.png");
  EXPECT_EQ(picture.GetText(17), L"table");
  EXPECT_EQ(picture.GetText(18), L"over");
  EXPECT_EQ(picture.GetNumber(19), 2);
  EXPECT_EQ(picture.GetNumber(20), 0x00050004);
  EXPECT_FALSE(picture.Has(2));  // fields not given are not stored

  // The text record repeats the element's common fields.
  const __packet& text = children[1];
  skin::TextRecord r;
  ASSERT_TRUE(text.GetTextRecord(16, r, &error)) << error;
  EXPECT_EQ(text.GetNumber(7), 7);
  EXPECT_EQ(text.GetText(5), L"logo");
  // The rect attribute '10 20 30 40' appears in the aggregate as 10, 30, 20, 40, so the record's
  // members do not follow the attribute's order.
  EXPECT_EQ(r, (skin::TextRecord{false, L"title", 0x101, 10, 30, 20, 40, 0xA, L"logo", 1, 7, 0, L"title_key", 0x8025,
                                 0x00112233, static_cast<std::int32_t>(0x80FFFFFF), L"Tahoma", 9, 0x100, L"k2", 0, L""}));
  ASSERT_TRUE(children[2].GetTextRecord(16, r, &error)) << error;
  // link_text sets with_link and carries the link and its colour in the same text record.
  EXPECT_TRUE(r.with_link);
  EXPECT_EQ(r.link, L"tellavo:join:%s");
  EXPECT_EQ(r.link_color, 0x00CC6600);

  const __packet& button = children[3];
  EXPECT_EQ(button.GetNumber(7), 125);
  EXPECT_EQ(button.GetText(17), L"ok_tip");
  EXPECT_EQ(button.GetNumber(30), -1);
  // The button's caption element sits at field 16 as type 2001, tooltip at 17, normal pictures as
  // a two-item list at 18 and menu at 30.
  EXPECT_EQ(button.GetRecord(16).GetType(), 2001);
  EXPECT_EQ(button.GetRecord(18).ItemCount(), 2u);
  EXPECT_EQ(button.GetRecord(18).GetRecord(2).GetText(16), L"skin:buttons\\n2.png");
  const __packet animation = button.GetRecord(31);
  // button_animation has no type of its own: it compiles to a type -1 record with rect at 3,
  // interval at 17 and the frame list at 16.
  EXPECT_EQ(animation.GetType(), -1);
  EXPECT_EQ(animation.GetRect(3), (skin::LayoutRect{1, 2, 3, 4}));
  EXPECT_EQ(animation.GetNumber(17), 50);
  EXPECT_EQ(animation.GetRecord(16).GetRecord(1).GetText(16), L"skin:main\\f1.png");

  // The edit's max_length is field 17, and its tooltip record at 16 keeps the title at 17.
  EXPECT_EQ(children[4].GetNumber(17), 19);
  EXPECT_EQ(children[4].GetRecord(16).GetText(17), L"t");
  // The combo's items at field 17 form a text list read back in source order.
  EXPECT_EQ(children[5].GetRecord(17).TextItems(), (std::vector<std::wstring>{L"audio_mode_0", L"0"}));
  EXPECT_EQ(children[6].GetType(), 100);
  // hex gives raw bytes, including a zero byte, hence the explicit length.
  EXPECT_EQ(children[6].GetBytes(40), std::string("\x00\x01\xFF", 3));
  // The <list> given as field 41 becomes a record whose item 1 is the number 5.
  EXPECT_EQ(children[6].GetRecord(41).GetNumber(1), 5);

  const auto font = skin::ReadFontPiece(store.GetSharedPiece(L"font_main_global"));
  ASSERT_TRUE(font);
  // number is not given in the source and reads back as 0.
  EXPECT_EQ(*font, (skin::FontRecord{L"Tahoma", 8, 0x100, 0, 1, 2, 3}));
}

TEST(LayoutCompiler, SeveralSourcesMerge) {
  std::string archive;
  std::string error;
  ASSERT_TRUE(layoutc::CompileSources(
      {{"a.xml", "<layout_archive><shared id='2' name='b'><list/></shared><picture name='p' ref='r'/></layout_archive>"},
       {"b.xml", "<layout_archive><shared id='1' name='a'><list/></shared><layout id='2' name='b'><list/></layout>"
                 "</layout_archive>"}},
      archive, error))
      << error;
  SkinStorage store;
  ASSERT_TRUE(store.Load(archive));
  EXPECT_EQ(store.SharedPieces().size(), 2u);
  // The sources gave id 2 before id 1; the store's iteration is ordered by id regardless of source
  // order.
  EXPECT_EQ(store.SharedPieces().begin()->id, 1u);  // written in id order
  // An empty <list/> compiles to a bare type -1 record.
  EXPECT_EQ(store.GetLayoutById(2).GetType(), -1);
  EXPECT_EQ(store.GetPicture(L"p"), L"r");
}

TEST(LayoutCompiler, DumpCompilesBackToTheSameBytes) {
  const std::string archive = Compile(kEveryKind);
  const std::string dumped = Dump(archive);
  // The round trip is checked on whole archive bytes; the dump is printed when they differ.
  EXPECT_EQ(Compile(dumped, "dumped.xml"), archive) << dumped;
  EXPECT_THAT(dumped, HasSubstr("<text name=\"title\""));
  EXPECT_THAT(dumped, HasSubstr("key=\"title_key\""));
  EXPECT_THAT(dumped, HasSubstr("<font field=\"font\" face=\"Tahoma\""));
  // The raw record of type 100 dumps under its own element name, <range>, with field 1 as its
  // name.
  EXPECT_THAT(dumped, HasSubstr("<range name=\"range\">"));
}

// Fields whose bytes do not fit their kind are dumped as bytes and survive.
TEST(LayoutCompiler, DumpKeepsWhatDoesNotFitItsKind) {
  // Serialized by hand in the text-record layout with the name 'other', while the element's field
  // 1 is 't'. The dump cannot express it through text attributes and must keep field 16 as bytes.
  Bytes text_record;  // a valid record whose name disagrees with field 1
  text_record.header().u16(1).str("packets::text_ts").u8(1).u32(0).u32(0).u8(1).u32(0).u32(1);
  text_record.wstr(L"other").u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).wstr(L"").u32(0).u32(0).u32(0);
  text_record.wstr(L"k").u32(0).u32(0).u32(0).wstr(L"").u8(0).u32(0).wstr(L"");
  // Each field breaks its kind: a negative field number, a name that is not UTF-8, a three-byte
  // number, a damaged text record, an unknown record type 777 and a size field that is not 8
  // bytes.
  const std::string layout = Body(41)
                                 .field(-4, "negative id")
                                 .text(1, "\xFF\xFEnot utf-8")
                                 .field(2, "\x01\x02\x03")  // a number of three bytes
                                 .field(16, Body(-1)
                                                .field(1, Body(2001).text(1, "t").field(16, text_record.s).str())
                                                .field(2, Body(2001).text(1, "d").field(16, "damaged").str())
                                                .field(3, Body(777).num(5, 1).str())
                                                .str())
                                 .field(23, "odd size");
  Bytes b;
  // Header and collection version 2, one layout, the item-version preamble, then the first item
  // with its three preambles. After it come zero shared pieces, the picture-map preamble, zero
  // pictures and picture item version 0.
  b.header().preamble(2).u32(1).preamble(0);
  b.preamble(0).u32(9).wstr(L"odd").preamble(0).str(layout).preamble(0);
  b.u32(0).preamble(0).u32(0).u32(0);

  std::vector<std::string> problems;
  const std::string dumped = Dump(b.s, &problems);
  EXPECT_EQ(Compile(dumped, "dumped.xml"), b.s) << dumped;
  // Only the damaged text record is reported; the other misfits are kept as bytes without a
  // problem entry.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("layout 'odd' (id 9): element 'd': text record"));
  EXPECT_THAT(dumped, HasSubstr("<record type=\"777\">"));
}

// Records nested deeper than sources may go are dumped as bytes, so the dump
// still compiles.
TEST(LayoutCompiler, DeepNestingDumpsAndCompilesBack) {
  // 101 nested lists around one text field, deeper than the 70 lists the compiler rejects below,
  // so the dumper must fall back to hex.
  std::string record = Body(-1).text(1, "innermost");
  for (int i = 0; i < 100; ++i) record = Body(-1).field(1, record);
  Bytes b;
  b.header().preamble(2).u32(1).preamble(0);
  b.preamble(0).u32(1).wstr(L"deep").preamble(0).str(record).preamble(0);
  b.u32(0).preamble(0).u32(0).u32(0);
  const std::string dumped = Dump(b.s);
  EXPECT_EQ(Compile(dumped, "dumped.xml"), b.s);
  EXPECT_THAT(dumped, HasSubstr("hex="));
}

TEST(LayoutCompiler, SourceErrorsNameFileLineAndField) {
  struct Case {
    std::string body;  // inside <layout_archive>, starting on line 2
    std::string message;
  } cases[] = {
      {"<layout id='1' name='a'>\n<picture rect='1 2 3'/></layout>", "t.xml:3: field 'rect': expected a rectangle"},
      {"<layout id='1' name='a'><picture align='12x'/></layout>", "t.xml:2: field 'align': '12x' is not a 32-bit number"},
      {"<layout id='1' name='a'><picture colour='1'/></layout>", "t.xml:2: field 'colour': <picture> has no such field"},
      {"<layout id='1' name='a'><dialog min_size='1'/></layout>", "field 'min_size': expected a size: width height"},
      {"<layout id='1' name='a'><widget/></layout>", "t.xml:2: unknown element <widget>"},
      {"<layout id='1' name='a'><picture name=''/></layout>", "field 'name': empty value"},
      {"<layout id='1' name='a'><picture name='a'><field n='1' text='b'/></picture></layout>",
       "field '1': field 1 is given twice"},
      {"<layout id='1' name='a'><button><list/></button></layout>",
       "t.xml:2: <list> inside <button> needs a field attribute"},
      {"<layout id='1' name='a'><button><list field='tooltip'/></button></layout>",
       "field 'tooltip': this field holds no record"},
      {"<layout id='1' name='a'><picture><item text='x'/></picture></layout>", "<item> belongs inside <list>"},
      {"<layout id='1' name='a'><list><item/></list></layout>", "field 'item 1': needs exactly one value or record"},
      {"<layout id='1' name='a'><list><item number='1' text='x'/></list></layout>", "needs exactly one value"},
      {"<layout id='1' name='a'><list><field n='2' hex='0g'/></list></layout>", "field '2': '0g' is not a hex byte"},
      {"<layout id='1' name='a'><text link='x'/></layout>", "field 'link': only <link_text> has a link"},
      {"<layout id='1' name='a'><text size='300'/></layout>", "field 'size': font size must be 0 to 255"},
      {"<layout id='1' name='a'><text key='k'><field n='16' hex='00000000'/></text></layout>",
       "field '16': text members and field 16 are both given"},
      {"<layout id='1' name='a'><picture image='\xC3'/></layout>", "field 'image': text is not valid UTF-8"},
      {"<layout id='1' name='a'><list/></layout>\n<layout id='1' name='b'><list/></layout>",
       "t.xml:3: field 'id': 1 is already used at t.xml:2"},
      {"<layout id='1' name='Main'><list/></layout>\n<layout id='2' name='mAIN'><list/></layout>",
       "t.xml:3: field 'name': 'mAIN' (case ignored) is already used at t.xml:2"},
      {"<shared id='1' name='a'><list/></shared><layout id='1' name='a'><list/></layout>", ""},  // separate collections
      {"<picture name='p' ref='a'/>\n<picture name='p' ref='b'/>", "t.xml:3: field 'name': picture 'p' is already defined"},
      {"<layout id='-1' name='a'><list/></layout>", "field 'id': not an unsigned 32-bit id"},
      {"<layout id='1' name='a'/>", "t.xml:2: <layout> holds exactly one record"},
      {"<layout id='1'><list/></layout>", "t.xml:2: field 'name': <layout> needs it"},
      {"<window/>", "t.xml:2: unknown element <window> (expected layout, shared or picture)"},
      {"<layout id='1' name='a'><list></layout>", "t.xml:2: </layout> closes <list>"},
      {"<layout id='1' name='a' name='b'><list/></layout>", "t.xml:2: attribute name given twice"},
      {"<picture name='a' ref='&bad;'/>", "t.xml:2: unknown entity &bad;"},
      {"<layout id='1' name='a'>" + [] {
         std::string nested;
         // Seventy nested lists exceed the compiler's nesting limit; the exact limit is not pinned
         // here.
         for (int i = 0; i < 70; ++i) nested += "<list>";
         for (int i = 0; i < 70; ++i) nested += "</list>";
         return nested;
       }() + "</layout>",
       "t.xml:2: records nest too deeply"},
  };
  for (const Case& c : cases) {
    std::string archive;
    std::string error;
    const bool ok = layoutc::CompileSources({{"t.xml", "<layout_archive>\n" + c.body + "\n</layout_archive>\n"}},
                                            archive, error);
    // An empty message means the source must compile.
    if (c.message.empty()) {
      EXPECT_TRUE(ok) << c.body << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.body;
      EXPECT_THAT(error, HasSubstr(c.message)) << c.body;
    }
  }
}

// Calls `visit` on every record nested in `p` through list and record fields.
void Walk(const __packet& p, const std::function<void(const __packet&)>& visit, int depth = 0) {
  // Bounds the recursion: records in the built resource are expected to nest fewer than 20 levels.
  ASSERT_LT(depth, 20);
  visit(p);
  for (const auto& [number, field] : p.Fields()) {
    // Skips fields of 4 bytes or fewer, which cannot hold a record with any field. Also skips
    // field 16 of records typed 2001 and up, which holds a text record rather than a packet.
    if (field.data.size() <= 4 || (p.GetType() >= 2001 && number == 16)) continue;
    const __packet inner = p.GetRecord(number);
    // A field counts as a nested record only if it reparses to exactly its own bytes with type -1
    // or 1 to 2999, which filters out texts and numbers that happen to parse.
    if (inner.Serialize() == field.data && (inner.GetType() == -1 || (inner.GetType() > 0 && inner.GetType() < 3000))) {
      Walk(inner, visit, depth + 1);
    }
  }
}

class BuiltResource : public testing::Test {
 protected:
  // The built resource must exist and load cleanly; each test starts from a fresh store.
  void SetUp() override {
    archive_ = ReadFile(path_);
    ASSERT_FALSE(archive_.empty()) << path_;
    std::string error;
    ASSERT_TRUE(store_.Load(archive_, &error)) << error;
  }
  std::string path_ = BinaryDir() + "/resources/layout_103.bin";
  std::string archive_;
  SkinStorage store_;
};

TEST_F(BuiltResource, HoldsTheSharedPiecesAndPictures) {
  const std::set<std::wstring> expected = {
      L"main_menu", L"tooltip_edit", L"font_main_global", L"font_button_global", L"font_caption_global",
      L"font_white_global", L"font_link_blue_global", L"font_link_white_global", L"menu_global", L"tab_global",
      L"down_settings_tab_global", L"up_settings_tab_global", L"main_button2_global", L"main_button_check_global",
      L"main_button_radio_global", L"animations_reconnecting_global", L"animations_logging_global",
      L"password_strength_images_global", L"bg_sd_global", L"bg_global", L"bg_settings_global",
      L"dg_transparent_sd_global", L"dg_transparent_error_sd_global", L"close_button_sd_global", L"icon_sd_global",
      L"multiline_text_sd_global", L"combo_edit_text_sd_global", L"edit_sd_global", L"combo_sd_global",
      L"checkbox_sd_global", L"but1_sd_global", L"but2_sd_global", L"but3_sd_global", L"popup_menu_global",
      L"item_menu_global", L"tray_menu", L"skin_edit_global", L"skin_edit_s_global", L"skin_combo_global"};
  std::set<std::wstring> names;
  for (const skin::tagSubItem& piece : store_.SharedPieces()) {
    names.insert(piece.name);
    if (piece.name == L"main_menu") {
      EXPECT_EQ(piece.id, 1101u);
    } else {
      // Every shared piece other than main_menu has an id from 10002 to 10161.
      EXPECT_GE(piece.id, 10002u);
      EXPECT_LE(piece.id, 10161u);
    }
    if (piece.name.starts_with(L"font_")) {
      const auto font = skin::ReadFontPiece(piece.layout);
      ASSERT_TRUE(font) << std::string(piece.name.begin(), piece.name.end());
      EXPECT_EQ(font->face, L"Tahoma");
      EXPECT_GE(font->size, 8);
    }
  }
  EXPECT_EQ(names, expected);

  // Fourteen pictures in all, three of them checked by reference.
  EXPECT_EQ(store_.Pictures().size(), 14u);
  EXPECT_EQ(store_.GetPicture(L"combo_button_p"), L"skin:buttons\\arrow_combo_pres.png");
  EXPECT_EQ(store_.GetPicture(L"tray_icon"), L"skin:base\\cl_server_16.png");
  EXPECT_EQ(store_.GetPicture(L"warning_icon"), L"skin:base\\warning_32.png");

  const __packet tip = store_.GetSharedPiece(L"tooltip_edit");
  // tooltip_edit is type 5 with text keys at 17 and 18 and a non-zero field 20.
  EXPECT_EQ(tip.GetType(), 5);
  EXPECT_EQ(tip.GetText(17), L"tt_unacceptable_character");
  EXPECT_EQ(tip.GetText(18), L"tt_tooltip_for_edit");
  EXPECT_NE(tip.GetNumber(20), 0);
}

TEST_F(BuiltResource, BindingSetPairsControlsWithParameters) {
  // The binding set is a text list reachable both by name and by id 10407, and the two must hold
  // the same items.
  const std::vector<std::wstring> items = store_.GetLayout(L"bindingset").TextItems();
  EXPECT_EQ(store_.GetLayoutById(10407).TextItems(), items);
  ASSERT_EQ(items.size(), 42u);
  const std::pair<std::wstring, std::wstring> some[] = {
      {L"set_room_gen_maximum_line_combo", L"line_breaks_count"},
      {L"set_room_gen_automatic_filte_chek", L"spam_protection"},
      {L"set_room_gen_simultaneous_mic_user_limit_combo", L"audio_mode1_count"},
      {L"set_room_ra_allow_web_clients_check", L"allow_web_clients"},
      {L"set_room_motd_agreement_message_chek", L"require_agreement"},
  };
  std::set<std::pair<std::wstring, std::wstring>> pairs;
  std::set<std::wstring> controls, parameters;
  // Items alternate control and parameter, so 42 items make 21 pairs; 21 distinct values on each
  // side mean neither side repeats.
  for (std::size_t i = 0; i < items.size(); i += 2) {
    pairs.emplace(items[i], items[i + 1]);
    controls.insert(items[i]);
    parameters.insert(items[i + 1]);
  }
  for (const auto& pair : some) EXPECT_TRUE(pairs.count(pair)) << std::string(pair.first.begin(), pair.first.end());
  EXPECT_EQ(controls.size(), 21u);  // the table is used both ways
  EXPECT_EQ(parameters.size(), 21u);
}

TEST_F(BuiltResource, MenusAndTextsRead) {
  for (const wchar_t* name : {L"main_menu", L"popup_menu_global", L"tray_menu"}) {
    skin::MenuRecord menu;
    std::string error;
    // Each of the three menus is drawn by the skin (flags 0x100) and has all five item looks.
    ASSERT_TRUE(skin::ReadMenu(store_.GetSharedPiece(name), menu, &error)) << error;
    EXPECT_EQ(menu.flags, 0x100);
    EXPECT_EQ(menu.looks.size(), 5u);
  }
  // Whatever the stored flags are, the copy from FindMenuItem must have bit 0x200000 cleared.
  const __packet disconnect = store_.FindMenuItem(L"main_menu", 30002);
  EXPECT_EQ(disconnect.GetText(3), L"menu_file_disconnect");
  EXPECT_EQ(disconnect.GetNumber(2) & 0x200000, 0);
  EXPECT_EQ(store_.FindMenuItem(L"main_menu", 30206).GetText(3), L"menu_help_about");

  int texts = 0;
  for (const skin::tagSubItem& piece : store_.SharedPieces()) {
    // Visits every nested record of each shared piece. For each text element it checks that the
    // text record repeats the element's field 1 and field 4.
    Walk(piece.layout, [&](const __packet& p) {
      if (p.GetType() != skin::kTextType && p.GetType() != skin::kTextWithLinkType) return;
      ++texts;
      skin::TextRecord r;
      std::string error;
      ASSERT_TRUE(p.GetTextRecord(16, r, &error)) << error;
      EXPECT_EQ(r.name, p.GetText(1));
      EXPECT_EQ(r.flags, p.GetNumber(4));
      EXPECT_EQ(r.face, L"Tahoma");
    });
  }
  // Requiring more than ten texts keeps the walk from passing by visiting nothing.
  EXPECT_GT(texts, 10);
}

TEST_F(BuiltResource, ToolDumpsAndRecompilesItExactly) {
  const std::string tool = BinaryDir() + "/tools/layoutc/holvane_layoutc";
  const std::string dir = testing::TempDir();
  std::string output;
  // Dumps to XML, recompiles the dump, and requires bytes identical to the built resource.
  ASSERT_EQ(RunTool(tool + " --dump " + path_ + " -o " + dir + "layout_dump.xml", output), 0) << output;
  ASSERT_EQ(RunTool(tool + " -o " + dir + "layout_again.bin " + dir + "layout_dump.xml", output), 0) << output;
  EXPECT_EQ(ReadFile(dir + "layout_again.bin"), archive_);

  // Cut inside the first window layout record: the index before it grows by
  // a few bytes per layout, the record itself is kilobytes long.
  std::ofstream(dir + "layout_cut.bin", std::ios::binary) << archive_.substr(0, 400);
  // Exit status 1 marks a read failure; the message must carry the file name, the reader's context
  // and the offset.
  EXPECT_EQ(RunTool(tool + " --dump " + dir + "layout_cut.bin", output), 1);
  EXPECT_THAT(output, HasSubstr("layout_cut.bin: layout archive: window layout record length"));
  EXPECT_THAT(output, HasSubstr("at offset"));

  // A picture without ref must fail, naming the file and line.
  std::ofstream(dir + "layout_bad.xml") << "<layout_archive>\n<picture name='x'/>\n</layout_archive>\n";
  EXPECT_EQ(RunTool(tool + " -o " + dir + "layout_bad.bin " + dir + "layout_bad.xml", output), 1);
  EXPECT_THAT(output, HasSubstr("layout_bad.xml:2: field 'ref': <picture> needs it"));
}

}  // namespace
