#pragma once
// The text service on Qt: QFont and QPainter over the caller's surface.
// "Tahoma" (and an empty face) stand for the Tahoma-compatible face of the
// fonts-wine package, loaded as an application font; when it is missing,
// for DejaVu Sans. A QGuiApplication must exist.

#include <QFont>
#include <QString>

#include "platform/text.h"

namespace platform::qt {

class QtTextService final : public ITextService {
 public:
  QtTextService();

  // The family that stands in for "Tahoma".
  const QString& StandInFamily() const { return stand_in_; }

  std::wstring ResolvedFamily(const IFont& font) const override;
  Size Measure(const IFont& font, std::wstring_view text) const override;
  Size MeasureWrapped(const IFont& font, std::wstring_view text, int width) const override;
  void Draw(Surface& dc, const IFont& font, std::wstring_view text, const Rect& rect, unsigned format,
            std::uint32_t colour) const override;

 protected:
  std::unique_ptr<IFont> CreateFont(std::wstring_view face, int pixel_size, std::int32_t style) override;

 private:
  QString stand_in_;
};

// The QFont of one of the service's fonts, for native widgets.
const QFont& ToQFont(const IFont& font);

}  // namespace platform::qt
