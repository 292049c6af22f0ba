"""Fine detail of a region of a screen image: how sharp what shows there is.

An image is (width, height, data) with four bytes a pixel, blue first, as the
X server gives a 24-bit screen in ZPixmap format."""

INSET = 24  # keeps the panel's sharp rounded border out of the measure


def detail(image, rect):
    """Mean luminance step between neighbouring pixels, across and down, in
    `rect` (x, y, width, height). Sharp text scores high, the same text
    blurred by a few pixels a fraction of it, a flat colour 0."""
    width, height, data = image
    x0, y0, w, h = (int(round(v)) for v in rect)
    x0, y0 = max(0, x0), max(0, y0)
    x1, y1 = min(width - 1, x0 + w), min(height - 1, y0 + h)
    lum = []
    for y in range(y0, y1 + 1):
        row = data[(y * width + x0) * 4:(y * width + x1 + 1) * 4]
        lum.append([0.114 * row[i] + 0.587 * row[i + 1] + 0.299 * row[i + 2] for i in range(0, len(row), 4)])
    total, n = 0.0, 0
    for r in range(len(lum) - 1):
        line, below = lum[r], lum[r + 1]
        for c in range(len(line) - 1):
            here = line[c]
            total += abs(line[c + 1] - here) + abs(below[c] - here)
            n += 1
    return total / n if n else 0.0


def mean_luminance(image, rect):
    """Mean luminance (0 to 255) of `rect`, every fourth pixel."""
    width, height, data = image
    x0, y0, w, h = (int(round(v)) for v in rect)
    total, n = 0.0, 0
    for y in range(max(0, y0), min(height, y0 + h), 4):
        for x in range(max(0, x0), min(width, x0 + w), 4):
            i = (y * width + x) * 4
            total += 0.114 * data[i] + 0.587 * data[i + 1] + 0.299 * data[i + 2]
            n += 1
    return total / n if n else 0.0


def beside(panel):
    """The rectangle of the panel's size, less the margin, to its left."""
    x, y, w, h = panel
    return (x + INSET - (w + 40), y + INSET, w - 2 * INSET, h - 2 * INSET)


def panel_and_beside(image, panel):
    """Detail inside the panel rectangle (x, y, width, height), less a margin,
    and in a rectangle of the same size beside it to the left."""
    x, y, w, h = panel
    inside = (x + INSET, y + INSET, w - 2 * INSET, h - 2 * INSET)
    beside = (inside[0] - (w + 40), inside[1], inside[2], inside[3])
    return detail(image, inside), detail(image, beside)
