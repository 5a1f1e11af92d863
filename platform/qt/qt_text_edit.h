#pragma once
// Text edits of the Qt backend: a frameless QLineEdit (single line) or
// QPlainTextEdit (multi-line) as a child widget of a QtWindow, transparent
// unless given a background, and the window's focus proxy, so the toolkit's
// focus handling reaches it through the window. Tab and Shift+Tab go on to
// the window (the toolkit moves the focus itself), as does Return in a
// single-line edit. GUI thread only.

#include <memory>

#include "platform/text_edit.h"

namespace platform::qt {

class QtTextEditFactory final : public ITextEditFactory {
 public:
  std::unique_ptr<ITextEdit> CreateTextEdit(IPlatformWindow& host, const TextEditOptions& options,
                                            ITextEditDelegate& delegate) override;
};

}  // namespace platform::qt
