/*
 * The backend-independent half of the message layer: name registration, the table from handles to
 * handlers, direct sends, and the fixed dispatch order for retrieved messages. Queueing, timers
 * and the run loop are left to derived backends. The filter and idle lists may change while they
 * are being walked: removal nulls the entry, and the walking_ count delays compaction until the
 * outermost walk ends.
 */
#include "platform/message_loop.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <mutex>
#include <string>

namespace platform {

MessageId RegisterMessageName(std::string_view name) {
  // The function-local statics are initialised once, and the mutex guards the map because any
  // thread may register names.
  static std::mutex lock;
  static std::map<std::string, MessageId, std::less<>> names;
  if (name.empty()) return 0;
  std::lock_guard guard(lock);
  auto it = names.find(name);
  if (it != names.end()) return it->second;
  // Names are never removed, so the map's size counts earlier registrations: the third new name
  // gets 0xC002. Once 0xFFFF has been handed out, further names get 0 and are not stored.
  MessageId next = kMsgFirstRegistered + static_cast<MessageId>(names.size());
  if (next > kMsgLastRegistered) return 0;
  names.emplace(std::string(name), next);
  return next;
}

MessageLoop::MessageLoop() : gui_thread_(std::this_thread::get_id()) {}

MessageLoop::~MessageLoop() = default;

WindowHandle MessageLoop::CreateWindow(IWindowProc* proc) {
  assert(OnGuiThread() && "windows are made on the GUI thread");
  // A null handler gets no handle and 0 is returned.
  if (proc == nullptr) return 0;
  WindowHandle handle = next_handle_++;
  windows_.emplace(handle, proc);
  return handle;
}

void MessageLoop::DestroyWindow(WindowHandle window) {
  auto it = windows_.find(window);
  // Unknown handles are ignored, so destroying a window twice does nothing.
  if (it == windows_.end()) return;
  Message destroy;
  destroy.window = window;
  destroy.id = kMsgDestroy;
  it->second->OnMessage(destroy);
  // Erasing by key rather than by iterator avoids using an iterator that would be invalid if the
  // handler already erased the window.
  windows_.erase(window);  // the handler may have destroyed it already
  OnWindowDestroyed(window);
}

bool MessageLoop::IsWindow(WindowHandle window) const { return windows_.contains(window); }

std::intptr_t MessageLoop::SendMessage(WindowHandle window, MessageId id, std::uintptr_t wparam,
                                       std::intptr_t lparam) {
  assert(OnGuiThread() && "SendMessage is for the GUI thread; post from other threads");
  auto it = windows_.find(window);
  if (it == windows_.end()) return 0;
  Message message;
  message.window = window;
  message.id = id;
  message.wparam = wparam;
  message.lparam = lparam;
  return it->second->OnMessage(message);
}

bool MessageLoop::PostMessage(WindowHandle window, MessageId id, std::uintptr_t wparam, std::intptr_t lparam,
                              std::shared_ptr<void> payload) {
  return PostMessage(Message{window, id, wparam, lparam, std::move(payload)});
}

void MessageLoop::AddMessageFilter(IMessageFilter* filter) { filters_.push_back(filter); }

void MessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
  // Null instead of erase: a filter may remove itself while the list is walked.
  std::replace(filters_.begin(), filters_.end(), filter, static_cast<IMessageFilter*>(nullptr));
}

void MessageLoop::AddIdleHandler(IIdleHandler* handler) { idle_handlers_.push_back(handler); }

void MessageLoop::RemoveIdleHandler(IIdleHandler* handler) {
  std::replace(idle_handlers_.begin(), idle_handlers_.end(), handler, static_cast<IIdleHandler*>(nullptr));
}

void MessageLoop::SetThreadMessageHook(MessageHook hook) { hook_ = std::move(hook); }

bool MessageLoop::RunMessageFilters(Message& message) {
  bool handled = false;
  ++walking_;
  // The walk runs backwards over the list, so the newest filter is asked first and the walk stops
  // at the first one that handles the message.
  for (std::size_t i = filters_.size(); i-- > 0 && !handled;) {
    if (filters_[i] != nullptr) handled = filters_[i]->PreTranslateMessage(message);
  }
  if (--walking_ == 0) std::erase(filters_, nullptr);
  return handled;
}

void MessageLoop::DispatchRetrieved(Message message) {
  assert(OnGuiThread());
  if (hook_) {
    // The hook is called through a copy because it may replace or clear hook_ while it runs.
    MessageHook hook = hook_;  // the hook may remove itself
    hook(message);
  }
  // The filters and the handler see the message as the hook left it, possibly rewritten.
  if (RunMessageFilters(message)) return;
  auto it = windows_.find(message.window);
  if (it == windows_.end()) return;  // the window is gone: the message and its payload are dropped
  it->second->OnMessage(message);
}

void MessageLoop::RunIdleHandlers() {
  ++walking_;
  // The size is read on every pass, so handlers added during the walk also run in this pass.
  for (std::size_t i = 0; i < idle_handlers_.size(); ++i) {
    if (idle_handlers_[i] != nullptr) idle_handlers_[i]->OnIdle();
  }
  if (--walking_ == 0) std::erase(idle_handlers_, nullptr);
}

}  // namespace platform
