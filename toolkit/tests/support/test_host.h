#pragma once
// A toolkit host for tests: an image engine over PNGs held in memory, a
// string table, headless windows and the Qt text service (a QApplication on
// the offscreen platform must exist; see QtEnvironment).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_window.h"
#include "platform/qt/qt_text.h"
#include "skin/image_engine.h"
#include "skin/layout/skin_storage.h"
#include "toolkit/container.h"
#include "toolkit/host.h"

class QGuiApplication;

namespace toolkit::testing {

// One QApplication for the test program, on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise; register it with
// ::testing::AddGlobalTestEnvironment.
class QtEnvironment : public ::testing::Environment {
 public:
  QtEnvironment();
  ~QtEnvironment() override;
  void SetUp() override;
  void TearDown() override;

 private:
  std::unique_ptr<QGuiApplication> app_;
};

// Runs Qt's posted events until `done`, with a deadline a loaded machine
// under a sanitizer meets; false when it passed.
bool WaitFor(const std::function<bool()>& done);

// PNG bytes of `width` x `height` pixels 0xAARRGGBB.
std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint32_t>& pixels);

class MapSource : public skin::ISkinFileSource {
 public:
  // Names as the engine asks for them: "base\\mark.PNG" for "skin:base\\mark.png".
  std::map<std::wstring, std::vector<std::uint8_t>> entries;
  bool LoadSkinArchive(std::span<const std::uint8_t>) override { return true; }
  bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) override;
  bool ExtractXmlEntries(std::span<const std::uint8_t>, std::vector<std::vector<std::uint8_t>>&) override {
    return false;
  }
  void SetExtractFolder(std::wstring) override {}
  std::wstring GetRealFile(std::wstring_view) override { return {}; }
};

class TestHost : public IToolkitHost {
 public:
  TestHost();
  skin::IImageEngine& GetImageEngine() override { return *images; }
  const skin::ISkinStorage& GetSkinStorage() const override { return storage; }
  std::wstring GetText(std::wstring_view key) const override;
  platform::IWindowSystem& GetWindowSystem() override { return windows; }
  platform::ITextService& GetTextService() override { return text; }

  MapSource* source = nullptr;  // owned by the engine
  std::unique_ptr<skin::CImageEngine> images;
  skin::SkinStorage storage;
  std::map<std::wstring, std::wstring, std::less<>> strings;
  platform::HeadlessWindowSystem windows;
  platform::qt::QtTextService text;
};

// A windowless root container of a fixed size on a host.
class TestRoot : public CContainerTS {
 public:
  TestRoot(IToolkitHost& host, int width, int height);
};

// Record builders.
skin::__packet Element(std::int32_t type, const std::wstring& name, std::int32_t align, skin::LayoutRect rect,
                       std::int32_t flags = 0x8);
skin::__packet List(const std::vector<skin::__packet>& items);
skin::__packet TextElement(const std::wstring& name, std::int32_t align, skin::LayoutRect rect, std::int32_t flags,
                           const skin::TextRecord& text);

// The bounding box of the pixels of `area` that differ from `background`.
platform::Rect InkBox(const platform::Surface& s, const platform::Rect& area, std::uint32_t background);

// Writes `area` of the surface as a PNG under the build's test-output folder and
// returns its path, for looking at.
std::string SaveScreenshot(const platform::Surface& s, const platform::Rect& area, const std::string& name);

}  // namespace toolkit::testing
