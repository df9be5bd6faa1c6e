"""The icon of archive files in the wizards' file lists: a strip of three 16-pixel states, one above
the other (normal, shaded, disabled), of a box of disks with a band around it."""

from svg import element, gradient, group, path, rect, strip

GREYED = element("filter", element("feColorMatrix", type="saturate", values="0"),
                 element("feComponentTransfer",
                         element("feFuncA", type="linear", slope="0.45")), id="arcgrey")


def box():
    return group(
        element("defs", gradient("arcbox", "#f6c95a", "#c98a16")),
        rect(1.5, 3.5, 13, 11, rx=1.5, fill="url(#arcbox)", stroke="#7a5210", stroke_width=1),
        rect(1.5, 3.5, 13, 3, fill="#e4a93a", stroke="#7a5210", stroke_width=1),
        rect(6.5, 1.5, 3, 13, fill="#2c5aa0", stroke="#173a6e", stroke_width=1),
        path("M4 10 L12 10", stroke="#7a5210", stroke_width=1))


PICTURES = {
    "archive_icon": strip(16, 16, [
        box(),
        group(box(), opacity=0.85),
        element("defs", GREYED) + group(box(), filter="url(#arcgrey)"),
    ]),
}
