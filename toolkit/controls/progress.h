#pragma once
// Progress bars. CProgressBarTS (type 27): a rounded track filled with the
// accent from the left up to the position. CProgressBarExTS (type 28): a
// container that draws the same with its own pictures: field 18 the track's
// picture list (over the whole control), field 19 the fill's (over the part
// up to the position), field 20 the maximum (0 or missing: 100); its
// children (field 16) are drawn over both, so a text can show the figure.
// Both keep a range (0 to 100 unless set) and a position clamped to it; the
// value is the position as a decimal number. They take no input. GUI
// thread only.

#include <memory>

#include "toolkit/controls/family_container.h"
#include "toolkit/controls/slider.h"
#include "toolkit/value.h"
#include "toolkit/window_object.h"

namespace toolkit {

class PictureLayer;

// The part of `rect` up to the position, from the left.
platform::Rect ProgressFillRect(const SliderModel& model, const platform::Rect& rect);

class CProgressBarTS : public CObjectWndTS, public IObjectValueTS {
 public:
  void SetRange(int minimum, int maximum);
  void SetPos(int position);
  int GetPos() const { return model_.Position(); }
  const SliderModel& Model() const { return model_; }

  // IObjectValueTS: the value's leading decimal integer, clamped.
  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;

  void Enable(bool enable) override;
  void OnResize(platform::Size size) override;

 private:
  void PaintControl(platform::Surface& dc, const platform::Rect& all) override;

  SliderModel model_;
};

class CProgressBarExTS final : public CFamilyContainerTS, public IObjectValueTS {
 public:
  CProgressBarExTS();
  ~CProgressBarExTS() override;
  void Load(const skin::__packet& record, WithPlacement placement) override;

  void SetRange(int minimum, int maximum);
  void SetPos(int position);
  int GetPos() const { return model_.Position(); }
  const SliderModel& Model() const { return model_; }

  void SetValue(const std::wstring& value, std::int32_t access) override;
  std::wstring GetValue() const override;

  void EraseBackground(platform::Surface& dc, const platform::Rect& rect) override;

 private:
  SliderModel model_;
  std::unique_ptr<PictureLayer> track_;
  std::unique_ptr<PictureLayer> fill_;
};

}  // namespace toolkit
