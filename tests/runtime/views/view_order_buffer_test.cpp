// The ordered buffer and its sort keys: encoded keys order exactly as comparisons of values
// do (numbers of every scale and sign, texts with blanks and control characters, both
// directions, a collation), sorting in memory and through merged runs in temporary files
// (several merge passes, pointers and payloads kept in files), ties in record order; and the
// view declaration's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/files/file_declaration.h"
#include "runtime/views/order_buffer.h"
#include "runtime/views/order_buffer_key.h"
#include "runtime/views/view_declaration.h"

namespace mivo::views {
namespace {

// Checks that SortKeyEncoder turns value lists into byte strings whose plain comparison matches
// CompareExprValues item by item, with numbers before texts, each item's own direction and a byte
// collation. It also checks that OrderBuffer sorts encoded keys with record pointers and optional
// payloads, in memory or through runs written under entry and byte limits, and returns them by
// index or finds a pointer's index. A ViewDeclaration must render and list its files. Sign folds
// comparison results to -1, 0 or 1 so string::compare and CompareExprValues results can be matched
// exactly.
int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Encodes the values into an empty string through Append.
std::string Key(const SortKeyEncoder& encoder, const std::vector<ExprValue>& values) {
  std::string key;
  encoder.Append(values.data(), values.size(), &key);
  return key;
}

// Integers at the 64-bit limits, decimals, reals of tiny and huge magnitude, negative zero, and
// equal values of different kinds.
std::vector<ExprValue> Numbers() {
  return {ExprValue::Integer(0),           ExprValue::Integer(-1),
          ExprValue::Integer(1),           ExprValue::Decimal(-15, 1),
          ExprValue::Decimal(15, 1),       ExprValue::Decimal(-25, 1),
          ExprValue::Decimal(1, 18),       ExprValue::Decimal(2, 18),
          ExprValue::Decimal(-1, 18),      ExprValue::Integer(INT64_MAX),
          ExprValue::Integer(INT64_MIN),   ExprValue::Integer(INT64_MAX - 1),
          ExprValue::Decimal(999999999999999999, 18),
          ExprValue::Decimal(123456789012345678, 2), ExprValue::Decimal(123456789012345679, 2),
          ExprValue::Real(0.5),            ExprValue::Real(-0.5),
          ExprValue::Real(1e-20),          ExprValue::Real(2e-20),
          ExprValue::Real(-1e300),         ExprValue::Real(1e300),
          ExprValue::Real(1e19),           ExprValue::Real(-0.0),
          ExprValue::Real(3.25),           ExprValue::Decimal(325, 2)};
}

// Texts with leading and trailing blanks, control bytes, a tab, an embedded NUL, a byte above 127
// and case differences.
std::vector<std::string> Texts() {
  return {"",     " ",     "a",      "a  ",   "ab",   "ab\x01", "ab \x01", "ab  \x01", "ab c",
          "ab  c", "abc",  "ab\x7f", "b",     "B",    "\xe9t\xe9", "zz",   "a\tb",    "a b",
          std::string("a\0b", 3), "   x", "  x"};
}

TEST(SortKey, EncodedKeysOrderAsComparisonsDoInBothDirections) {
  for (const bool descending : {false, true}) {
    SCOPED_TRACE(descending ? "descending" : "ascending");
    const SortKeyEncoder encoder({descending}, TextCollation::Identity());
    std::vector<ExprValue> values = Numbers();
    const std::vector<std::string> texts = Texts();
    for (const std::string& t : texts) values.push_back(ExprValue::Text(t));
    for (const ExprValue& a : values) {
      for (const ExprValue& b : values) {
        if (a.IsText() != b.IsText()) {
          // Numbers before texts.
          const int c = Sign(Key(encoder, {a}).compare(Key(encoder, {b})));
          // In descending order the sign flips, so texts come first.
          EXPECT_EQ(c, (a.IsText() ? 1 : -1) * (descending ? -1 : 1));
          continue;
        }
        int expected = Sign(CompareExprValues(a, b));
        if (descending) expected = -expected;
        EXPECT_EQ(Sign(Key(encoder, {a}).compare(Key(encoder, {b}))), expected)
            << ExprValueToText(a) << " / " << ExprValueToText(b);
      }
    }
  }
}

TEST(SortKey, TwoItemsCompareItemByItemAndAPrefixOfItemsBoundsTheFullKeys) {
  // First item ascending, second descending.
  const SortKeyEncoder encoder({false, true}, TextCollation::Identity());
  const std::vector<std::string> texts = Texts();
  for (const std::string& t : texts) {
    for (const std::string& u : texts) {
      for (int n : {-1, 0, 2}) {
        const std::vector<ExprValue> a = {ExprValue::Text(t), ExprValue::Integer(n)};
        const std::vector<ExprValue> b = {ExprValue::Text(u), ExprValue::Integer(1)};
        // Texts decide unless equal; then the integers decide, negated for the descending second
        // item. For equal texts, n = 2 against 1 expects -1.
        int expected = Sign(CompareExprValues(a[0], b[0]));
        if (expected == 0) expected = -Sign(CompareExprValues(a[1], b[1]));
        EXPECT_EQ(Sign(Key(encoder, a).compare(Key(encoder, b))), expected);
        // The first item's key alone orders the full keys it starts.
        const std::string first = Key(encoder, {a[0]});
        // b's full key, cut to the length of a's first-item key, compares as b[0] against a[0];
        // e.g. u = "b" against t = "a" gives 1.
        const int c = Sign(Key(encoder, b).substr(0, first.size()).compare(first));
        EXPECT_EQ(c, Sign(CompareExprValues(b[0], a[0])));
      }
    }
  }
}

TEST(SortKey, TextsFollowTheCollationMap) {
  // Weights that put each lower-case letter right after its upper-case one.
  TextCollation collation = TextCollation::Identity();
  // Every byte except a..z goes in order, each upper-case letter followed by its lower-case one,
  // which gives 256 weights: 'A' gets 65, 'a' 66, 'B' 67.
  std::vector<uint8_t> order;
  for (int c = 0; c < 256; ++c) {
    if (c >= 'a' && c <= 'z') continue;
    order.push_back(static_cast<uint8_t>(c));
    if (c >= 'A' && c <= 'Z') order.push_back(static_cast<uint8_t>(c - 'A' + 'a'));
  }
  for (size_t w = 0; w < order.size(); ++w) collation.weight[order[w]] = static_cast<uint8_t>(w);
  const SortKeyEncoder encoder({false}, collation);
  std::vector<std::string> texts = {"b", "B", "a", "A", "Ab", "aB", "AB", "ab", "A b", "a"};
  std::stable_sort(texts.begin(), texts.end(), [&](const std::string& x, const std::string& y) {
    return Key(encoder, {ExprValue::Text(x)}) < Key(encoder, {ExprValue::Text(y)});
  });
  // The blank keeps weight 32, below every letter, so "A b" precedes "AB"; the two "a" entries
  // stay together.
  EXPECT_EQ(texts, (std::vector<std::string>{"A", "A b", "AB", "Ab", "a", "a", "aB", "ab", "B",
                                             "b"}));
}

// The number and text are the key items; the pointer breaks ties and identifies the row.
struct Row {
  int64_t number;
  std::string text;
  uint32_t pointer;
};

TEST(OrderBuffer, SortsInMemoryAndThroughMergedRunsTiesInRecordOrder) {
  // A fixed seed makes the rows the same on every run.
  std::mt19937 random(7);
  std::vector<Row> rows;
  for (uint32_t i = 1; i <= 5000; ++i) {
    // Few distinct values: many ties, settled by the record pointer.
    rows.push_back({static_cast<int64_t>(random() % 50) - 25,
                    std::string(random() % 3, static_cast<char>('a' + random() % 3)), i});
  }
  std::shuffle(rows.begin(), rows.end(), random);  // added out of record order
  struct Case {
    size_t payload;
    size_t runEntries;
    size_t memoryBytes;
    bool descending;
  };
  // 10 per run: 500 runs, more than one merge pass; 64 bytes: pointers and payloads in files;
  // 4096 bytes: runs written when the budget is full.
  for (const Case c : {Case{0, 0, 0, false}, Case{0, 0, 0, true}, Case{0, 10, 0, false},
                       Case{12, 1000, 0, true}, Case{12, 10, 64, true}, Case{0, 1, 64, false},
                       Case{12, 0, 4096, false}, Case{0, 0, 4096, true}}) {
    SCOPED_TRACE(std::to_string(c.payload) + "/" + std::to_string(c.runEntries) + "/" +
                 std::to_string(c.memoryBytes));
    // The number in the case's direction, the text ascending.
    const SortKeyEncoder encoder({c.descending, false}, TextCollation::Identity());
    OrderBuffer buffer(c.payload, c.runEntries, c.memoryBytes);
    for (const Row& r : rows) {
      // "p" plus the pointer, at most "p5000" and its terminator, fits the 12 bytes.
      char payload[12] = {};
      std::snprintf(payload, sizeof payload, "p%u", r.pointer);
      ASSERT_TRUE(buffer.Add(Key(encoder, {ExprValue::Integer(r.number), ExprValue::Text(r.text)}),
                             r.pointer, payload));
    }
    ASSERT_TRUE(buffer.Finish());
    // A run limit or memory budget of 0 means none, so runs are expected only when one is set.
    EXPECT_EQ(buffer.RunsWritten() > 0, c.runEntries != 0 || c.memoryBytes != 0);
    std::vector<Row> sorted = rows;
    // The reference order is number, then text, then pointer, which is how ties must come out.
    std::sort(sorted.begin(), sorted.end(), [&](const Row& a, const Row& b) {
      if (a.number != b.number) return c.descending ? a.number > b.number : a.number < b.number;
      if (a.text != b.text) return a.text < b.text;
      return a.pointer < b.pointer;
    });
    ASSERT_EQ(buffer.Size(), sorted.size());
    // Reading from the end checks access by index, not just a forward pass.
    for (size_t i = sorted.size(); i-- > 0;) {  // backwards
      uint32_t pointer = 0;
      ASSERT_TRUE(buffer.At(i, &pointer));
      ASSERT_EQ(pointer, sorted[i].pointer) << i;
      if (c.payload != 0) {
        char payload[12] = {};
        ASSERT_TRUE(buffer.PayloadAt(i, payload));
        EXPECT_EQ(std::string(payload), "p" + std::to_string(pointer));
      }
    }
    // IndexOf gives a pointer's place in the sorted order and -1 for a pointer never added.
    EXPECT_EQ(buffer.IndexOf(sorted[1234].pointer), 1234);
    EXPECT_EQ(buffer.IndexOf(999999), -1);
    uint32_t pointer = 0;
    EXPECT_FALSE(buffer.At(sorted.size(), &pointer));
  }
}

TEST(OrderBuffer, EmptyAndComparisonsOfValueLists) {
  // An empty buffer finishes without error and has nothing at index 0.
  OrderBuffer empty(8);
  EXPECT_TRUE(empty.Finish());
  EXPECT_EQ(empty.Size(), 0u);
  uint32_t pointer = 0;
  EXPECT_FALSE(empty.At(0, &pointer));
  // Trailing blanks do not count; texts that are numbers compare with numbers numerically.
  const ExprValue a[2] = {ExprValue::Text("abc  "), ExprValue::Text("10")};
  const ExprValue b[2] = {ExprValue::Text("abc"), ExprValue::Integer(9)};
  // First items are equal once trailing blanks are ignored, and "10" against 9 compares as
  // numbers, 10 > 9. Flipping the second item's direction flips the result, and comparing only the
  // first item gives 0.
  EXPECT_GT(CompareOrderValues(a, b, 2, {false, false}), 0);
  EXPECT_LT(CompareOrderValues(a, b, 2, {false, true}), 0);
  EXPECT_EQ(CompareOrderValues(a, b, 1, {false, true}), 0);
}

TEST(ViewDeclaration, RendersProjectionJoinsInnerAndNestedJoins) {
  files::FileDescriptor a = files::FileDeclaration("A").Prefix("A").Long("ID").Long("B").Build();
  files::FileDescriptor b = files::FileDeclaration("B").Prefix("B").Long("ID").Long("C")
                                .Key("KeyId", {"ID"}, 0).Build();
  files::FileDescriptor c = files::FileDeclaration("C").Prefix("C").Long("ID")
                                .Memo("NOTE", 10).Key("KeyId", {"ID"}, 0).Build();
  ViewDeclaration view(a);
  EXPECT_EQ(RenderViewDeclaration(view), "VIEW(FILE)");
  view.Project(1).ProjectMemo(1);
  // Inner() with no argument renders INNER, and the join on C made from B's join is rendered
  // inside it.
  JoinDeclaration& join = view.Join(b, b.Key(1)).Link(2).Project(2).Inner();
  join.Join(c, c.Key(1)).Link(2).ProjectMemo(1);
  view.Join(c, "C:ID = A:ID");
  EXPECT_EQ(RenderViewDeclaration(view),
            "VIEW(FILE)PROJECT(FIELD(1),MEMO(1))"
            "JOIN(B:KeyId,FIELD(2),INNER,PROJECT(FIELD(2)),JOIN(C:KeyId,FIELD(2),PROJECT(MEMO(1))))"
            "JOIN(C:ID = A:ID)");
  // Files lists the primary file, then joined files depth first, with C twice since it is joined
  // twice.
  const std::vector<files::FileDescriptor*> files = view.Files();
  EXPECT_EQ(files, (std::vector<files::FileDescriptor*>{&a, &b, &c, &c}));
}

}  // namespace
}  // namespace mivo::views
