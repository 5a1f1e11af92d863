#pragma once

#include "platform/surface.h"

namespace toolkit::details {

// Copies `source_rect` of `source` to (x, y) of `dest`, inside the source's
// bounds and the destination's clip box; alpha is copied too.
void Blit(platform::Surface& dest, int x, int y, const platform::Surface& source, const platform::Rect& source_rect);

}  // namespace toolkit::details
