/*
 * Non-virtual IEngine services that all read the shared Pimpl: text lookup, the message loop, the
 * skin and image engines, the gift table, deferred deletion through the task thread, and posting
 * across threads to the engine window.
 */
#include "console/engine/engine.h"

#include "console/engine/details/engine_pimpl.h"
#include "console/engine/thread_switch.h"

IEngine::IEngine(std::shared_ptr<Pimpl> pimpl) : pimpl_(std::move(pimpl)) {}

IEngine::~IEngine() = default;

std::wstring IEngine::GetText(std::wstring_view key) const {
  return pimpl_->parser ? pimpl_->parser->GetString(key) : std::wstring();
}

platform::MessageLoop& IEngine::GetMessageLoop() const { return pimpl_->loop; }

// Dereferences with no check, so callers need the parser (and, below, the image engine) to be set.
skin::ISkinParser& IEngine::GetSkin() const { return *pimpl_->parser; }

skin::IImageEngine& IEngine::GetImageEngine() const { return *pimpl_->images; }

const std::map<int, std::pair<std::wstring, std::wstring>>& IEngine::GetVirtualGifts() const {
  return pimpl_->virtual_gifts;
}

void IEngine::DeleteLater(ISelfDestroyerGUIEngine* object) { pimpl_->tasks.Queue(object); }

bool IEngine::PostToGui(std::shared_ptr<Messages::Message> record) const {
  const platform::WindowHandle window = pimpl_->engine_window.load();
  // On false, the record reference held here is released when the call returns.
  if (window == 0 || record == nullptr) return false;
  return pimpl_->loop.PostMessage(window, pimpl_->thread_switch_message, 0, 0, std::move(record));
}
