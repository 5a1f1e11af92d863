#pragma once
// A container's children: each kept once, owned, and seen in insertion
// order, by exact name, by numeric id, by dependency depth (insertion order
// among equal depths) and by name without regard to case.

#include <cstdint>
#include <string>

#include <boost/multi_index/composite_key.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index/random_access_index.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "skin/layout/skin_storage.h"

namespace toolkit {
class CObjectTS;
}

namespace toolkit::details {

struct ChildEntry {
  CObjectTS* object = nullptr;  // owned by the set's container
  std::wstring name;
  std::int32_t id = 0;
  int depth = 0;
  std::uint64_t sequence = 0;
};

struct by_insertion {};
struct by_name {};
struct by_id {};
struct by_depth {};
struct by_key {};

namespace mi = boost::multi_index;

using ChildSet = mi::multi_index_container<
    ChildEntry,
    mi::indexed_by<
        mi::random_access<mi::tag<by_insertion>>,
        mi::ordered_non_unique<mi::tag<by_name>, mi::member<ChildEntry, std::wstring, &ChildEntry::name>>,
        mi::ordered_non_unique<mi::tag<by_id>, mi::member<ChildEntry, std::int32_t, &ChildEntry::id>>,
        mi::ordered_non_unique<mi::tag<by_depth>,
                               mi::composite_key<ChildEntry, mi::member<ChildEntry, int, &ChildEntry::depth>,
                                                 mi::member<ChildEntry, std::uint64_t, &ChildEntry::sequence>>>,
        mi::ordered_non_unique<mi::tag<by_key>, mi::member<ChildEntry, std::wstring, &ChildEntry::name>,
                               skin::ci_less_w>>>;

}  // namespace toolkit::details
