// The ordered buffer: stable sorting of mixed numbers and texts in both directions, in memory
// and through merged runs in temporary files (several merge passes, a pointer sequence kept
// in a file), and the view declaration's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "runtime/files/file_declaration.h"
#include "runtime/views/order_buffer.h"
#include "runtime/views/view_declaration.h"

namespace mivo::views {
namespace {

struct Row {
  int64_t number;
  std::string text;
  uint32_t pointer;
};

std::vector<uint32_t> Sorted(const std::vector<Row>& rows, bool numberDescending) {
  std::vector<Row> copy = rows;
  std::stable_sort(copy.begin(), copy.end(), [&](const Row& a, const Row& b) {
    if (a.number != b.number) return numberDescending ? a.number > b.number : a.number < b.number;
    return a.text < b.text;
  });
  std::vector<uint32_t> pointers;
  for (const Row& r : copy) pointers.push_back(r.pointer);
  return pointers;
}

TEST(OrderBuffer, SortsStablyInMemoryAndThroughMergedRuns) {
  std::mt19937 random(7);
  std::vector<Row> rows;
  for (uint32_t i = 1; i <= 5000; ++i) {
    // Few distinct numbers: many ties, settled by the text and then by arrival.
    rows.push_back({static_cast<int64_t>(random() % 50) - 25,
                    std::string(random() % 3, 'a' + static_cast<char>(random() % 3)), i});
  }
  struct Case {
    size_t runEntries;
    size_t memoryBytes;
    bool descending;
  };
  // 10 per run: 500 runs, more than one merge pass; 64 bytes: the pointers go to a file.
  for (const Case c : {Case{0, 0, false}, Case{0, 0, true}, Case{10, 0, false},
                       Case{1000, 0, true}, Case{10, 64, true}, Case{1, 64, false}}) {
    SCOPED_TRACE(std::to_string(c.runEntries) + "/" + std::to_string(c.memoryBytes));
    OrderBuffer buffer({c.descending, false}, c.runEntries, c.memoryBytes);
    for (const Row& r : rows) {
      const ExprValue values[2] = {ExprValue::Integer(r.number), ExprValue::Text(r.text)};
      ASSERT_TRUE(buffer.Add(values, r.pointer));
    }
    ASSERT_TRUE(buffer.Finish());
    EXPECT_EQ(buffer.RunsWritten() > 0, c.runEntries != 0);
    const std::vector<uint32_t> expected = Sorted(rows, c.descending);
    ASSERT_EQ(buffer.Size(), expected.size());
    std::vector<uint32_t> got(expected.size());
    for (size_t i = expected.size(); i-- > 0;) ASSERT_TRUE(buffer.At(i, &got[i]));  // backwards
    EXPECT_EQ(got, expected);
    EXPECT_EQ(buffer.IndexOf(expected[1234]), 1234);
    EXPECT_EQ(buffer.IndexOf(999999), -1);
    uint32_t pointer = 0;
    EXPECT_FALSE(buffer.At(expected.size(), &pointer));
  }
}

TEST(OrderBuffer, ComparesAsTheExpressionLanguageDoes) {
  // Trailing blanks do not count; texts that are numbers compare with numbers numerically.
  const ExprValue a[2] = {ExprValue::Text("abc  "), ExprValue::Text("10")};
  const ExprValue b[2] = {ExprValue::Text("abc"), ExprValue::Integer(9)};
  EXPECT_GT(CompareOrderValues(a, b, 2, {false, false}), 0);
  EXPECT_LT(CompareOrderValues(a, b, 2, {false, true}), 0);
  EXPECT_EQ(CompareOrderValues(a, b, 1, {false, true}), 0);
  OrderBuffer empty({false});
  EXPECT_TRUE(empty.Finish());
  EXPECT_EQ(empty.Size(), 0u);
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
  JoinDeclaration& join = view.Join(b, b.Key(1)).Link(2).Project(2).Inner();
  join.Join(c, c.Key(1)).Link(2).ProjectMemo(1);
  view.Join(c, "C:ID = A:ID");
  EXPECT_EQ(RenderViewDeclaration(view),
            "VIEW(FILE)PROJECT(FIELD(1),MEMO(1))"
            "JOIN(B:KeyId,FIELD(2),INNER,PROJECT(FIELD(2)),JOIN(C:KeyId,FIELD(2),PROJECT(MEMO(1))))"
            "JOIN(C:ID = A:ID)");
  const std::vector<files::FileDescriptor*> files = view.Files();
  EXPECT_EQ(files, (std::vector<files::FileDescriptor*>{&a, &b, &c, &c}));
}

}  // namespace
}  // namespace mivo::views
