#pragma once
// IObjectValueTS: how windows move values into and out of controls without
// knowing their classes, and the value formats controls share.

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class IObjectValueTS {
 public:
  // Bits of SetValue's access flags: either one disables the control.
  static constexpr int kAccessReadOnly = 0x1;
  static constexpr int kAccessHidden = 0x2;

  virtual ~IObjectValueTS() = default;
  // Every SetValue ends by enabling the control, or disabling it when the
  // access flags say so.
  virtual void SetValue(const std::wstring& value, int access) = 0;
  virtual std::wstring GetValue() const = 0;
};

inline bool AccessEnables(int access) {
  return (access & (IObjectValueTS::kAccessReadOnly | IObjectValueTS::kAccessHidden)) == 0;
}

// Check boxes: exactly "on" checks; anything else, "On" too, unchecks.
inline bool CheckedFromValue(std::wstring_view value) { return value == L"on"; }
inline std::wstring ValueFromChecked(bool checked) { return checked ? L"on" : L"off"; }

// Lists: the value's non-empty pieces between white space, in order; read
// back joined by single spaces.
std::vector<std::wstring> SplitListValue(std::wstring_view value);
std::wstring JoinListValue(const std::vector<std::wstring>& items);

// Sliders: the value's leading decimal integer, 0 when there is none.
int LeadingInteger(std::wstring_view value);

}  // namespace toolkit
