#pragma once
// One native text entry inside a platform window: the desktop's own line or
// plain-text editor, so that input methods, clipboard, selection, undo and
// accessibility are the desktop's. It is frameless and, unless told
// otherwise, transparent: the window it lives in paints what lies under the
// text. Backends: Qt (a QLineEdit or QPlainTextEdit child widget) and a
// headless one that edits its text from key events. GUI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

enum class TextEditMode {
  kSingleLine,       // scrolls horizontally, Return is left to the window
  kMultiLineWrap,    // word wrap, vertical scroll bar, Return breaks the line
  kMultiLineNoWrap,  // both scroll bars, Return breaks the line
};

// The character a password edit displays for each character of its text.
inline constexpr wchar_t kPasswordBullet = 0x2022;

struct TextEditOptions {
  TextEditMode mode = TextEditMode::kSingleLine;
  bool password = false;  // displays a mask character per character
  bool read_only = false;
  bool digits_only = false;  // typing anything but 0-9 is refused (pasting is not)
  int max_length = 0;        // characters; 0 is the backend's own limit
};

// What a text edit tells its owner. Calls come from inside the backend's
// event handling; none may destroy the edit.
class ITextEditDelegate {
 public:
  virtual ~ITextEditDelegate() = default;
  // The text changed, by the user or by SetText.
  virtual void OnTextChanged() = 0;
  virtual void OnFocusChange(bool /*focused*/) {}
};

class ITextEdit {
 public:
  virtual ~ITextEdit() = default;

  // In the host window's client coordinates.
  virtual void SetGeometry(const Rect& rect) = 0;
  virtual Rect Geometry() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual void SetEnabled(bool enabled) = 0;

  virtual TextEditMode Mode() const = 0;
  virtual void SetPassword(bool password) = 0;
  virtual bool IsPassword() const = 0;
  virtual void SetReadOnly(bool read_only) = 0;
  virtual void SetDigitsOnly(bool digits_only) = 0;
  virtual void SetMaxLength(int characters) = 0;

  // A family as the text service resolves it, the em height in pixels and
  // the style bits of platform/text.h (bold, underline, italic).
  virtual void SetFont(const std::wstring& family, int pixel_size, std::int32_t style) = 0;
  // 0x00BBGGRR. Without a background the host window shows through.
  virtual void SetColours(std::uint32_t text, std::optional<std::uint32_t> background) = 0;

  virtual void SetText(const std::wstring& text) = 0;
  virtual std::wstring Text() const = 0;
  // Positions count characters from the start of the text.
  virtual int Caret() const = 0;
  virtual void SetCaret(int position) = 0;
  // [start, end); start == end when nothing is selected. The caret ends at
  // `end`.
  virtual void SetSelection(int start, int end) = 0;
  virtual void Selection(int& start, int& end) const = 0;

  // Also the host window's focus: the host hands its focus on to the edit.
  virtual void SetFocus() = 0;
  virtual bool HasFocus() const = 0;

  // Texts offered as completions while typing (single-line edits); an empty
  // list offers none.
  virtual void SetCompletions(const std::vector<std::wstring>& texts) = 0;
  // Holds back repaints while the owner rewrites the text.
  virtual void SetUpdatesEnabled(bool enabled) = 0;
};

// Makes text edits in the windows of one window system.
class ITextEditFactory {
 public:
  virtual ~ITextEditFactory() = default;
  // An edit filling nothing yet, shown, inside `host`; null when `host` is
  // not one of this system's windows.
  virtual std::unique_ptr<ITextEdit> CreateTextEdit(IPlatformWindow& host, const TextEditOptions& options,
                                                    ITextEditDelegate& delegate) = 0;
};

}  // namespace platform
