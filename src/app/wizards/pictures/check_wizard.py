"""The pictures of the archive check wizard: the picture beside its welcome page, the one at the right
of each page's title, and the product's mark at the foot of the side panel."""

from svg import circle, element, gradient, group, path, picture, rect
from wizard_art import disk_case, side

BLUE = "#2c5aa0"
DARK_BLUE = "#173a6e"
GREEN = "#2f9a3a"


def magnifier(x, y, scale):
    """A lens with a tick inside it, 32 by 32 before scaling."""
    return group(
        path("M20 20 L29 29", stroke="#4a3a20", stroke_width=5, stroke_linecap="round"),
        circle(13, 13, 10, fill="#eef5ff", fill_opacity=0.9, stroke=DARK_BLUE, stroke_width=2.5),
        path("M8 13 L12 17 L19 9", fill="none", stroke=GREEN, stroke_width=3,
             stroke_linecap="round", stroke_linejoin="round"),
        transform=f"translate({x} {y}) scale({scale})")


def mark(x, y, scale):
    """The program's mark: a blue tile with a white wing, 32 by 32 before scaling."""
    return group(
        element("defs", gradient("chkmark", "#4a7fd0", "#1f4b8f")),
        rect(1, 1, 30, 30, rx=6, fill="url(#chkmark)", stroke=DARK_BLUE, stroke_width=1),
        path("M7 23 C12 9 20 7 26 8 C20 11 16 16 14 24 Z", fill="#ffffff"),
        transform=f"translate({x} {y}) scale({scale})")


PICTURES = {
    # Beside the welcome page: a tall field with the archive under the lens.
    "image_check": side("chkside", disk_case(22, 120, 4.0), magnifier(60, 40, 2.6)),
    # At the right of every page's title.
    "banner_check": picture(48, 48, disk_case(3, 26, 1.6), magnifier(14, 2, 1.05)),
    # At the foot of the side panel.
    "banner_url": picture(
        164, 40, mark(6, 6, 0.875),
        element("text", "Corvane", x=40, y=27, font_family="DejaVu Sans", font_size=17,
                font_weight="bold", fill="#1f4b8f")),
}
