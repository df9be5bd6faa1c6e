"""The icon of the product's settings dialog: a strip of three 32-pixel states, one above the other
(normal, shaded, disabled), of a cog wheel over a sheet."""

from svg import circle, element, group, path, rect, strip

GREYED = element("filter", element("feColorMatrix", type="saturate", values="0"),
                 element("feComponentTransfer",
                         element("feFuncA", type="linear", slope="0.45")), id="setgrey")


def cog():
    teeth = [rect(18, 5, 4, 6, fill="#5a6470", transform=f"rotate({angle} 20 17)")
             for angle in range(0, 360, 45)]
    return group(
        rect(3, 3, 18, 24, rx=2, fill="#f4f6fa", stroke="#40484f", stroke_width=1),
        path("M7 9 H16 M7 13 H14 M7 17 H15", stroke="#2c5aa0", stroke_width=1.5),
        group(*teeth),
        circle(20, 17, 8, fill="#7d8894", stroke="#2a3038", stroke_width=1),
        circle(20, 17, 3, fill="#f4f6fa"))


PICTURES = {
    "settings_icon": strip(32, 32, [
        cog(),
        group(cog(), opacity=0.85),
        element("defs", GREYED) + group(cog(), filter="url(#setgrey)"),
    ]),
}
