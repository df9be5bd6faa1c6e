"""The pictures of the disk clone and add-disk wizards: the picture beside each welcome page, the one
at the right of each page's title, and the attention sign of their warning lines."""

from svg import circle, group, path, picture, rect
from wizard_art import disk_case, side

DARK_BLUE = "#173a6e"
GREEN = "#2f9a3a"


def arrow(x, y, scale):
    """A green arrow pointing down, 16 by 18 before scaling."""
    return group(
        path("M5 0 H11 V9 H16 L8 18 L0 9 H5 Z", fill=GREEN, stroke="#1c5e23", stroke_width=1,
             stroke_linejoin="round"),
        transform=f"translate({x} {y}) scale({scale})")


def plus(x, y, scale):
    """A green disc with a white cross, 18 by 18 before scaling."""
    return group(
        circle(9, 9, 8.5, fill=GREEN, stroke="#ffffff", stroke_width=1.5),
        path("M9 4 V14 M4 9 H14", stroke="#ffffff", stroke_width=2.6),
        transform=f"translate({x} {y}) scale({scale})")


PICTURES = {
    # One disk copied onto another.
    "image_operation_disk_clone": side("cloneside", disk_case(30, 40, 4.0), arrow(62, 100, 2.4),
                                       disk_case(30, 160, 4.0, "#f2c230")),
    "banner_clone_hdd": picture(48, 48, disk_case(2, 4, 1.3), arrow(18, 18, 0.7),
                                disk_case(12, 32, 1.3, "#f2c230")),
    # A new disk joins the machine.
    "image_operation_disk_add": side("addside", disk_case(30, 110, 4.0), plus(92, 86, 2.4)),
    "banner_add_hdd": picture(48, 48, disk_case(3, 22, 1.5), plus(26, 4, 1.1)),
    # Before the warning lines of the pages.
    "attention": picture(16, 16,
                         path("M8 1 L15.3 14.3 H0.7 Z", fill="#f2c230", stroke="#7a5a00",
                              stroke_width=1, stroke_linejoin="round"),
                         rect(7.2, 5, 1.6, 5.5, rx=0.5, fill="#202020"),
                         circle(8, 12.2, 0.9, fill="#202020")),
}
