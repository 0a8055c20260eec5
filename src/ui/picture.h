// Picture: a control that shows a fixed bitmap (the banner of the pages),
// with one colour that lets the dialog behind show through.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/label_look.h"
#include "ui/window.h"

namespace orn::ui {

// A 24-bit image, rows top to bottom, each pixel 0xRRGGBB.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // width * height, row by row

  // Every pixel `colour`.
  static Image Filled(int width, int height, Rgb colour);
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  // 0 for a point outside the image.
  Rgb At(int x, int y) const;
  void Set(int x, int y, Rgb colour);
};

class Picture : public Window {
 public:
  Picture(Window* parent, int id, Image image = {});
  Kind GetKind() const override { return Kind::kPicture; }

  const Image& GetImage() const { return image_; }
  // An image whose pixel count does not match its size is refused whole
  // (false), so the view never reads past its pixels.
  bool SetImage(Image image);
  // Pixels of this colour are not drawn; none by default.
  std::optional<Rgb> Transparent() const { return transparent_; }
  void SetTransparent(std::optional<Rgb> colour);

  // What the control draws at (x, y) of the image: its pixel, or nothing
  // where it is transparent or outside the image.
  std::optional<Rgb> DrawnAt(int x, int y) const;

 private:
  Image image_;
  std::optional<Rgb> transparent_;
};

}  // namespace orn::ui
