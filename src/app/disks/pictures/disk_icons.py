"""The icons of the disk views, each in 16, 32 and 48 pixels: a strip of three squares, normal,
highlighted and disabled. Drawn on a 16 x 16 grid and scaled, so that the sizes agree."""

from svg import circle, group, path, polygon, rect, strip

NORMAL = {"paper": "#ffffff", "edge": "#3d5f8f", "metal": "#b8c4d2", "dark": "#55606e",
          "green": "#2fa84f", "red": "#d8352a", "blue": "#4a86d8", "stripe": "#9fb4cc"}
BRIGHT = {"paper": "#f6faff", "edge": "#1f55b8", "metal": "#d2dceb", "dark": "#3c4a5c",
          "green": "#3cc860", "red": "#f04438", "blue": "#5c9cf0", "stripe": "#b4c8e0"}
GREY = {"paper": "#f2f2f2", "edge": "#9a9a9a", "metal": "#d0d0d0", "dark": "#a8a8a8",
        "green": "#b8b8b8", "red": "#b0b0b0", "blue": "#c0c0c0", "stripe": "#d8d8d8"}


def computer(c):
    return group(rect(1.5, 1.5, 9, 7, fill=c["paper"], stroke=c["edge"]),
                 rect(2.5, 2.5, 7, 5, fill=c["blue"]),
                 path("M6 8.5 V10.5 M3.5 11 H8.5", stroke=c["edge"]),
                 rect(11.5, 3.5, 3, 11, fill=c["metal"], stroke=c["edge"]),
                 path("M12.5 5.5 H13.5", stroke=c["dark"]), circle(13, 12.5, 0.6, fill=c["green"]),
                 rect(1.5, 12.5, 9, 2, fill=c["metal"], stroke=c["edge"]))


def disk(c):
    return group(rect(1.5, 4.5, 13, 7, rx=1, fill=c["metal"], stroke=c["edge"]),
                 rect(2.5, 9, 11, 1.5, fill=c["dark"]), circle(12, 7, 0.8, fill=c["green"]))


def external(c):
    return group(rect(3.5, 2.5, 11, 7, rx=1, fill=c["metal"], stroke=c["edge"]),
                 circle(12, 5, 0.8, fill=c["green"]),
                 path("M5 9.5 C5 13 2 12 2 15", fill="none", stroke=c["dark"], stroke_width=1.5))


def plate(c, fill=None):
    return rect(1.5, 5.5, 13, 9, fill=fill or c["paper"], stroke=c["edge"])


def stripes(c):
    return path("M3 7.5 H13 M3 9.5 H13 M3 11.5 H13", stroke=c["stripe"])


def flag(c, colour):
    return group(path("M9.5 6 V1", stroke=c["dark"]),
                 polygon([(10, 1), (15, 2.5), (10, 4)], fill=c[colour]))


def partition(c, colour=None, striped=False):
    parts = [plate(c)]
    if striped:
        parts.append(stripes(c))
    parts.append(rect(2.5, 12, 11, 1.5, fill=c["blue"]))
    if colour:
        parts.append(flag(c, colour))
    return group(*parts)


def flat_striped(c):
    return group(rect(1.5, 7.5, 13, 5, fill=c["paper"], stroke=c["edge"]),
                 path("M3 9.5 H13 M3 11 H13", stroke=c["stripe"]))


def flat_empty(c):
    return rect(1.5, 7.5, 13, 5, fill="none", stroke=c["edge"], stroke_dasharray="2 1")


def table(c):
    return group(rect(1.5, 2.5, 13, 11, fill=c["paper"], stroke=c["edge"]),
                 rect(2, 3, 12, 2, fill=c["metal"]),
                 path("M6 3 V13 M10 3 V13 M2 7.5 H14 M2 10.5 H14", stroke=c["stripe"]))


def keepvault(c):
    return group(disk(c), circle(4, 7, 2.5, fill=c["red"], stroke="#ffffff", stroke_width=0.8))


def error(c):
    return group(circle(8, 8, 6.5, fill=c["red"], stroke="#7a130c"),
                 path("M5.2 5.2 L10.8 10.8 M10.8 5.2 L5.2 10.8", stroke="#ffffff",
                      stroke_width=2, stroke_linecap="round"))


DRAWINGS = [computer, disk, external,
            lambda c: partition(c, "green"), lambda c: partition(c, "red"),
            lambda c: partition(c, "green", True), partition,
            flat_striped, flat_empty, table, keepvault, error]


def icon(draw, size):
    scale = size / 16
    return strip(size, size, [group(draw(palette), transform=f"scale({scale})")
                              for palette in (NORMAL, BRIGHT, GREY)])


PICTURES = {f"disk_icon_{number}_{size}": icon(draw, size)
            for number, draw in enumerate(DRAWINGS) for size in (16, 32, 48)}


def chosen_mark(c):
    return path("M3 8.5 L6.5 12 L13 4", fill="none", stroke=c["green"], stroke_width=2.6,
                stroke_linecap="round", stroke_linejoin="round")


# The mark over the icons of what the restore wizard has chosen.
PICTURES["chosen_mark_16"] = icon(chosen_mark, 16)
