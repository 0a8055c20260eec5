// The banner's pixels, kept as colour runs, and the one way pages show it.
#include "shell/banner.h"

#include <cstdint>

namespace orn {

namespace {

struct Run {
  uint16_t count;
  ui::Rgb colour;
};

constexpr Run kBannerRuns[] = {
#include "shell/banner_runs.inc"
};

ui::Image DecodeBanner() {
  ui::Image image = ui::Image::Filled(kBannerWidth, kBannerHeight, kBannerTransparent);
  size_t at = 0;
  const size_t total = image.pixels.size();
  for (const Run& run : kBannerRuns) {
    // Runs that would pass the last pixel are cut, so a damaged table can
    // only spoil the picture, never the memory after it.
    for (uint16_t i = 0; i < run.count && at < total; ++i) {
      image.pixels[at++] = run.colour;
    }
  }
  return image;
}

}  // namespace

const ui::Image& BannerImage() {
  static const ui::Image image = DecodeBanner();
  return image;
}

void PaintBanner(ui::Picture& picture) {
  picture.SetImage(BannerImage());
  picture.SetTransparent(kBannerTransparent);
}

}  // namespace orn
