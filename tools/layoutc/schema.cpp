/*
 * Builds the single table that maps each element tag to its record type and to the number, name
 * and kind of each field, and answers lookups against it. Most element shapes are eight common
 * fields plus their own extras. Structured records all share type -1, so they are told apart only
 * by tag, and lookups by type skip them. Each field also says whether its numbers print in hex; a
 * record field may name the shape it holds and, for lists, the shape or kind of each item. The
 * table is built once on first use, and DescribeSchema prints it.
 */
#include "tools/layoutc/schema.h"

#include "skin/layout/vocabulary.h"

namespace layoutc {
namespace {

using K = Kind;
namespace field = skin::field;

// The common fields come first and the extras follow in the given order. ByName and ByNumber
// return the first match, so an extra that reused a common number or name would never be found.
std::vector<FieldDef> Common(std::vector<FieldDef> extra) {
  std::vector<FieldDef> fields = {
      {field::kName, "name", K::kText},     {field::kAlign, "align", K::kNumber, true},
      {field::kRect, "rect", K::kRect},     {field::kFlags, "flags", K::kNumber, true},
      {field::kDepend, "depend", K::kText}, {field::kSide, "side", K::kNumber},
      {field::kId, "id", K::kNumber},       {field::kReserved, "reserved", K::kNumber},
  };
  fields.insert(fields.end(), extra.begin(), extra.end());
  return fields;
}

// Shared by picture and picture_entry, which differ only in type.
std::vector<FieldDef> PictureFields() {
  return Common({{field::picture::kImage, "image", K::kText},
                 {field::picture::kGroup, "group", K::kText},
                 {field::picture::kState, "state", K::kText},
                 {field::picture::kDraw, "draw", K::kNumber},
                 {field::picture::kSlice, "slice", K::kNumber, true}});
}

// The resulting order is the common fields, then children and states, then the caller's extras.
// The item kind "record" names no tag in the table, so a child record of any type is accepted
// rather than one shape.
std::vector<FieldDef> ContainerFields(std::vector<FieldDef> extra) {
  std::vector<FieldDef> fields = {{field::container::kChildren, "children", K::kRecord, false, kListTag, "record"},
                                  {field::container::kStates, "states", K::kRecord, false, kListTag, "state_set"}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  return Common(fields);
}

// Only the combo variant adds the arrows field, so combo_back has one field more than edit_back.
std::vector<FieldDef> FrameFields(bool combo) {
  std::vector<FieldDef> extra = {{field::frame::kFont, "font", K::kRecord, false, "font"},
                                 {field::frame::kColors, "colors", K::kRecord, false, kListTag, "color_pair"},
                                 {field::frame::kHint, "hint", K::kText},
                                 {field::frame::kGroup, "group", K::kText}};
  if (combo) extra.push_back({field::frame::kArrows, "arrows", K::kRecord, false, "arrow_images"});
  return ContainerFields(extra);
}

// Each visual state has a plain and a checked field, each holding a list of pictures. Caption,
// checked_caption and menu name no shape, so their records are read by their own type.
std::vector<FieldDef> ButtonFields() {
  namespace b = field::button;
  return Common({{b::kCaption, "caption", K::kRecord},
                 {b::kTooltip, "tooltip", K::kText},
                 {b::kNormal, "normal", K::kRecord, false, kListTag, "picture"},
                 {b::kOver, "over", K::kRecord, false, kListTag, "picture"},
                 {b::kPressed, "pressed", K::kRecord, false, kListTag, "picture"},
                 {b::kDisabled, "disabled", K::kRecord, false, kListTag, "picture"},
                 {b::kFocused, "focused", K::kRecord, false, kListTag, "picture"},
                 {b::kCheckedCaption, "checked_caption", K::kRecord},
                 {b::kCheckedTooltip, "checked_tooltip", K::kText},
                 {b::kCheckedNormal, "checked_normal", K::kRecord, false, kListTag, "picture"},
                 {b::kCheckedOver, "checked_over", K::kRecord, false, kListTag, "picture"},
                 {b::kCheckedPressed, "checked_pressed", K::kRecord, false, kListTag, "picture"},
                 {b::kCheckedDisabled, "checked_disabled", K::kRecord, false, kListTag, "picture"},
                 {b::kCheckedFocused, "checked_focused", K::kRecord, false, kListTag, "picture"},
                 {b::kMenu, "menu", K::kRecord},
                 {b::kAnimation, "animation", K::kRecord, false, "button_animation"}});
}

// Used by both group_box and group_box2, which differ only in type.
std::vector<FieldDef> GroupBoxFields() {
  return Common({{field::group_box::kCaption, "caption", K::kText},
                 {field::group_box::kCaptionFlags, "caption_flags", K::kNumber, true},
                 {field::group_box::kCaptionColor, "caption_color", K::kNumber, true},
                 {field::group_box::kFrameColor, "frame_color", K::kNumber, true},
                 {field::group_box::kFace, "face", K::kText},
                 {field::group_box::kSize, "size", K::kNumber},
                 {field::group_box::kFontFlags, "font_flags", K::kNumber, true},
                 {field::group_box::kCaptionGroup, "caption_group", K::kText},
                 {field::group_box::kFrameGroup, "frame_group", K::kText}});
}

// Menus do not start from Common; they have only these four fields, numbered from field::menu.
std::vector<FieldDef> MenuFields() {
  return {{field::menu::kName, "name", K::kText},
          {field::menu::kMenuFlags, "menu_flags", K::kNumber, true},
          {field::menu::kLook, "look", K::kRecord, false, "menu_look"},
          {field::menu::kItems, "items", K::kRecord, false, kListTag, "menu_item"}};
}

// Lookups scan this vector in order and return the first match, so where two entries could match,
// the earlier one wins.
const std::vector<Shape>& Shapes() {
  // A function-local static is initialised once, safely across threads since C++11, and lives to
  // program exit. The pointers that the lookups hand out therefore stay valid.
  static const std::vector<Shape> shapes = {
      {"picture", skin::kPictureType, false, PictureFields()},
      {"picture_hdc", skin::kPictureDcType, false, Common({})},
      {"image_set", skin::kImageSetType, false,
       Common({{field::image_set::kFrames, "frames", K::kRecord, false, kListTag, "picture"},
               {field::image_set::kInterval, "interval", K::kNumber}})},
      {"tooltip", skin::kToolTipType, false,
       Common({{field::tooltip::kIcon, "icon", K::kNumber},
               {field::tooltip::kTitle, "title", K::kText},
               {field::tooltip::kText, "text", K::kText},
               {field::tooltip::kToolFlags, "tool_flags", K::kNumber, true},
               {field::tooltip::kKeys, "keys", K::kNumber}})},
      {"button", skin::kButtonType, false, ButtonFields()},
      {"edit", skin::kEditType, false,
       Common({{field::edit::kTooltip, "tooltip", K::kRecord}, {field::edit::kMaxLength, "max_length", K::kNumber}})},
      {"rich_edit", skin::kRichEditType, false, Common({})},
      {"list_box", skin::kListBoxType, false, Common({})},
      {"list_view", skin::kListViewType, false,
       Common({{field::list_view::kN16, "n16", K::kNumber},
               {field::list_view::kN17, "n17", K::kNumber},
               {field::list_view::kN18, "n18", K::kNumber}})},
      {"combo", skin::kComboBoxType, false,
       Common({{field::combo::kTooltip, "tooltip", K::kRecord},
               {field::combo::kItems, "items", K::kRecord, false, kListTag, "text"}})},
      {"combo_history", skin::kComboBoxHistoryType, false,
       Common({{field::combo::kTooltip, "tooltip", K::kRecord},
               {field::combo::kItems, "items", K::kRecord, false, kListTag, "text"},
               {field::combo::kClearKey, "clear_key", K::kText}})},
      {"colour_picker", skin::kColourPickerType, false, Common({})},
      {"animation", skin::kAnimationType, false, Common({{field::animation::kFile, "file", K::kText}})},
      {"tree", skin::kTreeViewType, false,
       Common({{field::tree::kBackground, "background", K::kNumber, true},
               {field::tree::kTextColor, "text_color", K::kNumber, true},
               {field::tree::kN18, "n18", K::kNumber}})},
      {"web_browser", skin::kWebBrowserType, false, Common({})},
      {"tree_ex", skin::kTreeViewExType, false, Common({})},
      {"status_bar", skin::kStatusBarType, false, Common({})},
      {"up_down", skin::kUpDownType, false, Common({})},
      {"ip_address", skin::kIpAddressType, false, Common({})},
      {"slider", skin::kSliderType, false, Common({})},
      {"group_box", skin::kGroupBoxType, false, GroupBoxFields()},
      {"combo_ex", skin::kComboBoxExType, false, ContainerFields({})},
      {"progress", skin::kProgressBarType, false, Common({})},
      {"progress_ex", skin::kProgressBarExType, false,
       ContainerFields({{field::progress_ex::kTrack, "track", K::kRecord, false, kListTag, "picture"},
                        {field::progress_ex::kFill, "fill", K::kRecord, false, kListTag, "picture"},
                        {field::progress_ex::kMaximum, "maximum", K::kNumber}})},
      {"edit_back", skin::kEditBackType, false, FrameFields(false)},
      {"combo_back", skin::kComboBackType, false, FrameFields(true)},
      {"slider_ex", skin::kSliderExType, false, Common({})},
      {"group_box2", skin::kGroupBoxAltType, false, GroupBoxFields()},
      {"pane", skin::kPaneType, false, ContainerFields({})},
      {"dialog", skin::kDialogType, false,
       ContainerFields({{field::dialog::kCaption, "caption", K::kText},
                        {field::dialog::kMinSize, "min_size", K::kSize},
                        {field::dialog::kMaxSize, "max_size", K::kSize},
                        {field::dialog::kSize, "size", K::kSize},
                        {field::dialog::kMenu, "menu", K::kRecord},
                        {field::dialog::kDecorations, "decorations", K::kRecord, false, kListTag, "record"},
                        {field::dialog::kDefaultButton, "default_button", K::kText}})},
      {"splitter", skin::kSplitterType, false,
       ContainerFields({{field::splitter::kMinFirst, "min_first", K::kNumber},
                        {field::splitter::kMinSecond, "min_second", K::kNumber}})},
      {"radio_group", skin::kRadioGroupType, false,
       ContainerFields({{field::radio_group::kSelected, "selected", K::kText}})},
      {"object_list", skin::kObjectListType, false, ContainerFields({{field::object_list::kItem, "item", K::kRecord}})},
      {"tab", skin::kTabCtrlType, false,
       ContainerFields({{field::tab::kTabs, "tabs", K::kRecord, false, kListTag, "text"}})},
      {"menu_bar", skin::kMenuBarType, false, MenuFields()},
      {"popup_menu", skin::kPopupMenuType, false, MenuFields()},
      {"range", skin::kRangeType, false, ContainerFields({})},
      {"param_combo", skin::kParamComboType, false,
       Common({{field::param_combo::kN16, "n16", K::kNumber},
               {field::param_combo::kItems, "items", K::kRecord, false, kListTag, "text"}})},
      {"picture_entry", skin::kPictureEntryType, false, PictureFields()},
      {"menu_style", skin::kMenuStyleType, false,
       Common({{field::menu_style::kLook, "look", K::kRecord, false, "menu_look"},
               {field::menu_style::kPopupLook, "popup_look", K::kRecord, false, "menu_look"}})},
      {"background", skin::kBackgroundType, false,
       Common({{field::background::kPictures, "pictures", K::kRecord, false, kListTag, "picture"}})},
      {"text", skin::kTextType, true, Common({})},
      {"link_text", skin::kTextWithLinkType, true, Common({})},

      // Structured records of type -1.
      {kListTag, skin::kListType, false, {}},
      {"font_piece", skin::kListType, false, {{field::font_piece::kFont, "font", K::kRecord, false, "font"}}},
      {"font",
       skin::kListType,
       false,
       {{field::font::kFace, "face", K::kText},
        {field::font::kSize, "size", K::kNumber},
        {field::font::kStyle, "style", K::kNumber, true},
        {field::font::kNumber, "number", K::kNumber},
        {field::font::kColor, "color", K::kNumber, true},
        {field::font::kHoverColor, "hover_color", K::kNumber, true},
        {field::font::kLinkColor, "link_color", K::kNumber, true}}},
      {"menu_look",
       skin::kListType,
       false,
       {{field::menu_look::kBackground, "background", K::kRecord, false, "menu_background"},
        {field::menu_look::kItemLooks, "item_looks", K::kRecord, false, kListTag, "menu_item_look"}}},
      {"menu_background",
       skin::kListType,
       false,
       {{field::menu_background::kColor, "color", K::kNumber, true},
        {field::menu_background::kTile, "tile", K::kSize},
        {field::menu_background::kPictures, "pictures", K::kRecord, false, kListTag, "picture"}}},
      {"menu_item_look",
       skin::kListType,
       false,
       {{field::menu_item_look::kTextColor, "text_color", K::kNumber, true},
        {field::menu_item_look::kHighlight, "highlight", K::kNumber, true},
        {field::menu_item_look::kPictures, "pictures", K::kRecord, false, kListTag, "picture"},
        {field::menu_item_look::kCheckMark, "check_mark", K::kText}}},
      {"menu_item",
       skin::kListType,
       false,
       {{field::menu_item::kId, "id", K::kNumber},
        {field::menu_item::kFlags, "flags", K::kNumber, true},
        {field::menu_item::kText, "text", K::kText},
        {field::menu_item::kPicture, "picture", K::kText},
        {field::menu_item::kDisabledPicture, "disabled_picture", K::kText},
        {field::menu_item::kCommand, "command", K::kText},
        {field::menu_item::kSubmenu, "submenu", K::kRecord}}},
      {"color_pair",
       skin::kListType,
       false,
       {{field::color_pair::kText, "text", K::kNumber, true},
        {field::color_pair::kBackground, "background", K::kNumber, true}}},
      {"arrow_images",
       skin::kListType,
       false,
       {{field::arrow_images::kNormal, "normal", K::kText},
        {field::arrow_images::kOver, "over", K::kText},
        {field::arrow_images::kPressed, "pressed", K::kText},
        {field::arrow_images::kDisabled, "disabled", K::kText}}},
      {"button_animation",
       skin::kListType,
       false,
       {{field::button_animation::kAlign, "align", K::kNumber, true},
        {field::button_animation::kRect, "rect", K::kRect},
        {field::button_animation::kFrames, "frames", K::kRecord, false, kListTag, "picture"},
        {field::button_animation::kInterval, "interval", K::kNumber}}},
      {"state_set",
       skin::kListType,
       false,
       {{field::state_set::kName, "name", K::kText},
        {field::state_set::kEntries, "entries", K::kRecord, false, kListTag, "state_entry"}}},
      {"state_entry",
       skin::kListType,
       false,
       {{field::state_entry::kChild, "child", K::kText},
        {field::state_entry::kState, "state", K::kRecord, false, "state"}}},
      {"state",
       skin::kListType,
       false,
       {{field::state::kAlign, "align", K::kNumber, true},
        {field::state::kRect, "rect", K::kRect},
        {field::state::kFlags, "flags", K::kNumber, true},
        {field::state::kDepend, "depend", K::kText},
        {field::state::kSide, "side", K::kNumber},
        {field::state::kKeepPlace, "keep_place", K::kNumber},
        {field::state::kMask, "mask", K::kNumber, true}}},
  };
  return shapes;
}

}  // namespace

// Linear search by field name; returns null when no field matches.
const FieldDef* Shape::ByName(std::string_view name) const {
  for (const FieldDef& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Linear search by field number. Dumper::Record uses it to turn a field of a known shape into an
// attribute or a child.
const FieldDef* Shape::ByNumber(std::int32_t number) const {
  for (const FieldDef& f : fields) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

// Compares against each shape's tag in table order; null when nothing matches.
const Shape* ShapeForTag(std::string_view tag) {
  for (const Shape& s : Shapes()) {
    if (s.tag == tag) return &s;
  }
  return nullptr;
}

const Shape* ShapeForType(std::int32_t type) {
  // Many shapes share type -1, so that type alone names none of them; a caller needs a tag hint,
  // as Dumper::Record takes from its Expect.
  if (type == -1) return nullptr;
  for (const Shape& s : Shapes()) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

// Lists the text record's members in the same order, with the same hex choices, as the attributes
// written by Dumper::TextMembersOf. The final flag marks the members used only for link text.
const std::vector<TextMember>& TextMembers() {
  static const std::vector<TextMember> members = {
      {"key", Kind::kText},
      {"format", Kind::kNumber, true},
      {"color", Kind::kNumber, true},
      {"background", Kind::kNumber, true},
      {"face", Kind::kText},
      {"size", Kind::kNumber},
      {"font_flags", Kind::kNumber, true},
      {"key2", Kind::kText},
      {"link_color", Kind::kNumber, true, true},
      {"link", Kind::kText, false, true},
  };
  return members;
}

// Prints one line per shape: the tag and type, then each field as its number, name and kind. A
// record field adds its expected shape and " of " its item, so a list of pictures reads "(record L
// of picture)" where L is the list tag. Text shapes then list their text record members.
std::string DescribeSchema() {
  const auto kind = [](Kind k) {
    switch (k) {
      case Kind::kNumber:
        return "number";
      case Kind::kSize:
        return "size";
      case Kind::kRect:
        return "rect";
      case Kind::kText:
        return "text";
      case Kind::kRecord:
        return "record";
    }
    // Reached only for a value outside the enumerators.
    return "";
  };
  std::string out;
  for (const Shape& shape : Shapes()) {
    out += "<" + std::string(shape.tag) + "> type " + std::to_string(shape.type) + ":";
    for (const FieldDef& f : shape.fields) {
      out += " " + std::to_string(f.number) + " " + std::string(f.name) + " (" + kind(f.kind);
      if (!f.expect.empty()) out += " " + std::string(f.expect);
      if (!f.item.empty()) out += " of " + std::string(f.item);
      out += ")";
    }
    if (shape.text_record) {
      out += "; text record:";
      for (const TextMember& m : TextMembers()) {
        if (m.link_only && shape.type != 2002) continue;
        out += " " + std::string(m.name) + " (" + kind(m.kind) + ")";
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace layoutc
