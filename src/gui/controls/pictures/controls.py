"""The pictures of the program's own small controls.

The top strip and the split button's faces are stretched in nine parts, so their shading lies near
the edges and their middle rows and columns have one colour.
"""

from svg import element, gradient, group, path, picture, polygon, rect, strip


def top_strip():
    return picture(320, 13, element("defs", gradient("band", "#fbfbf8", "#ecebe3", "#d9d7c9")),
                   rect(0, 0, 320, 13, fill="url(#band)"),
                   rect(0, 12, 320, 1, fill="#b7b49f"),
                   rect(0, 0, 320, 1, fill="#ffffff"))


# Six faces of 23 rows: normal, under the pointer, pressed, and three that are never drawn.
FACES = [
    ("#f4f3ee", "#f4f3ee", "#f4f3ee"),
    ("#7f9db9", "#f4f8fe", "#d5e2f7"),
    ("#316ac5", "#b2c5e6", "#cad9f2"),
    ("#c9c7b8", "#f5f4ea", "#edece1"),
    ("#7f9db9", "#eef3fc", "#d0dcf2"),
    ("#316ac5", "#c1d2ee", "#c1d2ee"),
]


def face(width, index):
    outline, top, bottom = FACES[index]
    name = f"face{width}_{index}"
    return (element("defs", gradient(name, top, bottom)) +
            rect(0.5, 0.5, width - 1, 22, rx=2, fill=f"url(#{name})", stroke=outline))


def split_strip(width):
    return strip(width, 23, [face(width, index) for index in range(6)])


def move_cursor():
    """Four arrows around the hot spot at (10, 10), with a white rim."""
    arrow = "M10 0 L14 4 L11.5 4 L11.5 8.5 L8.5 8.5 L8.5 4 L6 4 Z"
    arrows = "".join(path(arrow, transform=f"rotate({angle} 10 10)") for angle in (0, 90, 180, 270))
    return picture(23, 31,
                   group(arrows, fill="none", stroke="#ffffff", stroke_width=2,
                         stroke_linejoin="round"),
                   group(arrows, fill="#000000"),
                   rect(9, 9, 2, 2, fill="#000000"))


def pie_overlay():
    """A highlight over the top of the disc and a dark outline around the disc and its rim."""
    return picture(141, 78,
                   element("defs", gradient("shine", (0, "#ffffff"), (1, "#ffffff00"))),
                   element("ellipse", cx=70.5, cy=26.5, rx=60.5, ry=26.5, fill="none",
                           stroke="#404040", stroke_width=1),
                   path("M10 26.5 L10 36.5 A60.5 26.5 0 0 0 131 36.5 L131 26.5", fill="none",
                        stroke="#404040", stroke_width=1),
                   element("ellipse", cx=62, cy=15, rx=38, ry=9, fill="url(#shine)",
                           fill_opacity=0.45))


PICTURES = {
    "top_strip": top_strip(),
    "split_body": split_strip(24),
    "split_drop": split_strip(11),
    "move_cursor": move_cursor(),
    "pie_overlay": pie_overlay(),
}
