#pragma once
// One decoded skin image and the ways it is drawn.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/icon.h"
#include "platform/surface.h"

namespace skin {

enum class Tile : bool { kNo, kYes };
enum class Smooth : bool { kNo, kYes };

// GUI thread only. The engine owns every image; callers keep raw pointers.
class CImageTS {
 public:
  // An image whose PNG failed to decode: size 0, draws nothing.
  CImageTS();
  // `pixels` holds width * height values 0xAARRGGBB, top row first.
  // `cell_size` is the side of a sprite sheet's cells, -1 for no cells.
  CImageTS(int width, int height, std::vector<std::uint32_t> pixels, int cell_size);
  virtual ~CImageTS();
  CImageTS(const CImageTS&) = delete;
  CImageTS& operator=(const CImageTS&) = delete;

  // Draw with the whole image and no slices.
  virtual void DrawAll(platform::Surface& dc, int x, int y, int width, int height, Tile tile,
                       Smooth smooth);
  // Draws the whole image, or the cell whose top-left pixel is (source_x,
  // source_y) when both are not -1 and the image has cells, into the
  // rectangle (x, y, width, height) clipped to the surface's clip box.
  // A negative width or height means the source's own. Tiling repeats the
  // source from the rectangle's top-left; otherwise it is scaled (nearest
  // neighbour, or bilinear when smooth). split_x / split_y keep that many
  // source columns / rows at each end at their own size and stretch or tile
  // only the middle (three-slice; both together give nine-slice).
  virtual void Draw(platform::Surface& dc, int source_x, int source_y, int x, int y, int width,
                    int height, Tile tile, Smooth smooth, int split_x, int split_y);

  // The cell size for sprite sheets, else the image's size (0 if not loaded).
  virtual int GetCellWidth() const;
  virtual int GetCellHeight() const;

  // Recolours every pixel; a no-op for the identity triple (0, 1, 1).
  // The engine recolours before handing an image out, so icons and the
  // memory surface, which callers may hold, are never remade.
  virtual void AdjustHsv(float hue, float saturation, float value);

  virtual const std::wstring& GetGroup() const;
  // Stored in upper case.
  virtual void SetGroup(std::wstring_view name);

  // width * height * 4 bytes: B, G, R, A per pixel.
  virtual void CopyPixels(std::vector<std::uint8_t>& out) const;

  // An icon of the whole image (either coordinate -1, or no cells) or of the
  // cell at (source_x, source_y); made once per position and kept. The mask
  // marks a pixel transparent unless its alpha exceeds 63. Null when the
  // image is not loaded or the cell lies outside it.
  virtual const platform::Icon* GetIcon(int source_x, int source_y);
  virtual const platform::Icon* GetWholeIcon();

  // A surface holding a copy of the pixels, made once. Null when not loaded.
  virtual const platform::Surface* GetMemoryDC();

  bool IsLoaded() const { return loaded_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int cell_size() const { return cell_size_; }
  const std::vector<std::uint32_t>& pixels() const { return pixels_; }

  // A stale image is decoded again on its next request from the engine.
  bool IsStale() const { return stale_; }
  void MarkStale() { stale_ = true; }

  // Red, green and blue become grey levels; alpha is kept.
  void MakeGrey();

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  bool loaded_ = false;
  bool stale_ = false;
  int cell_size_ = -1;
  std::wstring group_;
  std::map<std::pair<int, int>, std::unique_ptr<platform::Icon>> icons_;
  std::unique_ptr<platform::Surface> memory_dc_;
};

}  // namespace skin
