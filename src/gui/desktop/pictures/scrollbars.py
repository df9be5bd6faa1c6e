"""The built-in theme's scroll bars: troughs, thumbs with their grips, arrow buttons and arrows.

Each strip holds the states normal, hot, pressed and disabled, downwards. The theme stretches the
troughs, thumbs and buttons by repeating their middle row and column.
"""

from svg import element, gradient, group, picture, polygon, rect, strip

STATES = range(4)
# Light and dark ends of the buttons' and thumbs' shading, by state.
SHADES = [("#e4ecfd", "#b8cdf7"), ("#f2f6ff", "#c9dafc"), ("#b4c8f4", "#9db8ef"),
          ("#f1f0e8", "#e8e6dc")]
EDGE = ["#b5c9ef", "#9ab5ef", "#8aa7e6", "#e0ded3"]
INK = ["#4d6185", "#4d6185", "#3b4f73", "#c2c0b4"]


def trough(horizontal, state):
    light, dark = ("#f3f1ec", "#eeede5") if state != 2 else ("#d9d7cc", "#cfcdc2")
    name = f"t{int(horizontal)}{state}"
    return group(element("defs", gradient(name, dark, light, horizontal=not horizontal)),
                 rect(0, 0, 17, 17, fill=f"url(#{name})"))


def button(width, height, state, name, horizontal=False):
    light, dark = SHADES[state]
    return group(element("defs", gradient(name, light, dark, horizontal=horizontal)),
                 rect(0.5, 0.5, width - 1, height - 1, rx=2, fill=f"url(#{name})",
                      stroke=EDGE[state], stroke_width=1))


def arrows():
    shapes = {
        "up": [(2, 7), (5, 3.5), (8, 7)],
        "down": [(2, 3.5), (5, 7), (8, 3.5)],
        "left": [(7, 2), (3.5, 5), (7, 8)],
        "right": [(3.5, 2), (7, 5), (3.5, 8)],
    }
    return [polygon(points, fill="none", stroke=INK[state], stroke_width=1.6,
                    stroke_linejoin="round")
            for points in shapes.values() for state in STATES]


def grip(horizontal, state):
    lines = []
    for offset in (1, 3, 5):
        if horizontal:
            lines.append(rect(offset, 1, 1, 6, fill="#ffffff"))
            lines.append(rect(offset + 1, 2, 1, 6, fill=EDGE[min(state + 1, 3)]))
        else:
            lines.append(rect(1, offset, 6, 1, fill="#ffffff"))
            lines.append(rect(2, offset + 1, 6, 1, fill=EDGE[min(state + 1, 3)]))
    return group(*lines)


PICTURES = {
    "scroll_arrows": strip(10, 10, arrows()),
    "scroll_buttons": strip(17, 17, [button(17, 17, state, f"b{state}") for state in STATES] +
                            [""] * 12),
    "scroll_trough_vertical": strip(17, 17, [trough(False, state) for state in STATES]),
    "scroll_trough_horizontal": strip(17, 17, [trough(True, state) for state in STATES]),
    "scroll_thumb_vertical": strip(15, 22, [button(15, 22, state, f"v{state}", True)
                                            for state in STATES]),
    "scroll_thumb_horizontal": strip(22, 15, [button(22, 15, state, f"h{state}")
                                              for state in STATES]),
    "scroll_grip_vertical": strip(8, 8, [grip(False, state) for state in STATES]),
    "scroll_grip_horizontal": strip(8, 8, [grip(True, state) for state in STATES]),
    # The arrow button of a combo box or a menu button.
    "menu_button": strip(15, 16, [button(15, 16, state, f"m{state}") for state in STATES]),
}


def grip_dots():
    """The dots of the corner where two scroll bars meet, stepping up to the right."""
    dots = []
    for row in range(3):
        for column in range(row + 1):
            x = 12 - 4 * column
            y = 13 - 4 * (2 - row)
            dots.append(rect(x + 1, y + 1, 2, 2, fill="#ffffff"))
            dots.append(rect(x, y, 2, 2, fill="#b8b4a2"))
    return group(*dots)


# The grip takes the left half; the right half stays clear.
PICTURES["drag_corner"] = picture(32, 17, grip_dots())
