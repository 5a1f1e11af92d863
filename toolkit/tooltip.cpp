/*
 * Keeps one tooltip window for many tools, each keyed by an owner pointer and tied to a window and
 * a client rectangle, with either a fixed text or an `ask` callback. The relay methods look up the
 * tool under the pointer, remember it in `pending_` and arm the timer. `OnTimer` then shows the
 * pending tip, or hides the shown one. `Show` resolves the text, measures it, creates the window
 * on first use, renders and places it at the last relayed pointer position `cursor_`, and rearms
 * the same timer for `kVisibleMs`. `Hide` clears `pending_`, `shown_` and `shown_text_` together,
 * so at most one of the two pointers is set at any time.
 */
#include "toolkit/tooltip.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "platform/text.h"
#include "toolkit/details/shapes.h"
#include "toolkit/host.h"

namespace toolkit {

namespace {

constexpr int kCornerRadius = 6;
constexpr int kFontPoints = 9;
constexpr std::uint32_t kTimerId = 1;

}  // namespace

CSharedToolTipTS::CSharedToolTipTS(IToolkitHost& host, ITipTimer& timer) : host_(host), timer_(timer) {
  // The font is fetched once, and only its address is kept for every later measure and draw.
  font_ = &host_.GetTextService().GetFont(L"", kFontPoints, 0);
}

CSharedToolTipTS::CSharedToolTipTS(IToolkitHost& host, platform::MessageLoop& loop)
    : host_(host),
      own_timer_(std::make_unique<MessageLoopTipTimer>(loop, [this] { OnTimer(); })),
      timer_(*own_timer_) {
  font_ = &host_.GetTextService().GetFont(L"", kFontPoints, 0);
}

// Stopping the timer keeps an armed delay from calling back into a tooltip that is gone.
CSharedToolTipTS::~CSharedToolTipTS() { timer_.Stop(); }

void CSharedToolTipTS::AddTool(const void* owner, platform::IPlatformWindow* window, const platform::Rect& rect,
                               const std::wstring& text) {
  // Removing first keeps each owner to one entry, and hides the tip if it belonged to this owner.
  RemoveTool(owner);
  tools_.push_back(Tool{owner, window, rect, text, {}});
}

void CSharedToolTipTS::AddAskingTool(const void* owner, platform::IPlatformWindow* window, const platform::Rect& rect,
                                     std::function<std::wstring()> ask) {
  RemoveTool(owner);
  tools_.push_back(Tool{owner, window, rect, {}, std::move(ask)});
}

void CSharedToolTipTS::UpdateTool(const void* owner, const platform::Rect& rect, const std::wstring& text) {
  for (Tool& tool : tools_) {
    if (tool.owner != owner) continue;
    tool.rect = rect;
    // The rectangle is still updated for an asking tool; only its given text is dropped.
    if (tool.ask) continue;  // asks for its text, whatever it was given
    tool.text = text;
    if (shown_ == owner) {
      if (text.empty()) {
        Hide();
      } else if (text != shown_text_) {
        // Show works on `shown_` here, since `pending_` is null while a tip is shown; it
        // re-measures, re-places at `cursor_` and restarts the visible time.
        Show();
      }
    }
  }
}

void CSharedToolTipTS::RemoveTool(const void* owner) {
  // Hiding before the erase means `shown_` and `pending_` never name an owner that has no tool.
  if (shown_ == owner || pending_ == owner) Hide();
  tools_.erase(std::remove_if(tools_.begin(), tools_.end(), [owner](const Tool& t) { return t.owner == owner; }),
               tools_.end());
}

bool CSharedToolTipTS::HasTool(const void* owner) const {
  return std::any_of(tools_.begin(), tools_.end(), [owner](const Tool& t) { return t.owner == owner; });
}

const CSharedToolTipTS::Tool* CSharedToolTipTS::ToolAt(const platform::IPlatformWindow* window,
                                                        platform::Point pos) const {
  // The last added wins where tools overlap.
  for (auto it = tools_.rbegin(); it != tools_.rend(); ++it) {
    // Tools with an empty text and no `ask` are passed over, so a tool added earlier beneath them
    // can still match at that point.
    if (it->window == window && (!it->text.empty() || it->ask) && it->rect.Contains(pos.x, pos.y)) return &*it;
  }
  return nullptr;
}

void CSharedToolTipTS::RelayMouseMove(const platform::IPlatformWindow* window, const platform::MouseEvent& event) {
  const Tool* tool = ToolAt(window, event.pos);
  cursor_ = event.global;
  if (tool == nullptr) {
    if (pending_ != nullptr || shown_ != nullptr) Hide();
    return;
  }
  // Moving within the same tool leaves the running delay or visible time alone instead of
  // restarting it.
  if (tool->owner == shown_ || tool->owner == pending_) return;
  // Another tool: from one tip straight to the next, as the desktop does.
  const bool was_shown = shown_ != nullptr;
  Hide();
  pending_ = tool->owner;
  if (was_shown) {
    Show();
  } else {
    timer_.Start(kInitialDelayMs);
  }
}

void CSharedToolTipTS::RelayMousePress(const platform::IPlatformWindow*) {
  Hide();
}

void CSharedToolTipTS::RelayMouseLeave(const platform::IPlatformWindow* window) {
  for (const Tool& tool : tools_) {
    if (tool.window == window && (tool.owner == pending_ || tool.owner == shown_)) {
      Hide();
      return;
    }
  }
}

void CSharedToolTipTS::OnTimer() {
  // One timer serves both delays: while a tip is shown it times the hide, otherwise the pending
  // show.
  if (shown_ != nullptr) {
    Hide();
  } else if (pending_ != nullptr) {
    Show();
  }
}

void CSharedToolTipTS::Hide() {
  timer_.Stop();
  pending_ = nullptr;
  shown_ = nullptr;
  shown_text_.clear();
  // The window is only hidden, not destroyed, so the next `Show` reuses it.
  if (window_ != nullptr) window_->SetVisible(false);
}

bool CSharedToolTipTS::IsShown() const { return shown_ != nullptr && window_ != nullptr && window_->IsVisible(); }

platform::Rect CSharedToolTipTS::ShownRect() const {
  return IsShown() ? window_->Geometry() : platform::Rect{};
}

platform::Rect CSharedToolTipTS::Place(platform::Size size, platform::Point cursor, const platform::Rect& work) {
  int x = cursor.x;
  int y = cursor.y + kCursorOffsetY;
  // Example: cursor (100, 1000), size 200x40, work area bottom 1040: y = 1020 would end at 1060,
  // so y becomes 1000 - 40 - 2 = 958, and x stays 100 because 100 < 1920 - 200.
  if (y + size.height > work.bottom) y = cursor.y - size.height - 2;
  x = std::max(work.left, std::min(x, work.right - size.width));
  y = std::max(work.top, std::min(y, work.bottom - size.height));
  return platform::Rect::FromSize(x, y, size.width, size.height);
}

void CSharedToolTipTS::Show() {
  // `pending_` is set after the initial delay; `shown_` when `UpdateTool` refreshes a visible tip.
  const void* owner = pending_ != nullptr ? pending_ : shown_;
  const Tool* tool = nullptr;
  for (const Tool& t : tools_) {
    if (t.owner == owner) tool = &t;
  }
  // A tool that asks gets its text now, when it is about to show.
  const std::wstring tip = tool == nullptr ? std::wstring() : tool->ask ? tool->ask() : tool->text;
  if (tip.empty()) {
    Hide();
    return;
  }
  platform::ITextService& text = host_.GetTextService();
  platform::Size extent = text.Measure(*font_, tip);
  // Wrapping is measured only when the single line is wider than 400 - 2 * 8 = 384.
  if (extent.width > kMaxWidth - 2 * kPaddingX) extent = text.MeasureWrapped(*font_, tip, kMaxWidth - 2 * kPaddingX);
  const platform::Size size{extent.width + 2 * kPaddingX, extent.height + 2 * kPaddingY};
  shown_text_ = tip;
  shown_ = owner;
  pending_ = nullptr;
  if (window_ == nullptr) {
    platform::WindowOptions options;
    options.kind = platform::WindowKind::kToolTip;
    options.flags = platform::kWindowTopmost;
    // The tooltip is the window's delegate, so the window system paints it from `OnPaint`, which
    // returns `surface_`.
    window_ = host_.GetWindowSystem().CreateWindow(options, *this);
    window_->SetCornerRadius(kCornerRadius);
  }
  // The picture is rendered before the geometry is set and the window invalidated, so the next
  // paint already has the new text.
  Render(size);
  window_->SetGeometry(Place(size, cursor_, host_.GetWindowSystem().WorkAreaAt(cursor_)));
  window_->InvalidateAll();
  window_->SetVisible(true);
  timer_.Start(kVisibleMs);
}

void CSharedToolTipTS::Render(platform::Size size) {
  // A new surface of exactly the tip's size each time; the old picture is discarded.
  surface_ = platform::Surface(size.width, size.height);
  const platform::Rect all{0, 0, size.width, size.height};
  details::FillRoundedSheet(
      surface_, all, kCornerRadius,
      platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonShadow)),
      platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kInfoBackground)));
  host_.GetTextService().Draw(surface_, *font_, shown_text_,
                              platform::Rect{kPaddingX, kPaddingY, size.width - kPaddingX, size.height - kPaddingY},
                              platform::kTextWordBreak | platform::kTextNoPrefix,
                              platform::GetSystemColour(platform::SystemColour::kInfoText));
}

const platform::Surface* CSharedToolTipTS::OnPaint(const platform::Rect&) { return &surface_; }

MessageLoopTipTimer::MessageLoopTipTimer(platform::MessageLoop& loop, std::function<void()> fire)
    : loop_(loop), fire_(std::move(fire)) {
  // A window of the message layer is needed only as the target of its timer messages.
  window_ = loop_.CreateWindow(this);
}

MessageLoopTipTimer::~MessageLoopTipTimer() {
  if (window_ != 0) loop_.DestroyWindow(window_);
}

void MessageLoopTipTimer::Start(unsigned milliseconds) { loop_.SetTimer(window_, kTimerId, milliseconds); }

void MessageLoopTipTimer::Stop() { loop_.KillTimer(window_, kTimerId); }

std::intptr_t MessageLoopTipTimer::OnMessage(const platform::Message& message) {
  // Other messages and other timer ids are ignored, and 0 is returned for all of them.
  if (message.id == platform::kMsgTimer && message.wparam == kTimerId) {
    // One-shot: the layer's timers repeat.
    loop_.KillTimer(window_, kTimerId);
    if (fire_) fire_();
  }
  return 0;
}

}  // namespace toolkit
