// The skin archive builder and its inspection commands.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace skin {
namespace {

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadBytes;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteText;

// Quoted path of the built tool under the directory named by HOLVANE_BINARY_DIR, ready to start a
// shell command.
std::string Tool() {
  return Quote(fs::path(std::getenv("HOLVANE_BINARY_DIR")) / "tools/skinpack/holvane_skinpack");
}

// The 8-byte PNG signature plus filler bytes, which the builder accepts as a PNG image.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(400, 'p');

TEST(SkinpackTool, PacksImagesUnderLowerCaseSlashNames) {
  TempDir dir;
  WriteText(dir / "skin/Base/About.PNG", kPng + "about");
  WriteText(dir / "skin/statuses/superuser.png", kPng + "star");
  // Files without a .png suffix are left out of the archive, as the entry list below shows.
  WriteText(dir / "skin/make_images.sh", "not packed");
  const std::string archive = Quote(dir / "skin.zip");
  const auto packed = RunCommand(Tool() + " " + Quote(dir / "skin") + " " + archive);
  ASSERT_EQ(packed.exit_code, 0) << packed.output;

  // Entry names are lower-cased and use forward slashes relative to the packed folder.
  EXPECT_EQ(RunCommand("unzip -Z1 " + archive).output, "base/about.png\nstatuses/superuser.png\n");
  const auto listed = RunCommand(Tool() + " --list " + archive);
  EXPECT_EQ(listed.exit_code, 0) << listed.output;
  EXPECT_NE(listed.output.find(" base/about.png\n"), std::string::npos) << listed.output;

  // The extract reference uses backslashes, a leading separator and different case, yet it still
  // finds base/about.png.
  const auto extracted =
      RunCommand(Tool() + " --extract " + archive + " '\\Base\\About.png' " + Quote(dir / "about.png"));
  ASSERT_EQ(extracted.exit_code, 0) << extracted.output;
  EXPECT_EQ(testing::AsText(ReadBytes(dir / "about.png")), kPng + "about");
  // With no output path, the entry's bytes go to standard output.
  EXPECT_EQ(RunCommand(Tool() + " --extract " + archive + " statuses/superuser.png").output, kPng + "star");

  // Equal inputs give equal archives.
  ASSERT_EQ(RunCommand(Tool() + " " + Quote(dir / "skin") + " " + Quote(dir / "again.zip")).exit_code, 0);
  // Byte-for-byte equality means that packing the same folder is repeatable.
  EXPECT_EQ(ReadBytes(dir / "skin.zip"), ReadBytes(dir / "again.zip"));
}

TEST(SkinpackTool, RefusesFoldersItCannotPackFaithfully) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    const char* message;
  } const cases[] = {
      {"not a PNG", {{"base/fake.png", "GIF89a"}}, "fake.png: not a PNG image"},
      {"names equal once lowered", {{"a.png", kPng}, {"A.png", kPng}}, "same entry name"},
      {"no images", {{"readme.txt", "x"}}, "no PNG images found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    for (const auto& [name, content] : c.files) {
      WriteText(dir / "skin" / name, content);
    }
    const auto result = RunCommand(Tool() + " " + Quote(dir / "skin") + " " + Quote(dir / "out.zip"));
    EXPECT_EQ(result.exit_code, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // A refused folder leaves no archive behind.
    EXPECT_FALSE(fs::exists(dir / "out.zip"));
  }
}

TEST(SkinpackTool, InspectionReportsWhatTheProgramCannotRead) {
  TempDir dir;
  WriteText(dir / "src/a.png", kPng);
  WriteText(dir / "src/b.png", kPng + "b");
  // The archive comes from the system zip tool, not from this builder.
  ASSERT_EQ(RunCommand("cd " + Quote(dir / "src") + " && zip -q " + Quote(dir / "made.zip") + " a.png b.png").exit_code, 0);
  auto zip = ReadBytes(dir / "made.zip");
  // Method of the second central header: the directory starts at the offset
  // in the end record.
  std::size_t at = zip[zip.size() - 6] | (zip[zip.size() - 5] << 8) | (zip[zip.size() - 4] << 16);
  // A central directory header is 46 fixed bytes followed by the name and extra field, whose
  // lengths sit at offsets 28 and 30, so this steps from the first header to the second; that
  // header's method field sits at offset 10.
  at += 46 + (zip[at + 28] | (zip[at + 29] << 8)) + (zip[at + 30] | (zip[at + 31] << 8));
  zip[at + 10] = 12;
  testing::WriteBytes(dir / "method.zip", zip);
  // A file of 100 equal bytes has no ZIP structure at all.
  testing::WriteBytes(dir / "noise.zip", std::vector<std::uint8_t>(100, 1));

  const auto listed = RunCommand(Tool() + " --list " + Quote(dir / "method.zip"));
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_NE(listed.output.find("b.png  ! unsupported compression method"), std::string::npos) << listed.output;
  const auto noise = RunCommand(Tool() + " --list " + Quote(dir / "noise.zip"));
  EXPECT_EQ(noise.exit_code, 1);
  EXPECT_NE(noise.output.find("not readable as a skin archive"), std::string::npos) << noise.output;
  EXPECT_EQ(RunCommand(Tool() + " --extract " + Quote(dir / "made.zip") + " missing.png").exit_code, 1);
  // An entry whose method cannot be read fails extraction even though its name exists.
  EXPECT_EQ(RunCommand(Tool() + " --extract " + Quote(dir / "method.zip") + " b.png").exit_code, 1);
  EXPECT_EQ(RunCommand(Tool() + " --extract " + Quote(dir / "made.zip") + " a.png").output, kPng);
  // Usage errors exit with 2, apart from the 1 used for unreadable input: no arguments, --list
  // without an archive, and --render with only one argument.
  EXPECT_EQ(RunCommand(Tool()).exit_code, 2);
  EXPECT_EQ(RunCommand(Tool() + " --list").exit_code, 2);
  EXPECT_EQ(RunCommand(Tool() + " --render x").exit_code, 2);
}

}  // namespace
}  // namespace skin
