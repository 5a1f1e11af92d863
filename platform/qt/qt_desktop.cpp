/*
 * Opens a link through QDesktopServices when Qt parses it strictly with a scheme, and otherwise,
 * or when that fails, hands the raw text to OpenLinkWithDesktop.
 */
#include "platform/qt/qt_desktop.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include "platform/open_link.h"

namespace platform::qt {

bool OpenUrl(const std::string& target) {
  QUrl url(QString::fromStdString(target), QUrl::StrictMode);
  if (url.isValid() && !url.scheme().isEmpty() && QDesktopServices::openUrl(url)) return true;
  return OpenLinkWithDesktop(target);
}

}  // namespace platform::qt
