#pragma once
// IObjectValueTS: how the settings windows move values between the settings
// store and controls without knowing their classes, and the value formats
// the controls share. GUI thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class IObjectTS;

// Access flags of SetValue: either bit disables the control.
inline constexpr std::int32_t kAccessReadOnly = 0x1;
inline constexpr std::int32_t kAccessHidden = 0x2;

class IObjectValueTS {
 public:
  virtual ~IObjectValueTS() = default;
  virtual void SetValue(const std::wstring& value, std::int32_t access) = 0;
  virtual std::wstring GetValue() const = 0;
};

// The end of every SetValue: enabled exactly when neither access bit is set.
inline bool AccessEnables(std::int32_t access) { return (access & (kAccessReadOnly | kAccessHidden)) == 0; }
void ApplyAccess(IObjectTS& object, std::int32_t access);

// Check boxes: exactly "on" checks; anything else, "On" too, unchecks.
inline bool CheckedFromValue(std::wstring_view value) { return value == L"on"; }
inline std::wstring ValueFromChecked(bool checked) { return checked ? L"on" : L"off"; }

// The value's leading decimal integer, after white space and an optional
// sign; 0 when there is none, clamped to the int range.
int LeadingInteger(std::wstring_view value);

// Lists: the non-empty pieces between white-space characters, in order;
// read back joined by single spaces.
std::vector<std::wstring> SplitAtWhiteSpace(std::wstring_view value);
std::wstring JoinListValue(const std::vector<std::wstring>& items);

}  // namespace toolkit
