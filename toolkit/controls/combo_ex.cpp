/*
 * Passes values to and from the first child that has one, found anew on each call by scanning the
 * children in order.
 */
#include "toolkit/controls/combo_ex.h"

namespace toolkit {

IObjectValueTS* CComboBoxExTS::Inner() const {
  for (std::size_t i = 0; i < GetChildCount(); ++i) {
    if (auto* value = dynamic_cast<IObjectValueTS*>(GetChildAt(i))) return value;
  }
  return nullptr;
}

void CComboBoxExTS::SetValue(const std::wstring& value, std::int32_t access) {
  if (IObjectValueTS* inner = Inner()) inner->SetValue(value, access);
  // Access applies to the container even when no child took the value.
  ApplyAccess(*this, access);
}

std::wstring CComboBoxExTS::GetValue() const {
  const IObjectValueTS* inner = Inner();
  return inner != nullptr ? inner->GetValue() : std::wstring();
}

}  // namespace toolkit
