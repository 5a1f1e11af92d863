/*
 * CTextTS turns a loaded text record into a drawable label. Load picks the string, either the
 * record's key as it stands or the host's text for that key, then derives the format flags and
 * asks the host's text service for a font. GetContentSize and Draw use that font with the current
 * string. SetLabel and Draw also keep the host's shared tooltip, once AttachTip has joined it, in
 * step with the text and its window rectangle. Without a host, Load leaves the font null:
 * measuring then fails, and drawing stops after the background.
 */
#include "toolkit/text.h"

#include "platform/system_colours.h"
#include "platform/text.h"
#include "toolkit/container.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"
#include "toolkit/tooltip.h"

namespace toolkit {

platform::ITextService* CTextTS::Service() const {
  IToolkitHost* host = Host();
  return host != nullptr ? &host->GetTextService() : nullptr;
}

void CTextTS::Load(const skin::__packet& record, WithPlacement placement) {
  CObjectTS::Load(record, placement);
  // Only the two content-sizing bits are kept, so SetLabel can hand them back to ModifyAlign
  // whenever the string changes.
  sizing_align_ = GetAlign() & (kAlignContentWidthOnce | kAlignAtMostContentWidth);
  // Reset first, so fields the packet does not carry keep their defaults rather than values from
  // an earlier Load.
  record_ = skin::TextRecord{};
  record.GetTextRecord(skin::field::text::kRecord, record_);
  IToolkitHost* host = Host();
  if ((GetFlags() & kFlagKeyIsText) != 0 || host == nullptr) {
    text_ = record_.key;
  } else {
    text_ = host->GetText(record_.key);
  }
  format_ = static_cast<unsigned>(record_.format);
  // The object flag overrides whatever single-line bit the record's format had. Wrapped text also
  // gets word breaking, and every text gets no-prefix.
  if ((GetFlags() & kFlagMultiLine) != 0) {
    format_ &= ~platform::kTextSingleLine;
  } else {
    format_ |= platform::kTextSingleLine;
  }
  if ((format_ & platform::kTextSingleLine) == 0) format_ |= platform::kTextWordBreak;
  format_ |= platform::kTextNoPrefix;
  font_ = host != nullptr ? &host->GetTextService().GetFont(record_.face, record_.size, record_.font_flags) : nullptr;
}

bool CTextTS::GetContentSize(int& width, int& height) const {
  platform::ITextService* service = Service();
  // This fails when there is no host, or when Load ran without one and left font_ null.
  if (service == nullptr || font_ == nullptr) return false;
  const platform::Size size = service->Measure(*font_, text_);
  width = size.width;
  height = size.height;
  return true;
}

CTextTS::~CTextTS() {
  // This drops the tool that AttachTip registered under this object.
  if (tip_ != nullptr) tip_->RemoveTool(this);
}

void CTextTS::SetLabel(const std::wstring& text) {
  text_ = text;
  ModifyAlign(0, sizing_align_);
  if (tip_ != nullptr) {
    platform::Rect r;
    ComputeWindowRect(r);
    tip_->UpdateTool(this, r, text_);
  }
}

void CTextTS::AttachTip() {
  // This joins at most once. If the host has no tooltip, or the container has no own window yet,
  // tip_ stays null and a later call can try again.
  if (tip_ != nullptr) return;
  IToolkitHost* host = Host();
  CContainerBaseTS* container = GetWindowContainer();
  if (host == nullptr || host->GetToolTip() == nullptr || container == nullptr || container->OwnWindow() == nullptr) {
    return;
  }
  tip_ = host->GetToolTip();
  platform::Rect r;
  ComputeWindowRect(r);
  tip_->AddTool(this, container->OwnWindow(), r, text_);
}

void CTextTS::Draw(platform::Surface& dc, int x, int y) {
  if (tip_ != nullptr) {
    // Placed anew by every layout: the tool follows.
    platform::Rect where;
    ComputeWindowRect(where);
    // A hidden text passes an empty rectangle, so its tool covers nothing.
    tip_->UpdateTool(this, IsVisible() ? where : platform::Rect{}, text_);
  }
  if (!IsVisible()) return;
  const platform::Rect r = GetRect().Offset(x, y);
  if (r.IsEmpty()) return;
  IToolkitHost* host = Host();
  if (host == nullptr) return;
  skin::IImageEngine& images = host->GetImageEngine();

  if ((GetFlags() & kFlagTransparent) == 0) {
    std::uint32_t background = static_cast<std::uint32_t>(record_.background);
    if (!group_.empty()) {
      // A value below this has a zero top byte and goes to the group as it is.
      if (background < 0x1000000u) {
        images.ApplyColourGroup(group_, background);
      } else {
        // Blended colours keep their alpha; the group recolours the rest.
        std::uint32_t rgb = ((background & 0xFF) << 16) | (background & 0xFF00) | ((background >> 16) & 0xFF);
        images.ApplyColourGroup(group_, rgb);
        background = (background & 0xFF000000u) | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
      }
    }
    images.FillArea(dc, r.left, r.top, r.Width(), r.Height(), background);
  }
  if (font_ == nullptr || text_.empty()) return;
  platform::ITextService& service = host->GetTextService();

  // Vertical placement of a wrapped block is done here: the service centres
  // and bottom-aligns single lines only.
  platform::Rect box = r;
  const bool single = (format_ & platform::kTextSingleLine) != 0;
  if (!single) {
    // For example, with a box 60 high, a wrapped block 20 high and vertical centring, box.top
    // becomes r.top + 20.
    const int block = service.MeasureWrapped(*font_, text_, r.Width()).height;
    if (block < r.Height()) {
      if (format_ & platform::kTextBottom) {
        box.top = r.bottom - block;
      } else if (format_ & platform::kTextVCentre) {
        box.top = r.top + (r.Height() - block) / 2;
      }
    }
  }

  // The top byte is masked off, so the text colour has no alpha.
  std::uint32_t colour = static_cast<std::uint32_t>(record_.color) & 0xFFFFFFu;
  if (!group_.empty()) images.ApplyColourGroup(group_, colour);
  const bool enabled = IsEnabled();
  if (enabled) {
    service.Draw(dc, *font_, text_, box, format_, colour);
  } else {
    // Embossed: a light copy one pixel down and right, the shadow on top.
    service.Draw(dc, *font_, text_, box.Offset(1, 1), format_,
                 platform::GetSystemColour(platform::SystemColour::kButtonHighlight));
    service.Draw(dc, *font_, text_, box, format_, platform::GetSystemColour(platform::SystemColour::kButtonShadow));
  }

  if ((GetFlags() & kFlagDottedUnderline) != 0) {
    // The underline spans the single-line extent, placed the same way as the text. For example, a
    // box 100 wide with text 60 wide and centring starts the line at r.left + 20.
    const platform::Size extent = service.Measure(*font_, text_);
    int left = r.left;
    if (format_ & platform::kTextCentre) {
      left = r.left + (r.Width() - extent.width) / 2;
    } else if (format_ & platform::kTextRight) {
      left = r.right - extent.width;
    }
    int top = box.top;
    if (single && (format_ & platform::kTextVCentre)) {
      top = r.top + (r.Height() - extent.height) / 2;
    } else if (single && (format_ & platform::kTextBottom)) {
      top = r.bottom - extent.height;
    }
    // The line sits one pixel below the baseline.
    const int line_y = top + font_->Ascent() + 1;
    const std::uint32_t line = platform::ColourRefToArgb(
        enabled ? colour : platform::GetSystemColour(platform::SystemColour::kButtonHighlight));
    const platform::Rect clip = r.Intersect(dc.ClipBox());
    // Every second pixel is set, and only inside both the text's rectangle and the surface's clip
    // box.
    for (int px = std::max(left, clip.left); px < std::min(left + extent.width, clip.right); px += 2) {
      if (line_y >= clip.top && line_y < clip.bottom) dc.SetPixel(px, line_y, line);
    }
  }
}

}  // namespace toolkit
