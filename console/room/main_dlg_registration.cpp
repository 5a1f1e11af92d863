// CMainDlg: the registration form ("registration_fill_data") and its waiting
// panel ("registration_loading").

#include <algorithm>

#include "console/controls/tree_user_list.h"
#include "console/core/room_operation.h"
#include "console/engine/gui_module.h"
#include "console/room/main_dlg.h"
#include "console/room/room_rules.h"
#include "net/secret_text.h"
#include "skin/utf8.h"
#include "toolkit/button.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/field_frame.h"
#include "toolkit/image_set.h"
#include "toolkit/text.h"

namespace {

// The frames that show the error look, in the form's order.
constexpr const wchar_t* kMarkedFrames[] = {L"nickname_reg_frame", L"password_reg_frame",  L"e_mail_reg_frame",
                                            L"video_resolution_frame", L"server_type_frame", L"location_users_frame"};

// Looks the name up anywhere in the window and casts it to the type the member expects. `out` is
// written either way, so it becomes null when the control is missing or has another type.
template <class T>
bool BindTo(const CMainDlg& window, const wchar_t* name, T*& out) {
  out = dynamic_cast<T*>(window.Control(name));
  return out != nullptr;
}

}  // namespace

// The `&&` chain stops at the first control that fails to bind, so later members keep their
// earlier value. The function then returns false, and no filters are installed unless every
// control is bound.
bool CMainDlg::BindRegistration() {
  const bool bound =
      BindTo(*this, L"nickname_reg_edit", nickname_reg_edit_) && BindTo(*this, L"password_reg_edit", password_reg_edit_) &&
      BindTo(*this, L"retype_password_reg_edit", retype_password_reg_edit_) &&
      BindTo(*this, L"e_mail_reg_edit", email_reg_edit_) && BindTo(*this, L"video_resolution_combo", video_combo_) &&
      BindTo(*this, L"server_type_combo", server_type_combo_) &&
      BindTo(*this, L"location_users_combo", location_combo_) &&
      BindTo(*this, L"detailed_country_selection_reg_chek", country_list_check_) &&
      BindTo(*this, L"tell_me_features_by_email_reg_button", feature_news_check_) &&
      BindTo(*this, L"run_on_startup_reg_chek", run_on_startup_check_) &&
      BindTo(*this, L"password_strength_reg", strength_text_) &&
      BindTo(*this, L"password_strength_reg_images", strength_images_) &&
      BindTo(*this, L"back_reg_button", back_reg_button_) &&
      BindTo(*this, room::kPanelRegistrationFill, pane_registration_) &&
      BindTo(*this, room::kPanelRegistrationLoading, pane_registration_loading_);
  if (!bound) return false;
  // The retype field gets the same filter as the password field so that both accept the same
  // characters.
  nickname_reg_edit_->SetFilter(room::FilterNickname);
  password_reg_edit_->SetFilter(room::FilterPassword);
  retype_password_reg_edit_->SetFilter(room::FilterPassword);
  email_reg_edit_->SetFilter(room::FilterEmail);
  return true;
}

// The registration form is reset each time it opens, so nothing typed in an earlier attempt is
// shown again.
void CMainDlg::OpenRegistration() {
  ReadForm();
  ResetRegistration();
  ShowPanel(room::kPanelRegistrationFill);
}

// The country-list check is cleared before FillLocations runs, because the location table is built
// from that check's state. RefreshStrength runs after the edits are emptied, so the meter starts
// with nothing judged.
void CMainDlg::ResetRegistration() {
  run_on_startup_check_->SetChecked(true);
  country_list_check_->SetChecked(false);
  feature_news_check_->SetChecked(true);
  nickname_reg_edit_->SetEditText(L"");
  password_reg_edit_->SetEditText(L"");
  retype_password_reg_edit_->SetEditText(L"");
  email_reg_edit_->SetEditText(L"");
  video_combo_->SetSelection(1);
  server_type_combo_->SetSelection(0);
  FillLocations();
  RefreshStrength();
}

// The combo's items follow `locations_` in the same order. A combo selection index therefore picks
// `locations_[index]`, whose alias SubmitRegistration sends.
void CMainDlg::FillLocations() {
  locations_ = room::MakeLocationTable(country_list_check_->IsChecked(),
                                       [this](const std::wstring& key) { return engine_.GetText(key); });
  location_combo_->ClearItems();
  for (const auto& [display, alias] : locations_) location_combo_->AddItem(display);
  location_combo_->SetSelection(0);
}

// Frames that are missing or are not field frames are skipped.
void CMainDlg::ClearRegistrationMarks() {
  for (const wchar_t* name : kMarkedFrames) {
    if (auto* frame = dynamic_cast<toolkit::CFieldFrameTS*>(Control(name))) frame->SetError(false);
  }
}

// A negative strength level is clamped to frame 0 of the meter. The text key is built from the
// level: level 2 reads `password_strength_level_2_text`.
void CMainDlg::RefreshStrength() {
  const std::wstring password = password_reg_edit_->GetEditText();
  const int level = engine_.GetPasswordStrength(password, nickname_reg_edit_->GetEditText());
  strength_images_->ShowFrame(static_cast<std::size_t>(std::max(level, 0)));
  // Nothing typed, nothing to judge: the grey meter alone.
  strength_text_->SetLabel(password.empty() ? std::wstring()
                                            : server_controls::FormatText(
                                                  engine_.GetText(L"password_strength_text"),
                                                  {engine_.GetText(L"password_strength_level_" +
                                                                   std::to_wstring(level) + L"_text")}));
  Repaint();
}

// Returns true when the key was handled here, and false to let the normal key handling take it.
bool CMainDlg::OnRegistrationKey(const platform::KeyEvent& event) {
  if (event.key == platform::kKeyEscape) {
    // At once, not posted: keys typed right after it belong to the sign-in
    // form, which must have the focus before they are handled.
    CancelRegistration();
    return true;
  }
  // Only Escape and Return are handled here; every other key goes on.
  if (event.key != platform::kKeyReturn) return false;
  // A focused button takes Return as its own press.
  for (const toolkit::CObjectTS* button : {Control(L"submit_reg_button"), Control(L"cancel_reg_button")}) {
    // A focused submit or cancel button gets Return itself, so this handler returns false.
    if (button != nullptr && button->GetWindow() != nullptr && button->GetWindow()->HasFocus()) return false;
  }
  // Return moves on through the fields; on the last one it submits.
  if (location_combo_->HasFocusInside()) {
    PostCommand(room_cmd::kSubmitRegButton);
  } else {
    MoveFocus(true);
  }
  return true;
}

// Failures are reported together. Every failing field's frame is marked, all of their texts go
// into one error message, and the focus returns to the first failing frame. Its handle stays 0
// when that frame is not found.
void CMainDlg::SubmitRegistration() {
  room::RegistrationEntries entries;
  entries.nickname = nickname_reg_edit_->GetEditText();
  entries.password = password_reg_edit_->GetEditText();
  entries.email = email_reg_edit_->GetEditText();
  entries.server_type_item = server_type_combo_->GetSelection();
  entries.location_item = location_combo_->GetSelection();
  const std::vector<room::FormFailure> failures =
      room::CheckRegistration(entries, [this](std::wstring_view email) { return engine_.IsValidEmail(email); });
  ClearRegistrationMarks();
  if (!failures.empty()) {
    std::vector<std::wstring> texts;
    for (const room::FormFailure& failure : failures) {
      texts.push_back(engine_.GetText(failure.key));
      if (auto* frame = dynamic_cast<toolkit::CFieldFrameTS*>(Control(failure.control))) frame->SetError(true);
    }
    // The focus goes back to the first field to correct.
    platform::WindowHandle focus_back = 0;
    if (auto* frame = dynamic_cast<toolkit::CFieldFrameTS*>(Control(failures.front().control))) {
      focus_back = frame->Handle();
    }
    engine_.ShowError(dialog::kAssignId, Handle(), room::FailureMessage(texts), focus_back);
    return;
  }

  // Send is answered before it returns: `op.result` and `op.room` are read right after it. The
  // password copy is wiped once the send is done.
  RoomOperationEvent op(room_op::kRegister, Handle(), skin::WideToUtf8(entries.nickname));
  op.password = skin::WideToUtf8(entries.password);
  op.email = skin::WideToUtf8(entries.email);
  op.registration_flags = room::RegistrationFlags(entries.server_type_item, video_combo_->GetSelection(),
                                                  feature_news_check_->IsChecked());
  // A selection of -1 becomes a huge `size_t`, fails the bounds check, and leaves the location
  // unset.
  const auto location = static_cast<std::size_t>(entries.location_item);
  if (location < locations_.size()) op.location = skin::WideToUtf8(locations_[location].second);
  // The check's state is read now, so changing it while the registration waits has no effect on
  // what is applied.
  register_run_on_startup_ = run_on_startup_check_->IsChecked();
  engine_.Send(&op, kModuleCore);
  net::wipe_text(op.password);
  if (op.result == 0) {
    // `registering_` holds the nickname the core reports. OnRegistrationResult uses it to match
    // the answer, and CancelRegistration uses it to cancel.
    registering_ = op.room;
    ShowPanel(room::kPanelRegistrationLoading);
  } else if (op.result == room_op::kBusy) {
    ShowPanelWithMessage(room::kPanelRegistrationFill, L"error_reg_room_already_registration");
  } else {
    ShowPanelWithMessage(room::kPanelRegistrationFill, engine_.GetSdkErrorKey(op.result));
  }
}

// A cancel is sent only while a registration runs. Clearing `registering_` makes
// OnRegistrationResult ignore an answer that arrives late.
void CMainDlg::CancelRegistration() {
  if (!registering_.empty()) {
    RoomOperationEvent op(room_op::kCancelRegistration, Handle(), registering_);
    engine_.Send(&op, kModuleCore);
    registering_.clear();
  }
  ShowPanel(room::kPanelSignOut);
}

void CMainDlg::OnRegistrationResult(const Messages::FromNet::OperationResult& record) {
  // A cancelled registration's answer may already have been on its way.
  if (registering_.empty() || record.text != registering_) return;
  registering_.clear();
  if (record.result != 0) {
    ShowPanelWithMessage(room::kPanelRegistrationFill, engine_.GetOperationErrorKey(record.result));
    return;
  }
  // On success the run-on-startup choice from submit time is queued for the settings store. The
  // new room's nickname and password come from the record, and both saving and auto sign-in are
  // switched on.
  writer_.Queue([on = register_run_on_startup_](console::SettingsStore& store) { store.SetRunOnStartup(on); });
  nickname_ = record.text;
  password_ = record.second_text;
  save_password_ = true;
  auto_sign_in_ = true;
  // The form of the new room, filled: one press signs it in.
  ShowPanel(room::kPanelSignOut);
  RefreshCaption();
}
