/*
 * Builds and shows the tool-tip balloon. The constructor reads the record's fields and picks the
 * hide timer. ShowAt creates the tool-tip window on first use, renders the title, icon and text
 * into surface_, sizes the window to it and starts the timer. OnPaint hands back that surface.
 * Render runs on every ShowAt, so text set by SetText appears the next time; the hide timer ends
 * in Hide through OnTimer.
 */
#include "toolkit/balloon.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "platform/text.h"
#include "skin/image_ts.h"
#include "toolkit/details/shapes.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

constexpr int kCornerRadius = 6;
constexpr int kFontPoints = 9;
constexpr int kTitleGap = 4;
constexpr int kIconSize = 16;
constexpr int kIconGap = 6;

// The title's icon by the desktop's numbering: 1 information, 2 warning,
// 3 error; the skin's message-box pictures, scaled.
const wchar_t* IconReference(std::int32_t icon) {
  // Any other number, 0 included, gives no icon.
  switch (icon) {
    case 1: return L"skin:base\\question_32.png";
    case 2: return L"skin:base\\warning_32.png";
    case 3: return L"skin:base\\error_32.png";
    default: return nullptr;
  }
}

}  // namespace

CToolTipTS::CToolTipTS(IToolkitHost& host, const skin::__packet& record, ITipTimer* timer) : host_(host) {
  flags_ = record.GetNumber(skin::field::kFlags);
  icon_ = record.GetNumber(skin::field::tooltip::kIcon);
  tool_flags_ = record.GetNumber(skin::field::tooltip::kToolFlags);
  title_ = record.GetText(skin::field::tooltip::kTitle);
  text_ = record.GetText(skin::field::tooltip::kText);
  // When the keys field is set, a non-empty title and text are treated as keys and replaced by the
  // host's strings; empty ones stay empty.
  if (record.GetNumber(skin::field::tooltip::kKeys) != 0) {
    title_ = title_.empty() ? std::wstring() : host.GetText(title_);
    text_ = text_.empty() ? std::wstring() : host.GetText(text_);
  }
  timer_ = timer;
  // A caller's timer is used as it is. Otherwise the balloon makes its own on the host's loop,
  // which calls OnTimer; with no loop there is no timer and the balloon stays up until Hide.
  if (timer_ == nullptr && host.GetMessageLoop() != nullptr) {
    own_timer_ = std::make_unique<MessageLoopTipTimer>(*host.GetMessageLoop(), [this] { OnTimer(); });
    timer_ = own_timer_.get();
  }
}

CToolTipTS::~CToolTipTS() {
  // The own timer's callback captures this, so the timer is stopped before the object goes.
  if (timer_ != nullptr) timer_->Stop();
}

void CToolTipTS::ShowAt(int milliseconds, int x, int y) {
  // The window is made once and kept; later calls reuse it.
  if (window_ == nullptr) {
    window_ = host_.GetWindowSystem().CreateWindow(platform::WindowOptions{platform::WindowKind::kToolTip, nullptr,
                                                                           platform::kWindowTopmost},
                                                   *this);
    window_->SetCornerRadius(kCornerRadius);
  }
  at_ = platform::Point{x, y};
  shown_ms_ = milliseconds;
  Render();
  // Render must run first, because the window takes its size from the new surface.
  window_->SetGeometry(platform::Rect::FromSize(x, y, surface_.width(), surface_.height()));
  window_->InvalidateAll();
  window_->SetVisible(true);
  window_->Raise();
  shown_ = true;
  if (timer_ == nullptr) return;
  // -1 keeps the balloon shown until Hide; 0 and any other value below 1 hide it after 1 ms.
  if (milliseconds == -1) {
    timer_->Stop();
  } else {
    timer_->Start(static_cast<unsigned>(std::max(1, milliseconds)));
  }
}

void CToolTipTS::Hide() {
  if (timer_ != nullptr) timer_->Stop();
  if (window_ != nullptr) window_->SetVisible(false);
  shown_ = false;
}

void CToolTipTS::OnTimer() { Hide(); }

void CToolTipTS::Render() {
  platform::ITextService& text = host_.GetTextService();
  const platform::IFont& title_font = text.GetFont(L"", kFontPoints, platform::kFontBold);
  const platform::IFont& body_font = text.GetFont(L"", kFontPoints, 0);
  // Text wraps within 784 pixels: the maximum width less the padding on both sides.
  const int inner = kMaxWidth - 2 * kPadding;
  const platform::Size title = title_.empty() ? platform::Size{} : text.MeasureWrapped(title_font, title_, inner);
  const platform::Size body = text_.empty() ? platform::Size{} : text.MeasureWrapped(body_font, text_, inner);
  const int gap = (!title_.empty() && !text_.empty()) ? kTitleGap : 0;
  // An icon is shown only together with a title.
  const wchar_t* icon_reference = title_.empty() ? nullptr : IconReference(icon_);
  skin::CImageTS* icon = icon_reference != nullptr ? host_.GetImageEngine().GetImage(icon_reference) : nullptr;
  const int indent = icon != nullptr ? kIconSize + kIconGap : 0;
  // The title row is as tall as the taller of the title and the 16-pixel icon.
  const int title_height = std::max(title.height, icon != nullptr ? kIconSize : 0);
  // Example: a title 100 wide with an icon (indent 22) and a body 150 wide give width max(122,
  // 150) + 16 = 166. With title height 14, gap 4 and body height 30, the height is 16 + 4 + 30 +
  // 16 = 66.
  const int width = std::max(title.width + indent, body.width) + 2 * kPadding;
  const int height = title_height + gap + body.height + 2 * kPadding;
  surface_ = platform::Surface(width, height);
  // The shared tooltip's sheet: info ground, a shadow-coloured hairline,
  // the window's corners cut to the same radius.
  const platform::Rect all{0, 0, width, height};
  surface_.FillRect(all, platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kInfoBackground)));
  details::StrokeRoundRect(surface_, all, kCornerRadius,
                           platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonShadow)));
  const std::uint32_t ink = platform::GetSystemColour(platform::SystemColour::kInfoText);
  const unsigned format = platform::kTextWordBreak | platform::kTextNoPrefix;
  if (icon != nullptr) {
    icon->DrawAll(surface_, kPadding, kPadding + (title_height - kIconSize) / 2, kIconSize, kIconSize, skin::Tile::kNo,
                  skin::Smooth::kYes);
  }
  if (!title_.empty()) {
    // The title is centred vertically in its row, beside the icon.
    const int top = kPadding + (title_height - title.height) / 2;
    const platform::Rect place{kPadding + indent, top, width - kPadding, top + title.height};
    text.Draw(surface_, title_font, title_, place, format, ink);
  }
  if (!text_.empty()) {
    // The body goes below the title row and the gap, across the full inner width.
    const int top = kPadding + title_height + gap;
    text.Draw(surface_, body_font, text_, platform::Rect{kPadding, top, width - kPadding, top + body.height}, format,
              ink);
  }
}

// The window paints straight from the surface Render left, whatever the dirty rectangle.
const platform::Surface* CToolTipTS::OnPaint(const platform::Rect&) { return &surface_; }

}  // namespace toolkit
