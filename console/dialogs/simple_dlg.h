#pragma once
// CSimpleDlgBase: the generic simple dialog (message, question, one-field
// input) on a transparent skinned dialog; CSimpleDlg adds the about box's
// links. The module (simple_dialogs_module.h) makes them, one per request,
// and forgets them once they have reported. GUI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/engine/engine.h"
#include "console/engine/events.h"
#include "skin/layout/packet.h"
#include "toolkit/base_dialog.h"
#include "toolkit/gui_notify.h"

namespace console::dialogs {

// Command ids of the simple dialogs' controls.
inline constexpr std::int32_t kCommandLink = 121;
inline constexpr std::int32_t kCommandButton1 = 125;
inline constexpr std::int32_t kCommandButton2 = 126;
inline constexpr std::int32_t kCommandButton3 = 127;
inline constexpr std::int32_t kCommandClose = 128;
// The about box's links.
inline constexpr std::int32_t kCommandBlog = 1252;
inline constexpr std::int32_t kCommandHelp = 1253;
inline constexpr std::int32_t kCommandHome = 1254;
inline constexpr std::int32_t kCommandRegister = 1256;

// Posted to a dialog that has reported: it hides and is deleted later.
inline constexpr platform::MessageId kMsgDestroyDialog = 1032;

// What button value closing a dialog of `kind` with `command` reports.
std::int32_t ButtonResult(std::int32_t kind, std::int32_t command);

// Sets `field` of `record` anew through `set`, which gets the record
// without it.
void Overwrite(skin::__packet& record, std::int32_t field, const std::function<void(skin::__packet&)>& set);
// A dialog record's child named `name` (a record of type 0 when none).
skin::__packet ChildRecord(const skin::__packet& layout, const std::wstring& name);
// Changes the child record named `name` in place; false when none.
bool EditChildRecord(skin::__packet& layout, const std::wstring& name,
                     const std::function<void(skin::__packet&)>& edit);
// A button's caption (field 16) or checked caption (23): a string key, or
// with `as_key` false a text shown as it stands.
void SetCaption(skin::__packet& button, std::int32_t field, const std::wstring& text, bool as_key);

// The layout a request of this style and kind is built from.
std::wstring LayoutName(std::int32_t style, std::int32_t kind);

// The owner a dialog belongs to, as the module found it: the owner's
// window and its top-level window (both null for the desktop and the
// engine's hidden window), and their handles for the relay.
struct OwnerWindows {
  platform::WindowHandle owner = 0;
  platform::WindowHandle root = 0;
  toolkit::CDialogTS* owner_dialog = nullptr;
  toolkit::CDialogTS* root_dialog = nullptr;
  platform::IPlatformWindow* Window() const { return owner_dialog != nullptr ? owner_dialog->GetWindow() : nullptr; }
  platform::IPlatformWindow* RootWindow() const { return root_dialog != nullptr ? root_dialog->GetWindow() : nullptr; }
};

class CSimpleDlgBase : public toolkit::CTransparentDlgTS {
 public:
  CSimpleDlgBase(IEngineEx& engine, toolkit::IToolkitHost& host, const DialogRequestEvent& request,
                 const OwnerWindows& owner);
  ~CSimpleDlgBase() override;

  // Loads the (adjusted) layout and fills the parts from the request.
  void Initialise(const skin::__packet& layout);
  // Stacks the visible parts, sizes the dialog to them and puts it in its
  // place: inside the owner (style 2) or centred over it.
  void LayOut();
  // Closes as `command` says: reports the result to every module.
  void CloseWith(std::int32_t command);
  // Closes with button 0 whatever the kind: a newer request took its place.
  void CloseReplaced();

  bool HasReported() const { return reported_; }
  std::int32_t Style() const { return request_.style; }
  std::int32_t Kind() const { return request_.kind; }
  std::int32_t Id() const { return request_.id; }
  const DialogRequestEvent& Request() const { return request_; }
  const OwnerWindows& Owner() const { return owner_; }
  // False once its owner window is gone: the owner's windows took this
  // dialog's with them, so only the report is left to give.
  bool HasWindows() const;
  // Whether this dialog still keeps its owner disabled.
  bool DisablesOwner() const { return owner_disabled_; }

  std::intptr_t OnMessage(const platform::Message& message) override;
  bool OnCloseRequest() override;
  void OnVisibilityChange(bool visible) override;

 protected:
  void OnCommand(std::int32_t id) override;
  // Commands of the concrete dialog; true when handled.
  virtual bool OnOwnCommand(std::int32_t /*id*/) { return false; }
  // Fills the parts a concrete dialog has beyond the generic ones.
  virtual void InitialiseOwnParts() {}
  virtual bool IsAbout() const { return false; }

  IEngineEx& engine_;
  DialogRequestEvent request_;

 private:
  void FillGeneric();
  void Report(std::int32_t button);
  void Follow(bool follow);
  void PlaceInsideOwner();
  int Margin() const;

  OwnerWindows owner_;
  bool reported_ = false;
  bool owner_disabled_ = false;
  bool shown_once_ = false;
  std::array<std::wstring, 3> captions_;
  int width_ = 0;
  int height_ = 0;
};

class CSimpleDlg final : public CSimpleDlgBase {
 public:
  using CSimpleDlgBase::CSimpleDlgBase;

 protected:
  bool OnOwnCommand(std::int32_t id) override;
  void InitialiseOwnParts() override;
  bool IsAbout() const override { return request_.kind == dialog::kKindAbout; }
};

}  // namespace console::dialogs
