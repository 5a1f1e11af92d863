/*
 * Keeps the items of a list or tree as nested implicit treaps. Each item's children form one treap
 * ordered by in-order position, found by subtree counts rather than keys, and heap-ordered so that
 * no node's priority exceeds that of its up_ node. Every edit splits a sibling treap by count,
 * relinks it and merges it back. Pull recomputes a node's count_ and rows_ and its children's up_
 * links, and Refresh repeats that up each treap and through every owning item so that row totals
 * stay right. Row lookups descend using rows_ and Span, without walking the rows one by one.
 */
#include "toolkit/controls/row_tree.h"

#include <cassert>

namespace toolkit {

// The children treap root's count_ is the number of direct children.
int RowItem::ChildCount() const { return children_ != nullptr ? children_->count_ : 0; }

// A fixed seed, so the same sequence of edits builds the same treap shapes on each run.
RowTree::RowTree() : random_(0x5EED) {}

RowTree::~RowTree() { Clear(); }

// Must run bottom-up, because it reads the children's count_ and rows_ as already correct. Setting
// up_ here is what repairs the parent links after Split and Merge rearrange nodes.
void RowTree::Pull(RowItem* n) {
  n->count_ = 1;
  n->rows_ = n->Span();
  if (n->left_ != nullptr) {
    n->count_ += n->left_->count_;
    n->rows_ += n->left_->rows_;
    n->left_->up_ = n;
  }
  if (n->right_ != nullptr) {
    n->count_ += n->right_->count_;
    n->rows_ += n->right_->rows_;
    n->right_->up_ = n;
  }
}

// Joins two treaps in which every item of `a` comes before every item of `b`. The higher priority
// becomes the root, and on a tie `b` wins.
RowItem* RowTree::Merge(RowItem* a, RowItem* b) {
  if (a == nullptr) return b;
  if (b == nullptr) return a;
  if (a->priority_ > b->priority_) {
    a->right_ = Merge(a->right_, b);
    Pull(a);
    return a;
  }
  b->left_ = Merge(a, b->left_);
  Pull(b);
  return b;
}

// Puts the first `count` items of `root` in `a` and the rest in `b`; a count of 0 gives everything
// to `b`. Example: with 2 items on the left and a count of 4, the split goes right with 4 - 2 - 1
// = 1. The returned roots may keep a stale up_, which callers clear.
void RowTree::Split(RowItem* root, int count, RowItem*& a, RowItem*& b) {
  if (root == nullptr) {
    a = b = nullptr;
    return;
  }
  const int left = root->left_ != nullptr ? root->left_->count_ : 0;
  if (count <= left) {
    Split(root->left_, count, a, root->left_);
    Pull(root);
    b = root;
  } else {
    Split(root->right_, count - left - 1, root->right_, b);
    Pull(root);
    a = root;
  }
}

void RowTree::InsertAt(RowItem* parent, int index, RowItem* item) {
  // A reference, so the merged result is stored back as the parent's children_ or as top_.
  RowItem*& root = RootOf(parent);
  RowItem* a = nullptr;
  RowItem* b = nullptr;
  Split(root, index, a, b);
  root = Merge(Merge(a, item), b);
  // The new root may have been some node's child before the split.
  root->up_ = nullptr;
  // The parent's rows_, and those of all its ancestors, include the new item's row when the parent
  // is expanded.
  if (parent != nullptr) Refresh(parent);
}

RowItem* RowTree::InsertAfter(RowItem* parent, RowItem* after) {
  assert((after == nullptr || after->parent_ == parent) && "insert after a sibling of the same parent");
  auto* item = new RowItem;
  item->priority_ = static_cast<std::uint32_t>(random_());
  item->parent_ = parent;
  item->depth_ = parent != nullptr ? parent->depth_ + 1 : 0;
  // After the sibling at index 2, the new item goes to index 3.
  InsertAt(parent, after != nullptr ? IndexOf(after) + 1 : 0, item);
  ++items_;
  return item;
}

RowItem* RowTree::InsertLast(RowItem* parent) {
  const RowItem* root = parent != nullptr ? parent->children_ : top_;
  auto* item = new RowItem;
  item->priority_ = static_cast<std::uint32_t>(random_());
  item->parent_ = parent;
  item->depth_ = parent != nullptr ? parent->depth_ + 1 : 0;
  InsertAt(parent, root != nullptr ? root->count_ : 0, item);
  ++items_;
  return item;
}

void RowTree::Remove(RowItem* item, const std::function<void(RowItem*)>& on_removed) {
  RowItem* parent = item->parent_;
  RowItem*& root = RootOf(parent);
  RowItem* a = nullptr;
  RowItem* rest = nullptr;
  RowItem* middle = nullptr;
  RowItem* b = nullptr;
  // Two splits cut out exactly the item: `a` holds the siblings before it, `middle` the item and
  // `b` the rest.
  Split(root, IndexOf(item), a, rest);
  Split(rest, 1, middle, b);
  assert(middle == item);
  root = Merge(a, b);
  if (root != nullptr) root->up_ = nullptr;
  if (parent != nullptr) Refresh(parent);
  // Detached so that FreeSubtree's walk of the children does not run into the old siblings.
  item->left_ = item->right_ = item->up_ = nullptr;
  // Descendants are reported and freed before the item itself.
  FreeSubtree(item, on_removed);
}

void RowTree::Clear(const std::function<void(RowItem*)>& on_removed) {
  // Top-level items one by one from the first: each removal is O(log n).
  while (top_ != nullptr) {
    RowItem* first = top_;
    while (first->left_ != nullptr) first = first->left_;
    Remove(first, on_removed);
  }
}

// Uses a stack across the sibling treap and recursion only per level of depth. Siblings are not
// visited in their row order.
void RowTree::FreeSubtree(RowItem* item, const std::function<void(RowItem*)>& on_removed) {
  // Children first, as a plain walk of their treap.
  std::vector<RowItem*> stack;
  if (item->children_ != nullptr) stack.push_back(item->children_);
  while (!stack.empty()) {
    RowItem* n = stack.back();
    stack.pop_back();
    if (n->left_ != nullptr) stack.push_back(n->left_);
    if (n->right_ != nullptr) stack.push_back(n->right_);
    n->left_ = n->right_ = nullptr;
    n->up_ = nullptr;
    FreeSubtree(n, on_removed);
  }
  item->children_ = nullptr;
  if (on_removed) on_removed(item);
  delete item;
  // Each freed item, at any depth, lowers the total that ItemCount reports.
  --items_;
}

void RowTree::SetExpanded(RowItem* item, bool expanded) {
  if (item->expanded_ == expanded) return;
  item->expanded_ = expanded;
  // The item's Span changed, so its treap ancestors and its owners need new rows_.
  Refresh(item);
}

// For each owner from `item` up, pulls the path to its treap root. The inner loop finishes an
// owner's treap root before the next owner's Span reads it, so this order matters.
void RowTree::Refresh(RowItem* item) {
  for (RowItem* owner = item; owner != nullptr; owner = owner->parent_) {
    for (RowItem* n = owner; n != nullptr; n = n->up_) Pull(n);
  }
}

// Adds the left subtree's count, then, for each step up from a right child, the up_ node plus its
// left subtree. Example: a leaf that is the right child of a root with 2 items on its left has
// index 3.
int RowTree::IndexOf(const RowItem* item) const {
  int index = item->left_ != nullptr ? item->left_->count_ : 0;
  for (const RowItem* n = item; n->up_ != nullptr; n = n->up_) {
    if (n->up_->right_ == n) index += 1 + (n->up_->left_ != nullptr ? n->up_->left_->count_ : 0);
  }
  return index;
}

// Per level, counts the rows before `at` among its siblings, then one for the parent's own row.
// Example: top items A (collapsed) and B (expanded, children X then C) put C at 1 (X) + 1 (B),
// then B adds 1 (A), giving row 3.
int RowTree::RowOf(const RowItem* item) const {
  int row = 0;
  for (const RowItem* at = item; at != nullptr; at = at->parent_) {
    if (at->parent_ != nullptr && !at->parent_->expanded_) return -1;
    // Rows of the siblings before `at`, then the parent's own row.
    row += at->left_ != nullptr ? at->left_->rows_ : 0;
    for (const RowItem* n = at; n->up_ != nullptr; n = n->up_) {
      if (n->up_->right_ == n) row += n->up_->Span() + (n->up_->left_ != nullptr ? n->up_->left_->rows_ : 0);
    }
    if (at->parent_ != nullptr) row += 1;
  }
  return row;
}

RowItem* RowTree::ItemAtRow(int row) const {
  // Out-of-range rows return here, before the descent.
  if (row < 0 || row >= RowCount()) return nullptr;
  RowItem* n = top_;
  while (n != nullptr) {
    const int left = n->left_ != nullptr ? n->left_->rows_ : 0;
    if (row < left) {
      n = n->left_;
      continue;
    }
    row -= left;
    // Row 0 of a node's own span is the node itself. The rest of its span lies in its children's
    // treap, one row lower.
    if (row == 0) return n;
    if (row < n->Span()) {
      row -= 1;
      n = n->children_;
      continue;
    }
    row -= n->Span();
    n = n->right_;
  }
  return nullptr;
}

RowItem* RowTree::FirstChild(const RowItem* parent) const {
  RowItem* n = parent != nullptr ? parent->children_ : top_;
  if (n == nullptr) return nullptr;
  while (n->left_ != nullptr) n = n->left_;
  return n;
}

RowItem* RowTree::NextSibling(const RowItem* item) const {
  // The in-order successor within the sibling treap. The root's null up_ stops the climb at the
  // last sibling, which gives null.
  if (item->right_ != nullptr) {
    RowItem* n = item->right_;
    while (n->left_ != nullptr) n = n->left_;
    return n;
  }
  const RowItem* n = item;
  while (n->up_ != nullptr && n->up_->right_ == n) n = n->up_;
  return n->up_;
}

RowItem* RowTree::PrevSibling(const RowItem* item) const {
  if (item->left_ != nullptr) {
    RowItem* n = item->left_;
    while (n->right_ != nullptr) n = n->right_;
    return n;
  }
  const RowItem* n = item;
  while (n->up_ != nullptr && n->up_->left_ == n) n = n->up_;
  return n->up_;
}

RowItem* RowTree::NextShown(const RowItem* item) const {
  // An expanded item's first child comes next. Otherwise the next row is the next sibling of the
  // item, or of its nearest ancestor that has one.
  if (item->expanded_ && item->children_ != nullptr) return FirstChild(item);
  for (const RowItem* at = item; at != nullptr; at = at->parent_) {
    if (RowItem* next = NextSibling(at)) return next;
  }
  return nullptr;
}

// With no previous sibling, the parent is the previous row; the first top-level item gets null.
RowItem* RowTree::PrevShown(const RowItem* item) const {
  RowItem* prev = PrevSibling(item);
  if (prev == nullptr) return item->parent_;
  // The last shown descendant of the previous sibling.
  while (prev->expanded_ && prev->children_ != nullptr) {
    RowItem* n = prev->children_;
    while (n->right_ != nullptr) n = n->right_;
    prev = n;
  }
  return prev;
}

// Walks every treap recursively, checking up_ and parent_ links, heap order, depth, count_ and
// rows_. It also checks that the number of items reachable from top_ equals items_.
bool RowTree::CheckInvariants() const {
  std::size_t seen = 0;
  const std::function<bool(const RowItem*, const RowItem*, const RowItem*)> check =
      [&](const RowItem* n, const RowItem* up, const RowItem* owner) -> bool {
    if (n == nullptr) return true;
    ++seen;
    if (n->up_ != up || n->parent_ != owner) return false;
    if (up != nullptr && n->priority_ > up->priority_) return false;
    if (n->depth_ != (owner != nullptr ? owner->depth_ + 1 : 0)) return false;
    if (!check(n->children_, nullptr, n)) return false;
    if (!check(n->left_, n, owner) || !check(n->right_, n, owner)) return false;
    const int count = 1 + (n->left_ ? n->left_->count_ : 0) + (n->right_ ? n->right_->count_ : 0);
    const int rows = n->Span() + (n->left_ ? n->left_->rows_ : 0) + (n->right_ ? n->right_->rows_ : 0);
    return n->count_ == count && n->rows_ == rows;
  };
  return check(top_, nullptr, nullptr) && seen == items_;
}

}  // namespace toolkit
