"""The icons of the colour selector: the eye-dropper and the five tabs."""

import math

from svg import circle, path, picture, polygon, rect

INK = "#1c2b3f"


def swatches(width, height, colors):
    """Side by side squares of the colours, framed."""
    size = height - 5
    gap = (width - len(colors) * size) // (len(colors) + 1)
    return picture(width, height, *(
        rect(gap + index * (size + gap) + 0.5, 2.5, size, size, fill=color, stroke=INK)
        for index, color in enumerate(colors)))


def wheel(width, height):
    r = height / 2 - 1.5
    cx, cy = width / 2, height / 2
    hues = ["#ff0000", "#ffff00", "#00ff00", "#00ffff", "#0000ff", "#ff00ff"]
    slices = []
    for index, color in enumerate(hues):
        a0 = math.radians(index * 60)
        a1 = math.radians(index * 60 + 60)
        slices.append(polygon([(cx, cy), (cx + r * math.cos(a0), cy - r * math.sin(a0)),
                               (cx + r * math.cos(a1), cy - r * math.sin(a1))], fill=color))
    return picture(width, height, *slices, circle(cx, cy, r, fill="none", stroke=INK))


def dropper(width, height):
    return picture(width, height,
                   path("M6 19l11-11l4 4l-11 11z", fill="#ffffff", stroke=INK),
                   path("M17 8l4-4l4 4l-4 4z", fill=INK),
                   rect(3.5, 17.5, 3, 3, fill="#316ac5", stroke=INK))


def names(width, height):
    return picture(width, height, *(rect(3, 3 + row * 4, width - 6, 2, fill=color)
                                    for row, color in enumerate(["#316ac5", INK, INK])))


PICTURES = {
    "eyedropper": dropper(31, 22),
    "wheel_tab": wheel(29, 20),
    "rgb_tab": swatches(38, 17, ["#ff0000", "#00ff00", "#0000ff"]),
    "hsv_tab": swatches(38, 17, ["#c04040", "#c0a040", "#4060c0"]),
    "cmy_tab": swatches(38, 17, ["#00ffff", "#ff00ff", "#ffff00"]),
    "names_tab": names(33, 17),
}
