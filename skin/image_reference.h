#pragma once
// Image references: "source:path.ext#flag#flag", e.g. "skin:base\exit.png#disable".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skin {

enum class ImageSource { kSkin, kFile, kRes };

struct ImageReference {
  ImageSource source = ImageSource::kSkin;
  std::wstring path;        // after the colon, up to the first dot
  std::wstring extension;   // upper case, up to the first '#'
  std::wstring extension_as_written;  // for file names on case-sensitive disks
  std::vector<std::wstring> flags;    // upper case, in order
};

// Nullopt when the reference has no colon, an unknown source or no dot after
// the colon. The extension is not checked here.
std::optional<ImageReference> ParseImageReference(std::wstring_view reference);

// Cell size of the sprite sheets (paths "sprites\statuses_16" ... "_48",
// exact case), -1 for every other path.
int CellSizeForPath(std::wstring_view path);

struct SpritePosition {
  std::wstring reference;  // without the position marker
  int column = -1;
  int row = -1;
  bool has_marker = false;
};

// Finds the last "#sprite_pos='<column>,<row>'" of a "skin:sprites\" reference
// and removes it. Other references, or a marker without its comma and closing
// apostrophe, come back unchanged and without a position.
SpritePosition SplitSpritePosition(std::wstring_view reference);

// ASCII upper case; other characters are kept.
std::wstring ToUpperAscii(std::wstring_view text);

}  // namespace skin
