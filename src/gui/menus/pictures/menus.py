"""The marks of menu entries, and the icons of the window menu."""

from svg import circle, group, path, picture, pixels, polygon, strip

INK = "#1c2b3f"


def three_states(draw):
    """Normal, highlighted and disabled."""
    return strip(16, 16, [draw(INK), draw("#ffffff"), group(draw(INK), opacity=0.4)])


def window_icon(top, rows):
    """The rows begin in the fourth column."""
    return picture(15, 14, pixels([""] * top + ["   " + row for row in rows], {"#": "#000000"}))


CROSS_HALF = ["##     ##", "###   ###", " ### ### ", "  #####  "]

PICTURES = {
    "check": three_states(lambda color: path("M3.5 8l3 3l6-6.5", fill="none", stroke=color,
                                             stroke_width=2, stroke_linejoin="round")),
    "radio": three_states(lambda color: circle(8, 8, 3.2, fill=color)),
    "arrow": three_states(lambda color: polygon([(6, 3.5), (10.5, 8), (6, 12.5)], fill=color)),
    "close": window_icon(2, CROSS_HALF + ["   ###   "] + CROSS_HALF[::-1]),
    "maximize": window_icon(2, ["#########"] * 2 + ["#       #"] * 6 + ["#########"]),
    "minimize": window_icon(9, ["#########"] * 2),
    "restore": window_icon(2, [
        "  #######",
        "  #######",
        "  #     #",
        "####### #",
        "####### #",
        "#     ###",
        "#     #  ",
        "#     #  ",
        "#######  ",
    ]),
}
