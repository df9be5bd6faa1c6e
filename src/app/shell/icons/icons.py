"""The program's own icons: the frames' icon, the desktop's logo, the menu bar's link and the icons of
the operations, each drawn once on a grid of 32 and scaled to 16, 24 and 32 pixels. The icons that
menus, tool bars and links show are strips of three states, one above the other: normal, shaded
(highlighted) and sunken (disabled)."""

from svg import circle, element, gradient, group, path, picture, polygon, rect, strip

GREYED = element("filter", element("feColorMatrix", type="saturate", values="0"),
                 element("feComponentTransfer",
                         element("feFuncA", type="linear", slope="0.45")), id="greyed")

BLUE = "#2c5aa0"
LIGHT_BLUE = "#6f9ad8"
GREEN = "#2f9a3a"
RED = "#c8372d"
GREY = "#5a6470"


def poly(points, **style):
    """A polygon from "x,y x,y ..."."""
    return polygon([tuple(float(v) for v in point.split(",")) for point in points.split()], **style)


def scaled(size, *children):
    return picture(size, size, group(*children, transform=f"scale({size / 32})"))


def three_states(size, *children):
    """Normal; shaded, for an entry under the pointer or highlighted, a shade lighter; sunken,
    for a disabled one, in grey. Each is `size` high."""
    drawing = group(*children, transform=f"scale({size / 32})")
    return strip(size, size, [
        drawing,
        group(drawing, opacity=0.85),
        element("defs", GREYED) + group(drawing, filter="url(#greyed)"),
    ])


def disk(y=14, colour=GREY):
    """A hard disk seen from the front: a case with a light and a slot."""
    return group(
        rect(3, y, 26, 12, rx=2, fill=colour, stroke="#2a3038", stroke_width=1),
        rect(6, y + 7, 14, 2, fill="#c9ced6"),
        circle(24, y + 8, 1.6, fill="#7de27d"))


def arrow_down(x, y, colour):
    return poly(f"{x - 6},{y} {x + 6},{y} {x + 6},{y + 5} {x + 10},{y + 5} {x},{y + 13} "
                   f"{x - 10},{y + 5} {x - 6},{y + 5}", fill=colour, stroke="#1d5a23", stroke_width=1)


def arrow_up(x, y, colour):
    return poly(f"{x},{y} {x + 10},{y + 8} {x + 6},{y + 8} {x + 6},{y + 13} {x - 6},{y + 13} "
                   f"{x - 6},{y + 8} {x - 10},{y + 8}", fill=colour, stroke="#1d4a7a", stroke_width=1)


OPERATIONS = {
    "backup": (disk(17), arrow_down(16, 2, GREEN)),
    "restore": (disk(17), arrow_up(16, 2, LIGHT_BLUE)),
    "clone_hdd": (group(disk(4, "#7a8490")), disk(17),
                  poly("22,11 30,15 22,19", fill=GREEN, stroke="#1d5a23", stroke_width=1)),
    "hdd_add": (disk(17),
                rect(13, 1, 6, 16, fill=GREEN, stroke="#1d5a23", stroke_width=1),
                rect(8, 6, 16, 6, fill=GREEN, stroke="#1d5a23", stroke_width=1),
                rect(14, 2, 4, 14, fill=GREEN)),
    "manage": (rect(4, 3, 24, 26, rx=3, fill=BLUE, stroke="#173a6e", stroke_width=1.5),
               rect(8, 7, 16, 18, rx=2, fill=LIGHT_BLUE),
               circle(16, 16, 5, fill="#e8eef8", stroke="#173a6e", stroke_width=1.5),
               rect(15, 11, 2, 5, fill="#173a6e")),
    "boot": (rect(2, 6, 28, 20, rx=4, fill="#e9ecf1", stroke=GREY, stroke_width=1.5),
             element("text", "F11", x=16, y=21, text_anchor="middle", font_family="DejaVu Sans",
                     font_size=11, font_weight="bold", fill=BLUE)),
    "verify": (disk(17),
               path("M6 8 L13 15 L27 1", fill="none", stroke=GREEN, stroke_width=4,
                    stroke_linecap="round", stroke_linejoin="round")),
}

HELP = (circle(16, 16, 14, fill=BLUE, stroke="#173a6e", stroke_width=1.5),
        element("text", "?", x=16, y=24, text_anchor="middle", font_family="DejaVu Sans",
                font_size=22, font_weight="bold", fill="#ffffff"))
COMMIT = (circle(16, 16, 14, fill=GREEN, stroke="#1d5a23", stroke_width=1.5),
          poly("12,8 25,16 12,24", fill="#ffffff"))

# The mark of the program: a blue tile with a white wing.
MARK = (element("defs", gradient("tile", "#4a7fd0", "#1f4b8f")),
        rect(1, 1, 30, 30, rx=6, fill="url(#tile)", stroke="#173a6e", stroke_width=1),
        path("M7 23 C12 9 20 7 26 8 C20 11 16 16 14 24 Z", fill="#ffffff"))

PICTURES = {"main16": scaled(16, *MARK), "corvane_link_16": three_states(16, *MARK)}
PICTURES["corvane_logo"] = picture(
    180, 48,
    group(*MARK, transform="translate(2 8) scale(1)"),
    element("text", "Corvane", x=42, y=33, font_family="DejaVu Sans", font_size=24,
            font_weight="bold", fill="#1f4b8f", fill_opacity=0.55))
for name, drawing in OPERATIONS.items():
    for size in (16, 24, 32):
        PICTURES[f"icon_operation_{name}_{size}"] = three_states(size, *drawing)
PICTURES["icon_help_16"] = three_states(16, *HELP)
PICTURES["icon_commit_16"] = three_states(16, *COMMIT)

# The product's logo beside the start page's title.
PICTURES["product_logo_48"] = scaled(48, *MARK)

# The local computer at the foot of every page: a screen on its stand.
PICTURES["computer_16"] = scaled(
    16,
    rect(3, 4, 26, 18, rx=2, fill="#dfe6f0", stroke=GREY, stroke_width=2),
    rect(6, 7, 20, 12, fill=LIGHT_BLUE),
    rect(13, 22, 6, 4, fill=GREY),
    rect(8, 26, 16, 3, rx=1, fill=GREY))

# Behind the pages' text: a soft blue field with a lighter sweep in its lower right corner.
PICTURES["background"] = picture(
    640, 480,
    element("defs",
            gradient("field", "#6375d6", "#4b5cb8"),
            element("radialGradient",
                    element("stop", offset="0", stop_color="#ffffff", stop_opacity="0.28"),
                    element("stop", offset="1", stop_color="#ffffff", stop_opacity="0"),
                    id="glow", cx="1", cy="1", r="0.9")),
    rect(0, 0, 640, 480, fill="url(#field)"),
    rect(0, 0, 640, 480, fill="url(#glow)"),
    path("M640 300 C520 330 430 420 400 480 L640 480 Z", fill="#ffffff", fill_opacity=0.08))
