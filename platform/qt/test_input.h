#pragma once
// A test driver for Qt windows: mouse and key input delivered to a window's
// widget as Qt events, so that it travels the backend's own path (event
// mapping, focus) to the toolkit. For tests and tools; GUI thread only.

#include <string_view>

#include "platform/window.h"

namespace platform::qt {

enum class MouseAction { kMove, kPress, kRelease, kDoubleClick };

// False when the window is not one of the Qt backend's.
bool SendMouse(IPlatformWindow& window, MouseAction action, Point pos, MouseButton button = MouseButton::kLeft,
               unsigned modifiers = 0);
// Press and release at `pos`.
bool Click(IPlatformWindow& window, Point pos, unsigned modifiers = 0);
// Press and release of one key (a KeyCode, or a letter or digit); `text`
// is what it types.
bool SendKey(IPlatformWindow& window, int key, unsigned modifiers = 0, std::wstring_view text = {});
// Each character typed as its own key.
bool Type(IPlatformWindow& window, std::wstring_view text);
// The same to whichever widget has the keyboard focus (a native text edit
// inside a window); false when none has it.
bool SendKeyToFocus(int key, unsigned modifiers = 0, std::wstring_view text = {});
bool TypeToFocus(std::wstring_view text);
// Delivers what Qt has queued (activation, focus, posted paints).
void ProcessPendingEvents();

}  // namespace platform::qt
