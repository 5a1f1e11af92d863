/*
 * Case-blind ordering used to place items added to a sorted combo box, plus the default window
 * system's combo box factory.
 */
#include "platform/combo_box.h"

#include <cwctype>

namespace platform {

// The default window system makes no combo box; callers get null.
std::unique_ptr<IComboBox> IWindowSystem::CreateComboBox(IPlatformWindow&, IComboBoxDelegate&) { return nullptr; }

int CompareNoCase(const std::wstring& a, const std::wstring& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::wint_t>(std::towlower(static_cast<std::wint_t>(a[i])));
    const auto y = static_cast<std::wint_t>(std::towlower(static_cast<std::wint_t>(b[i])));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // When one string is a prefix of the other, the shorter sorts first: "ab" before "ABC".
  return a.size() < b.size() ? -1 : 1;
}

int SortedInsertIndex(const std::vector<std::wstring>& items, const std::wstring& text) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Equal items are passed, so {"a", "B", "c"} with "b" gives index 2, after "B".
    if (CompareNoCase(items[i], text) > 0) return static_cast<int>(i);
  }
  return static_cast<int>(items.size());
}

}  // namespace platform
