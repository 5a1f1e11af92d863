/*
 * Runs the room settings dialog. It is built from the "settings_dlg" skin layout and shows one
 * page of settings::kPages at a time: four room pages (general, access, MOTD, operator list), then
 * the profile pages and the email/password change page. Each page is read from the room by
 * RoomOperationEvents sent through engine_, and changes go back the same way. loaded_, profile_,
 * operators_pending_ and keep_running_loaded_ remember what was last read, so RefreshApply can
 * enable Apply only when something differs. An apply either finishes at once (nothing_to_apply),
 * or returns 0 and waits behind the loading pane for a record in OnNetRecord, or fails with an
 * error. pending_ holds what should follow a successful apply, and DoPending carries it out.
 */
#include "console/settings/settings_dlg.h"

#include <algorithm>
#include <cwchar>

#include "console/controls/factories.h"
#include "console/core/room_operation.h"
#include "console/engine/gui_module.h"
#include "console/settings/settings_rules.h"
#include "control/result_codes.h"
#include "skin/layout/skin_storage.h"
#include "skin/layout/vocabulary.h"
#include "skin/utf8.h"
#include "toolkit/balloon.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/edit.h"
#include "toolkit/field_frame.h"
#include "toolkit/host.h"
#include "toolkit/image_set.h"
#include "toolkit/messages.h"
#include "toolkit/text.h"
#include "toolkit/value.h"

using namespace Messages::FromNet;

namespace {

// Private messages of the room window.
constexpr platform::MessageId kMsgGetKeepRunning = 3029;
// Private messages sent to the room window owner_: the get message answers nonzero when the room
// keeps running, and the set message passes 1 or 0.
constexpr platform::MessageId kMsgSetKeepRunning = 3030;

// Control names in the skin layout. Control looks each one up by name at the time of use, so these
// strings must match the layout exactly.
constexpr const wchar_t* kKeepRunning = L"set_room_gen_keep_the_room_running_chek";
constexpr const wchar_t* kAudioMode = L"set_room_gen_audio_mode_combo";
constexpr const wchar_t* kMicLimitLabel = L"set_room_gen_simultaneous_mic_user_limit_static";
constexpr const wchar_t* kMicLimit = L"set_room_gen_simultaneous_mic_user_limit_combo";
constexpr const wchar_t* kRestartNotice = L"set_message_restart_for_parapm_static";
constexpr const wchar_t* kRestartIcon = L"set_message_restart_icon";
constexpr const wchar_t* kRoomPassword = L"set_room_ra_password_edit";
constexpr const wchar_t* kRoomRetype = L"set_room_ra_retype_password_edit";
constexpr const wchar_t* kOwnerPassword = L"set_room_ra_om_password_edit";
constexpr const wchar_t* kOwnerRetype = L"set_room_ra_om_retype_password_edit";
constexpr const wchar_t* kMotd = L"set_room_motd_edit";
constexpr const wchar_t* kComments = L"set_profile_comments_edit";
constexpr const wchar_t* kHomepage = L"set_profile_com_homepage_edit";
constexpr const wchar_t* kLocation = L"set_profile_com_visitors_primary_geographic_lacation_combo";
constexpr const wchar_t* kServerType = L"set_profile_com_server_type_combo";
constexpr const wchar_t* kResolution = L"set_profile_com_video_resolution_combo";
constexpr const wchar_t* kAdminEmail = L"set_profile_com_administrator_e_mail_edit";
constexpr const wchar_t* kServerName = L"set_profile_com_server_name_edit";
constexpr const wchar_t* kCurrentEmail = L"set_profile_chep_current_email_static";
constexpr const wchar_t* kOldPassword = L"set_profile_chep_old_password_edit";
constexpr const wchar_t* kNewPassword = L"set_profile_chep_new_password_edit";
constexpr const wchar_t* kConfirmPassword = L"set_profile_chep_confirm_password_edit";
constexpr const wchar_t* kNewEmail = L"set_profile_chep_new_email_edit";

// Depth-first search in child order. The first match wins, and a container whose own name matches
// is returned before its children are searched. Null children are skipped.
toolkit::CObjectTS* FindNamed(const toolkit::CContainerBaseTS& container, const std::wstring& name) {
  for (std::size_t i = 0; i < container.GetChildCount(); ++i) {
    toolkit::CObjectTS* child = container.GetChildAt(i);
    if (child == nullptr) continue;
    if (child->GetName() == name) return child;
    if (const auto* inner = dynamic_cast<const toolkit::CContainerBaseTS*>(child)) {
      if (toolkit::CObjectTS* found = FindNamed(*inner, name)) return found;
    }
  }
  return nullptr;
}

// Pre-order walk: each container is added before its children, all the way down.
void CollectAll(const toolkit::CContainerBaseTS& container, std::vector<toolkit::CObjectTS*>& out) {
  for (std::size_t i = 0; i < container.GetChildCount(); ++i) {
    toolkit::CObjectTS* child = container.GetChildAt(i);
    if (child == nullptr) continue;
    out.push_back(child);
    if (const auto* inner = dynamic_cast<const toolkit::CContainerBaseTS*>(child)) CollectAll(*inner, out);
  }
}

template <class T>
T* As(toolkit::CObjectTS* object) {
  return dynamic_cast<T*>(object);
}

toolkit::IObjectValueTS* ValueOf(toolkit::CObjectTS* control) { return dynamic_cast<toolkit::IObjectValueTS*>(control); }

// The control's own visibility and enabled state, and those of the panes
// above it up to the window: a control in a hidden pane is not shown.
bool ShownAndEnabled(toolkit::CObjectTS* control) { return control->IsVisible() && control->IsEnabled(); }

// Adapter for ValidateChange, which takes a plain function and a context pointer. The context must
// point to an IEngineEx.
bool EmailValid(std::wstring_view email, const void* context) {
  return static_cast<const IEngineEx*>(context)->IsValidEmail(email);
}

// Text keys for role levels 1 to 4. Any other level gives an empty key.
std::wstring RoleKey(std::int32_t level) {
  switch (level) {
    case 1: return L"role_friend";
    case 2: return L"role_operator";
    case 3: return L"role_operator+";
    case 4: return L"role_owner";
    default: return {};
  }
}

// Combo item for a level: operator 1, operator+ 2, owner 3, and 0 for friend or any other level.
// AddOperator adds one back, so item 0 is sent as level 1 and item 3 as level 4.
int RoleItem(std::int32_t level) {
  switch (level) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    default: return 0;
  }
}

}  // namespace

CSettingsDlg::CSettingsDlg(IEngineEx& engine, toolkit::IToolkitHost& host, platform::IPlatformWindow* owner_window,
                           platform::WindowHandle owner, std::string room_nickname)
    // Not a child of the room window's: at shut-down the room windows go
    // first, and an owned window would go with them while its dialogs and
    // this module still hold it.
    : CBaseDlgTS(host, nullptr),
      engine_(engine),
      owner_window_(owner_window),
      owner_(owner),
      room_(std::move(room_nickname)) {}

// Clearing the loaded values keeps password text from lingering in freed memory.
CSettingsDlg::~CSettingsDlg() {
  // The room's passwords were among the values loaded.
  for (auto& [parameter, value] : loaded_) settings::Wipe(value);
}

// Fails if the layout is missing or not a dialog, if no window is made, or if any cached control
// or page pane is missing. Later methods use the cached pointers without checking them, so Build
// must succeed before anything else is called.
bool CSettingsDlg::Build(const std::wstring& first_page) {
  toolkit::IToolkitHost* host = GetEngine();
  const skin::__packet record = host->GetSkinStorage().GetLayout(L"settings_dlg");
  if (record.GetType() != skin::kDialogType) return false;
  SetFactory(server_controls::SettingsWindowFactory());
  Load(record, toolkit::WithPlacement::kNo);
  if (GetWindow() == nullptr) return false;
  ok_button_ = As<toolkit::CButtonTS>(Control(L"set_ok_button"));
  apply_button_ = As<toolkit::CButtonTS>(Control(L"set_apply_button"));
  keep_running_ = As<toolkit::CButtonTS>(Control(kKeepRunning));
  operator_list_ = As<toolkit::CListViewTS>(Control(L"set_room_ol_list"));
  operator_nickname_ = As<toolkit::CEditTS>(Control(L"set_room_ol_nickname_edit"));
  operator_role_ = As<toolkit::CComboBoxTS>(Control(L"set_room_ol_role_combo"));
  operator_add_ = As<toolkit::CButtonTS>(Control(L"set_room_ol_add_button"));
  operator_remove_ = As<toolkit::CButtonTS>(Control(L"set_room_ol_remove_button"));
  if (ok_button_ == nullptr || apply_button_ == nullptr || keep_running_ == nullptr || operator_list_ == nullptr ||
      operator_nickname_ == nullptr || operator_role_ == nullptr || operator_add_ == nullptr ||
      operator_remove_ == nullptr) {
    return false;
  }
  // ShowLoading and BoundControls find panes by page name, so every page must have a pane.
  for (const wchar_t* page : settings::kPages) {
    if (PagePane(page) == nullptr) return false;
  }
  // Password edits that the layout does not have are simply skipped.
  for (const wchar_t* name : {kRoomPassword, kRoomRetype, kOwnerPassword, kOwnerRetype, kOldPassword, kNewPassword,
                              kConfirmPassword}) {
    if (auto* edit = As<toolkit::CEditTS>(Control(name))) edit->SetFilter(settings::FilterPassword);
  }
  operator_nickname_->SetFilter(settings::FilterNickname);
  if (auto* email = As<toolkit::CEditTS>(Control(kNewEmail))) email->SetFilter(settings::FilterEmail);
  operator_list_->InsertColumn(0, engine_.GetText(L"oplist_title_nickname_text"), 360);
  operator_list_->InsertColumn(1, engine_.GetText(L"oplist_title_role_text"), 200);
  operator_role_->SetSelection(0);

  // The balloon that ShowErrorAt uses is made once here, from a tooltip packet.
  skin::__packet tip(skin::kToolTipType);
  tip.SetNumber(skin::field::tooltip::kIcon, 3);
  tip.SetNumber(skin::field::tooltip::kToolFlags, 0x20);
  balloon_ = std::make_unique<toolkit::CToolTipTS>(*host, tip);

  if (auto* title = As<toolkit::CTextTS>(Control(L"settings_room_title"))) title->SetLabel(skin::Utf8ToWide(room_));
  if (GetWindow() != nullptr) {
    GetWindow()->SetTitle(skin::Utf8ToWide(room_) + L" \u2014 " + engine_.GetText(L"settings_caption"));
  }
  Centre();
  // Centred over the room window, kept inside the work area by Centre's
  // rule when the room window is near an edge.
  if (owner_window_ != nullptr && owner_window_->IsVisible() && GetWindow() != nullptr) {
    const platform::Rect room = owner_window_->Geometry();
    const platform::Rect mine = GetWindow()->Geometry();
    // Example: a room window at left 100 and 800 wide, with a dialog 600 wide, gives x = 100 +
    // (800 − 600) / 2 = 200. Negative results are clamped to 0, so the dialog never starts left of
    // or above the screen origin.
    const int x = room.left + (room.Width() - mine.Width()) / 2;
    const int y = room.top + (room.Height() - mine.Height()) / 2;
    GetWindow()->SetGeometry(platform::Rect::FromSize(std::max(0, x), std::max(0, y), mine.Width(), mine.Height()));
  }
  // The room window pointer is dropped once placement is done. From here on only the owner_ handle
  // is used.
  owner_window_ = nullptr;
  // first_page is used only if PendingForPage recognises it. Any other name opens kPages[0].
  const std::wstring page = settings::PendingForPage(first_page) != settings::kPendingNone ? first_page
                                                                                            : std::wstring(settings::kPages[0]);
  ShowPage(page, true);
  return true;
}

// Searches the whole dialog tree on every call. Names must be unique across all pages, because the
// first match wins.
toolkit::CObjectTS* CSettingsDlg::Control(const std::wstring& name) const { return FindNamed(*this, name); }

toolkit::CObjectTS* CSettingsDlg::PagePane(const std::wstring& page) const { return FindChild(page); }

bool CSettingsDlg::ApplyEnabled() const { return apply_button_ != nullptr && apply_button_->IsEnabled(); }

// Collects every control under the page's pane that has a value interface and that the engine maps
// to a settings parameter. The order follows the control tree.
std::vector<CSettingsDlg::Bound> CSettingsDlg::BoundControls(const std::wstring& page) const {
  std::vector<Bound> bound;
  const auto* pane = dynamic_cast<const toolkit::CContainerBaseTS*>(PagePane(page));
  if (pane == nullptr) return bound;
  std::vector<toolkit::CObjectTS*> all;
  CollectAll(*pane, all);
  for (toolkit::CObjectTS* control : all) {
    std::wstring parameter;
    if (ValueOf(control) != nullptr && engine_.FindBoundParameter(control->GetName(), parameter)) {
      bound.push_back(Bound{control, parameter});
    }
  }
  return bound;
}

// Stamps the room window handle and room name onto the event, sends it to the module, and returns
// the result the handler left in op.result.
std::int32_t CSettingsDlg::Operate(RoomOperationEvent& op, int module) {
  op.window = owner_;
  op.room = room_;
  engine_.Send(&op, module);
  return op.result;
}

// When not loading, only the current page's pane is shown; while loading, the loading pane
// replaces all of them. Apply is turned off on entering loading and is turned back on only by
// RefreshApply. Cancel stays enabled so the owner can leave while waiting.
void CSettingsDlg::ShowLoading(bool loading) {
  loading_ = loading;
  for (const wchar_t* page : settings::kPages) {
    if (toolkit::CObjectTS* pane = PagePane(page)) pane->SetVisible(!loading && page == page_);
  }
  if (toolkit::CObjectTS* pane = FindChild(settings::kLoadingPage)) pane->SetVisible(loading);
  ok_button_->Enable(!loading);
  if (loading) apply_button_->Enable(false);
  if (auto* cancel = Control(L"set_cancel_button")) cancel->Enable(true);
  Refresh();
}

void CSettingsDlg::Refresh() {
  // Inside a page change the picture is made once, at its end.
  if (batch_ > 0) {
    // The Refresh is not lost: ShowPage calls it once the outermost batch ends.
    refresh_pending_ = true;
    return;
  }
  refresh_pending_ = false;
  Relayout();
  Repaint();
}

void CSettingsDlg::SelectTabs() {
  // Every page whose name starts with "profile_" selects the profile main tab; all other pages
  // select the room tab.
  const bool profile = page_.rfind(L"profile_", 0) == 0;
  if (auto* group = As<toolkit::CRadioGroupTS>(Control(L"main_tab_settings"))) {
    group->Select(profile ? L"main_tab_profile_button" : L"main_tab_room_button", false);
  }
  toolkit::CObjectTS* room_tabs = Control(L"room_tab_settings");
  toolkit::CObjectTS* profile_tabs = Control(L"profile_tab_settings");
  if (room_tabs != nullptr) room_tabs->SetVisible(!profile);
  if (profile_tabs != nullptr) profile_tabs->SetVisible(profile);
  // Maps each page to its tab button, which is selected inside whichever tab group is currently
  // shown.
  static const std::pair<const wchar_t*, const wchar_t*> kTabs[] = {
      {L"room_general", L"room_tab_general_button"},
      {L"room_room_access", L"room_tab_room_access_button"},
      {L"room_motd", L"room_tab_motd_button"},
      {L"room_operator_list", L"room_tab_operator_list_button"},
      {L"profile_common", L"profile_tab_common_button"},
      {L"profile_comments", L"profile_tab_comments_button"},
      {L"profile_change_email_password", L"profile_tab_change_email_password_button"}};
  for (const auto& [page, tab] : kTabs) {
    if (page_ != page) continue;
    if (auto* group = As<toolkit::CRadioGroupTS>(profile ? profile_tabs : room_tabs)) group->Select(tab, false);
  }
}

void CSettingsDlg::ShowPage(const std::wstring& page, bool reload) {
  // Raising batch_ turns the Refresh calls made by the steps below into a single Relayout and
  // Repaint at the end. ClearErrors runs first, so a caller that wants error marks on the new page
  // has to set them after ShowPage returns.
  ++batch_;
  page_ = page;
  ClearErrors();
  SelectTabs();
  ShowLoading(false);
  if (reload) LoadPage();
  RefreshApply();
  --batch_;
  if (batch_ == 0 && refresh_pending_) Refresh();
}

void CSettingsDlg::RequestPage(const std::wstring& page) {
  // Asking for the page already shown does nothing, except while loading, when it reloads that
  // page.
  if (page == page_ && !loading_) return;
  // With unapplied changes, the target page waits in pending_ until the question is answered.
  // DoPending then switches to it.
  if (ApplyEnabled()) {
    AskApply(settings::PendingForPage(page));
    // The tabs keep showing this page until the answer.
    SelectTabs();
    return;
  }
  ShowPage(page, true);
}

// The room pages, the operator page kPages[3], the profile pages, and finally the change page,
// each have their own loader.
void CSettingsDlg::LoadPage() {
  if (settings::IsRoomPage(page_)) {
    LoadConfig();
  } else if (page_ == settings::kPages[3]) {
    LoadOperators();
  } else if (settings::IsProfilePage(page_)) {
    LoadProfile();
  } else {
    LoadChangePage();
  }
}

// ---- room pages

void CSettingsDlg::LoadConfig() {
  // A read (write = 0) that names the parameter of every bound control on this page. The handler
  // fills in the values.
  RoomOperationEvent op(room_op::kConfiguration, owner_, room_);
  op.write = 0;
  for (const Bound& b : BoundControls(page_)) {
    control::config_entry entry;
    entry.name = skin::WideToUtf8(b.parameter);
    op.config.push_back(std::move(entry));
  }
  // A nonzero result leaves the loading pane up. On the room pages, a later kConfigFilled record
  // reloads the page.
  if (Operate(op) != 0) {
    ShowLoading(true);
    return;
  }
  FillConfig(op.config, false);
  // The values are wiped once copied into the controls, since they may hold passwords.
  for (control::config_entry& entry : op.config) settings::Wipe(entry.value);
  if (page_ == settings::kPages[0]) {
    // The keep-running check box on the general page is read from the room window, not from the
    // config. Its state is remembered so RefreshApply can compare against it.
    const std::intptr_t keep = engine_.GetMessageLoop().SendMessage(owner_, kMsgGetKeepRunning);
    keep_running_->SetChecked(keep != 0);
    keep_running_->Enable(true);
    keep_running_loaded_ = keep != 0;
  }
  ShowLoading(false);
  RefreshApply();
}

// Sets each entry's bound control; entries with no control are skipped. With keep_edits, a control
// whose value differs from loaded_ is being edited: only loaded_ takes the new value, so the edit
// stays and Apply compares against the new value. A parameter never loaded before is always set.
void CSettingsDlg::FillConfig(const std::vector<control::config_entry>& entries, bool keep_edits) {
  for (const control::config_entry& entry : entries) {
    const std::wstring parameter = skin::Utf8ToWide(entry.name);
    const std::wstring name = engine_.FindBoundControl(parameter);
    toolkit::CObjectTS* control = name.empty() ? nullptr : Control(name);
    toolkit::IObjectValueTS* value = ValueOf(control);
    if (value == nullptr) continue;
    const std::wstring text = skin::Utf8ToWide(entry.value);
    // A change from elsewhere leaves what the owner is typing alone.
    const auto was = loaded_.find(parameter);
    if (keep_edits && was != loaded_.end() && value->GetValue() != was->second) {
      was->second = text;
      continue;
    }
    value->SetValue(text, entry.number);
    // loaded_ stores the value as the control reports it back, so RefreshApply compares like with
    // like.
    loaded_[parameter] = value->GetValue();
    // For the two password fields, the retype field gets the same text so an unchanged password
    // still matches. The retype field's enabled state follows AccessEnables(entry.number), and the
    // strength meter is refreshed.
    const wchar_t* retype = name == kRoomPassword ? kRoomRetype : name == kOwnerPassword ? kOwnerRetype : nullptr;
    if (retype != nullptr) {
      if (auto* edit = As<toolkit::CEditTS>(Control(retype))) {
        edit->SetEditText(text);
        edit->Enable(toolkit::AccessEnables(entry.number));
      }
      RefreshStrength(name.c_str(), name == kRoomPassword ? L"set_room_ra_password_strength"
                                                          : L"set_room_ra_om_password_strength");
    }
  }
  RefreshAudioMode();
}

void CSettingsDlg::ApplyConfig() {
  ClearErrors();
  // On the access page, each enabled password must equal its retype before anything is sent. Every
  // mismatched retype field is marked, the balloon goes to the first one, and pending_ is cleared
  // so an OK press does not close the dialog.
  if (page_ == settings::kPages[1]) {
    bool differ = false;
    std::wstring first;
    for (const auto& [password, retype] : {std::pair{kRoomPassword, kRoomRetype}, std::pair{kOwnerPassword, kOwnerRetype}}) {
      auto* a = As<toolkit::CEditTS>(Control(password));
      auto* b = As<toolkit::CEditTS>(Control(retype));
      if (a == nullptr || b == nullptr || !a->IsEnabled()) continue;
      std::wstring one = a->GetEditText(), two = b->GetEditText();
      if (one != two) {
        differ = true;
        MarkError(b, true);
        if (first.empty()) first = retype;
      }
      settings::Wipe(one);
      settings::Wipe(two);
    }
    if (differ) {
      pending_ = settings::kPendingNone;
      ShowErrorAt(first, engine_.GetText(L"error_two_passwords_do_not_mach"));
      return;
    }
  }
  RoomOperationEvent op(room_op::kConfiguration, owner_, room_);
  op.write = 1;
  for (const Bound& b : BoundControls(page_)) {
    // Hidden or disabled controls are not sent.
    if (!ShownAndEnabled(b.control)) continue;
    op.config_items.emplace_back(skin::WideToUtf8(b.parameter), skin::WideToUtf8(ValueOf(b.control)->GetValue()));
  }
  const std::int32_t result = Operate(op);
  for (auto& [name, value] : op.config_items) settings::Wipe(value);
  // The room found nothing to change. The keep-running setting is not part of the config, so on
  // the general page it is still sent. Then the pending action runs, or the page reloads.
  if (result == control::ctrl_result::nothing_to_apply) {
    if (page_ == settings::kPages[0]) SendKeepRunning();
    if (!DoPending()) ShowPage(page_, true);
    return;
  }
  if (result == 0) {
    // The SettingsApplyResult record is handled later in OnSettingsApplied.
    ShowLoading(true);
    return;
  }
  // Any other result drops the pending action and shows the error text for that result.
  pending_ = settings::kPendingNone;
  engine_.ShowError(dialog::kAssignId, Handle(), engine_.GetText(engine_.GetSdkErrorKey(result)), 0);
}

void CSettingsDlg::SendKeepRunning() {
  // The remembered state is updated first, so RefreshApply no longer counts the check box as
  // changed.
  keep_running_loaded_ = keep_running_->IsChecked();
  engine_.GetMessageLoop().SendMessage(owner_, kMsgSetKeepRunning, keep_running_->IsChecked() ? 1 : 0);
}

void CSettingsDlg::RefreshAudioMode() {
  auto* mode = As<toolkit::CComboBoxTS>(Control(kAudioMode));
  if (mode == nullptr) return;
  const int index = mode->GetSelection();
  // The mic limit controls are enabled only when item 1 is selected and the mode combo itself is
  // enabled. The restart notice shows for any selection above 0: index 2 shows it, while 0 or −1
  // (no selection) hides it.
  const bool queue = index == 1 && mode->IsEnabled();
  if (auto* label = Control(kMicLimitLabel)) label->Enable(queue);
  if (auto* limit = Control(kMicLimit)) {
    // The combo's frame greys with it.
    limit->Enable(queue);
    if (auto* frame = dynamic_cast<toolkit::CFieldFrameTS*>(&limit->GetParent()->Self())) frame->UpdateState();
  }
  const bool notice = index != 0 && index >= 0;
  if (auto* text = Control(kRestartNotice)) text->SetVisible(notice);
  if (auto* icon = Control(kRestartIcon)) icon->SetVisible(notice);
  Refresh();
}

void CSettingsDlg::RefreshStrength(const wchar_t* edit_name, const wchar_t* meter) {
  auto* edit = As<toolkit::CEditTS>(Control(edit_name));
  if (edit == nullptr) return;
  std::wstring password = edit->GetEditText();
  // The strength level is computed with the room name as context. The level picks the image frame
  // and the text key "password_strength_level_<level>_text", which replaces only the first "%s" in
  // the format. For level 2 the key is "password_strength_level_2_text".
  const int level = engine_.GetPasswordStrength(password, skin::Utf8ToWide(room_));
  settings::Wipe(password);
  if (auto* images = As<toolkit::CImageSetTS>(Control(std::wstring(meter) + L"_images"))) {
    images->ShowFrame(static_cast<std::size_t>(level));
  }
  if (auto* text = As<toolkit::CTextTS>(Control(std::wstring(meter) + L"_static"))) {
    std::wstring format = engine_.GetText(L"password_strength_text");
    const std::wstring level_text = engine_.GetText(L"password_strength_level_" + std::to_wstring(level) + L"_text");
    const std::size_t at = format.find(L"%s");
    if (at != std::wstring::npos) format.replace(at, 2, level_text);
    text->SetLabel(format);
  }
  // Texts are drawn into the page's picture.
  Refresh();
}

// ---- operators

void CSettingsDlg::LoadOperators(const std::wstring& select_after, int index_hint) {
  RoomOperationEvent op(room_op::kReadOperators, owner_, room_);
  if (Operate(op) != 0) {
    ShowLoading(true);
    return;
  }
  // operators_ keeps the rows' order, so a row's index is also its index in operators_.
  // OnOperatorNotice and RemoveOperator both rely on this.
  operators_ = op.operators;
  operator_list_->DeleteAllItems();
  toolkit::RowItem* select = nullptr;
  for (std::size_t i = 0; i < operators_.size(); ++i) {
    toolkit::RowItem* item = operator_list_->InsertItemAt(static_cast<int>(i), skin::Utf8ToWide(operators_[i].nickname));
    operator_list_->SetSubItemText(item, 1, engine_.GetText(RoleKey(operators_[i].level)));
    // Selects the row whose nickname matches select_after; if several match, the last one wins.
    if (!select_after.empty() && skin::Utf8ToWide(operators_[i].nickname) == select_after) select = item;
  }
  if (select == nullptr && index_hint >= 0 && !operators_.empty()) {
    // Without a name match, the hint is clamped to the last row. Removing the fifth of five rows
    // (index 4) leaves four, so min(4, 3) selects index 3.
    select = operator_list_->ItemAtIndex(std::min(index_hint, static_cast<int>(operators_.size()) - 1));
  }
  if (select != nullptr) operator_list_->Select(select);
  ShowLoading(false);
  RefreshOperatorButtons();
  RefreshApply();
}

void CSettingsDlg::RefreshOperatorButtons() {
  operator_add_->Enable(!operator_nickname_->GetEditText().empty());
  operator_remove_->Enable(operator_list_->GetSelection() != nullptr);
}

void CSettingsDlg::OnOperatorNotice(const toolkit::ListNotification& notice) {
  // Selecting a row copies its nickname and role into the edit and the combo, ready to be changed.
  if (notice.event == toolkit::ListEvent::kSelectionChanged) {
    if (toolkit::RowItem* item = operator_list_->GetSelection()) {
      const int index = operator_list_->IndexOf(item);
      if (index >= 0 && index < static_cast<int>(operators_.size())) {
        operator_nickname_->SetEditText(skin::Utf8ToWide(operators_[static_cast<std::size_t>(index)].nickname));
        operator_role_->SetSelection(RoleItem(operators_[static_cast<std::size_t>(index)].level));
      }
    }
    RefreshOperatorButtons();
  } else if (notice.event == toolkit::ListEvent::kDeleteKey) {
    if (operator_remove_->IsEnabled()) RemoveOperator();
  }
}

void CSettingsDlg::AddOperator() {
  // Typing is filtered; a text set otherwise is filtered here.
  std::wstring nickname = operator_nickname_->GetEditText();
  // FilterNickname works in place on a null-terminated buffer. A terminator is appended, and the
  // string is then cut at the first null the filter leaves. If nothing is left, nothing is sent.
  nickname.push_back(L'\0');
  settings::FilterNickname(nickname.data(), nickname.size());
  nickname.resize(std::wcslen(nickname.c_str()));
  if (nickname.empty()) return;
  RoomOperationEvent op(room_op::kChangeOperator, owner_, room_);
  op.text = skin::WideToUtf8(nickname);
  // Combo item 0 to 3 becomes level 1 to 4. No selection (−1) clamps to 0, giving level 1. flag 0
  // adds or changes; RemoveOperator sends flag 1 with level 0.
  op.number = std::max(0, operator_role_->GetSelection()) + 1;
  op.flag = 0;
  Operate(op);
  // Set whatever the result is. Operator edits stay pending until ApplyOperators, and this flag
  // alone makes Apply enabled on the operator page.
  operators_pending_ = true;
  operator_nickname_->SetEditText(L"");
  LoadOperators();
}

void CSettingsDlg::RemoveOperator() {
  toolkit::RowItem* item = operator_list_->GetSelection();
  if (item == nullptr) return;
  const int index = operator_list_->IndexOf(item);
  if (index < 0 || index >= static_cast<int>(operators_.size())) return;
  RoomOperationEvent op(room_op::kChangeOperator, owner_, room_);
  op.text = operators_[static_cast<std::size_t>(index)].nickname;
  op.number = 0;
  op.flag = 1;
  Operate(op);
  operators_pending_ = true;
  // Passing the removed row's index keeps the selection near where it was.
  LoadOperators({}, index);
}

void CSettingsDlg::ApplyOperators() {
  RoomOperationEvent op(room_op::kApplyOperators, owner_, room_);
  const std::int32_t result = Operate(op);
  // Nothing was pending on the room's side. Apply is turned off and the pending action runs.
  if (result == control::ctrl_result::nothing_to_apply) {
    operators_pending_ = false;
    apply_button_->Enable(false);
    if (!DoPending()) RefreshApply();
    return;
  }
  // The kOperatorsChanged record reloads the page once the apply completes.
  if (result == 0) {
    operators_pending_ = false;
    ShowLoading(true);
    return;
  }
  pending_ = settings::kPendingNone;
  engine_.ShowError(dialog::kAssignId, Handle(), engine_.GetText(engine_.GetSdkErrorKey(result)), 0);
}

// ---- profile pages

void CSettingsDlg::LoadProfile() {
  RoomOperationEvent op(room_op::kReadProfile, owner_, room_);
  if (Operate(op) != 0) {
    ShowLoading(true);
    return;
  }
  FillProfile(op.profile, false);
  ShowLoading(false);
  RefreshApply();
}

void CSettingsDlg::FillProfile(const control::room_profile& profile, bool keep_edits) {
  // Field by field: a change from elsewhere keeps what the owner changed.
  const auto set = [&](const wchar_t* name, const std::wstring& was, const std::wstring& now) {
    toolkit::IObjectValueTS* value = ValueOf(Control(name));
    if (value == nullptr) return;
    if (keep_edits && profile_filled_ && value->GetValue() != was) return;
    value->SetValue(now, 0);
  };
  const control::room_profile before = profile_;
  set(kHomepage, skin::Utf8ToWide(before.text3), skin::Utf8ToWide(profile.text3));
  set(kLocation, skin::Utf8ToWide(before.text6), skin::Utf8ToWide(profile.text6));
  set(kComments, skin::Utf8ToWide(before.text4), skin::Utf8ToWide(profile.text4));
  set(kServerType, settings::ServerTypeOf(before.number), settings::ServerTypeOf(profile.number));
  set(kResolution, settings::ResolutionOf(before.number), settings::ResolutionOf(profile.number));
  // These three are always overwritten. The server name comes from the room nickname, not from the
  // profile.
  if (auto* email = As<toolkit::CEditTS>(Control(kAdminEmail))) email->SetEditText(skin::Utf8ToWide(profile.text2));
  if (auto* name = As<toolkit::CEditTS>(Control(kServerName))) name->SetEditText(skin::Utf8ToWide(room_));
  if (auto* current = As<toolkit::CTextTS>(Control(kCurrentEmail))) current->SetLabel(skin::Utf8ToWide(profile.text2));
  profile_ = profile;
  profile_filled_ = true;
}

void CSettingsDlg::ApplyProfile() {
  RoomOperationEvent op(room_op::kChangeProfile, owner_, room_);
  const auto value = [&](const wchar_t* name) {
    toolkit::IObjectValueTS* v = ValueOf(Control(name));
    return v != nullptr ? v->GetValue() : std::wstring();
  };
  // Homepage, location and comments correspond to text3, text6 and text4, which FillProfile and
  // RefreshApply also use. Server type and resolution are packed together into op.number.
  op.profile_texts = {skin::WideToUtf8(value(kHomepage)), skin::WideToUtf8(value(kLocation)),
                      skin::WideToUtf8(value(kComments))};
  op.number = static_cast<std::int32_t>(settings::ProfileFlags(value(kServerType), value(kResolution)));
  const std::int32_t result = Operate(op);
  if (result == control::ctrl_result::nothing_to_apply) {
    if (!DoPending()) ShowPage(page_, true);
    return;
  }
  if (result == 0) {
    ShowLoading(true);
    return;
  }
  pending_ = settings::kPendingNone;
  engine_.ShowError(dialog::kAssignId, Handle(), engine_.GetText(engine_.GetSdkErrorKey(result)), 0);
}

void CSettingsDlg::LoadChangePage() {
  RoomOperationEvent op(room_op::kReadProfile, owner_, room_);
  if (Operate(op) != 0) {
    ShowLoading(true);
    return;
  }
  if (auto* current = As<toolkit::CTextTS>(Control(kCurrentEmail))) current->SetLabel(skin::Utf8ToWide(op.profile.text2));
  // The four edits are emptied on every load, so nothing typed earlier survives a reload.
  for (const wchar_t* name : {kOldPassword, kNewPassword, kConfirmPassword, kNewEmail}) {
    if (auto* edit = As<toolkit::CEditTS>(Control(name))) edit->SetEditText(L"");
  }
  // Resets the meter for the now empty new password.
  RefreshStrength(kNewPassword, L"set_profile_chep_password_strength");
  ShowLoading(false);
  RefreshApply();
}

void CSettingsDlg::ApplyChange() {
  ClearErrors();
  const auto text = [&](const wchar_t* name) {
    auto* edit = As<toolkit::CEditTS>(Control(name));
    return edit != nullptr ? edit->GetEditText() : std::wstring();
  };
  settings::ChangeRequest request{text(kOldPassword), text(kNewPassword), text(kConfirmPassword), text(kNewEmail)};
  // Each error pairs a text key with a control name. All the controls are marked, and the balloon
  // shows every text joined, placed at the first error's control.
  const auto errors = settings::ValidateChange(request, EmailValid, static_cast<const IEngineEx*>(&engine_));
  if (!errors.empty()) {
    pending_ = settings::kPendingNone;
    std::vector<std::wstring> texts;
    for (const auto& [key, control] : errors) {
      texts.push_back(engine_.GetText(key));
      MarkError(Control(control), true);
    }
    ShowErrorAt(errors.front().second, settings::JoinErrors(texts));
  } else {
    RoomOperationEvent op(room_op::kChangeCredentials, owner_, room_);
    op.credentials = {skin::WideToUtf8(request.current_password), skin::WideToUtf8(request.new_password),
                      skin::WideToUtf8(request.new_email)};
    // The room window keeps the new password until the result, then the core
    // module sends the change.
    Operate(op, kModuleMain);
    const std::int32_t result = Operate(op);
    for (std::string& secret : op.credentials) settings::Wipe(secret);
    if (result == control::ctrl_result::nothing_to_apply) {
      apply_button_->Enable(false);
    } else if (result == 0) {
      ShowLoading(true);
    } else {
      pending_ = settings::kPendingNone;
      ShowErrorAt(kOldPassword, engine_.GetText(engine_.GetSdkErrorKey(result)));
    }
  }
  // The password copies taken from the edits are wiped on every path.
  settings::Wipe(request.current_password);
  settings::Wipe(request.new_password);
  settings::Wipe(request.confirmation);
}

// ---- the apply cycle

void CSettingsDlg::Apply() {
  // Apply does nothing while loading. Otherwise each page kind has its own apply.
  if (loading_) return;
  if (settings::IsRoomPage(page_)) {
    ApplyConfig();
  } else if (page_ == settings::kPages[3]) {
    ApplyOperators();
  } else if (settings::IsProfilePage(page_)) {
    ApplyProfile();
  } else {
    ApplyChange();
  }
}

// Returns true when the dialog is closing or has switched page, so callers skip their own reload.
// kPendingStay clears the action, disables Apply and returns false, so the caller still reloads.
// Any value not listed is a page target.
bool CSettingsDlg::DoPending() {
  const int pending = pending_;
  switch (pending) {
    case settings::kPendingCloseOk:
      apply_button_->Enable(false);
      pending_ = settings::kPendingNone;
      Close();
      return true;
    case settings::kPendingCloseCancel:
      pending_ = settings::kPendingNone;
      Close();
      return true;
    case settings::kPendingStay:
      pending_ = settings::kPendingNone;
      apply_button_->Enable(false);
      return false;
    case settings::kPendingNone:
      return false;
    default:
      pending_ = settings::kPendingNone;
      ShowPage(settings::PageOfPending(pending), true);
      return true;
  }
}

void CSettingsDlg::AskApply(int pending) {
  pending_ = pending;
  // The answer arrives in OnDialogResult.
  Ask(settings_dialog::kApplyQuestion, L"sd_question_apply_settings");
}

void CSettingsDlg::Ask(std::int32_t id, const std::wstring& key) {
  DialogRequestEvent question;
  // The apply question has Yes/No/Cancel on a transparent style. The sign-in questions have Yes/No
  // on an opaque one.
  question.style = id == settings_dialog::kApplyQuestion ? dialog::kStyleTransparent : dialog::kStyleOpaque;
  question.kind = id == settings_dialog::kApplyQuestion ? dialog::kKindYesNoCancel : dialog::kKindYesNo;
  question.id = id;
  question.owner = Handle();
  question.text = engine_.GetText(key);
  engine_.Send(&question, kModuleDialogs);
}

void CSettingsDlg::Close() {
  // Only asks the settings module to close the dialog, and only once. The hiding itself is done in
  // CloseNow.
  if (closing_) return;
  closing_ = true;
  RoomWindowEvent close{events::kCloseSettings, Handle()};
  engine_.Send(&close, kModuleSettings);
}

void CSettingsDlg::CloseNow() {
  closing_ = true;
  if (balloon_ != nullptr) balloon_->Hide();
  SetVisible(false);
}

bool CSettingsDlg::OnCloseRequest() {
  // The window's close button goes through the Cancel command. Returning false keeps the window
  // for now.
  PostCommand(settings_cmd::kCancel);
  return false;
}

void CSettingsDlg::RefreshApply() {
  if (apply_button_ == nullptr) return;
  bool dirty = false;
  // Nothing counts as changed while loading.
  if (loading_) {
    dirty = false;
  } else if (settings::IsRoomPage(page_)) {
    for (const Bound& b : BoundControls(page_)) {
      const auto it = loaded_.find(b.parameter);
      // A parameter that was never loaded does not count.
      if (it != loaded_.end() && ValueOf(b.control)->GetValue() != it->second) dirty = true;
    }
    if (page_ == settings::kPages[0] && keep_running_->IsChecked() != keep_running_loaded_) dirty = true;
  } else if (page_ == settings::kPages[3]) {
    dirty = operators_pending_;
  } else if (settings::IsProfilePage(page_)) {
    const auto value = [&](const wchar_t* name) {
      toolkit::IObjectValueTS* v = ValueOf(Control(name));
      return v != nullptr ? v->GetValue() : std::wstring();
    };
    dirty = profile_filled_ &&
            (value(kHomepage) != skin::Utf8ToWide(profile_.text3) || value(kLocation) != skin::Utf8ToWide(profile_.text6) ||
             value(kComments) != skin::Utf8ToWide(profile_.text4) ||
             value(kServerType) != settings::ServerTypeOf(profile_.number) ||
             value(kResolution) != settings::ResolutionOf(profile_.number));
  } else {
    for (const wchar_t* name : {kOldPassword, kNewPassword, kConfirmPassword, kNewEmail}) {
      auto* edit = As<toolkit::CEditTS>(Control(name));
      // On the change page, any enabled, non-empty field counts as a change.
      if (edit != nullptr && edit->IsEnabled() && !edit->GetEditText().empty()) dirty = true;
    }
  }
  apply_button_->Enable(dirty);
}

// ---- results

void CSettingsDlg::OnNetRecord(Event& event) {
  const auto& net = static_cast<const FromNetEvent&>(event);
  const Messages::BaseMsg& record = Messages::BaseMsg::Of(event);
  switch (net.kind) {
    case kSettingsApplyResult:
      OnSettingsApplied(static_cast<const SettingsApplyResult&>(record));
      break;
    case kProfileApplyResult:
      OnProfileApplied(static_cast<const ProfileApplyResult&>(record));
      break;
    case kConfigFilled:
      // Only meaningful while a room page is waiting behind the loading pane.
      if (settings::IsRoomPage(page_) && loading_ && !DoPending()) ShowPage(page_, true);
      break;
    case kOperatorsChanged:
      if (page_ == settings::kPages[3] && !DoPending()) ShowPage(page_, true);
      break;
    case kSettingsChanged:
      OnChangedElsewhere(static_cast<const SettingsChanged&>(record).snapshot_kind);
      break;
    case kOperationResult: {
      const auto& result = static_cast<const OperationResult&>(record);
      // Only operation 4 goes to OnCredentialsResult; every other operation result is ignored
      // here.
      if (result.operation == 4) OnCredentialsResult(result);
      break;
    }
    default:
      break;
  }
}

void CSettingsDlg::OnSettingsApplied(const SettingsApplyResult& record) {
  // The page reloads and the sign-in question is asked. The pending action waits for the answer in
  // OnDialogResult.
  if (record.needs_sign_in != 0) {
    ShowPage(page_, true);
    Ask(settings_dialog::kSignInAgainAudio, L"sd_question_relogin_on_change_audiomode");
    return;
  }
  std::vector<toolkit::CObjectTS*> failed;
  // Accepted items update loaded_ so they stop counting as changed. Refused items are collected so
  // they can be marked.
  for (const auto& [item_result, entry] : record.items) {
    const std::wstring parameter = skin::Utf8ToWide(entry.name);
    const std::wstring name = engine_.FindBoundControl(parameter);
    toolkit::CObjectTS* control = name.empty() ? nullptr : Control(name);
    if (control == nullptr) continue;
    if (item_result != 0) {
      failed.push_back(control);
    } else if (toolkit::IObjectValueTS* value = ValueOf(control)) {
      loaded_[parameter] = value->GetValue();
    }
  }
  if (record.result != 0 || !failed.empty()) {
    // The owner's entries stay, the refused ones marked.
    pending_ = settings::kPendingNone;
    // Reloading without fresh values keeps the owner's entries. ShowPage clears all marks, so the
    // refused fields are marked again afterwards.
    ShowPage(page_, false);
    for (toolkit::CObjectTS* control : failed) MarkError(control, true);
    return;
  }
  if (DoPending()) return;
  // The keep-running state is sent only after every item succeeded.
  if (page_ == settings::kPages[0]) SendKeepRunning();
  ShowPage(page_, true);
}

void CSettingsDlg::OnProfileApplied(const ProfileApplyResult& record) {
  // The sign-in question is asked only when the apply as a whole succeeded.
  if (record.needs_sign_in != 0 && record.result == 0) {
    ShowPage(page_, true);
    Ask(settings_dialog::kSignInAgainProfile, L"sd_question_relogin_on_change_profile");
    return;
  }
  bool failed = record.result != 0;
  for (const control::profile_item_result& item : record.items) {
    if (item.result == 0) continue;
    failed = true;
    // Item numbers 3 to 6 map to fields. Other failing items still make the apply fail but mark no
    // field.
    const wchar_t* name = item.item == 3   ? kHomepage
                          : item.item == 4 ? kLocation
                          : item.item == 5 ? kComments
                          : item.item == 6 ? kServerType
                                           : nullptr;
    if (name != nullptr) MarkError(Control(name), true);
  }
  if (failed) {
    pending_ = settings::kPendingNone;
    // A copy, because ShowPage empties marked_ through ClearErrors. The marks are restored
    // afterwards.
    const std::vector<toolkit::CObjectTS*> marked = marked_;
    ShowPage(page_, false);
    for (toolkit::CObjectTS* control : marked) MarkError(control, true);
    return;
  }
  if (!DoPending()) ShowPage(page_, true);
}

void CSettingsDlg::OnCredentialsResult(const OperationResult& record) {
  if (record.result == 0) {
    // On success the change page reloads, which empties its fields.
    if (!DoPending()) ShowPage(settings::kPages[6], true);
    return;
  }
  pending_ = settings::kPendingNone;
  ShowPage(settings::kPages[6], false);
  // Results 24, 25 and 26 put the balloon at the old password field; any other failure puts it at
  // the new password.
  const bool at_current = record.result == 24 || record.result == 25 || record.result == 26;
  ShowErrorAt(at_current ? kOldPassword : kNewPassword, engine_.GetText(engine_.GetOperationErrorKey(record.result)));
}

void CSettingsDlg::OnChangedElsewhere(std::int32_t snapshot_kind) {
  // While loading, the pending reload will read fresh values anyway.
  if (loading_) return;
  if (snapshot_kind == control::k_snapshot_config && settings::IsRoomPage(page_)) {
    RoomOperationEvent op(room_op::kConfiguration, owner_, room_);
    for (const Bound& b : BoundControls(page_)) {
      control::config_entry entry;
      entry.name = skin::WideToUtf8(b.parameter);
      op.config.push_back(std::move(entry));
    }
    // keep_edits leaves fields the owner is editing untouched.
    if (Operate(op) == 0) FillConfig(op.config, true);
    for (control::config_entry& entry : op.config) settings::Wipe(entry.value);
  } else if (snapshot_kind == control::k_snapshot_profile && (settings::IsProfilePage(page_) || page_ == settings::kPages[6])) {
    RoomOperationEvent op(room_op::kReadProfile, owner_, room_);
    if (Operate(op) == 0) {
      if (page_ == settings::kPages[6]) {
        if (auto* current = As<toolkit::CTextTS>(Control(kCurrentEmail))) {
          current->SetLabel(skin::Utf8ToWide(op.profile.text2));
        }
      } else {
        FillProfile(op.profile, true);
      }
    }
  } else if (snapshot_kind == control::k_snapshot_oplist && page_ == settings::kPages[3]) {
    toolkit::RowItem* item = operator_list_->GetSelection();
    // Reloads the list, keeping the selected nickname selected.
    LoadOperators(item != nullptr ? toolkit::CListViewTS::SubItemText(*item, 0) : std::wstring());
  }
  RefreshApply();
  Refresh();
}

void CSettingsDlg::OnDialogResult(const DialogResultEvent& result) {
  if (result.id == settings_dialog::kApplyQuestion) {
    // Cancel drops the pending action and stays. Yes applies, and the pending action follows once
    // the apply succeeds. No carries out the pending action without applying.
    if (result.button == dialog::kButtonCancel) {
      pending_ = settings::kPendingNone;
    } else if (result.button == dialog::kButton1) {
      Apply();
    } else {
      DoPending();
    }
    return;
  }
  if (result.id == settings_dialog::kSignInAgainAudio || result.id == settings_dialog::kSignInAgainProfile) {
    if (result.button == dialog::kButton1) {
      // Yes signs the room out through the main module. Either way, the pending action or a reload
      // follows.
      RoomWindowEvent again{events::kSignRoomOut, owner_};
      engine_.Send(&again, kModuleMain);
    }
    if (DoPending()) return;
    if (page_ == settings::kPages[0]) SendKeepRunning();
    ShowPage(page_, true);
  }
}

// ---- errors

void CSettingsDlg::MarkError(toolkit::CObjectTS* control, bool error) {
  if (control == nullptr) return;
  toolkit::CContainerBaseTS* parent = control->GetParent();
  // The mark is drawn by the field frame around the control. The control is recorded even without
  // a frame, and ClearErrors goes over all recorded controls.
  auto* frame = parent != nullptr ? dynamic_cast<toolkit::CFieldFrameTS*>(&parent->Self()) : nullptr;
  if (frame != nullptr) {
    frame->SetError(error);
  }
  if (error) marked_.push_back(control);
}

void CSettingsDlg::ClearErrors() {
  for (toolkit::CObjectTS* control : marked_) {
    toolkit::CContainerBaseTS* parent = control->GetParent();
    if (auto* frame = parent != nullptr ? dynamic_cast<toolkit::CFieldFrameTS*>(&parent->Self()) : nullptr) {
      frame->SetError(false);
    }
  }
  marked_.clear();
  if (balloon_ != nullptr) balloon_->Hide();
}

void CSettingsDlg::ShowErrorAt(const std::wstring& name, const std::wstring& text) {
  error_text_ = text;
  error_control_ = name;
  toolkit::CObjectTS* control = Control(name);
  MarkError(control, true);
  if (control == nullptr || control->GetWindow() == nullptr || balloon_ == nullptr) return;
  balloon_->SetText(text);
  const platform::Rect g = control->GetWindow()->Geometry();
  // Places the balloon 4 pixels below the control's bottom-left corner, in screen coordinates,
  // shows it for kBalloonMs and moves focus to the control.
  const platform::Point corner = control->GetWindow()->MapToGlobal(platform::Point{0, g.Height() + 4});
  balloon_->ShowAt(static_cast<int>(toolkit::CEditTS::kBalloonMs), corner.x, corner.y);
  control->GetWindow()->SetFocus();
}

bool CSettingsDlg::HasFocusIn(const wchar_t* name) const {
  toolkit::CObjectTS* control = Control(name);
  // An edit reports the focus of its inner field, not of its own window.
  if (auto* edit = dynamic_cast<toolkit::CEditTS*>(control)) return edit->FieldHasFocus();
  return control != nullptr && control->GetWindow() != nullptr && control->GetWindow()->HasFocus();
}

// ---- input

void CSettingsDlg::WrapMotd(wchar_t tag) {
  auto* edit = As<toolkit::CEditTS>(Control(kMotd));
  if (edit == nullptr || edit->NativeEdit() == nullptr || !edit->IsEnabled()) return;
  int start = 0, end = 0;
  edit->NativeEdit()->Selection(start, end);
  // WrapSelection returns the new text with the new selection. The selection is set after
  // SetEditText, which would otherwise undo it.
  const settings::Wrapped wrapped = settings::WrapSelection(edit->GetEditText(), start, end, tag);
  edit->SetEditText(wrapped.text);
  if (edit->GetWindow() != nullptr) edit->GetWindow()->SetFocus();
  edit->NativeEdit()->SetSelection(wrapped.start, wrapped.end);
  RefreshApply();
}

void CSettingsDlg::OnCommand(std::int32_t id) {
  const std::int32_t command = toolkit::CommandId(static_cast<std::uintptr_t>(id));
  switch (command) {
    case settings_cmd::kOk:
      // OK does nothing while loading. With changes, it applies and closes once the apply
      // succeeds, through DoPending; without changes, it closes at once.
      if (loading_) break;
      if (ApplyEnabled()) {
        pending_ = settings::kPendingCloseOk;
        Apply();
      } else {
        Close();
      }
      break;
    case settings_cmd::kApply:
      if (!ApplyEnabled() || loading_) break;
      pending_ = settings::kPendingStay;
      Apply();
      break;
    case settings_cmd::kCancel:
      Close();
      break;
    case settings_cmd::kMainTabRoom:
      // A main tab switches only when the current page does not already belong to it.
      if (page_.rfind(L"room_", 0) != 0) RequestPage(settings::kPages[0]);
      break;
    case settings_cmd::kMainTabProfile:
      if (page_.rfind(L"profile_", 0) != 0) RequestPage(settings::kPages[4]);
      break;
    case settings_cmd::kRoomTabFirst:
    case settings_cmd::kRoomTabFirst + 1:
    case settings_cmd::kRoomTabFirst + 2:
    case settings_cmd::kRoomTabFirst + 3:
      // Room tab k opens kPages[k]; profile tab k opens kPages[4 + k].
      RequestPage(settings::kPages[command - settings_cmd::kRoomTabFirst]);
      break;
    case settings_cmd::kProfileTabFirst:
    case settings_cmd::kProfileTabFirst + 1:
    case settings_cmd::kProfileTabFirst + 2:
      RequestPage(settings::kPages[4 + command - settings_cmd::kProfileTabFirst]);
      break;
    case settings_cmd::kWebClientsLink:
      engine_.OpenLink(settings::kWebClientsHelpPage);
      break;
    case settings_cmd::kProfileOnTheWeb:
      engine_.OpenUrl(settings::RoomInformationPage(room_));
      break;
    case settings_cmd::kBold:
      WrapMotd(L'b');
      break;
    case settings_cmd::kItalic:
      WrapMotd(L'i');
      break;
    case settings_cmd::kLink:
      WrapMotd(L'a');
      break;
    case settings_cmd::kOperatorAdd:
      if (operator_add_->IsEnabled()) AddOperator();
      break;
    case settings_cmd::kOperatorRemove:
      if (operator_remove_->IsEnabled()) RemoveOperator();
      break;
    case settings_cmd::kAudioModeCombo:
      RefreshAudioMode();
      RefreshApply();
      break;
    default:
      // Check boxes and value combos: Apply follows what differs.
      RefreshApply();
      break;
  }
}

std::intptr_t CSettingsDlg::OnMessage(const platform::Message& message) {
  if (message.id == toolkit::kMsgEditChange) {
    // Each of the password edits refreshes its own strength meter. Every edit change also
    // refreshes Apply.
    switch (static_cast<std::int32_t>(message.wparam)) {
      case 1532:
        RefreshStrength(kRoomPassword, L"set_room_ra_password_strength");
        break;
      case 1534:
        RefreshStrength(kOwnerPassword, L"set_room_ra_om_password_strength");
        break;
      case 1582:
        RefreshStrength(kNewPassword, L"set_profile_chep_password_strength");
        break;
      case settings_cmd::kOperatorNickname:
        RefreshOperatorButtons();
        break;
      default:
        break;
    }
    RefreshApply();
    return 0;
  }
  if (message.id == toolkit::kMsgListNotify) {
    // lparam carries a pointer to the notification. Only notifications from the operator list are
    // handled.
    const auto* notice = reinterpret_cast<const toolkit::ListNotification*>(message.lparam);
    if (notice != nullptr && notice->control_id == settings_cmd::kOperatorList) OnOperatorNotice(*notice);
    return 0;
  }
  return CBaseDlgTS::OnMessage(message);
}

bool CSettingsDlg::OnKeyPress(const platform::KeyEvent& event) {
  const unsigned held = event.modifiers & (platform::kModControl | platform::kModAlt | platform::kModShift);
  // Return is a new line in the multi-line edits.
  if (held == 0 && event.key == platform::kKeyReturn && (HasFocusIn(kMotd) || HasFocusIn(kComments))) return false;
  return CBaseDlgTS::OnKeyPress(event);
}

bool CSettingsDlg::PreFilterKey(const platform::KeyEvent& event) {
  const unsigned held = event.modifiers & (platform::kModControl | platform::kModAlt | platform::kModShift);
  // Ctrl+Tab and Ctrl+Shift+Tab both switch to the other main tab, which then asks about unapplied
  // changes like any page switch.
  if (event.key == platform::kKeyTab && (held == platform::kModControl || held == (platform::kModControl | platform::kModShift))) {
    const bool profile = page_.rfind(L"profile_", 0) == 0;
    // Two main tabs: forward and back both reach the other one.
    RequestPage(profile ? settings::kPages[0] : settings::kPages[4]);
    return true;
  }
  if (held == 0 && event.key == platform::kKeyEscape) {
    // With changes, Yes applies and then closes, No closes without applying, and Cancel stays.
    if (ApplyEnabled()) {
      AskApply(settings::kPendingCloseCancel);
    } else {
      PostCommand(settings_cmd::kCancel);
    }
    return true;
  }
  // On the operator page, Return is always consumed. It adds the nickname only when the nickname
  // edit or the Add button has focus and Add is enabled.
  if (held == 0 && event.key == platform::kKeyReturn && page_ == settings::kPages[3]) {
    if (HasFocusIn(L"set_room_ol_nickname_edit") || HasFocusIn(L"set_room_ol_add_button")) {
      if (operator_add_->IsEnabled()) AddOperator();
    }
    return true;
  }
  return CBaseDlgTS::PreFilterKey(event);
}
