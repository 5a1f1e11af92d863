#pragma once
// The bit words of layout records that every toolkit object reads.

#include <cstdint>

namespace toolkit {

// Object flags (field 4). Higher bits belong to the classes.
inline constexpr std::int32_t kFlagDisabled = 0x1;
inline constexpr std::int32_t kFlagTransparent = 0x2;  // the container's own background shows under the object
inline constexpr std::int32_t kFlagClientEdge = 0x4;
inline constexpr std::int32_t kFlagVisible = 0x8;

// Alignment flags (field 2).
inline constexpr std::int32_t kAlignLeft = 0x1;
inline constexpr std::int32_t kAlignTop = 0x2;
inline constexpr std::int32_t kAlignRight = 0x4;
inline constexpr std::int32_t kAlignBottom = 0x8;
inline constexpr std::int32_t kAlignStretchX = 0x10;
inline constexpr std::int32_t kAlignStretchY = 0x20;
inline constexpr std::int32_t kAlignCentreX = 0x40;
inline constexpr std::int32_t kAlignCentreY = 0x80;
inline constexpr std::int32_t kAlignContentWidthOnce = 0x100;
inline constexpr std::int32_t kAlignAtMostContentWidth = 0x200;

// Sides of the sibling an object is placed next to (field 6).
inline constexpr std::int32_t kSideRightOf = 1;
inline constexpr std::int32_t kSideBelow = 2;
inline constexpr std::int32_t kSideLeftOf = 4;
inline constexpr std::int32_t kSideAbove = 8;

}  // namespace toolkit
