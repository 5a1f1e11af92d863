#pragma once
// The shared base of the skinned frames around one text field (the edit
// frame, type 29, and the combo frame, type 30): a child dialog that holds
// the field, shows one of its states ("normal", "active", "disable",
// "error") and colours the field to match. IFramedField is what a field
// implements so that a frame can dress it. GUI thread only.

#include <array>
#include <cstdint>
#include <string>

#include "platform/message_loop.h"
#include "toolkit/dialog.h"

namespace toolkit {

class IFramedField {
 public:
  virtual ~IFramedField() = default;
  // The font of field 27: face, size in points, style flags (0 size is 8).
  virtual void SetFieldFont(const std::wstring& face, int size_points, std::int32_t style) = 0;
  // Text and background colours (0x00BBGGRR) of the frame's state.
  virtual void SetFieldColours(std::uint32_t text, std::uint32_t background) = 0;
  // Drawn in the text colour with the field's font, 5 pixels from the left
  // and centred vertically, while the field is empty and not focused; an
  // empty text shows none.
  virtual void SetFieldHint(const std::wstring& text) = 0;
  // The field or a part of it (a combo box's edit or list) has the focus.
  virtual bool FieldHasFocus() const = 0;
  // The handle the field's messages carry (1555's lparam).
  virtual platform::WindowHandle FieldHandle() const = 0;
};

class CFieldFrameTS : public CDialogTS {
 public:
  enum State { kNormal, kActive, kDisabled, kError, kStateCount };
  struct Colours {
    std::uint32_t text = 0x000000;
    std::uint32_t background = 0xFFFFFF;
  };

  // Loads as a child dialog, finds the field, then reads fields 27 to 30
  // and switches to the state.
  void Load(const skin::__packet& record, WithPlacement placement) override;
  void Enable(bool enable) override;

  // The owner's error mark; it also goes when an edit frame's text changes.
  void SetError(bool error);
  bool HasError() const { return error_; }

  State CurrentState() const { return state_; }
  static const wchar_t* StateName(State state);
  IFramedField* Field() const { return field_; }
  // The colours the field gets in `state` (the colour group applied to the
  // backgrounds of the states but error).
  Colours StateColours(State state) const;

  // Computes the state by precedence (error, disabled, active, normal),
  // switches to it (a name without a state keeps the previous look) and
  // colours the field.
  void UpdateState();

  std::intptr_t OnMessage(const platform::Message& message) override;

 protected:
  // The field among the children: by default the first one implementing
  // IFramedField, depth first.
  virtual IFramedField* FindField();
  // A message of the field other than focus and commands; true when the
  // frame used it (it is passed on either way). Edit frames clear the
  // error mark on text changes here.
  virtual void OnFieldMessage(const platform::Message& /*message*/) {}
  // Posts (or, for sent messages, sends) a message on to the dialog this
  // frame lives in.
  void PassOn(const platform::Message& message, bool send);

 private:
  IFramedField* field_ = nullptr;
  std::array<Colours, kStateCount> colours_{};
  std::wstring colour_group_;
  bool error_ = false;
  State state_ = kNormal;
};

}  // namespace toolkit
