#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/abi/libc/std_support.h"
#include "runtime/core/memory/guest_memory.h"
#include "runtime/core/runtime/emulator.h"

namespace {

using armv7re::CpuState;
using armv7re::Lo;
using armv7re::Pack;

constexpr uint32_t kRed = 0;
constexpr uint32_t kBlack = 1;

// A guest set of u32 keys: a header as the guest's map object holds it, and nodes of
// {colour, parent, left, right, key} in the guest heap. Lookups and the choice of the insert
// position are done here as the guest's inline code would; the two routines do the rest.
class GuestTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    emu2::SetBootedEmulator(emulator_);  // the string routines are imports
    mem_ = emulator_->mem();
    cpu_.mem = mem_;
    Reset();
  }
  void TearDown() override {
    FreeAll();
    emu2::SetBootedEmulator(nullptr);
  }

  void FreeAll() {
    for (uint32_t node : nodes_) emulator_->heap().Free(node);
    nodes_.clear();
    emulator_->heap().Free(header_);
    header_ = 0;
  }
  // Starts over with an empty tree (a table case each).
  void Reset() {
    FreeAll();
    header_ = emulator_->heap().Allocate(16);
    ASSERT_NE(header_, 0u);
    // An empty tree: red header, no root, the header its own leftmost and rightmost.
    Set(header_, 0, kRed);
    Set(header_, 1, 0);
    Set(header_, 2, header_);
    Set(header_, 3, header_);
  }

  uint32_t Word(uint32_t node, int i) const { return emu2::LoadU32(mem_, node + 4 * i); }
  void Set(uint32_t node, int i, uint32_t v) { emu2::StoreU32(mem_, node + 4 * i, v); }
  uint32_t Colour(uint32_t n) const { return Word(n, 0) & 0xFF; }
  uint32_t Parent(uint32_t n) const { return Word(n, 1); }
  uint32_t Left(uint32_t n) const { return Word(n, 2); }
  uint32_t Right(uint32_t n) const { return Word(n, 3); }
  uint32_t Key(uint32_t n) const { return Word(n, 4); }
  uint32_t Root() const { return Parent(header_); }

  uint32_t NewNode(uint32_t key) {
    const uint32_t node = emulator_->heap().Allocate(20);
    EXPECT_NE(node, 0u);
    Set(node, 0, 0xEEEEEEEE);  // garbage the routine must overwrite
    Set(node, 1, 0xEEEEEEEE);
    Set(node, 2, 0xEEEEEEEE);
    Set(node, 3, 0xEEEEEEEE);
    Set(node, 4, key);
    nodes_.insert(node);
    return node;
  }

  uint32_t InsertAt(bool insert_left, uint32_t key, uint32_t parent) {
    const uint32_t node = NewNode(key);
    EXPECT_EQ(
        Lo(emu2::RbTreeInsertAndRebalance(Pack(insert_left, node), Pack(parent, header_), &cpu_)),
        0u);
    return node;
  }

  // A unique insert: walk down from the root to the null child where the key belongs.
  uint32_t Insert(uint32_t key) {
    uint32_t parent = header_;
    for (uint32_t x = Root(); x != 0; x = key < Key(x) ? Left(x) : Right(x)) parent = x;
    return InsertAt(parent == header_ || key < Key(parent), key, parent);
  }

  uint32_t Find(uint32_t key) const {
    uint32_t x = Root();
    while (x != 0 && Key(x) != key) x = key < Key(x) ? Left(x) : Right(x);
    return x;
  }

  void Erase(uint32_t key) {
    const uint32_t node = Find(key);
    ASSERT_NE(node, 0u) << key;
    const uint64_t r = emu2::RbTreeRebalanceForErase(Pack(node, header_), 0, &cpu_);
    EXPECT_EQ(Lo(r), node) << "the routine hands back the node to free";
    emulator_->heap().Free(node);
    nodes_.erase(node);
  }

  // "key colour (left, right)", leaves without the brackets, null children as ".".
  std::string Shape(uint32_t n) const {
    if (n == 0) return ".";
    std::string s = std::to_string(Key(n)) + (Colour(n) == kBlack ? "B" : "R");
    if (Left(n) != 0 || Right(n) != 0) s += "(" + Shape(Left(n)) + "," + Shape(Right(n)) + ")";
    return s;
  }
  std::string Shape() const { return Shape(Root()); }

  // Checks the red-black rules, the links and the header against the keys the tree should
  // hold, in order. Returns the black height of the subtree.
  int CheckSubtree(uint32_t n, uint32_t parent, std::vector<uint32_t>& keys) const {
    if (n == 0) return 1;
    EXPECT_EQ(Parent(n), parent) << "node " << Key(n);
    EXPECT_TRUE(Colour(n) == kRed || Colour(n) == kBlack);
    EXPECT_EQ(Word(n, 0) >> 8, 0u) << "the colour word holds 0 or 1";
    if (Colour(n) == kRed) {
      EXPECT_FALSE(Left(n) != 0 && Colour(Left(n)) == kRed) << "red under red at " << Key(n);
      EXPECT_FALSE(Right(n) != 0 && Colour(Right(n)) == kRed) << "red under red at " << Key(n);
    }
    const int left = CheckSubtree(Left(n), n, keys);
    keys.push_back(Key(n));
    const int right = CheckSubtree(Right(n), n, keys);
    EXPECT_EQ(left, right) << "black heights differ at " << Key(n);
    return left + (Colour(n) == kBlack ? 1 : 0);
  }

  void CheckTree(const std::set<uint32_t>& model) const {
    EXPECT_EQ(Colour(header_), kRed) << "the header keeps its colour";
    std::vector<uint32_t> keys;
    if (Root() != 0) {
      EXPECT_EQ(Colour(Root()), kBlack);
      CheckSubtree(Root(), header_, keys);
    }
    EXPECT_EQ(keys, std::vector<uint32_t>(model.begin(), model.end()));
    if (model.empty()) {
      EXPECT_EQ(Root(), 0u);
      EXPECT_EQ(Left(header_), header_);
      EXPECT_EQ(Right(header_), header_);
    } else {
      EXPECT_EQ(Key(Left(header_)), *model.begin()) << "leftmost";
      EXPECT_EQ(Key(Right(header_)), *model.rbegin()) << "rightmost";
    }
  }

  emu2::Emulator own_{emu2::EmulatorConfig{}};
  emu2::Emulator* emulator_ = &own_;
  uint8_t* mem_ = nullptr;
  CpuState cpu_{};
  uint32_t header_ = 0;
  std::set<uint32_t> nodes_;
};

TEST_F(GuestTreeTest, ThreeRightChildrenInARowRotateToABlackRootWithTwoRedChildren) {
  const uint32_t n1 = InsertAt(true, 1, header_);  // into the empty tree
  const uint32_t n2 = InsertAt(false, 2, n1);
  const uint32_t n3 = InsertAt(false, 3, n2);
  // Every word of the header and the nodes: {colour, parent, left, right}.
  const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> expected = {
      {header_, {kRed, n2, n1, n3}},
      {n2, {kBlack, header_, n1, n3}},
      {n1, {kRed, n2, 0, 0}},
      {n3, {kRed, n2, 0, 0}},
  };
  for (const auto& [node, words] : expected)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Word(node, i), words[i]) << "node " << node << " word " << i;
}

TEST_F(GuestTreeTest, InsertionsGiveTheBalancedShapes) {
  struct Case {
    std::vector<uint32_t> keys;
    const char* shape;
  };
  const Case cases[] = {
      {{1}, "1B"},
      {{1, 2, 3}, "2B(1R,3R)"},
      {{3, 2, 1}, "2B(1R,3R)"},
      {{1, 3, 2}, "2B(1R,3R)"},  // inner grandchild: two rotations
      {{3, 1, 2}, "2B(1R,3R)"},
      {{2, 1, 3, 4}, "2B(1B,3B(.,4R))"},  // red uncle: recolour only
      {{1, 2, 3, 4, 5, 6, 7}, "2B(1B,4R(3B,6B(5R,7R)))"},
  };
  for (const Case& c : cases) {
    Reset();
    std::set<uint32_t> model;
    for (uint32_t k : c.keys) {
      Insert(k);
      model.insert(k);
    }
    EXPECT_EQ(Shape(), c.shape);
    CheckTree(model);
  }
}

TEST_F(GuestTreeTest, ErasuresRelinkRecolourAndRepairTheHeader) {
  struct Case {
    std::vector<uint32_t> keys;
    uint32_t erase;
    const char* shape;
  };
  const Case cases[] = {
      {{1, 2, 3}, 2, "3B(1R,.)"},  // the root of a three-node tree: its successor takes over
      {{1, 2, 3}, 1, "2B(.,3R)"},  // the leftmost node: the new leftmost is its parent
      {{1, 2, 3}, 3, "2B(1R,.)"},
      {{2, 1, 3, 4}, 1, "3B(2B,4B)"},  // a black leaf: rotation at the red nephew
      {{1, 2, 3, 4, 5, 6, 7}, 4, "2B(1B,5R(3B,6B(.,7R)))"},  // successor deeper than a child
      {{1, 2, 3, 4, 5, 6, 7}, 1, "4B(2B(.,3R),6B(5R,7R))"},
      {{1}, 1, "."},
  };
  for (const Case& c : cases) {
    Reset();
    std::set<uint32_t> model(c.keys.begin(), c.keys.end());
    for (uint32_t k : c.keys) Insert(k);
    Erase(c.erase);
    model.erase(c.erase);
    EXPECT_EQ(Shape(), c.shape) << "erasing " << c.erase;
    CheckTree(model);
  }
}

TEST_F(GuestTreeTest, RandomInsertsAndErasesKeepEveryRuleAndMatchASetModel) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Reset();
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> key(0, 255);
    std::set<uint32_t> model;
    for (int op = 0; op < 3000; ++op) {
      const uint32_t k = key(rng);
      if (model.count(k)) {
        Erase(k);
        model.erase(k);
      } else {
        Insert(k);
        model.insert(k);
      }
      CheckTree(model);
      if (HasFailure()) FAIL() << "seed " << seed << " op " << op << " key " << k;
    }
    // Drain to empty.
    while (!model.empty()) {
      const uint32_t k = *std::next(model.begin(), key(rng) % model.size());
      Erase(k);
      model.erase(k);
      CheckTree(model);
    }
  }
}

}  // namespace
