// The queue against a brute-force model: random operations with a fixed seed, checking
// every position, the pointer and the error codes, in plain and in compressed storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "runtime/core/error_state.h"
#include "runtime/queue/queue.h"
#include "runtime/values/decimal.h"

namespace mivo {
namespace {

// STRING(3), LONG, REAL, DECIMAL(5,2), CSTRING(4), STRING(filler).
struct Layout {
  // The offsets pack the six fields back to back, 3 + 4 + 8 + 3 + 4 = 22 bytes before the filler,
  // so size is 22 + filler: 24 bytes for the plain scenario's filler of 2 and 152 for the
  // compressed scenario's 130.
  explicit Layout(uint32_t filler) : size(22 + filler), buffer(size) {
    const uint32_t offsets[] = {0, 3, 7, 15, 18, 22};
    // Addresses start null and are filled in below. The DECIMAL shape carries the same 3, 5 and 2
    // that RandomField passes to PackDecimal, so packed values fit the field.
    const FieldRef shapes[] = {{FieldType::String, nullptr, 3},    {FieldType::Long, nullptr, 4},
                               {FieldType::Real, nullptr, 8},      {FieldType::Decimal, nullptr, 3, 5, 2},
                               {FieldType::CString, nullptr, 4},   {FieldType::String, nullptr, filler}};
    for (int i = 0; i < 6; ++i) {
      FieldRef f = shapes[i];
      // Every field points into buffer, the record the queue is built over. RandomField therefore
      // writes straight into what Add and Put store and what Get fills.
      f.address = buffer.data() + offsets[i];
      fields.push_back(f);
    }
  }
  // Rebases a field from the shared buffer onto a stored copy while keeping its offset. The REAL
  // field sits 7 bytes into buffer, so the returned FieldRef points 7 bytes into record. The
  // const_cast only lets the pointer fit FieldRef, so Ordered can compare stored copies field by
  // field.
  FieldRef At(const std::vector<uint8_t>& record, int field) const {
    FieldRef f = fields[static_cast<size_t>(field)];
    f.address = const_cast<uint8_t*>(record.data()) + (static_cast<uint8_t*>(f.address) - buffer.data());
    return f;
  }

  uint32_t size;
  // The live record shared with the queue: Get overwrites it, and Add, AddAt, AddByKey, Put and
  // PutByKey read it.
  std::vector<uint8_t> buffer;
  std::vector<FieldRef> fields;
};

// One stored record. The id comes from Model::nextId and is never reused, so it identifies an
// entry across sorts and deletions. The bytes are a full copy of the record as it was added or
// last put.
struct ModelEntry {
  uint64_t id;
  std::vector<uint8_t> bytes;
};

// A brute-force twin of the queue. Entries live in insertion order and every query sorts a fresh
// copy, so nothing is cached that could drift from the queue's own orders.
class Model {
 public:
  explicit Model(const Layout& layout) : layout_(layout) {}

  // Keys follow the queue's convention: a 1-based field number, negative for descending. Entries
  // equal on every key fall back to id, the order they were added in, whatever their place in
  // insertion.
  std::vector<ModelEntry> Ordered() const {
    std::vector<ModelEntry> out = insertion;
    // With no keys the order is insertion itself, which AddAt may have rearranged, so ids need not
    // ascend here.
    if (keys.empty()) return out;
    std::sort(out.begin(), out.end(), [&](const ModelEntry& a, const ModelEntry& b) {
      for (int k : keys) {
        int c = CompareFields(layout_.At(a.bytes, std::abs(k) - 1), layout_.At(b.bytes, std::abs(k) - 1));
        // For k = -3 the DECIMAL comparison is reversed, so the larger value sorts first. The
        // first key that differs decides, and later keys are not consulted.
        if (c != 0) return k < 0 ? c > 0 : c < 0;
      }
      return a.id < b.id;
    });
    return out;
  }
  // Gives the 1-based place of the last added, read or put entry in the current order, or 0 when
  // there is none, which is what Queue::Pointer must report. It sorts again on each call.
  int64_t PositionOfLast() const {
    if (!last) return 0;
    std::vector<ModelEntry> ordered = Ordered();
    for (size_t i = 0; i < ordered.size(); ++i) {
      if (ordered[i].id == *last) return static_cast<int64_t>(i) + 1;
    }
    return 0;
  }
  // The pointer points into insertion, and any insert or erase there invalidates it, so callers
  // use it at once.
  ModelEntry* Last() {
    for (auto& e : insertion) {
      if (last && e.id == *last) return &e;
    }
    return nullptr;
  }

  std::vector<ModelEntry> insertion;
  // The current order; an empty list means insertion order.
  KeyList keys;
  // Id of the entry the next Put or Delete acts on. Delete and Free reset it, just as the queue's
  // pointer drops to 0.
  std::optional<uint64_t> last;
  uint64_t nextId = 1;

 private:
  // Held by reference, so the Layout must outlive the model; in Scenario it is declared, and
  // therefore built, first.
  const Layout& layout_;
};

class Scenario {
 public:
  // Members are built in their declaration order below, layout first. The buffer, size and fields
  // therefore exist before the queue and the model take them.
  Scenario(uint32_t filler, uint32_t seed)
      : layout(filler), queue(layout.buffer.data(), layout.size, layout.fields), model(layout), random(seed) {}

  // n must be positive; the result lies in [0, n).
  int Pick(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }

  // Draws each field from a few values so keys often tie and the tie-break by id gets exercised.
  // The sets also hold pairs that differ only in raw bytes, such as 0.0 and -0.0, or "x" with and
  // without a stray byte after its terminator, so the queue and CompareFields must agree on those.
  void RandomField(int field) {
    uint8_t* p = static_cast<uint8_t*>(layout.fields[static_cast<size_t>(field)].address);
    static const char* names[] = {"a  ", "ab ", "b  ", "ba "};
    static const double reals[] = {-1.5, 0.0, -0.0, 2.25};
    static const char* decimals[] = {"-1", "0", "0.5", "1.25"};
    static const char cstrings[][4] = {{0, 0, 0, 0}, {'x', 0, 0, 0}, {'x', 'y', 0, 0}, {'x', 0, 'z', 0}};
    switch (field) {
      case 0: std::memcpy(p, names[Pick(4)], 3); break;
      // A LONG from -2 to 2.
      case 1: { int32_t v = Pick(5) - 2; std::memcpy(p, &v, 4); break; }
      case 2: std::memcpy(p, &reals[Pick(4)], 8); break;
      case 3: {
        DecimalNumber d;
        ParseDecimal(decimals[Pick(4)], &d);
        PackDecimal(d, p, 3, 5, 2, false);
        break;
      }
      case 4: std::memcpy(p, cstrings[Pick(4)], 4); break;
      // Field 5, the filler: all blanks, and half the time one letter from a to c at a random
      // place. Most fillers therefore tie, and in the 152-byte layout long blank runs dominate.
      default: {
        uint32_t size = layout.fields[5].size;
        std::memset(p, ' ', size);
        if (Pick(2) != 0) p[Pick(static_cast<int>(size))] = static_cast<uint8_t>('a' + Pick(3));
      }
    }
  }
  void RandomRecord() {
    for (int f = 0; f < 6; ++f) RandomField(f);
  }
  // About one call in 40 returns a list naming field 7, beyond the six fields, to drive the
  // InvalidFieldType paths. Otherwise it returns one of the fixed lists, where the empty one means
  // insertion order.
  KeyList RandomKeys() {
    static const std::vector<std::vector<int>> lists = {
        {}, {1}, {-1}, {2}, {-2}, {3}, {4}, {5}, {-5}, {1, 2}, {2, 1}, {-3, 1}, {4, -2},
        {5, 3}, {1, 2, 3, 4, 5}, {6}, {-6, 2}, {3, -4}, {2, -1}, {-4}, {1, -5}, {6, 1}};
    if (Pick(40) == 0) return KeyList{1, Pick(2) ? 7 : -7};
    const auto& list = lists[static_cast<size_t>(Pick(static_cast<int>(lists.size())))];
    return KeyList(std::span<const int>(list));
  }
  // Only the field number's range is checked: 1 to 6 in magnitude.
  bool Valid(const KeyList& keys) {
    for (int k : keys) {
      if (std::abs(k) > 6) return false;
    }
    return true;
  }

  // Runs one random operation, weighted 30 adds, 25 gets, 17 puts, 12 deletes, 15 sorts and 1 free
  // out of 100, and mirrors it in the model. Afterwards the change counter must have grown by
  // exactly one for a change, and the record count and pointer must match the model.
  void Step() {
    int op = Pick(100);
    uint32_t changes = queue.Changes();
    bool changed = false;
    if (op < 30) {  // add, add at position, add by key
      RandomRecord();
      int kind = Pick(3);
      KeyList keys = RandomKeys();
      // Ranges from -1 to size + 2, so positions below 1 and past the end are both tried.
      int64_t position = Pick(static_cast<int>(model.insertion.size()) + 4) - 1;
      bool ok = kind == 0 ? queue.Add() : kind == 1 ? queue.AddAt(position) : queue.AddByKey(keys);
      // A refused add must change nothing, so the model is left alone and the step returns before
      // the counter check.
      if (kind == 2 && !Valid(keys)) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ERRORCODE(), errors::InvalidFieldType);
        return;
      }
      ASSERT_TRUE(ok);
      // AddByKey also makes its keys the current order, so later gets see that order.
      if (kind == 2) model.keys = keys;
      ModelEntry entry{model.nextId++, layout.buffer};
      // Only in insertion order does AddAt place by position. Under keys the entry goes where its
      // key puts it, which Ordered works out, so appending is enough. The clamp maps -1 and 0 to
      // the front and anything past the end to the end: with three entries, position 6 becomes
      // index 3.
      if (kind == 1 && model.keys.empty()) {
        int64_t at = std::clamp<int64_t>(position, 1, static_cast<int64_t>(model.insertion.size()) + 1) - 1;
        model.insertion.insert(model.insertion.begin() + at, entry);
      } else {
        model.insertion.push_back(entry);
      }
      model.last = entry.id;
      changed = true;
    } else if (op < 55) {  // get
      auto ordered = model.Ordered();
      // Reads a position from -1 to size + 1.
      int64_t position = Pick(static_cast<int>(ordered.size()) + 3) - 1;
      std::vector<uint8_t> before = layout.buffer;
      bool ok = queue.Get(position);
      // A refused get must leave the buffer byte for byte as it was.
      if (position < 1 || position > static_cast<int64_t>(ordered.size())) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ERRORCODE(), errors::EntryNotFound);
        EXPECT_EQ(layout.buffer, before);
      } else {
        ASSERT_TRUE(ok);
        EXPECT_EQ(layout.buffer, ordered[static_cast<size_t>(position - 1)].bytes);
        // A successful get makes that entry the one Put and Delete act on.
        model.last = ordered[static_cast<size_t>(position - 1)].id;
      }
    } else if (op < 72) {  // put, put by key
      // Changes one to three random fields before writing the record back.
      for (int n = Pick(3); n >= 0; --n) RandomField(Pick(6));
      bool byKey = Pick(2) != 0;
      KeyList keys = RandomKeys();
      bool ok = byKey ? queue.PutByKey(keys) : queue.Put();
      // A refused put-by-key returns before the counter check without touching the model.
      if (byKey && !Valid(keys)) {
        EXPECT_EQ(ERRORCODE(), errors::InvalidFieldType);
        return;
      }
      if (byKey) model.keys = keys;
      // Put writes to the entry last added, read or put. After a Delete or Free there is none, so
      // EntryNotFound is expected.
      ModelEntry* last = model.Last();
      if (last == nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ERRORCODE(), errors::EntryNotFound);
      } else {
        ASSERT_TRUE(ok);
        last->bytes = layout.buffer;
        changed = true;
      }
    } else if (op < 84) {  // delete
      bool ok = queue.Delete();
      ModelEntry* last = model.Last();
      if (last == nullptr) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ERRORCODE(), errors::EntryNotFound);
      } else {
        ASSERT_TRUE(ok);
        // Turns the pointer into an index for erase.
        model.insertion.erase(model.insertion.begin() + (last - model.insertion.data()));
        // After a delete the pointer is 0, so a second Delete with no read between must fail.
        model.last.reset();
        changed = true;
      }
    } else if (op < 99) {  // sort
      // Sorting counts as a change even when the keys are already the current ones.
      KeyList keys = RandomKeys();
      bool ok = queue.Sort(keys);
      if (!Valid(keys)) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(ERRORCODE(), errors::InvalidFieldType);
        return;
      }
      ASSERT_TRUE(ok);
      model.keys = keys;
      changed = true;
    } else {
      // Free empties the queue and drops back to insertion order with no current entry.
      queue.Free();
      model.insertion.clear();
      model.keys = KeyList{};
      model.last.reset();
      changed = true;
    }
    EXPECT_EQ(queue.Changes(), changes + (changed ? 1u : 0u));
    EXPECT_EQ(queue.Records(), model.insertion.size());
    // The pointer follows the current entry through re-sorts, so it is compared with the entry's
    // place in the current order, not with where it was read.
    EXPECT_EQ(queue.Pointer(), model.PositionOfLast());
  }

  // Reads every position in the current order and compares each with the model. The reads move the
  // queue's pointer, so the model's last entry is moved to match.
  void CheckAll() {
    auto ordered = model.Ordered();
    for (size_t i = 0; i < ordered.size(); ++i) {
      ASSERT_TRUE(queue.Get(static_cast<int64_t>(i) + 1));
      ASSERT_EQ(layout.buffer, ordered[i].bytes) << "position " << i + 1;
    }
    if (!ordered.empty()) model.last = ordered.back().id;
  }

  Layout layout;
  Queue queue;
  Model model;
  std::mt19937 random;
};

// Full comparisons run at steps 0, 50, 100 and so on, and once at the end. An ASSERT inside Step
// only leaves Step, so HasFatalFailure is what stops the loop.
void RunScenario(uint32_t filler, uint32_t seed) {
  Scenario s(filler, seed);
  for (int step = 0; step < 3000; ++step) {
    s.Step();
    if (testing::Test::HasFatalFailure()) return;
    if (step % 50 == 0) s.CheckAll();
  }
  s.CheckAll();
}

// Orders beyond a few thousand entries collect adds behind their sorted part and are merged
// when next used; every cached order must still come out right.
TEST(QueueModel, LargeOrdersStayRightThroughBulkChanges) {
  // Filler 2 gives 24-byte records. The three adds, and the Get after each Sort, build all four
  // orders while they are still small.
  Scenario s(2, 5);
  const KeyList lists[] = {{2}, {1}, {-3, 1}, {4, -5}};
  for (int i = 0; i < 3; ++i) {
    s.RandomRecord();
    ASSERT_TRUE(s.queue.Add());
    // Model keys are still empty here, so appending mirrors the queue's insertion order.
    s.model.insertion.push_back(ModelEntry{s.model.nextId++, s.layout.buffer});
  }
  for (const KeyList& keys : lists) {
    ASSERT_TRUE(s.queue.Sort(keys));
    // The Get makes the queue build the order; a Sort alone does not, as
    // BuildsANewOrderOnlyWhenFirstNeeded shows.
    ASSERT_TRUE(s.queue.Get(1));
  }
  // Each round makes one list current and adds 3000 entries under it, so the other three cached
  // orders fall behind by thousands.
  for (int round = 0; round < 4; ++round) {
    const KeyList& keys = lists[round];
    ASSERT_TRUE(s.queue.Sort(keys));
    s.model.keys = keys;
    for (int i = 0; i < 3000; ++i) {  // adds while one order is current
      s.RandomRecord();
      ASSERT_TRUE(s.queue.Add());
      s.model.insertion.push_back(ModelEntry{s.model.nextId++, s.layout.buffer});
    }
    for (int i = 0; i < 20; ++i) {  // reads, changes and deletions between them
      // Records() is at least 3000 here, so the position is always valid.
      int64_t position = 1 + s.Pick(static_cast<int>(s.queue.Records()));
      ASSERT_TRUE(s.queue.Get(position));
      // Ordered uses the same current keys as the queue, so this is the id the Get just read. The
      // entry is then found in insertion so the delete or put can be mirrored.
      uint64_t id = s.model.Ordered()[static_cast<size_t>(position - 1)].id;
      auto entry = std::find_if(s.model.insertion.begin(), s.model.insertion.end(),
                                [&](const ModelEntry& e) { return e.id == id; });
      // Every third pass, i = 0, 3, ..., 18, deletes: seven deletions and thirteen puts per round.
      if (i % 3 == 0) {
        ASSERT_TRUE(s.queue.Delete());
        s.model.insertion.erase(entry);
      } else {
        // Touches fields 0 to 4 only, all of them keys in these lists, so the put may move the
        // entry.
        s.RandomField(s.Pick(5));
        ASSERT_TRUE(s.queue.Put());
        entry->bytes = s.layout.buffer;
      }
    }
  }
  // Re-sorting by each list forces every cached order to catch up, and each is then checked in
  // full.
  for (const KeyList& keys : lists) {
    ASSERT_TRUE(s.queue.Sort(keys));
    s.model.keys = keys;
    s.CheckAll();
  }
  // The first four passes built the small orders, so any later pass shows an order was rebuilt or
  // merged.
  EXPECT_GT(s.queue.sortPasses(), 4u);  // orders were merged after bulk adds
}

TEST(QueueModel, RandomOperationsPlain) { RunScenario(2, 7); }
TEST(QueueModel, RandomOperationsCompressed) { RunScenario(130, 11); }

}  // namespace
}  // namespace mivo
