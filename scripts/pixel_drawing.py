# The drawing the image scripts share: filled and rounded rectangles on an
# image kept as rows of colour tuples, clipped to the image.


def fill(img, x0, y0, x1, y1, colour):
    height, width = len(img), len(img[0])
    for y in range(max(0, y0), min(height, y1)):
        for x in range(max(0, x0), min(width, x1)):
            img[y][x] = colour


def rounded(img, x0, y0, x1, y1, radius, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            dx = max(x0 + radius - x - 0.5, 0, x - (x1 - radius) + 0.5)
            dy = max(y0 + radius - y - 0.5, 0, y - (y1 - radius) + 0.5)
            if dx * dx + dy * dy <= radius * radius:
                img[y][x] = colour
