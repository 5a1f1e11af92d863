/*
 * Paints a custom window frame in layers. PaintFrameGround fills the window and the caption band;
 * PaintFrameChrome then draws the border, the title and the three caption buttons over it;
 * PaintFrameButton redraws a single button from the same data. Every position comes from the
 * SkinnedFrame::Geometry passed in. FrameLook chooses the active or inactive colours, square
 * corners when maximised, and which button is hovered or pressed. The hover and pressed tiles have
 * alpha below 0xFF, so the shapes helpers blend them over whatever pixels are already there.
 */
#include "toolkit/details/frame_painter.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "toolkit/details/shapes.h"

namespace toolkit::details {

namespace {

// A calm neutral frame: the caption a shade darker than the window when
// active, flat and lighter when not; one hairline border.
constexpr std::uint32_t kBorderActive = 0xFFB9B9B9u;
constexpr std::uint32_t kBorderInactive = 0xFFD2D2D2u;
constexpr std::uint32_t kCaptionActive = 0xFFE8E8E8u;
constexpr std::uint32_t kCaptionInactive = 0xFFF2F2F2u;
constexpr std::uint32_t kSeparatorActive = 0xFFD4D4D4u;
constexpr std::uint32_t kSeparatorInactive = 0xFFE2E2E2u;
constexpr std::uint32_t kGlyphActive = 0xFF2B2B2Bu;
constexpr std::uint32_t kGlyphInactive = 0xFF858585u;  // 3.3:1 on the inactive caption
constexpr std::uint32_t kCaptionTextInactive = 0x006E6E6Eu;  // 0x00BBGGRR, 4.5:1 on the inactive caption
// These two colours have alpha below 0xFF, so FillRoundRect blends them into the caption rather
// than covering it.
constexpr std::uint32_t kHover = 0x1A000000u;
constexpr std::uint32_t kPressed = 0x30000000u;
constexpr std::uint32_t kCloseHover = 0xFFC42B1Cu;
constexpr std::uint32_t kClosePressed = 0xFFA8261Au;
constexpr std::uint32_t kGlyphOnRed = 0xFFFFFFFFu;

// Maps a button to its cell in the geometry. kNone gets a static empty rectangle, which callers
// treat as no button; being static, the reference stays valid after the return.
const platform::Rect& ButtonRect(const SkinnedFrame::Geometry& g, FrameButton b) {
  static const platform::Rect kNone;
  switch (b) {
    case FrameButton::kMinimise: return g.minimise;
    case FrameButton::kMaximise: return g.maximise;
    case FrameButton::kClose: return g.close;
    case FrameButton::kNone: break;
  }
  return kNone;
}

void PaintGlyph(platform::Surface& dc, const platform::Rect& r, FrameButton b, bool maximised, std::uint32_t colour) {
  // A 10 px glyph on the pixel grid in the cell's centre.
  const float cx = static_cast<float>(r.left + r.Width() / 2);
  const float cy = static_cast<float>(r.top + r.Height() / 2);
  switch (b) {
    case FrameButton::kMinimise: StrokeLine(dc, cx - 5, cy + 0.5f, cx + 5, cy + 0.5f, 1.0f, colour); break;
    case FrameButton::kMaximise:
      if (maximised) {
        // Restore: a square with another behind it.
        const int x = static_cast<int>(cx) - 5;
        const int y = static_cast<int>(cy) - 3;
        StrokeRoundRect(dc, platform::Rect::FromSize(x, y, 8, 8), 1.5f, colour);
        StrokeLine(dc, cx - 2.5f, cy - 5.5f, cx + 3.5f, cy - 5.5f, 1.0f, colour);
        StrokeLine(dc, cx + 5.5f, cy - 3.5f, cx + 5.5f, cy + 2.5f, 1.0f, colour);
        StrokeLine(dc, cx + 3.5f, cy - 5.5f, cx + 5.5f, cy - 3.5f, 1.0f, colour);
      } else {
        StrokeRoundRect(dc, platform::Rect::FromSize(static_cast<int>(cx) - 5, static_cast<int>(cy) - 5, 10, 10), 1.5f,
                        colour);
      }
      break;
    case FrameButton::kClose:
      // Two diagonals 9 pixels long, slightly thicker than the other glyphs.
      StrokeLine(dc, cx - 4.5f, cy - 4.5f, cx + 4.5f, cy + 4.5f, 1.1f, colour);
      StrokeLine(dc, cx - 4.5f, cy + 4.5f, cx + 4.5f, cy - 4.5f, 1.1f, colour);
      break;
    case FrameButton::kNone: break;
  }
}

}  // namespace

void PaintFrameGround(platform::Surface& dc, const SkinnedFrame::Geometry& g, const FrameLook& look) {
  const std::uint32_t caption = look.active ? kCaptionActive : kCaptionInactive;
  // A maximised window has square corners.
  const float radius = look.maximised ? 0.0f : static_cast<float>(SkinnedFrame::kCornerRadius);
  dc.FillRect(g.window, look.ground);
  // The caption band: rounded at the top with the window, square below.
  platform::Rect band = g.caption;
  // The band spans the caption's width and reaches down to the bottom of g.band.
  band.bottom = g.band.bottom;
  const platform::Rect saved = dc.ClipBox();
  // Inside this clip, the shape can reach 2 * kCornerRadius below the band while only its rounded
  // top corners show; the previous clip box is restored afterwards.
  dc.IntersectClipBox(platform::Rect{band.left, band.top, band.right, band.bottom});
  platform::Rect shape = band;
  shape.bottom += SkinnedFrame::kCornerRadius * 2;
  if (look.maximised) {
    dc.FillRect(band, caption);
  } else {
    FillRoundRect(dc, shape, radius - 1, caption);
  }
  dc.SetClipBox(saved);
  // A one-pixel separator along the band's bottom row.
  dc.FillRect(platform::Rect{g.band.left, g.band.bottom - 1, g.band.right, g.band.bottom},
              look.active ? kSeparatorActive : kSeparatorInactive);
}

void PaintFrameButton(platform::Surface& dc, const SkinnedFrame::Geometry& g, const FrameLook& look,
                      FrameButton button) {
  const platform::Rect& r = ButtonRect(g, button);
  // A button the geometry leaves empty is not drawn.
  if (r.IsEmpty()) return;
  const bool hovered = look.hovered == button;
  // A pressed look shows only while the pointer is still over the button.
  const bool pressed = look.pressed == button && hovered;
  std::uint32_t glyph = look.active ? kGlyphActive : kGlyphInactive;
  // A tile inside the cell, rounded like the skin's controls.
  const platform::Rect tile{r.left + 4, r.top + 6, r.right - 4, r.bottom - 6};
  // The close button has its own hover and pressed fills and switches the glyph to kGlyphOnRed.
  if (button == FrameButton::kClose && (hovered || pressed)) {
    FillRoundRect(dc, tile, 6, pressed ? kClosePressed : kCloseHover);
    glyph = kGlyphOnRed;
  } else if (pressed) {
    FillRoundRect(dc, tile, 6, kPressed);
  } else if (hovered) {
    FillRoundRect(dc, tile, 6, kHover);
  }
  PaintGlyph(dc, r, button, look.maximised, glyph);
}

void PaintFrameChrome(platform::Surface& dc, const SkinnedFrame::Geometry& g, const FrameLook& look,
                      const platform::ITextService* text, const platform::IFont* font, const std::wstring& title) {
  // A maximised window gets no border or corner mask.
  if (!look.maximised) {
    // The hairline and the corners go over the decorations, so that every
    // skin gets the same edge. Outside the rounded shape the pixels take the
    // border's colour: the window's mask has no soft edge.
    const std::uint32_t border = look.active ? kBorderActive : kBorderInactive;
    const auto radius = static_cast<float>(SkinnedFrame::kCornerRadius);
    FillRoundRectCorners(dc, g.window, radius, border);
    StrokeRoundRect(dc, g.window, radius, border);
  }
  // The title stops 8 pixels before the leftmost button that is present; with no buttons it runs
  // to 8 pixels short of the caption's right edge.
  int right = g.caption.right;
  for (const platform::Rect* r : {&g.minimise, &g.maximise, &g.close}) {
    if (!r->IsEmpty()) right = std::min(right, r->left);
  }
  if (text != nullptr && font != nullptr && !title.empty()) {
    const platform::Rect area{g.caption.left + 14, g.caption.top, right - 8, g.caption.bottom};
    // Single line, with an ellipsis when too long and no prefix handling. Inactive text uses a
    // fixed colour instead of the look's caption colour.
    text->Draw(dc, *font, title, area,
               platform::kTextLeft | platform::kTextVCentre | platform::kTextSingleLine | platform::kTextEndEllipsis |
                   platform::kTextNoPrefix,
               look.active ? look.caption_text : kCaptionTextInactive);
  }
  for (FrameButton b : {FrameButton::kMinimise, FrameButton::kMaximise, FrameButton::kClose}) {
    PaintFrameButton(dc, g, look, b);
  }
}

}  // namespace toolkit::details
