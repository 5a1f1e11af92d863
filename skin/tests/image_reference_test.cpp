/*
 * Checks how an image reference string is split into source, path, extension and flags, which
 * sprite-sheet paths get a cell size, and how a sprite position marker is cut out of a reference.
 * The table-driven tests run each case under SCOPED_TRACE, so a failure names the reference that
 * caused it. Rejected inputs are checked separately, against an empty optional or a marker-less
 * result.
 */
#include "skin/image_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skin {
namespace {

TEST(ImageReferenceTest, SplitsSourcePathExtensionAndFlags) {
  // The extension is compared upper-cased, extension_as_written keeps the caller's spelling, and
  // flags come back upper-cased and in order.
  struct Case {
    const wchar_t* reference;
    ImageSource source;
    const wchar_t* path;
    const wchar_t* extension;
    const wchar_t* written_extension;
    std::vector<std::wstring> flags;
  };
  // For example, in "skin:a.b.png" the path "a" stops at the first dot, and the extension "B.PNG"
  // is everything after it up to a '#'.
  const Case cases[] = {
      {L"skin:base\\exit.png", ImageSource::kSkin, L"base\\exit", L"PNG", L"png", {}},
      {L"SkIn:base\\exit.Png#disable#Table", ImageSource::kSkin, L"base\\exit", L"PNG", L"Png",
       {L"DISABLE", L"TABLE"}},
      {L"file:/home/a/pic.png#over", ImageSource::kFile, L"/home/a/pic", L"PNG", L"png", {L"OVER"}},
      // Only the first colon ends the source.
      {L"file:C:\\skins\\pic.png", ImageSource::kFile, L"C:\\skins\\pic", L"PNG", L"png", {}},
      {L"res:101.png", ImageSource::kRes, L"101", L"PNG", L"png", {}},
      // The path ends at the first dot; the rest up to '#' is the extension.
      {L"skin:a.b.png", ImageSource::kSkin, L"a", L"B.PNG", L"b.png", {}},
      {L"skin:x.jpg#pressed", ImageSource::kSkin, L"x", L"JPG", L"jpg", {L"PRESSED"}},
      // Empty flags are kept (they name no group and change nothing).
      {L"skin:x.png##grayed#", ImageSource::kSkin, L"x", L"PNG", L"png", {L"", L"GRAYED", L""}},
      {L"skin:x.#a", ImageSource::kSkin, L"x", L"", L"", {L"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.reference)));
    const std::optional<ImageReference> parsed = ParseImageReference(c.reference);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->source, c.source);
    EXPECT_EQ(parsed->path, c.path);
    EXPECT_EQ(parsed->extension, c.extension);
    EXPECT_EQ(parsed->extension_as_written, c.written_extension);
    EXPECT_EQ(parsed->flags, c.flags);
  }
}

TEST(ImageReferenceTest, RejectsReferencesWithoutSourceOrExtension) {
  // Rejected: no source prefix, an unknown or misspelt one such as "skins", an empty one, or no
  // dot before the end or before the first '#'.
  for (const wchar_t* reference : {L"", L"base\\exit.png", L"web:x.png", L":x.png", L"skins:x.png",
                                   L"skin:noextension", L"skin:noext#grayed"}) {
    EXPECT_FALSE(ParseImageReference(reference).has_value())
        << testing::PrintToString(std::wstring(reference));
  }
}

TEST(ImageReferenceTest, OnlyTheFourStatusSheetsHaveCells) {
  // Only the exact "sprites\\statuses_N" with N of 16, 24, 32 or 48 gives a cell size, and that
  // size equals N. Any other case, separator or size gives -1.
  EXPECT_EQ(CellSizeForPath(L"sprites\\statuses_16"), 16);
  EXPECT_EQ(CellSizeForPath(L"sprites\\statuses_24"), 24);
  EXPECT_EQ(CellSizeForPath(L"sprites\\statuses_32"), 32);
  EXPECT_EQ(CellSizeForPath(L"sprites\\statuses_48"), 48);
  EXPECT_EQ(CellSizeForPath(L"Sprites\\statuses_16"), -1);  // exact case
  EXPECT_EQ(CellSizeForPath(L"sprites/statuses_16"), -1);
  EXPECT_EQ(CellSizeForPath(L"sprites\\statuses_64"), -1);
  EXPECT_EQ(CellSizeForPath(L"base\\exit"), -1);
}

TEST(ImageReferenceTest, SpritePositionMarker) {
  struct Case {
    const wchar_t* reference;
    const wchar_t* stripped;
    int column;
    int row;
  };
  // The marker is removed from the returned reference, while the flags around it keep their order.
  const Case cases[] = {
      {L"skin:sprites\\statuses_16.png#sprite_pos='3,1'", L"skin:sprites\\statuses_16.png", 3, 1},
      {L"skin:sprites\\statuses_16.png#sprite_pos='3,1'#grayed", L"skin:sprites\\statuses_16.png#grayed", 3, 1},
      {L"skin:sprites\\statuses_48.png#grayed#sprite_pos='10,22'", L"skin:sprites\\statuses_48.png#grayed", 10, 22},
      // The last marker counts; an earlier one stays in the reference.
      {L"skin:sprites\\s.png#sprite_pos='1,2'#sprite_pos='5,6'", L"skin:sprites\\s.png#sprite_pos='1,2'", 5, 6},
      {L"skin:sprites\\s.png#sprite_pos='x,'", L"skin:sprites\\s.png", 0, 0},
      {L"skin:sprites\\s.png#sprite_pos='99999999999,-2'", L"skin:sprites\\s.png", 2147483647, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.reference)));
    // Numbers are clamped and lenient: "99999999999" becomes 2147483647, the int maximum, with -2
    // kept as it is, and "x," reads as column 0, row 0.
    const SpritePosition sprite = SplitSpritePosition(c.reference);
    EXPECT_TRUE(sprite.has_marker);
    EXPECT_EQ(sprite.reference, c.stripped);
    EXPECT_EQ(sprite.column, c.column);
    EXPECT_EQ(sprite.row, c.row);
  }

  // No position: not a "skin:sprites\" reference (exact case), or an
  // unfinished marker. The reference comes back whole.
  for (const wchar_t* reference :
       {L"skin:base\\a.png#sprite_pos='3,1'", L"Skin:sprites\\statuses_16.png#sprite_pos='3,1'",
        L"skin:sprites\\statuses_16.png#sprite_pos='3,1", L"skin:sprites\\statuses_16.png#sprite_pos='31'",
        L"skin:sprites\\statuses_16.png"}) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(reference)));
    // In these cases there is no marker: a wrong prefix or case, a missing closing quote, or no
    // comma. The reference comes back as it was, with both positions -1.
    const SpritePosition sprite = SplitSpritePosition(reference);
    EXPECT_FALSE(sprite.has_marker);
    EXPECT_EQ(sprite.reference, reference);
    EXPECT_EQ(sprite.column, -1);
    EXPECT_EQ(sprite.row, -1);
  }
}

}  // namespace
}  // namespace skin
