#pragma once
// CComboBoxExTS (type 25): a child dialog around a combo box. Its children
// come from field 16; its value is the first child's that has one (the
// combo box), so the settings windows treat the container as the combo box
// itself. GUI thread only.

#include "toolkit/controls/family_container.h"
#include "toolkit/value.h"

namespace toolkit {

class CComboBoxExTS final : public CFamilyContainerTS, public IObjectValueTS {
 public:
  // The first child with a value, or null.
  IObjectValueTS* Inner() const;

  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;
};

}  // namespace toolkit
