// The item store of lists and trees against a plain model: random inserts,
// removals and expand/collapse, with every row and every item's row checked
// after each step.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "toolkit/controls/row_tree.h"

namespace toolkit {
namespace {

// The model: a tree of vectors, its rows computed by a full walk.
struct Node {
  // The tree item this node stands for; the root model node keeps nullptr and stands for the
  // tree's top level, which the tree calls a null parent.
  RowItem* item = nullptr;
  bool expanded = false;
  std::vector<std::unique_ptr<Node>> children;
};

// Appends shown rows in preorder: each child of n, then its own children only while that child is
// expanded. The root itself adds no row.
void Walk(const Node& n, std::vector<RowItem*>& rows) {
  for (const auto& c : n.children) {
    rows.push_back(c->item);
    if (c->expanded) Walk(*c, rows);
  }
}

// Appends every node below n in preorder, whether shown or not, so the result's size is the number
// of items the tree should hold.
void Collect(Node& n, std::vector<Node*>& all) {
  for (auto& c : n.children) {
    all.push_back(c.get());
    Collect(*c, all);
  }
}

// Depth-first search for the node that holds child among its children; the root model is returned
// for a top-level node and nullptr when child is not below n.
Node* FindParent(Node& n, const Node* child) {
  for (auto& c : n.children) {
    if (c.get() == child) return &n;
    if (Node* p = FindParent(*c, child)) return p;
  }
  return nullptr;
}

// Checks row count, the item at each row, each item's row and its next and previous shown
// neighbours (nullptr past either end), then the total item count and row -1 for every hidden
// item. ASSERTs stop at the first bad row.
void ExpectSame(const RowTree& tree, Node& model) {
  ASSERT_TRUE(tree.CheckInvariants());
  std::vector<RowItem*> rows;
  Walk(model, rows);
  ASSERT_EQ(tree.RowCount(), static_cast<int>(rows.size()));
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    ASSERT_EQ(tree.ItemAtRow(i), rows[i]) << "row " << i;
    ASSERT_EQ(tree.RowOf(rows[i]), i);
    ASSERT_EQ(tree.NextShown(rows[i]), i + 1 < static_cast<int>(rows.size()) ? rows[i + 1] : nullptr);
    ASSERT_EQ(tree.PrevShown(rows[i]), i > 0 ? rows[i - 1] : nullptr);
  }
  // Rows outside [0, count) on both sides must give nullptr rather than a clamped item.
  EXPECT_EQ(tree.ItemAtRow(-1), nullptr);
  EXPECT_EQ(tree.ItemAtRow(static_cast<int>(rows.size())), nullptr);
  std::vector<Node*> all;
  Collect(model, all);
  EXPECT_EQ(tree.ItemCount(), all.size());
  for (Node* n : all) {
    // An item missing from the rows sits under a collapsed ancestor.
    if (std::find(rows.begin(), rows.end(), n->item) == rows.end()) {
      EXPECT_EQ(tree.RowOf(n->item), -1);
    }
  }
}

TEST(RowTreeTest, RandomEditsMatchThePlainModel) {
  RowTree tree;
  Node model;
  // A fixed seed makes every run produce the same edits, so a failure repeats.
  std::mt19937 random(7);
  int removed = 0;
  for (int step = 0; step < 600; ++step) {
    std::vector<Node*> all;
    Collect(model, all);
    // op 0 to 4 inserts, 5 and 6 remove, 7 to 9 toggle expansion; an empty model always inserts.
    const int op = static_cast<int>(random() % 10);
    if (all.empty() || op < 5) {
      // Insert under a random parent (or the top) at a random position.
      Node* parent = all.empty() || random() % 3 == 0 ? &model : all[random() % all.size()];
      // at ranges over 0..size, so both ends are reachable; at 0 inserts first, with after
      // nullptr.
      const std::size_t at = random() % (parent->children.size() + 1);
      RowItem* after = at == 0 ? nullptr : parent->children[at - 1]->item;
      auto node = std::make_unique<Node>();
      node->item = tree.InsertAfter(parent == &model ? nullptr : parent->item, after);
      parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
    } else if (op < 7) {
      Node* victim = all[random() % all.size()];
      Node* parent = FindParent(model, victim);
      int freed = 0;
      // The free callback must run once for the victim and once for each node below it.
      tree.Remove(victim->item, [&](RowItem*) { ++freed; });
      std::vector<Node*> inside;
      Collect(*victim, inside);
      EXPECT_EQ(freed, static_cast<int>(inside.size()) + 1);
      removed += freed;
      auto& siblings = parent->children;
      // Erasing the unique_ptr destroys the whole model subtree, so victim dangles after this
      // line.
      siblings.erase(std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == victim; }));
    } else {
      Node* n = all[random() % all.size()];
      // Toggling a hidden node only changes its remembered state; its rows appear once every
      // ancestor is expanded.
      n->expanded = !n->expanded;
      tree.SetExpanded(n->item, n->expanded);
    }
    ExpectSame(tree, model);
    // A fatal ASSERT inside ExpectSame returns only from that helper, so the loop must stop here
    // too.
    if (HasFatalFailure()) return;
  }
  // Makes sure the seed really exercised removal.
  EXPECT_GT(removed, 0);
}

TEST(RowTreeTest, SiblingOrderAndIndexes) {
  RowTree tree;
  // Top-level order after these three inserts: a (inserted first, after nullptr), b, then c after
  // b.
  RowItem* b = tree.InsertLast(nullptr);
  RowItem* a = tree.InsertAfter(nullptr, nullptr);
  RowItem* c = tree.InsertAfter(nullptr, b);
  RowItem* child = tree.InsertLast(a);
  EXPECT_EQ(tree.FirstChild(nullptr), a);
  EXPECT_EQ(tree.NextSibling(a), b);
  EXPECT_EQ(tree.NextSibling(c), nullptr);
  EXPECT_EQ(tree.PrevSibling(a), nullptr);
  EXPECT_EQ(tree.IndexOf(c), 2);
  // Depth counts levels below the top, so a child of a top-level item is 1.
  EXPECT_EQ(child->Depth(), 1);
  EXPECT_EQ(a->ChildCount(), 1);
  // A collapsed parent hides its child; expanding shows it right below.
  EXPECT_EQ(tree.RowOf(child), -1);
  // With a expanded the rows are a, child, b, c, so child takes row 1 and b moves to 2.
  tree.SetExpanded(a, true);
  EXPECT_EQ(tree.RowOf(child), 1);
  EXPECT_EQ(tree.RowOf(b), 2);
  tree.Clear();
  EXPECT_EQ(tree.RowCount(), 0);
  EXPECT_EQ(tree.ItemCount(), 0u);
}

}  // namespace
}  // namespace toolkit
