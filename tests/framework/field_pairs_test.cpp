// Field pairs and buffered field pairs over fields of two record buffers of mixed types.
#include <gtest/gtest.h>

#include <string>

#include "framework/field_pairs.h"
#include "runtime/core/runtime_errors.h"

namespace mivo {
namespace {

// Two record buffers whose fields are paired: a LONG with a SHORT, a CSTRING with a STRING.
struct Records {
  int32_t leftNumber = 0;
  char leftText[12] = {};
  int16_t rightNumber = 0;
  char rightText[6] = {};

  FieldRef LeftNumber() { return {FieldType::Long, &leftNumber, sizeof leftNumber}; }
  FieldRef LeftText() { return {FieldType::CString, leftText, sizeof leftText}; }
  FieldRef RightNumber() { return {FieldType::Short, &rightNumber, sizeof rightNumber}; }
  FieldRef RightText() { return {FieldType::String, rightText, sizeof rightText}; }
  std::string Right() const { return std::string(rightText, sizeof rightText); }
};

TEST(FieldPairs, AssignClearAndCompareAsAWhole) {
  Records r;
  FieldPairsClass pairs;
  pairs.Init();
  EXPECT_EQ(pairs.EqualLeftRight(), 1);  // an empty list
  pairs.AddPair(r.LeftNumber(), r.RightNumber());
  pairs.AddPair(r.LeftText(), r.RightText());

  r.leftNumber = 42;
  FieldFromText(r.LeftText(), "DATA");
  EXPECT_EQ(pairs.EqualLeftRight(), 0);
  pairs.AssignLeftToRight();
  EXPECT_EQ(r.rightNumber, 42);
  EXPECT_EQ(r.Right(), "DATA  ");
  EXPECT_EQ(pairs.EqualLeftRight(), 1);  // "DATA" equals "DATA  "
  EXPECT_EQ(pairs.Equal(), 1);

  r.rightNumber = 7;  // one pair differs
  EXPECT_EQ(pairs.EqualLeftRight(), 0);
  pairs.AssignRightToLeft();
  EXPECT_EQ(r.leftNumber, 7);
  EXPECT_STREQ(r.leftText, "DATA  ");

  pairs.ClearRight();
  EXPECT_EQ(r.rightNumber, 0);
  EXPECT_EQ(r.Right(), "      ");
  pairs.ClearLeft();
  EXPECT_EQ(r.leftNumber, 0);
  EXPECT_EQ(pairs.EqualLeftRight(), 1);

  pairs.Init();  // starts over with an empty list
  EXPECT_TRUE(pairs.List->empty());
  pairs.Kill();
  pairs.Kill();
  EXPECT_EQ(pairs.List, nullptr);
}

TEST(BufferedPairs, TheBufferRemembersAValueOfTheRightFieldsType) {
  Records r;
  r.rightNumber = 5;
  BufferedPairsClass pairs;
  pairs.Init();
  EXPECT_EQ(pairs.RealList, pairs.List.get());
  pairs.AddPair(r.LeftNumber(), r.RightNumber());
  EXPECT_EQ(pairs.EqualRightBuffer(), 0);  // the buffer starts blank
  pairs.AssignRightToBuffer();
  EXPECT_EQ(pairs.EqualRightBuffer(), 1);
  r.rightNumber = 6;
  EXPECT_EQ(pairs.EqualRightBuffer(), 0);
  pairs.AssignBufferToRight();
  EXPECT_EQ(r.rightNumber, 5);
  pairs.AssignBufferToLeft();
  EXPECT_EQ(r.leftNumber, 5);
  EXPECT_EQ(pairs.EqualLeftBuffer(), 1);
  EXPECT_EQ(pairs.EqualLeftRight(), 1);  // the inherited operations see the same list

  // A blank right field equals the new blank buffer; the buffer is as wide as the right field.
  pairs.AddPair(r.LeftText(), r.RightText());
  FieldFromText(r.RightText(), "");
  EXPECT_EQ(pairs.EqualRightBuffer(), 1);
  FieldFromText(r.LeftText(), "Hello World");
  pairs.AssignLeftToBuffer();
  EXPECT_EQ(pairs.EqualLeftBuffer(), 0);  // the buffer kept "Hello" only
  pairs.AssignBufferToRight();
  EXPECT_EQ(r.Right(), "Hello ");

  pairs.Kill();
  EXPECT_EQ(pairs.RealList, nullptr);
  EXPECT_EQ(pairs.List, nullptr);
}

TEST(FieldPairs, AddingBeforeInitIsAnAssertion) {
  static std::string module;
  SetAssertionHook([](const std::string& m, int, const std::string&) { module = m; });
  SetTerminationHandler([](int) {});
  Records r;
  FieldPairsClass plain;
  BufferedPairsClass buffered;
  EXPECT_THROW(plain.AddPair(r.LeftNumber(), r.RightNumber()), ProgramTerminated);
  EXPECT_EQ(module, "abutil");
  module.clear();
  EXPECT_THROW(buffered.AddPair(r.LeftNumber(), r.RightNumber()), ProgramTerminated);
  EXPECT_EQ(module, "abutil");
  SetAssertionHook(nullptr);
  SetTerminationHandler(nullptr);
}

}  // namespace
}  // namespace mivo
