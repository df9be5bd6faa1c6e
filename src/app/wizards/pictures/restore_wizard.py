"""The pictures of the restore wizard: the picture beside its welcome page and the one at the right
of each page's title, a disk into which data comes back."""

import wizard_art
from svg import group, path, picture
from wizard_art import side

DARK_BLUE = "#173a6e"
GREEN = "#2f9a3a"


def disk_case(x, y, scale):
    """A hard disk seen from the front, 26 by 12 before scaling, with the square light."""
    return wizard_art.disk_case(x, y, scale, square_light=True)


def arrow_down(x, y, scale):
    """A green arrow that points down into the disk, 16 by 20 before scaling."""
    return group(
        path("M5 0 L11 0 L11 10 L16 10 L8 20 L0 10 L5 10 Z", fill=GREEN, stroke="#1d6126",
             stroke_width=1, stroke_linejoin="round"),
        transform=f"translate({x} {y}) scale({scale})")


PICTURES = {
    # Beside the welcome page: a tall field with the disk that the data returns to.
    "image_restore": side("rstside", disk_case(30, 150, 4.0), arrow_down(66, 50, 2.0)),
    # At the right of every page's title.
    "banner_restore": picture(48, 48, disk_case(3, 30, 1.6), arrow_down(16, 2, 1.2)),
}
