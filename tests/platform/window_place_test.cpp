// A window's place through the settings store, and where it opens again: on
// the screen it was on while that screen exists, kept whole on its free area.
#include "platform/window_place.h"

#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "support/temp_folder.h"

namespace orn::platform {
namespace {

class WindowPlaceTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSettingsFile(folder_.File("settings.ini")); }
  void TearDown() override { SetSettingsFile(""); }

  orn::testing::TempFolder folder_{"orn-window-place"};
};

TEST_F(WindowPlaceTest, APlaceReadsBackAsStoredAndABadValueAsNone) {
  EXPECT_EQ(StoredWindowPlace("SheetPlace"), std::nullopt);
  // A screen left of the first one has negative coordinates.
  const WindowPlace place{-1500, 40, ScreenRect{-1920, 0, 1920, 1080}};
  ASSERT_TRUE(StoreWindowPlace("SheetPlace", place));
  EXPECT_EQ(StoredWindowPlace("SheetPlace"), place);
  EXPECT_EQ(ReadRegistryString(kUtilitySettingsKey, "SheetPlace"), "-1500,40,-1920,0,1920,1080");
  for (const char* bad :
       {"", "10,20", "10,20,0,0,1024", "10,20,0,0,1024,768,5", "a,20,0,0,1024,768",
        "10,20,0,0,1024,768x", "10, 20,0,0,1024,768", "10,20,0,0,0,768", "10,20,0,0,1024,-768",
        "99999999999,20,0,0,1024,768"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(WriteRegistryValue(kUtilitySettingsKey, "SheetPlace", bad));
    EXPECT_EQ(StoredWindowPlace("SheetPlace"), std::nullopt);
  }
}

TEST(WindowPlaceRestoreTest, TheWindowGoesBackOnlyToAScreenThatStillExistsAndStaysWholeOnIt) {
  const Screen first{{0, 0, 1280, 800}, {0, 0, 1280, 770}};  // a panel at the bottom
  const Screen second{{1280, 0, 1024, 768}, {1280, 0, 1024, 768}};
  struct Case {
    const char* name;
    WindowPlace stored;
    std::vector<Screen> screens;
    std::optional<Corner> expected;
  };
  const Case cases[] = {
      {"where it was", {100, 50, first.whole}, {first, second}, Corner{100, 50}},
      {"on the second screen", {1400, 10, second.whole}, {first, second}, Corner{1400, 10}},
      {"the second screen gone", {1400, 10, second.whole}, {first}, std::nullopt},
      {"the screen's size changed", {100, 50, ScreenRect{0, 0, 1920, 1080}}, {first}, std::nullopt},
      {"no screens at all", {100, 50, first.whole}, {}, std::nullopt},
      {"over the right and lower edges",
       {900, 500, first.whole},
       {first, second},
       Corner{480, 170}},
      {"above and left of the screen", {-30, -20, first.whole}, {first}, Corner{0, 0}},
      {"off its screen onto the next one",
       {1300, 100, first.whole},
       {first, second},
       Corner{480, 100}},
  };
  // Every case with a frame of 800 x 600.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RestoredCorner(c.stored, 800, 600, c.screens), c.expected);
  }
  // A frame larger than the free area: its corner at the area's.
  EXPECT_EQ(RestoredCorner({500, 300, second.whole}, 1100, 900, {second}), (Corner{1280, 0}));
}

}  // namespace
}  // namespace orn::platform
