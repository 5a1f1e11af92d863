#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/resources.h"
#include "skin/image_engine.h"
#include "skin/parser/skin_parser.h"
#include "skin/skin_archive_source.h"

namespace skin {
namespace {

// The built resources 101, 102 and 103 are embedded into this test.
class CloudParserTest : public ::testing::Test {
 protected:
  CImageEngine images{MakeSkinArchiveSource()};
};

TEST_F(CloudParserTest, LoadsTheBuiltInResources) {
  CloudParser parser(images);
  ASSERT_TRUE(parser.Load(L"/nonexistent/Skin", L"/nonexistent/DataLanguagePack")) << parser.LoadError();

  // Default language with its shortcut suffix.
  EXPECT_EQ(parser.GetString(L"menu_file_new_window"), L"New Room Window\tCtrl+N");
  EXPECT_EQ(parser.GetString(L"no_such_key"), L"");
  EXPECT_EQ(parser.FindString(L"no_such_key"), nullptr);

  // Layouts and pictures, and the images they name.
  // The binding set: control and parameter names in pairs, found by any case.
  const auto bindings = parser.GetLayout(L"BindingSet").TextItems();
  EXPECT_EQ(bindings.size(), 42u);
  EXPECT_NE(parser.GetSharedPiece(L"main_menu").GetType(), -1);
  const std::wstring exit_picture = parser.GetPicture(L"menu_exit");
  EXPECT_EQ(exit_picture, L"skin:base\\exit.png");
  CImageTS* image = images.GetImage(exit_picture);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(image->GetCellWidth(), 0);

  // Menu items are found through the parser with the hidden-state bit cleared.
  // (Items are records of type -1; "not found" is a record without fields.)
  const __packet item = parser.FindMenuItem(L"main_menu", 30002);  // in a submenu, flagged 0x600000
  EXPECT_EQ(item.GetNumber(1), 30002);
  EXPECT_EQ(item.GetNumber(2), 0x400000);
  EXPECT_EQ(item.GetText(3), L"menu_file_disconnect");
  EXPECT_TRUE(parser.FindMenuItem(L"main_menu", 999999).Fields().empty());
}

TEST_F(CloudParserTest, MissingOrDamagedLayoutArchiveIsAClearFailure) {
  const std::span<const std::uint8_t> built = platform::FindResource("BIN", 103);
  ASSERT_FALSE(built.empty());
  static const std::vector<std::uint8_t> garbage(64, 0x5A);
  const std::vector<std::uint8_t> truncated(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(built.size() / 2));

  struct Case {
    const char* name;
    std::span<const std::uint8_t> bytes;
    const char* says;
  };
  const Case cases[] = {
      {"missing", {}, "missing"},
      {"garbage", garbage, "damaged"},
      {"truncated", truncated, "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::RegisterResource("BIN", 103, c.bytes);
    CloudParser parser(images);
    EXPECT_FALSE(parser.Load(L"", L""));
    EXPECT_NE(parser.LoadError().find(c.says), std::string::npos) << parser.LoadError();
  }
  platform::RegisterResource("BIN", 103, built);
  CloudParser parser(images);
  EXPECT_TRUE(parser.Load(L"", L"")) << parser.LoadError();
}

}  // namespace
}  // namespace skin
