#pragma once
// CComboBackTS (type 30): the skinned frame around one combo box. The frame
// named "nickname_main_combo" holds a history combo box; field 31 gives the
// drop-down arrow's pictures (normal, under the mouse, dropped down,
// disabled). GUI thread only.

#include "toolkit/combo_box.h"
#include "toolkit/field_frame.h"

namespace toolkit {

class CComboBackTS final : public CFieldFrameTS {
 public:
  // The one frame whose combo box keeps a history.
  static constexpr const wchar_t* kHistoryFrameName = L"nickname_main_combo";

  void Load(const skin::__packet& record, WithPlacement placement) override;

  // The combo box inside; null when the record has none.
  CComboBoxTS* Combo() const { return dynamic_cast<CComboBoxTS*>(Field()); }
};

}  // namespace toolkit
