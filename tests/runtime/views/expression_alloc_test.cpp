// Evaluating a compiled filter allocates nothing once its work buffers have grown: the whole
// binary counts heap allocations through a replaced operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "runtime/views/expression.h"
#include "tests/runtime/views/expression_fixture.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Once the optimiser inlines these into the test's own new and delete, GCC takes the malloc
// above and the free below for a mismatched pair; they are the pair this file defines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace mivo {
namespace {

TEST(ExpressionAllocation, EvaluatingAllocatesNothing) {
  testing::ExpressionRecord record;
  record.Fill();
  ExpressionBindings bindings;
  record.BindInto(bindings);
  const char* texts[] = {
      "UPPER(DAT:COMPANY) >= 'O''B' AND UPPER(DAT:COMPANY) <= 'O''B\xFF' AND DAT:ID = 42",
      "INSTRING('CHECK',UPPER(DAT:NOTE),1,1) <> 0 AND SUB(DAT:COMPANY,1,3) = 'O''B'",
      "INSTRING('3/15',FORMAT(DAT:DATE,@D2),1,1) <> 0 AND FORMAT(DAT:RATE,@N8.2) <> ''",
      "CLIP(DAT:COMPANY) & '-' & DAT:ID & '-' & DAT:RATE * 2 & LEFT(DAT:CSTR, 30) <> 'x'",
      "DAT:RATE / 3 > 4 AND INLIST(DAT:ID, 1, 2, '42') AND YEAR(DAT:DATE) = 2021",
  };
  for (const char* text : texts) {
    Expression expression;
    record.id = 42;
    ASSERT_TRUE(expression.Compile(text, bindings)) << expression.ErrorMessage();
    // Each stack slot has two buffers, used in turn: two rounds grow them all.
    ASSERT_TRUE(expression.IsTrue()) << text;
    ASSERT_TRUE(expression.IsTrue()) << text;
    long before = allocations.load();
    for (int i = 0; i < 1000; ++i) {
      record.id = 42 + (i % 2);
      expression.IsTrue();
    }
    EXPECT_EQ(allocations.load() - before, 0) << text;
  }
}

}  // namespace
}  // namespace mivo
