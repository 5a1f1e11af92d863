#pragma once
// Drawing of the skinned frame: the window's ground and border, the
// caption text and the caption buttons, in the active or inactive look.

#include <cstdint>
#include <string>

#include "platform/surface.h"
#include "platform/text.h"
#include "toolkit/skinned_frame.h"

namespace toolkit::details {

struct FrameLook {
  bool active = true;
  bool maximised = false;
  FrameButton hovered = FrameButton::kNone;
  FrameButton pressed = FrameButton::kNone;
  std::uint32_t ground = 0;         // 0xFFRRGGBB, the client area's colour
  std::uint32_t caption_text = 0;   // 0x00BBGGRR, the caption font's colour
};

// The ground under everything: border, caption band and client colour.
void PaintFrameGround(platform::Surface& dc, const SkinnedFrame::Geometry& g, const FrameLook& look);
// Caption text and buttons, over the decorations.
void PaintFrameChrome(platform::Surface& dc, const SkinnedFrame::Geometry& g, const FrameLook& look,
                      const platform::ITextService* text, const platform::IFont* font, const std::wstring& title);
// One caption button (for repainting it alone on hover).
void PaintFrameButton(platform::Surface& dc, const SkinnedFrame::Geometry& g, const FrameLook& look,
                      FrameButton button);

}  // namespace toolkit::details
