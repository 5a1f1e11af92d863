#pragma once
// The settings windows' value controls: CComboBoxParamTS (type 101) shows
// localised texts and reports the values behind them; CRangeTS (type 100)
// holds a range "minimum-maximum" in two edits. GUI thread only.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/combo_box.h"
#include "toolkit/controls/family_container.h"
#include "toolkit/edit.h"
#include "toolkit/value.h"

namespace server_controls {

class CComboBoxParamTS final : public toolkit::CComboBoxTS {
 public:
  // Field 17 lists text keys and values in turn (items 1, 3, ... keys;
  // 2, 4, ... values); each key is shown as its localised text.
  void Load(const skin::__packet& record, toolkit::WithPlacement placement) override;

  // Enters each (text, value) pair into the two-way map and appends the text.
  void Fill(const std::vector<std::pair<std::wstring, std::wstring>>& items);

  // An empty value selects item 0 and changes nothing else; a value not in
  // the map changes nothing; otherwise its text's item is selected and the
  // access flags enable or disable the combo box.
  void SetValue(const std::wstring& value, std::int32_t access) override;
  // The value of the selected text; empty with no selection or an unknown text.
  std::wstring GetValue() const override;

  const std::vector<std::pair<std::wstring, std::wstring>>& Pairs() const { return pairs_; }

 private:
  // The first item that starts with `text`, without regard to case; -1 with none.
  int FindItemStartingWith(const std::wstring& text) const;

  std::vector<std::pair<std::wstring, std::wstring>> pairs_;
  std::map<std::wstring, std::wstring> value_of_text_;
  std::map<std::wstring, std::wstring> text_of_value_;
};

class CRangeTS final : public toolkit::CFamilyContainerTS, public toolkit::IObjectValueTS {
 public:
  static constexpr const wchar_t* kMinSuffix = L"_min";
  static constexpr const wchar_t* kMaxSuffix = L"_max";

  // Children from field 16; a record that lists no edits of the two names
  // gets them, side by side with a gap between.
  void Load(const skin::__packet& record, toolkit::WithPlacement placement) override;

  toolkit::CEditTS* MinEdit() const;
  toolkit::CEditTS* MaxEdit() const;

  // Splits at the first "-" (no "-": both empty); either access bit makes
  // the edits read-only.
  void SetValue(const std::wstring& value, std::int32_t access) override;
  // "min-max"; empty when an edit is missing.
  std::wstring GetValue() const override;
};

}  // namespace server_controls
