"""The animation of a partition's check: fourteen 32 pixel frames side by side, in which a
magnifying glass circles over a disk platter."""

import math

from svg import circle, element, path, picture

FRAMES = 14


def frame(index):
    angle = 2 * math.pi * index / FRAMES - math.pi / 2
    x, y = 16 + 5 * math.cos(angle), 16 + 5 * math.sin(angle)
    platter = (circle(16, 16, 14, fill="#9aa7b8", stroke="#4b5666", stroke_width=1.2) +
               circle(16, 16, 9.5, fill="none", stroke="#c3ccd8", stroke_width=1) +
               circle(16, 16, 3, fill="#4b5666"))
    # The handle points away from the platter's middle.
    hx, hy = x + 4.2 * math.cos(angle), y + 4.2 * math.sin(angle)
    ex, ey = x + 8 * math.cos(angle), y + 8 * math.sin(angle)
    glass = (path(f"M{hx:.2f} {hy:.2f} L{ex:.2f} {ey:.2f}", stroke="#6b3f12", stroke_width=3.2,
                  stroke_linecap="round") +
             circle(round(x, 2), round(y, 2), 4.4, fill="#e8f4ff", fill_opacity="0.75",
                    stroke="#1f3f73", stroke_width=1.6))
    return element("svg", platter, glass, x=index * 32, width=32, height=32)


PICTURES = {
    "check_animation": picture(32 * FRAMES, 32, *(frame(index) for index in range(FRAMES))),
}
