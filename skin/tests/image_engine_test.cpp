// The engine's cache, flags, colour groups, sources and sprite offsets, with
// the skin archive replaced by an in-memory source.

#include "skin/image_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "skin/colour.h"
#include "skin/png_decoder.h"

namespace skin {
namespace {

// Encodes a row-major vector of 32-bit pixels as PNG bytes with a stride of width * 4. An encoding
// failure is recorded by EXPECT_TRUE, but the buffer is still returned, so the later checks fail
// rather than the helper stopping the test.
std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint8_t> png;
  EXPECT_TRUE(EncodePng(reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height, width * 4, png));
  return png;
}

// The 2x2 image that every exit entry holds. The tests compare decoded and recoloured pixels
// against this vector, or against values computed from it.
const std::vector<std::uint32_t> kExitPixels = {0xFFC86432u, 0x80FF0000u, 0xFF0000FFu, 0x00000000u};

// Entries under their archive names (lower case, '/'), found the way the
// archive normalises a requested name.
class FakeSource : public ISkinFileSource {
 public:
  // The log is held by the fixture, not by the source, so its counts can still be read after the
  // engine takes ownership of the source. reads counts every ReadSkinFile call, failed ones
  // included, while calls records the other archive operations in order.
  struct Log {
    int reads = 0;
    std::vector<std::wstring> calls;
  };

  explicit FakeSource(Log* log) : log_(log) {}

  std::map<std::wstring, std::vector<std::uint8_t>> entries;
  // While this is positive, each read fails and decrements it without consulting entries, which
  // lets a test drive the engine's retry path; a value of 1 makes only the first read fail.
  int failures_left = 0;  // reads that fail before the entries answer

  bool LoadSkinArchive(std::span<const std::uint8_t> bytes) override {
    log_->calls.push_back(L"load " + std::to_wstring(bytes.size()));
    return !bytes.empty();
  }
  // Normalises the name before lookup: it drops one leading backslash, turns backslashes into '/'
  // and lowers ASCII A-Z, so "\\Base\\Exit.png" finds "base/exit.png". The read count rises before
  // the failure check, so failed attempts are counted too.
  bool ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) override {
    ++log_->reads;
    if (failures_left > 0) {
      --failures_left;
      return false;
    }
    std::wstring key(name);
    if (!key.empty() && key[0] == L'\\') key.erase(0, 1);
    for (wchar_t& c : key) {
      if (c == L'\\') c = L'/';
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    auto it = entries.find(key);
    if (it == entries.end()) return false;
    out = it->second;
    return true;
  }
  bool ExtractXmlEntries(std::span<const std::uint8_t> bytes,
                         std::vector<std::vector<std::uint8_t>>& out) override {
    log_->calls.push_back(L"xml");
    // Returns the input bytes as the single extracted entry, so the test can see that the engine
    // passes the buffer through unchanged.
    out.assign(1, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return true;
  }
  void SetExtractFolder(std::wstring folder) override { log_->calls.push_back(L"folder " + folder); }
  std::wstring GetRealFile(std::wstring_view reference) override {
    log_->calls.push_back(L"real " + std::wstring(reference));
    // Only this one reference has a real file. Any other reference gets an empty string, which the
    // archive test uses to make MakeRealFile fail.
    return reference == L"skin:anim\\a.gif" ? L"/x/anim/a.gif" : L"";
  }

 private:
  Log* log_;
};

class ImageEngineTest : public ::testing::Test {
 protected:
  // The fixture keeps a raw pointer to the source before handing ownership to the engine, so
  // source_ stays valid only while engine_ lives. The bmp entry holds PNG bytes, so any rejection
  // of it can only come from its extension.
  ImageEngineTest() {
    auto source = std::make_unique<FakeSource>(&log_);
    source_ = source.get();
    source_->entries[L"base/exit.png"] = Png(2, 2, kExitPixels);
    // A PNG-like signature followed by junk, so the entry is found but cannot be decoded.
    source_->entries[L"base/damaged.png"] = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3};
    source_->entries[L"base/exit.bmp"] = Png(2, 2, kExitPixels);
    // A 64x32 sheet whose path names a status sheet with 16-pixel cells, which gives 4 columns and
    // 2 rows.
    source_->entries[L"sprites/statuses_16.png"] = Png(64, 32, std::vector<std::uint32_t>(64 * 32, 0xFF00FF00u));
    engine_ = std::make_unique<CImageEngine>(std::move(source));
  }

  // Builds the expected pixels for a flag or group by running each source pixel through the same
  // per-pixel HSV adjustment, so the tests compare against AdjustPixelHsv rather than against
  // fixed numbers.
  static std::vector<std::uint32_t> Adjusted(const std::vector<std::uint32_t>& pixels, HsvAdjustment a) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t p : pixels) out.push_back(AdjustPixelHsv(p, a));
    return out;
  }

  // Declared before engine_, so the engine and the source it owns are destroyed first and never
  // write to a destroyed log.
  FakeSource::Log log_;
  FakeSource* source_;
  std::unique_ptr<CImageEngine> engine_;
};

TEST_F(ImageEngineTest, ImagesAreDecodedOncePerExactReference) {
  // The cache key is the reference exactly as written. A second identical call returns the same
  // object with no further read.
  CImageTS* image = engine_->GetImage(L"skin:base\\exit.png");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsLoaded());
  EXPECT_EQ(image->pixels(), kExitPixels);
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png"), image);
  EXPECT_EQ(log_.reads, 1);

  // Another spelling of the same entry is another cache entry.
  CImageTS* other = engine_->GetImage(L"SKIN:Base\\Exit.png");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, image);
  EXPECT_EQ(other->pixels(), kExitPixels);
  EXPECT_EQ(log_.reads, 2);
}

TEST_F(ImageEngineTest, StateFlagsMakeSeparateRecolouredImages) {
  CImageTS* plain = engine_->GetImage(L"skin:base\\exit.png");
  // Each distinct flag string gets its own cache entry, so the disabled copy is a separate image
  // and the plain one keeps its original pixels.
  CImageTS* disabled = engine_->GetImage(L"skin:base\\exit.png#disable");
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(disabled, nullptr);
  EXPECT_NE(plain, disabled);
  EXPECT_EQ(plain->pixels(), kExitPixels);
  std::vector<std::uint32_t> grey;
  for (std::uint32_t p : kExitPixels) grey.push_back(GreyPixel(p));
  EXPECT_EQ(disabled->pixels(), grey);
  // Flag names are matched regardless of case, and GRAYED gives the same greying as disable.
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#GRAYED")->pixels(), grey);

  // Expected adjustments for the hover and pressed states: a hue offset of 0, saturation times
  // 1.3, and value raised (1.1) or lowered (0.95).
  const HsvAdjustment over{0, 1.3f, 1.1f};
  const HsvAdjustment pressed{0, 1.3f, 0.95f};
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#over")->pixels(), Adjusted(kExitPixels, over));
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#pressed")->pixels(), Adjusted(kExitPixels, pressed));
  // The shortened, mixed-case "#Pres" is expected to give exactly the same pixels as "#pressed".
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#Pres")->pixels(), Adjusted(kExitPixels, pressed));

  // Flags apply in order: grey first, then brighter.
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#grayed#over")->pixels(), Adjusted(grey, over));

  // A flag that names no group changes nothing.
  CImageTS* unknown = engine_->GetImage(L"skin:base\\exit.png#sparkle");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->pixels(), kExitPixels);
  // An unknown flag leaves the image with an empty group name.
  EXPECT_TRUE(unknown->GetGroup().empty());
}

TEST_F(ImageEngineTest, UnresolvableReferencesGiveNoImageAndAreNotCached) {
  // Each reference fails for a different reason: an undecoded format, a missing entry, no source
  // or an unknown one, no extension, a non-numeric or unregistered resource id, or a missing file.
  for (const wchar_t* reference : {
           L"skin:base\\exit.bmp",      // the entry exists, but only PNG is decoded
           L"skin:base\\missing.png",
           L"base\\exit.png",           // no source
           L"http:base\\exit.png",
           L"skin:base\\exit",          // no extension
           L"res:notanumber.png",
           L"res:987654.png",           // no such resource
           L"file:/nonexistent/holvane/x.png",
       }) {
    EXPECT_EQ(engine_->GetImage(reference), nullptr) << testing::PrintToString(std::wstring(reference));
  }
  const int reads = log_.reads;
  EXPECT_EQ(engine_->GetImage(L"skin:base\\missing.png"), nullptr);
  // The count rises by 2 because a missing entry is not cached, and each request reads the source
  // twice: once, then once more after the first failure.
  EXPECT_EQ(log_.reads, reads + 2) << "a missing entry is looked up again (twice) on every request";
}

TEST_F(ImageEngineTest, UndecodableImageIsCachedEmpty) {
  // An entry that is read but fails to decode is still cached, as an image with zero size, so
  // later requests reuse it without another read.
  CImageTS* image = engine_->GetImage(L"skin:base\\damaged.png");
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->IsLoaded());
  EXPECT_EQ(image->width(), 0);
  EXPECT_EQ(image->GetCellWidth(), 0);
  EXPECT_EQ(image->GetCellHeight(), 0);
  EXPECT_EQ(engine_->GetImage(L"skin:base\\damaged.png"), image);
  EXPECT_EQ(log_.reads, 1);
  platform::Surface s(2, 2);
  // Drawing an empty image must leave the fresh surface untouched, so pixel (0,0) stays 0.
  image->DrawAll(s, 0, 0, 2, 2, Tile::kNo, Smooth::kNo);
  EXPECT_EQ(s.Pixel(0, 0), 0u);
}

TEST_F(ImageEngineTest, FailedSkinReadIsTriedOnceMore) {
  source_->failures_left = 1;
  // With one failure queued, the first read fails and the retry succeeds, which gives 2 reads and
  // a loaded image.
  CImageTS* image = engine_->GetImage(L"skin:base\\exit.png");
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->IsLoaded());
  EXPECT_EQ(log_.reads, 2);

  // Two failures use up both attempts. "#over" is a new cache key, so the plain image cached above
  // cannot hide the failure.
  source_->failures_left = 2;
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#over"), nullptr);

  std::vector<std::uint8_t> bytes;
  source_->failures_left = 1;
  // The engine's own ReadSkinFile also retries once, and passes the name through for the source to
  // normalise.
  EXPECT_TRUE(engine_->ReadSkinFile(L"\\Base\\Exit.png", bytes));
  EXPECT_EQ(bytes, source_->entries[L"base/exit.png"]);
}

TEST_F(ImageEngineTest, ColourGroupsAreKeyedByUpperCaseName) {
  // Sentinel -1 values show whether a failed lookup writes to the outputs.
  float h = -1, s = -1, v = -1;
  EXPECT_FALSE(engine_->GetColourGroup(L"table", h, s, v));
  EXPECT_EQ(h, -1);  // outputs untouched

  // Group names are compared in upper case, so "table", "TABLE" and "Table" are one group, and the
  // first Add wins.
  engine_->AddColourGroup(L"table", 0.5f, 0.8f, 0.9f);
  engine_->AddColourGroup(L"TABLE", 0.1f, 0.1f, 0.1f);  // exists already: ignored
  ASSERT_TRUE(engine_->GetColourGroup(L"Table", h, s, v));
  EXPECT_FLOAT_EQ(h, 0.5f);
  EXPECT_FLOAT_EQ(s, 0.8f);
  EXPECT_FLOAT_EQ(v, 0.9f);

  // SetColourGroup only changes a group that already exists. RemoveColourGroup also matches the
  // name regardless of case.
  engine_->SetColourGroup(L"pattern", 0.2f, 1, 1);  // not there: not created
  EXPECT_FALSE(engine_->GetColourGroup(L"pattern", h, s, v));

  engine_->AddColourGroup(L"pattern", 0.2f, 1, 1);
  engine_->RemoveColourGroup(L"Pattern");
  EXPECT_FALSE(engine_->GetColourGroup(L"pattern", h, s, v));
  engine_->ClearColourGroups();
  EXPECT_FALSE(engine_->GetColourGroup(L"table", h, s, v));
}

TEST_F(ImageEngineTest, GroupFlagRecoloursAndSettingTheGroupRedecodes) {
  // Hue offsets are fractions of a full turn: 1/3 moves a colour a third of the way round, as the
  // red-to-green case in ApplyColourGroup shows.
  engine_->AddColourGroup(L"table", 1.0f / 3, 1, 1);
  engine_->AddColourGroup(L"inactive", 0, 0.5f, 1);
  CImageTS* first = engine_->GetImage(L"skin:base\\exit.png#table");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetGroup(), L"TABLE");
  EXPECT_EQ(first->pixels(), Adjusted(kExitPixels, {1.0f / 3, 1, 1}));
  CImageTS* other_group = engine_->GetImage(L"skin:base\\exit.png#inactive");
  CImageTS* plain = engine_->GetImage(L"skin:base\\exit.png");
  // Reads are counted after all three images are cached, so the later check sees exactly the one
  // re-read that the group change causes.
  const int reads = log_.reads;

  // Changing a group marks stale only the cached images that carry that group. Images with another
  // group, or none, are not marked.
  engine_->SetColourGroup(L"Table", 2.0f / 3, 1, 1);
  EXPECT_TRUE(first->IsStale());
  EXPECT_FALSE(other_group->IsStale());
  EXPECT_FALSE(plain->IsStale());

  // A stale image is replaced by a fresh decode on the next request (one read), and the
  // replacement is then served from the cache.
  CImageTS* second = engine_->GetImage(L"skin:base\\exit.png#table");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(log_.reads, reads + 1);
  EXPECT_EQ(second->pixels(), Adjusted(kExitPixels, {2.0f / 3, 1, 1}));
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#table"), second);
  EXPECT_EQ(engine_->GetImage(L"skin:base\\exit.png#inactive"), other_group);

  // The replaced image may still be held by a control: it stays valid.
  EXPECT_EQ(first->pixels(), Adjusted(kExitPixels, {1.0f / 3, 1, 1}));
  platform::Surface s(2, 2);
  // With -1 for width and height, the draw is expected to copy the image's first pixel unchanged
  // onto the blank surface.
  first->DrawAll(s, 0, 0, -1, -1, Tile::kNo, Smooth::kNo);
  EXPECT_EQ(s.Pixel(0, 0), first->pixels()[0]);
}

TEST_F(ImageEngineTest, ApplyColourGroupRecoloursOneBgrColour) {
  engine_->AddColourGroup(L"inactive", 1.0f / 3, 1, 1);
  engine_->AddColourGroup(L"same", 0, 1, 1);
  std::uint32_t colour = 0x000000FFu;  // red as 0x00BBGGRR
  engine_->ApplyColourGroup(L"Inactive", colour);
  // Worked example: red turned a third of the hue circle becomes green, 0x0000FF00 in this layout.
  // The next case shows blue wrapping past the end of the circle back to red.
  EXPECT_EQ(colour, 0x0000FF00u);      // green

  colour = 0x00FF0000u;                // blue turns to red
  engine_->ApplyColourGroup(L"INACTIVE", colour);
  EXPECT_EQ(colour, 0x000000FFu);

  // A hue of 0 with saturation and value at 1 keeps the colour, and a missing group does nothing,
  // so the value, top byte included, comes back unchanged.
  colour = 0x12345678u;
  engine_->ApplyColourGroup(L"same", colour);
  engine_->ApplyColourGroup(L"missing", colour);
  EXPECT_EQ(colour, 0x12345678u);
}

TEST_F(ImageEngineTest, SpriteReferencesGiveTheCellOffset) {
  int x = 0, y = 0;
  // Column 3 and row 1 with 16-pixel cells give x = 3 * 16 = 48 and y = 1 * 16 = 16. The marker is
  // stripped, so the sheet is the same cached image as the plain reference.
  CImageTS* sheet = engine_->GetSpriteImage(L"skin:sprites\\statuses_16.png#sprite_pos='3,1'", x, y);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->GetCellWidth(), 16);
  EXPECT_EQ(sheet->width(), 64);
  EXPECT_EQ(x, 48);
  EXPECT_EQ(y, 16);
  EXPECT_EQ(engine_->GetImage(L"skin:sprites\\statuses_16.png"), sheet);

  // Without a marker the offsets are reset to -1, while the sheet is still returned.
  CImageTS* again = engine_->GetSpriteImage(L"skin:sprites\\statuses_16.png", x, y);
  EXPECT_EQ(again, sheet);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);

  x = y = 7;
  // A missing sheet returns null and still resets offsets that held 7 back to -1.
  EXPECT_EQ(engine_->GetSpriteImage(L"skin:sprites\\missing_16.png#sprite_pos='1,1'", x, y), nullptr);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);

  // Not a "skin:sprites\" reference: the marker is an ordinary (ignored) flag.
  CImageTS* plain = engine_->GetSpriteImage(L"skin:base\\exit.png#sprite_pos='1,1'", x, y);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(x, -1);
  // An image that is not a sheet has a cell width equal to its full width: 2 for the 2x2 exit
  // image.
  EXPECT_EQ(plain->GetCellWidth(), 2);
}

TEST_F(ImageEngineTest, FileAndResourceSources) {
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the created directory.
  char pattern[] = "/tmp/holvane_engine_test_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "sub");
  const std::vector<std::uint8_t> png = Png(2, 2, kExitPixels);
  std::ofstream(dir / "sub" / "pic.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  // A zero-length file, to check that an empty read gives no image.
  std::ofstream(dir / "empty.png", std::ios::binary).close();

  // Backslashes become '/', and the extension keeps its case on disk.
  std::wstring path = dir.wstring() + L"\\sub\\pic.png";
  CImageTS* from_file = engine_->GetImage(L"file:" + path);
  ASSERT_NE(from_file, nullptr);
  EXPECT_EQ(from_file->pixels(), kExitPixels);
  // The file on disk is pic.png, so asking for pic.PNG finds nothing on a case-sensitive file
  // system.
  EXPECT_EQ(engine_->GetImage(L"file:" + dir.wstring() + L"/sub/pic.PNG"), nullptr);
  EXPECT_EQ(engine_->GetImage(L"file:" + dir.wstring() + L"/empty.png"), nullptr);
  // A directory, or a path cut short by a NUL, is no image (and must not throw).
  std::filesystem::create_directories(dir / "folder.png");
  EXPECT_EQ(engine_->GetImage(L"file:" + dir.wstring() + L"/folder.png"), nullptr);
  EXPECT_EQ(engine_->GetImage(L"file:" + dir.wstring() + std::wstring(1, L'\0') + L"/sub/pic.png"), nullptr);
  // A pipe with no writer would block a plain open for ever.
  ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  // The FIFO has no writer, and the request must return null instead of waiting.
  EXPECT_EQ(engine_->GetImage(L"file:" + dir.wstring() + L"/pipe.png"), nullptr);
  std::filesystem::remove_all(dir);

  // static keeps these bytes in storage for the rest of the program, beyond the end of this test
  // that registers them.
  static const std::vector<std::uint8_t> resource = Png(2, 2, kExitPixels);
  platform::RegisterResource("PNG", 4242, resource);
  CImageTS* from_resource = engine_->GetImage(L"res:4242.png#disable");
  ASSERT_NE(from_resource, nullptr);
  EXPECT_EQ(from_resource->pixels()[0], GreyPixel(kExitPixels[0]));
  // The resource is registered under type PNG, so a .bin reference to the same id finds nothing.
  EXPECT_EQ(engine_->GetImage(L"res:4242.bin"), nullptr);
}

TEST_F(ImageEngineTest, ArchiveOperationsReachTheSource) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(engine_->LoadSkinArchive(bytes));
  // The fake answers false for an empty buffer, so this checks that the engine returns the
  // source's own result.
  EXPECT_FALSE(engine_->LoadSkinArchive({}));
  std::vector<std::vector<std::uint8_t>> xml;
  EXPECT_TRUE(engine_->ExtractXmlEntries(bytes, xml));
  EXPECT_EQ(xml, std::vector<std::vector<std::uint8_t>>{bytes});
  engine_->SetExtractFolder(L"/home/u/.local/share/Holvane/skin/");
  EXPECT_EQ(engine_->GetRealFile(L"skin:anim\\a.gif"), L"/x/anim/a.gif");
  EXPECT_TRUE(engine_->MakeRealFile(L"skin:anim\\a.gif"));
  EXPECT_FALSE(engine_->MakeRealFile(L"skin:anim\\b.gif"));
  EXPECT_TRUE(engine_->HasSkinFile(L"base\\exit.png"));
  EXPECT_FALSE(engine_->HasSkinFile(L"base\\nothing.png"));
  // GetRealFile and MakeRealFile each call the source once, hence the repeated a.gif entry. The
  // HasSkinFile calls leave nothing in this list.
  EXPECT_EQ(log_.calls, (std::vector<std::wstring>{L"load 3", L"load 0", L"xml",
                                                   L"folder /home/u/.local/share/Holvane/skin/",
                                                   L"real skin:anim\\a.gif", L"real skin:anim\\a.gif",
                                                   L"real skin:anim\\b.gif"}));
}

TEST(ImageEngineWithoutSourceTest, SkinOperationsFail) {
  // An engine without a source fails every skin operation with false, an empty string or null, and
  // SetExtractFolder must simply return.
  CImageEngine engine(nullptr);
  const std::vector<std::uint8_t> bytes = {1};
  std::vector<std::uint8_t> out;
  std::vector<std::vector<std::uint8_t>> xml;
  EXPECT_FALSE(engine.LoadSkinArchive(bytes));
  EXPECT_FALSE(engine.ReadSkinFile(L"a.png", out));
  EXPECT_FALSE(engine.ExtractXmlEntries(bytes, xml));
  EXPECT_EQ(engine.GetRealFile(L"skin:a.png"), L"");
  EXPECT_EQ(engine.GetImage(L"skin:base\\exit.png"), nullptr);
  engine.SetExtractFolder(L"/tmp/");
}

}  // namespace
}  // namespace skin
