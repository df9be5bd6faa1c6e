"""The pictures of the create-image wizard: the picture beside its welcome page and the one at the
right of each page's title: a disk whose data flows into an archive."""

import wizard_art
from svg import element, gradient, group, path, picture, rect
from wizard_art import side

DARK_BLUE = "#173a6e"
ORANGE = "#e08a1e"


def disk_case(x, y, scale):
    """A hard disk seen from the front, 26 by 12 before scaling, with the square light."""
    return wizard_art.disk_case(x, y, scale, square_light=True)


def archive_box(x, y, scale):
    """A closed archive box with its band, 24 by 22 before scaling."""
    return group(
        element("defs", gradient("bakbox", "#f6c66a", "#c8841c")),
        rect(0, 5, 24, 17, rx=2, fill="url(#bakbox)", stroke="#7a4a10", stroke_width=1),
        rect(-1, 1, 26, 6, rx=1.5, fill="#f3b64c", stroke="#7a4a10", stroke_width=1),
        rect(9, 10, 6, 4, rx=1, fill="#fff2d6", stroke="#7a4a10", stroke_width=0.8),
        transform=f"translate({x} {y}) scale({scale})")


def arrow(x, y, scale):
    """A bent arrow from the disk down into the box, 16 by 18 before scaling."""
    return group(
        path("M2 2 C10 2 12 6 12 12", fill="none", stroke=DARK_BLUE, stroke_width=3,
             stroke_linecap="round"),
        path("M7 10 L12 17 L17 10 Z", fill=DARK_BLUE),
        transform=f"translate({x} {y}) scale({scale})")


PICTURES = {
    # Beside the welcome page: a tall field with the disk above the archive.
    "image_backup": side("bakside", disk_case(28, 40, 4.0), arrow(78, 96, 2.2),
                         archive_box(40, 150, 3.4)),
    # At the right of every page's title.
    "banner_backup": picture(48, 48, disk_case(2, 3, 1.4), arrow(22, 12, 0.9),
                             archive_box(18, 24, 1.05)),
}
