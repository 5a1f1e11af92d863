#include "platform/qt/qt_text.h"

#include <algorithm>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

namespace platform::qt {

namespace {

// Where fonts-wine puts its Tahoma-compatible face (regular and bold).
constexpr const char* kStandInFiles[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"};
constexpr const char* kFallbackFamily = "DejaVu Sans";

class QtFont final : public IFont {
 public:
  // The metrics are built once from the font, so measuring does not rebuild them.
  QtFont(const QFont& font, std::int32_t style) : font_(font), metrics_(font), style_(style) {}
  int PixelSize() const override { return font_.pixelSize(); }
  int Ascent() const override { return metrics_.ascent(); }
  int Height() const override { return metrics_.height(); }
  std::int32_t Style() const override { return style_; }
  const QFont& font() const { return font_; }
  const QFontMetrics& metrics() const { return metrics_; }

 private:
  QFont font_;
  QFontMetrics metrics_;
  std::int32_t style_;
};

// Assumes every IFont handed to this service was created by its CreateFont.
const QtFont& Q(const IFont& font) { return static_cast<const QtFont&>(font); }

QString ToQ(std::wstring_view text) {
  // The explicit length means no terminator is needed; the wchar_t encoding follows the platform.
  return QString::fromWCharArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

const QFont& ToQFont(const IFont& font) { return Q(font).font(); }

QtTextService::QtTextService() {
  for (const char* file : kStandInFiles) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    if (id >= 0 && stand_in_.isEmpty()) {
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) stand_in_ = families.first();
    }
  }
  if (stand_in_.isEmpty()) stand_in_ = QString::fromLatin1(kFallbackFamily);
}

std::unique_ptr<IFont> QtTextService::CreateFont(std::wstring_view face, int pixel_size, std::int32_t style) {
  QFont font(face.empty() ? stand_in_ : ToQ(face));
  font.setPixelSize(pixel_size);
  font.setBold((style & kFontBold) != 0);
  font.setUnderline((style & kFontUnderline) != 0);
  font.setItalic((style & kFontItalic) != 0);
  // Grey-scale antialiasing looks the same on every screen and in PNGs.
  font.setStyleStrategy(QFont::NoSubpixelAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return std::make_unique<QtFont>(font, style);
}

// QFontInfo reports the family Qt actually matched, which can differ from the one requested.
std::wstring QtTextService::ResolvedFamily(const IFont& font) const {
  return QFontInfo(Q(font).font()).family().toStdWString();
}

Size QtTextService::Measure(const IFont& font, std::wstring_view text) const {
  const QFontMetrics& m = Q(font).metrics();
  // The width is the advance of the text, not its ink bounds. The height is the font's line
  // height, so empty text measures {0, height}.
  return Size{m.horizontalAdvance(ToQ(text)), m.height()};
}

Size QtTextService::MeasureWrapped(const IFont& font, std::wstring_view text, int width) const {
  const QFontMetrics& m = Q(font).metrics();
  // The width is held to at least 1, and a height of 2^20 leaves the wrap effectively unbounded
  // below. The result is the bounding rectangle of the wrapped text.
  const QRect r = m.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), Qt::TextWordWrap, ToQ(text));
  return Size{r.width(), r.height()};
}

namespace {

// The lines that fit whole into `rect`, the last of them ending in an
// ellipsis when more text follows; the lines are joined by line breaks so
// that drawing them wraps nothing further.
QString ElideWrapped(const QtFont& font, const QString& text, const Rect& rect, int mnemonic) {
  const QFontMetrics& m = font.metrics();
  // Whole lines that fit, at least one: a 40 px rect with 15 px lines gives 2.
  const int fitting = std::max(1, rect.Height() / std::max(1, m.height()));
  QTextLayout layout(text, font.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);  // as Qt::TextWordWrap draws
  layout.setTextOption(option);
  QStringList lines;
  int rest = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(rect.Width());
    // Once `fitting` lines are kept, the extra line just laid out is dropped and the loop stops.
    if (lines.size() == fitting) break;
    lines.append(text.mid(line.textStart(), line.textLength()));
    // `rest` ends as the offset just past the last kept line.
    rest = line.textStart() + line.textLength();
  }
  layout.endLayout();
  if (rest >= text.size()) return text;  // everything fits
  // The last line takes all that is left, cut to the width with an ellipsis.
  const int last_start = rest - static_cast<int>(lines.back().size());
  lines.back() = m.elidedText(text.mid(last_start).trimmed(), Qt::ElideRight, rect.Width(), mnemonic);
  // Word wrapping leaves the break's spaces at line ends; they are removed before joining.
  for (QString& l : lines) {
    while (l.endsWith(QLatin1Char(' '))) l.chop(1);
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace

void QtTextService::Draw(Surface& dc, const IFont& font, std::wstring_view text, const Rect& rect, unsigned format,
                         std::uint32_t colour) const {
  // Nothing is drawn outside both the rect and the surface's clip box.
  const Rect clip = rect.Intersect(dc.ClipBox());
  if (clip.IsEmpty() || text.empty()) return;
  // A non-const buffer keeps Qt drawing into the surface itself.
  QImage image(dc.bits(), dc.width(), dc.height(), dc.stride(), QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setClipRect(QRect(clip.left, clip.top, clip.Width(), clip.Height()));
  painter.setFont(Q(font).font());
  // Red is taken from the low byte of `colour`, then green, then blue.
  painter.setPen(QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                        static_cast<int>((colour >> 16) & 0xFF)));

  int flags = 0;
  // Centring wins over right alignment when both bits are set.
  if (format & kTextCentre) {
    flags |= Qt::AlignHCenter;
  } else if (format & kTextRight) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  const bool single = (format & kTextSingleLine) != 0;
  if (single) {
    flags |= Qt::TextSingleLine;
    // Vertical placement works on single lines only.
    if (format & kTextVCentre) {
      flags |= Qt::AlignVCenter;
    } else if (format & kTextBottom) {
      flags |= Qt::AlignBottom;
    } else {
      flags |= Qt::AlignTop;
    }
  } else {
    // Multi-line text always starts at the top; it wraps only when word breaking is asked for.
    flags |= Qt::AlignTop;
    if (format & kTextWordBreak) flags |= Qt::TextWordWrap;
  }
  // With mnemonics shown, '&' underlines the next character and "&&" draws a single '&'.
  if ((format & kTextNoPrefix) == 0) flags |= Qt::TextShowMnemonic;

  QString s = ToQ(text);
  // Passed to elidedText so that mnemonic markers are measured the same way they are drawn.
  const int mnemonic = (format & kTextNoPrefix) ? 0 : Qt::TextShowMnemonic;
  // Multi-line text without word breaking gets no ellipsis.
  if ((format & kTextEndEllipsis) && single) {
    s = Q(font).metrics().elidedText(s, Qt::ElideRight, rect.Width(), mnemonic);
  } else if ((format & kTextEndEllipsis) && (format & kTextWordBreak)) {
    s = ElideWrapped(Q(font), s, rect, mnemonic);
  }
  // Laid out in the whole rect; the painter's clip keeps it within `clip`.
  painter.drawText(QRect(rect.left, rect.top, rect.Width(), rect.Height()), flags, s);
}

}  // namespace platform::qt
