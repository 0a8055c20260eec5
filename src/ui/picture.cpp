// The picture control: its image, the transparent colour and what it draws.
#include "ui/picture.h"

#include <utility>

namespace orn::ui {

Image Image::Filled(int width, int height, Rgb colour) {
  Image image;
  // A size that is not positive in both directions gives the empty 0 by 0 image.
  if (width > 0 && height > 0) {
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), colour);
  }
  return image;
}

Rgb Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) {
    return 0;
  }
  // Rows follow each other without padding: at width 4, point (1, 2) is pixel 2 * 4 + 1 = 9.
  return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

void Image::Set(int x, int y, Rgb colour) {
  if (x >= 0 && y >= 0 && x < width && y < height) {
    pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
        colour & 0xFFFFFF;
  }
}

Picture::Picture(Window* parent, int id, Image image) : Window(parent, id) {
  SetImage(std::move(image));
}

bool Picture::SetImage(Image image) {
  // Negative sizes are ruled out before the casts, which would turn them into huge unsigned
  // values.
  const bool sized =
      image.width >= 0 && image.height >= 0 &&
      image.pixels.size() == static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (!sized) {
    return false;
  }
  // A 0 by 5 image without pixels passes the check and is stored as 0 by 0.
  if (image.IsEmpty()) {
    image = Image{};
  }
  image_ = std::move(image);
  Changed(Change::kStyle);
  Invalidate();
  return true;
}

void Picture::SetTransparent(std::optional<Rgb> colour) {
  if (colour.has_value()) {
    *colour &= 0xFFFFFF;
  }
  // Setting the same colour again causes neither a notification nor a redraw.
  if (colour != transparent_) {
    transparent_ = colour;
    Changed(Change::kStyle);
    Invalidate();
  }
}

std::optional<Rgb> Picture::DrawnAt(int x, int y) const {
  // Checked here as well because At returns 0 outside the image, which would pass for a black
  // pixel.
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) {
    return std::nullopt;
  }
  const Rgb pixel = image_.At(x, y);
  if (transparent_.has_value() && pixel == *transparent_) {
    return std::nullopt;
  }
  return pixel;
}

}  // namespace orn::ui
