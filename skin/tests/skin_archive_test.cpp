/*
 * Tests SkinArchive and the ZipDirectory beneath it, mostly on archives made by zip(1) from files
 * of known content and then patched at fixed zip record offsets into damaged, odd or oversized
 * cases. LoadSkinArchive parses an in-memory image, ReadSkinFile looks up a normalised name and
 * extracts the entry into a buffer, and GetRealFile writes the entry below the folder given to
 * SetExtractFolder and returns that path. ZipDirectory::Read and Extract are also called directly
 * to see each case's exact ZipError. The last test runs unzip over archives written by
 * testing::MakeZip.
 */
#include "skin/skin_archive.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/tests/support/test_home.h"
#include "skin/zip_reader.h"
#include "support/test_support.h"

namespace skin {
namespace {

namespace fs = std::filesystem;
using testing::AsBytes;
using testing::AsText;
using testing::Quote;
using testing::ReadBytes;
using testing::RunCommand;
using testing::TempDir;
using testing::WriteText;

std::uint16_t Get16(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Little-endian, as every zip field is.
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return Get16(b, at) | (static_cast<std::uint32_t>(Get16(b, at + 2)) << 16);
}
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Where the central header of entry `index` starts (the archive has no
// comment and no prepended data).
std::size_t CentralHeader(const std::vector<std::uint8_t>& zip, std::size_t index) {
  // With no comment the end record is the last 22 bytes, and its field at offset 16 is where the
  // central directory starts.
  std::size_t at = Get32(zip, zip.size() - 22 + 16);
  for (std::size_t i = 0; i < index; ++i) {
    // Each central header is 46 fixed bytes plus the name, extra and comment lengths stored at
    // offsets 28, 30 and 32.
    at += 46 + Get16(zip, at + 28) + Get16(zip, at + 30) + Get16(zip, at + 32);
  }
  return at;
}

// Real archives made by zip(1) from files of known content.
class ZipMade : public ::testing::Test {
 protected:
  void SetUp() override {
    // about.png is 3005 bytes, so a byte five into its data lies well inside it.
    WriteText(dir_ / "src/base/about.png", std::string(3000, 'A') + "about");
    WriteText(dir_ / "src/base/appicon_32.png", "\x89PNG tiny icon");
    WriteText(dir_ / "src/statuses/superuser.png", std::string(500, 's'));
  }
  std::vector<std::uint8_t> Zip(const std::string& options, const std::string& names = "base statuses") {
    const fs::path out = dir_ / ("made" + std::to_string(counter_++) + ".zip");
    // Names are relative to src, so entries start with base/ or statuses/; counter_ gives every
    // call its own output file.
    const auto result = RunCommand("cd " + Quote(dir_ / "src") + " && zip -q -r " + options + " " + Quote(out) + " " + names);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return ReadBytes(out);
  }
  std::string Content(const std::string& name) { return AsText(ReadBytes(dir_ / "src" / name)); }
  void ExpectAllReadable(const SkinArchive& archive) {
    for (const char* name : {"base/about.png", "base/appicon_32.png", "statuses/superuser.png"}) {
      std::vector<std::uint8_t> data;
      // Widens byte by byte, which is enough for these ASCII names.
      const std::wstring wide(name, name + std::char_traits<char>::length(name));
      ASSERT_TRUE(archive.ReadSkinFile(wide, data)) << name;
      EXPECT_EQ(AsText(data), Content(name)) << name;
    }
  }

  TempDir dir_;
  int counter_ = 0;
};

TEST_F(ZipMade, StoredAndDeflatedEntriesReadBackExactly) {
  // -0 stores the entries and -9 deflates them.
  for (const std::string options : {"-0", "-9"}) {
    SCOPED_TRACE(options);
    SkinArchive archive;
    ASSERT_TRUE(archive.LoadSkinArchive(Zip(options)));
    EXPECT_TRUE(archive.IsLoaded());
    ExpectAllReadable(archive);
  }
}

TEST_F(ZipMade, DataFollowsTheLocalHeaderNotTheCentralLengths) {
  // zip(1) writes longer extra fields into local headers than into the
  // directory; offsets computed from the directory would be 4 bytes short.
  const auto zip = Zip("-0", "base/about.png");
  const std::size_t central = CentralHeader(zip, 0);
  // Offset 42 of a central header holds its local header's offset; the local extra length is at 28
  // there, the central one at 30.
  const std::size_t local = Get32(zip, central + 42);
  ASSERT_NE(Get16(zip, local + 28), Get16(zip, central + 30)) << "the fixture no longer shows the difference";
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(zip));
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(archive.ReadSkinFile(L"base/about.png", data));
  EXPECT_EQ(AsText(data), Content("base/about.png"));
}

TEST_F(ZipMade, DataPrependedToTheArchiveIsSkipped) {
  const auto zip = Zip("-9");
  // 100 filler bytes in front shift every stored offset, and BaseOffset reports that shift.
  std::vector<std::uint8_t> prefixed(100, 0x55);
  prefixed.insert(prefixed.end(), zip.begin(), zip.end());
  ZipDirectory directory;
  ASSERT_EQ(directory.Read(prefixed), ZipError::kNone);
  EXPECT_EQ(directory.BaseOffset(), 100u);
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(prefixed));
  ExpectAllReadable(archive);
}

TEST_F(ZipMade, TheEndRecordMustLieInTheLast65535Bytes) {
  const auto zip = Zip("-9");
  auto with_comment = [&](std::size_t length) {
    auto bytes = zip;
    // The last two bytes of the end record hold the comment length, set before the comment itself
    // is appended.
    Put16(bytes, bytes.size() - 2, static_cast<std::uint16_t>(length));
    bytes.insert(bytes.end(), length, 'c');
    return bytes;
  };
  SkinArchive archive;
  // The 22-byte record plus 65513 comment bytes start exactly 65535 bytes from the end; one more
  // comment byte puts the record one byte beyond that.
  EXPECT_TRUE(archive.LoadSkinArchive(with_comment(65535 - 22)));
  ExpectAllReadable(archive);
  SkinArchive too_far;
  EXPECT_FALSE(too_far.LoadSkinArchive(with_comment(65535 - 21)));
  // A failed first load leaves the archive unloaded.
  EXPECT_FALSE(too_far.IsLoaded());
}

TEST_F(ZipMade, AnUnsupportedMethodFailsOnlyItsEntry) {
  auto zip = Zip("-9");
  const std::size_t second = CentralHeader(zip, 1);
  // The second central entry's name is read from its header, so the check below does not depend on
  // the order zip(1) wrote the files in; offset 10 is then overwritten with method 12.
  const std::string victim(reinterpret_cast<const char*>(&zip[second + 46]), Get16(zip, second + 28));
  Put16(zip, second + 10, 12);  // bzip2
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(zip));
  for (const char* name : {"base/about.png", "base/appicon_32.png", "statuses/superuser.png"}) {
    std::vector<std::uint8_t> data;
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    EXPECT_EQ(archive.ReadSkinFile(wide, data), victim != name) << name;
  }
  ZipDirectory directory;
  ASSERT_EQ(directory.Read(zip), ZipError::kNone);
  std::vector<std::uint8_t> data;
  EXPECT_EQ(directory.Extract(zip, directory.Entries()[1], data), ZipError::kUnsupportedMethod);
}

TEST_F(ZipMade, DamagedDataIsRefused) {
  for (const std::string options : {"-0", "-9"}) {
    SCOPED_TRACE(options);
    auto zip = Zip(options, "base/about.png");
    const std::size_t local = Get32(zip, CentralHeader(zip, 0) + 42);
    // Data begins after the 30-byte local header, its name (length at 26) and its extra field
    // (length at 28).
    const std::size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    // One flipped bit: stored data then fails its CRC, while deflated data fails either while
    // inflating or at the CRC.
    zip[data + 5] ^= 0x01;
    ZipDirectory directory;
    ASSERT_EQ(directory.Read(zip), ZipError::kNone);
    std::vector<std::uint8_t> out;
    const ZipError error = directory.Extract(zip, directory.Entries()[0], out);
    EXPECT_TRUE(error == ZipError::kCrcMismatch || error == ZipError::kStreamError) << Describe(error);
    SkinArchive archive;
    ASSERT_TRUE(archive.LoadSkinArchive(zip));
    // The directory still loads; only reading the damaged entry fails.
    EXPECT_FALSE(archive.ReadSkinFile(L"base/about.png", out));
  }
}

TEST_F(ZipMade, NamesAreNormalisedBeforeTheLookup) {
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(Zip("-9")));
  std::vector<std::uint8_t> data;
  // A leading backslash is dropped, backslashes become slashes, and the lookup ignores case.
  EXPECT_TRUE(archive.ReadSkinFile(L"\\Base\\About.png", data));
  EXPECT_EQ(AsText(data), Content("base/about.png"));
  EXPECT_TRUE(archive.ReadSkinFile(L"BASE/ABOUT.PNG", data));
  EXPECT_FALSE(archive.ReadSkinFile(L"\\\\base\\about.png", data));  // only one backslash is dropped
  EXPECT_FALSE(archive.ReadSkinFile(L"base/missing.png", data));
  // A folder has no entry of its own here, so its name is not found.
  EXPECT_FALSE(archive.ReadSkinFile(L"base", data));
}

TEST_F(ZipMade, XmlEntriesAreTakenByExactExtensionInDirectoryOrder) {
  WriteText(dir_ / "src/a.xml", "<first/>");
  WriteText(dir_ / "src/B.XML", "<capital/>");
  WriteText(dir_ / "src/notes.txt", "text");
  WriteText(dir_ / "src/c.xml", "<second/>");
  const auto zip = Zip("-9", "a.xml B.XML notes.txt c.xml");
  std::vector<std::vector<std::uint8_t>> entries;
  // Only names ending in lower-case .xml are taken, in the order the archive lists them.
  ASSERT_TRUE(SkinArchive::ExtractXmlEntries(zip, entries));
  ASSERT_EQ(entries.size(), 2u);
  // Each extracted document has one zero byte appended after its content.
  EXPECT_EQ(AsText(entries[0]), std::string("<first/>\0", 9));
  EXPECT_EQ(AsText(entries[1]), std::string("<second/>\0", 10));

  entries.clear();
  // A failed extraction leaves the output empty.
  EXPECT_FALSE(SkinArchive::ExtractXmlEntries(AsBytes("not an archive at all"), entries));
  EXPECT_TRUE(entries.empty());
}

TEST_F(ZipMade, GetRealFileWritesOnlyWhenNoFileOfTheRightContentIsThere) {
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(Zip("-9")));
  archive.SetExtractFolder((dir_ / "out/").wstring());
  // The optional skin: prefix is stripped, and the file lands below the extraction folder under
  // the entry's own lower-case name.
  const std::wstring path = archive.GetRealFile(L"skin:Base\\About.png");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path), dir_ / "out/base/about.png");
  EXPECT_EQ(AsText(ReadBytes(path)), Content("base/about.png"));

  // The right content: taken as already written.
  const auto written = fs::last_write_time(path);
  // Moving the time back an hour and finding it unchanged afterwards shows the file was not
  // rewritten.
  fs::last_write_time(path, written - std::chrono::hours(1));
  EXPECT_EQ(archive.GetRealFile(L"base/about.png"), path);
  EXPECT_EQ(fs::last_write_time(path), written - std::chrono::hours(1));

  // The same size but other bytes, as a cut or damaged write leaves them:
  // written again.
  WriteText(path, std::string(Content("base/about.png").size(), 'x'));
  // Matching size alone is not enough; the bytes themselves are compared.
  EXPECT_EQ(archive.GetRealFile(L"base/about.png"), path);
  EXPECT_EQ(AsText(ReadBytes(path)), Content("base/about.png"));

  // Another size: written again.
  WriteText(path, "short");
  EXPECT_EQ(archive.GetRealFile(L"skin:\\base\\about.png"), path);
  EXPECT_EQ(AsText(ReadBytes(path)), Content("base/about.png"));

  // A missing entry and an archive that never loaded both give an empty path.
  EXPECT_EQ(archive.GetRealFile(L"skin:base\\missing.png"), L"");
  SkinArchive empty;
  empty.SetExtractFolder((dir_ / "out/").wstring());
  EXPECT_EQ(empty.GetRealFile(L"skin:base\\about.png"), L"");
}

// Whatever stands at an extracted file's path is replaced by a regular file
// with the entry's bytes; links are never read or written through.
TEST_F(ZipMade, GetRealFileReplacesOddThingsAndNeverWritesThroughLinks) {
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(Zip("-9")));
  archive.SetExtractFolder((dir_ / "out/").wstring());
  const std::string expected = Content("base/about.png");
  const std::string target = (dir_ / "out/base/about.png").string();
  fs::create_directories(dir_ / "out/base");
  using platform::testing::Oddity;
  // Each oddity is made at the target; the symlink cases point at a file of the right size filled
  // with l bytes.
  for (Oddity oddity : {Oddity::kFifo, Oddity::kSymlink, Oddity::kDanglingSymlink, Oddity::kUnreadable}) {
    SCOPED_TRACE(platform::testing::Describe(oddity));
    // A link to a file of the right size must not pass for the extracted file.
    platform::testing::MakeOddity(target, oddity, std::string(expected.size(), 'l'));
    // The returned path is the target itself, which is now a regular file rather than a link.
    EXPECT_EQ(fs::path(archive.GetRealFile(L"skin:base\\about.png")), fs::path(target));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(AsText(ReadBytes(target)), expected);
    if (oddity == Oddity::kSymlink) {
      // The link's former target keeps its l bytes, so nothing was written through it.
      EXPECT_EQ(AsText(ReadBytes(platform::testing::OddityTarget(target))), std::string(expected.size(), 'l'));
    }
  }

  // A link planted where a predictable temporary name would be is not followed.
  fs::remove(target);
  const fs::path outside = dir_ / "outside.txt";
  WriteText(outside, "untouched");
  // One name is .part followed by this process's id, the other the literal .tmp-XXXXXX pattern
  // before mkstemp fills it.
  for (const std::string& suffix : {".part" + std::to_string(getpid()), std::string(".tmp-XXXXXX")}) {
    fs::create_symlink(outside, target + suffix);
  }
  EXPECT_EQ(fs::path(archive.GetRealFile(L"skin:base\\about.png")), fs::path(target));
  // The planted links are not followed: outside.txt keeps its text.
  EXPECT_EQ(AsText(ReadBytes(outside)), "untouched");
  EXPECT_EQ(AsText(ReadBytes(target)), expected);
}

TEST_F(ZipMade, ExtractionFoldersAreUserOnly) {
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(Zip("-9")));
  fs::create_directories(dir_ / "out");
  // Group and others get read and execute first, so the check shows GetRealFile narrows a folder
  // that already exists.
  fs::permissions(dir_ / "out", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
  archive.SetExtractFolder((dir_ / "out/").wstring());
  ASSERT_FALSE(archive.GetRealFile(L"skin:base\\about.png").empty());
  for (const fs::path& folder : {dir_ / "out", dir_ / "out/base"}) {
    // Both the given folder and the base folder created inside it must end with owner-only
    // permissions.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
  }
}

TEST(SkinArchive, EntryNamesCannotLeadOutOfTheExtractionFolder) {
  TempDir dir;
  const auto zip = testing::MakeZip({{"../escape.png", "e"},
                                     {"/absolute.png", "a"},
                                     {"a/../../up.png", "u"},
                                     {"a/./dot.png", "d"},
                                     {"ok/inside.png", "i"}});
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(zip));
  archive.SetExtractFolder((dir / "skin/out/").wstring());
  // Parent steps, an absolute name and a dot segment are all refused as files; the streamed length
  // tells the cases apart in a failure message.
  for (const wchar_t* reference : {L"skin:..\\escape.png", L"skin:../escape.png", L"skin:\\\\absolute.png",
                                   L"skin:a\\..\\..\\up.png", L"skin:a/./dot.png"}) {
    EXPECT_EQ(archive.GetRealFile(reference), L"") << std::wstring(reference).size();
  }
  // The entries exist and stay readable in memory; only files are refused.
  std::vector<std::uint8_t> data;
  // Reads into memory do not go through the extraction-folder check.
  EXPECT_TRUE(archive.ReadSkinFile(L"..\\escape.png", data));
  EXPECT_FALSE(fs::exists(dir / "skin/escape.png"));
  EXPECT_FALSE(fs::exists(dir / "up.png"));
  // An ordinary name still extracts below the folder.
  EXPECT_EQ(fs::path(archive.GetRealFile(L"skin:ok\\inside.png")), dir / "skin/out/ok/inside.png");
}

TEST(SkinArchive, OverlongNamesAreLeftOutSafely) {
  // A 304-byte name; Read leaves it out and counts it in SkippedEntries instead of failing the
  // whole archive.
  const std::string long_name = std::string(300, 'n') + ".png";
  const auto zip = testing::MakeZip({{long_name, "long"}, {"base/ok.png", "fine"}});
  ZipDirectory directory;
  ASSERT_EQ(directory.Read(zip), ZipError::kNone);
  EXPECT_EQ(directory.SkippedEntries(), 1u);
  ASSERT_EQ(directory.Entries().size(), 1u);
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(zip));
  std::vector<std::uint8_t> data;
  EXPECT_TRUE(archive.ReadSkinFile(L"base/ok.png", data));
  EXPECT_FALSE(archive.ReadSkinFile(std::wstring(long_name.begin(), long_name.end()), data));
}

TEST(SkinArchive, BrokenImagesAreRefusedAndLeaveTheStoreAlone) {
  const auto good = testing::MakeZip({{"base/ok.png", std::string(2000, 'k')}});
  SkinArchive archive;
  ASSERT_TRUE(archive.LoadSkinArchive(good));

  // Each case breaks one rule: cut in half, a central header signature overwritten, disk number
  // set to 1, the entries on this disk differing from the total, the low half of the directory
  // size forced to 0xFFFF, and a lone end record with every field zero.
  auto cut = good;
  cut.resize(good.size() / 2);
  auto bad_signature = good;
  bad_signature[CentralHeader(good, 0)] = 'X';
  auto two_disks = good;
  Put16(two_disks, two_disks.size() - 22 + 4, 1);
  auto unequal_counts = good;
  Put16(unequal_counts, unequal_counts.size() - 22 + 8, 2);
  auto directory_too_big = good;
  Put16(directory_too_big, directory_too_big.size() - 22 + 12, 0xFFFF);
  const std::vector<std::uint8_t> end_record_only = {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0,
                                                     0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> cases[] = {{}, cut, bad_signature, two_disks, unequal_counts,
                                             directory_too_big, end_record_only};
  for (const auto& bytes : cases) {
    EXPECT_FALSE(archive.LoadSkinArchive(bytes)) << bytes.size();
  }
  std::vector<std::uint8_t> data;
  // After all the refused loads, the earlier good archive is still the one read.
  EXPECT_TRUE(archive.ReadSkinFile(L"base/ok.png", data));
  EXPECT_EQ(data.size(), 2000u);
}

TEST(SkinArchive, OffsetsAndSizesPastTheImageFailTheEntry) {
  const auto good = testing::MakeZip({{"a.png", std::string(100, 'a')}});
  const std::size_t central = CentralHeader(good, 0);
  auto far_local = good;
  // Byte +3 is the high byte of each little-endian 4-byte field: the local header offset at 42,
  // the compressed size at 20 and the uncompressed size at 24, each made far larger than the
  // 100-byte entry.
  far_local[central + 42 + 3] = 0x7F;
  auto huge_size = good;
  huge_size[central + 20 + 3] = 0x7F;  // compressed size
  auto huge_output = good;
  huge_output[central + 24 + 3] = 0x7F;  // uncompressed size
  // Read accepts each directory; only Extract, which checks the values against the image, fails.
  for (const auto& bytes : {far_local, huge_size, huge_output}) {
    ZipDirectory directory;
    ASSERT_EQ(directory.Read(bytes), ZipError::kNone);
    std::vector<std::uint8_t> out;
    EXPECT_NE(directory.Extract(bytes, directory.Entries()[0], out), ZipError::kNone);
  }
}

TEST(ZipWriter, ArchivesReadBackWithUnzip) {
  TempDir dir;
  const std::string big(10000, 'z');
  const auto zip = testing::MakeZip({{"lang.xml", "<lang/>"}, {"base/big.png", big}, {"caf\xC3\xA9.txt", "u"}});
  testing::WriteBytes(dir / "w.zip", zip);
  // unzip -t checks every entry's CRC; unzip -p prints big.png's bytes for the comparison below.
  const auto test = RunCommand("unzip -t " + Quote(dir / "w.zip"));
  EXPECT_EQ(test.exit_code, 0) << test.output;
  const auto big_out = RunCommand("unzip -p " + Quote(dir / "w.zip") + " base/big.png");
  EXPECT_EQ(big_out.output, big);
  ZipDirectory directory;
  ASSERT_EQ(directory.Read(zip), ZipError::kNone);
  EXPECT_EQ(directory.Entries()[1].method, 8);  // deflate paid off
  // The UTF-8 name bytes are decoded into the wide name.
  EXPECT_EQ(directory.Entries()[2].name, L"caf\u00E9.txt");
}

}  // namespace
}  // namespace skin
