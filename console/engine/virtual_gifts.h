#pragma once
// The virtual gift table: the least gift value of each picture (a value
// shows the entry with the greatest threshold strictly below it), the
// picture pattern (formatted with the picture size) and the name key. The
// engine builds it once at start and serves it (IEngine::GetVirtualGifts);
// the core module's user list model reads it.

#include <map>
#include <string>
#include <utility>

namespace user_list {

using VirtualGiftTable = std::map<int, std::pair<std::wstring, std::wstring>>;

inline void FillVirtualGifts(VirtualGiftTable& table) {
  table = {
      {1, {L"skin:vgift\\star_y_%d.png", L"vgift_yellow_star"}},
      {10, {L"skin:vgift\\star_b_%d.png", L"vgift_blue_star"}},
      {25, {L"skin:vgift\\star_r_%d.png", L"vgift_red_star"}},
      {75, {L"skin:vgift\\star_g_%d.png", L"vgift_green_star"}},
      {100, {L"skin:vgift\\cryst_y_%d.png", L"vgift_yellow_crystal"}},
      {250, {L"skin:vgift\\cryst_b_%d.png", L"vgift_blue_crystal"}},
      {500, {L"skin:vgift\\cryst_r_%d.png", L"vgift_red_crystal"}},
      {650, {L"skin:vgift\\cryst_g_%d.png", L"vgift_green_crystal"}},
      {750, {L"skin:vgift\\crown_%d.png", L"vgift_crown"}},
      {1000, {L"skin:vgift\\flame_%d.png", L"vgift_flame"}},
      {7500, {L"skin:vgift\\flame_%db.png", L"vgift_blue_flame"}},
      {10000, {L"skin:vgift\\flame_%dg.png", L"vgift_green_flame"}},
  };
}

}  // namespace user_list
