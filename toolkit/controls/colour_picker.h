#pragma once
// CColourPickerTS (type 13): a button showing its colour; a click, Space,
// Down or F4 opens its pop-up CColourPopupTS, a grid of swatches in a
// pop-up window below it. In the pop-up the mouse or the arrow keys (Home,
// End) move the highlight, a click, Return or Space picks, and Escape, a
// click elsewhere or the application losing activation close it. A pick
// posts kMsgColourChosen and the picker's command to the dialog around.
// The value is the colour as "#RRGGBB" (upper-case hex); SetValue also
// takes lower case and no "#", and leaves the colour as it was for
// anything else. GUI thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "toolkit/dialog.h"
#include "toolkit/value.h"
#include "toolkit/window_object.h"

namespace toolkit {

class CColourPickerTS;

class CColourPopupTS final : public platform::IWindowDelegate {
 public:
  static constexpr int kColumns = 8;
  static constexpr int kRows = 5;
  static constexpr int kSwatch = 18;
  static constexpr int kGap = 4;
  static constexpr int kPadding = 8;
  // 0x00RRGGBB, row by row: greys, then hues in four tones.
  static const std::array<std::uint32_t, kColumns * kRows>& Palette();

  explicit CColourPopupTS(CColourPickerTS& picker);
  ~CColourPopupTS() override;

  // Shows the grid with its top-left corner at `screen`, highlighting the
  // swatch of `colour` (the first when it has none).
  void Open(platform::Point screen, std::uint32_t colour);
  void Close();
  bool IsOpen() const;
  int Highlighted() const { return highlight_; }
  platform::Rect SwatchRect(int index) const;
  int SwatchAt(platform::Point p) const;
  platform::IPlatformWindow* Window() const { return window_.get(); }
  static platform::Size GridSize();

  const platform::Surface* OnPaint(const platform::Rect& dirty) override;
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMouseRelease(const platform::MouseEvent& event) override;
  bool OnKeyPress(const platform::KeyEvent& event) override;
  void OnVisibilityChange(bool visible) override;
  void OnActivationChange(bool active) override;
  bool OnCloseRequest() override;

 private:
  void Pick(int index);
  void Highlight(int index);

  CColourPickerTS& picker_;
  std::unique_ptr<platform::IPlatformWindow> window_;
  platform::Surface picture_;
  int highlight_ = 0;
  bool open_ = false;
};

class CColourPickerTS final : public CObjectWndTS, public IDialogControl, public IObjectValueTS {
 public:
  CColourPickerTS();
  ~CColourPickerTS() override;

  std::uint32_t GetColour() const { return colour_; }
  void SetColour(std::uint32_t rgb);
  // The pop-up; made on first use.
  CColourPopupTS& Popup();
  void OpenPopup();
  // The pop-up's pick: the colour, its notification and the command.
  void OnPicked(std::uint32_t rgb);
  void OnPopupClosed();

  static std::wstring FormatColour(std::uint32_t rgb);
  // False, leaving `rgb` alone, for anything but six hex digits after an
  // optional "#".
  static bool ParseColour(std::wstring_view text, std::uint32_t& rgb);

  // Like a check box, Return stays the default button's.
  Role ControlRole() const override { return Role::kCheckButton; }
  void ShowFocusCues(bool show) override;

  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override { return FormatColour(colour_); }

  void Enable(bool enable) override;
  void OnMousePress(const platform::MouseEvent& event) override;
  void OnMouseRelease(const platform::MouseEvent& event) override;
  void OnMouseMove(const platform::MouseEvent& event) override;
  void OnMouseLeave() override;
  bool OnKeyPress(const platform::KeyEvent& event) override;
  void OnFocusChange(bool focused) override;
  void OnResize(platform::Size size) override;

 private:
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;

  std::uint32_t colour_ = 0;
  bool hover_ = false;
  bool pressed_ = false;
  bool cues_ = false;
  std::unique_ptr<CColourPopupTS> popup_;
};

}  // namespace toolkit
