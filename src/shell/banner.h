// The banner the pages show near their bottom edge: a 448 x 40 bitmap of
// this project's own drawing (scripts/make_banner.py), white drawn as
// transparent so the dialog shows through around it.
#pragma once

#include "ui/picture.h"

namespace orn {

inline constexpr int kBannerWidth = 448;
inline constexpr int kBannerHeight = 40;
// Where the banner sits in a page's client area.
inline constexpr int kBannerX = 75;
inline constexpr int kBannerY = 420;
inline constexpr ui::Rgb kBannerTransparent = 0xFFFFFF;

// The banner's pixels, decoded once.
const ui::Image& BannerImage();

// Makes `picture` show the banner, white transparent. Every page with a
// banner calls this on its own picture control.
void PaintBanner(ui::Picture& picture);

}  // namespace orn
