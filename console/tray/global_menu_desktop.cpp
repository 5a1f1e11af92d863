/*
 * Turns the engine's global menu entries into a skinned pop-up record, tracks it at the pointer
 * through the host's menu tracker, and finds room windows from message-layer handles so they can
 * be tested or brought back. MenuRecord is static and only reads skin storage. TrackGlobalMenu
 * builds a CMenuTS on that record and wraps the tracking in the host's two modal-loop calls.
 * IsShown and ShowNormally both go through DialogOf, which asks the window behind a handle for its
 * dialog.
 */
#include "console/tray/global_menu_desktop.h"

#include "skin/layout/skin_storage.h"
#include "skin/layout/vocabulary.h"
#include "toolkit/dialog.h"
#include "toolkit/host.h"
#include "toolkit/menu.h"
#include "toolkit/messages.h"

namespace console {
namespace {

namespace item_field = skin::field::menu_item;

// The room window behind a handle of the message layer, or null when it is
// gone.
toolkit::CDialogTS* DialogOf(toolkit::IToolkitHost& host, platform::WindowHandle handle) {
  platform::MessageLoop* loop = host.GetMessageLoop();
  // With no loop or a zero handle there is nothing to ask, so the room counts as gone.
  if (loop == nullptr || handle == 0) return nullptr;
  // The reply to kMsgQueryDialog is read as the dialog's address.
  return reinterpret_cast<toolkit::CDialogTS*>(loop->SendMessage(handle, toolkit::kMsgQueryDialog));
}

}  // namespace

GlobalMenuDesktop::GlobalMenuDesktop(toolkit::IToolkitHost& host) : host_(host) {}

skin::__packet GlobalMenuDesktop::MenuRecord(const skin::ISkinStorage& storage,
                                             const std::vector<engine::GlobalMenuItem>& items) {
  // Tries "tray_menu" first, then "popup_menu_global", then a bare owner-drawn pop-up, whenever
  // the piece found is not a pop-up menu.
  skin::__packet menu = storage.GetSharedPiece(L"tray_menu");
  if (menu.GetType() != skin::kPopupMenuType) menu = storage.GetSharedPiece(L"popup_menu_global");
  if (menu.GetType() != skin::kPopupMenuType) {
    menu = skin::__packet(skin::kPopupMenuType);
    menu.SetNumber(skin::field::menu::kMenuFlags, toolkit::kMenuOwnerDrawn);
  }
  const skin::__packet item_template = storage.GetSharedPiece(L"item_menu_global");
  skin::__packet list(skin::kListType);
  std::int32_t index = skin::kFirstItem;
  // The template's own flags stay, except left out and text key: these
  // items are wanted and their texts are localised already.
  const std::int32_t template_flags =
      item_template.GetNumber(item_field::kFlags) & ~(toolkit::kMenuItemLeftOut | toolkit::kMenuItemTextKey);
  for (const engine::GlobalMenuItem& entry : items) {
    // A field's first value wins: the entry's values first, then whatever
    // else the template holds.
    skin::__packet item(skin::kListType);
    item.SetNumber(item_field::kId, entry.id);
    item.SetNumber(item_field::kFlags, template_flags | entry.flags);
    item.SetText(item_field::kText, entry.text);
    if (!entry.picture.empty()) item.SetText(item_field::kPicture, entry.picture);
    // Because the first value wins, the template never changes the id, flags, text or picture; it
    // only adds its other fields.
    for (const auto& [field, value] : item_template.Fields()) item.SetBytes(field, value.data);
    // Items are numbered from kFirstItem upward, one per entry, in the engine's order.
    list.SetRecord(index++, item);
  }
  menu.SetRecord(skin::field::menu::kItems, list);
  return menu;
}

void GlobalMenuDesktop::TrackGlobalMenu(const std::vector<engine::GlobalMenuItem>& items,
                                        platform::WindowHandle owner) {
  platform::IMenuTracker* tracker = host_.GetMenuTracker();
  // Without a tracker no menu can be shown, so the call does nothing.
  if (tracker == nullptr) return;
  toolkit::MenuOwner menu_owner;
  menu_owner.loop = host_.GetMessageLoop();
  menu_owner.window = owner;
  toolkit::CMenuTS menu(host_, menu_owner, MenuRecord(host_.GetSkinStorage(), items));
  platform::MenuTrackOptions options;
  // The menu opens at the pointer's current position, wherever the tray icon is.
  options.at = host_.GetWindowSystem().CursorPosition();
  // Keyboard filters keep running inside the tracker's loop.
  host_.OnModalLoop(true);
  menu.TrackPopup(*tracker, options);
  // Closes the modal loop opened above as soon as TrackPopup returns, so the two calls always come
  // in pairs.
  host_.OnModalLoop(false);
}

bool GlobalMenuDesktop::IsShown(platform::WindowHandle room) const {
  const toolkit::CDialogTS* dialog = DialogOf(host_, room);
  const platform::IPlatformWindow* window = dialog != nullptr ? dialog->GetWindow() : nullptr;
  // A room counts as not shown when it is hidden or minimised, and also when its dialog or window
  // is gone.
  return window != nullptr && window->IsVisible() && window->State() != platform::WindowState::kMinimized;
}

void GlobalMenuDesktop::ShowNormally(platform::WindowHandle room) {
  toolkit::CDialogTS* dialog = DialogOf(host_, room);
  if (dialog == nullptr) return;
  dialog->SetVisible(true);
  platform::IPlatformWindow* window = dialog->GetWindow();
  if (window == nullptr) return;
  // A minimised window is restored first, so raising and activating it brings it up at normal
  // size.
  if (window->State() == platform::WindowState::kMinimized) window->SetState(platform::WindowState::kNormal);
  window->Raise();
  window->Activate();
}

}  // namespace console
