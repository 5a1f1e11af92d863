/*
 * Tests LanguageStore from three sides: ApplyDocument parsing lang documents into the string
 * table, scanning and registering .lang packs together with the files the store keeps open for
 * them, and ResetToDefault loading a built-in pack from a registered resource. Documents come from
 * the support helper LangDocument and packs from MakePack, while LanguageStore::Settings selects
 * which pack formats and plain documents a store accepts. Each test builds its own store, so only
 * the resource registry is shared between tests, and the DefaultLanguage fixture clears it in
 * TearDown.
 */
#include "skin/language_store.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <fcntl.h>

#include "platform/resources.h"
#include "platform/tests/support/test_home.h"
#include "skin/language_pack.h"
#include "support/test_support.h"

namespace skin {
namespace {

namespace fs = std::filesystem;
using testing::AsBytes;
using testing::LangDocument;
using testing::MakePack;
using testing::TempDir;
using testing::WriteBytes;

// Passes the document's bytes unchanged; the result is ApplyDocument's accept or refuse.
bool Apply(LanguageStore& store, const std::string& document) { return store.ApplyDocument(AsBytes(document)); }

// Builds a pack whose only entry is lang.xml, with `language` set on the document header and
// `body` inside it, so scans can tell packs apart by header.language.
std::vector<std::uint8_t> Pack(const std::string& language, std::string_view body = "") {
  return MakePack({{"lang.xml", LangDocument(body, "language=\"" + language + "\"")}});
}

// Paths this process holds open, read from /proc.
std::vector<fs::path> OpenFiles() {
  std::vector<fs::path> open;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code overload is used, so a descriptor whose link cannot be read is skipped
    // instead of throwing.
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error) {
      open.push_back(target);
    }
  }
  return open;
}
bool IsOpen(const fs::path& path) {
  const auto open = OpenFiles();
  // fs::canonical resolves the tested path the way the /proc links are already resolved, so a temp
  // folder reached through a link still matches; it throws if the path no longer exists.
  return std::find(open.begin(), open.end(), fs::canonical(path)) != open.end();
}

TEST(LanguageDocument, StringsComeFromStringsetsWithExactNames) {
  LanguageStore store;
  ASSERT_TRUE(Apply(store, LangDocument(R"(
    <stringset>
      <string id="ok" text="OK"/>
      <string id="two_lines" text="one\ntwo\tcolumn\x \\n"/>
      <string ID="upper_id" text="not a key"/>
      <string id="no_text"/>
      <String id="capital_element" text="ignored"/>
      <other><string id="nested" text="ignored"/></other>
    </stringset>
    <StringSet><string id="capital_set" text="ignored"/></StringSet>
    <string id="outside" text="ignored"/>
    <stringset><string id="second_set" text="caf&#233; &amp; &lt;b&gt;"/></stringset>)")));
  EXPECT_EQ(store.GetString(L"ok"), L"OK");
  // The expectation shows the escape rules: backslash-n becomes CRLF, backslash-t a tab, an
  // unknown escape such as backslash-x stays as written, and a doubled backslash is not collapsed,
  // so its second backslash still starts the following backslash-n.
  EXPECT_EQ(store.GetString(L"two_lines"), L"one\r\ntwo\tcolumn\\x \\\r\n");
  // Character and entity references are decoded, and a second stringset adds to the table rather
  // than replacing the first.
  EXPECT_EQ(store.GetString(L"second_set"), L"caf\u00E9 & <b>");
  ASSERT_NE(store.FindString(L""), nullptr);  // the id-less string has the empty key
  EXPECT_EQ(store.GetString(L""), L"not a key");
  ASSERT_NE(store.FindString(L"no_text"), nullptr);
  EXPECT_EQ(store.GetString(L"no_text"), L"");
  // Element and attribute names match case-sensitively, and only direct string children of a
  // top-level stringset count, so every one of these keys is absent.
  for (const wchar_t* absent : {L"capital_element", L"nested", L"capital_set", L"outside", L"upper_id"}) {
    EXPECT_EQ(store.FindString(absent), nullptr) << absent;
  }
}

TEST(LanguageDocument, ALaterTextReplacesOnlyByAValidReplacement) {
  LanguageStore store;
  ASSERT_TRUE(Apply(store, LangDocument(R"(<stringset>
      <string id="greet" text="Hello %s"/>
      <string id="greet" text="&lt;b&gt;Hi %s"/>
      <string id="count" text="%d rooms"/>
      <string id="count" text="%d rooms, %s online"/>
    </stringset>)")));
  // The second greet text is refused and the first kept, while count takes the replacement that
  // keeps %d and adds a %s.
  EXPECT_EQ(store.GetString(L"greet"), L"Hello %s");
  EXPECT_EQ(store.GetString(L"count"), L"%d rooms, %s online");
  ASSERT_TRUE(Apply(store, LangDocument(R"(<stringset>
      <string id="greet" text="Bonjour %d"/>
      <string id="count" text="%d salons, %s en ligne"/>
    </stringset>)")));
  // The same rule holds across documents: changing %s to %d keeps the old text, while a text with
  // the same %d and %s replaces it.
  EXPECT_EQ(store.GetString(L"greet"), L"Hello %s");
  EXPECT_EQ(store.GetString(L"count"), L"%d salons, %s en ligne");
}

TEST(LanguageDocument, RefusedDocumentsChangeNothing) {
  LanguageStore store;
  const std::string body = R"(<stringset><string id="k" text="v"/></stringset>)";
  // A skin_version the store does not accept, a document whose root is layout, and a document cut
  // to 60 bytes are each refused.
  EXPECT_FALSE(Apply(store, LangDocument(body, "skin_version=\"99\"")));
  EXPECT_FALSE(Apply(store, "\xEF\xBB\xBF<layout><stringset><string id='k' text='v'/></stringset></layout>"));
  EXPECT_FALSE(Apply(store, LangDocument(body).substr(0, 60)));
  // None of the refused documents leaves even a partial entry behind.
  EXPECT_TRUE(store.Table().Texts().empty());
}

class LanguageFolder : public ::testing::Test {
 protected:
  // Writes the bytes under the temporary folder and returns the full path for later checks.
  fs::path Put(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    WriteBytes(dir_ / relative, bytes);
    return dir_ / relative;
  }
  TempDir dir_;
};

TEST_F(LanguageFolder, ScanFindsPacksDownToThreeFoldersDeep) {
  // top.lang is at depth zero and three.lang three folders down; four.lang, one level deeper, is
  // past the scan, and plain.xml is no pack, so neither is listed.
  Put("top.lang", Pack("Top"));
  Put("a/b/c/three.lang", Pack("Three"));
  Put("a/b/c/d/four.lang", Pack("Four"));
  // Found despite the upper-case extension, so the extension test ignores case.
  Put("Capital.LANG", Pack("Capital"));
  testing::WriteText(dir_ / "plain.xml", LangDocument(""));
  LanguageStore store;
  ASSERT_TRUE(store.ScanLanguageFolder(dir_.path().wstring()));
  std::vector<std::wstring> found;
  for (const auto& [path, language] : store.Languages()) {
    found.push_back(language.header.language);
  }
  // Languages() is keyed by path, so the order is sorted here instead of relied on.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::wstring>{L"Capital", L"Three", L"Top"}));
  EXPECT_EQ(store.LanguageFolder(), dir_.path().wstring());
}

TEST_F(LanguageFolder, PacksThatCannotBeReadAreSkipped) {
  // Each file fails for one reason: filler bytes, a zip without the pack cipher, the entry named
  // in capitals, the document with its first three bytes dropped, an unaccepted skin_version, and
  // zero bytes.
  Put("garbage.lang", std::vector<std::uint8_t>(500, 0x42));
  Put("unciphered.lang", testing::MakeZip({{"lang.xml", LangDocument("")}}));
  Put("capital_entry.lang", MakePack({{"LANG.XML", LangDocument("")}}));
  Put("no_bom.lang", MakePack({{"lang.xml", LangDocument("").substr(3)}}));
  Put("old.lang", MakePack({{"lang.xml", LangDocument("", "skin_version=\"99\"")}}));
  Put("empty.lang", {});
  // lang.xml need not be the first entry; this pack is the only one registered.
  Put("second_entry.lang", MakePack({{"readme.xml", "\xEF\xBB\xBF<readme/>"},
                                     {"lang.xml", LangDocument("", "language=\"Second\"")}}));
  LanguageStore store;
  ASSERT_TRUE(store.ScanLanguageFolder(dir_.path().wstring()));
  ASSERT_EQ(store.Languages().size(), 1u);
  EXPECT_EQ(store.Languages().begin()->second.header.language, L"Second");
}

TEST_F(LanguageFolder, AMissingFolderEmptiesTheRegistry) {
  Put("one.lang", Pack("One"));
  LanguageStore store;
  ASSERT_TRUE(store.ScanLanguageFolder(dir_.path().wstring()));
  EXPECT_EQ(store.Languages().size(), 1u);
  // A failed scan empties the registry instead of keeping the previous folder's packs, and a path
  // naming a file rather than a folder fails the same way.
  EXPECT_FALSE(store.ScanLanguageFolder((dir_ / "missing").wstring()));
  EXPECT_TRUE(store.Languages().empty());
  EXPECT_FALSE(store.ScanLanguageFolder((dir_ / "one.lang").wstring()));
}

TEST_F(LanguageFolder, RegisteredPacksStayOpenUntilReleased) {
  const fs::path one = Put("one.lang", Pack("One"));
  const fs::path two = Put("other/two.lang", Pack("Two"));
  {
    LanguageStore store;
    ASSERT_TRUE(store.ScanLanguageFolder(dir_.path().wstring()));
    // Registration keeps each pack's file open, which later lets the pack be read after its path
    // is removed.
    EXPECT_TRUE(IsOpen(one));
    EXPECT_TRUE(IsOpen(two));
    // Unregistering closes only that pack's file.
    store.UnregisterLanguageFile(one.wstring());
    EXPECT_FALSE(IsOpen(one));
    EXPECT_TRUE(IsOpen(two));
    ASSERT_TRUE(store.RegisterLanguageFile(one.wstring()));
    ASSERT_TRUE(store.RegisterLanguageFile(one.wstring()));  // again: replaces, one handle
    const auto open = OpenFiles();
    // Counting descriptors that resolve to one.lang shows the second registration replaced the
    // first and closed its file.
    EXPECT_EQ(std::count(open.begin(), open.end(), fs::canonical(one)), 1);
    // Scanning another folder drops the packs not found there and closes their files.
    ASSERT_TRUE(store.ScanLanguageFolder((dir_ / "other").wstring()));
    EXPECT_FALSE(IsOpen(one));
    EXPECT_TRUE(IsOpen(two));
  }
  // The store's destructor closes every kept file.
  EXPECT_FALSE(IsOpen(two));
}

TEST_F(LanguageFolder, ARegisteredPackIsReadThroughItsKeptFile) {
  const fs::path one = Put("one.lang", Pack("One", R"(<stringset><string id="k" text="kept"/></stringset>)"));
  LanguageStore store;
  ASSERT_TRUE(store.RegisterLanguageFile(one.wstring()));
  // With the path removed, the read below can only come through the kept handle.
  fs::remove(one);
  std::vector<std::uint8_t> document;
  ASSERT_TRUE(store.ReadLanguageFile(one.wstring(), document));
  ASSERT_TRUE(store.ApplyDocument(document));
  EXPECT_EQ(store.GetString(L"k"), L"kept");
  // A path never registered is refused even though it lies in the same folder.
  EXPECT_FALSE(store.ReadLanguageFile((dir_ / "one.xml").wstring(), document));
}

// The kept file only ever serves reads, and no program the console starts
// inherits it.
TEST_F(LanguageFolder, KeptPackFilesAreReadOnlyAndCloseOnExec) {
  const fs::path one = Put("one.lang", Pack("One"));
  LanguageStore store;
  ASSERT_TRUE(store.RegisterLanguageFile(one.wstring()));
  ASSERT_EQ(store.Languages().size(), 1u);
  // file is the kept handle; fileno and fcntl read its access mode and descriptor flags.
  std::FILE* kept = store.Languages().begin()->second.file.get();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(fcntl(fileno(kept), F_GETFL) & O_ACCMODE, O_RDONLY);
  EXPECT_NE(fcntl(fileno(kept), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(LanguageFolder, OnlyRegularPackFilesAreRead) {
  const auto pack = Pack("Linked");
  const std::string content(pack.begin(), pack.end());
  const fs::path odd = dir_ / "odd.lang";
  // Each oddity replaces odd.lang with a non-regular or unreadable thing holding real pack bytes;
  // both reading and registering must refuse it and leave the registry empty.
  for (platform::testing::Oddity oddity : platform::testing::kOddities) {
    SCOPED_TRACE(platform::testing::Describe(oddity));
    if (oddity == platform::testing::Oddity::kUnreadable && !platform::testing::ModesBindUs()) continue;
    platform::testing::MakeOddity(odd.string(), oddity, content);
    LanguageStore store;
    std::vector<std::uint8_t> document;
    EXPECT_FALSE(store.ReadLanguageFile(odd.wstring(), document));
    EXPECT_FALSE(store.RegisterLanguageFile(odd.wstring()));
    EXPECT_TRUE(store.Languages().empty());
  }
}

TEST_F(LanguageFolder, OtherSettingsReadPlainArchivesAndDocuments) {
  const std::string document = LangDocument(R"(<stringset><string id="k" text="plain"/></stringset>)");
  const fs::path zip = Put("plain.lang", testing::MakeZip({{"lang.xml", document}}));
  testing::WriteText(dir_ / "doc.xml", document);
  const fs::path xml = dir_ / "doc.xml";

  // This store accepts an unciphered zip pack and a bare document; the default-constructed store
  // below refuses both.
  LanguageStore::Settings settings;
  settings.pack_format = PackFormat::kPlainZip;
  settings.plain_documents = PlainDocuments::kAccepted;
  LanguageStore plain(settings);
  for (const fs::path& path : {zip, xml}) {
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(plain.ReadLanguageFile(path.wstring(), read)) << path;
    ASSERT_TRUE(plain.ApplyDocument(read));
    EXPECT_EQ(plain.GetString(L"k"), L"plain");
  }
  LanguageStore console;
  std::vector<std::uint8_t> read;
  EXPECT_FALSE(console.ReadLanguageFile(zip.wstring(), read));
  EXPECT_FALSE(console.ReadLanguageFile(xml.wstring(), read));
}

// The built-in default, registered under a resource id of its own.
class DefaultLanguage : public ::testing::Test {
 protected:
  // The id Install registers the bytes under and settings() names as default_resource.
  static constexpr int kResource = 9102;
  void Install(std::vector<std::uint8_t> bytes) {
    // The bytes stay in the fixture for the whole test, and TearDown registers an empty resource
    // under the same id so later tests see no default.
    resource_ = std::move(bytes);
    platform::RegisterResource("BIN", kResource, resource_);
  }
  void TearDown() override { platform::RegisterResource("BIN", kResource, {}); }
  LanguageStore::Settings settings() const {
    LanguageStore::Settings s;
    s.default_resource = kResource;
    return s;
  }
  std::vector<std::uint8_t> resource_;
};

TEST_F(DefaultLanguage, IsAppliedWithTheMenuShortcuts) {
  Install(MakePack({{"lang.xml", LangDocument(R"(<stringset>
      <string id="ok" text="OK"/>
      <string id="menu_file_new_window" text="New Window"/>
      <string id="menu_file_remove_wnd" text="Remove"/>
      <string id="menu_file_hide" text="Hide"/>
      <string id="menu_actions_settings" text="Settings"/>
      <string id="menu_help_about" text="About"/>
      <string id="menu_file_signon" text="Sign In"/>
    </stringset>)", "language=\"Default English\" skin_version=\"101\"")}}));
  LanguageStore store(settings());
  // true clears the table before the default is applied.
  store.ResetToDefault(true);
  EXPECT_EQ(store.GetString(L"ok"), L"OK");
  // Known menu keys get a tab and their shortcut appended once the default is applied;
  // menu_file_signon gets none.
  EXPECT_EQ(store.GetString(L"menu_file_new_window"), L"New Window\tCtrl+N");
  EXPECT_EQ(store.GetString(L"menu_file_remove_wnd"), L"Remove\tCtrl+W");
  EXPECT_EQ(store.GetString(L"menu_file_hide"), L"Hide\tCtrl+H");
  EXPECT_EQ(store.GetString(L"menu_actions_settings"), L"Settings\tCtrl+S");
  EXPECT_EQ(store.GetString(L"menu_help_about"), L"About\tCtrl+A");
  EXPECT_EQ(store.GetString(L"menu_file_signon"), L"Sign In");
  EXPECT_EQ(store.FindString(L"str_menu_hide_show_rooms"), nullptr);  // absent keys get no suffix
  // The default is registered under the empty path key and carries its header's language and
  // skin_version.
  ASSERT_EQ(store.Languages().count(L""), 1u);
  EXPECT_EQ(store.Languages().at(L"").header.language, L"Default English");
  EXPECT_EQ(store.Languages().at(L"").header.skin_version, 101);

  // Applied again without clearing: the suffix is not doubled, other keys stay.
  ASSERT_TRUE(store.ApplyDocument(AsBytes(LangDocument(R"(<stringset><string id="extra" text="x"/></stringset>)"))));
  // false keeps keys from other documents, and reapplying does not append the shortcut a second
  // time.
  store.ResetToDefault(false);
  EXPECT_EQ(store.GetString(L"menu_file_new_window"), L"New Window\tCtrl+N");
  EXPECT_EQ(store.GetString(L"extra"), L"x");
  store.ResetToDefault(true);
  // Clearing drops the key only the applied document supplied.
  EXPECT_EQ(store.FindString(L"extra"), nullptr);
}

TEST_F(DefaultLanguage, AMissingOrUnreadableDefaultLeavesTheTableEmpty) {
  LanguageStore store(settings());
  ASSERT_TRUE(store.ApplyDocument(AsBytes(LangDocument(R"(<stringset><string id="k" text="v"/></stringset>)"))));
  // With no resource installed, a clearing reset leaves both the table and the registry empty
  // instead of keeping k.
  store.ResetToDefault(true);
  EXPECT_TRUE(store.Table().Texts().empty());
  EXPECT_TRUE(store.Languages().empty());

  // An unciphered zip as the default is refused just like a missing one.
  Install(testing::MakeZip({{"lang.xml", LangDocument(R"(<stringset><string id="k" text="v"/></stringset>)")}}));
  store.ResetToDefault(true);
  EXPECT_TRUE(store.Table().Texts().empty());
}

}  // namespace
}  // namespace skin
