#pragma once
// The engine's services as the modules see them. IEngine routes events;
// IEngineEx adds the services every module uses and is also the registry
// interface of the settings store (console/settings_store.h).
//
// Threads: everything here is for the GUI thread, except the calls marked
// "Any thread".

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/engine/events.h"
#include "console/settings_store.h"
#include "platform/message_loop.h"

namespace Messages {
class Message;
}
namespace skin {
class ISkinParser;
class IImageEngine;
}  // namespace skin

// A top-level skinned window object that queues itself for deletion once
// its window has handled its last message. The engine's task thread calls
// SelfDestroy, so the object is never deleted inside its own window
// procedure.
class ISelfDestroyerGUIEngine {
 public:
  virtual void SelfDestroy() = 0;

 protected:
  ~ISelfDestroyerGUIEngine() = default;
};

class IEngine {
 public:
  struct Pimpl;  // console/engine/details/engine_pimpl.h

  virtual ~IEngine();

  // `module` -1 calls every module in slot order 0-3 and returns 0;
  // otherwise the one module's result (0 for an empty slot). Each module is
  // held by an extra reference for its call.
  virtual int Deliver(Event* event, int module) = 0;
  // Lets the engine handle types 2, 5, 6 and 8 first, then delivers.
  virtual int Send(Event* event, int module) = 0;
  // 0 before the window exists and once it is gone.
  virtual platform::WindowHandle GetEngineWindow() const = 0;

  // The localised text for a string key; empty when missing.
  std::wstring GetText(std::wstring_view key) const;
  platform::MessageLoop& GetMessageLoop() const;
  skin::ISkinParser& GetSkin() const;
  skin::IImageEngine& GetImageEngine() const;

  // Gift threshold -> picture pattern and name key (console/engine/virtual_gifts.h).
  const std::map<int, std::pair<std::wstring, std::wstring>>& GetVirtualGifts() const;

  // Any thread. Queues a window object for deletion on the task thread.
  void DeleteLater(ISelfDestroyerGUIEngine* object);
  // Any thread. Posts a record across the thread switch; false (and the
  // record released) when there is no engine window to take it.
  bool PostToGui(std::shared_ptr<Messages::Message> record) const;

 protected:
  explicit IEngine(std::shared_ptr<Pimpl> pimpl);
  std::shared_ptr<Pimpl> pimpl_;
};

class IEngineEx : public IEngine, public console::IRegistry {
 public:
  // Formats the skin text "statuses" with the state as one lower-case hex
  // digit and the three numbers: the picture of a user's status.
  virtual std::wstring GetStatusImagePath(int state, int a, int b, int c) const = 0;
  // Hands the address to the desktop's opener; true when it started.
  virtual bool OpenUrl(const std::wstring& url) = 0;
  // As OpenUrl; "mailto:" targets (any case) longer than 1299 characters
  // are refused.
  virtual bool OpenLink(const std::wstring& target) = 0;
  // A warning (kind 1) or error (kind 2) simple dialog of style 1.
  virtual void ShowWarning(std::int32_t dialog_id, platform::WindowHandle owner, const std::wstring& text,
                           platform::WindowHandle focus_back) = 0;
  virtual void ShowError(std::int32_t dialog_id, platform::WindowHandle owner, const std::wstring& text,
                         platform::WindowHandle focus_back) = 0;
  virtual bool IsValidEmail(std::wstring_view text) const = 0;
  // 0 (weak) to 4 (strong).
  virtual int GetPasswordStrength(std::wstring_view password, std::wstring_view nickname) const = 0;
  // events::kShutDown through Send: everything closes, then the message loop ends.
  virtual void Shutdown() = 0;
  virtual bool FindBoundParameter(std::wstring_view control, std::wstring& parameter) const = 0;
  virtual std::wstring FindBoundControl(std::wstring_view parameter) const = 0;
  virtual std::wstring GetStopReasonKey(std::string_view identifier) const = 0;
  virtual std::wstring GetSdkErrorKey(std::int32_t code) const = 0;
  virtual std::wstring GetOperationErrorKey(std::int32_t code) const = 0;
  virtual bool IsNewVersionMessageWanted() = 0;
  virtual void GetVersion(int& major, int& minor, int& build, int& revision) const = 0;
  virtual void GetProductInfo(std::wstring& product_name, std::wstring& copyright) const = 0;
  // The settings store the registry face forwards to.
  virtual console::SettingsStore& GetSettings() = 0;

 protected:
  using IEngine::IEngine;
};
