"""The pictures of the Keepvault wizards: a hard disk with a locked compartment for the management
wizard, and the disk with a key marked F11 for the activation of the recovery loader."""

from svg import circle, element, group, path, picture, rect
from wizard_art import side

DARK_BLUE = "#173a6e"
GOLD = "#d9a21b"


def disk_case(x, y, scale):
    """A hard disk seen from the front, 26 by 12 before scaling, its right end walled off."""
    return group(
        rect(0, 0, 26, 12, rx=2, fill="#5a6470", stroke="#2a3038", stroke_width=1),
        rect(17, 1.5, 7.5, 9, rx=1, fill="#2c5aa0"),
        rect(3, 7, 11, 2, fill="#c9ced6"),
        transform=f"translate({x} {y}) scale({scale})")


def padlock(x, y, scale):
    """A padlock, 20 by 24 before scaling."""
    return group(
        path("M5 11 V7 A5 5 0 0 1 15 7 V11", fill="none", stroke="#5b4a22", stroke_width=3),
        rect(1, 10, 18, 13, rx=2, fill=GOLD, stroke="#7a5a10", stroke_width=1),
        circle(10, 16, 2, fill="#5b4a22"),
        transform=f"translate({x} {y}) scale({scale})")


def key_cap(x, y, scale):
    """A key of the keyboard labelled F11, 24 by 20 before scaling."""
    return group(
        rect(0, 0, 24, 20, rx=3, fill="#f4f6fa", stroke="#40484f", stroke_width=1.2),
        element("text", "F11", x=4, y=14, font_family="DejaVu Sans", font_size=9,
                font_weight="bold", fill=DARK_BLUE),
        transform=f"translate({x} {y}) scale({scale})")


PICTURES = {
    "image_manage": side("kvside", disk_case(18, 130, 4.8), padlock(92, 70, 2.4)),
    "banner_manage": picture(48, 48, disk_case(2, 26, 1.7), padlock(26, 2, 0.95)),
    "image_activate": side("f11side", disk_case(18, 150, 4.8), key_cap(40, 50, 3.4)),
    "banner_activate": picture(48, 48, disk_case(2, 28, 1.7), key_cap(20, 2, 1.1)),
}
