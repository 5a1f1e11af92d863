/*
 * Builds one simple dialog from a skin layout and runs it until it reports. The free helpers
 * rewrite layout packets (button captions, flags, limits) before the dialog loads them. Initialise
 * loads the layout, fills either the generic parts or the about box's own parts, registers with
 * the owner windows for notices and lays the parts out top to bottom. The first showing sends
 * kDisableOwner to the dialogs module. Buttons, Escape and the frame's close all go through
 * CloseWith to Report, which sends kEnableOwner and a single DialogResultEvent, guarded by
 * reported_.
 */
#include "console/dialogs/simple_dlg.h"

#include <algorithm>

#include "console/engine/gui_module.h"
#include "console/engine/product_info.h"
#include "skin/layout/vocabulary.h"
#include "skin/parser/skin_parser.h"
#include "toolkit/host.h"
#include "skin/utf8.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/flags.h"
#include "toolkit/messages.h"
#include "toolkit/picture.h"
#include "toolkit/placement.h"
#include "toolkit/text.h"
#include "toolkit/text_link.h"

namespace console::dialogs {
namespace {

using dialog::kKindAbout;
using dialog::kKindCombo;
using dialog::kKindError;
using dialog::kKindInput;
using dialog::kKindWarning;
using dialog::kKindYesNo;
using dialog::kKindYesNoCancel;

// Vertical rhythm of the stacked parts.
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;
constexpr int kPartGap = 12;
constexpr int kLabelHeight = 18;
constexpr int kFieldHeight = 24;
constexpr int kCheckHeight = 20;
constexpr int kButtonHeight = 26;
// A button is its caption's width plus kButtonPadding, never less than kButtonMinWidth: a caption
// 40 wide gives max(88, 68) = 88, and one 70 wide gives 98.
constexpr int kButtonMinWidth = 88;
constexpr int kButtonGap = 8;
constexpr int kButtonPadding = 28;

// The kinds whose field value Report returns; for them the message text is hidden and the label
// shown instead.
bool IsInputKind(std::int32_t kind) { return kind == kKindInput || kind == kKindCombo; }

// Null is ignored, so callers can pass a FindChild result without checking it.
void PlaceAt(toolkit::CObjectTS* object, int x, int y, int width, int height) {
  if (object == nullptr) return;
  object->SetAlign(toolkit::kAlignLeft | toolkit::kAlignTop);
  object->SetPosition(toolkit::Position{x, y, width, height});
}

bool Shown(const toolkit::CObjectTS* object) { return object != nullptr && object->IsVisible(); }

}  // namespace

void Overwrite(skin::__packet& record, std::int32_t field, const std::function<void(skin::__packet&)>& set) {
  // A packet keeps the first value of a field: copy the others, then set.
  skin::__packet copy(record.GetType());
  for (const auto& [id, value] : record.Fields()) {
    // Every other field is carried over as raw bytes, so nested records come through unchanged;
    // the target field is dropped even when `set` adds nothing back.
    if (id != field) copy.SetBytes(id, value.data);
  }
  set(copy);
  record = copy;
}

// Returns the first child whose name matches, or an empty packet of type 0. Callers then find no
// caption text record in it and leave their defaults.
skin::__packet ChildRecord(const skin::__packet& layout, const std::wstring& name) {
  for (const skin::__packet& child : layout.GetRecord(skin::field::container::kChildren).RecordItems()) {
    if (child.GetText(skin::field::kName) == name) return child;
  }
  return skin::__packet(0);
}

// Packets are values, so an edited child must be written back at each level: first into the
// children list at its item field, then the list into the layout. Returns false, with the layout
// untouched, when no child has the name.
bool EditChildRecord(skin::__packet& layout, const std::wstring& name,
                     const std::function<void(skin::__packet&)>& edit) {
  skin::__packet list = layout.GetRecord(skin::field::container::kChildren);
  std::vector<skin::__packet> items = list.RecordItems();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].GetText(skin::field::kName) != name) continue;
    edit(items[i]);
    // Item fields are numbered from kFirstItem, so the third child (i = 2) is field kFirstItem +
    // 2.
    const std::int32_t item = static_cast<std::int32_t>(i) + skin::kFirstItem;
    Overwrite(list, item, [&](skin::__packet& p) { p.SetRecord(item, items[i]); });
    Overwrite(layout, skin::field::container::kChildren,
              [&](skin::__packet& p) { p.SetRecord(skin::field::container::kChildren, list); });
    return true;
  }
  return false;
}

// With as_key false the text is shown literally (kFlagKeyIsText set); with as_key true it is a key
// that Initialise resolves through engine_.GetText. A caption without a text record is left as it
// is.
void SetCaption(skin::__packet& button, std::int32_t field, const std::wstring& text, bool as_key) {
  skin::__packet caption = button.GetRecord(field);
  skin::TextRecord record;
  if (!caption.GetTextRecord(skin::field::text::kRecord, record)) return;
  record.key = text;
  if (as_key) {
    record.flags &= ~toolkit::CTextTS::kFlagKeyIsText;
  } else {
    record.flags |= toolkit::CTextTS::kFlagKeyIsText;
  }
  Overwrite(caption, skin::field::text::kRecord,
            [&](skin::__packet& p) { p.SetTextRecord(skin::field::text::kRecord, record); });
  // The flags go both into the text record and the caption's own kFlags field; the writes run from
  // the inside out, ending with the caption in the button.
  Overwrite(caption, skin::field::kFlags, [&](skin::__packet& p) { p.SetNumber(skin::field::kFlags, record.flags); });
  Overwrite(button, field, [&](skin::__packet& p) { p.SetRecord(field, caption); });
}

// Maps a command to the reported button. Button 2 on a warning gives kButtonCancel, but on a
// yes/no question it gives kButton2. Escape on a yes/no/cancel question gives kButtonCancel.
std::int32_t ButtonResult(std::int32_t kind, std::int32_t command) {
  switch (command) {
    case toolkit::kCommandOk:
    case kCommandButton1:
      return dialog::kButton1;
    case kCommandButton2:
      return kind == kKindYesNo || kind == kKindYesNoCancel ? dialog::kButton2 : dialog::kButtonCancel;
    case kCommandButton3:
      return dialog::kButtonCancel;
    default:
      // Escape and the close button: a yes/no question has no cancel, so
      // closing it says no.
      return kind == kKindYesNo ? dialog::kButton2 : dialog::kButtonCancel;
  }
}

// The about box ignores the style. The inside style reuses the transparent layout, and errors get
// their own layout only in the transparent style; everything else uses the plain layout.
std::wstring LayoutName(std::int32_t style, std::int32_t kind) {
  if (kind == kKindAbout) return L"simple_dlg_about";
  if (style == dialog::kStyleTransparent) return kind == kKindError ? L"simple_dlg_transp_err" : L"simple_dlg_transp";
  if (style == dialog::kStyleInside) return L"simple_dlg_transp";
  return L"simple_dlg";
}

// The parent is the owner's top-level window when known, otherwise the owner's own window, which
// is null when there is no owner.
CSimpleDlgBase::CSimpleDlgBase(IEngineEx& engine, toolkit::IToolkitHost& host, const DialogRequestEvent& request,
                               const OwnerWindows& owner)
    : CTransparentDlgTS(host, owner.RootWindow() != nullptr ? owner.RootWindow() : owner.Window()),
      engine_(engine),
      request_(request),
      owner_(owner) {}

CSimpleDlgBase::~CSimpleDlgBase() {
  // A dialog destroyed without reporting still takes itself off the owners' notify lists.
  if (!reported_) Follow(false);
}

// True with no owner dialog or no message loop; otherwise true only while both the owner's window
// and its top-level window still exist. Report and the hiding code use it to avoid touching
// controls when the owners are gone.
bool CSimpleDlgBase::HasWindows() const {
  if (owner_.owner_dialog == nullptr) return true;
  platform::MessageLoop* loop = NotifyLoop();
  return loop == nullptr || (loop->IsWindow(owner_.owner) && loop->IsWindow(owner_.root));
}

int CSimpleDlgBase::Margin() const { return request_.style == dialog::kStyleTransparent ? 24 : 16; }

void CSimpleDlgBase::Initialise(const skin::__packet& layout) {
  for (std::size_t i = 0; i < captions_.size(); ++i) {
    skin::TextRecord caption;
    const skin::__packet button = ChildRecord(layout, L"but" + std::to_wstring(i + 1) + L"_sd");
    if (button.GetRecord(skin::field::button::kCaption).GetTextRecord(skin::field::text::kRecord, caption)) {
      // Captions are cached as the text the user sees, for LayOut to measure the button widths.
      captions_[i] = (caption.flags & toolkit::CTextTS::kFlagKeyIsText) != 0 ? caption.key : engine_.GetText(caption.key);
    }
  }
  Load(layout, toolkit::WithPlacement::kNo);
  width_ = std::max(layout.GetSize(skin::field::dialog::kSize).width, 200);
  if (request_.style == dialog::kStyleInside && request_.position[2] > 0) {
    // The request's width is the whole window's.
    const platform::Rect frame = FrameMargins();
    // For example, a request 400 wide with frame margins of 8 left and 8 right leaves 384 for the
    // content; the content is never narrower than 120.
    width_ = std::max(120, request_.position[2] - frame.left - frame.right);
  }
  if (!request_.title.empty() && GetWindow() != nullptr) GetWindow()->SetTitle(request_.title);
  if (IsAbout()) {
    InitialiseOwnParts();
  } else {
    FillGeneric();
  }
  // The frame's close button does what "close_sd" would; Tab never stops there.
  if (auto* close = dynamic_cast<toolkit::CButtonTS*>(FindChild(L"close_sd"))) close->SetTabStop(false);
  // Asks for show and repaint notices, and for the inside style also move and size notices; Report
  // undoes this.
  Follow(true);
  LayOut();
}

void CSimpleDlgBase::FillGeneric() {
  const std::int32_t kind = request_.kind;
  const bool input = IsInputKind(kind);

  if (auto* text = dynamic_cast<toolkit::CTextTS*>(FindChild(L"multiline_text_sd"))) {
    std::wstring label = request_.text;
    if (!request_.link_text.empty()) {
      // The link's caption replaces what the message put between its markers.
      const auto parsed = toolkit::CTextWithLinkTS::Parse(label);
      // If Parse gives plain "See here now", link_start 4 and link "here", and link_text is
      // "details", the label becomes "See <a>details</a> now".
      if (parsed.has_link) label = parsed.plain.substr(0, parsed.link_start) + L"<a>" + request_.link_text + L"</a>" +
                                   parsed.plain.substr(parsed.link_start + parsed.link.size());
    }
    if (auto* linked = dynamic_cast<toolkit::CTextWithLinkTS*>(text)) {
      linked->SetLabel(label);
    } else {
      text->SetLabel(label);
    }
    text->SetVisible(!input);
    // Input kinds hide the link button; other kinds keep whatever visibility the layout gave it.
    if (auto* link = FindChild(L"multiline_text_sd_button")) link->SetVisible(!input && link->IsVisible());
  }
  if (auto* label = dynamic_cast<toolkit::CTextTS*>(FindChild(L"combo_edit_text_sd"))) {
    label->SetLabel(request_.label);
    label->SetVisible(input);
  }
  if (auto* picture = dynamic_cast<toolkit::CPictureTS*>(FindChild(L"picture_icon"))) {
    std::wstring reference = request_.image;
    if (reference.empty()) {
      // Without an image in the request, warnings, errors and questions get the skin's icon, and
      // any other kind shows no picture.
      const wchar_t* name = kind == kKindWarning   ? L"warning_icon"
                            : kind == kKindError   ? L"error_icon"
                            : kind == kKindYesNo || kind == kKindYesNoCancel ? L"question_icon"
                                                   : nullptr;
      if (name != nullptr) reference = engine_.GetSkin().GetPicture(name);
    }
    if (!reference.empty()) picture->SetReference(reference);
    picture->SetVisible(!reference.empty());
  }
  // Warnings and errors have one button; the third button appears only in the yes/no/cancel
  // question.
  if (auto* b2 = FindChild(L"but2_sd")) b2->SetVisible(kind != kKindWarning && kind != kKindError);
  if (auto* b3 = FindChild(L"but3_sd")) b3->SetVisible(kind == kKindYesNoCancel);

  // Focus goes to the first button by default, or to the edit or combo for input kinds.
  // request_.focus overrides this only when it names a visible, enabled control that has a window.
  toolkit::CObjectTS* focus = FindChild(L"but1_sd");
  auto* edit = dynamic_cast<toolkit::CEditTS*>(FindChild(L"edit_sd"));
  if (edit != nullptr) {
    edit->SetVisible(kind == kKindInput);
    if (kind == kKindInput) {
      edit->SetEditText(request_.input_text);
      if (auto* hinted = dynamic_cast<toolkit::CEdit2TS*>(edit)) hinted->SetHint(request_.cue_text);
      focus = edit;
    }
  }
  if (auto* combo = dynamic_cast<toolkit::CComboBoxTS*>(FindChild(L"combo_sd"))) {
    combo->SetVisible(kind == kKindCombo);
    if (kind == kKindCombo) {
      std::wstring text = request_.input_text;
      // The initial value is cut to the limit: with limit 5, "abcdefgh" becomes "abcde". Report
      // cuts the returned value the same way.
      if (request_.input_limit > 0 && text.size() > static_cast<std::size_t>(request_.input_limit)) {
        text.resize(static_cast<std::size_t>(request_.input_limit));
      }
      combo->SetValue(text, 0);
      focus = combo;
    }
  }
  if (auto* check = dynamic_cast<toolkit::CButtonTS*>(FindChild(L"checkbox_sd"))) {
    check->SetChecked(request_.checked);
    check->SetVisible(request_.check_box);
  }
  if (!request_.focus.empty()) {
    toolkit::CObjectTS* wanted = FindChild(request_.focus);
    if (wanted != nullptr && wanted->IsVisible() && wanted->IsEnabled() && wanted->GetWindow() != nullptr &&
        dynamic_cast<toolkit::IDialogControl*>(wanted) != nullptr) {
      focus = wanted;
    }
  }
  if (focus != nullptr && focus->GetWindow() != nullptr) focus->GetWindow()->SetFocus();
}

// Stacks icon and text, then label, field and check box, and finally the button row. The last y
// becomes height_, and the window's size is the content plus the frame margins.
void CSimpleDlgBase::LayOut() {
  toolkit::IToolkitHost* host = GetEngine();
  platform::IPlatformWindow* window = GetWindow();
  if (host == nullptr || window == nullptr) return;
  const int m = Margin();
  const int inner = width_ - 2 * m;
  int y = m;

  if (!IsAbout()) {
    toolkit::CObjectTS* icon = FindChild(L"picture_icon");
    auto* text = dynamic_cast<toolkit::CTextTS*>(FindChild(L"multiline_text_sd"));
    const bool has_icon = Shown(icon);
    const int text_x = has_icon ? m + kIconSize + kIconGap : m;
    if (has_icon) PlaceAt(icon, m, y, kIconSize, kIconSize);
    int block = has_icon ? kIconSize : 0;
    if (Shown(text)) {
      const skin::TextRecord& r = text->Record();
      const platform::IFont& font = host->GetTextService().GetFont(r.face, r.size, r.font_flags);
      const std::wstring plain = toolkit::CTextWithLinkTS::Parse(text->GetLabel()).plain;
      const int width = width_ - text_x - m;
      // The text is at least one font line high and is measured without its link markers.
      const int height = std::max(font.Height(), host->GetTextService().MeasureWrapped(font, plain, width).height);
      // A short message sits level with the middle of the icon.
      const int top = has_icon && height < kIconSize ? y + (kIconSize - height) / 2 : y;
      PlaceAt(text, text_x, top, width, height + 2);
      // The block is as tall as the taller of the icon and the text; with neither shown, no gap is
      // added.
      block = std::max(block, top - y + height + 2);
    }
    if (block > 0) y += block + kPartGap;

    toolkit::CObjectTS* label = FindChild(L"combo_edit_text_sd");
    if (Shown(label)) {
      PlaceAt(label, m, y, inner, kLabelHeight);
      y += kLabelHeight + 4;
    }
    for (const wchar_t* name : {L"edit_sd", L"combo_sd"}) {
      toolkit::CObjectTS* field = FindChild(name);
      if (!Shown(field)) continue;
      PlaceAt(field, m, y, inner, kFieldHeight);
      y += kFieldHeight + kPartGap;
    }
    toolkit::CObjectTS* check = FindChild(L"checkbox_sd");
    if (Shown(check)) {
      // The check box starts in the text's column, to the right of the icon.
      PlaceAt(check, text_x, y, width_ - text_x - m, kCheckHeight);
      y += kCheckHeight + kPartGap;
    }
    y += 4;
  } else {
    // The about box keeps the layout's places; its buttons go below them.
    y = 0;
    // y ends at the bottom of the lowest visible child that is not a button.
    for (std::size_t i = 0; i < GetChildCount(); ++i) {
      const toolkit::CObjectTS* child = GetChildAt(i);
      if (!child->IsVisible() || child->GetName().starts_with(L"but")) continue;
      const toolkit::Position p = child->GetPosition();
      y = std::max(y, p.y + p.height);
    }
    y += kPartGap + 8;
  }

  // The buttons, right-aligned in request order.
  std::vector<toolkit::CObjectTS*> buttons;
  int row = 0;
  for (const wchar_t* name : {L"but1_sd", L"but2_sd", L"but3_sd"}) {
    toolkit::CObjectTS* button = FindChild(name);
    if (!Shown(button)) continue;
    buttons.push_back(button);
  }
  std::vector<int> widths;
  // Buttons are measured in a fixed font, whatever the skin sets.
  const platform::IFont& button_font = host->GetTextService().GetFont(L"Tahoma", 9, 0);
  for (toolkit::CObjectTS* button : buttons) {
    // The index comes from the name's fourth character: "but2_sd" gives '2' - '1' = 1.
    const std::size_t index = static_cast<std::size_t>(button->GetName()[3] - L'1');
    const int caption = host->GetTextService().Measure(button_font, captions_[index]).width;
    widths.push_back(std::max(kButtonMinWidth, caption + kButtonPadding));
    row += widths.back();
  }
  row += kButtonGap * static_cast<int>(buttons.empty() ? 0 : buttons.size() - 1);
  // Two buttons 88 and 98 wide with a gap of 8 make a row of 194; with width_ 300 and margin 16
  // the row starts at x = 90.
  int x = width_ - m - row;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    PlaceAt(buttons[i], x, y, widths[i], kButtonHeight);
    x += widths[i] + kButtonGap;
  }
  y += kButtonHeight + m;
  height_ = y;

  const platform::Rect frame = FrameMargins();
  const int w = width_ + frame.left + frame.right;
  const int h = height_ + frame.top + frame.bottom;
  // The inside style is placed in its owner; other styles keep their top-left corner, take the new
  // size and are then centred.
  if (request_.style == dialog::kStyleInside) {
    PlaceInsideOwner();
  } else {
    const platform::Rect g = window->Geometry();
    window->SetGeometry(platform::Rect::FromSize(g.left, g.top, w, h));
    Centre();
  }
  Relayout();
}

void CSimpleDlgBase::PlaceInsideOwner() {
  platform::IPlatformWindow* window = GetWindow();
  platform::IPlatformWindow* owner = owner_.Window();
  if (window == nullptr) return;
  const platform::Rect frame = FrameMargins();
  const int w = width_ + frame.left + frame.right;
  const int h = height_ + frame.top + frame.bottom;
  if (owner == nullptr) {
    const platform::Rect g = window->Geometry();
    window->SetGeometry(platform::Rect::FromSize(g.left, g.top, w, h));
    Centre();
    return;
  }
  // The owner's client area in screen coordinates; the request's rectangle
  // is placed in it as any child is placed in its parent.
  const platform::Point origin = owner->MapToGlobal(platform::Point{});
  const platform::Rect og = owner->Geometry();
  const platform::Rect client = platform::Rect::FromSize(origin.x, origin.y, og.Width(), og.Height());
  const auto& p = request_.position;
  // The width is always the content's; the request's height is used only when the alignment
  // stretches vertically.
  const toolkit::Position position{p[0], p[1], w, (request_.alignment & toolkit::kAlignStretchY) != 0 ? p[3] : h};
  // An alignment of 0 means left and top.
  const std::int32_t align = request_.alignment != 0 ? request_.alignment : toolkit::kAlignLeft | toolkit::kAlignTop;
  const platform::Rect placed = toolkit::PlaceRect(align, position, client);
  window->SetGeometry(placed);
}

// The top-level window always sends show notices. Non-opaque styles also ask the owner for
// repaints, and the inside style gets size notices from the owner and move notices from the
// top-level window. Nothing happens without a message loop or a window handle, and dead or zero
// targets are skipped.
void CSimpleDlgBase::Follow(bool follow) {
  platform::MessageLoop* loop = NotifyLoop();
  if (loop == nullptr || Handle() == 0) return;
  const platform::MessageId id = follow ? toolkit::kMsgGuiNotifyRegister : toolkit::kMsgGuiNotifyUnregister;
  const auto tell = [&](platform::WindowHandle target, toolkit::GuiNotifyMode mode) {
    if (target == 0 || !loop->IsWindow(target)) return;
    loop->SendMessage(target, id, Handle(), static_cast<std::intptr_t>(mode));
  };
  tell(owner_.root, toolkit::GuiNotifyMode::kShow);
  if (request_.style != dialog::kStyleOpaque) tell(owner_.owner, toolkit::GuiNotifyMode::kRepaint);
  if (request_.style == dialog::kStyleInside) {
    tell(owner_.owner, toolkit::GuiNotifyMode::kSize);
    tell(owner_.root, toolkit::GuiNotifyMode::kMove);
  }
}

std::intptr_t CSimpleDlgBase::OnMessage(const platform::Message& message) {
  if (message.id == toolkit::kMsgGuiNotify) {
    switch (static_cast<toolkit::GuiNotifyMode>(message.wparam)) {
      case toolkit::GuiNotifyMode::kRepaint:
        if (GetWindow() != nullptr) GetWindow()->InvalidateAll();
        break;
      case toolkit::GuiNotifyMode::kMove:
      case toolkit::GuiNotifyMode::kSize:
        // Style 2 sits inside the owner, so it moves and resizes with it.
        if (request_.style == dialog::kStyleInside) PlaceInsideOwner();
        if (GetWindow() != nullptr) GetWindow()->InvalidateAll();
        break;
      case toolkit::GuiNotifyMode::kShow:
        // A nonzero lparam shows the dialog and zero hides it; after reporting, the dialog stays
        // hidden.
        if (!reported_) SetVisible(message.lparam != 0);
        break;
    }
    return 0;
  }
  if (message.id == kMsgDestroyDialog) {
    // Hidden only while the owner windows still exist.
    if (HasWindows()) SetVisible(false);
    return 0;
  }
  return CTransparentDlgTS::OnMessage(message);
}

bool CSimpleDlgBase::OnCloseRequest() {
  // The frame's close turns into kCommandClose, which ButtonResult treats like Escape. Returning
  // false keeps the window until Report hides it.
  PostCommand(kCommandClose);
  return false;
}

void CSimpleDlgBase::OnVisibilityChange(bool visible) {
  CTransparentDlgTS::OnVisibilityChange(visible);
  // Only the first showing counts, and the inside style never disables its owner. owner_disabled_
  // makes Report send exactly one matching enable, which keeps the module's per-window count
  // balanced.
  if (!visible || shown_once_ || reported_) return;
  shown_once_ = true;
  if (request_.style == dialog::kStyleInside) return;
  owner_disabled_ = true;
  OwnerEvent disable(events::kDisableOwner, request_.owner);
  engine_.Send(&disable, kModuleDialogs);
}

void CSimpleDlgBase::OnCommand(std::int32_t id) {
  // A link click tells all modules and leaves the dialog open. The subclass sees each command
  // before the closing ones, and any id not handled here is ignored.
  if (reported_) return;
  if (id == kCommandLink) {
    LinkActivatedEvent link;
    link.kind = request_.kind;
    link.dialog_id = request_.id;
    link.tag = request_.tag;
    link.extra = request_.extra;
    engine_.Send(&link, kAllModules);
    return;
  }
  if (OnOwnCommand(id)) return;
  if (id == toolkit::kCommandOk || id == toolkit::kCommandCancel || id == kCommandButton1 || id == kCommandButton2 ||
      id == kCommandButton3 || id == kCommandClose) {
    CloseWith(id);
  }
}

void CSimpleDlgBase::CloseWith(std::int32_t command) { Report(ButtonResult(request_.kind, command)); }

// A replaced dialog reports cancel whatever its kind, even a yes/no question.
void CSimpleDlgBase::CloseReplaced() { Report(dialog::kButtonCancel); }

void CSimpleDlgBase::Report(std::int32_t button) {
  if (reported_) return;
  // Set before the result goes out, so that when the module's Finish gets the result it sees a
  // reported dialog and retires it, instead of asking it to close again.
  reported_ = true;
  DialogResultEvent result;
  result.kind = request_.kind;
  result.id = request_.id;
  result.owner = request_.owner;
  result.tag = request_.tag;
  result.extra = request_.extra;
  result.button = button;
  const bool windows = HasWindows();
  // With the owners gone, the input stays empty and the check box reports unchecked.
  if (!windows) {
    // Nothing left to read.
  } else if (request_.kind == kKindInput) {
    if (auto* edit = dynamic_cast<toolkit::CEditTS*>(FindChild(L"edit_sd"))) result.input = edit->GetEditText();
  } else if (request_.kind == kKindCombo) {
    if (auto* combo = dynamic_cast<toolkit::CComboBoxTS*>(FindChild(L"combo_sd"))) result.input = combo->GetValue();
  }
  if (request_.input_limit > 0 && result.input.size() > static_cast<std::size_t>(request_.input_limit)) {
    result.input.resize(static_cast<std::size_t>(request_.input_limit));
  }
  if (auto* check = dynamic_cast<toolkit::CButtonTS*>(FindChild(L"checkbox_sd")); check != nullptr && request_.check_box) {
    result.has_check_box = true;
    result.checked = windows && check->IsChecked();
  }
  // The dialog leaves the notify lists and re-enables its owner before focus goes back and before
  // the result is sent.
  Follow(false);
  if (owner_disabled_) {
    owner_disabled_ = false;
    OwnerEvent enable(events::kEnableOwner, request_.owner);
    engine_.Send(&enable, kModuleDialogs);
  }
  platform::MessageLoop* loop = NotifyLoop();
  if (request_.focus_back != 0 && loop != nullptr && loop->IsWindow(request_.focus_back)) {
    if (auto* target = reinterpret_cast<toolkit::CDialogTS*>(
            loop->SendMessage(request_.focus_back, toolkit::kMsgQueryDialog));
        target != nullptr && target->GetWindow() != nullptr) {
      target->GetWindow()->SetFocus();
    }
  }
  if (windows) SetVisible(false);
  // Sent last: the module's Finish moves the dialog to its retired list, so this dialog's work
  // must already be done.
  engine_.Send(&result, kAllModules);
}

void CSimpleDlg::InitialiseOwnParts() {
  std::wstring product;
  std::wstring copyright;
  engine_.GetProductInfo(product, copyright);
  int major = 0;
  int minor = 0;
  int build = 0;
  int revision = 0;
  engine_.GetVersion(major, minor, build, revision);
  if (auto* version = dynamic_cast<toolkit::CTextTS*>(FindChild(L"version_text_sd"))) {
    // With product "P", version 2.1 and build 345, the label reads "P, Version 2.1 (build 345)".
    version->SetLabel(product + L", Version " + std::to_wstring(major) + L"." + std::to_wstring(minor) + L" (build " +
                      std::to_wstring(build) + L")");
  }
  if (auto* name = dynamic_cast<toolkit::CTextTS*>(FindChild(L"product_text_sd"))) name->SetLabel(product);
  if (auto* text = dynamic_cast<toolkit::CTextTS*>(FindChild(L"copyright_text_sd"))) text->SetLabel(copyright);
  if (auto* ok = FindChild(L"but1_sd"); ok != nullptr && ok->GetWindow() != nullptr) ok->GetWindow()->SetFocus();
}

// Returning true stops OnCommand. Four commands open engine pages. Two more ids are taken with no
// action, so they neither close the dialog nor fall through to the base handling.
bool CSimpleDlg::OnOwnCommand(std::int32_t id) {
  switch (id) {
    case kCommandBlog:
      engine_.OpenUrl(skin::Utf8ToWide(engine::kBlogPage));
      return true;
    case kCommandHelp:
      engine_.OpenUrl(skin::Utf8ToWide(engine::kHelpPage));
      return true;
    case kCommandHome:
      engine_.OpenUrl(skin::Utf8ToWide(engine::kHomePage));
      return true;
    case kCommandRegister:
      engine_.OpenUrl(skin::Utf8ToWide(engine::kRegistrationPage));
      return true;
    case 1251:
    case 1255:
      return true;
    default:
      return false;
  }
}

}  // namespace console::dialogs
