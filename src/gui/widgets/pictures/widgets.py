"""The themed faces of buttons and of the status bar.

Faces are stretched in nine parts, so all shading lies near the top and the bottom edge, and the
middle rows have one colour. The frames of a strip are: normal, hot, pressed, disabled.
"""

from collections import namedtuple

from svg import gradient, picture, polygon, rect, strip

Face = namedtuple("Face", "outline top middle bottom ring", defaults=[None])

PUSH = [
    Face("#4a6c96", "#ffffff", "#f6f5ec", "#e0ddcc"),
    Face("#316ac5", "#ffffff", "#e9f0fc", "#cddcf5"),
    Face("#003c74", "#aebfdc", "#c1d2ee", "#d0def5"),
    Face("#c9c7b8", "#f5f4ea", "#f5f4ea", "#f5f4ea"),
    Face("#003c74", "#ffffff", "#f6f5ec", "#e0ddcc", ring="#9dbcec"),  # the default button
]
TOOL_HOT = Face("#7f9db9", "#f4f8fe", "#e3ecfa", "#d5e2f7")
TOOL_PRESSED = Face("#316ac5", "#b2c5e6", "#c1d2ee", "#cad9f2")
SMALL = [
    Face("#9db4d6", "#f1f6fe", "#dae5f8", "#c6d6f1"),
    Face("#6b93d4", "#ffffff", "#ebf2fe", "#d8e5fa"),
    Face("#316ac5", "#9fb7e0", "#aec4e9", "#bdd0ef"),
    Face("#d5d3c5", "#f5f4ea", "#f1f0e6", "#edece1"),
]
INKS = ["#2c4a78", "#003c74", "#00264d", "#b5b3a4"]


def face(name, width, height, colors, radius):
    paint = gradient(name, (0, colors.top), (0.42, colors.middle), (0.62, colors.middle),
                     (1, colors.bottom))
    body = rect(0.5, 0.5, width - 1, height - 1, rx=radius, fill=f"url(#{name})",
                stroke=colors.outline)
    ring = rect(1.5, 1.5, width - 3, height - 3, rx=radius - 1, fill="none", stroke=colors.ring)
    return paint + body + (ring if colors.ring else "")


def faces(width, height, states, radius):
    """A state of None stays transparent."""
    return strip(width, height, [face(f"face{index}", width, height, colors, radius) if colors else ""
                                 for index, colors in enumerate(states)])


def triangles(direction, width, height):
    """One for each state, centred in a frame of that size, on whole pixels."""
    across, along = (width, height) if direction in ("up", "down") else (height, width)
    base, depth = 8 - across % 2, 4
    start, near = (across - base) // 2, (along - depth) // 2
    foot, tip = (near + depth, near) if direction in ("up", "left") else (near, near + depth)
    points = [(start, foot), (start + base, foot), (start + base / 2, tip)]
    if direction in ("left", "right"):
        points = [(y, x) for x, y in points]
    return [polygon(points, fill=ink) for ink in INKS]


def status_bar(width, height):
    paint = gradient("bar", (0, "#dedbc8"), (0.3, "#efedde"), (0.7, "#efedde"), (1, "#e6e3d1"))
    return picture(width, height, paint, rect(0, 0, width, height, fill="url(#bar)"),
                   rect(0, 0, width, 1, fill="#aca899"))


DIRECTIONS = {"up": (7, 6), "down": (7, 6), "left": (6, 7), "right": (6, 7)}

PICTURES = {
    "push_button": faces(20, 23, PUSH, radius=3),
    "tool_button": faces(20, 23, [None, TOOL_HOT, TOOL_PRESSED, None, None, None], radius=2.5),
    "arrow_face": faces(15, 16, SMALL, radius=1.5),
    "flat_arrow_face": faces(14, 26, [None, TOOL_HOT, TOOL_PRESSED, None], radius=2.5),
    **{f"arrow_{direction}": strip(*size, triangles(direction, *size))
       for direction, size in DIRECTIONS.items()},
    "tool_arrows": strip(10, 10, [frame for direction in DIRECTIONS
                                  for frame in triangles(direction, 10, 10)]),
    "status_bar": status_bar(68, 15),
}
