/*
 * Helpers behind the test host: a bounded Qt event wait, message-loop pumping, input events, skin
 * record builders, and pixel checks and screenshots. TestHost creates a MapSource, keeps a raw
 * pointer to it and hands ownership to the image engine, so tests fill its entries with PNG bytes
 * from AddSkinPicture or Png. The record builders nest: Element sets the common fields, List
 * numbers items from 1, and DialogRecord and TextElement build on both.
 */
#include "test_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QApplication>

#include "skin/png_decoder.h"

namespace toolkit::testing {

// done is checked before each round, so a condition already true returns at once; otherwise Qt
// runs events for up to 50 ms a round until 20 seconds have gone.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

void Pump(platform::MessageLoop& loop, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    // The quit is queued behind everything already posted, so Run handles those first and then
    // returns.
    loop.PostQuit(0);
    loop.Run();
  }
}

platform::MouseEvent Mouse(int x, int y, platform::MouseButton button, unsigned modifiers) {
  platform::MouseEvent e;
  e.pos = platform::Point{x, y};
  e.button = button;
  e.modifiers = modifiers;
  return e;
}

platform::KeyEvent Key(int key, unsigned modifiers, std::wstring text) {
  platform::KeyEvent e;
  e.key = key;
  e.modifiers = modifiers;
  e.text = std::move(text);
  return e;
}

void AddSkinPicture(TestHost& host, const std::string& path) {
  std::ifstream in(std::string(HOLVANE_SKIN_DIR) + "/" + path + ".png", std::ios::binary);
  // A failed ASSERT returns only from this helper; the caller keeps running unless it checks for a
  // fatal failure.
  ASSERT_TRUE(in) << path;
  // Widening byte by byte is right only for ASCII paths. Slashes become backslashes and ".PNG" is
  // appended, so "buttons/arrow_combo_over" is stored as "buttons\\arrow_combo_over.PNG".
  std::wstring entry(path.begin(), path.end());
  std::replace(entry.begin(), entry.end(), L'/', L'\\');
  host.source->entries[entry + L".PNG"] =
      std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> png;
  // The 32-bit pixels are handed over as raw bytes with a stride of width * 4; a failed encode is
  // recorded by EXPECT and the bytes are still returned.
  EXPECT_TRUE(skin::EncodePng(reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height, width * 4, png));
  return png;
}

bool MapSource::ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) {
  const auto it = entries.find(std::wstring(name));
  if (it == entries.end()) return false;
  // The caller gets its own copy of the bytes, so the stored entry stays as it was.
  out = it->second;
  return true;
}

TestHost::TestHost() {
  // source is set before ownership moves into the engine, so it stays valid only as long as images
  // does.
  auto map = std::make_unique<MapSource>();
  source = map.get();
  images = std::make_unique<skin::CImageEngine>(std::move(map));
}

std::wstring TestHost::GetText(std::wstring_view key) const {
  const auto it = strings.find(key);
  // An unknown key gives an empty string rather than failing.
  return it != strings.end() ? it->second : std::wstring();
}

TestRoot::TestRoot(IToolkitHost& host, int width, int height) {
  SetEngine(&host);
  SetAlign(0x30);
  Place(platform::Rect{0, 0, width, height});
  SetVisible(true);
}

skin::__packet Element(std::int32_t type, const std::wstring& name, std::int32_t align, skin::LayoutRect rect,
                       std::int32_t flags) {
  // Fields 1 to 4 carry name, align, rect and flags, the same values TextElement copies into its
  // text record.
  skin::__packet p(type);
  p.SetText(1, name);
  p.SetNumber(2, align);
  p.SetRect(3, rect);
  p.SetNumber(4, flags);
  return p;
}

skin::__packet List(const std::vector<skin::__packet>& items) {
  skin::__packet list(skin::kListType);
  // Records are numbered from 1, so items[0] becomes record 1.
  for (std::size_t i = 0; i < items.size(); ++i) list.SetRecord(static_cast<std::int32_t>(i + 1), items[i]);
  return list;
}

skin::__packet DialogRecord(std::int32_t flags, const std::vector<skin::__packet>& children, skin::LayoutSize size) {
  skin::__packet d(skin::kDialogType);
  d.SetText(skin::field::kName, L"dlg");
  d.SetNumber(skin::field::kFlags, flags);
  d.SetSize(skin::field::dialog::kSize, size);
  // With no children the children field is left unset rather than set to an empty list.
  if (!children.empty()) d.SetRecord(skin::field::container::kChildren, List(children));
  return d;
}

skin::__packet TextElement(const std::wstring& name, std::int32_t align, skin::LayoutRect rect, std::int32_t flags,
                           const skin::TextRecord& text) {
  skin::__packet p = Element(skin::kTextType, name, align, rect, flags);
  // The copy takes the element's name, align, rect and flags, so the text record can never
  // disagree with the element; its other fields come from text.
  skin::TextRecord t = text;
  t.name = name;
  t.align = align;
  t.x = rect.x;
  t.y = rect.y;
  t.width = rect.width;
  t.height = rect.height;
  t.flags = flags;
  p.SetTextRecord(16, t);
  return p;
}

platform::Rect InkBox(const platform::Surface& s, const platform::Rect& area, std::uint32_t background) {
  // Starts inverted (left and top at the far edges, right and bottom at the near ones), so the
  // first differing pixel sets all four bounds and an area without ink stays empty.
  platform::Rect box{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      // Alpha is forced to 0xFF on both sides, so only the colour decides whether a pixel is ink.
      if ((s.Pixel(x, y) | 0xFF000000u) == (background | 0xFF000000u)) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  // Nothing differed: a default rect is returned instead of the inverted one.
  return box.IsEmpty() ? platform::Rect{} : box;
}

std::string SaveScreenshot(const platform::Surface& s, const platform::Rect& area, const std::string& name) {
  const char* binary = std::getenv("HOLVANE_BINARY_DIR");
  // Without the variable, screenshots go under the working directory.
  const std::filesystem::path dir = std::filesystem::path(binary != nullptr ? binary : ".") / "test-screenshots";
  std::filesystem::create_directories(dir);
  // Opaque copy: back buffers keep whatever alpha their fills left.
  platform::Surface opaque(area.Width(), area.Height());
  for (int y = 0; y < area.Height(); ++y) {
    for (int x = 0; x < area.Width(); ++x) opaque.SetPixel(x, y, s.Pixel(area.left + x, area.top + y) | 0xFF000000u);
  }
  std::vector<std::uint8_t> png;
  skin::EncodePng(opaque.bits(), opaque.width(), opaque.height(), opaque.stride(), png);
  const std::filesystem::path path = dir / (name + ".png");
  // A failed write is not reported; the path is returned either way.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                              static_cast<std::streamsize>(png.size()));
  return path.string();
}

}  // namespace toolkit::testing
