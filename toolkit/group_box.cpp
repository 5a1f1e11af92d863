/*
 * Reads a group box's caption, colours, colour groups and font from its record, then draws it
 * pixel by pixel into the surface it is given. The drawing is a rectangle whose corners are cut by
 * short diagonals, with the top line broken around the caption. The caption itself is drawn plain,
 * or embossed when disabled.
 */
#include "toolkit/group_box.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "platform/text.h"
#include "toolkit/container.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

// The line helpers clip each pixel to the surface, so a line may start or end outside it. The end
// coordinate is exclusive.
void HLine(platform::Surface& dc, int x0, int x1, int y, std::uint32_t argb) {
  for (int x = x0; x < x1; ++x) {
    if (x >= 0 && y >= 0 && x < dc.width() && y < dc.height()) dc.SetPixel(x, y, argb);
  }
}

void VLine(platform::Surface& dc, int x, int y0, int y1, std::uint32_t argb) {
  for (int y = y0; y < y1; ++y) {
    if (x >= 0 && y >= 0 && x < dc.width() && y < dc.height()) dc.SetPixel(x, y, argb);
  }
}

void Dot(platform::Surface& dc, int x, int y, std::uint32_t argb) {
  if (x >= 0 && y >= 0 && x < dc.width() && y < dc.height()) dc.SetPixel(x, y, argb);
}

}  // namespace

void CGroupBoxTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectTS::Load(record, placement);
  IToolkitHost* host = Host();
  const std::wstring key = record.GetText(skin::field::group_box::kCaption);
  // As on texts, object flag 0x400 shows the key as it stands (galleries
  // and tools without a string table).
  if ((GetFlags() & kFlagKeyIsText) != 0) {
    caption_ = key;
  } else {
    caption_ = (host != nullptr && !key.empty()) ? host->GetText(key) : std::wstring();
  }
  box_flags_ = record.GetNumber(skin::field::group_box::kCaptionFlags);
  // Masking keeps only the low 24 bits, so the top byte never reaches ColourRefToArgb.
  caption_colour_ = static_cast<std::uint32_t>(record.GetNumber(skin::field::group_box::kCaptionColor)) & 0xFFFFFFu;
  frame_colour_ = static_cast<std::uint32_t>(record.GetNumber(skin::field::group_box::kFrameColor)) & 0xFFFFFFu;
  caption_group_ = record.GetText(skin::field::group_box::kCaptionGroup);
  frame_group_ = record.GetText(skin::field::group_box::kFrameGroup);
  // font_ refers to a font held by the host's text service. It is null without a host, and then no
  // caption is measured or drawn.
  font_ = host != nullptr ? &host->GetTextService().GetFont(record.GetText(skin::field::group_box::kFace),
                                                            record.GetNumber(skin::field::group_box::kSize),
                                                            record.GetNumber(skin::field::group_box::kFontFlags))
                          : nullptr;
}

void CGroupBoxTS::Draw(platform::Surface& dc, int x, int y) {
  if (!IsVisible()) return;
  IToolkitHost* host = Host();
  if (host == nullptr) return;
  const platform::Rect g = GetRect();
  const platform::Rect r{g.left + x, g.top + y, g.right + x, g.bottom + y};
  // With kCornerCut 3, a box 6 pixels wide or high or smaller is skipped, because its corner
  // diagonals would meet.
  if (r.Width() <= 2 * kCornerCut || r.Height() <= 2 * kCornerCut) return;

  platform::Size text{};
  if (font_ != nullptr && !caption_.empty()) text = host->GetTextService().Measure(*font_, caption_);
  const bool has_caption = text.width > 0;
  // The top line runs through the caption's middle.
  const int top = has_caption ? r.top + text.height / 2 + 1 : r.top + kTopWithoutCaption;

  std::uint32_t frame = frame_colour_;
  if (!frame_group_.empty()) host->GetImageEngine().ApplyColourGroup(frame_group_, frame);
  const std::uint32_t argb = platform::ColourRefToArgb(frame);
  // right and bottom are the last pixel column and row inside r. Because HLine's end is exclusive,
  // right - c + 1 stops at right - c; for left 0, right 99, c 3, the line covers 3 to 96.
  const int left = r.left, right = r.right - 1, bottom = r.bottom - 1;
  const int c = kCornerCut;
  const int caption_left = r.left + kCaptionIndent;
  const int caption_right = caption_left + text.width;
  if (has_caption) {
    // The left piece ends 3 pixels before the caption and the right piece starts 1 pixel after it.
    // min and max keep both pieces between the corners. Example: r.left 0 and width 40 give pieces
    // 3..7 and 51 onward.
    HLine(dc, left + c, std::min(caption_left - 2, right - c + 1), top, argb);
    HLine(dc, std::max(caption_right + 1, left + c), right - c + 1, top, argb);
  } else {
    HLine(dc, left + c, right - c + 1, top, argb);
  }
  HLine(dc, left + c, right - c + 1, bottom, argb);
  VLine(dc, left, top + c, bottom - c + 1, argb);
  VLine(dc, right, top + c, bottom - c + 1, argb);
  // For c = 3, dots at offsets 1 and 2 join the side line, which starts at top + 3, to the top
  // line, which starts at left + 3.
  for (int i = 1; i < c; ++i) {
    Dot(dc, left + i, top + c - i, argb);
    Dot(dc, right - i, top + c - i, argb);
    Dot(dc, left + i, bottom - c + i, argb);
    Dot(dc, right - i, bottom - c + i, argb);
  }

  if (!has_caption) return;
  // The box starts at r.top, so the top line passes through the text's middle.
  const platform::Rect box{caption_left, r.top, caption_right, r.top + text.height};
  const unsigned format = platform::kTextSingleLine | platform::kTextNoPrefix;
  platform::ITextService& service = host->GetTextService();
  if ((box_flags_ & kCaptionDisabled) != 0 || !IsEnabled()) {
    // Highlight one pixel down-right, then shadow in place, gives the embossed look. A disabled
    // caption ignores the caption colour and its group.
    service.Draw(dc, *font_, caption_, box.Offset(1, 1), format,
                 platform::GetSystemColour(platform::SystemColour::kButtonHighlight));
    service.Draw(dc, *font_, caption_, box, format, platform::GetSystemColour(platform::SystemColour::kButtonShadow));
  } else {
    std::uint32_t colour = caption_colour_;
    if (!caption_group_.empty()) host->GetImageEngine().ApplyColourGroup(caption_group_, colour);
    service.Draw(dc, *font_, caption_, box, format, colour);
  }
}

}  // namespace toolkit
