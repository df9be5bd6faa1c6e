"""The expand boxes and check boxes of tree lists."""

from svg import path, picture, pixels, rect, strip

BOX_EDGE = "#7f9db9"
INK = "#1c2b3f"


def expand_box(sign):
    """A 9-pixel square with a plus, a minus or an hourglass."""
    marks = {
        "plus": ["", "", "    #", "    #", "  #####", "    #", "    #"],
        "minus": ["", "", "", "", "  #####"],
        "busy": ["", "  #####", "   ###", "    #", "   # #", "  #####"],
    }[sign]
    return (rect(0.5, 0.5, 8, 8, fill="#ffffff", stroke=BOX_EDGE) +
            pixels(marks, {"#": INK}))


def check_box(size, mark, look):
    """Looks: normal, focused, pressed, disabled. Marks: None, "check", "maybe"."""
    edge = {"normal": "#1c5180", "focused": "#316ac5", "pressed": "#1c5180",
            "disabled": "#cac8bb"}[look]
    face = {"pressed": "#c1d2ee", "disabled": "#f5f4ea"}.get(look, "#ffffff")
    ink = "#b5b3a4" if look == "disabled" else "#21a121"
    inner = size - 1
    drawn = rect(0.5, 0.5, inner, inner, fill=face, stroke=edge)
    if look == "focused":
        drawn += rect(1.5, 1.5, inner - 2, inner - 2, fill="none", stroke="#9dbcec")
    if mark == "check":
        scale = size / 13
        drawn += path(f"M{3 * scale} {6.5 * scale}l{2.5 * scale} {2.5 * scale}l{4.5 * scale} "
                      f"-{5 * scale}", fill="none", stroke=ink, stroke_width=2 * scale)
    elif mark == "maybe":
        drawn += rect(3, 3, size - 6, size - 6, fill=ink)
    return drawn


def check_boxes(size):
    return strip(size, size, [check_box(size, mark, look)
                              for mark in (None, "check", "maybe")
                              for look in ("normal", "focused", "pressed", "disabled")])


PICTURES = {
    "expand_boxes": strip(9, 9, [expand_box(sign) for sign in ("plus", "minus", "busy")]),
    "small_check_boxes": check_boxes(13),
    "large_check_boxes": check_boxes(16),
}
