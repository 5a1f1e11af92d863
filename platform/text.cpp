/*
 * Converts points to pixels at 96 dpi and caches fonts under a key of lower-cased face, size and
 * masked style, creating a font only on a cache miss.
 */
#include "platform/text.h"

#include <cwctype>

namespace platform {

int PointsToPixels(int size_points) {
  if (size_points == 0) size_points = 8;
  // MulDiv rounds half away from zero.
  const long long n = static_cast<long long>(size_points) * 96;
  // For example, 8 pt gives 768, and (768 + 36) / 72 = 11; −8 pt gives −11.
  return static_cast<int>(n >= 0 ? (n + 36) / 72 : (n - 36) / 72);
}

const IFont& ITextService::GetFont(std::wstring_view face, int size_points, std::int32_t style) {
  std::wstring key(face);
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  if (key == L"tahoma") key.clear();
  if (size_points == 0) size_points = 8;
  style &= kFontBold | kFontUnderline | kFontItalic;
  auto& slot = cache_[{key, size_points, style}];
  if (!slot) slot = CreateFont(key, PointsToPixels(size_points), style);
  return *slot;
}

}  // namespace platform
