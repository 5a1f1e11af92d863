/*
 * Two settings controls that translate between what the user sees and the value the settings store
 * holds. The parameter combo box loads key/value pairs from the skin record and shows each key as
 * the host's localised text. It keeps two maps beside the shown items, so SetValue goes value →
 * text → item index and GetValue goes selected item text → value. The range control makes sure two
 * child edits named after itself plus the min and max suffixes exist, building them when the
 * record lists neither, and then splits and joins a "low-high" string across them.
 */
#include "console/controls/value_controls.h"

#include <cwctype>

#include "platform/text_edit.h"
#include "toolkit/host.h"

namespace server_controls {

namespace {

// Horizontal gap, in layout units, between the two generated range edits. A record no wider than
// this gives each edit its full width instead.
constexpr int kRangeGap = 12;

// Compares only the first prefix.size() characters, each lowered by towlower. An empty prefix
// matches any text, so FindItemStartingWith with empty text returns item 0 when there is one.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::towlower(static_cast<wint_t>(text[i])) != std::towlower(static_cast<wint_t>(prefix[i]))) return false;
  }
  return true;
}

skin::__packet EditRecord(const std::wstring& name, std::int32_t align, skin::LayoutRect rect, std::int32_t flags) {
  skin::__packet p(skin::kEditType);
  p.SetText(skin::field::kName, name);
  p.SetNumber(skin::field::kAlign, align);
  p.SetRect(skin::field::kRect, rect);
  p.SetNumber(skin::field::kFlags, flags);
  return p;
}

}  // namespace

// ---- CComboBoxParamTS

void CComboBoxParamTS::Load(const skin::__packet& record, toolkit::WithPlacement placement) {
  // The base would show the values as items too: it gets no item list.
  skin::__packet plain = record;
  plain.SetNumber(skin::field::param_combo::kItems, 0);
  CComboBoxTS::Load(plain, placement);
  const skin::__packet list = record.GetRecord(skin::field::param_combo::kItems);
  const std::vector<std::wstring> texts = list.TextItems();
  toolkit::IToolkitHost* host = Host();
  std::vector<std::pair<std::wstring, std::wstring>> items;
  // Walks the flat list two at a time. The test i + 1 < size drops a trailing key that has no
  // value, so five texts give two items.
  for (std::size_t i = 0; i + 1 < texts.size(); i += 2) {
    std::wstring text = host != nullptr ? host->GetText(texts[i]) : std::wstring();
    // A key without a text shows as it stands, as the tab control's do.
    if (text.empty()) text = texts[i];
    items.emplace_back(std::move(text), texts[i + 1]);
  }
  // Load may run again on the same control. The old items and both maps are emptied before Fill so
  // nothing is doubled.
  ClearItems();
  pairs_.clear();
  value_of_text_.clear();
  text_of_value_.clear();
  Fill(items);
}

// Appends without clearing. map::emplace keeps the first entry for a key, so when two pairs share
// a text GetValue reports the first pair's value, and when two share a value SetValue looks for
// the first pair's text.
void CComboBoxParamTS::Fill(const std::vector<std::pair<std::wstring, std::wstring>>& items) {
  for (const auto& [text, value] : items) {
    pairs_.emplace_back(text, value);
    value_of_text_.emplace(text, value);
    text_of_value_.emplace(value, text);
    AddItem(text);
  }
}

int CComboBoxParamTS::FindItemStartingWith(const std::wstring& text) const {
  const int count = GetItemCount();
  for (int i = 0; i < count; ++i) {
    if (StartsWithNoCase(GetItemText(i), text)) return i;
  }
  return -1;
}

void CComboBoxParamTS::SetValue(const std::wstring& value, std::int32_t access) {
  if (value.empty()) {
    SetSelection(0);
    return;
  }
  const auto it = text_of_value_.find(value);
  if (it == text_of_value_.end()) return;
  // The item is matched by prefix, and the first match wins. With items "Lower" then "Low", the
  // text "Low" selects item 0.
  const int index = FindItemStartingWith(it->second);
  if (index >= 0) SetSelection(index);
  toolkit::ApplyAccess(*this, access);
}

std::wstring CComboBoxParamTS::GetValue() const {
  const int index = GetSelection();
  if (index < 0) return {};
  // Looks up the shown text, not the index. An item added outside Fill has no map entry and gives
  // an empty value.
  const auto it = value_of_text_.find(GetItemText(index));
  return it != value_of_text_.end() ? it->second : std::wstring();
}

// ---- CRangeTS

void CRangeTS::Load(const skin::__packet& record, toolkit::WithPlacement placement) {
  const std::wstring name = record.GetText(skin::field::kName);
  bool listed = false;
  const skin::__packet children = record.GetRecord(skin::field::container::kChildren);
  for (const skin::__packet& child : children.RecordItems()) {
    const std::wstring child_name = child.GetText(skin::field::kName);
    // Naming either edit counts as listed, and the record's own children are then loaded
    // unchanged.
    if (child_name == name + kMinSuffix || child_name == name + kMaxSuffix) listed = true;
  }
  if (listed) {
    CFamilyContainerTS::Load(record, placement);
    return;
  }
  // Two edits of half the width less the gap each: left at the left edge,
  // right at the right edge (its x is the right margin).
  const skin::LayoutRect rect = record.GetRect(skin::field::kRect);
  // Example: width 100 gives (100 - 12) / 2 = 44 for each edit. A width of 12 or less gives each
  // edit the whole width.
  const std::int32_t width = rect.width > kRangeGap ? (rect.width - kRangeGap) / 2 : rect.width;
  const std::int32_t visible = 0x8;
  skin::__packet list(skin::kListType);
  list.SetRecord(skin::kFirstItem, EditRecord(name + kMinSuffix, 0x21, {0, 0, width, 0}, visible));
  list.SetRecord(skin::kFirstItem + 1, EditRecord(name + kMaxSuffix, 0x24, {0, 0, width, 0}, visible));
  // The copy's children field is replaced by the built list, so the container creates exactly the
  // two edits.
  skin::__packet full = record;
  full.SetRecord(skin::field::container::kChildren, list);
  CFamilyContainerTS::Load(full, placement);
}

toolkit::CEditTS* CRangeTS::MinEdit() const {
  // Found by name among the children; null when the child is missing or is not an edit.
  return dynamic_cast<toolkit::CEditTS*>(FindChild(GetName() + kMinSuffix));
}

toolkit::CEditTS* CRangeTS::MaxEdit() const {
  return dynamic_cast<toolkit::CEditTS*>(FindChild(GetName() + kMaxSuffix));
}

void CRangeTS::SetValue(const std::wstring& value, std::int32_t access) {
  std::wstring low, high;
  // Only the first dash splits. "1-2-3" gives low "1" and high "2-3", and "-5" gives an empty low.
  if (const std::size_t dash = value.find(L'-'); dash != std::wstring::npos) {
    low = value.substr(0, dash);
    high = value.substr(dash + 1);
  }
  const bool read_only = !toolkit::AccessEnables(access);
  // Each edit is set independently, so when one is missing the other still gets its text and
  // read-only state.
  for (auto [edit, text] : {std::pair{MinEdit(), &low}, std::pair{MaxEdit(), &high}}) {
    if (edit == nullptr) continue;
    edit->SetEditText(*text);
    if (edit->NativeEdit() != nullptr) edit->NativeEdit()->SetReadOnly(read_only);
  }
}

std::wstring CRangeTS::GetValue() const {
  const toolkit::CEditTS* low = MinEdit();
  const toolkit::CEditTS* high = MaxEdit();
  if (low == nullptr || high == nullptr) return {};
  // The parts are not checked. Two empty edits give "-", which SetValue splits back into two empty
  // texts.
  return low->GetEditText() + L"-" + high->GetEditText();
}

}  // namespace server_controls
