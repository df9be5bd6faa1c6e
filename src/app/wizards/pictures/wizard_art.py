"""Parts that several wizards' pictures share: the front of a hard disk and the tall field beside a
welcome page. Draws no picture of its own."""

from svg import circle, element, gradient, group, path, picture, rect


def disk_case(x, y, scale, light="#7de27d", square_light=False):
    """A hard disk seen from the front, 26 by 12 before scaling; its light is a disc, or a rounded
    square where the older pictures have one."""
    lamp = (rect(19.5, 6.5, 3, 3, rx=1.5, fill=light) if square_light else
            circle(21, 8, 1.6, fill=light))
    return group(
        rect(0, 0, 26, 12, rx=2, fill="#5a6470", stroke="#2a3038", stroke_width=1),
        rect(3, 7, 14, 2, fill="#c9ced6"),
        lamp,
        transform=f"translate({x} {y}) scale({scale})")


def side(name, *content):
    """The tall picture beside a welcome page, with a light band across it; it ends in the colour
    of the panel under it. `name` names its gradient, which must be unique in the picture."""
    return picture(
        164, 314,
        element("defs", gradient(name, "#6f9ad8", "#3366cc")),
        rect(0, 0, 164, 314, fill=f"url(#{name})"),
        path("M0 230 C50 200 110 210 164 180 L164 240 C110 262 50 262 0 290 Z", fill="#ffffff",
             fill_opacity=0.12),
        *content)
