/*
 * Emulates a text edit in memory: the text plus a caret and an anchor, with the selection lying
 * between them in either order. Typing, pasting and deleting all go through Insert, which applies
 * read-only, single-line and maximum-length rules, and then through Replace, which edits the text,
 * collapses the caret after the new text and tells the delegate. Key turns key events into moves,
 * deletions or typed text, and returns false for keys left to the window above. The factory lazily
 * made by HeadlessWindowSystem creates edits only for headless host windows.
 */
#include "platform/headless_text_edit.h"

#include <algorithm>

#include "platform/headless_window.h"

namespace platform {

HeadlessTextEdit::HeadlessTextEdit(IPlatformWindow& host, const TextEditOptions& options,
                                   ITextEditDelegate& delegate)
    : host_(host), options_(options), delegate_(delegate) {}

void HeadlessTextEdit::SetFont(const std::wstring& family, int pixel_size, std::int32_t style) {
  family_ = family;
  pixel_size_ = pixel_size;
  style_ = style;
}

void HeadlessTextEdit::SetColours(std::uint32_t text, std::optional<std::uint32_t> background) {
  text_colour_ = text;
  background_ = background;
}

// The caret and anchor go to the end, clearing any selection; the delegate hears only when the
// text really differs.
void HeadlessTextEdit::SetText(const std::wstring& text) {
  const bool changed = text != text_;
  text_ = text;
  caret_ = anchor_ = static_cast<int>(text_.size());
  if (changed) delegate_.OnTextChanged();
}

void HeadlessTextEdit::SetCaret(int position) {
  caret_ = anchor_ = std::clamp(position, 0, static_cast<int>(text_.size()));
}

// Start may exceed end: the anchor keeps `start` and the caret `end`, and Selection orders them.
void HeadlessTextEdit::SetSelection(int start, int end) {
  const int size = static_cast<int>(text_.size());
  anchor_ = std::clamp(start, 0, size);
  caret_ = std::clamp(end, 0, size);
}

void HeadlessTextEdit::Selection(int& start, int& end) const {
  start = std::min(anchor_, caret_);
  end = std::max(anchor_, caret_);
}

// Performs no clamping: callers pass ordered positions within the text. The delegate is told on
// every call, so callers return early when nothing would change.
void HeadlessTextEdit::Replace(int start, int end, std::wstring_view text) {
  text_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), text);
  caret_ = anchor_ = start + static_cast<int>(text.size());
  delegate_.OnTextChanged();
}

void HeadlessTextEdit::Insert(std::wstring_view typed) {
  // A read-only edit ignores typing, pasting and Return alike.
  if (options_.read_only) return;
  std::wstring text;
  for (const wchar_t c : typed) {
    // A single-line edit drops newlines rather than replacing them.
    if (c == L'\n' && options_.mode == TextEditMode::kSingleLine) continue;
    text.push_back(c);
  }
  int start = 0;
  int end = 0;
  Selection(start, end);
  if (options_.max_length > 0) {
    // Room is the limit minus the text that survives the replacement: with limit 5, text "abcd"
    // and 2 characters selected, room is 5 - (4 - 2) = 3, so pasting "xyz12" inserts "xyz".
    // SetText does not apply the limit, so room can be negative; it is floored at 0 and the
    // selection is then only deleted.
    const int room = options_.max_length - (static_cast<int>(text_.size()) - (end - start));
    if (room < static_cast<int>(text.size())) text.resize(static_cast<std::size_t>(std::max(0, room)));
  }
  // With nothing to insert and no selection there is no change and no notification.
  if (text.empty() && start == end) return;
  Replace(start, end, text);
}

void HeadlessTextEdit::Type(std::wstring_view text) {
  for (const wchar_t c : text) {
    // Digits only refuses typed characters; pastes go in as they are.
    if (options_.digits_only && (c < L'0' || c > L'9')) continue;
    // Each character is inserted on its own, so the delegate hears once per character and the
    // length limit is checked before each one.
    Insert(std::wstring_view(&c, 1));
  }
}

void HeadlessTextEdit::Paste(std::wstring_view text) { Insert(text); }

bool HeadlessTextEdit::Key(const KeyEvent& event) {
  const bool shift = (event.modifiers & kModShift) != 0;
  const int size = static_cast<int>(text_.size());
  const auto move = [&](int to) {
    caret_ = std::clamp(to, 0, size);
    if (!shift) anchor_ = caret_;
    return true;
  };
  switch (event.key) {
    case kKeyTab:
    // These keys are declined so the window above can handle them.
    case kKeyEscape: return false;
    case kKeyReturn:
      if (options_.mode == TextEditMode::kSingleLine) return false;
      Insert(L"\n");
      return true;
    case kKeyBack:
      // Backspace and Delete are consumed in a read-only edit but change nothing.
      if (options_.read_only) return true;
      if (HasSelection()) {
        // Inserting empty text deletes the selection through the same read-only and notification
        // path as typing.
        Insert(L"");
      } else if (caret_ > 0) {
        Replace(caret_ - 1, caret_, L"");
      }
      return true;
    case kKeyDelete:
      if (options_.read_only) return true;
      if (HasSelection()) {
        Insert(L"");
      } else if (caret_ < size) {
        Replace(caret_, caret_ + 1, L"");
      }
      return true;
    // Without Shift, a selection collapses to its start instead of moving further left; `move`
    // clamps at 0 and, with Shift, leaves the anchor in place to extend the selection.
    case kKeyLeft: return move(HasSelection() && !shift ? std::min(anchor_, caret_) : caret_ - 1);
    case kKeyRight: return move(HasSelection() && !shift ? std::max(anchor_, caret_) : caret_ + 1);
    case kKeyHome: return move(0);
    case kKeyEnd: return move(size);
    default: break;
  }
  // Control+A selects all; any other Control combination is declined and its text is not typed.
  if ((event.modifiers & kModControl) != 0) {
    if (event.key == 'A') {
      anchor_ = 0;
      caret_ = size;
      return true;
    }
    return false;
  }
  // Other keys carrying text are typed, so the digits-only filter applies to them.
  if (!event.text.empty()) {
    Type(event.text);
    return true;
  }
  return false;
}

}  // namespace platform

namespace platform {

namespace {

class HeadlessTextEditFactory final : public ITextEditFactory {
 public:
  std::unique_ptr<ITextEdit> CreateTextEdit(IPlatformWindow& host, const TextEditOptions& options,
                                            ITextEditDelegate& delegate) override {
    // Only headless windows can host these edits; any other host gets null.
    if (dynamic_cast<HeadlessWindow*>(&host) == nullptr) return nullptr;
    return std::make_unique<HeadlessTextEdit>(host, options, delegate);
  }
};

}  // namespace

ITextEditFactory* HeadlessWindowSystem::GetTextEditFactory() {
  // Created on the first call and owned by the window system; later calls return the same factory.
  if (text_edits_ == nullptr) text_edits_ = std::make_unique<HeadlessTextEditFactory>();
  return text_edits_.get();
}

}  // namespace platform
