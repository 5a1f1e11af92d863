#pragma once
// CSliderTS (type 22): the track bar, drawn by the toolkit: a thin track,
// the part up to the value in the accent colour and a round thumb, from the
// skin's pictures. Keys: Left/Up and Right/Down a line, Page Up/Down a
// page, Home/End the ends; the mouse drags the thumb or pages toward a
// click on the track. Each step is sent to the nearest dialog as a
// SliderEvent with the new position (kMsgSliderNotify); a finished key or
// mouse gesture ends with kEndTrack.
// Focus rectangles follow the dialog's mark, as buttons' do. Its value is
// the position as a decimal number. GUI thread only.

#include <cstdint>

#include "toolkit/control_look.h"
#include "toolkit/controls/notify.h"
#include "toolkit/dialog.h"
#include "toolkit/value.h"
#include "toolkit/window_object.h"

namespace toolkit {

// The pure part: range, position and steps; no pixels.
class SliderModel {
 public:
  void SetRange(int minimum, int maximum);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }
  // Clamped to the range; true when it changed.
  bool SetPosition(int position);
  int Position() const { return position_; }
  void SetPageSize(int page) { page_ = page > 0 ? page : 1; }
  int PageSize() const { return page_; }
  void SetLineSize(int line) { line_ = line > 0 ? line : 1; }
  int LineSize() const { return line_; }

 private:
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
  int page_ = 10;
  int line_ = 1;
};

class CSliderTS : public CObjectWndTS, public IDialogControl, public IObjectValueTS, public IControlLookTS {
 public:
  static constexpr int kThumb = 16;

  SliderModel& Model() { return model_; }
  const SliderModel& Model() const { return model_; }
  // Moves the thumb without telling the owner (the owner set it).
  void SetPos(int position);
  int GetPos() const { return model_.Position(); }
  void SetRange(int minimum, int maximum);

  // The dialog's focus-rectangle mark (shown after the first Tab).
  void SetFocusRectShown(bool shown);
  bool HasKeyboardFocus() const { return has_focus_; }
  bool IsDragging() const { return dragging_; }

  // The thumb's rectangle in client coordinates.
  platform::Rect ThumbRect() const;
  // The position a point on the track stands for.
  int PositionAt(int x) const;

  // IDialogControl: a tab stop whose focus ring follows the dialog's cues.
  Role ControlRole() const override { return Role::kSlider; }
  void ShowFocusCues(bool show) override { SetFocusRectShown(show); }

  // IObjectValueTS: the value's leading decimal integer (0 without one).
  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;

  // IControlLookTS: the thumb hovered or dragged, or the focus ring.
  bool ForceLook(ControlLook look) override;

  void Draw(platform::Surface& dc, int x, int y) override;
  void Enable(bool enable) override;

  // platform::IWindowDelegate
  void OnMousePress(const platform::MouseEvent& e) override;
  void OnMouseMove(const platform::MouseEvent& e) override;
  void OnMouseRelease(const platform::MouseEvent& e) override;
  void OnMouseLeave() override;
  void OnMouseWheel(const platform::MouseEvent& e, int delta) override;
  bool OnKeyPress(const platform::KeyEvent& e) override;
  bool OnKeyRelease(const platform::KeyEvent& e) override;
  void OnFocusChange(bool focused) override;
  void OnResize(platform::Size size) override;

 private:
  platform::Rect ClientRect() const;
  void Step(int position, SliderEvent event);
  void Send(SliderEvent event);
  void PaintControl(platform::Surface& dc, const platform::Rect& rect) override;

  SliderModel model_;
  bool has_focus_ = false;
  bool focus_rect_ = false;
  bool hover_ = false;
  bool dragging_ = false;
  bool paging_ = false;
  bool key_moved_ = false;
  int grab_offset_ = 0;
  ControlLook forced_ = ControlLook::kLive;
};

// Type 31: the track bar drawn by the toolkit, which every slider here is.
class CSliderExTS final : public CSliderTS {};

}  // namespace toolkit
