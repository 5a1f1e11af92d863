// Reads back the resources the build embedded into this executable.

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/resources.h"
#include "skin/language_store.h"
#include "skin/skin_archive.h"

namespace skin {
namespace {

TEST(BuiltinResources, TheSkinArchiveIsEmbeddedAndReadable) {
  // The skin archive is resource "BIN" 101; the default language checked below is "BIN" 102.
  const auto bytes = platform::FindResource("BIN", 101);
  ASSERT_FALSE(bytes.empty());
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(bytes));
  // The three spellings use a leading backslash, mixed case and backslash separators, and all must
  // resolve through ReadSkinFile's name normalisation.
  for (const wchar_t* name : {L"\\Base\\About.png", L"base\\appicon_32.png", L"statuses\\cl_server_16.png"}) {
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(archive.ReadSkinFile(name, png)) << std::wstring(name).size();
    ASSERT_GE(png.size(), 8u);
    // Each extracted file must begin with the eight-byte PNG signature.
    EXPECT_EQ(std::memcmp(png.data(), "\x89PNG\r\n\x1a\n", 8), 0);
  }
}

TEST(BuiltinResources, TheDefaultLanguageLoadsWithItsShortcuts) {
  EXPECT_FALSE(platform::FindResource("BIN", 102).empty());
  LanguageStore store;
  // The shortcut suffixes checked below are expected to be present after this reset.
  store.ResetToDefault(true);
  EXPECT_EQ(store.GetString(L"ok"), L"OK");
  EXPECT_EQ(store.GetString(L"cancel"), L"Cancel");
  EXPECT_FALSE(store.GetString(L"error_loading_text").empty());
  EXPECT_FALSE(store.GetString(L"register_text").empty());
  const std::pair<const wchar_t*, const wchar_t*> shortcuts[] = {
      {L"menu_file_new_window", L"\tCtrl+N"}, {L"menu_file_remove_wnd", L"\tCtrl+W"},
      {L"menu_file_hide", L"\tCtrl+H"},       {L"menu_actions_settings", L"\tCtrl+S"},
      {L"menu_help_about", L"\tCtrl+A"},      {L"str_menu_hide_show_rooms", L"\tCtrl+Alt+H"},
  };
  for (const auto& [key, suffix] : shortcuts) {
    const std::wstring text = store.GetString(key);
    EXPECT_TRUE(text.size() > std::wcslen(suffix) && text.ends_with(suffix)) << std::wstring(key).size();
    // The only tab sits where the suffix begins, so the suffix was appended once.
    EXPECT_EQ(text.find(L'\t'), text.size() - std::wcslen(suffix));  // the source holds none
  }
  // The default language is filed under the empty name, and its header must meet version 100.
  ASSERT_EQ(store.Languages().count(L""), 1u);
  EXPECT_GE(store.Languages().at(L"").header.skin_version, 100);
}

}  // namespace
}  // namespace skin
