#include "console/dialogs/simple_dialogs_module.h"

#include <algorithm>
#include <string>

#include "skin/layout/vocabulary.h"
#include "skin/parser/skin_parser.h"
#include "toolkit/host.h"
#include "toolkit/edit.h"
#include "toolkit/messages.h"

using console::dialogs::CSimpleDlg;
using console::dialogs::CSimpleDlgBase;
using console::dialogs::OwnerWindows;

namespace {

// Loads, fits and fills a dialog from its layout; null when the skin has
// no such layout.
std::unique_ptr<CSimpleDlgBase> Build(std::unique_ptr<CSimpleDlgBase> dialog, skin::__packet layout) {
  if (layout.GetType() != skin::kDialogType) return nullptr;
  dialog->Initialise(layout);
  return dialog;
}

}  // namespace

CSimpleDialogsModuleBase::CSimpleDialogsModuleBase(IEngineEx& engine, toolkit::IToolkitHost& host)
    : engine_(engine), host_(host) {
  if (platform::MessageLoop* loop = host_.GetMessageLoop()) window_ = loop->CreateWindow(this);
}

CSimpleDialogsModuleBase::~CSimpleDialogsModuleBase() {
  // Nobody is told any more: the engine is going.
  open_.clear();
  retired_.clear();
  if (platform::MessageLoop* loop = host_.GetMessageLoop(); loop != nullptr && window_ != 0) {
    loop->DestroyWindow(window_);
  }
}

int CSimpleDialogsModuleBase::OnEvent(Event* event) {
  switch (event->type) {
    case events::kCloseEverything:
      DestroyAll();
      break;
    case events::kShowDialog:
      Show(*static_cast<DialogRequestEvent*>(event));
      break;
    case events::kDialogResult:
      Finish(*static_cast<const DialogResultEvent*>(event));
      break;
    case events::kDisableOwner:
      DisableOwner(static_cast<const OwnerEvent*>(event)->window);
      break;
    case events::kEnableOwner:
      EnableOwner(static_cast<const OwnerEvent*>(event)->window);
      break;
    default:
      break;
  }
  return 0;
}

std::int32_t CSimpleDialogsModuleBase::TakeId() {
  while (!free_ids_.empty()) {
    const std::int32_t id = free_ids_.front();
    free_ids_.pop_front();
    if (!open_.contains(id)) return id;
  }
  while (open_.contains(next_id_)) ++next_id_;
  return next_id_++;
}

void CSimpleDialogsModuleBase::Show(DialogRequestEvent& request) {
  if (IsDuplicate(request)) return;
  if (request.id == dialog::kAssignId) request.id = TakeId();
  request.assigned_id = request.id;

  // A newer request of the same id takes the old dialog's place; the old
  // one reports as cancelled first.
  if (CSimpleDlgBase* old = Find(request.id)) {
    if (!MayReplace(request.id)) return;
    old->CloseReplaced();
  }

  const OwnerWindows owner = FindOwner(request.owner);
  std::unique_ptr<CSimpleDlgBase> created = CreateDialog(request, owner);
  if (created == nullptr) return;  // an unknown kind, or a skin without the layout
  CSimpleDlgBase& dialog = *created;
  open_[request.id] = std::move(created);
  // Made over an owner another dialog keeps disabled, it would start disabled.
  if (dialog.GetWindow() != nullptr) dialog.GetWindow()->SetEnabled(true);

  // The desktop offers no clip box: an owner counts as covered when it is
  // hidden, minimised or not the active window.
  platform::IPlatformWindow* owner_window = owner.Window();
  platform::IPlatformWindow* root = owner.RootWindow() != nullptr ? owner.RootWindow() : owner_window;
  const bool covered = root != nullptr && (!root->IsVisible() ||
                                           root->State() == platform::WindowState::kMinimized || !root->IsActive());
  if (request.restore_owner && covered) {
    if (root->State() == platform::WindowState::kMinimized) root->SetState(platform::WindowState::kNormal);
    root->SetVisible(true);
    root->Activate();
  }
  // Twice at 500 ms: the taskbar entry of a covered owner flashes a second.
  if (request.flash_owner && covered) root->RequestAttention(1000);

  // A hidden or minimised owner gets its dialog when it is shown again
  // (the dialog follows its top-level window's showing).
  if (root != nullptr && (!root->IsVisible() || root->State() == platform::WindowState::kMinimized)) return;

  dialog.SetVisible(true);
  platform::IPlatformWindow* window = dialog.GetWindow();
  if (window == nullptr) return;
  if (request.below_owner && root != nullptr) {
    window->StackUnder(*root);
  } else {
    window->Raise();
    window->Activate();
  }
}

void CSimpleDialogsModuleBase::DisableOwner(platform::WindowHandle window) {
  auto [it, added] = disabled_.try_emplace(window);
  if (added) {
    // Application-wide dialogs belong to no window of ours: counted all
    // the same, nothing to disable.
    if (platform::IPlatformWindow* owner = FindOwner(window).Window()) {
      owner->SetEnabled(false);
      // Our dialogs are windows owned by it, and a disabled window takes
      // its owned windows with it: they stay usable.
      for (auto& [id, dialog] : open_) {
        if (dialog->HasWindows() && dialog->GetWindow() != nullptr) dialog->GetWindow()->SetEnabled(true);
      }
    }
  }
  ++it->second.count;
}

void CSimpleDialogsModuleBase::EnableOwner(platform::WindowHandle window) {
  auto it = disabled_.find(window);
  if (it == disabled_.end()) return;
  if (--it->second.count > 0) return;
  disabled_.erase(it);
  if (platform::IPlatformWindow* owner = FindOwner(window).Window()) owner->SetEnabled(true);
}

int CSimpleDialogsModuleBase::DisableCount(platform::WindowHandle window) const {
  auto it = disabled_.find(window);
  return it == disabled_.end() ? 0 : it->second.count;
}

void CSimpleDialogsModuleBase::Finish(const DialogResultEvent& result) {
  auto it = open_.find(result.id);
  if (it == open_.end()) return;
  if (!it->second->HasReported()) {
    // A result for a dialog still open is a request to close it: it closes
    // as by Escape and reports, which brings it back here.
    it->second->CloseWith(toolkit::kCommandCancel);
    return;
  }
  std::unique_ptr<CSimpleDlgBase> done = std::move(it->second);
  open_.erase(it);
  if (done->HasWindows()) done->SetVisible(false);
  if (result.id >= 0 && result.id < kReusableBelow) free_ids_.push_back(result.id);
  retired_.push_back(std::move(done));
  if (platform::MessageLoop* loop = host_.GetMessageLoop(); loop != nullptr && window_ != 0) {
    loop->PostMessage(window_, console::dialogs::kMsgDestroyDialog);
  }
}

std::vector<console::dialogs::CSimpleDlgBase*> CSimpleDialogsModuleBase::OpenDialogs() const {
  std::vector<console::dialogs::CSimpleDlgBase*> open;
  for (const auto& [id, dialog] : open_) {
    if (!dialog->HasReported()) open.push_back(dialog.get());
  }
  return open;
}

void CSimpleDialogsModuleBase::HideAll() {
  for (auto& [id, dialog] : open_) {
    if (dialog->HasWindows()) dialog->SetVisible(false);
  }
}

void CSimpleDialogsModuleBase::DestroyAll() {
  std::vector<std::int32_t> ids;
  for (const auto& [id, dialog] : open_) ids.push_back(id);
  for (std::int32_t id : ids) {
    CSimpleDlgBase* dialog = Find(id);
    if (dialog == nullptr) continue;
    dialog->CloseWith(toolkit::kCommandCancel);
  }
  // Whatever did not report (a result nobody finished) goes too.
  for (auto& [id, dialog] : open_) {
    if (dialog->HasWindows()) dialog->SetVisible(false);
    retired_.push_back(std::move(dialog));
  }
  open_.clear();
}

CSimpleDlgBase* CSimpleDialogsModuleBase::Find(std::int32_t id) const {
  auto it = open_.find(id);
  return it == open_.end() ? nullptr : it->second.get();
}

OwnerWindows CSimpleDialogsModuleBase::FindOwner(platform::WindowHandle owner) const {
  OwnerWindows found;
  found.owner = owner;
  platform::MessageLoop* loop = host_.GetMessageLoop();
  if (owner == 0 || loop == nullptr || !loop->IsWindow(owner)) return found;
  auto* dialog = reinterpret_cast<toolkit::CDialogTS*>(loop->SendMessage(owner, toolkit::kMsgQueryDialog));
  if (dialog == nullptr) return found;
  found.owner_dialog = dialog;
  found.root_dialog = dialog;
  // Up through the windows it lives in to the top-level one.
  toolkit::CObjectTS* at = dialog;
  while (toolkit::CContainerBaseTS* up = at->GetWindowContainer()) {
    at = &up->Self();
    if (auto* outer = dynamic_cast<toolkit::CDialogTS*>(at)) found.root_dialog = outer;
  }
  found.root = found.root_dialog->Handle();
  return found;
}

std::intptr_t CSimpleDialogsModuleBase::OnMessage(const platform::Message& message) {
  if (message.id == console::dialogs::kMsgDestroyDialog) retired_.clear();
  return 0;
}

void CSimpleDialogsModuleBase::AdjustLayout(const DialogRequestEvent& request, skin::__packet& layout) {
  using console::dialogs::EditChildRecord;
  using console::dialogs::SetCaption;
  namespace button = skin::field::button;
  const bool question = request.kind == dialog::kKindYesNo || request.kind == dialog::kKindYesNoCancel;
  static const wchar_t* const kQuestionKeys[] = {L"yes", L"no", L"cancel"};
  for (std::size_t i = 0; i < request.button_texts.size(); ++i) {
    const std::wstring name = L"but" + std::to_wstring(i + 1) + L"_sd";
    EditChildRecord(layout, name, [&](skin::__packet& record) {
      if (!request.button_texts[i].empty()) {
        SetCaption(record, button::kCaption, request.button_texts[i], false);
      } else if (question) {
        SetCaption(record, button::kCaption, kQuestionKeys[i], true);
      }
    });
  }
  EditChildRecord(layout, L"edit_sd", [&](skin::__packet& record) {
    using console::dialogs::Overwrite;
    if (request.password) {
      const std::int32_t flags = record.GetNumber(skin::field::kFlags) | toolkit::CEditTS::kFlagPassword;
      Overwrite(record, skin::field::kFlags, [&](skin::__packet& p) { p.SetNumber(skin::field::kFlags, flags); });
    }
    if (request.input_limit > 0) {
      Overwrite(record, skin::field::edit::kMaxLength,
                [&](skin::__packet& p) { p.SetNumber(skin::field::edit::kMaxLength, request.input_limit); });
    }
  });
  if (!request.check_box_text.empty()) {
    EditChildRecord(layout, L"checkbox_sd", [&](skin::__packet& record) {
      SetCaption(record, button::kCaption, request.check_box_text, false);
      SetCaption(record, button::kCheckedCaption, request.check_box_text, false);
    });
  }
}

std::unique_ptr<CSimpleDlgBase> CSimpleDialogsModuleBase::CreateDialog(const DialogRequestEvent& request,
                                                                        const OwnerWindows& owner) {
  if (request.kind < 0 || request.kind > 99) return nullptr;
  // The base knows the opaque and the transparent layouts only.
  const std::int32_t style = request.style == dialog::kStyleInside ? dialog::kStyleOpaque : request.style;
  skin::__packet layout = engine_.GetSkin().GetLayout(console::dialogs::LayoutName(style, request.kind));
  AdjustLayout(request, layout);
  return Build(std::make_unique<CSimpleDlgBase>(engine_, host_, request, owner), layout);
}

std::unique_ptr<CSimpleDlgBase> CSimpleDialogsModule::CreateDialog(const DialogRequestEvent& request,
                                                                    const OwnerWindows& owner) {
  if ((request.kind < 0 || request.kind > 99) && request.kind != dialog::kKindAbout) return nullptr;
  skin::__packet layout = engine_.GetSkin().GetLayout(console::dialogs::LayoutName(request.style, request.kind));
  if (request.kind != dialog::kKindAbout) AdjustLayout(request, layout);
  return Build(std::make_unique<CSimpleDlg>(engine_, host_, request, owner), layout);
}

bool CSimpleDialogsModule::IsDuplicate(const DialogRequestEvent& request) {
  return request.id == dialog::kIdNewVersion && Find(dialog::kIdNewVersion) != nullptr;
}
