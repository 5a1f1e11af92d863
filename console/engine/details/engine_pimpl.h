#pragma once
// The engine's private state, shared by IEngine's non-virtual services and
// CGUIBase. Not for modules.

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "console/engine/details/task_thread.h"
#include "console/engine/engine.h"
#include "console/engine/gui_module.h"
#include "console/engine/virtual_gifts.h"
#include "net/thread_checker.h"
#include "platform/message_loop.h"
#include "skin/image_engine.h"
#include "skin/parser/skin_parser.h"

namespace toolkit {
class CSharedToolTipTS;
}

struct IEngine::Pimpl {
  explicit Pimpl(platform::MessageLoop& message_loop, console::engine::TaskThread::Log log)
      : loop(message_loop), tasks(std::move(log)) {
    user_list::FillVirtualGifts(virtual_gifts);
  }

  platform::MessageLoop& loop;
  // The shared tooltip of the skinned controls, when the run has one.
  // Shared, so that its deleter comes from whoever made it: the engine does
  // not link the toolkit.
  std::shared_ptr<toolkit::CSharedToolTipTS> tooltip;
  // The background task queue with its thread and stop event.
  console::engine::TaskThread tasks;
  std::array<std::shared_ptr<Modules::IGUIModule>, kModuleCount> modules;
  // Declared before the parser, which refers to it: destroyed after it.
  std::shared_ptr<skin::IImageEngine> images;
  std::shared_ptr<skin::ISkinParser> parser;
  // Gift threshold -> image pattern and name key: the user list model's table.
  std::map<int, std::pair<std::wstring, std::wstring>> virtual_gifts;

  // Any thread reads it to post across the thread switch.
  std::atomic<platform::WindowHandle> engine_window{0};
  platform::MessageId thread_switch_message = 0;
  // The GUI thread, where records posted across the thread switch arrive.
  net::thread_checker gui_thread;
};
