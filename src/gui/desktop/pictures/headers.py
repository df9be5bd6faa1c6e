"""The built-in theme's list headers: a section in its states, and the rest of the bar after the
last section.

The theme stretches both by repeating their middle row and column, so those stay uniform; the
line between two sections lies in the right-hand quarter.
"""

from svg import element, gradient, group, rect, strip

# Top and bottom of the shading, then the two lines of the lower edge, by state.
LOOKS = {
    "normal": ("#ffffff", "#f1efe2", "#e2e1d8", "#d6d2c2"),
    "pressed": ("#dedcd2", "#e9e7dc", "#d7d5c9", "#c7c3b1"),
    "disabled": ("#f7f6f0", "#f1f0ea", "#eae9e2", "#e1dfd6"),
}


def section(width, height, look, name, separator=True):
    top, bottom, low, lowest = LOOKS[look]
    parts = [element("defs", gradient(name, top, bottom)),
             rect(0, 0, width, height, fill=f"url(#{name})"),
             rect(0, height - 3, width, 1, fill=low),
             rect(0, height - 2, width, 2, fill=lowest)]
    if separator:
        parts += [rect(width - 2, 3, 1, height - 7, fill="#c7c5b2"),
                  rect(width - 1, 3, 1, height - 7, fill="#ffffff")]
    return group(*parts)


PICTURES = {
    # Normal, (not drawn), pressed, (not drawn), disabled.
    "header_item": strip(18, 18, [section(18, 18, "normal", "hn"), "",
                                  section(18, 18, "pressed", "hp"), "",
                                  section(18, 18, "disabled", "hd")]),
    "header_end": strip(4, 17, [section(4, 17, "normal", "he", separator=False)]),
}
