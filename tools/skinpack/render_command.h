#pragma once
// "render": draws one image reference from a skin archive, with its flags
// and colour groups applied, into a PNG file, so that a skin can be checked
// without starting the console.

#include <ostream>
#include <string>
#include <vector>

#include "platform/surface.h"

namespace skinpack {

struct RenderColourGroup {
  std::string name;
  float hue = 0.0f;
  float saturation = 1.0f;
  float value = 1.0f;
};

// "name=hue,saturation,value", e.g. "table=0.5,1,0.9".
bool ParseColourGroupArgument(const std::string& text, RenderColourGroup& out);

// Loads the archive, defines `groups`, draws `reference` (UTF-8) at its own
// size over white and writes `out_png`. Returns 0, or 1 after writing
// "<what>: <problem>" lines to `err`.
int RunRenderCommand(const std::string& archive_path, const std::string& reference,
                     const std::string& out_png, std::ostream& err,
                     const std::vector<RenderColourGroup>& groups = {});

// Writes the surface's pixels as an 8-bit RGBA PNG file.
bool WritePngFile(const std::string& path, const platform::Surface& surface, std::string& error);

}  // namespace skinpack
