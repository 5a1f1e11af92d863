/*
 * Parses image references and sprite markers into the structures the image engine uses.
 * ParseImageReference splits "source:path.ext#flags" at the first colon, the first dot and each
 * '#', upper-casing the source, extension and flags with ToUpperAscii. SplitSpritePosition reads a
 * marker's column and row with ReadDecimal and rebuilds the reference without the marker.
 * CellSizeForPath maps the four status-sheet paths to their cell size.
 */
#include "skin/image_reference.h"

#include <climits>

namespace skin {
namespace {

constexpr std::wstring_view kSpritePrefix = L"skin:sprites\\";
constexpr std::wstring_view kSpriteMarker = L"#sprite_pos='";

// Leading decimal number with an optional sign; garbage reads as 0 and
// overlong numbers saturate instead of overflowing.
int ReadDecimal(std::wstring_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Capping before the next multiply keeps the long long far from overflow; "-99999999999" reads
    // as -INT_MAX.
    if (value > INT_MAX) {
      value = INT_MAX;
      break;
    }
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

std::wstring ToUpperAscii(std::wstring_view text) {
  std::wstring out(text);
  for (wchar_t& c : out) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return out;
}

std::optional<ImageReference> ParseImageReference(std::wstring_view reference) {
  // The first colon ends the source, so the path itself may contain colons.
  const std::size_t colon = reference.find(L':');
  if (colon == std::wstring_view::npos) return std::nullopt;

  ImageReference out;
  const std::wstring source = ToUpperAscii(reference.substr(0, colon));
  if (source == L"SKIN") {
    out.source = ImageSource::kSkin;
  } else if (source == L"FILE") {
    out.source = ImageSource::kFile;
  } else if (source == L"RES") {
    out.source = ImageSource::kRes;
  } else {
    return std::nullopt;
  }

  const std::wstring_view rest = reference.substr(colon + 1);
  // The first dot ends the path, so "skin:a.b.png" gives path "a" and extension "B.PNG", which the
  // engine then rejects.
  const std::size_t dot = rest.find(L'.');
  if (dot == std::wstring_view::npos) return std::nullopt;
  out.path = rest.substr(0, dot);

  const std::wstring_view tail = rest.substr(dot + 1);
  const std::size_t hash = tail.find(L'#');
  out.extension_as_written = tail.substr(0, hash);
  out.extension = ToUpperAscii(out.extension_as_written);
  if (hash == std::wstring_view::npos) return out;

  std::wstring_view flags = tail.substr(hash + 1);
  // Every '#' starts a flag, empty ones included: "#a##b" gives "A", "" and "B".
  while (true) {
    const std::size_t next = flags.find(L'#');
    out.flags.push_back(ToUpperAscii(flags.substr(0, next)));
    if (next == std::wstring_view::npos) break;
    flags.remove_prefix(next + 1);
  }
  return out;
}

int CellSizeForPath(std::wstring_view path) {
  // The comparison is exact, so "Sprites\statuses_16" gets no cells.
  if (path == L"sprites\\statuses_16") return 16;
  if (path == L"sprites\\statuses_24") return 24;
  if (path == L"sprites\\statuses_32") return 32;
  if (path == L"sprites\\statuses_48") return 48;
  return -1;
}

SpritePosition SplitSpritePosition(std::wstring_view reference) {
  SpritePosition out;
  out.reference = reference;
  if (!reference.starts_with(kSpritePrefix)) return out;

  // rfind picks the last marker, so an earlier marker-like text stays in the reference.
  const std::size_t marker = reference.rfind(kSpriteMarker);
  if (marker == std::wstring_view::npos) return out;
  const std::size_t numbers = marker + kSpriteMarker.size();
  const std::size_t comma = reference.find(L',', numbers);
  if (comma == std::wstring_view::npos) return out;
  const std::size_t apostrophe = reference.find(L'\'', comma + 1);
  if (apostrophe == std::wstring_view::npos) return out;

  out.column = ReadDecimal(reference.substr(numbers, comma - numbers));
  out.row = ReadDecimal(reference.substr(comma + 1, apostrophe - comma - 1));
  out.has_marker = true;
  // Text after the closing apostrophe is kept, so
  // "skin:sprites\statuses_16.png#sprite_pos='2,3'#over" becomes
  // "skin:sprites\statuses_16.png#over" with column 2 and row 3.
  out.reference = std::wstring(reference.substr(0, marker));
  out.reference += reference.substr(apostrophe + 1);
  return out;
}

}  // namespace skin
