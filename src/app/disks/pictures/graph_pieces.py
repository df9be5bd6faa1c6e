"""The pieces that the disk map and the resizer draw their blocks from. The frames are stretched in
nine parts, so their corners stay and their middles grow; two-state pieces stack the available
state above the other."""

from svg import circle, element, gradient, group, path, picture, rect


def frame(y, outer, inner, edge):
    return group(rect(0, y, 60, 58, fill=outer),
                 rect(3.5, y + 3.5, 53, 51, rx=5, fill=inner, stroke=edge))


def region_background():
    return picture(60, 116, frame(0, "#f6efd9", "#ffffff", "#d9cfae"),
                   frame(58, "#c8c8c8", "#b4c0cf", "#98a4b4"))


def dot():
    return picture(9, 9, circle(4.5, 4.5, 4.5, fill="#000000"))


def error_sign():
    return picture(12, 12, circle(6, 6, 5.6, fill="#d8352a", stroke="#7a130c", stroke_width=0.8),
                   path("M3.6 3.6 L8.4 8.4 M8.4 3.6 L3.6 8.4", stroke="#ffffff", stroke_width=1.8,
                        stroke_linecap="round"))


def cross():
    return picture(14, 12, path("M2 1.5 L12 10.5 M12 1.5 L2 10.5", stroke="#c8201a",
                                stroke_width=3, stroke_linecap="round"))


def check():
    return picture(13, 13, path("M1.5 7 L5 10.8 L11.5 2", fill="none", stroke="#1f9a3a",
                                stroke_width=2.8, stroke_linecap="round", stroke_linejoin="round"))


def used_fill():
    return picture(9, 30, element("defs", gradient("a", "#a9b4c2", "#7d8a9b"),
                                  gradient("b", "#c4c4c4", "#9c9c9c")),
                   rect(0, 0, 9, 15, fill="url(#a)"), rect(0, 15, 9, 15, fill="url(#b)"))


def gloss():
    def capsule(y, edge):
        return group(rect(0.5, y + 0.5, 8, 8, rx=4, fill="none", stroke=edge),
                     rect(1.5, y + 1.5, 6, 3, rx=1.5, fill="#ffffff", fill_opacity=0.55))
    return picture(9, 18, capsule(0, "#1c3a78"), capsule(9, "#5a6272"))


def disk_background():
    return picture(60, 174, frame(0, "#f6efd9", "#fffaf0", "#d9cfae"),
                   frame(58, "#ddd6c4", "#ece6d6", "#c4bca6"),
                   frame(116, "#dedede", "#ececec", "#c0c0c0"))


def stripe():
    return picture(60, 4, rect(0, 0, 60, 4, fill="#d8201a"))


# The frames and the fill are opaque; the stripe is a picture of few colours.
COLOR_TYPES = {"graph_region": "rgb", "graph_used": "rgb", "graph_disk": "rgb",
               "graph_stripe": "palette"}

PICTURES = {
    "graph_region": region_background(),
    "graph_dot": dot(),
    "graph_error": error_sign(),
    "graph_cross": cross(),
    "graph_check": check(),
    "graph_used": used_fill(),
    "graph_gloss": gloss(),
    "graph_disk": disk_background(),
    "graph_stripe": stripe(),
}
