/*
 * Builds the toolkit host either over the built-in skin, which it creates and owns, or over an
 * image engine, storage and string source the caller keeps alive. Options decide which optional Qt
 * services exist, and the getters give null for absent ones.
 */
#include "tools/qt_host/qt_host.h"

#include <cstdlib>

#include "skin/skin_archive_source.h"

namespace tools {

namespace {

std::unique_ptr<skin::CloudParser> LoadBuiltin(skin::CImageEngine& images) {
  auto parser = std::make_unique<skin::CloudParser>(images);
  // Loads with two empty paths; failure aborts.
  if (!parser->Load(L"", L"")) std::abort();
  return parser;
}

}  // namespace

// builtin_images_ and builtin_parser_ are declared before the references, so they exist when
// images_, storage_ and strings_ bind to them. The parser serves as both storage and strings.
QtToolHost::QtToolHost(Options options)
    : builtin_images_(std::make_unique<skin::CImageEngine>(skin::MakeSkinArchiveSource())),
      builtin_parser_(LoadBuiltin(*builtin_images_)),
      images_(*builtin_images_),
      storage_(*builtin_parser_),
      strings_(*builtin_parser_) {
  if (options.message_loop) loop_ = std::make_unique<platform::qt::QtMessageLoop>();
  if (options.desktop_theme) theme_ = std::make_unique<platform::qt::QtThemePainter>();
  if (options.menus) tracker_ = std::make_unique<platform::qt::QtMenuTracker>(windows_);
}

QtToolHost::QtToolHost(skin::IImageEngine& images, const skin::ISkinStorage& storage, const skin::ISkinParser& strings,
                       Options options)
    : images_(images), storage_(storage), strings_(strings) {
  if (options.message_loop) loop_ = std::make_unique<platform::qt::QtMessageLoop>();
  if (options.desktop_theme) theme_ = std::make_unique<platform::qt::QtThemePainter>();
  if (options.menus) tracker_ = std::make_unique<platform::qt::QtMenuTracker>(windows_);
}

QtToolHost::~QtToolHost() = default;

const platform::IThemePainter& QtToolHost::GetThemePainter() const {
  // Without desktop_theme, the base host's painter is used.
  return theme_ != nullptr ? *theme_ : toolkit::IToolkitHost::GetThemePainter();
}

}  // namespace tools
