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
inline constexpr std::wstring_view kProgressTrack = L"skin:controls\\progress_track.png";
inline constexpr std::wstring_view kProgressFill = L"skin:controls\\progress_fill.png";
inline constexpr std::wstring_view kTab = L"skin:controls\\tab.png";
inline constexpr std::wstring_view kTabOver = L"skin:controls\\tab_over.png";
inline constexpr std::wstring_view kTabSelected = L"skin:controls\\tab_selected.png";
inline constexpr std::wstring_view kTabPage = L"skin:controls\\tab_page.png";
inline constexpr std::wstring_view kSplitterGrip = L"skin:controls\\splitter_grip.png";
inline constexpr std::wstring_view kSplitterGripVertical = L"skin:controls\\splitter_grip_v.png";
inline constexpr std::wstring_view kUpDownBack = L"skin:controls\\updown_back.png";
inline constexpr std::wstring_view kUpDownBackOver = L"skin:controls\\updown_back_over.png";
inline constexpr std::wstring_view kUpDownBackPressed = L"skin:controls\\updown_back_pressed.png";
inline constexpr std::wstring_view kArrowUp = L"skin:controls\\arrow_up.png";
inline constexpr std::wstring_view kArrowDown = L"skin:controls\\arrow_down.png";
inline constexpr std::wstring_view kArrowLeft = L"skin:controls\\arrow_left.png";
inline constexpr std::wstring_view kArrowRight = L"skin:controls\\arrow_right.png";
inline constexpr std::wstring_view kArrowUpDisabled = L"skin:controls\\arrow_up_disabled.png";
inline constexpr std::wstring_view kArrowDownDisabled = L"skin:controls\\arrow_down_disabled.png";
inline constexpr std::wstring_view kArrowLeftDisabled = L"skin:controls\\arrow_left_disabled.png";
inline constexpr std::wstring_view kArrowRightDisabled = L"skin:controls\\arrow_right_disabled.png";
inline constexpr std::wstring_view kSwatchFrame = L"skin:controls\\swatch_frame.png";
inline constexpr std::wstring_view kSwatchFrameOver = L"skin:controls\\swatch_frame_over.png";
inline constexpr std::wstring_view kPopupSheet = L"skin:controls\\popup_sheet.png";
inline constexpr std::wstring_view kStatusBar = L"skin:controls\\status_bar.png";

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
inline constexpr std::uint32_t kGround = 0xFFF3F4F6u;  // status bar, inactive tabs
inline constexpr std::uint32_t kHover = 0xFFEEF3FDu;
inline constexpr std::uint32_t kPress = 0xFFDCE6FBu;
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
// A rectangle's outline, `width` pixels inside it (focus rings, frames).
void Outline(platform::Surface& dc, const platform::Rect& rect, std::uint32_t colour, int width = 1);

}  // namespace pieces
}  // namespace toolkit
