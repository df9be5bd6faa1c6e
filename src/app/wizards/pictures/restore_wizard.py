"""The pictures of the restore wizard: the picture beside its welcome page and the one at the right
of each page's title, a disk into which data comes back."""

from svg import element, gradient, group, path, picture, rect

DARK_BLUE = "#173a6e"
GREEN = "#2f9a3a"


def disk_case(x, y, scale):
    """A hard disk seen from the front, 26 by 12 before scaling."""
    return group(
        rect(0, 0, 26, 12, rx=2, fill="#5a6470", stroke="#2a3038", stroke_width=1),
        rect(3, 7, 14, 2, fill="#c9ced6"),
        rect(19.5, 6.5, 3, 3, rx=1.5, fill="#7de27d"),
        transform=f"translate({x} {y}) scale({scale})")


def arrow_down(x, y, scale):
    """A green arrow that points down into the disk, 16 by 20 before scaling."""
    return group(
        path("M5 0 L11 0 L11 10 L16 10 L8 20 L0 10 L5 10 Z", fill=GREEN, stroke="#1d6126",
             stroke_width=1, stroke_linejoin="round"),
        transform=f"translate({x} {y}) scale({scale})")


PICTURES = {
    # Beside the welcome page: a tall field with the disk that the data returns to.
    "image_restore": picture(
        164, 314,
        element("defs", gradient("rstside", "#6f9ad8", "#3366cc")),
        rect(0, 0, 164, 314, fill="url(#rstside)"),
        path("M0 230 C50 200 110 210 164 180 L164 240 C110 262 50 262 0 290 Z", fill="#ffffff",
             fill_opacity=0.12),
        disk_case(30, 150, 4.0),
        arrow_down(66, 50, 2.0)),
    # At the right of every page's title.
    "banner_restore": picture(48, 48, disk_case(3, 30, 1.6), arrow_down(16, 2, 1.2)),
}
