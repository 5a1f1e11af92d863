#pragma once
// The skin archive as the image engine's source of "skin:" files.

#include <memory>

#include "skin/image_engine.h"

namespace skin {

std::unique_ptr<ISkinFileSource> MakeSkinArchiveSource();

}  // namespace skin
