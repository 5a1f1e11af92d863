#pragma once
// The colours the toolkit takes from "the system": one table of our own, so
// that the skin looks the same on every desktop. Values are 0x00BBGGRR, as
// the layouts store colours.

#include <cstdint>

namespace platform {

enum class SystemColour {
  kButtonFace,
  kButtonText,
  kButtonShadow,
  kButtonHighlight,
  kHighlight,
  kHighlightText,
  kGrayText,
  kMenu,
  kMenuText,
  kMenuHighlight,
  kMenuBar,
  kWindow,
  kWindowText,
  kInfoBackground,
  kInfoText,
};

constexpr std::uint32_t GetSystemColour(SystemColour colour) {
  switch (colour) {
    case SystemColour::kButtonFace: return 0x00F3F3F3;
    case SystemColour::kButtonText: return 0x00202020;
    case SystemColour::kButtonShadow: return 0x00C8C8C8;
    case SystemColour::kButtonHighlight: return 0x00FFFFFF;
    case SystemColour::kHighlight: return 0x00D77800;  // the skin's accent blue
    case SystemColour::kHighlightText: return 0x00FFFFFF;
    case SystemColour::kGrayText: return 0x00767676;  // 4.5:1 on the button face
    case SystemColour::kMenu: return 0x00FFFFFF;
    case SystemColour::kMenuText: return 0x00202020;
    case SystemColour::kMenuHighlight: return 0x00F7E4CC;
    case SystemColour::kMenuBar: return 0x00F3F3F3;
    case SystemColour::kWindow: return 0x00FFFFFF;
    case SystemColour::kWindowText: return 0x00202020;
    case SystemColour::kInfoBackground: return 0x00FFFFFF;
    case SystemColour::kInfoText: return 0x00202020;
  }
  return 0;
}

// 0x00BBGGRR to the surface's opaque 0xFFRRGGBB.
constexpr std::uint32_t ColourRefToArgb(std::uint32_t c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

}  // namespace platform
