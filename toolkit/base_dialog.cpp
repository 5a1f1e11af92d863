/*
 * Runs a top-level dialog window. Load creates the window from the record's flags and sets up the
 * skinned frame, the menu bar band, the size limits, the first geometry and the decoration
 * pictures and texts. It then hands the children to CDialogTS::Load. EraseBackground lays the
 * ground, decorations, frame chrome and band into the back buffer, while OnPaint repaints only the
 * band before the base paint. FrameGeometry, BandHeight and GetClientRect derive every area from
 * the window's current size, and changes of the active or forced look repaint through RefreshLook.
 * CTransparentDlgTS adds a ground copied from the owner window.
 */
#include "toolkit/base_dialog.h"

#include <algorithm>

#include "platform/system_colours.h"
#include "skin/layout/layout_records.h"
#include "toolkit/details/blit.h"
#include "toolkit/details/frame_painter.h"
#include "toolkit/factory.h"
#include "toolkit/flags.h"
#include "toolkit/host.h"
#include "toolkit/menu_bar.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"

namespace toolkit {

namespace {

constexpr wchar_t kInactiveGroup[] = L"inactive";

}  // namespace

// The host becomes the engine first, so GetEngine works during Load.
CBaseDlgTS::CBaseDlgTS(IToolkitHost& host, platform::IPlatformWindow* owner) : owner_(owner) { SetEngine(&host); }

CBaseDlgTS::~CBaseDlgTS() {
  // The bar may have been handed in from outside, so it is unhooked from this dialog's window.
  if (menu_bar_ != nullptr) menu_bar_->SetOwnerWindow(nullptr);
}

platform::WindowOptions CBaseDlgTS::OptionsFromFlags(std::int32_t flags) const {
  platform::WindowOptions o;
  o.kind = platform::WindowKind::kTopLevel;
  o.parent = owner_;
  // The skinned frame and the captionless pop-up both leave the system's
  // frame out; only the first draws one of its own.
  if ((flags & (kFlagSkinnedFrame | kFlagPopup)) != 0) o.flags |= platform::kWindowFrameless;
  // A tool window also loses its minimise button.
  if ((flags & kFlagToolWindow) != 0) o.flags |= platform::kWindowTool | platform::kWindowNoMinimize;
  if ((flags & kFlagTopmost) != 0) o.flags |= platform::kWindowTopmost;
  // Without a sizing frame a window cannot be maximised either.
  if ((flags & kFlagResizable) == 0) o.flags |= platform::kWindowFixedSize | platform::kWindowNoMaximize;
  if ((flags & kFlagNoMaximize) != 0) o.flags |= platform::kWindowNoMaximize;
  return o;
}

platform::Rect CBaseDlgTS::FrameMargins() const {
  // Without the skinned frame there are no frame margins of its own to report.
  if (!HasSkinnedFrame()) return platform::Rect{};
  return frame_.Margins(BandHeight());
}

int CBaseDlgTS::BandHeight() const {
  if (menu_bar_ == nullptr || window_ == nullptr) return 0;
  // The bar's height at the window's current width, never below 0; it is 0 when there is no bar or
  // no window.
  return std::max(0, menu_bar_->BarHeight(window_->Geometry().Width()));
}

bool CBaseDlgTS::IsMaximised() const {
  return window_ != nullptr && window_->State() == platform::WindowState::kMaximized;
}

SkinnedFrame::Geometry CBaseDlgTS::FrameGeometry() const {
  const platform::Rect g = window_ != nullptr ? window_->Geometry() : platform::Rect{};
  // Without a window, the frame is computed for a zero size.
  return frame_.Compute(platform::Size{g.Width(), g.Height()}, BandHeight(), IsMaximised());
}

void CBaseDlgTS::Load(const skin::__packet& record, WithPlacement placement) {
  IToolkitHost* host = GetEngine();
  const std::int32_t flags = record.GetNumber(skin::field::kFlags);
  // The record's flags are set before the window is made, so the steps below see them.
  ModifyFlags(~0, flags);

  // 1. The window and its frame.
  if (window_ == nullptr && !Create(OptionsFromFlags(flags))) return;
  const unsigned options = window_->Flags();
  frame_.SetResizable((flags & kFlagResizable) != 0);
  // The buttons follow the window's actual flags, so a non-resizable window, which
  // OptionsFromFlags made unmaximisable, shows no maximise button.
  frame_.SetButtons((options & platform::kWindowNoMinimize) == 0, (options & platform::kWindowNoMaximize) == 0);
  if (HasSkinnedFrame()) window_->SetCornerRadius(SkinnedFrame::kCornerRadius);
  // The inactive look needs its colour group; a skin without one gets a
  // quiet default.
  if (host != nullptr) {
    float h = 0, s = 0, v = 0;
    if (!host->GetImageEngine().GetColourGroup(kInactiveGroup, h, s, v)) {
      // The group is added only when missing, so a skin's own group is left alone.
      host->GetImageEngine().AddColourGroup(kInactiveGroup, 0.0f, 0.45f, 1.06f);
    }
  }

  // 2. The menu bar takes its band: the one handed in, else field 25's.
  if (menu_bar_ == nullptr || menu_bar_ == own_menu_bar_.get()) {
    BuildMenuBar(record.GetRecord(skin::field::dialog::kMenu));
  }
  if (menu_bar_ != nullptr) menu_bar_->SetOwnerWindow(window_.get());

  // 3. Size limits: client sizes plus the frame; zero maximum, no limit.
  const platform::Rect m = FrameMargins();
  const int frame_w = m.left + m.right;
  const int frame_h = m.top + m.bottom;
  const skin::LayoutSize min = record.GetSize(skin::field::dialog::kMinSize);
  const skin::LayoutSize max = record.GetSize(skin::field::dialog::kMaxSize);
  // Example: margins of 8, 30, 8 and 8 give a frame of 16 by 38, so a minimum of 300 by 200
  // becomes 316 by 238, while a maximum width of 0 stays 0.
  minimum_ = platform::Size{min.width + frame_w, min.height + frame_h};
  maximum_ = platform::Size{max.width > 0 ? max.width + frame_w : 0, max.height > 0 ? max.height + frame_h : 0};
  window_->SetMinimumSize(minimum_);
  window_->SetMaximumSize(maximum_);

  // 4. The saved rectangle, else the initial size at (0, 0).
  if (saved_rect_) {
    window_->SetGeometry(*saved_rect_);
  } else {
    const skin::LayoutSize initial = record.GetSize(skin::field::dialog::kSize);
    // Without an initial size, the window takes its minimum size, at least 1 pixel.
    const int w = initial.width > 0 ? initial.width + frame_w : std::max(minimum_.width, 1);
    const int h = initial.height > 0 ? initial.height + frame_h : std::max(minimum_.height, 1);
    window_->SetGeometry(platform::Rect::FromSize(0, 0, w, h));
  }

  // 5. Decorations.
  ReadDecorations(record.GetRecord(skin::field::dialog::kDecorations));

  // 6. Children, title, default button; then the place on the screen.
  CDialogTS::Load(record, placement);
  ModifyFlags(~0, flags);  // the common fields read them again; keep them as the window has them
  HideFocusCues();
  // Centring runs after the geometry, the children and the title are in place.
  if ((flags & kFlagCentre) != 0) Centre();
  Relayout();
}

void CBaseDlgTS::BuildMenuBar(const skin::__packet& menu) {
  // Only its own bar is dropped, and menu_bar_ is cleared first so it never points at the freed
  // bar.
  if (own_menu_bar_ != nullptr) {
    menu_bar_ = nullptr;
    own_menu_bar_.reset();
  }
  IToolkitHost* host = GetEngine();
  // No bar is built when the record is not a menu bar or there is no host or menu tracker.
  if (menu.GetType() != skin::kMenuBarType || host == nullptr || host->GetMenuTracker() == nullptr) return;
  // There is no native menu bar to fall back on: without the skinned frame
  // the band sits at the client area's top. Choices come back as commands
  // of this dialog, sent through the loop when there is one.
  MenuOwner owner;
  owner.loop = NotifyLoop();
  owner.window = EnsureHandle();
  owner.command = [this](std::int32_t id) { OnCommand(id); };
  own_menu_bar_ = std::make_unique<CMenuBarTS>(std::make_unique<CMenuTS>(*host, std::move(owner), menu),
                                               *host->GetMenuTracker());
  menu_bar_ = own_menu_bar_.get();
}

void CBaseDlgTS::ReadDecorations(const skin::__packet& list) {
  decorations_.clear();
  // Only a list record is read; anything else leaves no decorations.
  if (list.GetType() != skin::kListType) return;
  for (const skin::__packet& item : list.RecordItems()) {
    // Only pictures and texts become decorations; other items, and those the factory cannot make,
    // are skipped.
    if (item.GetType() != skin::kPictureType && item.GetType() != skin::kTextType) continue;
    std::unique_ptr<CObjectTS> object = DefaultFactory(*this, item);
    if (object == nullptr) continue;
    object->SetVisible(true);
    decorations_.push_back(std::move(object));
  }
}

platform::Rect CBaseDlgTS::GetClientRect() const {
  platform::Rect client = ContainerRect();
  if (HasSkinnedFrame()) {
    // Under the skinned frame the client area comes from the frame geometry; otherwise only the
    // band is cut off the top, never past the bottom.
    client = FrameGeometry().client;
  } else {
    client.top = std::min(client.bottom, client.top + BandHeight());
  }
  // The reserved bottom strip is cut off as well, never leaving a negative height.
  client.bottom = std::max(client.top, client.bottom - ReservedBottom());
  return client;
}

void CBaseDlgTS::PaintDecorations(platform::Surface& dc) {
  if (decorations_.empty()) return;
  IToolkitHost* host = GetEngine();
  const bool active = DrawnActive();
  const bool composition = host != nullptr && host->GetWindowSystem().IsCompositionEnabled();
  // Decorations span the whole window under the skinned frame, and only the client area otherwise.
  const platform::Rect area = HasSkinnedFrame() ? ContainerRect() : GetClientRect();
  for (const std::unique_ptr<CObjectTS>& d : decorations_) {
    d->Place(area);
    if (auto* picture = dynamic_cast<CPictureTS*>(d.get())) {
      // While composition is on, pictures whose reference or colour group contains aero_depend are
      // skipped; the '#' joins the two strings so either can carry the marker.
      if (composition && (picture->GetReference() + L"#" + picture->GetColourGroup()).find(L"#aero_depend") !=
                             std::wstring::npos) {
        continue;
      }
      const std::wstring group = picture->GetColourGroup();
      if (!active && group != L"pattern") {
        // Inactive pictures borrow the inactive group for one draw: "blue" becomes "blue#inactive"
        // and no group becomes "inactive". The "pattern" group is never recoloured.
        picture->SetColourGroup(group.empty() ? std::wstring(kInactiveGroup) : group + L"#" + kInactiveGroup);
      }
      picture->ReloadImage();
      picture->Draw(dc, 0, 0);
      // The old group is put back and the image reloaded, so the next active paint draws it as
      // before.
      if (picture->GetColourGroup() != group) {
        picture->SetColourGroup(group);
        picture->ReloadImage();
      }
    } else if (auto* text = dynamic_cast<CTextTS*>(d.get()); text != nullptr && !active && host != nullptr) {
      const std::uint32_t background = text->GetBackground();
      std::uint32_t recoloured = background;
      // The background is recoloured through the inactive group for this draw only and restored
      // afterwards.
      host->GetImageEngine().ApplyColourGroup(kInactiveGroup, recoloured);
      // Keep the alpha byte: it says whether there is a background at all.
      text->SetBackground((background & 0xFF000000u) | (recoloured & 0x00FFFFFFu));
      text->Draw(dc, 0, 0);
      text->SetBackground(background);
    } else {
      d->Draw(dc, 0, 0);
    }
  }
}

void CBaseDlgTS::EraseBackground(platform::Surface& dc, const platform::Rect& rect) {
  const bool skinned = HasSkinnedFrame();
  const SkinnedFrame::Geometry g = FrameGeometry();
  details::FrameLook look;
  look.active = DrawnActive();
  look.maximised = IsMaximised();
  look.hovered = frame_.Hovered();
  look.pressed = frame_.Pressed();
  look.ground = platform::ColourRefToArgb(platform::GetSystemColour(platform::SystemColour::kButtonFace));
  // The transparent ground needs an owner to copy from, and it is filled first so any uncovered
  // parts still get the face colour.
  if ((GetFlags() & kFlagTransparent) != 0 && owner_ != nullptr) {
    dc.FillRect(rect, look.ground);
    DrawParentBackground(dc);
  } else if (skinned) {
    details::PaintFrameGround(dc, g, look);
  } else {
    dc.FillRect(rect, look.ground);
  }
  PaintDecorations(dc);
  if (skinned) {
    IToolkitHost* host = GetEngine();
    const platform::IFont* font = nullptr;
    look.caption_text = platform::GetSystemColour(platform::SystemColour::kWindowText);
    if (host != nullptr) {
      // The caption font and its colour come from the skin's shared font piece; without one, the
      // font is 9-point bold Tahoma and the colour is the window text colour.
      const std::optional<skin::FontRecord> f =
          skin::ReadFontPiece(host->GetSkinStorage().GetSharedPiece(L"font_caption_global"));
      font = f ? &host->GetTextService().GetFont(f->face, f->size, f->style)
               : &host->GetTextService().GetFont(L"Tahoma", 9, platform::kFontBold);
      if (f) look.caption_text = static_cast<std::uint32_t>(f->color);
    }
    details::PaintFrameChrome(dc, g, look, host != nullptr ? &host->GetTextService() : nullptr, font,
                              window_ != nullptr ? window_->Title() : std::wstring());
  }
  const int band = BandHeight();
  if (menu_bar_ != nullptr && band > 0) {
    // Without the skinned frame, the band is the top strip of the given rectangle.
    const platform::Rect r = skinned ? g.band : platform::Rect{rect.left, rect.top, rect.right, rect.top + band};
    menu_bar_->PaintBar(dc, r, look.active);
  }
}

void CBaseDlgTS::PaintFrameArea(const platform::Rect& area) {
  if (window_ == nullptr || area.IsEmpty()) return;
  // The clip limits the full-window erase to the frame area, so only that part of the back buffer
  // changes before it is invalidated.
  platform::Surface& back = GetBackDC();
  back.ResetClipBox();
  back.SetClipBox(area);
  EraseBackground(back, ContainerRect());
  back.ResetClipBox();
  window_->Invalidate(area);
}

void CBaseDlgTS::RefreshLook() {
  // Transparent child windows copied the old look out of this buffer; they
  // are laid out again after it.
  std::vector<CContainerBaseTS*> stack{this};
  while (!stack.empty()) {
    CContainerBaseTS* c = stack.back();
    stack.pop_back();
    for (std::size_t i = 0; i < c->GetChildCount(); ++i) {
      if (auto* inner = dynamic_cast<CContainerBaseTS*>(c->GetChildAt(i))) {
        if (inner->OwnWindow() != nullptr) {
          inner->SetNeedsLayout(true);
        } else {
          stack.push_back(inner);
        }
      }
    }
  }
  // The layout runs after the marks are set, so the child windows copy the new look.
  Relayout();
}

void CBaseDlgTS::ForceLook(std::optional<bool> active) {
  // A value pins the drawn look, and nullopt returns to following activation.
  forced_active_ = active;
  RefreshLook();
}

void CBaseDlgTS::OnActivationChange(bool active) {
  if (active_ == active) return;
  active_ = active;
  // Repeated reports are ignored. While a look is forced, activation is recorded but nothing is
  // redrawn.
  if (!forced_active_) RefreshLook();
}

void CBaseDlgTS::OnResize(platform::Size size) {
  if (HasSkinnedFrame() && window_ != nullptr) {
    // A maximised window gets square corners.
    window_->SetCornerRadius(IsMaximised() ? 0 : SkinnedFrame::kCornerRadius);
  }
  CDialogTS::OnResize(size);
}

const platform::Surface* CBaseDlgTS::OnPaint(const platform::Rect& dirty) {
  // The band repaints itself on hover; its pixels live only here.
  const int band = BandHeight();
  if (menu_bar_ != nullptr && band > 0) {
    // The band is painted into the back buffer only where it meets the dirty rectangle, before the
    // base paint hands the buffer out.
    const platform::Rect r = HasSkinnedFrame() ? FrameGeometry().band : platform::Rect{0, 0, ContainerRect().right, band};
    if (!r.Intersect(dirty).IsEmpty()) {
      platform::Surface& back = GetBackDC();
      back.SetClipBox(r);
      menu_bar_->PaintBar(back, r, DrawnActive());
      back.ResetClipBox();
    }
  }
  return CDialogTS::OnPaint(dirty);
}

void CBaseDlgTS::Centre() {
  if (window_ == nullptr) return;
  IToolkitHost* host = GetEngine();
  const platform::Rect g = window_->Geometry();
  const platform::Rect m = window_->FrameMargins();
  // The outer size adds the window's frame margins to its geometry.
  const int w = g.Width() + m.left + m.right;
  const int h = g.Height() + m.top + m.bottom;
  const platform::Rect work =
      host != nullptr ? host->GetWindowSystem().WorkArea(window_.get()) : platform::Rect{0, 0, w, h};
  platform::Rect target = work;
  // A visible, not minimised owner centres the dialog on the owner's outer rectangle; otherwise it
  // centres on the work area.
  if (owner_ != nullptr && owner_->IsVisible() && owner_->State() != platform::WindowState::kMinimized) {
    const platform::Rect og = owner_->Geometry();
    const platform::Rect om = owner_->FrameMargins();
    target = platform::Rect{og.left - om.left, og.top - om.top, og.right + om.right, og.bottom + om.bottom};
  }
  int x = target.left + (target.Width() - w) / 2;
  int y = target.top + (target.Height() - h) / 2;
  // Never out of the work area, where the frame could not be reached.
  x = std::max(work.left, std::min(x, work.right - w));
  y = std::max(work.top, std::min(y, work.bottom - h));
  // The frame margins are added back to turn the outer corner into the window's geometry.
  window_->SetGeometry(platform::Rect::FromSize(x + m.left, y + m.top, g.Width(), g.Height()));
}

void CBaseDlgTS::Close() {
  // The dialog is only hidden, not destroyed, and only when OnCloseRequest agrees.
  if (OnCloseRequest()) SetVisible(false);
}

void CBaseDlgTS::OpenWindowMenu(platform::Point screen) {
  if (window_ != nullptr) window_->ShowWindowMenu(screen);
}

void CTransparentDlgTS::Load(const skin::__packet& record, WithPlacement placement) {
  CBaseDlgTS::Load(record, placement);
  // The transparent flag is added after the base Load, whose ModifyFlags(~0, flags) calls would
  // otherwise clear it, and the layout runs again with it set.
  ModifyFlags(0, kFlagTransparent);
  Relayout();
}

void CTransparentDlgTS::DrawParentBackground(platform::Surface& dc) const {
  platform::IPlatformWindow* owner = Owner();
  if (owner == nullptr || window_ == nullptr) return;
  // The owner's picture is cut to the part under this window, found as this window's offset from
  // the owner's origin in screen coordinates.
  const platform::Surface picture = owner->Grab();
  const platform::Point mine = window_->MapToGlobal(platform::Point{});
  const platform::Point theirs = owner->MapToGlobal(platform::Point{});
  const platform::Rect g = window_->Geometry();
  details::Blit(dc, 0, 0, picture, platform::Rect::FromSize(mine.x - theirs.x, mine.y - theirs.y, g.Width(), g.Height()));
}

}  // namespace toolkit
