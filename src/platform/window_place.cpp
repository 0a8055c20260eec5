// Window places in the settings store, and the way back onto a screen.
#include "platform/window_place.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "platform/settings_store.h"

namespace orn::platform {

namespace {

// Six whole numbers separated by commas, nothing else.
bool ParseSix(std::string_view text, int (&numbers)[6]) {
  for (int k = 0; k < 6; ++k) {
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign but no leading space or plus, and reports a number too large
    // for int as an error, so such text is refused.
    const auto [next, error] = std::from_chars(text.data(), end, numbers[k]);
    if (error != std::errc() || next == text.data()) {
      return false;
    }
    text.remove_prefix(static_cast<size_t>(next - text.data()));
    if (k < 5) {
      if (text.empty() || text.front() != ',') {
        return false;
      }
      text.remove_prefix(1);
    }
  }
  // Anything left after the sixth number, even a space or a comma, makes the whole text invalid.
  return text.empty();
}

int Clamp(int at, int low, int length, int room) {
  // With low 0 and room 1920, a length of 800 at 1500 moves back to 1120. A length of 2000 would
  // give -80; the outer max then keeps the near edge at low and lets the far edge run over.
  return std::max(low, std::min(at, low + room - length));
}

}  // namespace

bool StoreWindowPlace(const std::string& valueName, const WindowPlace& place) {
  const ScreenRect& s = place.screen;
  const std::string text = std::to_string(place.x) + "," + std::to_string(place.y) + "," +
                           std::to_string(s.x) + "," + std::to_string(s.y) + "," +
                           std::to_string(s.width) + "," + std::to_string(s.height);
  return WriteRegistryValue(kUtilitySettingsKey, valueName, text);
}

std::optional<WindowPlace> StoredWindowPlace(const std::string& valueName) {
  const std::optional<std::string> text = ReadRegistryString(kUtilitySettingsKey, valueName);
  int n[6] = {};
  // The text must be tested before it is dereferenced. n[4] and n[5] are the screen's width and
  // height; the corner numbers may be negative.
  if (!text || !ParseSix(*text, n) || n[4] <= 0 || n[5] <= 0) {
    return std::nullopt;
  }
  return WindowPlace{n[0], n[1], ScreenRect{n[2], n[3], n[4], n[5]}};
}

std::optional<Corner> RestoredCorner(const WindowPlace& stored, int width, int height,
                                     const std::vector<Screen>& screens) {
  const auto same = std::find_if(screens.begin(), screens.end(), [&](const Screen& screen) {
    // The whole rectangle must match, so a screen whose position or resolution has changed counts
    // as gone.
    return screen.whole == stored.screen;
  });
  if (same == screens.end()) {
    return std::nullopt;
  }
  const ScreenRect& room = same->available;
  return Corner{Clamp(stored.x, room.x, width, room.width),
                Clamp(stored.y, room.y, height, room.height)};
}

}  // namespace orn::platform
