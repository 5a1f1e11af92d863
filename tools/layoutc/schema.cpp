#include "tools/layoutc/schema.h"

namespace layoutc {
namespace {

using K = Kind;

std::vector<FieldDef> Common(std::vector<FieldDef> extra) {
  std::vector<FieldDef> fields = {
      {1, "name", K::kText},   {2, "align", K::kNumber, true}, {3, "rect", K::kRect},
      {4, "flags", K::kNumber, true}, {5, "depend", K::kText},  {6, "side", K::kNumber},
      {7, "id", K::kNumber},   {8, "reserved", K::kNumber},
  };
  fields.insert(fields.end(), extra.begin(), extra.end());
  return fields;
}

std::vector<FieldDef> PictureFields() {
  return Common({{16, "image", K::kText},
                 {17, "group", K::kText},
                 {18, "state", K::kText},
                 {19, "draw", K::kNumber},
                 {20, "slice", K::kNumber, true}});
}

std::vector<FieldDef> ContainerFields(std::vector<FieldDef> extra) {
  std::vector<FieldDef> fields = {{16, "children", K::kRecord, false, kListTag, "record"},
                                   {17, "states", K::kRecord, false, kListTag, "state_set"}};
  fields.insert(fields.end(), extra.begin(), extra.end());
  return Common(fields);
}

std::vector<FieldDef> FrameFields(bool combo) {
  std::vector<FieldDef> extra = {{27, "font", K::kRecord, false, "font"},
                                  {28, "colors", K::kRecord, false, kListTag, "color_pair"},
                                  {29, "hint", K::kText},
                                  {30, "group", K::kText}};
  if (combo) extra.push_back({31, "arrows", K::kRecord, false, "arrow_images"});
  return ContainerFields(extra);
}

std::vector<FieldDef> ButtonFields() {
  std::vector<FieldDef> extra = {{16, "caption", K::kRecord}, {17, "tooltip", K::kText}};
  const std::string_view looks[] = {"normal", "over", "pressed", "disabled", "focused"};
  const std::string_view checked_looks[] = {"checked_normal", "checked_over", "checked_pressed", "checked_disabled",
                                            "checked_focused"};
  for (int i = 0; i < 5; ++i) extra.push_back({18 + i, looks[i], K::kRecord, false, kListTag, "picture"});
  extra.push_back({23, "checked_caption", K::kRecord});
  extra.push_back({24, "checked_tooltip", K::kText});
  for (int i = 0; i < 5; ++i) extra.push_back({25 + i, checked_looks[i], K::kRecord, false, kListTag, "picture"});
  extra.push_back({30, "menu", K::kRecord});
  extra.push_back({31, "animation", K::kRecord, false, "button_animation"});
  return Common(extra);
}

std::vector<FieldDef> GroupBoxFields() {
  return Common({{16, "caption", K::kText},
                 {17, "caption_flags", K::kNumber, true},
                 {18, "caption_color", K::kNumber, true},
                 {19, "frame_color", K::kNumber, true},
                 {20, "face", K::kText},
                 {21, "size", K::kNumber},
                 {22, "font_flags", K::kNumber, true},
                 {24, "caption_group", K::kText},
                 {25, "frame_group", K::kText}});
}

std::vector<FieldDef> MenuFields() {
  return {{1, "name", K::kText},
          {2, "menu_flags", K::kNumber, true},
          {3, "look", K::kRecord, false, "menu_look"},
          {4, "items", K::kRecord, false, kListTag, "menu_item"}};
}

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"picture", 2, false, PictureFields()},
      {"picture_hdc", 3, false, Common({})},
      {"image_set", 4, false,
       Common({{16, "frames", K::kRecord, false, kListTag, "picture"}, {17, "interval", K::kNumber}})},
      {"tooltip", 5, false,
       Common({{16, "icon", K::kNumber},
               {17, "title", K::kText},
               {18, "text", K::kText},
               {19, "tool_flags", K::kNumber, true},
               {20, "keys", K::kNumber}})},
      {"button", 6, false, ButtonFields()},
      {"edit", 7, false, Common({{16, "tooltip", K::kRecord}, {17, "max_length", K::kNumber}})},
      {"rich_edit", 8, false, Common({})},
      {"list_box", 9, false, Common({})},
      {"list_view", 10, false,
       Common({{16, "n16", K::kNumber}, {17, "n17", K::kNumber}, {18, "n18", K::kNumber}})},
      {"combo", 11, false,
       Common({{16, "tooltip", K::kRecord}, {17, "items", K::kRecord, false, kListTag, "text"}})},
      {"combo_history", 12, false,
       Common({{16, "tooltip", K::kRecord},
               {17, "items", K::kRecord, false, kListTag, "text"},
               {18, "clear_key", K::kText}})},
      {"colour_picker", 13, false, Common({})},
      {"animation", 14, false, Common({{16, "file", K::kText}})},
      {"tree", 15, false,
       Common({{16, "background", K::kNumber, true}, {17, "text_color", K::kNumber, true}, {18, "n18", K::kNumber}})},
      {"web_browser", 16, false, Common({})},
      {"tree_ex", 17, false, Common({})},
      {"status_bar", 18, false, Common({})},
      {"up_down", 20, false, Common({})},
      {"ip_address", 21, false, Common({})},
      {"slider", 22, false, Common({})},
      {"group_box", 24, false, GroupBoxFields()},
      {"combo_ex", 25, false, ContainerFields({})},
      {"progress", 27, false, Common({})},
      {"progress_ex", 28, false,
       ContainerFields({{18, "track", K::kRecord, false, kListTag, "picture"},
                        {19, "fill", K::kRecord, false, kListTag, "picture"},
                        {20, "maximum", K::kNumber}})},
      {"edit_back", 29, false, FrameFields(false)},
      {"combo_back", 30, false, FrameFields(true)},
      {"slider_ex", 31, false, Common({})},
      {"group_box2", 32, false, GroupBoxFields()},
      {"pane", 40, false, ContainerFields({})},
      {"dialog", 41, false,
       ContainerFields({{21, "caption", K::kText},
                        {22, "min_size", K::kSize},
                        {23, "max_size", K::kSize},
                        {24, "size", K::kSize},
                        {25, "menu", K::kRecord},
                        {26, "decorations", K::kRecord, false, kListTag, "record"},
                        {27, "default_button", K::kText}})},
      {"splitter", 42, false, ContainerFields({{18, "min_first", K::kNumber}, {19, "min_second", K::kNumber}})},
      {"radio_group", 43, false, ContainerFields({{32, "selected", K::kText}})},
      {"object_list", 44, false, ContainerFields({{18, "item", K::kRecord}})},
      {"tab", 46, false, ContainerFields({{18, "tabs", K::kRecord, false, kListTag, "text"}})},
      {"menu_bar", 50, false, MenuFields()},
      {"popup_menu", 51, false, MenuFields()},
      {"range", 100, false, Common({})},
      {"param_combo", 101, false,
       Common({{16, "n16", K::kNumber}, {17, "items", K::kRecord, false, kListTag, "text"}})},
      {"picture_entry", 202, false, PictureFields()},
      {"menu_style", 207, false,
       Common({{16, "look", K::kRecord, false, "menu_look"}, {17, "popup_look", K::kRecord, false, "menu_look"}})},
      {"background", 215, false, Common({{16, "pictures", K::kRecord, false, kListTag, "picture"}})},
      {"text", 2001, true, Common({})},
      {"link_text", 2002, true, Common({})},

      // Structured records of type -1.
      {kListTag, -1, false, {}},
      {"font_piece", -1, false, {{16, "font", K::kRecord, false, "font"}}},
      {"font", -1, false,
       {{1, "face", K::kText},
        {2, "size", K::kNumber},
        {3, "style", K::kNumber, true},
        {4, "number", K::kNumber},
        {5, "color", K::kNumber, true},
        {6, "hover_color", K::kNumber, true},
        {7, "link_color", K::kNumber, true}}},
      {"menu_look", -1, false,
       {{1, "background", K::kRecord, false, "menu_background"},
        {2, "item_looks", K::kRecord, false, kListTag, "menu_item_look"}}},
      {"menu_background", -1, false,
       {{1, "color", K::kNumber, true},
        {2, "tile", K::kSize},
        {3, "pictures", K::kRecord, false, kListTag, "picture"}}},
      {"menu_item_look", -1, false,
       {{1, "text_color", K::kNumber, true},
        {2, "highlight", K::kNumber, true},
        {3, "pictures", K::kRecord, false, kListTag, "picture"},
        {4, "check_mark", K::kText}}},
      {"menu_item", -1, false,
       {{1, "id", K::kNumber},
        {2, "flags", K::kNumber, true},
        {3, "text", K::kText},
        {4, "picture", K::kText},
        {5, "disabled_picture", K::kText},
        {6, "command", K::kText},
        {7, "submenu", K::kRecord}}},
      {"color_pair", -1, false, {{1, "text", K::kNumber, true}, {2, "background", K::kNumber, true}}},
      {"arrow_images", -1, false,
       {{1, "normal", K::kText}, {2, "over", K::kText}, {3, "pressed", K::kText}, {4, "disabled", K::kText}}},
      {"button_animation", -1, false,
       {{2, "align", K::kNumber, true},
        {3, "rect", K::kRect},
        {16, "frames", K::kRecord, false, kListTag, "picture"},
        {17, "interval", K::kNumber}}},
      {"state_set", -1, false,
       {{1, "name", K::kText}, {16, "entries", K::kRecord, false, kListTag, "state_entry"}}},
      {"state_entry", -1, false, {{1, "child", K::kText}, {2, "state", K::kRecord, false, "state"}}},
      {"state", -1, false,
       {{2, "align", K::kNumber, true},
        {3, "rect", K::kRect},
        {4, "flags", K::kNumber, true},
        {5, "depend", K::kText},
        {6, "side", K::kNumber},
        {16, "keep_place", K::kNumber},
        {19, "mask", K::kNumber, true}}},
  };
  return shapes;
}

}  // namespace

const FieldDef* Shape::ByName(std::string_view name) const {
  for (const FieldDef& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const FieldDef* Shape::ByNumber(std::int32_t number) const {
  for (const FieldDef& f : fields) {
    if (f.number == number) return &f;
  }
  return nullptr;
}

const Shape* ShapeForTag(std::string_view tag) {
  for (const Shape& s : Shapes()) {
    if (s.tag == tag) return &s;
  }
  return nullptr;
}

const Shape* ShapeForType(std::int32_t type) {
  if (type == -1) return nullptr;
  for (const Shape& s : Shapes()) {
    if (s.type == type) return &s;
  }
  return nullptr;
}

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
