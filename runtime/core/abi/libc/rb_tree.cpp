// The guest standard library's red-black tree routines: linking a new node in and unlinking
// one, with the recolouring and rotations that keep the tree balanced, on the guest's node and
// header layout (std_support.h).
//
// Rules kept: every node is red or black; the root is black; a red node has no red child;
// every path from a node down to a null child passes the same number of black nodes. A null
// child counts as black. Mirror-image cases are written once, with a side index: side 0 is
// left, side 1 right.
#include "runtime/core/abi/libc/std_support.h"
#include "runtime/core/memory/guest_memory.h"

namespace emu2 {

namespace {

constexpr uint32_t kRed = 0;
constexpr uint32_t kBlack = 1;

// Field offsets of a node; the header uses the same words for root, leftmost and rightmost.
constexpr uint32_t kColour = 0;
constexpr uint32_t kParent = 4;
constexpr uint32_t kChild = 8;  // + 4 * side: left at 8, right at 12

class GuestTree {
 public:
  GuestTree(uint8_t* mem, uint32_t header) : mem_(mem), header_(header) {}

  uint32_t parent(uint32_t n) const { return Load(n + kParent); }
  uint32_t child(uint32_t n, int side) const { return Load(n + kChild + 4 * side); }
  uint32_t left(uint32_t n) const { return child(n, 0); }
  uint32_t right(uint32_t n) const { return child(n, 1); }
  void set_parent(uint32_t n, uint32_t p) { Store(n + kParent, p); }
  void set_child(uint32_t n, int side, uint32_t c) { Store(n + kChild + 4 * side, c); }

  uint32_t colour(uint32_t n) const { return Load(n + kColour) & 0xFF; }
  void set_colour(uint32_t n, uint32_t c) { Store(n + kColour, c); }
  bool red(uint32_t n) const { return n != 0 && colour(n) == kRed; }

  uint32_t header() const { return header_; }
  uint32_t root() const { return parent(header_); }
  void set_root(uint32_t n) { set_parent(header_, n); }
  uint32_t leftmost() const { return left(header_); }
  uint32_t rightmost() const { return right(header_); }
  void set_leftmost(uint32_t n) { set_child(header_, 0, n); }
  void set_rightmost(uint32_t n) { set_child(header_, 1, n); }

  // Which side of its parent n hangs on.
  int SideOf(uint32_t n, uint32_t p) const { return n == left(p) ? 0 : 1; }

  // Makes `to` take the place of `from` under `from`'s parent (or as the root).
  void Replace(uint32_t from, uint32_t to) {
    const uint32_t p = parent(from);
    if (from == root())
      set_root(to);
    else
      set_child(p, SideOf(from, p), to);
  }

  // Rotates the subtree at x towards `side`: x's child on the other side rises into x's place
  // and x becomes that child's `side` child. Rotate(x, 0) is a left rotation.
  void Rotate(uint32_t x, int side) {
    const int other = 1 - side;
    const uint32_t y = child(x, other);
    const uint32_t inner = child(y, side);
    set_child(x, other, inner);
    if (inner != 0) set_parent(inner, x);
    set_parent(y, parent(x));
    Replace(x, y);
    set_child(y, side, x);
    set_parent(x, y);
  }

  uint32_t Extreme(uint32_t n, int side) const {
    while (child(n, side) != 0) n = child(n, side);
    return n;
  }

  void Insert(bool insert_left, uint32_t x, uint32_t p);
  uint32_t Erase(uint32_t z);

 private:
  uint32_t Load(uint32_t address) const { return LoadU32(mem_, address); }
  void Store(uint32_t address, uint32_t v) { StoreU32(mem_, address, v); }

  uint8_t* mem_;
  uint32_t header_;
};

void GuestTree::Insert(bool insert_left, uint32_t x, uint32_t p) {
  set_parent(x, p);
  set_child(x, 0, 0);
  set_child(x, 1, 0);
  set_colour(x, kRed);

  if (insert_left) {
    set_child(p, 0, x);  // for p == header this also makes x the leftmost
    if (p == header_) {
      set_root(x);
      set_rightmost(x);
    } else if (p == leftmost()) {
      set_leftmost(x);
    }
  } else {
    set_child(p, 1, x);
    if (p == rightmost()) set_rightmost(x);
  }

  // A red x under a red parent breaks the rules; move the problem up or rotate it away.
  while (x != root() && red(parent(x))) {
    uint32_t xp = parent(x);
    const uint32_t g = parent(xp);  // exists and is black: a red node is never the root
    const int side = SideOf(xp, g);
    const uint32_t uncle = child(g, 1 - side);
    if (red(uncle)) {
      // Push the grandparent's blackness down to both its children and go on from it.
      set_colour(xp, kBlack);
      set_colour(uncle, kBlack);
      set_colour(g, kRed);
      x = g;
      continue;
    }
    if (x == child(xp, 1 - side)) {
      // x is an inner grandchild: turn it into an outer one first.
      x = xp;
      Rotate(x, side);
      xp = parent(x);
    }
    set_colour(xp, kBlack);
    set_colour(g, kRed);
    Rotate(g, 1 - side);
  }
  set_colour(root(), kBlack);
}

uint32_t GuestTree::Erase(uint32_t z) {
  // y: the node that leaves its position (z itself, or z's successor when z has two children);
  // x: the child that moves up into y's position (may be null); xp: x's new parent.
  uint32_t y = z;
  uint32_t x;
  uint32_t xp;
  if (left(z) == 0) {
    x = right(z);
  } else if (right(z) == 0) {
    x = left(z);
  } else {
    y = Extreme(right(z), 0);
    x = right(y);
  }

  uint32_t removed_colour;
  if (y != z) {
    // The successor y takes z's place, z's colour and both of z's subtrees.
    set_parent(left(z), y);
    set_child(y, 0, left(z));
    if (y != right(z)) {
      xp = parent(y);
      if (x != 0) set_parent(x, xp);
      set_child(xp, 0, x);  // y was the leftmost node of z's right subtree
      set_child(y, 1, right(z));
      set_parent(right(z), y);
    } else {
      xp = y;
    }
    Replace(z, y);
    set_parent(y, parent(z));
    removed_colour = colour(y);
    set_colour(y, colour(z));
    // z had two children, so it was neither the leftmost nor the rightmost node.
  } else {
    xp = parent(z);
    if (x != 0) set_parent(x, xp);
    Replace(z, x);
    if (leftmost() == z) set_leftmost(right(z) == 0 ? xp : Extreme(x, 0));
    if (rightmost() == z) set_rightmost(left(z) == 0 ? xp : Extreme(x, 1));
    removed_colour = colour(z);
  }

  if (removed_colour != kRed) {
    // A black node left the path through x: x carries an extra black until it can be
    // dropped on a red node, pushed into the root, or settled by rotations at a red sibling.
    while (x != root() && !red(x)) {
      const int side = x == left(xp) ? 0 : 1;
      const int other = 1 - side;
      uint32_t w = child(xp, other);  // x's sibling; not null, its side is one black deeper
      if (red(w)) {
        set_colour(w, kBlack);
        set_colour(xp, kRed);
        Rotate(xp, side);
        w = child(xp, other);
      }
      if (!red(left(w)) && !red(right(w))) {
        set_colour(w, kRed);
        x = xp;
        xp = parent(xp);
        continue;
      }
      if (!red(child(w, other))) {
        set_colour(child(w, side), kBlack);
        set_colour(w, kRed);
        Rotate(w, other);
        w = child(xp, other);
      }
      set_colour(w, colour(xp));
      set_colour(xp, kBlack);
      if (child(w, other) != 0) set_colour(child(w, other), kBlack);
      Rotate(xp, side);
      break;
    }
    if (x != 0) set_colour(x, kBlack);
  }
  return z;
}

}  // namespace

namespace libc {

void TreeInsertAndRebalance(ImportCall& call, bool insert_left, GuestTreeNodePtr node,
                            GuestTreeNodePtr parent, GuestTreeNodePtr header) {
  GuestTree tree(call.mem(), header.address());
  tree.Insert(insert_left, node.address(), parent.address());
}

GuestTreeNodePtr TreeRebalanceForErase(ImportCall& call, GuestTreeNodePtr node,
                                       GuestTreeNodePtr header) {
  GuestTree tree(call.mem(), header.address());
  return GuestTreeNodePtr(tree.Erase(node.address()));
}

}  // namespace libc

}  // namespace emu2
