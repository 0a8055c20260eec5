// The list widgets under the model's item changes, offscreen: they show the
// model's lines after appends, trims, removals and resets, change only the
// rows concerned, follow the selection to the newest line and keep room for
// the widest line.
#include <string>
#include <vector>

#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QScrollBar>
#include <gtest/gtest.h>

#include "qt_harness.h"
#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/layout.h"

namespace orn::qt {
namespace {

// The bare dialog the list tests drive, with one combo box above one list box. The two references
// are declared below the constructor but are bound before its body runs, so SetLayout can already
// name them.
class Lines : public ui::Dialog {
 public:
  Lines() : Dialog("Lines") { SetLayout(ui::Column{combo, list}); }
  ui::ComboBox& combo = Add<ui::ComboBox>(1);
  ui::ListBox& list = Add<ui::ListBox>(2);
  // As the pages write a line: appended and selected.
  void Write(const std::string& text) { list.SetCurSel(list.AddString(text)); }
};

std::vector<std::string> Rows(const QListWidget& widget) {
  std::vector<std::string> rows;
  for (int i = 0; i < widget.count(); ++i) {
    rows.push_back(widget.item(i)->text().toStdString());
  }
  return rows;
}

std::vector<std::string> Rows(const QComboBox& widget) {
  std::vector<std::string> rows;
  for (int i = 0; i < widget.count(); ++i) {
    rows.push_back(widget.itemText(i).toStdString());
  }
  return rows;
}

class QtListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The limit is set before the widgets exist. With 20 lines allowed the list may run a tenth
    // over, to 22, before the oldest lines are cut.
    lines.list.SetLineLimit(20);
    lines.Create();
    ui.Settle();
    // The widget exists once Create has run. A failed assertion here in SetUp keeps the test body
    // from running, so the tests use the pointer unchecked.
    widget = ui.Widget<QListWidget>(lines.list);
    ASSERT_NE(widget, nullptr);
  }
  // The widget shows the model's lines and selection.
  void ExpectSame() {
    EXPECT_EQ(Rows(*widget), lines.list.Items());
    EXPECT_EQ(widget->currentRow(), lines.list.GetCurSel());
  }
  // Declared before the dialog, so the clock, dispatcher and view are installed before it is made
  // and still there when it is destroyed.
  testing::QtHarness ui;
  Lines lines;
  QListWidget* widget = nullptr;
};

TEST_F(QtListViewTest, TheWidgetShowsTheModelsLinesThroughAppendsTrimsAndResets) {
  for (int i = 0; i < 22; ++i) {
    lines.Write("line " + std::to_string(i));
  }
  ExpectSame();
  lines.Write("line 22");  // a tenth over the limit: the oldest go
  EXPECT_EQ(lines.list.GetCount(), 20);
  ExpectSame();
  for (int i = 23; i < 75; ++i) {
    lines.Write("line " + std::to_string(i));
    // Compared after each line, because the cuts recur along the way. The assertion stops at the
    // first line where widget and model part.
    ASSERT_EQ(Rows(*widget), lines.list.Items()) << "after line " << i;
  }
  ExpectSame();
  lines.list.InsertString(3, "inserted");
  lines.list.DeleteString(0);
  // Removing the selected row leaves no selection in its place. ExpectSame compares the two sides
  // with each other, so the -1 is checked separately below.
  lines.list.DeleteString(lines.list.GetCurSel());
  ExpectSame();
  EXPECT_EQ(widget->currentRow(), -1);
  EXPECT_TRUE(widget->selectedItems().isEmpty());
  lines.list.ResetContent();
  ExpectSame();
  lines.Write("after the reset");
  ExpectSame();
}

TEST_F(QtListViewTest, AnAppendLeavesTheRowsThereAndTheNewestLineInSight) {
  for (int i = 0; i < 15; ++i) {
    lines.Write("line " + std::to_string(i));
  }
  ui.Settle();
  // A mark only the widget's own rows carry: rows made again lose it.
  widget->item(0)->setData(Qt::UserRole, 1);
  widget->item(14)->setData(Qt::UserRole, 14);
  lines.Write("line 15");
  ui.Settle();
  // A cleared and refilled widget would have new items without this data. Sixteen lines stay under
  // the limit of 20, so no cut takes row 0 away.
  EXPECT_EQ(widget->item(0)->data(Qt::UserRole), 1) << "the rows already shown are not made again";
  EXPECT_EQ(widget->item(14)->data(Qt::UserRole), 14);
  ASSERT_NE(widget->currentItem(), nullptr);
  EXPECT_EQ(widget->currentItem()->text(), "line 15");
  EXPECT_TRUE(widget->viewport()->rect().contains(widget->visualItemRect(widget->currentItem())))
      << "scrolled to the newest line";
  QScrollBar* bar = widget->verticalScrollBar();
  // Checked first, since with nothing to scroll the next comparison would hold as 0 equals 0.
  EXPECT_GT(bar->maximum(), 0) << "more lines than the list shows";
  EXPECT_EQ(bar->value(), bar->maximum()) << "the scroll bar shows the end of the list";
}

TEST_F(QtListViewTest, TheWidestLineKeepsItsRoomUntilTheListIsReset) {
  lines.Write("short");
  ui.Settle();
  const int narrow = widget->minimumWidth();
  const std::string wide(120, 'W');
  lines.Write(wide);
  ui.Settle();
  const int room = QFontMetrics(widget->font()).horizontalAdvance(QString::fromStdString(wide));
  // The room is the bare text advance. The widget's minimum must exceed it to leave space for what
  // surrounds the text, while the viewport needs at least the text itself.
  EXPECT_GT(widget->minimumWidth(), room);
  EXPECT_GE(widget->viewport()->width(), room);
  EXPECT_GE(widget->visualItemRect(widget->item(1)).width(), room) << "the wide line shows whole";
  for (int i = 0; i < 30; ++i) {
    lines.Write("short " + std::to_string(i));  // the wide line is trimmed away
  }
  // Searching backwards from position 0 can match at the very start alone, so a result of 0 means
  // the line begins with "short".
  EXPECT_EQ(lines.list.Items()[0].rfind("short", 0), 0u);
  EXPECT_GT(widget->minimumWidth(), room) << "the width does not jump while lines come";
  lines.list.ResetContent();
  lines.Write("short");
  // The reset forgets the widest line, so the same single short line gives the same minimum as at
  // the start.
  EXPECT_EQ(widget->minimumWidth(), narrow);
}

TEST_F(QtListViewTest, AComboBoxShowsTheModelsItemsThroughInsertsAndRemovals) {
  auto* combo = ui.Widget<QComboBox>(lines.combo);
  ASSERT_NE(combo, nullptr);
  lines.combo.AddString("1");
  lines.combo.AddString("2");
  // The selection stays with its item, not its index: "2" is chosen at 1, moves to 0 when "1"
  // goes, and is back at 1 once "'1" is put in front.
  lines.combo.SetCurSel(1);
  lines.combo.DeleteString(0);
  lines.combo.InsertString(0, "'1");
  EXPECT_EQ(Rows(*combo), lines.combo.Items());
  EXPECT_EQ(combo->currentIndex(), lines.combo.GetCurSel());
  EXPECT_EQ(combo->currentText(), "2");
  const int before = combo->minimumWidth();
  lines.combo.AddString("a much longer item than the others");
  EXPECT_GT(combo->minimumWidth(), before);
  lines.combo.ResetContent();
  EXPECT_EQ(combo->count(), 0);
  EXPECT_EQ(combo->currentIndex(), -1);
}

}  // namespace
}  // namespace orn::qt
