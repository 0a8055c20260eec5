// Where a top-level window was when it closed, kept in the settings store,
// and where it goes when it opens again: there, when the screen it was on
// still exists, kept whole on that screen's free area.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orn::platform {

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenRect&) const = default;
};

// A window's place: the top left corner of its frame, and the whole area
// of the screen it was on (which names that screen).
struct WindowPlace {
  int x = 0;
  int y = 0;
  ScreenRect screen;
  bool operator==(const WindowPlace&) const = default;
};

// A screen as the window system gives it: its whole area and the part of it
// windows may take (without panels and docks).
struct Screen {
  ScreenRect whole;
  ScreenRect available;
};

// The place as the value `valueName` of the utility's settings key holds it
// ("X,Y,SCREEN_X,SCREEN_Y,SCREEN_WIDTH,SCREEN_HEIGHT"); false when the store
// cannot be written.
bool StoreWindowPlace(const std::string& valueName, const WindowPlace& place);
// The stored place; nullopt when there is none or it is not six whole
// numbers (a screen of no area included).
std::optional<WindowPlace> StoredWindowPlace(const std::string& valueName);

// Where a frame of `width` x `height` goes from `stored`: its corner moved
// only as far as it must to lie whole on the free area of the screen it was
// on (its corner at the free area's when it is larger); nullopt when none of
// `screens` is that screen any more.
struct Corner {
  int x = 0;
  int y = 0;
  bool operator==(const Corner&) const = default;
};
std::optional<Corner> RestoredCorner(const WindowPlace& stored, int width, int height,
                                     const std::vector<Screen>& screens);

}  // namespace orn::platform
