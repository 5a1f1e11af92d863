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

#include "platform/headless_message_loop.h"
#include "platform/headless_window.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/tests/support/qt_environment.h"
#include "skin/image_engine.h"
#include "skin/layout/skin_storage.h"
#include "toolkit/container.h"
#include "toolkit/host.h"

namespace toolkit::testing {

// One QApplication for the test program; register it with
// ::testing::AddGlobalTestEnvironment.
using QtEnvironment = platform::qt::QtTestEnvironment;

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

// A host with a headless message loop of its own: what dialogs post runs
// when the test pumps it.
class LoopHost : public TestHost {
 public:
  platform::MessageLoop* GetMessageLoop() override { return &loop; }
  platform::HeadlessMessageLoop loop;
};

// The same on real Qt windows.
class QtLoopHost : public LoopHost {
 public:
  platform::IWindowSystem& GetWindowSystem() override { return qt_windows; }
  platform::qt::QtWindowSystem qt_windows;
};

// Runs what was posted so far, `rounds` times: what a handler posts in turn
// runs in the next round.
void Pump(platform::MessageLoop& loop, int rounds = 1);

// Input as a window delivers it.
platform::MouseEvent Mouse(int x, int y, platform::MouseButton button = platform::MouseButton::kLeft,
                           unsigned modifiers = 0);
platform::KeyEvent Key(int key, unsigned modifiers = 0, std::wstring text = {});

// One of the skin's own pictures from the source tree, by its path below
// the skin folder without ".png" ("buttons/arrow_combo_over"), under the
// name the image engine asks for.
void AddSkinPicture(TestHost& host, const std::string& path);

// A windowless root container of a fixed size on a host.
class TestRoot : public CContainerTS {
 public:
  TestRoot(IToolkitHost& host, int width, int height);
};

// Record builders.
skin::__packet Element(std::int32_t type, const std::wstring& name, std::int32_t align, skin::LayoutRect rect,
                       std::int32_t flags = 0x8);
skin::__packet List(const std::vector<skin::__packet>& items);
// A dialog named "dlg" with object flags `flags`, its children and initial size.
skin::__packet DialogRecord(std::int32_t flags, const std::vector<skin::__packet>& children = {},
                            skin::LayoutSize size = {300, 200});
skin::__packet TextElement(const std::wstring& name, std::int32_t align, skin::LayoutRect rect, std::int32_t flags,
                           const skin::TextRecord& text);

// The bounding box of the pixels of `area` that differ from `background`.
platform::Rect InkBox(const platform::Surface& s, const platform::Rect& area, std::uint32_t background);

// Writes `area` of the surface as a PNG under the build's test-output folder and
// returns its path, for looking at.
std::string SaveScreenshot(const platform::Surface& s, const platform::Rect& area, const std::string& name);

}  // namespace toolkit::testing
