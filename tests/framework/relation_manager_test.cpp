// Relation manager over three related WMK files (parent, child, grandchild): deletes and
// updates under each referential-integrity mode, inside transactions, and opening and
// closing a cyclic relation graph.
#include <filesystem>

#include "tests/framework/file_fixture.h"

namespace mivo::testing {
namespace {

using RowList = std::vector<std::pair<int32_t, int32_t>>;

// Cascade on both links: deleting parent 1 also removes its children 10 and 11 and their
// grandchildren, so only the rows of parent 2 remain. Delete(0) shows no box at all, which
// BoxCount checks.
TEST_F(RelatedFilesTest, CascadeDeleteRemovesChildrenAndGrandchildren) {
  Relate(RICascade, RICascade);
  Fill();
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  ASSERT_TRUE(Read(accessParent_, parent_, 1));
  EXPECT_EQ(relateParent_.Delete(0), LevelBenign);
  relateParent_.Close();
  EXPECT_EQ(BoxCount(), 0u);
  EXPECT_EQ(Rows(parent_), (RowList{{2, 0}}));
  EXPECT_EQ(Rows(child_, 2), (RowList{{20, 2}}));
  EXPECT_EQ(Rows(grand_, 2), (RowList{{200, 20}}));
  // Close leaves no file of the relation open, so the Opened counters are back to zero.
  EXPECT_EQ(accessParent_.State().Opened, 0);
  EXPECT_EQ(accessChild_.State().Opened, 0);
}

TEST_F(RelatedFilesTest, RestrictDeleteRefusesAndAsksWhetherToRetry) {
  Relate(RIRestrict, RIRestrict);
  Fill();
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  ASSERT_TRUE(Read(accessParent_, parent_, 1));
  // The three scripted answers are used by the three boxes in order: Yes confirms the delete, Ok
  // dismisses the integrity error, and No declines the record delete error's offer to retry.
  backend_.ScriptAnswers({button::Yes, button::Ok, button::No});
  EXPECT_EQ(relateParent_.Delete(1), LevelNotify);
  relateParent_.Close();
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, "Confirm Delete");
  EXPECT_EQ(boxes[1].caption, "Referential Integrity Delete Error");
  EXPECT_EQ(boxes[1].text,
            "This record is referenced from the file " + childPath_ +
                ". This record cannot be deleted while these references exist.");
  EXPECT_EQ(boxes[2].caption, "Record Delete Error");
  // A refused delete changes no file: both parents and all three children and grandchildren are
  // still there.
  EXPECT_EQ(Rows(parent_), (RowList{{1, 0}, {2, 0}}));
  EXPECT_EQ(Rows(child_).size(), 3u);
  EXPECT_EQ(Rows(grand_).size(), 3u);
}

TEST_F(RelatedFilesTest, ClearDeleteBlanksTheChildrensLinks) {
  Relate(RIClear, RIClear);
  Fill();
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  ASSERT_TRUE(Read(accessParent_, parent_, 1));
  EXPECT_EQ(relateParent_.Delete(0), LevelBenign);
  relateParent_.Close();
  EXPECT_EQ(Rows(parent_), (RowList{{2, 0}}));
  // Clear sets the link of children 10 and 11 to 0 but keeps the rows. The grandchildren still
  // point at child ids 10 and 20, which did not change, so they are left alone.
  EXPECT_EQ(Rows(child_, 2), (RowList{{10, 0}, {11, 0}, {20, 2}}));
  EXPECT_EQ(Rows(grand_, 2), (RowList{{100, 10}, {101, 10}, {200, 20}}));
}

TEST_F(RelatedFilesTest, DeclinedConfirmationChangesNothing) {
  Relate(RICascade, RICascade);
  Fill();
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  ASSERT_TRUE(Read(accessParent_, parent_, 1));
  // Declining the confirmation stops the delete before any file is touched, and the call reports
  // LevelNotify.
  backend_.ScriptAnswers({button::No});
  EXPECT_EQ(relateParent_.Delete(1), LevelNotify);
  relateParent_.Close();
  EXPECT_EQ(Rows(child_).size(), 3u);
}

// One case per update mode, with the rows and the caption expected after parent 1's link field is
// set to 5.
struct UpdateCase {
  uint8_t mode;
  uint8_t result;
  RowList children;       // (id, parent id) after changing parent 1 to 5
  RowList parents;
  const char* caption;  // message shown, or null
};

TEST_F(RelatedFilesTest, ChangingTheParentsLinkAppliesTheUpdateMode) {
  const UpdateCase cases[] = {
      {RICascade, LevelBenign, {{10, 5}, {11, 5}, {20, 2}}, {{2, 0}, {5, 0}}, nullptr},
      {RIClear, LevelBenign, {{10, 0}, {11, 0}, {20, 2}}, {{2, 0}, {5, 0}}, nullptr},
      {RIRestrict, LevelNotify, {{10, 1}, {11, 1}, {20, 2}}, {{1, 0}, {2, 0}},
       "Referential Integrity Update Error"},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // Each case starts from nothing. The managers are killed and initialised again and the three
    // WMK files are removed, so Fill writes the same rows. Without this, the parent 5 left by the
    // cascade case would carry into the next one.
    relateParent_.Kill();
    relateChild_.Kill();
    relateParent_.Init(accessParent_, 1);
    relateChild_.Init(accessChild_, 1);
    std::filesystem::remove(parentPath_ + ".WMK");
    std::filesystem::remove(childPath_ + ".WMK");
    std::filesystem::remove(grandPath_ + ".WMK");
    Relate(c.mode, RINone);
    Fill();
    // Boxes shown before the update are counted, so only boxes raised by the update are compared.
    const size_t shown = BoxCount();
    ASSERT_EQ(relateParent_.Open(), LevelBenign);
    ASSERT_TRUE(Read(accessParent_, parent_, 1));
    // Save runs before the link field changes. The restrict case expects the field to be back at 1
    // afterward.
    relateParent_.Save();
    SetLong(parent_, 1, 5);
    // Ok answers the single box, which only the restrict case raises.
    backend_.ScriptAnswers({button::Ok});
    EXPECT_EQ(relateParent_.Update(), c.result);
    if (c.mode == RIRestrict) {
      EXPECT_EQ(LongOf(parent_, 1), 1);  // link put back
    }
    relateParent_.Close();
    EXPECT_EQ(Rows(child_, 2), c.children);
    EXPECT_EQ(Rows(parent_), c.parents);
    // The grandchild relation uses RINone and its links hold child ids, which never change here,
    // so every case leaves the grandchildren as they were.
    EXPECT_EQ(Rows(grand_, 2), (RowList{{100, 10}, {101, 10}, {200, 20}}));
    if (c.caption != nullptr) {
      ASSERT_EQ(BoxCount(), shown + 1);
      EXPECT_EQ(LastBox().caption, c.caption);
    } else {
      EXPECT_EQ(BoxCount(), shown);
    }
  }
}

// A cascade started from the middle file: child 10 becomes 15, and grandchildren 100 and 101
// follow it to 15.
TEST_F(RelatedFilesTest, CascadeUpdateReachesTheGrandchildren) {
  Relate(RICascade, RICascade);
  Fill();
  ASSERT_EQ(relateChild_.Open(), LevelBenign);
  ASSERT_TRUE(Read(accessChild_, child_, 10));
  relateChild_.Save();
  SetLong(child_, 1, 15);
  EXPECT_EQ(relateChild_.Update(), LevelBenign);
  relateChild_.Close();
  EXPECT_EQ(Rows(child_, 2), (RowList{{11, 1}, {15, 1}, {20, 2}}));
  EXPECT_EQ(Rows(grand_, 2), (RowList{{100, 15}, {101, 15}, {200, 20}}));
}

// Although the relations form a cycle, opening from the parent counts each file as opened exactly
// once. Only the parent is actually in use, and closing undoes both counts for all three files.
TEST_F(RelatedFilesTest, CyclicGraphOpensAndClosesEachFileOnce) {
  Relate(RICascade, RICascade);  // the child also refers back to its parent
  Fill();
  ASSERT_EQ(relateParent_.Open(), LevelBenign);
  EXPECT_EQ(accessParent_.State().Opened, 1);
  EXPECT_EQ(accessChild_.State().Opened, 1);
  EXPECT_EQ(accessGrand_.State().Opened, 1);
  EXPECT_EQ(accessParent_.State().Used, 1);  // the file itself is open now
  EXPECT_EQ(accessChild_.State().Used, 0);   // related files stay lazy
  relateParent_.Close();
  for (FileManager* m : {&accessParent_, &accessChild_, &accessGrand_}) {
    EXPECT_EQ(m->State().Opened, 0);
    EXPECT_EQ(m->State().Used, 0);
  }
}

}  // namespace
}  // namespace mivo::testing
