/*
 * Reads and writes the layout archive. It holds a header, the window-layout collection, the
 * shared-piece collection and a picture name-to-reference map. Load parses into local containers
 * through ArchiveReader, which keeps the first failure with its offset. It swaps them into the
 * store only when everything up to the archive's end has read cleanly. WriteLayoutArchive emits
 * the same sequence, including the preambles that accompany only the first item across both
 * collections. FindMenuItem searches a shared menu piece through its nested submenu records.
 */
#include "skin/layout/skin_storage.h"

#include <algorithm>
#include <utility>

#include "skin/layout/details/archive_io.h"

namespace skin {

using layout_detail::ArchiveReader;
using layout_detail::ArchiveWriter;

namespace {

// Class version of the two collections, and the smallest item:
// id, name count, layout length and a 4-byte layout.
constexpr std::uint32_t kCollectionVersion = 2;
constexpr std::size_t kMinItemBytes = 16;
constexpr std::size_t kMinPairBytes = 8;
// Menus nest through their items' submenus; deeper than this is damage.
constexpr int kMaxMenuDepth = 32;

// Folds only A to Z. Every other code unit, including non-ASCII letters, compares by its value, so
// 'Main' and 'mAIN' collide while accented names never fold.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The class preambles come once per archive, with the first item of either
// collection.
struct ItemReader {
  ArchiveReader& in;
  // Shared by both ReadCollection calls. When the layout collection has at least one item, the
  // shared collection's first item carries no preambles.
  bool first_item = true;

  // Stops as soon as the reader has failed; the remaining items are not attempted.
  void ReadCollection(SubItemSet& set, std::uint32_t count, std::string_view collection) {
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) ReadItem(set, collection);
  }

  void ReadItem(SubItemSet& set, std::string_view collection) {
    const std::string what(collection);
    // The item's start offset, so that duplicate errors point at the item rather than at its
    // record.
    const std::size_t item_at = in.offset();
    if (first_item) in.Preamble(0, what + " item preamble");
    tagSubItem item;
    item.id = in.U32(what + " id");
    item.name = in.WideString(what + " name");
    if (first_item) in.Preamble(0, what + " record preamble");
    const std::size_t layout_at = in.offset();
    const std::string body = in.NarrowString(what + " record");
    if (first_item) in.Preamble(0, what + " index node preamble");
    first_item = false;
    // All reads of the item come before this check, so a failure partway through never inserts a
    // partial entry. first_item is cleared before it, so the preamble state still advances.
    if (!in.ok()) return;
    // FromBody would quietly turn a body under four bytes into an empty type -1 record, so it is
    // reported as damage here instead.
    if (body.size() < 4) {
      in.Fail(layout_at, what + " record of id " + std::to_string(item.id) + " is shorter than its type");
      return;
    }
    item.layout = __packet::FromBody(body);
    // Duplicates are checked index by index so the error can say whether the id or the name
    // collided. by_name uses ci_less_w, so names differing only in case count as the same.
    if (set.get<by_id>().count(item.id) != 0) {
      in.Fail(item_at, "duplicate " + what + " id " + std::to_string(item.id));
      return;
    }
    if (set.get<by_name>().count(item.name) != 0) {
      in.Fail(item_at, "duplicate " + what + " name (case ignored), id " + std::to_string(item.id));
      return;
    }
    set.insert(std::move(item));
  }
};

template <typename Set>
__packet FindByName(const Set& set, std::wstring_view name) {
  const auto& index = set.template get<by_name>();
  const auto it = index.find(name);
  return it == index.end() ? __packet() : it->layout;
}

// Searches depth-first over the list in field 4. A match needs field 1 to be exactly 4 bytes, so a
// missing id, which reads as 0, cannot match command 0. Field 7 is descended into only when it is
// longer than a bare type. Past kMaxMenuDepth a branch returns false, so overly deep nesting
// counts as not found rather than as an error.
bool FindInMenu(const __packet& menu, std::int32_t command_id, int depth, __packet& found) {
  if (depth > kMaxMenuDepth) return false;
  const __packet items = menu.GetRecord(4);
  const std::size_t n = items.ItemCount();
  for (std::size_t i = 1; i <= n; ++i) {
    const __packet item = items.GetRecord(static_cast<std::int32_t>(i));
    if (item.FieldSize(1) == 4 && item.GetNumber(1) == command_id) {
      found = item;
      return true;
    }
    if (item.FieldSize(7) > 4 && FindInMenu(item.GetRecord(7), command_id, depth + 1, found)) return true;
  }
  return false;
}

// `item_version` writes the item-version helper's preamble between the
// count and the items (first collection only).
void WriteItems(ArchiveWriter& w, const std::vector<tagSubItem>& items, bool item_version, bool& first_item) {
  // The layout collection writes its item-version preamble right after the count, matching the
  // 'item version' read in Load; the shared collection has none.
  w.U32(static_cast<std::uint32_t>(items.size()));
  if (item_version) w.Preamble(0);
  for (const tagSubItem& item : items) {
    // These are the same three first-item preambles ReadItem expects: before the id, before the
    // record and after it. first_item is passed by reference, so it carries over from the layouts
    // to the shared pieces.
    if (first_item) w.Preamble(0);
    w.U32(item.id);
    w.WideString(item.name);
    if (first_item) w.Preamble(0);
    w.NarrowString(item.layout.Serialize());
    if (first_item) w.Preamble(0);
    first_item = false;
  }
}

}  // namespace

// Compares lexicographically on folded characters, so a case-folded prefix orders first: 'ab'
// sorts before 'ABC'.
bool ci_less_w::operator()(std::wstring_view a, std::wstring_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return FoldAscii(x) < FoldAscii(y); });
}

bool SkinStorage::Load(std::span<const std::uint8_t> archive, std::string* error) {
  ArchiveReader in(archive, "layout archive");
  SubItemSet layouts;
  SubItemSet shared;
  PictureMap pictures;
  ItemReader items{in};

  // There is no ok() check between the steps; the reader keeps its first error, and the outcome is
  // decided once below.
  in.Header();
  in.Preamble(kCollectionVersion, "layout collection");
  const std::uint32_t layout_count = in.Count(kMinItemBytes, "layout count");
  in.Preamble(0, "item version");
  items.ReadCollection(layouts, layout_count, "window layout");
  const std::uint32_t shared_count = in.Count(kMinItemBytes, "shared piece count");
  items.ReadCollection(shared, shared_count, "shared piece");

  in.Preamble(0, "picture map");
  const std::uint32_t picture_count = in.Count(kMinPairBytes, "picture count");
  // The picture map has a plain 0 here rather than a preamble, mirrored by w.U32(0) in
  // WriteLayoutArchive.
  in.ExpectU32(0, "picture item version");
  for (std::uint32_t i = 0; i < picture_count && in.ok(); ++i) {
    // Only the first pair carries a preamble, as WriteLayoutArchive writes it.
    if (i == 0) in.Preamble(0, "picture pair preamble");
    std::wstring name = in.WideString("picture name");
    std::wstring reference = in.WideString("picture reference");
    // As a map load does: a repeated name keeps its first reference.
    if (in.ok()) pictures.emplace(std::move(name), std::move(reference));
  }
  // Any bytes left after the picture map make the load fail.
  in.ExpectEnd();

  if (!in.ok()) {
    if (error) *error = in.error();
    return false;
  }
  // Swapping only on success is what leaves the previous contents untouched on every failure path
  // above.
  layouts_.swap(layouts);
  shared_.swap(shared);
  pictures_.swap(pictures);
  return true;
}

std::wstring SkinStorage::GetPicture(std::wstring_view name) const {
  const auto it = pictures_.find(std::wstring(name));
  return it == pictures_.end() ? std::wstring() : it->second;
}

__packet SkinStorage::GetSharedPiece(std::wstring_view name) const { return FindByName(shared_, name); }

__packet SkinStorage::GetLayout(std::wstring_view name) const { return FindByName(layouts_, name); }

__packet SkinStorage::GetLayoutById(std::uint32_t id) const {
  const auto& index = layouts_.get<by_id>();
  const auto it = index.find(id);
  return it == index.end() ? __packet() : it->layout;
}

__packet SkinStorage::FindMenuItem(std::wstring_view piece, std::int32_t command_id) const {
  __packet found;
  // An unknown piece yields an empty record whose field 4 has no items, so the search just finds
  // nothing.
  if (!FindInMenu(GetSharedPiece(piece), command_id, 0, found)) return __packet();
  // Rebuild with the cleared flag; the other fields keep their bytes.
  __packet copy(found.GetType());
  for (const auto& [number, field] : found.Fields()) {
    // Only a 4-byte flags field is rewritten: flags 0x210000 become 0x010000. A flags field of any
    // other width is copied byte for byte. Fields are re-added in ascending number order.
    if (number == 2 && field.data.size() == 4) {
      copy.SetNumber(2, found.GetNumber(2) & ~0x200000);
    } else {
      copy.SetBytes(number, field.data);
    }
  }
  return copy;
}

std::string WriteLayoutArchive(const std::vector<tagSubItem>& layouts, const std::vector<tagSubItem>& shared,
                               const PictureMap& pictures) {
  ArchiveWriter w;
  w.Header();
  w.Preamble(kCollectionVersion);
  bool first_item = true;
  WriteItems(w, layouts, true, first_item);
  WriteItems(w, shared, false, first_item);
  w.Preamble(0);
  // Pictures follow the map's case-sensitive std::wstring order, unlike the case-insensitive name
  // index of the item collections.
  w.U32(static_cast<std::uint32_t>(pictures.size()));
  w.U32(0);
  bool first_pair = true;
  for (const auto& [name, reference] : pictures) {
    if (first_pair) w.Preamble(0);
    first_pair = false;
    w.WideString(name);
    w.WideString(reference);
  }
  return w.Take();
}

}  // namespace skin
