"""The built-in theme's frames: the border, the caption bars and the caption buttons.

Each is a strip of frames stacked downwards: the active look first, then the inactive one. The theme
stretches borders and captions by repeating their middle row and column, so those stay uniform.
"""

from svg import element, gradient, group, moved, path, picture, rect, strip

OUTLINE = "#003c74"
ACTIVE = ("#0a5ee6", "#3d8af7", "#0b56d8", "#0044c8", "#0a50d8")
INACTIVE = ("#7d9de6", "#a6bdf0", "#8aa6e8", "#7b97df", "#8ba5e6")


def caption(width, height, colors, name):
    """A bar with a light top edge, shaded from top to bottom, with rounded top corners."""
    top, light, middle, low, bottom = colors
    return group(
        element("defs", gradient(name, (0, light), (0.15, top), (0.6, middle), (0.9, low),
                                 (1, bottom))),
        path(f"M0 {height}V5Q0 0 6 0H{width - 6}Q{width} 0 {width} 5V{height}Z", fill=OUTLINE),
        path(f"M1 {height}V5.5Q1 1 6 1H{width - 6}Q{width - 1} 1 {width - 1} 5.5V{height}Z",
             fill=f"url(#{name})"))


def square_caption(width, height, colors, name):
    """The bar of a minimised frame, or of one that fills the screen: square corners."""
    top, light, middle, low, bottom = colors
    return group(
        element("defs", gradient(name, (0, light), (0.15, top), (0.6, middle), (0.9, low),
                                 (1, bottom))),
        rect(0, 0, width, height, fill=OUTLINE),
        rect(1, 1, width - 2, height - 1, fill=f"url(#{name})"))


def border(colors):
    """Five pixels on the left, right and bottom; the caption covers its top."""
    _, light, middle, low, _ = colors
    return group(rect(0, 0, 11, 31, fill=OUTLINE), rect(1, 0, 9, 30, fill=low),
                 rect(2, 0, 7, 29, fill=middle), rect(4, 0, 3, 27, fill=light),
                 rect(4, 0, 3, 26, fill=low))


BUTTON_FACES = {
    # normal, hot, pressed, disabled
    "blue": (("#5b93fb", "#1f5fe3"), ("#7eabff", "#2e6ff0"), ("#1c4fc4", "#3f77e8"),
             ("#8fb0f0", "#6f92e0")),
    "red": (("#e8805f", "#c8411b"), ("#f39b7e", "#d7542c"), ("#b53914", "#d86a48"),
            ("#e6a894", "#d08a74")),
}


def glyph(kind, color):
    style = {"fill": "none", "stroke": color, "stroke_width": 2, "stroke_linecap": "square"}
    if kind == "close":
        return path("M6.5 6.5L14.5 14.5M14.5 6.5L6.5 14.5", **style)
    if kind == "maximize":
        return group(rect(6, 6, 9, 9, fill="none", stroke=color, stroke_width=1),
                     rect(6, 6, 9, 2, fill=color))
    if kind == "minimize":
        return rect(6, 13, 8, 2, fill=color)
    return group(rect(8, 5, 7, 7, fill="none", stroke=color, stroke_width=1),
                 rect(8, 5, 7, 2, fill=color),
                 rect(5.5, 8.5, 7, 7, fill=ACTIVE[2] if color == "#ffffff" else "#a6bdf0",
                      stroke=color, stroke_width=1),
                 rect(5, 8, 8, 2, fill=color))


def button(kind, face, state, active, name):
    light, dark = BUTTON_FACES[face][state]
    ink = "#ffffff" if state != 3 else "#dfe7fb"
    opacity = 1 if active else 0.6
    return group(
        element("defs", gradient(name, light, dark)),
        rect(0.5, 0.5, 20, 20, rx=3, fill=f"url(#{name})", stroke="#ffffff", stroke_width=1),
        glyph(kind, ink), opacity=opacity)


def buttons(kind):
    """21 x 21, centred on the caption, whose shading they carry behind their round corners."""
    face = "red" if kind == "close" else "blue"
    top = (29 - 21) // 2
    frames = [moved(-20, -top, caption(66, 29, ACTIVE if active else INACTIVE,
                                       f"g{kind}{state}{int(active)}")) +
              button(kind, face, state, active, f"{kind}{state}{int(active)}")
              for active in (True, False) for state in range(4)]
    return strip(21, 21, frames)


def small_caption(height, colors, name):
    """The bar of a tool window: lower, with square corners."""
    top, light, middle, low, bottom = colors
    return group(
        element("defs", gradient(name, (0, light), (0.15, top), (0.6, middle), (0.9, low),
                                 (1, bottom))),
        rect(0, 0, 66, height, fill=OUTLINE),
        rect(1, 1, 64, height - 1, fill=f"url(#{name})"))


def small_glyph(kind, color):
    if kind == "close":
        return path("M4 4L9 9M9 4L4 9", fill="none", stroke=color, stroke_width=1.6,
                    stroke_linecap="square")
    if kind == "maximize":
        return group(rect(3.5, 3.5, 6, 6, fill="none", stroke=color, stroke_width=1),
                     rect(3, 3, 7, 2, fill=color))
    return rect(3.5, 8, 5, 2, fill=color)


def small_buttons(kind, caption_height):
    """13 x 13, centred on the small caption, whose shading they carry behind their round corners."""
    face = "red" if kind == "close" else "blue"
    top = (caption_height - 13) // 2
    frames = []
    for active in (True, False):
        for state in range(4):
            name = f"s{kind}{state}{int(active)}"
            light, dark = BUTTON_FACES[face][state]
            ink = "#ffffff" if state != 3 else "#dfe7fb"
            frames.append(group(
                "" if kind == "close" else
                moved(-20, -top, small_caption(caption_height, ACTIVE if active else INACTIVE,
                                             f"b{name}")),
                element("defs", gradient(name, light, dark)),
                group(rect(0.5, 0.5, 12, 12, rx=2, fill=f"url(#{name})", stroke="#ffffff",
                           stroke_width=1),
                      small_glyph(kind, ink), opacity=1 if active else 0.6)))
    return strip(13, 13, frames)


PICTURES = {
    "border": strip(11, 31, [border(ACTIVE), border(INACTIVE)]),
    "caption": strip(66, 29, [caption(66, 29, ACTIVE, "ca"), caption(66, 29, INACTIVE, "ci")]),
    "square_caption": strip(66, 29, [square_caption(66, 29, ACTIVE, "sa"),
                                     square_caption(66, 29, INACTIVE, "si")]),
    "close": buttons("close"),
    "maximize": buttons("maximize"),
    "minimize": buttons("minimize"),
    "restore": buttons("restore"),
    "small_caption": strip(66, 19, [small_caption(19, ACTIVE, "ta"),
                                    small_caption(19, INACTIVE, "ti")]),
    "small_close": small_buttons("close", 19),
    "small_maximize": small_buttons("maximize", 19),
    "small_minimize": small_buttons("minimize", 19),
    # Places of the theme's set that no drawing uses; they stay clear.
    "spare_22x20": picture(22, 20),
    "spare_21x55": picture(21, 55),
}
