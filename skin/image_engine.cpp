/*
 * Resolves image references into CImageTS objects and caches them. GetImage looks the reference up
 * in cache_; on a miss or a stale hit, LoadImage parses it, reads the bytes from the skin source,
 * a disk file or a linked resource, decodes the PNG and applies the flags in order. New images go
 * into images_, which owns them, while cache_ only points at the current image per reference.
 * Colour groups live in groups_ under upper-case names, and SetColourGroup marks cached images of
 * a group stale so the next GetImage rebuilds them. Archive operations forward to source_ and fail
 * when it is null; FillArea and RenderReference draw onto platform surfaces.
 */
#include "skin/image_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/resources.h"
#include "skin/image_reference.h"
#include "skin/png_decoder.h"
#include "skin/utf8.h"

namespace skin {
namespace {

// Recolouring for the OVER flag: saturation times 1.3 and value times 1.1, hue unchanged.
const HsvAdjustment kOver{0.0f, 1.3f, 1.1f};
// Recolouring for PRESSED or PRES: the same saturation boost as OVER, but value lowered to 0.95.
const HsvAdjustment kPressed{0.0f, 1.3f, 0.95f};

// Far above any PNG within the decoder's pixel bounds that a skin would use.
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;

// Only regular files, read by their size: a directory would make the stream
// throw, and a device or a pipe could be read forever (or block the open).
// The checks are made on the opened descriptor, so the file checked is the
// file read even when the path is swapped in between.
bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
  // A path with an embedded NUL would be cut short by c_str() and open a different file, so it is
  // refused.
  if (path.find('\0') != std::string::npos) return false;
  // O_CLOEXEC keeps the descriptor out of child processes, and O_NOCTTY stops a terminal device
  // from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  // The size is cast only after st_size > 0 is checked, so a negative size can never turn into a
  // huge unsigned value; empty files are refused too.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            static_cast<std::uintmax_t>(info.st_size) <= kMaxFileBytes;
  if (ok) {
    const auto size = static_cast<std::size_t>(info.st_size);
    out.resize(size);
    std::size_t done = 0;
    // read may return fewer bytes than asked, so this loops until the whole size is in; EINTR
    // retries, while zero (the file shrank) or an error stops the loop.
    while (done < size) {
      const ssize_t n = ::read(fd, out.data() + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // A short read fails the whole load.
    ok = done == size;
  }
  ::close(fd);
  return ok;
}

// Resource ids are plain decimal numbers; anything else names no resource.
bool ParseResourceId(std::wstring_view text, int& id) {
  // Nine digits at most keep the value below 10^9, so id * 10 + digit cannot overflow int; "123"
  // gives 123, while a sign, a space or empty text fails.
  if (text.empty() || text.size() > 9) return false;
  id = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    id = id * 10 + (c - L'0');
  }
  return true;
}

// Swaps the red and blue bytes of a 0x00BBGGRR colour and forces alpha to 0xFF; e.g. 0x000080FF
// (red FF, green 80) becomes 0xFFFF8000.
std::uint32_t BgrToArgb(std::uint32_t bgr) {
  return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}

// The inverse swap; the alpha byte is dropped, so the result is always below 0x01000000.
std::uint32_t ArgbToBgr(std::uint32_t argb) {
  return ((argb & 0xFFu) << 16) | (argb & 0xFF00u) | ((argb >> 16) & 0xFFu);
}

}  // namespace

// Reads the whole entry into a throwaway buffer just to learn whether it exists.
bool ISkinFileSource::HasSkinFile(std::wstring_view name) {
  std::vector<std::uint8_t> scratch;
  return ReadSkinFile(name, scratch);
}

CImageEngine::CImageEngine(std::unique_ptr<ISkinFileSource> source) : source_(std::move(source)) {}

CImageEngine::~CImageEngine() = default;

CImageTS* CImageEngine::GetImage(std::wstring_view reference) {
  // The key is the reference exactly as given, so "skin:a.png#OVER" and "skin:a.png#over" are
  // cached separately.
  const std::wstring key(reference);
  auto it = cache_.find(key);
  if (it != cache_.end()) {
    if (!it->second->IsStale()) return it->second;
    // Only the map entry goes; the stale image stays in images_ because callers may still hold its
    // pointer.
    cache_.erase(it);
  }
  std::unique_ptr<CImageTS> image = LoadImage(reference);
  // Failures are not cached, so an unresolvable reference is parsed and read again on every
  // request.
  if (!image) return nullptr;
  CImageTS* raw = image.get();
  // images_ takes ownership before the raw pointer is cached, so cache_ never points at an unowned
  // image.
  images_.push_back(std::move(image));
  cache_.emplace(key, raw);
  return raw;
}

CImageTS* CImageEngine::GetSpriteImage(std::wstring_view reference, int& x, int& y) {
  // The outputs are set first so every early return, including a null image, reports no cell.
  x = -1;
  y = -1;
  const SpritePosition sprite = SplitSpritePosition(reference);
  CImageTS* image = GetImage(sprite.reference);
  if (image != nullptr && sprite.has_marker) {
    // Offset is index times cell size; e.g. column 2 of statuses_16 gives x = 32. Without a cell
    // size GetCellWidth returns the full width, and Draw ignores the position anyway.
    x = sprite.column * image->GetCellWidth();
    y = sprite.row * image->GetCellHeight();
  }
  return image;
}

std::unique_ptr<CImageTS> CImageEngine::LoadImage(std::wstring_view reference) {
  const std::optional<ImageReference> parsed = ParseImageReference(reference);
  // The extension was upper-cased by the parser, so "x.png" and "x.PNG" both pass.
  if (!parsed || parsed->extension != L"PNG") return nullptr;

  std::vector<std::uint8_t> bytes;
  switch (parsed->source) {
    case ImageSource::kSkin:
      // Skin entries are asked for with the upper-case extension, e.g. "base\exit.PNG".
      if (!ReadSkinFile(parsed->path + L"." + parsed->extension, bytes)) return nullptr;
      break;
    case ImageSource::kFile: {
      // The extension keeps its written case: disks here are case-sensitive.
      std::wstring path = parsed->path + L"." + parsed->extension_as_written;
      // Backslashes become slashes so that skin-style paths open as POSIX paths.
      std::replace(path.begin(), path.end(), L'\\', L'/');
      if (!ReadWholeFile(WideToUtf8(path), bytes)) return nullptr;
      break;
    }
    case ImageSource::kRes: {
      int id = 0;
      // The path must be a decimal id, and the extension names the resource type: "res:101.png"
      // asks for type "PNG", id 101.
      if (!ParseResourceId(parsed->path, id)) return nullptr;
      const std::span<const std::uint8_t> resource = platform::FindResource(WideToUtf8(parsed->extension), id);
      if (resource.empty()) return nullptr;
      // Copied into bytes so that all three sources reach the decoder the same way.
      bytes.assign(resource.begin(), resource.end());
      break;
    }
  }

  std::unique_ptr<CImageTS> image;
  DecodedPng decoded;
  if (DecodePng(bytes, decoded)) {
    // The cell size depends on the path alone, so only the four status sheets get cells.
    image = std::make_unique<CImageTS>(decoded.width, decoded.height, std::move(decoded.pixels),
                                       CellSizeForPath(parsed->path));
  } else {
    // A default-constructed image is not loaded; Draw, GetIcon and GetMemoryDC all return early
    // for it.
    image = std::make_unique<CImageTS>();
  }

  // Flags apply in written order and compound, so "#over#over" multiplies saturation by 1.3 twice;
  // unknown flags are ignored.
  for (const std::wstring& flag : parsed->flags) {
    if (flag == L"GRAYED" || flag == L"DISABLE") {
      image->MakeGrey();
    } else if (flag == L"OVER") {
      image->AdjustHsv(kOver.hue, kOver.saturation, kOver.value);
    } else if (flag == L"PRESSED" || flag == L"PRES") {
      image->AdjustHsv(kPressed.hue, kPressed.saturation, kPressed.value);
    } else if (auto group = groups_.find(flag); group != groups_.end()) {
      image->SetGroup(flag);
      image->AdjustHsv(group->second.hue, group->second.saturation, group->second.value);
    }
  }
  return image;
}

bool CImageEngine::LoadSkinArchive(std::span<const std::uint8_t> bytes) {
  return source_ != nullptr && source_->LoadSkinArchive(bytes);
}

bool CImageEngine::ExtractXmlEntries(std::span<const std::uint8_t> bytes,
                                     std::vector<std::vector<std::uint8_t>>& out) {
  return source_ != nullptr && source_->ExtractXmlEntries(bytes, out);
}

std::wstring CImageEngine::GetRealFile(std::wstring_view reference) {
  return source_ != nullptr ? source_->GetRealFile(reference) : std::wstring();
}

bool CImageEngine::HasSkinFile(std::wstring_view name) {
  return source_ != nullptr && source_->HasSkinFile(name);
}

// Success means the source answered with a non-empty path.
bool CImageEngine::MakeRealFile(std::wstring_view reference) { return !GetRealFile(reference).empty(); }

bool CImageEngine::ReadSkinFile(std::wstring_view name, std::vector<std::uint8_t>& out) {
  if (source_ == nullptr) return false;
  if (source_->ReadSkinFile(name, out)) return true;
  // Cleared before the retry so that bytes left by the failed first read cannot prefix the second
  // result.
  out.clear();
  return source_->ReadSkinFile(name, out);
}

void CImageEngine::SetExtractFolder(std::wstring folder) {
  if (source_ != nullptr) source_->SetExtractFolder(std::move(folder));
}

void CImageEngine::AddColourGroup(std::wstring_view name, float hue, float saturation, float value) {
  // try_emplace keeps an existing group, so adding a name twice keeps the first triple; only
  // SetColourGroup changes it.
  groups_.try_emplace(ToUpperAscii(name), HsvAdjustment{hue, saturation, value});
}

// Cached images of the removed group keep their colours; they are not marked stale.
void CImageEngine::RemoveColourGroup(std::wstring_view name) { groups_.erase(ToUpperAscii(name)); }

void CImageEngine::ClearColourGroups() { groups_.clear(); }

void CImageEngine::SetColourGroup(std::wstring_view name, float hue, float saturation, float value) {
  const std::wstring key = ToUpperAscii(name);
  auto it = groups_.find(key);
  // Unknown names are ignored rather than creating a group.
  if (it == groups_.end()) return;
  it->second = HsvAdjustment{hue, saturation, value};
  // Stale images are rebuilt from their original bytes with all flags reapplied, so the new triple
  // replaces the old one instead of stacking on it.
  for (auto& [reference, image] : cache_) {
    if (image->GetGroup() == key) image->MarkStale();
  }
}

bool CImageEngine::GetColourGroup(std::wstring_view name, float& hue, float& saturation,
                                  float& value) const {
  auto it = groups_.find(ToUpperAscii(name));
  if (it == groups_.end()) return false;
  hue = it->second.hue;
  saturation = it->second.saturation;
  value = it->second.value;
  return true;
}

void CImageEngine::ApplyColourGroup(std::wstring_view name, std::uint32_t& colour) const {
  auto it = groups_.find(ToUpperAscii(name));
  if (it == groups_.end() || it->second.IsIdentity()) return;
  // Converted to ARGB for AdjustPixelHsv and back, so the caller's colour stays in 0x00BBGGRR
  // form.
  colour = ArgbToBgr(AdjustPixelHsv(BgrToArgb(colour), it->second));
}

void CImageEngine::FillArea(platform::Surface& dc, int x, int y, int width, int height,
                            std::uint32_t colour) {
  if (width <= 0 || height <= 0) return;
  // The right and bottom edges are computed in 64 bits and capped, so x = INT_MAX - 5 with width
  // 10 gives INT_MAX instead of overflowing.
  const auto end = [](int start, int length) {
    return static_cast<int>(std::min<long long>(static_cast<long long>(start) + length, INT_MAX));
  };
  // Clipping to the clip box keeps the row pointers below inside the surface.
  const platform::Rect area =
      platform::Rect{x, y, end(x, width), end(y, height)}.Intersect(dc.ClipBox());
  if (area.IsEmpty()) return;

  if (colour < 0x01000000u) {
    // E.g. 0x000000FF fills opaque red.
    dc.FillRect(area, BgrToArgb(colour));
    return;
  }
  // Here the colour is already ARGB, so no byte swap is needed; e.g. 0x80FF0000 blends red over
  // each pixel at alpha 128.
  const std::uint32_t alpha = colour >> 24;
  for (int row = area.top; row < area.bottom; ++row) {
    std::uint32_t* pixel = dc.Row(row) + area.left;
    std::uint32_t* const stop = dc.Row(row) + area.right;
    if (alpha == 255) {
      for (; pixel != stop; ++pixel) *pixel = (*pixel & 0xFF000000u) | (colour & 0x00FFFFFFu);
    } else {
      for (; pixel != stop; ++pixel) *pixel = BlendRgb(*pixel, colour, alpha);
    }
  }
}

bool RenderReference(IImageEngine& engine, std::wstring_view reference, platform::Surface& out) {
  int x = -1;
  int y = -1;
  CImageTS* image = engine.GetSpriteImage(reference, x, y);
  if (image == nullptr || !image->IsLoaded()) return false;
  // A cell is used only when a marker was given and the image has a cell size; otherwise the whole
  // image is drawn.
  const bool cell = x != -1 && y != -1 && image->cell_size() > 0;
  const int width = cell ? image->GetCellWidth() : image->width();
  const int height = cell ? image->GetCellHeight() : image->height();
  out = platform::Surface(width, height);
  // The white fill shows through the image's transparent pixels.
  out.FillRect(platform::Rect{0, 0, width, height}, 0xFFFFFFFFu);
  // The destination size equals the source size, so Draw copies pixel for pixel with no scaling; x
  // = -1 makes it use the whole image.
  image->Draw(out, x, y, 0, 0, width, height, Tile::kNo, Smooth::kNo, 0, 0);
  return true;
}

}  // namespace skin
