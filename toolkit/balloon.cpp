#include "toolkit/balloon.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "platform/text.h"
#include "toolkit/details/shapes.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

constexpr int kCornerRadius = 6;
constexpr int kFontPoints = 9;
constexpr int kTitleGap = 4;

}  // namespace

CToolTipTS::CToolTipTS(IToolkitHost& host, const skin::__packet& record, ITipTimer* timer) : host_(host) {
  flags_ = record.GetNumber(4);
  icon_ = record.GetNumber(16);
  tool_flags_ = record.GetNumber(19);
  title_ = record.GetText(17);
  text_ = record.GetText(18);
  if (record.GetNumber(20) != 0) {
    title_ = title_.empty() ? std::wstring() : host.GetText(title_);
    text_ = text_.empty() ? std::wstring() : host.GetText(text_);
  }
  timer_ = timer;
  if (timer_ == nullptr && host.GetMessageLoop() != nullptr) {
    own_timer_ = std::make_unique<MessageLoopTipTimer>(*host.GetMessageLoop(), [this] { OnTimer(); });
    timer_ = own_timer_.get();
  }
}

CToolTipTS::~CToolTipTS() {
  if (timer_ != nullptr) timer_->Stop();
}

void CToolTipTS::ShowAt(int milliseconds, int x, int y) {
  if (window_ == nullptr) {
    window_ = host_.GetWindowSystem().CreateWindow(platform::WindowOptions{platform::WindowKind::kToolTip, nullptr,
                                                                           platform::kWindowTopmost},
                                                   *this);
    window_->SetCornerRadius(kCornerRadius);
  }
  at_ = platform::Point{x, y};
  shown_ms_ = milliseconds;
  Render();
  window_->SetGeometry(platform::Rect::FromSize(x, y, surface_.width(), surface_.height()));
  window_->InvalidateAll();
  window_->SetVisible(true);
  window_->Raise();
  shown_ = true;
  if (timer_ == nullptr) return;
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
  const int inner = kMaxWidth - 2 * kPadding;
  const platform::Size title = title_.empty() ? platform::Size{} : text.MeasureWrapped(title_font, title_, inner);
  const platform::Size body = text_.empty() ? platform::Size{} : text.MeasureWrapped(body_font, text_, inner);
  const int gap = (!title_.empty() && !text_.empty()) ? kTitleGap : 0;
  const int width = std::max(title.width, body.width) + 2 * kPadding;
  const int height = title.height + gap + body.height + 2 * kPadding;
  surface_ = platform::Surface(width, height);
  // The shared tooltip's sheet: info ground, a shadow-coloured hairline,
  // the window's corners cut to the same radius.
  const platform::Rect all{0, 0, width, height};
  surface_.FillRect(all, platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kInfoBackground)));
  details::StrokeRoundRect(surface_, all, kCornerRadius,
                           platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonShadow)));
  const std::uint32_t ink = platform::GetSystemColour(platform::SystemColour::kInfoText);
  const unsigned format = platform::kTextWordBreak | platform::kTextNoPrefix;
  if (!title_.empty()) {
    const platform::Rect place{kPadding, kPadding, width - kPadding, kPadding + title.height};
    text.Draw(surface_, title_font, title_, place, format, ink);
  }
  if (!text_.empty()) {
    const int top = kPadding + title.height + gap;
    text.Draw(surface_, body_font, text_, platform::Rect{kPadding, top, width - kPadding, top + body.height}, format,
              ink);
  }
}

const platform::Surface* CToolTipTS::OnPaint(const platform::Rect&) { return &surface_; }

}  // namespace toolkit
