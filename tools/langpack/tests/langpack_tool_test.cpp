// The language pack builder, run as the build runs it.

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "skin/language_store.h"
#include "skin/pack_cipher.h"
#include "support/test_support.h"

namespace skin {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteText;

// The tool's path comes from HOLVANE_BINARY_DIR, which the test run must set, and it is quoted for
// the shell.
std::string Tool() {
  return Quote(fs::path(std::getenv("HOLVANE_BINARY_DIR")) / "tools/langpack/holvane_langpack");
}

// Writes each byte as two lowercase hex digits, the form openssl takes for -K and -iv.
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::ostringstream out;
  for (std::uint8_t b : bytes) {
    out << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(b);
  }
  return out.str();
}

// Holds a non-ASCII language name, \n and \t escapes and entity-escaped markup, and each one is
// checked after the round trip.
constexpr std::string_view kDocument =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<lang language=\"Fran\xC3\xA7" "ais\" skin_version=\"100\" leng_id=\"1036\">\n"
    "  <stringset>\n"
    "    <string id=\"ok\" text=\"D'accord\"/>\n"
    "    <string id=\"two_lines\" text=\"une\\ndeux\\ttrois\"/>\n"
    "    <string id=\"greet\" text=\"&lt;b&gt;Bonjour&lt;/b&gt; %s\"/>\n"
    "  </stringset>\n"
    "</lang>\n";

TEST(LangpackTool, PacksADocumentTheProgramLoads) {
  TempDir dir;
  WriteText(dir / "fr.xml", kDocument);  // no byte-order mark: the tool adds it
  const auto built = RunCommand(Tool() + " " + Quote(dir / "fr.xml") + " " + Quote(dir / "fr.lang"));
  ASSERT_EQ(built.exit_code, 0) << built.output;

  LanguageStore store;
  // The pack is read back through the program's LanguageStore and not through the tool, so this
  // checks what the program itself loads.
  ASSERT_TRUE(store.RegisterLanguageFile((dir / "fr.lang").wstring()));
  EXPECT_EQ(store.Languages().begin()->second.header.language, L"Fran\u00E7ais");
  EXPECT_EQ(store.Languages().begin()->second.header.language_id, 1036);
  std::vector<std::uint8_t> document;
  ASSERT_TRUE(store.ReadLanguageFile((dir / "fr.lang").wstring(), document));
  ASSERT_TRUE(store.ApplyDocument(document));
  EXPECT_EQ(store.GetString(L"ok"), L"D'accord");
  // Here the store is expected to turn \n into CR LF and \t into a tab.
  EXPECT_EQ(store.GetString(L"two_lines"), L"une\r\ndeux\ttrois");
  EXPECT_EQ(store.GetString(L"greet"), L"<b>Bonjour</b> %s");

  const auto unpacked = RunCommand(Tool() + " --unpack " + Quote(dir / "fr.lang"));
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
  EXPECT_NE(unpacked.output.find("# language: Fran\xC3\xA7" "ais\n"), std::string::npos) << unpacked.output;
  // Unpack escapes the CR LF and the tab again, so the string stays on one output line.
  EXPECT_NE(unpacked.output.find("\ntwo_lines=une\\r\\ndeux\\ttrois\n"), std::string::npos) << unpacked.output;
  EXPECT_NE(unpacked.output.find("\ngreet=<b>Bonjour</b> %s\n"), std::string::npos) << unpacked.output;
}

TEST(LangpackTool, APackIsAStandardZipUnderStandardAes128Cfb) {
  TempDir dir;
  WriteText(dir / "fr.xml", kDocument);
  ASSERT_EQ(RunCommand(Tool() + " " + Quote(dir / "fr.xml") + " " + Quote(dir / "fr.lang")).exit_code, 0);
  const PackCipher cipher = BuiltInPackCipher();
  // Deciphers the pack with openssl and extracts it with unzip, so the format is checked against
  // standard tools and not against the program's own reader.
  const auto deciphered = RunCommand("openssl enc -d -aes-128-cfb -K " + Hex(cipher.key) + " -iv " + Hex(cipher.iv) +
                                     " -in " + Quote(dir / "fr.lang") + " -out " + Quote(dir / "fr.zip"));
  ASSERT_EQ(deciphered.exit_code, 0) << deciphered.output;
  const auto entry = RunCommand("unzip -p " + Quote(dir / "fr.zip") + " lang.xml");
  ASSERT_EQ(entry.exit_code, 0) << entry.output;
  // The entry must be the input with nothing but the byte-order mark put in front.
  EXPECT_EQ(entry.output, "\xEF\xBB\xBF" + std::string(kDocument));
}

TEST(LangpackTool, RefusesDocumentsWithTheLineAtFault) {
  struct Case {
    const char* what;
    std::string document;
    std::string message;
  } const cases[] = {
      {"malformed", "<lang>\n<stringset>\n<string id=ok/>\n</stringset>\n</lang>\n", "doc.xml:3: expected ' or \""},
      {"other root", "<?xml version='1.0'?>\n<layout/>\n", "doc.xml:2: the root element must be <lang>"},
      {"too old", "<lang skin_version='99'/>\n", "doc.xml:1: skin_version 99 is below 100"},
      {"duplicate id",
       "<lang>\n<stringset>\n<string id='a' text='1'/>\n<string id='a' text='2'/>\n</stringset>\n</lang>\n",
       "doc.xml:4: id \"a\" already defined at line 3"},
      {"no id", "<lang>\n<stringset>\n<string text='1'/>\n</stringset>\n</lang>\n", "doc.xml:3: <string> without an id"},
      {"open markup", "<lang>\n<stringset>\n\n<string id='b' text='&lt;b&gt;bold'/>\n</stringset>\n</lang>\n",
       "doc.xml:4: string \"b\": <b>, <i> or <a> not closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteText(dir / "doc.xml", c.document);
    // Running inside the directory with a relative name makes every message begin with
    // doc.xml:LINE.
    const auto result = RunCommand("cd " + Quote(dir.path()) + " && " + Tool() + " doc.xml out.lang");
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // A refused document must leave no file at the output path.
    EXPECT_FALSE(fs::exists(dir / "out.lang"));
  }
}

TEST(LangpackTool, UnpackRefusesWhatTheProgramWouldRefuse) {
  TempDir dir;
  // The cases fail at successive stages: no archive after deciphering, an old header, no usable
  // entry, and no file at all.
  testing::WriteBytes(dir / "noise.lang", std::vector<std::uint8_t>(300, 0x5A));
  testing::WriteBytes(dir / "old.lang", testing::MakePack({{"lang.xml", testing::LangDocument("", "skin_version='42'")}}));
  testing::WriteBytes(dir / "empty.lang", testing::MakePack({{"readme.txt", "no document"}}));
  const std::pair<const char*, const char*> cases[] = {
      {"noise.lang", "does not decipher to a ZIP archive"},
      {"old.lang", "skin_version 42 is below 100"},
      {"empty.lang", "no .xml entry"},
      {"missing.lang", "cannot read the file"},
  };
  for (const auto& [name, message] : cases) {
    const auto result = RunCommand(Tool() + " --unpack " + Quote(dir / name));
    EXPECT_EQ(result.exit_code, 1) << name;
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
  }
  // No arguments and an unknown "--" option are usage errors with exit status 2, not failures.
  EXPECT_EQ(RunCommand(Tool()).exit_code, 2);
  EXPECT_EQ(RunCommand(Tool() + " --pack a b").exit_code, 2);
}

}  // namespace
}  // namespace skin
