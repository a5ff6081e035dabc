// The undo history: steps, groups, redo, marks, and the hooks around them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/param/parameters.h"
#include "recording_set.h"

namespace {

using namespace Nw::Host::Param;
using Testing::RecordingSet;
using Log = std::vector<std::string>;

class UndoTest : public ::testing::Test {
  protected:
    enum { kA, kB, kText, kWindow };

    void SetUp() override {
        set.add(Param::integer("a", 1, 0, 0, 100));
        set.add(Param::integer("b", 2, 0, 0, 100));
        set.add(Param("text", 3, "", 0));
        set.add(Param("window", 4, "", Param::Flag_NoUndo | Param::Flag_NoRefresh));
    }

    // One change as the user interface makes it.
    void change(Index i, std::int32_t v) {
        set.recordChange(i);
        set.setInt(v, i);
    }

    RecordingSet set;
};

TEST_F(UndoTest, OneChangeUndoneAndRedoneWithItsHooks) {
    change(kA, 5);
    EXPECT_EQ(set.log, (Log{"will 0"}));
    set.log.clear();

    EXPECT_TRUE(set.undo());
    EXPECT_EQ(set.getInt(kA), 0);
    EXPECT_EQ(set.log, (Log{"will 0", "changed 0"}));
    EXPECT_TRUE(set.undoList().empty());
    EXPECT_EQ(set.redoList().size(), 1u);

    EXPECT_TRUE(set.redo());
    EXPECT_EQ(set.getInt(kA), 5);
    EXPECT_EQ(set.undoList().size(), 1u);
    EXPECT_FALSE(set.redo());
}

TEST_F(UndoTest, AGroupIsOneStepKeepingEachValueBeforeItsFirstChange) {
    set.beginGroup();
    change(kB, 7);
    change(kA, 1);
    set.beginGroup(); // nested: joins the outer group
    change(kA, 2);
    set.setText("x", kText);
    set.endGroup();
    change(kA, 3);
    set.endGroup();
    ASSERT_EQ(set.undoList().size(), 1u);
    EXPECT_EQ(set.undoList()[0].size(), 2u);
    EXPECT_EQ(set.undoList()[0].at(kA).integer(), 0);
    EXPECT_EQ(set.groupDepth(), 0);

    set.log.clear();
    EXPECT_TRUE(set.undo());
    EXPECT_EQ(set.getInt(kA), 0);
    EXPECT_EQ(set.getInt(kB), 0);
    EXPECT_EQ(set.getText(kText), "x"); // never recorded
    // Entries are applied in ascending index order.
    EXPECT_EQ(set.log, (Log{"will 0", "changed 0", "will 1", "changed 1"}));
    EXPECT_FALSE(set.undo());

    EXPECT_TRUE(set.redo());
    EXPECT_EQ(set.getInt(kA), 3);
    EXPECT_EQ(set.getInt(kB), 7);
}

TEST_F(UndoTest, EmptyGroupsAndEmptyListsAreNoSteps) {
    EXPECT_FALSE(set.undo());
    set.beginGroup();
    set.endGroup();
    EXPECT_TRUE(set.undoList().empty());

    change(kA, 5);
    EXPECT_TRUE(set.undo());
    ASSERT_EQ(set.redoList().size(), 1u);
    EXPECT_FALSE(set.undo()); // nothing left: the redo list stays as it was
    EXPECT_EQ(set.redoList().size(), 1u);

    set.redo();
    set.beginGroup(); // left open and empty: undo closes and drops it, then undoes the change
    EXPECT_TRUE(set.undo());
    EXPECT_EQ(set.getInt(kA), 0);
    EXPECT_TRUE(set.undoList().empty());
    EXPECT_EQ(set.groupDepth(), 0);
    set.endGroup(); // an unmatched end is harmless
    EXPECT_EQ(set.groupDepth(), 0);
}

TEST_F(UndoTest, ANewChangeClearsRedoButAnUnrecordedParameterDoesNot) {
    change(kA, 5);
    change(kA, 6);
    set.undo();
    ASSERT_EQ(set.redoList().size(), 1u);

    set.recordChange(kWindow);
    set.setText("window state", kWindow);
    EXPECT_EQ(set.redoList().size(), 1u);
    EXPECT_EQ(set.undoList().size(), 1u);

    change(kB, 9);
    EXPECT_TRUE(set.redoList().empty());
    EXPECT_FALSE(set.redo());
    EXPECT_EQ(set.getInt(kA), 5);
}

// The effect refreshes a parameter from its live state before it is recorded, and reacts to
// undone values by changing another one: that reaction must not enter the history.
class LiveSet : public Parameters {
  public:
    int live = 0;
    bool cascade = false;

    void valueWillChange(Index i) override {
        if (i == 0) setInt(live, 0);
    }
    void valueChanged(Index i) override {
        if (i == 0 && cascade) {
            recordChange(1);
            setInt(getInt(0) * 10, 1);
        }
    }
};

TEST(UndoHooks, RecordingCapturesTheRefreshedValue) {
    LiveSet set;
    set.add(Param::integer("key", 1, 0, 0, 1000));
    set.live = 42; // the key edited by a tool, not yet copied into the parameter
    set.recordChange(0);
    set.setInt(1, 0);
    EXPECT_EQ(set.undoList().back().at(0).integer(), 42);
    set.live = 1;
    set.undo();
    EXPECT_EQ(set.getInt(0), 42);
}

TEST(UndoHooks, NothingIsRecordedWhileUndoApplies) {
    LiveSet set;
    set.add(Param::integer("key", 1, 0, 0, 1000));
    set.add(Param::integer("follower", 2, 0, 0, 1000));
    set.recordChange(0);
    set.live = 3;
    set.setInt(3, 0);
    set.recordChange(0);
    set.setInt(4, 0);
    set.live = 4;

    set.cascade = true;
    ASSERT_TRUE(set.undo());
    EXPECT_EQ(set.getInt(0), 3);
    EXPECT_EQ(set.getInt(1), 30); // the reaction happened
    EXPECT_EQ(set.undoList().size(), 1u);
    EXPECT_EQ(set.redoList().size(), 1u); // and the redo list survived it
    ASSERT_TRUE(set.redo());
    EXPECT_EQ(set.getInt(0), 4);
    EXPECT_EQ(set.undoList().size(), 2u);

    set.recordChange(1); // recording works again afterwards
    EXPECT_EQ(set.undoList().size(), 3u);
}

TEST_F(UndoTest, ResetAfterRecordAllIsOneStep) {
    change(kA, 5);
    change(kB, 6);
    set.setText("before", kText);
    set.setText("kept out", kWindow);
    set.log.clear();

    set.recordAll();
    EXPECT_EQ(set.log, (Log{"will 0", "will 1", "will 2"}));
    set.resetToDefaults();
    EXPECT_EQ(set.undoList().size(), 3u);
    EXPECT_EQ(set.undoList().back().size(), 3u);

    EXPECT_TRUE(set.undo());
    EXPECT_EQ(set.getInt(kA), 5);
    EXPECT_EQ(set.getInt(kB), 6);
    EXPECT_EQ(set.getText(kText), "before");
    EXPECT_EQ(set.getText(kWindow), ""); // not in the history: stays reset
}

TEST_F(UndoTest, RevertToMarkWalksTheHistoryBothWays) {
    EXPECT_FALSE(set.revertToMark()); // no mark
    change(kA, 1);
    set.setMark();
    EXPECT_EQ(set.undoMark(), 2u);
    change(kA, 2);
    change(kB, 3);

    EXPECT_TRUE(set.revertToMark());
    EXPECT_EQ(set.undoList().size(), 1u);
    EXPECT_EQ(set.redoList().size(), 2u);
    EXPECT_EQ(set.getInt(kA), 1);
    EXPECT_EQ(set.getInt(kB), 0);

    set.undo(); // behind the mark: revert redoes forward to it
    EXPECT_EQ(set.getInt(kA), 0);
    EXPECT_TRUE(set.revertToMark());
    EXPECT_EQ(set.undoList().size(), 1u);
    EXPECT_EQ(set.getInt(kA), 1);
    EXPECT_TRUE(set.revertToMark()); // already there: nothing to do, still true

    change(kB, 4);
    set.setMark(); // at depth 2
    set.undo();
    set.undo();
    change(kB, 5);                    // a new branch: the marked steps left with the redo list
    EXPECT_FALSE(set.revertToMark()); // behind the mark with nothing to redo
    EXPECT_EQ(set.getInt(kB), 5);

    change(kA, 5);
    set.beginGroup();
    change(kA, 6);
    EXPECT_TRUE(set.revertToMark()); // closes the open group first
    EXPECT_EQ(set.getInt(kA), 5);
    EXPECT_EQ(set.groupDepth(), 0);
}

TEST_F(UndoTest, CopiesCarryTheHistory) {
    change(kA, 1);
    set.setMark();
    change(kA, 2);
    set.undo();
    set.beginGroup();

    const Parameters copy(set);
    EXPECT_EQ(copy.undoList(), set.undoList());
    EXPECT_EQ(copy.redoList(), set.redoList());
    EXPECT_EQ(copy.undoMark(), 2u);
    EXPECT_EQ(copy.groupDepth(), 1);

    Parameters assigned;
    assigned = set;
    EXPECT_EQ(assigned.size(), set.size());
    EXPECT_EQ(assigned.undoList(), set.undoList());
    EXPECT_TRUE(assigned.redo());
    EXPECT_EQ(assigned.getInt(kA), 2);
    EXPECT_EQ(set.getInt(kA), 1); // the original is untouched
}

} // namespace
