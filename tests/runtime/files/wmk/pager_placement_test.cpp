// Page placement in the size blocks: the growth plan on its own, freed slots taken by new
// pages, and bulk inserts that move few pages and leave a file that reads back whole.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "runtime/files/wmk/block_layout.h"
#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_kinds.h"
#include "runtime/files/wmk/record_tree.h"
#include "runtime/platform/file.h"
#include "tests/support/temp_folder.h"

namespace mivo::wmk {
namespace {

using mivo::testing::TempFolder;

FileHeader WithBlocks(std::initializer_list<std::array<uint32_t, 3>> blocks) {
  FileHeader h;
  for (const auto& [n, start, end] : blocks) {
    h.blockStart[n] = start;
    h.blockEnd[n] = end;
  }
  // Empty blocks sit at the end of the block below.
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    if (h.blockStart[n] == h.blockEnd[n]) h.blockStart[n] = h.blockEnd[n] = n > 1 ? h.blockEnd[n - 1] : 0;
  }
  return h;
}

TEST(BlockLayoutTest, GrowthPlans) {
  struct Case {
    const char* what;
    FileHeader header;
    uint32_t block, units;  // the block that grows, by how many units
    BlockMove grown;        // its plan
    BlockMove above;        // the plan of the block above it
    uint32_t aboveBlock;
  };
  const Case cases[] = {
      {"free space below the block is used first",
       WithBlocks({{{2, 0, 4}}, {{3, 10, 16}}}), 3, 3, {7, 16, 0, 0, 3}, {16, 16, 0, 0, 0}, 4},
      {"the rest goes to the block's end, within the free space above",
       WithBlocks({{{2, 0, 4}}, {{3, 6, 12}}, {{5, 30, 40}}}), 3, 9, {6, 21, 0, 0, 0}, {30, 40, 0, 0, 0}, 5},
      {"a large block above moves only its lowest pages, leaving room to spare",
       WithBlocks({{{3, 0, 30}}, {{4, 30, 430}}}), 3, 3, {0, 33, 0, 0, 0}, {50, 450, 20, 5, 0}, 4},
      {"a small block above is moved whole when that moves fewer pages",
       WithBlocks({{{3, 0, 300}}, {{4, 300, 308}}}), 3, 60, {0, 360, 0, 0, 0}, {364, 372, 64, 2, 0}, 4},
      {"an empty block grows at the end of the block below",
       WithBlocks({{{3, 0, 30}}}), 7, 14, {30, 44, 0, 0, 0}, {44, 44, 0, 0, 0}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<uint32_t, kBlockCount> extra{};
    extra[c.block] = c.units;
    BlockPlan plan = PlanBlockGrowth(c.header, extra);
    const BlockMove& g = plan.blocks[c.block];
    EXPECT_EQ(g.start, c.grown.start);
    EXPECT_EQ(g.end, c.grown.end);
    EXPECT_EQ(g.shift, c.grown.shift);
    EXPECT_EQ(g.moved, c.grown.moved);
    EXPECT_EQ(g.front, c.grown.front);
    const BlockMove& a = plan.blocks[c.aboveBlock];
    EXPECT_EQ(a.start, c.above.start);
    EXPECT_EQ(a.end, c.above.end);
    EXPECT_EQ(a.shift, c.above.shift);
    EXPECT_EQ(a.moved, c.above.moved);
    // Whatever happened, the blocks stay in order and hold whole pages.
    uint64_t lowerEnd = 0;
    for (uint32_t n = 1; n < kBlockCount; ++n) {
      EXPECT_GE(plan.blocks[n].start, lowerEnd) << "block " << n;
      EXPECT_EQ((plan.blocks[n].end - plan.blocks[n].start) % n, 0u) << "block " << n;
      lowerEnd = plan.blocks[n].end;
    }
    EXPECT_EQ(plan.pagesEnd, lowerEnd);
  }
}

struct Store {
  std::unique_ptr<platform::File> file;
  std::unique_ptr<Pager> pager;
  std::unique_ptr<RecordTree> tree;
};

Store OpenStore(const std::string& path) {
  Store s;
  EXPECT_EQ(platform::DiskFileSystem().Open(path, platform::OpenMode::ReadWrite,
                                            platform::CreateMode::OpenAlways, &s.file),
            0);
  s.pager = std::make_unique<Pager>(s.file.get(), nullptr);
  EXPECT_TRUE(s.pager->Load().ok());
  s.tree = std::make_unique<RecordTree>(s.pager.get());
  return s;
}

void ExpectBlocksInOrder(const FileHeader& h) {
  uint32_t lowerEnd = 0;
  for (uint32_t n = 1; n < kBlockCount; ++n) {
    ASSERT_GE(h.blockStart[n], lowerEnd) << "block " << n;
    ASSERT_EQ((h.blockEnd[n] - h.blockStart[n]) % n, 0u) << "block " << n;
    lowerEnd = h.blockEnd[n];
  }
}

// A record like a table's: a data record under an ascending number, and three key entries
// whose values are scattered, so pages of many sizes fill, split and grow all over the tree.
void InsertRow(RecordTree& tree, uint32_t number, std::mt19937& rng) {
  std::string data(120, ' ');
  for (size_t i = 0; i < data.size(); i += 1 + rng() % 9) data[i] = char('a' + rng() % 26);
  ASSERT_TRUE(tree.Insert(std::string("\1\xF3", 2) + BigEndian32(number), data).ok());
  for (char key = 1; key <= 3; ++key) {
    std::string value(6 + key * 7, ' ');
    for (size_t i = 0; i < value.size(); i += 1 + rng() % (key + 1)) value[i] = char('A' + rng() % (8 * key));
    ASSERT_TRUE(tree.Insert(std::string("\1", 1) + key + value + BigEndian32(number), BigEndian32(number)).ok());
  }
}

TEST(PagePlacementTest, BulkInsertsMoveFewPagesAndReadBack) {
  struct Case {
    const char* what;
    uint32_t records;
    uint32_t perCommit;
    size_t changedLeafBudget = size_t(512) << 20;
  };
  const Case cases[] = {
      {"one large commit", 6000, 6000},
      {"one large commit whose changed leaves are mostly kept compacted", 6000, 6000, 16 << 10},
      {"commits of a few hundred records", 6000, 400},
      {"a commit per record", 1500, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    std::string path = dir.File("bulk.wmk");
    std::mt19937 rng(7);
    {
      Store s = OpenStore(path);
      s.pager->SetChangedLeafBudget(c.changedLeafBudget);
      for (uint32_t i = 1; i <= c.records; ++i) {
        InsertRow(*s.tree, i, rng);
        if (i % c.perCommit == 0) {
          ASSERT_TRUE(s.pager->CommitInPlace().ok());
        }
      }
      // Records of pages left compacted long ago read back before the commit.
      for (uint32_t i : {1u, c.records / 3, c.records}) {
        TreeCursor cursor;
        ASSERT_TRUE(s.tree->Get(std::string("\1\xF3", 2) + BigEndian32(i), &cursor).ok()) << i;
      }
      ASSERT_TRUE(s.pager->CommitInPlace().ok());
      if (c.changedLeafBudget < (1u << 20)) {
        EXPECT_GT(s.pager->PagesCompacted(), 50u);
      }
      // Every record adds four records to the tree; a page move per record at most.
      EXPECT_LE(s.pager->PagesMoved(), c.records) << "pages written " << s.pager->PagesWritten();
      ExpectBlocksInOrder(s.pager->Header());
    }
    Store again = OpenStore(path);
    size_t count = 0;
    ASSERT_TRUE(again.tree->Verify(&count).ok());
    EXPECT_EQ(count, size_t(c.records) * 4);
    TreeCursor cursor;
    ASSERT_TRUE(again.tree->Get(std::string("\1\xF3", 2) + BigEndian32(c.records / 2), &cursor).ok());
  }
}

// Freed slots go to new pages of their size in the same commit, instead of the block's last
// pages moving into them and the new pages going to the block's end.
TEST(PagePlacementTest, FreedSlotsAreReusedWithoutMoves) {
  TempFolder dir;
  Store s = OpenStore(dir.File("reuse.wmk"));
  std::mt19937 rng(3);
  auto bigRecord = [&rng] {
    std::string data(14000, 0);
    for (char& ch : data) ch = char(rng());  // incompressible: a page of its own, 55 units
    return data;
  };
  auto key = [](uint32_t i) { return "r" + BigEndian32(i); };
  for (uint32_t i = 0; i < 40; ++i) ASSERT_TRUE(s.tree->Insert(key(i), bigRecord()).ok());
  ASSERT_TRUE(s.pager->CommitInPlace().ok());
  uint32_t pagesEnd = s.pager->Header().PagesEnd();
  uint64_t movedBefore = s.pager->PagesMoved();
  for (uint32_t i = 10; i < 20; ++i) ASSERT_TRUE(s.tree->Erase(key(i)).ok());
  for (uint32_t i = 40; i < 50; ++i) ASSERT_TRUE(s.tree->Insert(key(i), bigRecord()).ok());
  ASSERT_TRUE(s.pager->CommitInPlace().ok());
  EXPECT_EQ(s.pager->PagesMoved() - movedBefore, 0u);
  EXPECT_EQ(s.pager->Header().PagesEnd(), pagesEnd);
  size_t count = 0;
  ASSERT_TRUE(s.tree->Verify(&count).ok());
  EXPECT_EQ(count, 40u);
}

}  // namespace
}  // namespace mivo::wmk
