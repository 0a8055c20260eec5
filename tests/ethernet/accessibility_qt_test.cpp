// The three pages of a session as assistive technology meets them, through
// Qt's accessibility interfaces offscreen: every control named by its own
// label (never by its group box, nor a combo box by its current item), no
// name with a line break or blanks at its ends, the lists of messages named,
// the windows with the roles of a frame and a dialog, and Tab reaching the
// page tabs and the sheet's OK and Cancel.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QPushButton>
#include <QTabBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "../qt/qt_harness.h"
#include "diagnostics/diagnostics_page.h"
#include "editor_fixture.h"
#include "ethernet/ethernet_contents_dlg.h"
#include "ethernet/ethernet_programmer_dlg.h"
#include "ethernet/programming_parent_dlg.h"
#include "fields/ethernet_config.h"
#include "shell/top_level_sheet.h"
#include "ui/prompts.h"
#include "ui/scripted_prompter.h"

namespace orn::testsupport {
namespace {

// One control as the accessibility tree shows it.
struct Named {
  QAccessible::Role role;
  QString name;
  QWidget* widget;
};

// Collect still walks through nodes of other roles but leaves them out of its result, so a new
// kind of control goes unchecked by these tests until its role is added to the list.
bool IsControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::List:
    case QAccessible::PushButton:
      return true;
    default:
      return false;
  }
}

// What a screen reader says a control is: its name, or for a combo box
// (whose name on Linux is its current item) the label it is labelled by.
QString SpokenName(QAccessibleInterface* node) {
  if (node->role() == QAccessible::ComboBox) {
    for (const auto& [label, relation] : node->relations(QAccessible::Label)) {
      (void)relation;
      QString text = label->text(QAccessible::Name).trimmed();
      // A label text such as "Config:" loses its colon and compares equal to "Config", so combo
      // boxes and other fields can be checked against the same style of name.
      if (text.endsWith(QLatin1Char(':'))) {
        text.chop(1);
      }
      return text;
    }
    // A combo box without a label gets an empty name rather than its current item, and the test of
    // the three pages reports it as unnamed.
    return {};
  }
  return node->text(QAccessible::Name);
}

// The controls a user can see, depth first; an edit part's combo box stands
// for it.
void Collect(QAccessibleInterface* node, std::vector<Named>& out, int depth = 0) {
  if (node == nullptr || depth > 40) {
    return;
  }
  auto* widget = qobject_cast<QWidget*>(node->object());
  // isVisible() is false for a widget on a page that is not shown, so the walk from the sheet
  // reports the active page and the frame around it. Nodes without a widget of their own are
  // passed over, but their children are still visited.
  const bool shown = widget != nullptr && widget->isVisible();
  if (shown && IsControl(node->role()) &&
      qobject_cast<QComboBox*>(widget->parentWidget()) == nullptr) {
    out.push_back({node->role(), SpokenName(node), widget});
  }
  for (int i = 0; i < node->childCount(); ++i) {
    Collect(node->child(i), out, depth + 1);
  }
}

// The search starts at the parent and stops at the nearest group box, so nested groups give the
// inner title. Outside a group the result is empty, which the tests take as having no title to
// clash with.
QString GroupTitle(const QWidget* widget) {
  for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
      return group->title();
    }
  }
  return {};
}

std::string Dump(const std::vector<Named>& controls) {
  std::string out;
  for (const Named& c : controls) {
    out += std::to_string(static_cast<int>(c.role)) + " \"" + c.name.toStdString() + "\" in \"" +
           GroupTitle(c.widget).toStdString() + "\"\n";
  }
  return out;
}

class AccessibilityTest : public ::testing::Test {
 protected:
  AccessibilityTest() {
    // The prompter and the opener are process-wide pointers to members of this fixture, which is
    // why the destructor sets them back to null before the members go.
    EditorTest::Reset();
    platform::SetPrompter(&prompter);
    ui::SetFileOpener(&opener);
  }
  ~AccessibilityTest() override {
    // The sheet is null if a test did not call Open. Its window is destroyed and the pending
    // events handled while the pages still exist; then the global page pointers are cleared, and
    // the sheet goes before the pages it was given by reference.
    if (sheet) {
      sheet->DestroyWindow();
      ui.Settle();
    }
    SetContentsPage(nullptr);
    SetProgrammingPage(nullptr);
    sheet.reset();
    diagnostics.reset();
    programming.reset();
    contents.reset();
    ui::SetFileOpener(nullptr);
    platform::SetPrompter(nullptr);
    EditorTest::Reset();
  }

  void Open(int32_t code) {
    PrepareStation(folder.Path(), code, 256);
    contents = std::make_unique<CContentsParentDlg>(ethernet);
    programming = std::make_unique<CProgrammingParentDlg>(ethernet);
    diagnostics = std::make_unique<CDiagnostics>(ethernet);
    sheet = std::make_unique<ui::PropertySheet>("ORN62xx Utility");
    // The order of these calls fixes the page indexes used by PageControls and SetActivePage: 0 is
    // the contents, 1 the programmer, 2 the diagnostics.
    sheet->AddPage(*contents);
    sheet->AddPage(*programming);
    sheet->AddPage(*diagnostics);
    SetContentsPage(contents.get());
    SetProgrammingPage(programming.get());
    sheet->Create();
    ui.Settle();
    ui.Activate(*sheet);
  }

  // The named controls of the page shown at `index`.
  std::vector<Named> PageControls(int index) {
    // EXPECT is used because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(sheet->SetActivePage(index));
    ui.Settle();
    std::vector<Named> controls;
    Collect(QAccessible::queryAccessibleInterface(ui.view.WidgetFor(*sheet)), controls);
    return controls;
  }

  orn::testing::TempFolder folder;
  qt::testing::QtHarness ui;
  ui::ScriptedPrompter prompter;
  ui::RecordingOpener opener;
  // Declared before the pages that are built from it, so it is destroyed after them.
  EthernetConfig ethernet;
  std::unique_ptr<CContentsParentDlg> contents;
  std::unique_ptr<CProgrammingParentDlg> programming;
  std::unique_ptr<CDiagnostics> diagnostics;
  std::unique_ptr<ui::PropertySheet> sheet;
};

TEST_F(AccessibilityTest, EveryControlOfTheThreePagesIsNamedByItsOwnLabel) {
  Open(0x6250);
  for (int index = 0; index < 3; ++index) {
    SCOPED_TRACE(index);
    const std::vector<Named> controls = PageControls(index);
    // An empty tree would pass the loop below without a single check.
    ASSERT_GT(controls.size(), 5u);
    // Made anew for each page and keyed by group and name, so the same label may appear in two
    // groups or on two pages.
    std::set<QString> editNamesPerGroup;
    for (const Named& c : controls) {
      const QString group = GroupTitle(c.widget);
      EXPECT_FALSE(c.name.isEmpty()) << Dump(controls);
      EXPECT_FALSE(c.name.contains(QLatin1Char('\n'))) << c.name.toStdString();
      EXPECT_EQ(c.name, c.name.trimmed()) << c.name.toStdString();
      if (c.role == QAccessible::EditableText || c.role == QAccessible::ComboBox ||
          c.role == QAccessible::List) {
        EXPECT_TRUE(group.isEmpty() || c.name != group.trimmed())
            << c.name.toStdString() << " is its group's title\n"
            << Dump(controls);
        // Two fields of one group never share a name.
        EXPECT_TRUE(editNamesPerGroup.insert(group + QLatin1Char('/') + c.name).second)
            << c.name.toStdString() << " twice in " << group.toStdString() << "\n"
            << Dump(controls);
      }
      if (auto* combo = qobject_cast<QComboBox*>(c.widget);
          combo != nullptr && !combo->currentText().isEmpty()) {
        EXPECT_NE(c.name, combo->currentText()) << "a combo box named by its current item";
      }
    }
  }
}

TEST_F(AccessibilityTest, TheFieldsCarryTheirLabelsAndTheListsTheirNames) {
  Open(0x6250);
  CEthernetContentsDlg& editor = contents->EthernetEditor();
  // Reads the names directly from the widgets, without Collect's test for visibility, so the
  // programmer and diagnostics pages need not be made active first.
  const auto name = [this](const ui::Window& window) {
    return SpokenName(QAccessible::queryAccessibleInterface(ui.view.WidgetFor(window)))
        .toStdString();
  };
  EXPECT_EQ(name(editor.macCurrent), "Current");
  EXPECT_EQ(name(editor.macMaximum), "Maximum");
  EXPECT_EQ(name(editor.stringText[0]), "Manufacturer");
  EXPECT_EQ(name(editor.macIncrement), "Increment by");
  EXPECT_EQ(name(editor.pmeConfig), "Config");
  EXPECT_EQ(name(editor.vendorId), "Vendor ID (hex)");
  EXPECT_EQ(name(programming->EthernetProgrammer().messageList), "Programmer messages");
  EXPECT_EQ(name(diagnostics->messages), "Test messages");
}

TEST_F(AccessibilityTest, TheSheetIsAFrameWindowAndADialogADialog) {
  Open(0x6200);
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(ui.view.WidgetFor(*sheet));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window);
  EXPECT_EQ(frame->text(QAccessible::Name).toStdString(), "ORN62xx Utility");
  ui::Dialog dialog("Choose Device");
  ui::Button& ok = dialog.Add<ui::Button>(ui::kIdOk, "OK", true);
  dialog.SetLayout(ui::Column{ok});
  dialog.Create();
  ui.Settle();
  QAccessibleInterface* box = QAccessible::queryAccessibleInterface(ui.view.WidgetFor(dialog));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->role(), QAccessible::Dialog);
  dialog.DestroyWindow();
}

TEST_F(AccessibilityTest, TabReachesThePageTabsAndTheSheetsOkAndCancel) {
  Open(0x6200);
  QWidget* frame = ui.view.WidgetFor(*sheet);
  auto* tabBar = frame->findChild<QTabBar*>();
  ASSERT_NE(tabBar, nullptr);
  std::set<QWidget*> reached;
  // Focus travels in a circle, so the loop does not look for an end: 200 presses bound it, and the
  // set absorbs repeated visits. Each key goes to whichever widget holds the focus at that moment.
  for (int i = 0; i < 200 && QApplication::focusWidget() != nullptr; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ui.Settle();
    reached.insert(QApplication::focusWidget());
  }
  ASSERT_FALSE(reached.empty()) << "nothing had the focus";
  EXPECT_TRUE(reached.count(tabBar) != 0);
  // Direct children are the sheet's own buttons; buttons inside the pages lie deeper and are not
  // required here.
  for (QPushButton* button : frame->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
    EXPECT_TRUE(reached.count(button) != 0) << button->text().toStdString();
  }
}

TEST_F(AccessibilityTest, AFocusedMessageListShowsItsFocus) {
  Open(0x6200);
  ASSERT_TRUE(sheet->SetActivePage(2));
  ui.Settle();
  diagnostics->Write("first line", true, false, false);
  ui.Settle();
  QWidget* list = ui.view.WidgetFor(diagnostics->messages);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->isVisible());
  // The two pictures are compared pixel by pixel, so nothing but the focus should change between
  // them; the message is written and settled before the first one is taken.
  const QImage before = list->grab().toImage();
  list->setFocus(Qt::TabFocusReason);
  ui.Settle();
  ASSERT_TRUE(list->hasFocus());
  EXPECT_NE(list->grab().toImage(), before);
}

}  // namespace
}  // namespace orn::testsupport
