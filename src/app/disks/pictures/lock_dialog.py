"""The icons of the volume lock dialog's choices: three 24 pixel states stacked, normal, under the
pointer and pressed."""

from svg import circle, path, polygon, strip

SHADES = [1.0, 1.15, 0.85]


def shade(color, factor):
    red, green, blue = (int(color[i:i + 2], 16) for i in (1, 3, 5))
    return "#%02x%02x%02x" % tuple(min(255, int(c * factor)) for c in (red, green, blue))


def states(draw):
    return strip(24, 24, [draw(factor, 1 if index == 2 else 0) for index, factor in
                          enumerate(SHADES)])


def retry(factor, push):
    fill, edge = shade("#f2c230", factor), "#8a6a00"
    o = push
    arcs = (path(f"M{5 + o} {12 + o} A7 7 0 0 1 {17 + o} {7 + o}", fill="none", stroke=edge,
                 stroke_width=4.2) +
            path(f"M{5 + o} {12 + o} A7 7 0 0 1 {17 + o} {7 + o}", fill="none", stroke=fill,
                 stroke_width=2.6) +
            path(f"M{19 + o} {12 + o} A7 7 0 0 1 {7 + o} {17 + o}", fill="none", stroke=edge,
                 stroke_width=4.2) +
            path(f"M{19 + o} {12 + o} A7 7 0 0 1 {7 + o} {17 + o}", fill="none", stroke=fill,
                 stroke_width=2.6))
    heads = (polygon([(14 + o, 3 + o), (21 + o, 6 + o), (15 + o, 11 + o)], fill=fill, stroke=edge) +
             polygon([(10 + o, 21 + o), (3 + o, 18 + o), (9 + o, 13 + o)], fill=fill, stroke=edge))
    return arcs + heads


def cross(factor, push):
    fill, edge = shade("#e03a2e", factor), "#7a130c"
    o = push
    outline = f"M{5 + o} {8 + o} L{8 + o} {5 + o} L{12 + o} {9 + o} L{16 + o} {5 + o} " \
              f"L{19 + o} {8 + o} L{15 + o} {12 + o} L{19 + o} {16 + o} L{16 + o} {19 + o} " \
              f"L{12 + o} {15 + o} L{8 + o} {19 + o} L{5 + o} {16 + o} L{9 + o} {12 + o} Z"
    return path(outline, fill=fill, stroke=edge, stroke_width=1)


def power(factor, push):
    fill, edge = shade("#3aa845", factor), "#17561d"
    o = push
    return (circle(12 + o, 12 + o, 10.5, fill=fill, stroke=edge) +
            path(f"M{8 + o} {8.5 + o} A5.5 5.5 0 1 0 {16 + o} {8.5 + o}", fill="none",
                 stroke="#ffffff", stroke_width=2.2, stroke_linecap="round") +
            path(f"M{12 + o} {5 + o} L{12 + o} {12 + o}", stroke="#ffffff", stroke_width=2.2,
                 stroke_linecap="round"))


def arrow(factor, push):
    fill, edge = shade("#f2c230", factor), "#8a6a00"
    o = push
    return polygon([(3 + o, 9 + o), (12 + o, 9 + o), (12 + o, 4 + o), (21 + o, 12 + o),
                    (12 + o, 20 + o), (12 + o, 15 + o), (3 + o, 15 + o)], fill=fill, stroke=edge)


PICTURES = {
    "retry": states(retry),
    "disconnect": states(cross),
    "reboot": states(power),
    "other_disk": states(arrow),
}
