// How a static control draws its text (colours, 0xRRGGBB) and which pointer
// it shows; kept apart so that labels reacting to the mouse can change them.
#pragma once

#include <cstdint>
#include <optional>

namespace orn::ui {

// A colour as 0xRRGGBB.
using Rgb = uint32_t;

struct LabelLook {
  // No value: the dialog's usual colours.
  std::optional<Rgb> text;
  std::optional<Rgb> background;
  bool operator==(const LabelLook&) const = default;
};

enum class PointerShape { kArrow, kHelp };

}  // namespace orn::ui
