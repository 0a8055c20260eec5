// The whole sheet of a session under the real Qt view, offscreen on a
// 1024x768 screen: for every model it fits the screen with its frame, every
// page in it, the same size however often it is made and whichever page is
// opened; where the screen is too small for it, it becomes resizable and its
// pages scroll, never with a button out of reach.
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <gtest/gtest.h>

#include "../qt/qt_harness.h"
#include "app/session_pages.h"
#include "device/channel.h"
#include "diagnostics/diagnostics_page.h"
#include "eeprom/burn_record.h"
#include "eeprom/ethernet_values.h"
#include "ethernet/contents_parent_dlg.h"
#include "ethernet/ethernet_contents_dlg.h"
#include "ethernet/ethernet_programmer_dlg.h"
#include "ethernet/production_run.h"
#include "ethernet/programming_parent_dlg.h"
#include "fields/field.h"
#include "fields/ini_file.h"
#include "hub/hub_groups.h"
#include "hub/hub_prog_dlg.h"
#include "platform/control_device.h"
#include "platform/settings_store.h"
#include "qt/widgets.h"
#include "session/models.h"
#include "session/session.h"
#include "shell/top_level_sheet.h"
#include "sim/sim_provider.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "ui/controls.h"
#include "ui/prompts.h"
#include "ui/scripted_prompter.h"

namespace orn {
namespace {

// What a window manager's frame adds around the window (openbox: a title
// bar and thin borders), generously.
const QSize kFrame(8, 32);

// Builds the session's sheet in real Qt widgets and checks what a user meets there: sizes, places,
// room for texts, Alt letters and closing. Open does the groundwork: it ends the previous session,
// makes the pages, puts a simulator and a sample file behind them and creates the sheet. Tests
// then act on the model through pages_ and read the widgets that ui_.view.WidgetFor returns, with
// ui_.Settle in between so that Qt can lay out and paint. Open replaces the sheet, so widgets and
// pages fetched before it must not be used after it.
struct Shown {
  QSize size;             // the window's size
  QSize least;            // the least size it allows
  QSize most;             // the largest size it allows
  bool allButtonsInside;  // every push button lies inside the window
};

class SheetViewTest : public ::testing::Test {
 protected:
  // Starts with Reset because the session, field, file and hub state is shared by the whole
  // process and may hold what another test left. The settings go to a file in the temporary
  // folder, away from the user's own.
  SheetViewTest() {
    Reset();
    platform::SetSettingsFile(folder_.File("settings.ini"));
    platform::SetPrompter(&prompter_);
  }
  // The order matters: the pages go while the view and the device are still there, the device is
  // closed while its provider is still installed, and the global pointers are cleared before the
  // members they point to are destroyed.
  ~SheetViewTest() override {
    pages_.reset();
    ui_.Settle();
    CloseDevice();
    platform::SetControlDeviceProvider(nullptr);
    platform::SetPrompter(nullptr);
    Reset();
  }
  static void Reset() {
    ResetHubGroupState();
    ResetFieldState();
    ResetIniFileState();
    ResetSession();
  }

  // A session on `model` with the model's sample file, the sheet made and
  // settled; every page is opened once in turn, the first again last.
  Shown Open(const DeviceModel& model,
             const std::function<void(CTopLevelPropertySheet&)>& beforeCreate = {}) {
    // Ends the earlier session in the same order as the destructor, so Open can be called
    // repeatedly in one test, once for each model.
    pages_.reset();
    ui_.Settle();
    CloseDevice();
    Reset();
    // The pages exist before the device is chosen, as in the program.
    pages_ = std::make_unique<SessionPages>();
    sim::SimOptions options;
    options.model = model.simModel;
    options.eepromSize = 256;
    std::string error;
    simulator_ = sim::SimProvider::Create(options, error);
    // ASSERT cannot be used in a function that returns a value, so a simulator that fails to start
    // is reported here and the function goes on.
    EXPECT_TRUE(simulator_) << error;
    platform::SetControlDeviceProvider(simulator_.get());
    SetExeFolder(folder_.Path());
    SetSessionDevice(model.code);
    SetEepromSize(256);
    const std::string path = IniPathFor(folder_.Path(), model.code);
    // The sample is found by the file name the program itself derives for the model. It is copied
    // into the folder set as the program's own, so a test that saves changes the copy and not the
    // sample.
    orn::testing::WriteFile(
        path, orn::testing::ReadFile(std::string(ORN_SAMPLES_DIR) + "/" +
                                     std::filesystem::path(path).filename().string()));
    CTopLevelPropertySheet& sheet = pages_->BuildSheet();
    // Runs before Create, so that whatever the caller adds to the sheet takes part in its first
    // layout and in the sizes measured below.
    if (beforeCreate) {
      beforeCreate(sheet);
    }
    sheet.Create();
    ui_.Settle();
    for (int page : {1, 2, 0}) {
      sheet.ClickTab(page);
      ui_.Settle();
    }
    QWidget* window = ui_.view.WidgetFor(sheet);
    // Measured after the pages have been visited, so growth caused by opening one of them shows up
    // in the result.
    Shown shown{window->size(), window->minimumSize(), window->maximumSize(), true};
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
      // Asks whether the button would show if the window did. Buttons on hidden pages are passed
      // over, as they have no place in the window at this moment.
      if (!button->isVisibleTo(window)) {
        continue;
      }
      const QRect at(button->mapTo(window, QPoint(0, 0)), button->size());
      // A child can be a top-level window of its own, and its buttons do not have to lie inside
      // the sheet; comparing window() leaves them out.
      if (!window->rect().contains(at) && button->window() == window) {
        // A button of a page inside a scroll area is in reach by scrolling.
        bool scrolled = false;
        // Climbs from the button to the window. One scroll area anywhere on the way is enough,
        // however deep the button is nested in the page.
        for (QWidget* w = button; w != nullptr && w != window; w = w->parentWidget()) {
          scrolled = scrolled || qobject_cast<QScrollArea*>(w) != nullptr;
        }
        shown.allButtonsInside = shown.allButtonsInside && scrolled;
      }
    }
    return shown;
  }

  QWidget* SheetWindow() { return ui_.view.WidgetFor(*pages_->Sheet()); }

  // Members are destroyed in reverse order, so the pages go before the simulator, and the view and
  // the folder outlast both.
  orn::testing::TempFolder folder_{"orn-sheet-view"};
  qt::testing::QtHarness ui_;
  ui::ScriptedPrompter prompter_;
  std::unique_ptr<sim::SimProvider> simulator_;
  std::unique_ptr<SessionPages> pages_;
};

TEST_F(SheetViewTest, EveryModelsSheetFitsTheScreenWithItsFrameAndKeepsItsSize) {
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  ASSERT_GE(screen.width(), 1024);
  ASSERT_GE(screen.height(), 768);
  for (const DeviceModel& model : kDeviceModels) {
    SCOPED_TRACE(model.name);
    const Shown first = Open(model);
    std::printf("[ sheet    ] %s: %d x %d\n", std::string(model.name).c_str(), first.size.width(),
                first.size.height());
    // The limits are written as numbers so that a larger screen does not loosen them. With a frame
    // of 8 by 32 the sheet itself may be at most 1016 wide and 736 high.
    EXPECT_LE(first.size.width() + kFrame.width(), 1024);
    EXPECT_LE(first.size.height() + kFrame.height(), 768);
    EXPECT_TRUE(first.allButtonsInside);
    EXPECT_TRUE(screen.contains(SheetWindow()->geometry()));
    EXPECT_EQ(first.least, first.most);  // it fits: a window of fixed size
    // Made again, the same sheet has the same size.
    const Shown again = Open(model);
    EXPECT_EQ(again.size, first.size);
  }
}

// Counts the layout requests and paints that reach the widgets of one window.
class LayoutWork final : public QObject {
 public:
  // Installed on the application, the filter sees the events of all its widgets, and the test for
  // window() below narrows them to one sheet. It has to be removed again when the counting ends.
  explicit LayoutWork(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
  ~LayoutWork() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == &window_ &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Paint)) {
      ++count;
    }
    // Returning false lets the event go on to its widget; returning true would swallow the very
    // work being counted.
    return false;
  }

 private:
  QWidget& window_;
};

TEST_F(SheetViewTest, ASheetAtRestNoLongerLaysItselfOut) {
  // Fitting the sheet to its pages must not make its layouts ask again, or
  // the program lays out and paints the whole sheet without end.
  for (const DeviceModel* model : {&ModelOf(0x6250), &ModelOf(0x6224)}) {
    SCOPED_TRACE(model->name);
    Open(*model);
    // The first twenty rounds let the work left over from opening the sheet run out. The next
    // twenty are counted, and not one request or paint may occur in them.
    for (int round = 0; round < 20; ++round) {
      ui_.Settle();
    }
    LayoutWork work(*SheetWindow());
    for (int round = 0; round < 20; ++round) {
      ui_.Settle();
    }
    EXPECT_EQ(work.count, 0);
  }
}

TEST_F(SheetViewTest, OnAScreenTooSmallForItTheSheetIsResizableAndItsPagesScroll) {
  const QFont normal = QApplication::font();
  QFont large = normal;
  // The screen cannot be made smaller, so the contents are made larger: a 10 point font becomes 16
  // points. It is set before Open, so that the sheet is measured with it from the start.
  large.setPointSizeF(normal.pointSizeF() * 1.6);
  QApplication::setFont(large);
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  for (const DeviceModel* model : {FindModel(kDevice6250), FindModel(kDevice6224)}) {
    SCOPED_TRACE(model->name);
    const Shown shown = Open(*model);
    EXPECT_LE(shown.size.width() + kFrame.width(), screen.width());
    EXPECT_LE(shown.size.height() + kFrame.height(), screen.height());
    // Equal limits mean a window of fixed size, so different ones show that the user can resize
    // it.
    EXPECT_NE(shown.least, shown.most);  // resizable
    EXPECT_TRUE(shown.allButtonsInside);
    EXPECT_FALSE(SheetWindow()->findChildren<QScrollArea*>().isEmpty());
  }
  // The font belongs to the whole application, and later tests measure the sheet with it.
  QApplication::setFont(normal);
}

TEST_F(SheetViewTest, AShortNumbersFieldIsNoSliverBesideItsUnit) {
  Open(*FindModel(kDevice6250));
  CEthernetContentsDlg& editor = pages_->Contents().EthernetEditor();
  QWidget* maxPower = ui_.view.WidgetFor(editor.maxPower);
  ASSERT_NE(maxPower, nullptr);
  // The width is judged in characters of the field's own font, so the rule holds whatever font is
  // installed: at 8 pixels a character the field needs 56.
  EXPECT_GE(maxPower->width(), 7 * maxPower->fontMetrics().averageCharWidth());
  EXPECT_GE(maxPower->width(), ui_.view.WidgetFor(editor.highSpeed)->minimumWidth());
}

// The gaps a combo box leaves between its text of `width` pixels and the
// ends of its field: an edit part keeps two pixels of its own at either side
// and one for the cursor, then its text margins; a plain box's label starts a
// pixel inside the style's edit field.
struct Gaps {
  int left;
  int right;
};
// Example for a box with an edit part 100 pixels wide, a left margin of 4 and a text of 80: left
// is 2 + 4 = 6 and right is 100 - 6 - 80 - 1 = 13. For a plain box whose field starts at 3 and is
// 90 wide, the gaps are 4 and 9. A negative right gap means that the text is cut off.
Gaps TextGaps(const QComboBox& combo, int width) {
  if (const QLineEdit* line = combo.lineEdit()) {
    const QMargins margins = line->textMargins();
    const int left = 2 + margins.left();
    return {left, line->width() - left - width - 1};
  }
  QStyleOptionComboBox option;
  option.initFrom(&combo);
  const QRect field = combo.style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, &combo);
  return {1 + field.x(), field.width() - 1 - width};
}

TEST_F(SheetViewTest, EveryComboBoxOfTheContentsPageShowsItsWidestItemWhole) {
  for (const DeviceModel& model : kDeviceModels) {
    SCOPED_TRACE(model.name);
    Open(model);
    QWidget* page = ui_.view.WidgetFor(*pages_->Sheet()->Page(0));
    ASSERT_NE(page, nullptr);
    int seen = 0;
    for (QComboBox* combo : page->findChildren<QComboBox*>()) {
      // A hidden box need not fit its texts, and an empty one has no widest item to measure.
      if (!combo->isVisibleTo(page) || combo->count() == 0) {
        continue;
      }
      ++seen;
      int widest = 0;
      QString widestText;
      for (int i = 0; i < combo->count(); ++i) {
        // Widths are compared in pixels, since in a proportional font the item with the most
        // characters need not be the widest.
        const int width = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
        if (width > widest) {
          widest = width;
          widestText = combo->itemText(i);
        }
      }
      // Whole, and clear of the frame at both ends.
      const Gaps gaps = TextGaps(*combo, widest);
      const std::string what =
          combo->accessibleName().toStdString() + ": \"" + widestText.toStdString() + "\"";
      EXPECT_GE(gaps.left, 3) << what;
      EXPECT_GE(gaps.right, 0) << what;
    }
    // Without this the test would pass on a page where no filled combo box was found.
    EXPECT_GT(seen, 0);
  }
}

TEST_F(SheetViewTest, TheHubProgrammersBoxesLookReadOnlyAndShowTheirValues) {
  Open(*FindModel(kDevice6224));
  // Two levels have to be opened: the programming tab of the outer sheet, then the hub page of the
  // sheet inside it. Until both show, the boxes fail the visibility check in the loop.
  pages_->Sheet()->ClickTab(1);
  ui_.Settle();
  CProgrammingParentDlg& programming = pages_->Programming();
  ASSERT_NE(programming.HubProgrammer(), nullptr);
  programming.ProgrammerSheet().SetActivePage(*programming.HubProgrammer());
  ui_.Settle();
  QWidget* hub = ui_.view.WidgetFor(*programming.HubProgrammer());
  ASSERT_NE(hub, nullptr);
  int checked = 0;
  const QList<QAbstractButton*> boxes = hub->findChildren<QAbstractButton*>();
  for (QAbstractButton* box : boxes) {
    // The search returns push buttons as well; being checkable tells the boxes from them.
    if (!box->isCheckable() || !box->isVisibleTo(hub)) {
      continue;
    }
    EXPECT_FALSE(box->isEnabled()) << box->text().toStdString();
    auto* model = dynamic_cast<ui::CheckBox*>(ui_.view.WindowFor(box));
    ASSERT_NE(model, nullptr);
    // In the model anything but kUnchecked counts as checked, so the widget is compared with that
    // rule and not with kChecked.
    EXPECT_EQ(box->isChecked(), model->GetCheck() != ui::kUnchecked);
    checked += box->isChecked() ? 1 : 0;
  }
  EXPECT_GT(checked, 0);  // the file's values stand in them
  // The Ethernet programmer's read-only boxes look the same.
  CEthernetProgrammerDlg& ethernet = programming.EthernetProgrammer();
  EXPECT_FALSE(ui_.view.WidgetFor(ethernet.busPowerBox)->isEnabled());
}

TEST_F(SheetViewTest, ThePagesButtonsAndCheckBoxesHaveAltLettersOfTheirOwn) {
  Open(*FindModel(kDevice6224));
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    QWidget* shown = ui_.view.WidgetFor(*pages_->Sheet()->Page(page));
    // Made anew for each page: two pages may use the same letter, but two buttons of one page may
    // not.
    std::set<QChar> letters;
    int withLetter = 0;
    for (QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
      const QString text = button->text();
      const qsizetype at = text.indexOf(QRegularExpression("&[^&]"));
      if (at < 0) {
        continue;
      }
      ++withLetter;
      // insert reports false in its second part when the letter is already in the set. Lower case
      // is used because Alt+H and Alt+h are the same shortcut.
      EXPECT_TRUE(letters.insert(text[at + 1].toLower()).second) << text.toStdString();
      // The caption itself is the model's, as it was.
      ui::Window* model = ui_.view.WindowFor(button);
      ASSERT_NE(model, nullptr);
      QString caption = text;
      // Takes the mark out again to get back to the model's text: "&History" becomes "History",
      // and a doubled "&&" stands for one "&" in the caption.
      caption.remove(at, 1);
      EXPECT_EQ(caption.replace("&&", "&").toStdString(), model->Text());
    }
    // Guards against a page that passes because it has hardly any marked buttons.
    EXPECT_GE(withLetter, 3);
  }
  // Alt with the letter presses the button, as a click does.
  pages_->Sheet()->ClickTab(1);
  ui_.Settle();
  CProgrammingParentDlg& programming = pages_->Programming();
  auto* history = qobject_cast<QPushButton*>(ui_.view.WidgetFor(programming.historyButton));
  ASSERT_NE(history, nullptr);
  const qsizetype at = history->text().indexOf('&');
  ASSERT_GE(at, 0);
  ui::RecordingOpener opener;
  // The recorder takes the place of the real opener, so the history file is noted and no other
  // program is started. It is a local object and is therefore uninstalled before the test ends.
  ui::SetFileOpener(&opener);
  QTest::keyClick(SheetWindow(), history->text()[at + 1].toLatin1(), Qt::AltModifier);
  ui_.Settle();
  QTest::qWait(200);  // the shortcut's animated click
  ui_.Settle();
  ui::SetFileOpener(nullptr);
  // Exactly one entry: the shortcut pressed the button, and pressed it once.
  EXPECT_EQ(opener.Opened().size(), 1u);
}

TEST_F(SheetViewTest, ASheetButtonSitsInTheButtonRowWithALetterNoPageUsesAndRaisesItsWindow) {
  // Stands for a separate window that the added button brings up. It is made once and hidden, and
  // the sheets of all the models use the same one.
  ui::Dialog companion("Companion");
  companion.Create();
  ui_.Settle();
  companion.Show(false);
  ui_.Settle();
  for (const DeviceModel& model : kDeviceModels) {
    SCOPED_TRACE(model.name);
    // Open creates the sheet itself, so the button has to be added through its callback. The
    // handler refers to the local companion, which must outlive the sheets that carry the button.
    const Shown shown = Open(model, [&](CTopLevelPropertySheet& sheet) {
      sheet.AddSheetButton("Simulated device...", [&] { companion.BringToFront(); });
    });
    EXPECT_LE(shown.size.width() + kFrame.width(), 1024);
    EXPECT_LE(shown.size.height() + kFrame.height(), 768);
    EXPECT_TRUE(shown.allButtonsInside);
    QPushButton* button = nullptr;
    for (QPushButton* candidate : SheetWindow()->findChildren<QPushButton*>()) {
      // The view has put an "&" somewhere into the caption, so the mark is removed from a copy
      // before the comparison.
      if (candidate->text().remove('&') == "Simulated device...") {
        button = candidate;
      }
    }
    ASSERT_NE(button, nullptr);
    const qsizetype at = button->text().indexOf('&');
    ASSERT_GE(at, 0) << button->text().toStdString();
    const QChar letter = button->text()[at + 1].toLower();
    // The loop below looks at the pages alone, so these two letters, which the button must leave
    // free as well, are checked by hand.
    EXPECT_NE(letter, 'o');
    EXPECT_NE(letter, 'c');
    for (int page = 0; page < 3; ++page) {
      QWidget* pageWidget = ui_.view.WidgetFor(*pages_->Sheet()->Page(page));
      for (QAbstractButton* other : pageWidget->findChildren<QAbstractButton*>()) {
        const qsizetype mark = other->text().indexOf(QRegularExpression("&[^&]"));
        if (mark >= 0) {
          EXPECT_NE(other->text()[mark + 1].toLower(), letter) << other->text().toStdString();
        }
      }
    }
    QWidget* window = ui_.view.WidgetFor(companion);
    ASSERT_NE(window, nullptr);
    // Hidden again, so that its showing after the click can only come from the button.
    companion.Show(false);
    ui_.Settle();
    EXPECT_FALSE(window->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ui_.Settle();
    EXPECT_TRUE(companion.IsShowing());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(QApplication::primaryScreen()->availableGeometry().contains(window->geometry()));
    // Alt with its letter presses it as well.
    companion.Show(false);
    ui_.Settle();
    // The click brought the companion to the front, and a shortcut works in the active window, so
    // the sheet is made active before the key is sent.
    SheetWindow()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(SheetWindow()));
    QTest::keyClick(SheetWindow(), letter.toLatin1(), Qt::AltModifier);
    ui_.Settle();
    QTest::qWait(200);  // the shortcut's animated click
    ui_.Settle();
    EXPECT_TRUE(companion.IsShowing());
  }
  // The sheet goes before the companion, because its button still holds a handler that refers to
  // it.
  pages_.reset();
  ui_.Settle();
  companion.DestroyWindow();
}

TEST_F(SheetViewTest, TheBannerStandsInTheSamePlaceOnEveryPage) {
  for (const DeviceModel* model : {FindModel(kDevice6250), FindModel(kDevice6224)}) {
    SCOPED_TRACE(model->name);
    Open(*model);
    // The order matches the tab numbers, since the loop uses the page index for the tab and for
    // the banner alike.
    const std::vector<ui::Picture*> banners{
        &pages_->Contents().banner, &pages_->Programming().banner, &pages_->Diagnostics().banner};
    std::vector<QPoint> places;
    for (int page = 0; page < 3; ++page) {
      pages_->Sheet()->ClickTab(page);
      ui_.Settle();
      QWidget* banner = ui_.view.WidgetFor(*banners[static_cast<size_t>(page)]);
      ASSERT_NE(banner, nullptr);
      EXPECT_TRUE(banner->isVisible());
      // The banners have different parents, so their places are compared in the coordinates of the
      // sheet's window.
      places.push_back(banner->mapTo(SheetWindow(), QPoint(0, 0)));
    }
    EXPECT_EQ(places[1], places[0]);
    EXPECT_EQ(places[2], places[0]);
  }
}

TEST_F(SheetViewTest, TheProgrammersLinesKeepTheirPlacesWhenTheStatusLineFirstSpeaks) {
  Open(*FindModel(kDevice6250));
  pages_->Sheet()->ClickTab(1);
  ui_.Settle();
  CEthernetProgrammerDlg& page = pages_->Programming().EthernetProgrammer();
  auto place = [this](const ui::Window& window) {
    return ui_.view.WidgetFor(window)->mapTo(SheetWindow(), QPoint(0, 0));
  };
  // Size and places are taken before the status line gets a text; the line must have its room
  // reserved from the start, or the list and the lines would shift when it appears.
  const QSize size = SheetWindow()->size();
  const QPoint list = place(page.messageList);
  const QPoint ledger = place(page.ledgerLine);
  const QPoint connection = place(page.connectionLine);
  page.statusLine.SetText(kPreTestsPassedText);
  ui_.Settle();
  EXPECT_EQ(place(page.messageList), list);
  EXPECT_EQ(place(page.ledgerLine), ledger);
  EXPECT_EQ(place(page.connectionLine), connection);
  EXPECT_EQ(SheetWindow()->size(), size);
}

TEST_F(SheetViewTest, TheProgressLinesHaveRoomForTheirLongestTextsAndMoveNothing) {
  // Put together from the program's own text functions with long values, so that a change in their
  // wording is measured here as well.
  const std::string longestTest = "Stopping... Iteration 1000 - Link Check 100hd Test: " +
                                  WaitText("the link to go down and come back", 8000);
  const std::vector<std::string> burnTexts{
      BurnStageText(BurnStage::kPreTests), BurnStageText(BurnStage::kCountUp),
      BurnWaitText(BurnStage::kPreTests, "the link to go down and come back", 8000),
      BurnWaitText(BurnStage::kPreTests, "the pause before pinging 192.168.100.200", 4000)};
  for (const DeviceModel* model : {FindModel(kDevice6200), FindModel(kDevice6224)}) {
    SCOPED_TRACE(model->name);
    Open(*model);
    // Holds references to controls of the present session. The cases are therefore built inside
    // the loop over the models, after Open has replaced the sheet.
    struct Line {
      int page;
      ui::Static& line;
      ui::Window& list;
      ui::Picture& banner;
      std::vector<std::string> texts;
      bool besideBanner;  // else in a row of its own above it
    };
    CProgrammingParentDlg& programming = pages_->Programming();
    CDiagnostics& diagnostics = pages_->Diagnostics();
    for (const Line& c :
         {Line{1, programming.progressLine, programming.EthernetProgrammer().messageList,
               programming.banner, burnTexts, true},
          Line{2,
               diagnostics.progressLine,
               diagnostics.messages,
               diagnostics.banner,
               {longestTest},
               false}}) {
      SCOPED_TRACE(c.page);
      pages_->Sheet()->ClickTab(c.page);
      ui_.Settle();
      auto place = [this](const ui::Window& window) {
        return QRect(ui_.view.WidgetFor(window)->mapTo(SheetWindow(), QPoint(0, 0)),
                     ui_.view.WidgetFor(window)->size());
      };
      // Taken once before the texts are set and compared after each one, so a shift caused by any
      // text is caught, also when a later text would undo it.
      const QSize size = SheetWindow()->size();
      const QRect list = place(c.list);
      const QRect banner = place(c.banner);
      for (const std::string& text : c.texts) {
        SCOPED_TRACE(text);
        c.line.SetText(text);
        ui_.Settle();
        EXPECT_EQ(SheetWindow()->size(), size);
        EXPECT_EQ(place(c.list), list);
        EXPECT_EQ(place(c.banner), banner);
        // Every line of the text shows, in its own room.
        auto* label = qobject_cast<QLabel*>(ui_.view.WidgetFor(c.line));
        ASSERT_NE(label, nullptr);
        // A wrapped label grows in height, not in width: if the text needs three lines of 16
        // pixels at the present width, the label must be at least 48 high.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        const QRect shown = place(c.line);
        EXPECT_TRUE(SheetWindow()->rect().contains(shown));
        // Beside the banner means to the right of it and within its height. In the other case the
        // line has the strip between the message list and the banner to itself.
        if (c.besideBanner) {
          EXPECT_GE(shown.top(), banner.top());
          EXPECT_LE(shown.bottom(), banner.bottom());
          EXPECT_GT(shown.left(), banner.right());
        } else {
          EXPECT_LT(shown.bottom(), banner.top());
          EXPECT_GT(shown.top(), list.bottom());
        }
      }
      // The line is emptied before the next case, so that its text has no part in what is measured
      // there.
      c.line.SetText("");
      ui_.Settle();
    }
  }
}

TEST_F(SheetViewTest, TheMessageListsTakeTheRoomTheirPagesHave) {
  // Whole lines each list shows at the least; the sheet stays within the
  // screen (the test above).
  struct Case {
    int32_t code;
    int programmerLines;
    int diagnosticsLines;
  };
  // The least number of lines differs by model, because the pages hold different controls and
  // leave the lists different room.
  for (const Case& c :
       {Case{kDevice6200, 6, 13}, Case{kDevice6200A, 5, 15}, Case{kDevice6221, 10, 18},
        Case{kDevice6224, 10, 18}, Case{kDevice6250, 5, 15}, Case{kDevice6450, 5, 15}}) {
    const DeviceModel& model = *FindModel(c.code);
    SCOPED_TRACE(model.name);
    Open(model);
    auto lines = [this](int page, ui::ListBox& messages) {
      pages_->Sheet()->ClickTab(page);
      // An empty list has no row to measure, and Qt then gives -1 as the row height; the added
      // line makes the division below meaningful.
      messages.AddString("Status: Performing Pre-Burn Tests on Device.");
      ui_.Settle();
      auto* list = qobject_cast<QListWidget*>(ui_.view.WidgetFor(messages));
      // Whole-number division drops a line that is cut off: 190 pixels of room at 18 a row count
      // as 10 lines.
      return list->viewport()->height() / list->sizeHintForRow(0);
    };
    EXPECT_GE(lines(1, pages_->Programming().EthernetProgrammer().messageList), c.programmerLines);
    EXPECT_GE(lines(2, pages_->Diagnostics().messages), c.diagnosticsLines);
  }
}

TEST_F(SheetViewTest, TheProgrammersAddressAndSerialNumberShowWhole) {
  for (const DeviceModel& model : kDeviceModels) {
    SCOPED_TRACE(model.name);
    Open(model);
    pages_->Sheet()->ClickTab(1);
    ui_.Settle();
    CEthernetProgrammerDlg& page = pages_->Programming().EthernetProgrammer();
    for (ui::Edit* edit : {&page.macEdit, &page.serialEdit}) {
      auto* field = qobject_cast<QLineEdit*>(ui_.view.WidgetFor(*edit));
      ASSERT_NE(field, nullptr);
      // An empty field would fit at any width and prove nothing.
      ASSERT_FALSE(field->text().isEmpty());
      // What a line edit keeps beside its text: its frame, two pixels a side
      // and the cursor.
      QStyleOptionFrame option;
      option.initFrom(field);
      const QRect inside =
          field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
      // The 5 is two pixels on either side and one for the cursor, so a text of 120 pixels needs
      // 125 inside the frame.
      EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()) + 5, inside.width())
          << field->text().toStdString();
    }
  }
}

TEST_F(SheetViewTest, ClosingFromTheFrameOrWithCancelAsksWhileTheEditorHoldsChanges) {
  Open(*FindModel(kDevice6250));
  CEthernetContentsDlg& editor = pages_->Contents().EthernetEditor();
  // Typing a new product number gives the editor an unsaved change; without it there would be
  // nothing to ask about.
  ASSERT_TRUE(editor.productId.Type("BEEF"));
  ui_.Settle();
  // The frame's close button (and Alt+F4) close the window as Qt sees it.
  prompter_.Expect(kSaveChangesQuestion, platform::Answer::kCancel);
  // Closes the widget and not the model, so the request takes the way it has when it comes from
  // the window's frame. Answering Cancel must stop it: the sheet stays open and visible.
  SheetWindow()->close();
  ui_.Settle();
  EXPECT_EQ(prompter_.Unanswered(), 0u);
  EXPECT_FALSE(pages_->Sheet()->HasEnded());
  EXPECT_TRUE(SheetWindow()->isVisible());
  QPushButton* cancel = nullptr;
  for (QPushButton* button : SheetWindow()->findChildren<QPushButton*>()) {
    cancel = button->text() == "Cancel" ? button : cancel;
  }
  ASSERT_NE(cancel, nullptr);
  prompter_.Expect(kSaveChangesQuestion, platform::Answer::kNo);
  // The answer No gives up the changes and lets the sheet end. The empty list of expected
  // questions shows that it was asked here too.
  cancel->click();
  ui_.Settle();
  EXPECT_EQ(prompter_.Unanswered(), 0u);
  EXPECT_TRUE(pages_->Sheet()->HasEnded());
}

TEST_F(SheetViewTest, ARefusedValueIsFramedAndNamedBesideTheBannerUntilAccepted) {
  Open(*FindModel(kDevice6250));
  CEthernetContentsDlg& editor = pages_->Contents().EthernetEditor();
  const QSize size = SheetWindow()->size();
  ASSERT_TRUE(editor.macCurrent.Type("02:4F:52:ZZ"));
  // The address is incomplete and "ZZ" is not hexadecimal. Leaving the page makes the field check
  // its value, and the refusal keeps the sheet on the page.
  EXPECT_FALSE(pages_->Sheet()->ClickTab(1));
  ui_.Settle();
  QWidget* field = ui_.view.WidgetFor(editor.macCurrent);
  auto* line = qobject_cast<QLabel*>(ui_.view.WidgetFor(pages_->Contents().refusalLine));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(field->styleSheet().contains("border"));
  EXPECT_TRUE(line->isVisible());
  EXPECT_EQ(line->text(), "MAC Address Current: invalid characters");
  EXPECT_EQ(SheetWindow()->size(), size);  // the line had its room
  ASSERT_TRUE(editor.macCurrent.Type("02:4F:52:50:00:07"));
  // The corrected address is accepted but is still an unsaved change, so leaving the page now
  // raises the question; No lets the tab change.
  prompter_.Expect(kSaveChangesQuestion, platform::Answer::kNo);
  EXPECT_TRUE(pages_->Sheet()->ClickTab(1));
  ui_.Settle();
  // The red frame is a style sheet on the field alone, so an empty one means that the mark is
  // gone.
  EXPECT_TRUE(field->styleSheet().isEmpty());
  EXPECT_TRUE(line->text().isEmpty());
}

TEST_F(SheetViewTest, ABurnRecordInTheProgrammersListReadsAsATable) {
  Open(*FindModel(kDevice6250));
  EthernetValues values;
  values.macText = "02:4f:52:50:00:01";
  CEthernetProgrammerDlg& page = pages_->Programming().EthernetProgrammer();
  for (const std::string& line : BurnRecordLines(values)) {
    page.messageList.AddString(line);
  }
  ui_.Settle();
  auto* list = qobject_cast<QListWidget*>(ui_.view.WidgetFor(page.messageList));
  ASSERT_NE(list, nullptr);
  ASSERT_NE(dynamic_cast<qt::detail::TabStopDelegate*>(list->itemDelegate()), nullptr);
  // A set keeps equal positions once, so a single entry at the end means that the values of all
  // the lines begin at the same pixel.
  std::set<int> valueColumns;
  for (int row = 0; row < list->count(); ++row) {
    const QString text = list->item(row)->text();
    const std::vector<int> starts =
        qt::detail::TabStopDelegate::PartStarts(text, list->fontMetrics());
    if (starts.size() > 2) {  // a line with a value: where it begins
      // The value is the second part from the end: with three starts that is index 1.
      valueColumns.insert(starts[starts.size() - 2]);
    }
  }
  EXPECT_EQ(valueColumns.size(), 1u) << "the values stand in one column";
}

}  // namespace
}  // namespace orn
