#pragma once
// The layout store: window layouts and shared pieces (each unique by id and
// by case-insensitive name) and the named pictures, read from the layout
// archive (resource 103). GUI thread only; no locking.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "skin/layout/packet.h"

namespace skin {

struct tagSubItem {
  std::uint32_t id = 0;
  std::wstring name;
  __packet layout;
};

// Orders names without regard to case. Names are ASCII identifiers; other
// characters compare by value, so the order never depends on a locale.
struct ci_less_w {
  bool operator()(std::wstring_view a, std::wstring_view b) const;
};

struct by_id {};
struct by_name {};

using SubItemSet = boost::multi_index_container<
    tagSubItem,
    boost::multi_index::indexed_by<
        boost::multi_index::ordered_unique<boost::multi_index::tag<by_id>,
                                           boost::multi_index::member<tagSubItem, std::uint32_t, &tagSubItem::id>>,
        boost::multi_index::ordered_unique<
            boost::multi_index::tag<by_name>,
            boost::multi_index::member<tagSubItem, std::wstring, &tagSubItem::name>, ci_less_w>>>;

using PictureMap = std::map<std::wstring, std::wstring>;

class ISkinStorage {
 public:
  virtual ~ISkinStorage() = default;
  // The picture's image reference, or "".
  virtual std::wstring GetPicture(std::wstring_view name) const = 0;
  // Copies; a name or id that is not stored gives an empty record of type -1.
  virtual __packet GetSharedPiece(std::wstring_view name) const = 0;
  virtual __packet GetLayout(std::wstring_view name) const = 0;
  virtual __packet GetLayoutById(std::uint32_t id) const = 0;
};

class SkinStorage : public ISkinStorage {
 public:
  // Reads a whole archive. On failure the store keeps what it held and
  // `error` says what is wrong and at which offset.
  bool Load(std::span<const std::uint8_t> archive, std::string* error = nullptr);
  bool Load(std::string_view archive, std::string* error = nullptr) {
    return Load(std::span(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()), error);
  }

  std::wstring GetPicture(std::wstring_view name) const override;
  __packet GetSharedPiece(std::wstring_view name) const override;
  __packet GetLayout(std::wstring_view name) const override;
  __packet GetLayoutById(std::uint32_t id) const override;

  // Searches field 4 (the items) of the shared menu piece `piece` depth-first
  // through submenus (field 7) for the item whose field 1 is `command_id`;
  // the copy returned has bit 0x200000 of its flags (field 2) cleared. An
  // empty record of type -1 when there is none.
  __packet FindMenuItem(std::wstring_view piece, std::int32_t command_id) const;

  const SubItemSet& Layouts() const { return layouts_; }
  const SubItemSet& SharedPieces() const { return shared_; }
  const PictureMap& Pictures() const { return pictures_; }

 private:
  SubItemSet layouts_;
  SubItemSet shared_;
  PictureMap pictures_;
};

// Writes an archive in the stored format: items in the order given (the
// store's own order is ascending id), pictures in map order.
std::string WriteLayoutArchive(const std::vector<tagSubItem>& layouts, const std::vector<tagSubItem>& shared,
                               const PictureMap& pictures);

}  // namespace skin
