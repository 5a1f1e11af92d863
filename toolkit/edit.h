#pragma once
// CEditTS (type 7) and CEdit2TS (an edit named "edit_sd"): a native text
// edit (platform/text_edit.h) inside the control's own window, which paints
// the background and the hint under the transparent edit. On top of the
// native edit run the password store (the edit itself holds only U+2022),
// the owner's input filter with its balloon, and the notifications 1554,
// 1555 and 1556 (messages.h). GUI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_loop.h"
#include "platform/text_edit.h"
#include "toolkit/balloon.h"
#include "toolkit/dialog.h"
#include "toolkit/field_frame.h"
#include "toolkit/password_store.h"
#include "toolkit/value.h"
#include "toolkit/window_object.h"

namespace toolkit {

// The owner's input filter: the text in `buffer` (NUL-terminated, `size`
// characters of room); it may rewrite the buffer. False rejects the change
// and the edit takes the buffer as the filter left it.
using InputFilter = std::function<bool(wchar_t* buffer, std::size_t size)>;

class CEditTS : public CObjectWndTS,
                public IDialogControl,
                public IObjectValueTS,
                public IFramedField,
                private platform::ITextEditDelegate,
                private platform::IWindowProc {
 public:
  static constexpr std::int32_t kFlagMultiLine = 0x100;
  static constexpr std::int32_t kFlagPassword = 0x200;
  static constexpr std::int32_t kFlagDigits = 0x400;
  static constexpr std::int32_t kFlagNotifyEmpty = 0x800;
  static constexpr std::int32_t kFlagAutoComplete = 0x1000;
  static constexpr std::int32_t kFlagReadOnly = 0x2000;
  static constexpr std::int32_t kFlagMultiLineNoWrap = 0x4000;
  static constexpr unsigned kBalloonMs = 5000;
  // Where the native edit sits inside the window.
  static constexpr int kInsetX = 3;
  static constexpr int kInsetY = 1;

  CEditTS();
  ~CEditTS() override;

  // The style flags take effect on the first load, which makes the native
  // edit; a later load can still turn on the password, but not multi-line
  // (the host shows a warning).
  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Reload(const skin::__packet& record) override;
  void Enable(bool enable) override;
  void SetVisible(bool visible) override;

  void SetEditText(const std::wstring& text);
  std::wstring GetEditText() const;
  void SetFilter(InputFilter filter) { filter_ = std::move(filter); }
  // The texts auto-completion offers (flag 0x1000).
  void SetCompletions(std::vector<std::wstring> texts);
  const std::vector<std::wstring>& Completions() const { return completions_; }

  bool IsPassword() const { return password_; }
  platform::ITextEdit* NativeEdit() const { return edit_.get(); }
  CToolTipTS* Balloon() const { return balloon_.get(); }
  // The edit's handle in the message layer (0 without a loop).
  platform::WindowHandle Handle() const { return handle_; }
  // Gives the balloon another hide timer (tests).
  void SetBalloonTimer(ITipTimer* timer);
  // The store's masked characters, for tests.
  const PasswordStore& Store() const { return store_; }

  // IDialogControl: Return stays with the dialog.
  Role ControlRole() const override { return Role::kOther; }

  // IObjectValueTS
  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;

  // IFramedField
  void SetFieldFont(const std::wstring& face, int size_points, std::int32_t style) override;
  void SetFieldColours(std::uint32_t text, std::uint32_t background) override;
  void SetFieldHint(const std::wstring& text) override;
  bool FieldHasFocus() const override;
  platform::WindowHandle FieldHandle() const override { return handle_; }

  bool HasNativeContent() const override { return edit_ != nullptr; }

  // IWindowDelegate
  void OnResize(platform::Size size) override;
  void OnFocusChange(bool focused) override;

 protected:
  // The ground, the outline (alone) and the hint; the native edit lies over it.
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;
  Ground PaintGround() const override { return Ground::kOwn; }
  // The hint to draw now: text, colour, font (face, points, style); null
  // when none shows.
  struct Hint {
    std::wstring text;
    std::uint32_t colour = 0;
    std::wstring face;
    int points = 8;
    std::int32_t style = 0;
  };
  virtual std::optional<Hint> HintToDraw() const;
  bool IsEmpty() const;

  std::uint32_t text_colour_ = 0x000000;
  std::uint32_t background_ = 0xFFFFFF;
  std::wstring font_face_ = L"Tahoma";
  int font_points_ = 8;
  std::int32_t font_style_ = 0;

 private:
  // ITextEditDelegate
  void OnTextChanged() override;
  std::intptr_t OnMessage(const platform::Message& message) override;

  void CreateEdit(std::int32_t flags, int max_length);
  void ApplyFont();
  void ShowBullets(int caret);
  void RunFilter(int caret);
  void CheckEmpty(const std::wstring& text);
  void ShowBalloon();
  void FocusChanged();

  std::unique_ptr<platform::ITextEdit> edit_;
  std::unique_ptr<CToolTipTS> balloon_;
  ITipTimer* balloon_timer_ = nullptr;
  PasswordStore store_;
  bool password_ = false;
  InputFilter filter_;
  std::vector<std::wstring> completions_;
  std::wstring field_hint_;
  bool in_change_ = false;
  bool destroying_ = false;
  bool non_empty_ = false;
  bool focused_ = false;
  platform::WindowHandle handle_ = 0;
  platform::MessageLoop* loop_ = nullptr;
};

// An edit with a grey hint while empty.
class CEdit2TS final : public CEditTS {
 public:
  static constexpr std::uint32_t kHintColour = 0x808080;
  // The hint's text from a string key (the key itself when it has none);
  // an empty key turns the hint off.
  void SetHint(const std::wstring& key);
  const std::wstring& HintText() const { return hint_; }

 protected:
  std::optional<Hint> HintToDraw() const override;

 private:
  std::wstring hint_;
};

// Type 29: the skinned frame around an edit; a text change clears the
// error mark.
class CEditBackTS final : public CFieldFrameTS {
 public:
  CEditTS* Edit() const;

 protected:
  IFramedField* FindField() override;
  void OnFieldMessage(const platform::Message& message) override;
};

}  // namespace toolkit
