// Queue operations: positions, keys, cached orders, errors and compressed storage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/error_state.h"
#include "runtime/queue/queue.h"

namespace mivo {
namespace {

#pragma pack(push, 1)
// Packing removes padding: name at 0, number at 8, amount at 12, 20 bytes in all. sizeof row is
// therefore exactly the record the queue stores.
struct Row {
  char name[8];
  int32_t number;
  double amount;
};
#pragma pack(pop)

// Each test works through row: key 1 is the name, key 2 the number and key 3 the amount.
class QueueTest : public testing::Test {
 protected:
  // row is declared before queue, so it is already zeroed when the queue takes its address and
  // field addresses.
  QueueTest()
      : queue(&row, sizeof row,
              {FieldRef{FieldType::String, row.name, sizeof row.name},
               FieldRef{FieldType::Long, &row.number, 4},
               FieldRef{FieldType::Real, &row.amount, 8}}) {}

  // An ASSERT here ends only this helper, not the test.
  void Add(const char* name, int32_t number, double amount = 0) {
    Set(name, number, amount);
    ASSERT_TRUE(queue.Add());
  }
  // Pads the name with blanks to 8 bytes, the way a STRING field holds it.
  void Set(const char* name, int32_t number, double amount = 0) {
    std::memset(row.name, ' ', sizeof row.name);
    std::memcpy(row.name, name, std::strlen(name));
    row.number = number;
    row.amount = amount;
  }
  // The numbers of all entries in the current order.
  std::vector<int32_t> Numbers() {
    std::vector<int32_t> numbers;
    // Each Get moves the pointer, so afterwards it sits at the last position.
    for (int64_t i = 1; i <= queue.Records(); ++i) {
      EXPECT_TRUE(queue.Get(i));
      numbers.push_back(row.number);
    }
    return numbers;
  }

  Row row{};
  Queue queue;
};

using Ints = std::vector<int32_t>;

// Entries are added as carl 3, anna 1, bert 2, anna 4. By name the two annas tie and keep their
// added order: 1, 4, 2, 3. With {1, -2} the tie is broken by number descending: 4, 1, 2, 3. An
// empty list returns to insertion order.
TEST_F(QueueTest, AddsGetsAndSortsByKeyLists) {
  Add("carl", 3);
  Add("anna", 1);
  Add("bert", 2);
  Add("anna", 4);
  EXPECT_EQ(queue.Records(), 4u);
  EXPECT_EQ(Numbers(), (Ints{3, 1, 2, 4}));
  ASSERT_TRUE(queue.Sort({1}));
  EXPECT_TRUE(queue.keyOrder());
  EXPECT_EQ(Numbers(), (Ints{1, 4, 2, 3}));  // equal keys keep the order they were added in
  ASSERT_TRUE(queue.Sort({-2}));                 // the second field, descending
  EXPECT_EQ(Numbers(), (Ints{4, 3, 2, 1}));
  ASSERT_TRUE(queue.Sort({1, -2}));
  EXPECT_EQ(Numbers(), (Ints{4, 1, 2, 3}));
  ASSERT_TRUE(queue.Sort({}));
  EXPECT_FALSE(queue.keyOrder());
  EXPECT_EQ(Numbers(), (Ints{3, 1, 2, 4}));
}

// In insertion order AddAt places by position: a at 1 gives a, b, d, and c at 3 gives a, b, c, d.
// Under {-1} the names run e, d, c, b, a, so bb lands fourth and then cc third. AddByKey({1})
// switches to ascending names, putting aa second.
TEST_F(QueueTest, AddsAtPositionsAndByKey) {
  Add("b", 2);
  Add("d", 4);
  Set("a", 1);
  ASSERT_TRUE(queue.AddAt(1));
  EXPECT_EQ(queue.Pointer(), 1);
  Set("c", 3);
  ASSERT_TRUE(queue.AddAt(3));
  Set("e", 5);
  ASSERT_TRUE(queue.AddAt(99));  // beyond the end: appended
  EXPECT_EQ(Numbers(), (Ints{1, 2, 3, 4, 5}));
  ASSERT_TRUE(queue.Sort({-1}));
  Set("bb", 6);
  ASSERT_TRUE(queue.AddAt(1));  // a sorted order places it by key
  EXPECT_EQ(queue.Pointer(), 4);
  Set("cc", 7);
  ASSERT_TRUE(queue.Add());
  EXPECT_EQ(queue.Pointer(), 3);
  Set("aa", 8);
  ASSERT_TRUE(queue.AddByKey({1}));
  EXPECT_EQ(queue.Pointer(), 2);
  EXPECT_EQ(Numbers(), (Ints{1, 8, 2, 6, 3, 7, 4, 5}));
}

// Entries run from b 10 to f 50, and the number order is built before the name order. Changing
// only the number keeps the entry second by name. After renaming it z, PutByKey({2}) shows it last
// by number; it is also last by name, and insertion order keeps it second.
TEST_F(QueueTest, PutMovesTheEntryOnlyInOrdersWhoseKeysChanged) {
  for (int i = 1; i <= 5; ++i) Add(std::string(1, static_cast<char>('a' + i)).c_str(), i * 10);
  ASSERT_TRUE(queue.Sort({2}));
  ASSERT_TRUE(queue.Sort({1}));
  ASSERT_TRUE(queue.Get(2));  // "c", 20
  row.number = 99;            // moves in the order by number only
  ASSERT_TRUE(queue.Put());
  EXPECT_EQ(queue.Pointer(), 2);
  std::memcpy(row.name, "z", 1);
  ASSERT_TRUE(queue.PutByKey({2}));
  EXPECT_EQ(queue.Pointer(), 5);
  EXPECT_EQ(Numbers(), (Ints{10, 30, 40, 50, 99}));
  ASSERT_TRUE(queue.Sort({1}));
  EXPECT_EQ(Numbers(), (Ints{10, 30, 40, 50, 99}));
  ASSERT_TRUE(queue.Sort({}));
  EXPECT_EQ(Numbers(), (Ints{10, 99, 30, 40, 50}));
}

// Numbers were added from 6 down to 1, so the number order is 1 to 6 and Get(3) reads 3. After
// Delete, insertion order reads 6, 5, 4, 2, 1.
TEST_F(QueueTest, DeleteRemovesTheEntryLastReadFromEveryOrder) {
  for (int i = 1; i <= 6; ++i) Add("x", 7 - i);
  ASSERT_TRUE(queue.Sort({2}));
  ASSERT_TRUE(queue.Get(3));  // number 3
  ASSERT_TRUE(queue.Delete());
  EXPECT_EQ(queue.Pointer(), 0);
  EXPECT_FALSE(queue.Delete());  // nothing read since: no neighbour is deleted by mistake
  EXPECT_EQ(ERRORCODE(), errors::EntryNotFound);
  EXPECT_EQ(Numbers(), (Ints{1, 2, 4, 5, 6}));
  ASSERT_TRUE(queue.Sort({}));
  EXPECT_EQ(Numbers(), (Ints{6, 5, 4, 2, 1}));
}

// Positions 0, -1 and 3 all lie outside the two entries. Field 4 or -4 names a fourth field the
// queue lacks. Refused sorts and adds leave the change count and records as they were, and the
// next successful Get clears the error code.
TEST_F(QueueTest, ReportsErrorsAndLeavesTheBufferAlone) {
  Add("a", 1);
  Add("b", 2);
  Set("keep", 42, 4.5);
  const Row before = row;
  for (int64_t position : {int64_t{0}, int64_t{-1}, int64_t{3}}) {
    EXPECT_FALSE(queue.Get(position));
    EXPECT_EQ(ERRORCODE(), errors::EntryNotFound);
    EXPECT_EQ(std::memcmp(&row, &before, sizeof row), 0);
  }
  EXPECT_EQ(ERROR(), "Entry Not Found");
  uint32_t changes = queue.Changes();
  for (int field : {4, -4, 100}) {
    EXPECT_FALSE(queue.Sort({1, field}));
    EXPECT_EQ(ERRORCODE(), errors::InvalidFieldType);
    EXPECT_FALSE(queue.AddByKey({field}));
    EXPECT_EQ(ERRORCODE(), errors::InvalidFieldType);
  }
  EXPECT_EQ(queue.Changes(), changes);
  EXPECT_EQ(queue.Records(), 2u);
  EXPECT_TRUE(queue.Get(2));
  EXPECT_EQ(ERRORCODE(), 0);
  queue.Free();
  // After Free there is no current entry, so Put fails.
  EXPECT_FALSE(queue.Put());
  EXPECT_EQ(ERRORCODE(), errors::EntryNotFound);
  EXPECT_EQ(queue.Records(), 0u);
}

// Seven changes: two adds, both sorts even though the second repeats the first, the put, the
// delete and the free. The Get is not counted.
TEST_F(QueueTest, ChangeCounterCountsEveryChange) {
  uint32_t start = queue.Changes();
  Add("a", 1);
  Add("b", 2);
  ASSERT_TRUE(queue.Sort({2}));
  ASSERT_TRUE(queue.Sort({2}));
  ASSERT_TRUE(queue.Get(1));
  ASSERT_TRUE(queue.Put());
  ASSERT_TRUE(queue.Delete());
  queue.Free();
  EXPECT_EQ(queue.Changes(), start + 7);
}

// Field f of entry i holds i * (f + 3) mod 11, so each field orders the 50 entries differently.
TEST_F(QueueTest, CachesSixteenSortedOrdersAndReusesTheLeastRecentlyUsed) {
  // Queue over seventeen LONG fields, each number a different key list.
  struct Wide {
    int32_t v[17];
  } wide{};
  std::vector<FieldRef> fields;
  for (auto& v : wide.v) fields.push_back(FieldRef{FieldType::Long, &v, 4});
  Queue q(&wide, sizeof wide, fields);
  for (int i = 0; i < 50; ++i) {
    for (int f = 0; f < 17; ++f) wide.v[f] = (i * (f + 3)) % 11;
    ASSERT_TRUE(q.Add());
  }
  auto sortAndRead = [&](int field) {
    ASSERT_TRUE(q.Sort({field}));
    ASSERT_TRUE(q.Get(1));
  };
  // Sixteen distinct lists fill the cache with sixteen passes.
  for (int f = 1; f <= 16; ++f) sortAndRead(f);
  EXPECT_EQ(q.sortPasses(), 16u);
  // Read back from 16 down to 1, this leaves field 16 as the least recently used.
  for (int f = 16; f >= 1; --f) sortAndRead(f);  // all cached: no sorting at all
  EXPECT_EQ(q.sortPasses(), 16u);
  sortAndRead(17);  // the seventeenth list takes the order of field 16, now least recent
  EXPECT_EQ(q.sortPasses(), 17u);
  sortAndRead(1);
  EXPECT_EQ(q.sortPasses(), 17u);
  // Field 16 was evicted, so it needs a pass, and in turn it evicts the least recent order, field
  // 15.
  sortAndRead(16);
  EXPECT_EQ(q.sortPasses(), 18u);
  ASSERT_TRUE(q.Sort({}));  // the insertion order is never given up
  // Position 50 in insertion order is the entry added at i = 49.
  ASSERT_TRUE(q.Get(50));
  EXPECT_EQ(wide.v[0], (49 * 3) % 11);
  EXPECT_EQ(q.sortPasses(), 18u);
}

// The three Sorts only choose an order. The first Add into a sorted order needs that order built,
// costing one pass, and c lands third by name.
TEST_F(QueueTest, BuildsANewOrderOnlyWhenFirstNeeded) {
  Add("b", 2);
  Add("a", 1);
  ASSERT_TRUE(queue.Sort({1}));
  ASSERT_TRUE(queue.Sort({2}));
  ASSERT_TRUE(queue.Sort({1}));
  EXPECT_EQ(queue.sortPasses(), 0u);
  Add("c", 3);
  EXPECT_EQ(queue.Pointer(), 3);
  EXPECT_EQ(queue.sortPasses(), 1u);
}

// A single 200-byte STRING record for the compression tests.
struct Wide {
  char text[200];
};

// Record 1 is all blanks and record 2 holds bytes 0 to 199. The buffer is filled with x before the
// checks, so a Get must overwrite it.
TEST(QueueCompression, StoresLargeRecordsCompressedWhenThatSaves) {
  Wide wide{};
  Queue queue(&wide, sizeof wide, {FieldRef{FieldType::String, wide.text, 200}});
  std::memset(wide.text, ' ', sizeof wide.text);
  ASSERT_TRUE(queue.Add());
  for (int i = 0; i < 200; ++i) wide.text[i] = static_cast<char>(i);
  ASSERT_TRUE(queue.Add());
  std::memset(wide.text, 'x', sizeof wide.text);
  ASSERT_TRUE(queue.Get(1));
  EXPECT_EQ(queue.StoredLength(1), 3);  // one repeat token
  EXPECT_EQ(std::string(wide.text, 200), std::string(200, ' '));
  EXPECT_EQ(queue.StoredLength(2), 0);  // distinct bytes: stored as they are
  ASSERT_TRUE(queue.Get(2));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(static_cast<uint8_t>(wide.text[i]), i);
  // Byte 0 of record 2 is 0, below a blank, so ascending by text record 2 comes first and its last
  // byte is 199. Descending puts the blank record first.
  ASSERT_TRUE(queue.Sort({1}));
  ASSERT_TRUE(queue.Get(1));
  EXPECT_EQ(static_cast<uint8_t>(wide.text[199]), 199);
  ASSERT_TRUE(queue.Sort({-1}));
  ASSERT_TRUE(queue.Get(1));
  EXPECT_EQ(wide.text[199], ' ');
}

// All 127 bytes form one run, yet StoredLength 0 shows the record is kept as it is.
TEST(QueueCompression, SmallRecordsAreStoredAsTheyAre) {
  char text[127];
  std::memset(text, ' ', sizeof text);
  Queue queue(text, sizeof text, {FieldRef{FieldType::String, text, sizeof text}});
  ASSERT_TRUE(queue.Add());
  EXPECT_EQ(queue.StoredLength(1), 0);
}

}  // namespace
}  // namespace mivo
