#pragma once
// Text edits without a display: the text, caret and selection live in
// memory and change from key events as a desktop editor changes them
// (typing replaces the selection, Backspace and Delete, arrows with Shift,
// Home and End, Control+A, pasting; digits only refuses typed characters). The edit's focus is its host window's.
// For toolkit tests; GUI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/text_edit.h"

namespace platform {

class HeadlessTextEdit final : public ITextEdit {
 public:
  HeadlessTextEdit(IPlatformWindow& host, const TextEditOptions& options, ITextEditDelegate& delegate);

  void SetGeometry(const Rect& rect) override { geometry_ = rect; }
  Rect Geometry() const override { return geometry_; }
  void SetVisible(bool visible) override { visible_ = visible; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  TextEditMode Mode() const override { return options_.mode; }
  void SetPassword(bool password) override { options_.password = password; }
  bool IsPassword() const override { return options_.password; }
  void SetReadOnly(bool read_only) override { options_.read_only = read_only; }
  void SetDigitsOnly(bool digits_only) override { options_.digits_only = digits_only; }
  void SetMaxLength(int characters) override { options_.max_length = characters; }
  void SetFont(const std::wstring& family, int pixel_size, std::int32_t style) override;
  void SetColours(std::uint32_t text, std::optional<std::uint32_t> background) override;
  void SetText(const std::wstring& text) override;
  std::wstring Text() const override { return text_; }
  int Caret() const override { return caret_; }
  void SetCaret(int position) override;
  void SetSelection(int start, int end) override;
  void Selection(int& start, int& end) const override;
  void SetFocus() override { host_.SetFocus(); }
  bool HasFocus() const override { return host_.HasFocus(); }
  void SetCompletions(const std::vector<std::wstring>& texts) override { completions_ = texts; }
  void SetUpdatesEnabled(bool enabled) override { updates_ = enabled; }

  // Input, as the user gives it. False when the key did nothing here (Tab,
  // Return in a single-line edit, Escape): the window above gets it.
  bool Key(const KeyEvent& event);
  void Type(std::wstring_view text);
  void Paste(std::wstring_view text);

  // For tests.
  const TextEditOptions& Options() const { return options_; }
  const std::wstring& FontFamily() const { return family_; }
  int FontPixelSize() const { return pixel_size_; }
  std::int32_t FontStyle() const { return style_; }
  std::uint32_t TextColour() const { return text_colour_; }
  std::optional<std::uint32_t> Background() const { return background_; }
  const std::vector<std::wstring>& Completions() const { return completions_; }
  bool IsVisible() const { return visible_; }
  bool UpdatesEnabled() const { return updates_; }

 private:
  // Replaces the selection by `text` as far as the options allow.
  void Insert(std::wstring_view text);
  void Replace(int start, int end, std::wstring_view text);
  bool HasSelection() const { return anchor_ != caret_; }

  IPlatformWindow& host_;
  TextEditOptions options_;
  ITextEditDelegate& delegate_;
  Rect geometry_;
  bool visible_ = true;
  bool enabled_ = true;
  bool updates_ = true;
  std::wstring text_;
  int caret_ = 0;
  int anchor_ = 0;
  std::wstring family_;
  int pixel_size_ = 0;
  std::int32_t style_ = 0;
  std::uint32_t text_colour_ = 0;
  std::optional<std::uint32_t> background_;
  std::vector<std::wstring> completions_;
};

}  // namespace platform
