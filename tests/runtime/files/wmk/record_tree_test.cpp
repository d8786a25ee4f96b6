// The pager and the record tree over real files: order and structure after many random
// changes and a reopen, page placement in the size blocks, and damaged pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "runtime/files/wmk/byte_order.h"
#include "runtime/files/wmk/pager.h"
#include "runtime/files/wmk/record_tree.h"
#include "runtime/platform/file.h"
#include "tests/support/temp_folder.h"

namespace mivo::wmk {
namespace {

using mivo::testing::TempFolder;

// Members are destroyed in reverse order of declaration, so the tree goes first, then the pager,
// then the file. The tree holds the raw pager pointer and the pager holds the raw file pointer, so
// this order must stay.
struct OpenStore {
  std::unique_ptr<platform::File> file;
  std::unique_ptr<Pager> pager;
  std::unique_ptr<RecordTree> tree;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void. When opening or loading fails, the test goes on with whatever state resulted. OpenAlways
// creates the file when it is missing, which lets the same helper both start and reopen a store.
OpenStore Open(const std::string& path, const Cipher* cipher = nullptr) {
  OpenStore s;
  EXPECT_EQ(platform::DiskFileSystem().Open(path, platform::OpenMode::ReadWrite,
                                            platform::CreateMode::OpenAlways, &s.file),
            0);
  s.pager = std::make_unique<Pager>(s.file.get(), cipher);
  EXPECT_TRUE(s.pager->Load().ok());
  s.tree = std::make_unique<RecordTree>(s.pager.get());
  return s;
}

// Keys are 4 to 43 characters long, drawn only from 'a' to 'f'. Because of this, a key such as
// "zzzz-missing" can never come up by chance.
std::string RandomKey(std::mt19937& rng) {
  std::string k(4 + rng() % 40, ' ');
  for (char& c : k) c = char('a' + rng() % 6);  // few letters: long shared prefixes
  return k;
}

// Checks the tree three ways: Verify must pass and count as many records as the model holds, a
// forward walk must match every key and its data in map order, and a backward walk must match the
// keys in reverse. Each walk must then end with NotFound. An ASSERT failure here returns only from
// this helper.
void ExpectSameContents(RecordTree& tree, const std::map<std::string, std::string>& model) {
  size_t count = 0;
  ASSERT_TRUE(tree.Verify(&count).ok());
  ASSERT_EQ(count, model.size());
  TreeCursor c;
  Status st = tree.First(&c);
  for (const auto& [k, v] : model) {
    ASSERT_TRUE(st.ok());
    ASSERT_EQ(c.Key(), k);
    ASSERT_EQ(c.Data(), v);
    st = tree.Next(&c);
  }
  EXPECT_EQ(st.kind, Status::Kind::NotFound);
  // And backwards.
  st = tree.Last(&c);
  for (auto it = model.rbegin(); it != model.rend(); ++it) {
    ASSERT_TRUE(st.ok());
    ASSERT_EQ(c.Key(), it->first);
    st = tree.Prev(&c);
  }
  EXPECT_EQ(st.kind, Status::Kind::NotFound);
}

TEST(RecordTreeTest, RandomChangesKeepOrderAndStructureAcrossReopen) {
  TempFolder dir;
  std::string path = dir.File("tree.wmk");
  std::map<std::string, std::string> model;
  std::mt19937 rng(12345);
  {
    OpenStore s = Open(path);
    // A small cache makes pages leave memory and come back from disk during the run. This
    // exercises write-back and reload, not just the in-memory tree.
    s.pager->SetCacheCapacity(64);  // force evictions and rereads
    for (int round = 0; round < 6; ++round) {
      for (int i = 0; i < 3000; ++i) {
        std::string key = RandomKey(rng);
        std::string data(rng() % 300, char('A' + rng() % 3));
        // Values 0 to 5 insert (60%), 6 and 7 erase (20%), 8 and 9 replace (20%). Erase and
        // replace fall through to nothing while the model is empty.
        int op = int(rng() % 10);
        if (op < 6) {
          Status st = s.tree->Insert(key, data);
          if (model.count(key)) {
            ASSERT_EQ(st.kind, Status::Kind::Duplicate);
          } else {
            ASSERT_TRUE(st.ok()) << int(st.check);
            model[key] = data;
          }
        } else if (op < 8 && !model.empty()) {
          // Picks the first existing key at or after the random one, wrapping to the smallest key.
          // Erase therefore always targets a key that is present.
          auto it = model.lower_bound(key);
          if (it == model.end()) it = model.begin();
          ASSERT_TRUE(s.tree->Erase(it->first).ok());
          model.erase(it);
          // Erasing a key that was never stored must report NotFound and leave the tree unchanged.
          EXPECT_EQ(s.tree->Erase(it == model.end() ? "zzzz-missing" : "zzzz-missing").kind,
                    Status::Kind::NotFound);
        } else if (!model.empty()) {
          auto it = model.lower_bound(key);
          if (it == model.end()) it = model.begin();
          ASSERT_TRUE(s.tree->Replace(it->first, data).ok());
          it->second = data;
        }
      }
      // One commit per round, six in all. Each round's 3000 changes span many pages before they
      // reach the file.
      ASSERT_TRUE(s.pager->CommitInPlace().ok());
    }
    ExpectSameContents(*s.tree, model);
  }
  OpenStore again = Open(path);
  // The counter was raised by the commits and read back from the header on disk.
  EXPECT_GT(again.pager->Header().changeCounter, 0u);
  ExpectSameContents(*again.tree, model);
  // Delete everything: the tree shrinks back to an empty root.
  for (const auto& [k, v] : model) ASSERT_TRUE(again.tree->Erase(k).ok());
  ASSERT_TRUE(again.pager->CommitInPlace().ok());
  ExpectSameContents(*again.tree, {});
}

TEST(RecordTreeTest, SeeksAndLimits) {
  TempFolder dir;
  OpenStore s = Open(dir.File("seek.wmk"));
  TreeCursor c;
  EXPECT_EQ(s.tree->First(&c).kind, Status::Kind::NotFound);
  // Stores the even numbers 00000 to 01998 as five-digit text, 1000 keys. An odd key therefore
  // always lies between two stored ones.
  for (int i = 0; i < 2000; i += 2) {
    char key[12];
    snprintf(key, sizeof key, "%05d", i);
    ASSERT_TRUE(s.tree->Insert(key, "d").ok());
  }
  struct Case {
    const char* key;
    RecordTree::Seek how;
    // Traced against the stored keys: "" Before finds nothing since no key is smaller. "9"
    // AtOrBefore gives the largest, "01998", because '9' sorts after '0'. "0" AtOrAfter gives
    // "00000", since a prefix sorts first.
    const char* expect;  // nullptr: none
  } cases[] = {
      {"00010", RecordTree::Seek::AtOrAfter, "00010"}, {"00011", RecordTree::Seek::AtOrAfter, "00012"},
      {"00010", RecordTree::Seek::After, "00012"},     {"00011", RecordTree::Seek::AtOrBefore, "00010"},
      {"00010", RecordTree::Seek::Before, "00008"},    {"", RecordTree::Seek::Before, nullptr},
      {"01998", RecordTree::Seek::After, nullptr},     {"9", RecordTree::Seek::AtOrBefore, "01998"},
      {"0", RecordTree::Seek::AtOrAfter, "00000"},
  };
  for (const Case& k : cases) {
    Status st = s.tree->Find(k.key, k.how, &c);
    if (!k.expect) {
      EXPECT_EQ(st.kind, Status::Kind::NotFound) << k.key;
    } else {
      ASSERT_TRUE(st.ok()) << k.key;
      EXPECT_EQ(c.Key(), k.expect) << k.key;
    }
  }
  // Get is an exact lookup, so an odd key between two stored ones is not found.
  EXPECT_EQ(s.tree->Get("00011", &c).kind, Status::Kind::NotFound);
  EXPECT_EQ(s.tree->Insert(std::string(kMaxKeySize + 1, 'k'), "").kind, Status::Kind::TooLarge);
  EXPECT_EQ(s.tree->Insert("big", std::string(kMaxStoredRecord, 'x')).kind, Status::Kind::TooLarge);
  // Records of the largest size get pages of their own.
  for (int i = 0; i < 5; ++i) {
    std::string data(kMaxStoredRecord - 2, 0);
    std::mt19937 rng(i);
    // Random bytes do not compress, so each record keeps nearly its full size.
    for (char& ch : data) ch = char(rng());  // incompressible
    ASSERT_TRUE(s.tree->Insert("L" + std::to_string(i), data).ok());
  }
  ASSERT_TRUE(s.pager->CommitInPlace().ok());
  size_t count;
  ASSERT_TRUE(s.tree->Verify(&count).ok());
  // 1000 short records plus the 5 large ones.
  EXPECT_EQ(count, 1005u);
  // The block at index 59 must hold at least one page after the commit.
  EXPECT_GT(s.pager->Header().blockEnd[59], s.pager->Header().blockStart[59]);
}

// A run of neighbouring keys erased and added again in another order, as a rebuild of a key
// does with its entries: the pages the run held go, an index page can lose its first child,
// and the refill below the separator that took its place splits that child. Every case must
// keep each page in order (and reopen) whether the run leads the tree or lies between others.
TEST(RecordTreeTest, RunErasedAndRefilledInAnotherOrderKeepsPagesInOrder) {
  struct Case {
    const char* name;
    const char* run;     // the group whose keys are erased and added again
    // With a stride that shares no factor with 2000, n * stride % 2000 visits each index once. For
    // 7919: n=1 gives 1919, n=2 gives 1838.
    int refillStride;    // the order of the refill: record i of the run at (i * stride) % size
  } cases[] = {
      {"leading run, scattered refill", "a", 7919},
      {"middle run, scattered refill", "k", 7919},
      {"middle run, descending refill", "k", -1},
      {"trailing run, scattered refill", "z", 4099},
  };
  constexpr int kPerGroup = 2000;
  // Every key of a group starts with "<group>:" and 33 more shared characters, about 42 characters
  // in all. The three groups sort as contiguous runs: "a" first, "k" in the middle, "z" last.
  auto key = [](const char* group, int i) {
    char text[48];  // long shared prefixes, as key entries of a text key have: long separators
    std::snprintf(text, sizeof text, "%s:Company name padded to its width %05d", group, i);
    return std::string(text);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir.File("refill.wmk");
    std::map<std::string, std::string> model;
    {
      OpenStore s = Open(path);
      for (const char* group : {"a", "k", "z"}) {
        for (int i = 0; i < kPerGroup; ++i) {
          const std::string data = std::string(150, char('A' + i % 26)) + std::to_string(i);
          ASSERT_TRUE(s.tree->Insert(key(group, i), data).ok());
          model[key(group, i)] = data;
        }
      }
      // Committing first puts the full tree on disk, so the erase and refill change pages that
      // already have places in the file.
      ASSERT_TRUE(s.pager->CommitInPlace().ok());
      for (int i = 0; i < kPerGroup; ++i) ASSERT_TRUE(s.tree->Erase(key(c.run, i)).ok());
      for (int n = 0; n < kPerGroup; ++n) {
        // A negative stride refills from 1999 down to 0. The product is computed in 64 bits before
        // the modulo.
        const int i = c.refillStride < 0 ? kPerGroup - 1 - n : int(int64_t(n) * c.refillStride % kPerGroup);
        // Reuses the data kept in the model, so after the refill the model again describes the
        // whole tree.
        ASSERT_TRUE(s.tree->Insert(key(c.run, i), model[key(c.run, i)]).ok()) << i;
      }
      ASSERT_TRUE(s.pager->CommitInPlace().ok());
    }
    OpenStore again = Open(path);
    ExpectSameContents(*again.tree, model);
  }
}

TEST(PagerTest, NewFileHeaderAndEncryptedRoundTrip) {
  TempFolder dir;
  std::string path = dir.File("new.wmk");
  Cipher cipher("owner");
  {
    OpenStore s = Open(path, &cipher);
    // A new file has no root and a change counter of 0. The first commit raises the counter to 1
    // and sets a root.
    EXPECT_TRUE(s.pager->IsNewFile());
    EXPECT_EQ(s.pager->Header().root, kNoRoot);
    EXPECT_EQ(s.pager->Header().changeCounter, 0u);
    ASSERT_TRUE(s.tree->Insert("k", "v").ok());
    ASSERT_TRUE(s.pager->CommitInPlace().ok());
    EXPECT_EQ(s.pager->Header().changeCounter, 1u);
    EXPECT_NE(s.pager->Header().root, kNoRoot);
  }
  // Plain bytes on disk are enciphered: no magic visible.
  std::unique_ptr<platform::File> raw;
  ASSERT_EQ(platform::DiskFileSystem().Open(path, platform::OpenMode::ReadOnly,
                                            platform::CreateMode::OpenExisting, &raw), 0);
  uint8_t head[512];
  size_t got;
  // Reads the first 512 bytes directly, bypassing the pager and its cipher.
  ASSERT_EQ(raw->ReadAt(0, head, 512, &got), 0);
  // The magic text would appear at offset 14 in a plain file. Here it must not be readable.
  EXPECT_NE(std::string(reinterpret_cast<char*>(head + 14), 4), "wMrK");
  Pager plain(raw.get(), nullptr);
  // Loading without the cipher cannot recognise the header and reports InvalidFile.
  EXPECT_EQ(plain.Load().kind, Status::Kind::InvalidFile);
  // Closes the raw handle before the store is opened again.
  raw.reset();
  OpenStore s = Open(path, &cipher);
  // 0x200 is 512, the header size that the raw read above covers.
  EXPECT_EQ(s.pager->Header().headerSize, 0x200);
  TreeCursor c;
  ASSERT_TRUE(s.tree->Get("k", &c).ok());
  EXPECT_EQ(c.Data(), "v");
}

TEST(PagerTest, ShortOrForeignFilesAreInvalid) {
  TempFolder dir;
  std::string path = dir.File("short.wmk");
  // One file shorter than the 512-byte header and one longer, both filled with 'j'. CreateAlways
  // empties the file on each pass, so the second size does not build on the first.
  for (size_t size : {size_t(100), size_t(600)}) {
    std::unique_ptr<platform::File> f;
    ASSERT_EQ(platform::DiskFileSystem().Open(path, platform::OpenMode::ReadWrite,
                                              platform::CreateMode::CreateAlways, &f), 0);
    std::string junk(size, 'j');
    ASSERT_EQ(f->WriteAt(0, junk.data(), junk.size()), 0);
    Pager p(f.get(), nullptr);
    EXPECT_EQ(p.Load().kind, Status::Kind::InvalidFile) << size;
  }
}

// Pages of several sizes interleaved: blocks shift, pages move, and every page stays where
// the blocks say and reachable through its parent.
TEST(PagerTest, BlocksShiftAsPagesGrowAndShrink) {
  TempFolder dir;
  std::string path = dir.File("blocks.wmk");
  std::map<std::string, std::string> model;
  std::mt19937 rng(99);
  OpenStore s = Open(path);
  // 40 rounds of 60 changes. Keys come from 400 names and data from 0 to 2999 random bytes. About
  // one change in four also erases a random record, so pages keep growing, shrinking and changing
  // size.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 60; ++i) {
      std::string key = "k" + std::to_string(rng() % 400);
      std::string data(rng() % 3000, 0);
      for (char& ch : data) ch = char(rng());  // incompressible: sizes vary widely
      if (model.count(key)) {
        ASSERT_TRUE(s.tree->Replace(key, data).ok());
      } else {
        ASSERT_TRUE(s.tree->Insert(key, data).ok());
      }
      model[key] = data;
      if (rng() % 4 == 0) {
        auto it = model.begin();
        // The model is never empty here, since a key was just stored. The offset therefore always
        // lands on an entry.
        std::advance(it, rng() % model.size());
        ASSERT_TRUE(s.tree->Erase(it->first).ok());
        model.erase(it);
      }
    }
    ASSERT_TRUE(s.pager->CommitInPlace().ok());
    const FileHeader& h = s.pager->Header();
    uint32_t previousEnd = 0;
    // After every commit, each block from 1 upward must start at or after the end of the one
    // before it. Block n's length must also be a whole multiple of n. Block 0 is not checked.
    for (uint32_t n = 1; n < kBlockCount; ++n) {
      ASSERT_GE(h.blockStart[n], previousEnd);
      ASSERT_EQ((h.blockEnd[n] - h.blockStart[n]) % n, 0u);
      previousEnd = h.blockEnd[n];
    }
  }
  // Blocks shifting must have moved at least one page during the run.
  EXPECT_GT(s.pager->PagesMoved(), 0u);
  ExpectSameContents(*s.tree, model);
  OpenStore again = Open(path);
  ExpectSameContents(*again.tree, model);
}

TEST(PagerTest, DamagedPageIsReportedNotCrashed) {
  TempFolder dir;
  std::string path = dir.File("damaged.wmk");
  {
    OpenStore s = Open(path);
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(s.tree->Insert("key" + std::to_string(i), "data").ok());
    ASSERT_TRUE(s.pager->CommitInPlace().ok());
  }
  std::mt19937 rng(5);
  // Taken once from the committed file. Every copy has this size.
  uint64_t size = std::filesystem::file_size(path);
  for (int t = 0; t < 40; ++t) {
    std::string copy = dir.File("copy" + std::to_string(t));
    std::filesystem::copy_file(path, copy);
    {
      std::unique_ptr<platform::File> f;
      ASSERT_EQ(platform::DiskFileSystem().Open(copy, platform::OpenMode::ReadWrite,
                                                platform::CreateMode::OpenExisting, &f), 0);
      for (int k = 0; k < 8; ++k) {
        uint8_t b = uint8_t(rng());
        // Offsets run from 512 to the last byte, so the header stays intact and Load can still
        // succeed.
        ASSERT_EQ(f->WriteAt(512 + rng() % (size - 512), &b, 1), 0);
      }
    }
    OpenStore s = Open(copy);
    size_t count;
    Status st = s.tree->Verify(&count);
    // A byte may land in unused space or match the old value, so Verify can pass. When it does
    // fail, the failure must be Corrupt.
    if (!st.ok()) {
      EXPECT_EQ(st.kind, Status::Kind::Corrupt);
    }
    TreeCursor c;
    // Walking a damaged tree must stop on any non-ok status without crashing. No particular
    // outcome is required.
    for (Status r = s.tree->First(&c); r.ok(); r = s.tree->Next(&c)) {
    }
  }
}

}  // namespace
}  // namespace mivo::wmk
