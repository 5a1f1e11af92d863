/*
 * Backs the toolkit's tray icon with QSystemTrayIcon. Show creates the Qt icon on first use. It
 * builds a QIcon from every size given to SetSizes, adding the shown icon only when none of those
 * sizes matches its dimensions, then shows it with a tooltip cut to 127 characters. Double clicks
 * and context requests are posted to the owner window through the message loop as the callback
 * message, with the kind in the last parameter. Hide destroys the Qt icon, so the next Show builds
 * and connects a fresh one.
 */
#include "platform/qt/qt_desktop_shell.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QSystemTrayIcon>

namespace platform::qt {
namespace {

// Copies an Icon pixel by pixel into an ARGB32 image. Where the icon reports transparency it
// writes zero, fully transparent; elsewhere it writes the stored pixel.
QPixmap ToPixmap(const Icon& icon) {
  QImage image(icon.width(), icon.height(), QImage::Format_ARGB32);
  for (int y = 0; y < icon.height(); ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < icon.width(); ++x) {
      std::uint32_t pixel = icon.pixels()[static_cast<std::size_t>(y) * static_cast<std::size_t>(icon.width()) +
                                          static_cast<std::size_t>(x)];
      row[x] = icon.IsTransparent(x, y) ? 0u : pixel;
    }
  }
  return QPixmap::fromImage(image);
}

class QtTrayIcon final : public ITrayIcon {
 public:
  QtTrayIcon(MessageLoop& loop, WindowHandle owner, MessageId callback)
      : loop_(loop), owner_(owner), callback_(callback) {}

  // A plain QCoreApplication is not enough: a widget application and a system tray must both
  // exist, otherwise Show returns false.
  bool IsAvailable() const override {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
           QSystemTrayIcon::isSystemTrayAvailable();
  }

  bool Show(const Icon& icon, const std::wstring& tip) override {
    if (!IsAvailable()) return false;
    if (!tray_) {
      tray_ = std::make_unique<QSystemTrayIcon>();
      // The tray icon itself is the connection's context, so Hide's reset also ends the connection
      // and the lambda's use of this.
      QObject::connect(tray_.get(), &QSystemTrayIcon::activated, tray_.get(),
                       [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::DoubleClick) {
                           loop_.PostMessage(owner_, callback_, 0, kTrayDoubleClick);
                         } else if (reason == QSystemTrayIcon::Context) {
                           loop_.PostMessage(owner_, callback_, 0, kTrayRightButtonDown);
                         }
                       });
    }
    QIcon sizes;
    bool has_icon_size = false;
    for (const Icon& drawn : sizes_) {
      sizes.addPixmap(ToPixmap(drawn));
      has_icon_size = has_icon_size || (drawn.width() == icon.width() && drawn.height() == icon.height());
    }
    if (!has_icon_size) sizes.addPixmap(ToPixmap(icon));
    tray_->setIcon(sizes);
    tray_->setToolTip(QString::fromStdWString(tip.substr(0, 127)));
    tray_->show();
    return true;
  }

  void SetSizes(std::vector<Icon> sizes) override { sizes_ = std::move(sizes); }

  void Hide() override { tray_.reset(); }

 private:
  MessageLoop& loop_;
  WindowHandle owner_;
  MessageId callback_;
  std::vector<Icon> sizes_;
  std::unique_ptr<QSystemTrayIcon> tray_;
};

}  // namespace

std::unique_ptr<ITrayIcon> MakeTrayIcon(MessageLoop& loop, WindowHandle owner, MessageId callback) {
  return std::make_unique<QtTrayIcon>(loop, owner, callback);
}

}  // namespace platform::qt
