/*
 * Writes a trace of a loaded window's controls to standard output, one flushed line per event, and
 * finds controls by name. Every search goes through Walk, a depth-first visit that offers each
 * parent before its children and stops as soon as the visitor returns false. Tracer keeps the last
 * reported focus, slider positions and control values, so a notification that changes nothing
 * prints nothing. Attach seeds the positions and belongs before the first notification.
 */
#include "tools/layoutview/trace.h"

#include <cstdio>
#include <functional>

#include "skin/utf8.h"
#include "toolkit/button.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/slider.h"
#include "toolkit/controls/tree_view.h"
#include "toolkit/messages.h"

namespace layoutview {
namespace {

void Line(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // A script reads the lines while the window is open.
  std::fflush(stdout);
}

// Names and item texts are wide strings, while output lines are UTF-8.
std::string Narrow(const std::wstring& s) { return skin::WideToUtf8(s); }

// Every object below `c`, depth first in child order, until `visit` says stop.
bool Walk(toolkit::CContainerBaseTS& c, const std::function<bool(toolkit::CObjectTS&)>& visit) {
  for (std::size_t i = 0; i < c.GetChildCount(); ++i) {
    toolkit::CObjectTS* child = c.GetChildAt(i);
    // A parent is visited before its children. A false result ends the whole walk, because it
    // returns through every level of recursion.
    if (!visit(*child)) return false;
    if (auto* inner = dynamic_cast<toolkit::CContainerBaseTS*>(child)) {
      if (!Walk(*inner, visit)) return false;
    }
  }
  return true;
}

}  // namespace

toolkit::CObjectTS* FindObject(toolkit::CContainerBaseTS& root, const std::wstring& name) {
  toolkit::CObjectTS* found = nullptr;
  Walk(root, [&](toolkit::CObjectTS& o) {
    // Returning false on the first match stops the walk, so with duplicate names the first in
    // depth-first order wins.
    if (o.GetName() == name) found = &o;
    return found == nullptr;
  });
  return found;
}

void Tracer::Attach() {
  Walk(root_, [this](toolkit::CObjectTS& o) {
    if (auto* slider = dynamic_cast<toolkit::CSliderTS*>(&o)) positions_[o.GetName()] = slider->GetPos();
    return true;
  });
}

void Tracer::Notified(const platform::Message& message) {
  if (message.id == toolkit::kMsgListNotify) {
    const auto& n = *reinterpret_cast<const toolkit::ListNotification*>(message.lparam);
    const auto* view = dynamic_cast<const toolkit::CRowViewTS*>(n.sender);
    if (view == nullptr) return;
    const char* what = n.event == toolkit::ListEvent::kSelectionChanged ? "select"
                       : n.event == toolkit::ListEvent::kExpanded       ? "expand"
                       : n.event == toolkit::ListEvent::kCollapsed      ? "collapse"
                                                                        : nullptr;
    if (what == nullptr) return;
    // A selection change names the view's current selection rather than the notification's item.
    // With nothing selected, the line ends in "-".
    const toolkit::RowItem* item = n.event == toolkit::ListEvent::kSelectionChanged ? view->GetSelection() : n.item;
    Line(std::string(what) + " " + Narrow(view->GetName()) + " " + (item != nullptr ? Narrow(item->text) : "-"));
  } else if (message.id == toolkit::kMsgSliderNotify) {
    const auto& n = *reinterpret_cast<const toolkit::SliderNotification*>(message.lparam);
    if (n.sender == nullptr) return;
    const std::wstring& name = n.sender->GetName();
    // operator[] inserts 0 for a slider Attach never saw, so if such a slider first moves to 0,
    // nothing is printed.
    int& last = positions_[name];
    if (n.position == last) return;
    last = n.position;
    Line("value " + Narrow(name) + " " + std::to_string(n.position));
  }
}

void Tracer::Command(std::int32_t command) {
  // A control's notification carries its code above the id.
  const std::int32_t id = command & 0xFFFF;
  // Example: 0x00030005 gives id 5 and code 3, and a plain command has code 0.
  const std::int32_t code = (command >> 16) & 0xFFFF;
  toolkit::CObjectTS* from = nullptr;
  Walk(root_, [&](toolkit::CObjectTS& o) {
    // The first object in walk order with this id and a window is taken. With none, the name
    // prints as "-" and no value line follows.
    if (o.GetId() == id && o.HasWindow()) from = &o;
    return from == nullptr;
  });
  const std::string name = from != nullptr ? Narrow(from->GetName()) : "-";
  if (code != 0) {
    Line("notify " + std::to_string(id) + " " + name + " " + std::to_string(code));
    // Combo boxes and edits: their value when it changed.
    auto* value = dynamic_cast<toolkit::IObjectValueTS*>(from);
    if (value != nullptr) {
      const std::wstring now = value->GetValue();
      // The first notification from a control always prints its value, since try_emplace reports
      // it as added.
      auto [at, added] = values_.try_emplace(from->GetName(), now);
      if (added || at->second != now) {
        at->second = now;
        Line("value " + name + " " + Narrow(now));
      }
    }
    return;
  }
  Line("command " + std::to_string(id) + " " + name);
  auto* button = dynamic_cast<toolkit::CButtonTS*>(from);
  if (button != nullptr && button->GetKind() != toolkit::CButtonTS::Kind::kPush &&
      button->GetKind() != toolkit::CButtonTS::Kind::kFrame) {
    Line("value " + Narrow(button->GetName()) + (button->IsChecked() ? " on" : " off"));
  }
}

void Tracer::MenuShown(bool open) { Line(open ? "menu open" : "menu closed"); }

void Tracer::FocusMoved() {
  toolkit::CObjectTS* focused = nullptr;
  Walk(root_, [&](toolkit::CObjectTS& o) {
    if (o.HasWindow() && o.GetWindow() != nullptr && o.GetWindow()->HasFocus() && &o != &root_.Self()) focused = &o;
    return focused == nullptr;
  });
  // focused_ is kept when nothing has focus, so focus coming back to the last reported control
  // prints no line.
  if (focused == nullptr || focused->GetName() == focused_) return;
  focused_ = focused->GetName();
  Line("focus " + Narrow(focused_));
}

}  // namespace layoutview
