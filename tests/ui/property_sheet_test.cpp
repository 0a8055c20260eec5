// Property sheets: pages created together with their sheet, sibling queries
// in order and through nested sheets, refusals of kill-active and
// set-active, tab titles.
#include "ui/property_sheet.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/controls.h"
#include "ui/ui_test_support.h"

namespace orn::ui {
namespace {

// Puts recording pages into property sheets and checks which page is called, in what order and
// with what effect. A Page writes each call it gets to a log shared by the whole test, and its
// public members decide how it replies to being left, entered or queried. ParentPage adds a nested
// sheet, so one query can descend through two levels. Tests add pages before creating the sheet,
// and several clear the log after creation so that only the step under test is compared.
class Page : public PropertyPage {
 public:
  Page(std::string caption, std::vector<std::string>& log) : PropertyPage(caption), log_(log) {}
  // Zero means "not answered" and lets the sheet go on to its next page; any other value ends the
  // query.
  LResult answer = 0;
  bool allowLeave = true;
  bool allowEnter = true;
  // When set, it takes the place of the fixed answer, so a reply can depend on the arguments.
  std::function<LResult(WParam, LParam)> onQuery;

  bool OnSetActive() override {
    log_.push_back(Text() + ":set-active");
    return allowEnter;
  }
  bool OnKillActive() override {
    log_.push_back(Text() + ":kill-active");
    return allowLeave;
  }
  LResult OnQuerySiblings(WParam wParam, LParam lParam) override {
    log_.push_back(Text() + ":query" + std::to_string(wParam));
    return onQuery ? onQuery(wParam, lParam) : answer;
  }

 protected:
  bool OnInitDialog() override {
    log_.push_back(Text() + ":init");
    return true;
  }

 private:
  // Held by reference, so the vector must outlive the page. The fixture's log does, as pages are
  // locals of the tests.
  std::vector<std::string>& log_;
};

// A parent page with its own inner sheet, passing every query on unchanged.
class ParentPage : public Page {
 public:
  ParentPage(std::string caption, std::vector<std::string>& log) : Page(caption, log) {
    // Handing back the inner result unchanged keeps zero meaning "not answered", so the outer
    // sheet continues when no inner page replies.
    onQuery = [this](WParam w, LParam l) { return inner.QuerySiblings(w, l); };
  }
  // The base page is already constructed when this runs, so it can be passed as the parent.
  PropertySheet inner{"inner", this, 900};

 protected:
  bool OnInitDialog() override {
    Page::OnInitDialog();
    // Creating the inner sheet during the parent's own initialisation means that creating the top
    // sheet is enough to bring every nested page into being.
    inner.Create();
    return true;
  }
};

class SheetTest : public ::testing::Test {
 protected:
  testing::Harness ui{test::AddFailure()};
  std::vector<std::string> log;
};

TEST_F(SheetTest, EveryPageExistsFromTheStartAndOnlyTheStartPageIsActivated) {
  Page a("A", log);
  Page b("B", log);
  Page c("C", log);
  PropertySheet sheet("ORN62xx Utility (Version: 3.2.0.0)");
  for (Page* page : {&a, &b, &c}) {
    sheet.AddPage(*page);
  }
  sheet.SetStartPage(1);
  sheet.Create();
  // All pages are initialised in the order they were added, before the start page is activated. No
  // kill-active appears, as no page was active earlier.
  EXPECT_EQ(log, (std::vector<std::string>{"A:init", "B:init", "C:init", "B:set-active"}));
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_TRUE(b.IsShowing());
  EXPECT_FALSE(a.IsShowing());
  EXPECT_TRUE(a.IsCreated());
  EXPECT_TRUE(c.IsCreated());
}

TEST_F(SheetTest, ASiblingQueryGoesToThePagesInOrderUntilOneAnswers) {
  Page a("A", log);
  Page b("B", log);
  Page c("C", log);
  // Both b and c would answer; getting 7 and no entry for C shows that the query stops at the
  // first reply.
  b.answer = 7;
  c.answer = 9;
  PropertySheet sheet;
  for (Page* page : {&a, &b, &c}) {
    sheet.AddPage(*page);
  }
  sheet.Create();
  log.clear();
  EXPECT_EQ(a.QuerySiblings(3, 0), 7);  // the asking page is asked too
  EXPECT_EQ(log, (std::vector<std::string>{"A:query3", "B:query3"}));
  b.answer = 0;
  c.answer = 0;
  EXPECT_EQ(sheet.QuerySiblings(4, 0), 0);
}

TEST_F(SheetTest, AQueryToTheTopSheetReachesThePagesOfTheInnerSheetsWithItsArgument) {
  ParentPage contents("Contents", log);
  ParentPage programmer("Programmer", log);
  Page diagnostics("Diagnostics", log);
  Page ethernet("Ethernet Contents", log);
  Page hub("Hub Contents", log);
  Page ethernetProgrammer("Ethernet Programmer", log);
  Page hubProgrammer("Hub Programmer", log);
  contents.inner.AddPage(ethernet);
  contents.inner.AddPage(hub);
  programmer.inner.AddPage(ethernetProgrammer);
  programmer.inner.AddPage(hubProgrammer);
  PropertySheet top;
  // The braced list needs a single element type, so the two ParentPage pointers are cast to match
  // the third.
  for (Page* page :
       {static_cast<Page*>(&contents), static_cast<Page*>(&programmer), &diagnostics}) {
    top.AddPage(*page);
  }
  top.Create();
  LParam seen = 0;
  // The last inner page is the only one to answer, and only query 2, so the query has to pass
  // through all the pages before it. It also keeps the argument for comparison.
  hubProgrammer.onQuery = [&](WParam w, LParam l) {
    seen = l;
    return w == 2 ? LResult{1} : LResult{0};
  };
  log.clear();
  int image = 0;
  EXPECT_EQ(diagnostics.QuerySiblings(2, reinterpret_cast<LParam>(&image)), 1);
  EXPECT_EQ(seen, reinterpret_cast<LParam>(&image));
  // Each parent is logged ahead of its own inner pages, and the first inner sheet is finished
  // before the second parent is asked. Diagnostics, which sent the query, is missing because an
  // answer came before its turn.
  EXPECT_EQ(log, (std::vector<std::string>{"Contents:query2", "Ethernet Contents:query2",
                                           "Hub Contents:query2", "Programmer:query2",
                                           "Ethernet Programmer:query2", "Hub Programmer:query2"}));
  log.clear();
  // Nobody answers 9, so every page is asked: 3 + 4 = 7 entries.
  EXPECT_EQ(top.QuerySiblings(9, 0), 0);
  EXPECT_EQ(log.size(), 7u);  // the three top pages and the four inner ones
}

TEST_F(SheetTest, APageThatRefusesToBeLeftStaysActiveAndTheOtherIsNotEntered) {
  Page a("A", log);
  Page b("B", log);
  PropertySheet sheet;
  sheet.AddPage(a);
  sheet.AddPage(b);
  sheet.Create();
  a.allowLeave = false;
  log.clear();
  EXPECT_FALSE(sheet.ClickTab(1));
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  // The single entry shows that the refusal stopped the switch before B was even asked.
  EXPECT_EQ(log, (std::vector<std::string>{"A:kill-active"}));
  EXPECT_TRUE(a.IsShowing());
  EXPECT_FALSE(b.IsShowing());

  a.allowLeave = true;
  EXPECT_TRUE(sheet.SetActivePage(b));
  EXPECT_EQ(sheet.GetActivePage(), &b);
  EXPECT_TRUE(b.IsActive());
  EXPECT_FALSE(a.IsShowing());
}

TEST_F(SheetTest, APageThatRefusesToBeEnteredLeavesTheOldPageActive) {
  Page a("A", log);
  Page b("B", log);
  PropertySheet sheet;
  sheet.AddPage(a);
  sheet.AddPage(b);
  sheet.Create();
  b.allowEnter = false;
  // By now A has agreed to be left, so B's refusal must still leave A active and showing.
  EXPECT_FALSE(sheet.SetActivePage(1));
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_TRUE(a.IsShowing());
  // Only indexes 0 and 1 exist; one beyond them is refused with false.
  EXPECT_FALSE(sheet.SetActivePage(5));
}

TEST_F(SheetTest, ATabClickLeavesTheFocusForKillActiveAndMovesItOffTheHiddenPage) {
  class FocusPage : public Page {
   public:
    using Page::Page;
    Window* focusWhileLeaving = nullptr;
    bool OnKillActive() override {
      // Records the focus at the moment the page is asked, since afterwards the switch has already
      // moved it.
      focusWhileLeaving = GetDispatcher().GetFocus();
      return true;
    }
  };
  FocusPage a("A", log);
  Page b("B", log);
  Edit edit(&a, 10);
  PropertySheet sheet;
  sheet.AddPage(a);
  sheet.AddPage(b);
  sheet.Create();
  a.MoveFocusTo(edit);
  // Asserted because the focus checks below mean something only if the switch really took place.
  ASSERT_TRUE(sheet.ClickTab(1));
  EXPECT_EQ(a.focusWhileLeaving, &edit);  // the page can still check the focused control
  EXPECT_FALSE(edit.HasFocus());
}

TEST_F(SheetTest, TabTitlesStartAsCaptionsAndCanBeChanged) {
  Page ethernet("Ethernet Programmer", log);
  Page hub("Hub Contents", log);
  PropertySheet sheet;
  sheet.AddPage(ethernet);
  sheet.AddPage(hub);
  EXPECT_EQ(sheet.TabTitle(1), "Hub Contents");
  sheet.SetTabTitle(1, "Hub Programmer");
  EXPECT_EQ(sheet.TabTitle(1), "Hub Programmer");
  // An index past the last tab yields an empty title rather than a failure.
  EXPECT_EQ(sheet.TabTitle(2), "");
}

TEST_F(SheetTest, HiddenPagesRunTheirTimers) {
  class TimerPage : public Page {
   public:
    using Page::Page;
    int ticks = 0;

   protected:
    void OnTimer(int) override { ++ticks; }
  };
  Page a("A", log);
  TimerPage b("B", log);
  PropertySheet sheet;
  sheet.AddPage(a);
  sheet.AddPage(b);
  sheet.Create();
  b.SetTimer(5, 2000);
  // Two periods of 2000 ms pass while A is the active page, so b ticks twice without ever being
  // shown.
  ui.clock.Advance(4000);
  EXPECT_FALSE(b.IsShowing());
  EXPECT_EQ(b.ticks, 2);
}

TEST_F(SheetTest, TheModalSheetEndsWithItsCodeAndOkAsksTheActivePageFirst) {
  Page a("A", log);
  PropertySheet sheet;
  sheet.AddPage(a);
  a.allowLeave = false;
  ui.dispatcher.ExpectModal([&](Dialog&) {
    // The active page refuses to be left, so OK neither succeeds nor ends the sheet.
    EXPECT_FALSE(sheet.PressOk());
    EXPECT_FALSE(sheet.HasEnded());
    // Ending directly does not depend on the page's consent: allowLeave is still false, yet the
    // run finishes with this code.
    sheet.EndDialog(0);  // as CloseMainSheet does with its end code
  });
  EXPECT_EQ(sheet.DoModal(), 0);
  EXPECT_FALSE(a.IsCreated());  // closing the sheet ends its pages' windows
}

TEST_F(SheetTest, ASheetButtonRunsItsHandlerOnlyWhileTheSheetTakesInput) {
  Page a("A", log);
  PropertySheet sheet;
  sheet.AddPage(a);
  int pressed = 0;
  sheet.AddSheetButton("Simulated device...", [&] { ++pressed; });
  ASSERT_EQ(sheet.SheetButtons().size(), 1u);
  EXPECT_EQ(sheet.SheetButtons()[0].caption, "Simulated device...");
  sheet.Create();
  EXPECT_TRUE(sheet.PressSheetButton(0));
  EXPECT_EQ(pressed, 1);
  // With one button only index 0 is valid; indexes past the end and negative ones are refused
  // without running anything.
  EXPECT_FALSE(sheet.PressSheetButton(1));
  EXPECT_FALSE(sheet.PressSheetButton(-1));
  // The same index that worked above is now refused, and the count stays at 1.
  sheet.Enable(false);
  EXPECT_FALSE(sheet.PressSheetButton(0));
  EXPECT_EQ(pressed, 1);
}

TEST_F(SheetTest, BringingAWindowToTheFrontShowsItAndAsksTheViewEachTime) {
  class RaiseLog final : public View {
   public:
    void Changed(Window& window, Change what) override {
      if (what == Change::kRaised) {
        // Visibility is read at the moment of the notice, so ":shown" proves that the window was
        // shown before the view was asked to raise it.
        raised.push_back(window.Text() + (window.IsVisible() ? ":shown" : ":hidden"));
      }
    }
    std::vector<std::string> raised;
  } view;
  ui.dispatcher.SetView(&view);
  Dialog window("Companion");
  window.Create();
  // Hidden first, so that the first BringToFront has to show the window as well as raise it.
  window.Show(false);
  window.BringToFront();
  EXPECT_TRUE(window.IsShowing());
  window.BringToFront();  // already shown: asked to the front again all the same
  ui.dispatcher.SetView(nullptr);
  EXPECT_EQ(view.raised, (std::vector<std::string>{"Companion:shown", "Companion:shown"}));
}

}  // namespace
}  // namespace orn::ui
