// What a list control tells the view: a line inserted or removed, the list
// reset, the selection moved; and the line limit of a list that runs all day.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/dispatcher.h"
#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

using Kind = ItemsChange::Kind;

// Records the item changes and selection moves of every list control, each
// with the count and selection the model already holds when it is told.
class ChangeLog final : public View {
 public:
  // For inserts, removals and resets, index and count come from the change itself. The "select"
  // and "items" entries carry no range and leave both at 0. The defaulted comparison lets a test
  // check a whole log at once.
  struct Entry {
    std::string what;  // "insert", "remove", "reset", "items" or "select"
    int index = 0;
    int count = 0;
    int items = 0;      // the model's count when told
    int selection = 0;  // the model's selection when told
    bool operator==(const Entry&) const = default;
  };
  void Changed(Window& window, Change what) override {
    // Qualified because the alias above makes plain Kind mean the kind of an item change. The
    // check also keeps selection changes of other controls away from the unchecked cast.
    if (what == Change::kSelection && window.GetKind() == ui::Kind::kListBox) {
      auto& list = static_cast<ListControl&>(window);
      entries.push_back({"select", 0, 0, list.GetCount(), list.GetCurSel()});
    } else if (what == Change::kItems) {
      auto& list = static_cast<ListControl&>(window);
      entries.push_back({"items", 0, 0, list.GetCount(), list.GetCurSel()});
    }
  }
  // Does not call the base version, which would turn the change into kItems; an "items" entry in a
  // log would therefore mean that a list had not reported the precise change.
  void ItemsChanged(Window& window, const ItemsChange& change) override {
    auto& list = static_cast<ListControl&>(window);
    const char* name = change.kind == Kind::kInserted  ? "insert"
                       : change.kind == Kind::kRemoved ? "remove"
                                                       : "reset";
    entries.push_back({name, change.index, change.count, list.GetCount(), list.GetCurSel()});
  }
  std::vector<Entry> entries;
};

class ListChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Created before the view is attached, so the log begins without anything that creation
    // reports.
    dialog.Create();
    ui.dispatcher.SetView(&log);
  }
  // The log is destroyed before the dialog and the harness, so the dispatcher must let go of it
  // first.
  void TearDown() override { ui.dispatcher.SetView(nullptr); }
  // Appends a line and selects it, as the pages' message lists do.
  static void Write(ListBox& list, const std::string& text) {
    // Uses the returned index because adding may trim old lines, which moves the new line up.
    list.SetCurSel(list.AddString(text));
  }
  testing::Harness ui{test::AddFailure()};
  test::LoggingDialog dialog;
  ChangeLog log;
};

TEST_F(ListChangesTest, EachCallTellsTheViewJustWhatChanged) {
  ListBox& list = dialog.Add<ListBox>(30);
  Write(list, "first");
  Write(list, "second");
  list.InsertString(0, "zeroth");
  list.DeleteString(2);  // the selected line
  list.ResetContent();
  using E = ChangeLog::Entry;
  // The order of notices matters. Adding tells of the insert while the old selection still holds.
  // Deleting the selected line tells of the lost selection first, with the count already down to
  // 2, and then of the removal. A reset is told before its selection change.
  EXPECT_EQ(log.entries, (std::vector<E>{
                             {"insert", 0, 1, 1, kNoItem},
                             {"select", 0, 0, 1, 0},
                             {"insert", 1, 1, 2, 0},
                             {"select", 0, 0, 2, 1},
                             {"insert", 0, 1, 3, 2},  // the selection stays on "second"
                             {"select", 0, 0, 2, kNoItem},
                             {"remove", 2, 1, 2, kNoItem},
                             {"reset", 0, 0, 0, kNoItem},
                             {"select", 0, 0, 0, kNoItem},
                         }));
}

TEST_F(ListChangesTest, ASortedListTellsWhereTheItemWentAndAComboTellsTheSame) {
  ListBox& sorted = dialog.Add<ListBox>(30, true);
  sorted.AddString("b");
  sorted.AddString("a");
  ComboBox& combo = dialog.Add<ComboBox>(31);
  combo.AddString("level");
  // An index of -1 appends, so the log shows the item going in at 1.
  combo.InsertString(-1, "pulse");
  combo.DeleteString(0);
  using E = ChangeLog::Entry;
  // The second entry again has index 0 because "a" sorts before "b". Nothing was selected in
  // either control, so no "select" entries appear.
  EXPECT_EQ(log.entries, (std::vector<E>{{"insert", 0, 1, 1, kNoItem},
                                         {"insert", 0, 1, 2, kNoItem},
                                         {"insert", 0, 1, 1, kNoItem},
                                         {"insert", 1, 1, 2, kNoItem},
                                         {"remove", 0, 1, 1, kNoItem}}));
  EXPECT_EQ(sorted.Items(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"pulse"}));
}

TEST_F(ListChangesTest, AFullListDropsItsOldestTenthInOneStepAndKeepsTheSelectionOnItsLine) {
  ListBox& list = dialog.Add<ListBox>(30);
  list.SetLineLimit(10);
  for (int i = 0; i < 11; ++i) {
    Write(list, "line " + std::to_string(i));
  }
  EXPECT_EQ(list.GetCount(), 11) << "a tenth more than the limit is still kept";
  log.entries.clear();
  // The twelfth line exceeds the limit of 10 plus its tenth, 11 in all, so the two oldest go and
  // 10 remain. The new line went in at 11 and ends up at 11 - 2 = 9.
  const int at = list.AddString("line 11");
  EXPECT_EQ(at, 9) << "the index of the new line once the oldest went";
  using E = ChangeLog::Entry;
  // The insert is reported with all 12 lines still there, then one removal covers both dropped
  // lines. The selection slides from 10 to 8 without a "select" entry, since it stays on the same
  // line.
  EXPECT_EQ(log.entries, (std::vector<E>{{"insert", 11, 1, 12, 10}, {"remove", 0, 2, 10, 8}}));
  EXPECT_EQ(list.GetText(0), "line 2");
  EXPECT_EQ(list.GetText(list.GetCurSel()), "line 10");
  list.SetCurSel(at);
  EXPECT_EQ(list.GetText(list.GetCurSel()), "line 11");
}

TEST_F(ListChangesTest, ASelectionAmongTheDroppedLinesGoesWithThem) {
  ListBox& list = dialog.Add<ListBox>(30);
  list.SetLineLimit(10);
  for (int i = 0; i < 11; ++i) {
    list.AddString("line " + std::to_string(i));
  }
  list.SetCurSel(0);
  log.entries.clear();
  list.AddString("line 11");
  using E = ChangeLog::Entry;
  // Here the selected line is one of the two dropped, so the selection is really lost. That is
  // told before the removal, and both entries already see 10 lines.
  EXPECT_EQ(log.entries, (std::vector<E>{{"insert", 11, 1, 12, 0},
                                         {"select", 0, 0, 10, kNoItem},
                                         {"remove", 0, 2, 10, kNoItem}}));
}

TEST_F(ListChangesTest, AListThatRunsAllDayStaysWithinItsLimitAndKeepsTheNewestLines) {
  ListBox list{&dialog, LineLimit{1000}};
  for (int i = 0; i < 25'000; ++i) {
    Write(list, "line " + std::to_string(i));
    // 1100 is the limit of 1000 plus the tenth by which a list may overrun before it is trimmed.
    ASSERT_LE(list.GetCount(), 1100);
  }
  EXPECT_GE(list.GetCount(), 1000);
  EXPECT_EQ(list.GetText(list.GetCount() - 1), "line 24999");
  EXPECT_EQ(list.GetCurSel(), list.GetCount() - 1);
  EXPECT_EQ(list.GetText(0), "line " + std::to_string(25'000 - list.GetCount()));
}

TEST_F(ListChangesTest, ALimitSetLaterTrimsAtOnceAndNoLimitKeepsEverything) {
  ListBox& list = dialog.Add<ListBox>(30);
  for (int i = 0; i < 30; ++i) {
    list.AddString("line " + std::to_string(i));
  }
  EXPECT_EQ(list.GetCount(), 30);
  list.SetLineLimit(20);
  EXPECT_EQ(list.GetCount(), 20);
  EXPECT_EQ(list.GetText(0), "line 10");
  // Zero lifts the limit, so the 20 kept lines and 30 new ones make 50.
  list.SetLineLimit(0);
  for (int i = 0; i < 30; ++i) {
    list.AddString("more");
  }
  EXPECT_EQ(list.GetCount(), 50);
}

TEST_F(ListChangesTest, AViewThatKnowsNoItemChangesHearsOfTheItems) {
  // The base view turns every item change into kItems: such a view shows
  // all the items again, as before.
  class ItemsOnly final : public View {
   public:
    void Changed(Window&, Change what) override { items += what == Change::kItems ? 1 : 0; }
    int items = 0;
  } view;
  // Takes the place of the log that SetUp attached.
  ui.dispatcher.SetView(&view);
  ListBox& list = dialog.Add<ListBox>(30);
  list.AddString("a");
  list.DeleteString(0);
  list.ResetContent();
  // One for each call. The reset counts too, although the list was already empty by then.
  EXPECT_EQ(view.items, 3);
}

}  // namespace
}  // namespace orn::ui
