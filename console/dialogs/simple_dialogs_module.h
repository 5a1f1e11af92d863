#pragma once
// Module 2: every message box, question, one-field input box and the about
// box. Any module asks for one with events::kShowDialog; the dialog answers
// with events::kDialogResult to all modules; a kDialogResult sent to this
// module for a dialog still open closes it as Escape would. The module keeps
// the open dialogs by id, replaces a dialog by a newer request of the same id, and
// keeps owners disabled while dialogs of style 0 and 1 are up (counted per
// window, so nested dialogs keep their owner disabled until the last one
// closes). GUI thread only.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "console/dialogs/simple_dlg.h"
#include "console/engine/engine.h"
#include "console/engine/gui_module.h"
#include "toolkit/host.h"

class CSimpleDialogsModuleBase : public Modules::IGUIModule, private platform::IWindowProc {
 public:
  // The first id handed out to requests that ask for one.
  static constexpr std::int32_t kFirstAutomaticId = 10000;
  // Ids below this go back into the free-id queue when their dialog closes.
  static constexpr std::int32_t kReusableBelow = 1000;

  CSimpleDialogsModuleBase(IEngineEx& engine, toolkit::IToolkitHost& host);
  ~CSimpleDialogsModuleBase() override;
  CSimpleDialogsModuleBase(const CSimpleDialogsModuleBase&) = delete;
  CSimpleDialogsModuleBase& operator=(const CSimpleDialogsModuleBase&) = delete;

  int OnEvent(Event* event) override;

  virtual void Show(DialogRequestEvent& request);
  virtual void DisableOwner(platform::WindowHandle window);
  virtual void EnableOwner(platform::WindowHandle window);
  virtual void Finish(const DialogResultEvent& result);
  virtual void HideAll();
  // Every open dialog reports as if closed by Escape, releases its owner
  // and goes.
  virtual void DestroyAll();

  // For tests and the engine: the open dialog of this id, or null.
  console::dialogs::CSimpleDlgBase* Find(std::int32_t id) const;
  // The open dialogs that have not reported, by id.
  std::vector<console::dialogs::CSimpleDlgBase*> OpenDialogs() const;
  std::size_t OpenCount() const { return open_.size(); }
  // How many open dialogs keep `window` disabled (0 when none).
  int DisableCount(platform::WindowHandle window) const;

 protected:
  virtual std::unique_ptr<console::dialogs::CSimpleDlgBase> CreateDialog(const DialogRequestEvent& request,
                                                                         const console::dialogs::OwnerWindows& owner);
  // Fits the layout to the request before the dialog is built from it:
  // button captions, the input's limit and masking, the check box's text.
  virtual void AdjustLayout(const DialogRequestEvent& request, skin::__packet& layout);
  virtual bool MayReplace(std::int32_t /*id*/) { return true; }
  virtual bool IsDuplicate(const DialogRequestEvent& /*request*/) { return false; }

  console::dialogs::OwnerWindows FindOwner(platform::WindowHandle owner) const;

  IEngineEx& engine_;
  toolkit::IToolkitHost& host_;

 private:
  std::intptr_t OnMessage(const platform::Message& message) override;
  std::int32_t TakeId();

  std::int32_t next_id_ = kFirstAutomaticId;
  std::deque<std::int32_t> free_ids_;
  std::map<std::int32_t, std::unique_ptr<console::dialogs::CSimpleDlgBase>> open_;
  // Dialogs that have reported; deleted from the module's own message, never
  // inside a dialog's call.
  std::vector<std::unique_ptr<console::dialogs::CSimpleDlgBase>> retired_;
  struct Disabled {
    int count = 0;
    platform::IPlatformWindow* window = nullptr;
  };
  std::map<platform::WindowHandle, Disabled> disabled_;
  platform::WindowHandle window_ = 0;
};

class CSimpleDialogsModule final : public CSimpleDialogsModuleBase {
 public:
  using CSimpleDialogsModuleBase::CSimpleDialogsModuleBase;

 protected:
  // The about box (kind 106) and the generic kinds.
  std::unique_ptr<console::dialogs::CSimpleDlgBase> CreateDialog(const DialogRequestEvent& request,
                                                                 const console::dialogs::OwnerWindows& owner) override;
  // One new-version message at a time.
  bool IsDuplicate(const DialogRequestEvent& request) override;
};
