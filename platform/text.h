#pragma once
// The text service: fonts by face, size in points (at 96 pixels per inch)
// and style, measuring on one line or word-wrapped, and drawing into a
// surface with the format flags the layouts store. Backend: the Qt one
// (platform/qt/qt_text.h). GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/surface.h"
#include "platform/window.h"

namespace platform {

// Font style bits, as layouts store them.
inline constexpr std::int32_t kFontBold = 0x100;
inline constexpr std::int32_t kFontUnderline = 0x200;
inline constexpr std::int32_t kFontItalic = 0x400;

// Text format bits, as layouts store them.
inline constexpr unsigned kTextLeft = 0x0;
inline constexpr unsigned kTextCentre = 0x1;
inline constexpr unsigned kTextRight = 0x2;
inline constexpr unsigned kTextVCentre = 0x4;   // single lines only
inline constexpr unsigned kTextBottom = 0x8;    // single lines only
inline constexpr unsigned kTextWordBreak = 0x10;
inline constexpr unsigned kTextSingleLine = 0x20;
inline constexpr unsigned kTextNoPrefix = 0x800;  // '&' is drawn, not an underline marker
inline constexpr unsigned kTextEndEllipsis = 0x8000;

// One font of the cache: pixel height and metrics are fixed at creation.
class IFont {
 public:
  virtual ~IFont() = default;
  virtual int PixelSize() const = 0;  // the em height in pixels
  virtual int Ascent() const = 0;
  virtual int Height() const = 0;  // line height
  virtual std::int32_t Style() const = 0;
};

class ITextService {
 public:
  virtual ~ITextService() = default;

  // The cache: one font per (face without regard to case, size, style),
  // kept for the service's life. An empty face and "Tahoma" give the face
  // the service stands in for it; size 0 means 8 points.
  const IFont& GetFont(std::wstring_view face, int size_points, std::int32_t style);
  // The family a face request resolves to (for tests and diagnostics).
  virtual std::wstring ResolvedFamily(const IFont& font) const = 0;

  // Extent of the text on one line ('&' prefixes are not processed).
  virtual Size Measure(const IFont& font, std::wstring_view text) const = 0;
  // Extent of the text word-wrapped into `width` pixels.
  virtual Size MeasureWrapped(const IFont& font, std::wstring_view text, int width) const = 0;
  // Draws `text` into `rect` of `dc` in `colour` (0x00BBGGRR), clipped to
  // the rectangle and the surface's clip box. Without kTextNoPrefix a single
  // '&' underlines the next character and "&&" draws one '&'.
  virtual void Draw(Surface& dc, const IFont& font, std::wstring_view text, const Rect& rect, unsigned format,
                    std::uint32_t colour) const = 0;

  // The number of fonts made so far.
  std::size_t CachedFonts() const { return cache_.size(); }

 protected:
  // Pixel size is -(size * 96 / 72) as the layouts' sizes mean; the face
  // arrives as asked for (empty means the stand-in).
  virtual std::unique_ptr<IFont> CreateFont(std::wstring_view face, int pixel_size, std::int32_t style) = 0;

 private:
  std::map<std::tuple<std::wstring, int, std::int32_t>, std::unique_ptr<IFont>> cache_;
};

// The stand-in size rule: points at 96 pixels per inch, rounded as a
// multiply-divide does.
int PointsToPixels(int size_points);

}  // namespace platform
