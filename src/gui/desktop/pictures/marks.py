"""The built-in theme's check and radio marks: normal, hot, pressed and disabled, first clear, then
checked, and for check boxes then neither checked nor clear."""

from svg import circle, element, gradient, group, path, rect, strip

OUTLINE = "#1c5180"
DISABLED = "#cac8bb"
INK = "#21a121"
FACES = [("#dcdcd7", "#ffffff"), ("#fff0cf", "#f8b33f"), ("#b0b0a7", "#e3e3db"),
         ("#ffffff", "#ffffff")]


def face(name, state):
    inner, outer = FACES[state]
    if state == 1:
        return gradient(name, "#fee5ac", "#ffffff", "#fcc86b")
    return gradient(name, inner, outer)


def radio(state, checked, name):
    line = DISABLED if state == 3 else OUTLINE
    dot = "#cac8bb" if state == 3 else INK
    return group(element("defs", face(name, state)),
                 circle(7.5, 7.5, 6, fill=f"url(#{name})", stroke=line, stroke_width=1),
                 circle(7.5, 7.5, 2.8, fill=dot) if checked else "")


def check(state, checked, name):
    """`checked` is 0 clear, 1 checked, 2 neither: a square in the tick's colour."""
    line = DISABLED if state == 3 else OUTLINE
    ink = "#cac8bb" if state == 3 else INK
    tick = path("M4.5 7.5l2.2 2.4l4.6-5.1", fill="none", stroke=ink, stroke_width=2,
                stroke_linecap="round", stroke_linejoin="round")
    square = rect(4, 4, 7, 7, fill=ink)
    return group(element("defs", face(name, state)),
                 rect(1.5, 1.5, 12, 12, fill=f"url(#{name})", stroke=line, stroke_width=1),
                 ["", tick, square][checked])


PICTURES = {
    "radio_mark": strip(16, 16, [radio(state, checked, f"r{int(checked)}{state}")
                                 for checked in (False, True) for state in range(4)]),
    "check_mark": strip(16, 16, [check(state, checked, f"c{checked}{state}")
                                 for checked in (0, 1, 2) for state in range(4)]),
}


def slider_head(state, up):
    """11 x 21, with a point that looks up or down."""
    light, dark = [("#ffffff", "#dedbd0"), ("#ffffff", "#f8c66a"), ("#ffffff", "#b8d4f8"),
                   ("#f4f3ee", "#e3e1d8")][state]
    line = DISABLED if state == 3 else OUTLINE
    name = f"head{int(up)}{state}"
    outline = ("M0.5 19.5Q0.5 20.5 1.5 20.5H9.5Q10.5 20.5 10.5 19.5V6L5.5 0.5L0.5 6Z" if up
               else "M0.5 1.5Q0.5 0.5 1.5 0.5H9.5Q10.5 0.5 10.5 1.5V15L5.5 20.5L0.5 15Z")
    return group(element("defs", gradient(name, dark, light) if up else gradient(name, light, dark)),
                 path(outline, fill=f"url(#{name})", stroke=line, stroke_width=1))


PICTURES["slider_groove"] = strip(7, 7, [group(rect(0.5, 0.5, 6, 6, rx=1.5, fill="#f4f3ee",
                                                     stroke="#9d9c99", stroke_width=1),
                                                rect(1, 1, 5, 1, fill="#dcdbd4"))])
# Normal, hot, focused, disabled, and one frame that is never drawn.
PICTURES["slider_head_up"] = strip(11, 21, [slider_head(state, True) for state in range(4)] + [""])
PICTURES["slider_head"] = strip(11, 21, [slider_head(state, False) for state in range(4)] + [""])
