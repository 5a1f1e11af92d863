#pragma once
// The skin's pictures of lists, trees, scroll bars and sliders, and the
// flat colours drawn in their place when a skin lacks one (tests, a skin
// from before these controls). GUI thread only.

#include <cstdint>
#include <string_view>

#include "platform/surface.h"

namespace toolkit {

class IToolkitHost;

namespace pieces {

// Image references; a suffix "#grayed" etc. is never added to these.
inline constexpr std::wstring_view kScrollTrack = L"skin:controls\\scroll_track.png";
inline constexpr std::wstring_view kScrollThumb = L"skin:controls\\scroll_thumb.png";
inline constexpr std::wstring_view kScrollThumbOver = L"skin:controls\\scroll_thumb_over.png";
inline constexpr std::wstring_view kScrollThumbPressed = L"skin:controls\\scroll_thumb_pressed.png";
inline constexpr std::wstring_view kSelection = L"skin:controls\\selection.png";
inline constexpr std::wstring_view kSelectionFocus = L"skin:controls\\selection_focus.png";
inline constexpr std::wstring_view kTreeExpand = L"skin:controls\\tree_expand.png";
inline constexpr std::wstring_view kTreeCollapse = L"skin:controls\\tree_collapse.png";
inline constexpr std::wstring_view kSliderTrack = L"skin:controls\\slider_track.png";
inline constexpr std::wstring_view kSliderFill = L"skin:controls\\slider_fill.png";
inline constexpr std::wstring_view kSliderThumb = L"skin:controls\\slider_thumb.png";
inline constexpr std::wstring_view kSliderThumbOver = L"skin:controls\\slider_thumb_over.png";
inline constexpr std::wstring_view kSliderThumbPressed = L"skin:controls\\slider_thumb_pressed.png";
inline constexpr std::wstring_view kSliderThumbDisabled = L"skin:controls\\slider_thumb_disabled.png";

// The palette (0xAARRGGBB) the pictures are drawn in, also the fallbacks.
inline constexpr std::uint32_t kAccent = 0xFF2F6FEBu;
inline constexpr std::uint32_t kSelectionInactive = 0xFFDCE3EEu;
inline constexpr std::uint32_t kTrack = 0xFFE3E7ECu;
inline constexpr std::uint32_t kThumb = 0xFFB8C0CCu;
inline constexpr std::uint32_t kThumbOver = 0xFF8A94A3u;
inline constexpr std::uint32_t kThumbPressed = 0xFF5B6573u;
inline constexpr std::uint32_t kLines = 0xFFCBD2DCu;
inline constexpr std::uint32_t kSlate = 0xFF5B6573u;
inline constexpr std::uint32_t kMuted = 0xFFB8C0CCu;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
// Text colours are 0x00BBGGRR, as the text service takes them.
inline constexpr std::uint32_t kTextRef = 0x0028231Fu;        // #1F2328
inline constexpr std::uint32_t kTextOnAccentRef = 0x00FFFFFFu;
inline constexpr std::uint32_t kTextDisabledRef = 0x00737068u;  // #687073
inline constexpr std::uint32_t kHeaderTextRef = 0x00736559u;    // #596573

// Draws the picture over `rect` keeping `slice_x` / `slice_y` pixels at its
// ends (nine-slice); false, having drawn nothing, when the skin lacks it.
bool Draw(IToolkitHost* host, platform::Surface& dc, std::wstring_view reference, const platform::Rect& rect,
          int slice_x = 0, int slice_y = 0);
// The picture centred in `rect` at its own size; false when missing.
bool DrawCentred(IToolkitHost* host, platform::Surface& dc, std::wstring_view reference, const platform::Rect& rect);
// The picture, or `fallback` filled over `rect` when the skin lacks it.
void DrawOrFill(IToolkitHost* host, platform::Surface& dc, std::wstring_view reference, const platform::Rect& rect,
                std::uint32_t fallback, int slice_x = 0, int slice_y = 0);

}  // namespace pieces
}  // namespace toolkit
