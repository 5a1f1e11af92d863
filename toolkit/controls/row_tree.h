#pragma once
// The item store of the toolkit's lists and trees. Each item's children are
// a treap ordered by position, and every treap node carries the number of
// rows its subtree shows (an item shows itself plus, when expanded, its
// children's rows). So inserting, removing, expanding, finding an item's
// row and the item at a row all cost O(depth × log n), whatever the length
// of the list. A list is a tree whose items are all at the top level.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace toolkit {

class RowTree;

class RowItem {
 public:
  RowItem(const RowItem&) = delete;
  RowItem& operator=(const RowItem&) = delete;

  RowItem* Parent() const { return parent_; }
  int Depth() const { return depth_; }
  bool IsExpanded() const { return expanded_; }
  bool HasChildren() const { return children_ != nullptr; }
  int ChildCount() const;

  // What the item shows; column 0 is the item's own text.
  std::wstring text;
  std::vector<std::wstring> columns;  // columns 1 and up of a list
  std::uintptr_t data = 0;
  bool checked = false;
  bool selected = false;  // kept by the view

 private:
  friend class RowTree;
  RowItem() = default;
  ~RowItem() = default;

  int Span() const { return 1 + (expanded_ && children_ != nullptr ? children_->rows_ : 0); }

  // Links among siblings (the treap).
  RowItem* left_ = nullptr;
  RowItem* right_ = nullptr;
  RowItem* up_ = nullptr;
  std::uint32_t priority_ = 0;
  int count_ = 1;  // items in this treap subtree
  int rows_ = 1;   // rows this treap subtree shows

  RowItem* parent_ = nullptr;
  RowItem* children_ = nullptr;  // the children's treap root
  int depth_ = 0;
  bool expanded_ = false;
};

class RowTree {
 public:
  RowTree();
  ~RowTree();
  RowTree(const RowTree&) = delete;
  RowTree& operator=(const RowTree&) = delete;

  // A new item under `parent` (null: top level) right after `after`, which
  // must be a child of `parent`; first when `after` is null.
  RowItem* InsertAfter(RowItem* parent, RowItem* after);
  RowItem* InsertLast(RowItem* parent);
  // Removes the item and its descendants; `on_removed` sees each of them
  // before it is freed.
  void Remove(RowItem* item, const std::function<void(RowItem*)>& on_removed = {});
  void Clear(const std::function<void(RowItem*)>& on_removed = {});
  void SetExpanded(RowItem* item, bool expanded);

  // Rows shown: the top-level items and the descendants of expanded items.
  int RowCount() const { return top_ != nullptr ? top_->rows_ : 0; }
  std::size_t ItemCount() const { return items_; }
  // The row of an item, or -1 when a collapsed ancestor hides it.
  int RowOf(const RowItem* item) const;
  // The item shown at `row`, or null outside [0, RowCount()).
  RowItem* ItemAtRow(int row) const;
  // Neighbours in row order among shown items; null at the ends.
  RowItem* NextShown(const RowItem* item) const;
  RowItem* PrevShown(const RowItem* item) const;
  // Siblings.
  RowItem* FirstChild(const RowItem* parent) const;
  RowItem* NextSibling(const RowItem* item) const;
  RowItem* PrevSibling(const RowItem* item) const;
  // Position among its siblings.
  int IndexOf(const RowItem* item) const;

  // Checks every treap's order, links and counts (for tests).
  bool CheckInvariants() const;

 private:
  RowItem*& RootOf(RowItem* parent) { return parent != nullptr ? parent->children_ : top_; }
  void InsertAt(RowItem* parent, int index, RowItem* item);
  // Recomputes the counts above `item` after its span changed.
  void Refresh(RowItem* item);
  static void Pull(RowItem* node);
  static RowItem* Merge(RowItem* a, RowItem* b);
  static void Split(RowItem* root, int count, RowItem*& a, RowItem*& b);
  void FreeSubtree(RowItem* item, const std::function<void(RowItem*)>& on_removed);

  RowItem* top_ = nullptr;
  std::size_t items_ = 0;
  std::minstd_rand random_;
};

}  // namespace toolkit
