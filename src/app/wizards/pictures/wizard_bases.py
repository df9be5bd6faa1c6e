"""The icons of the archive wizards' file selector, each a strip of three squares (normal,
highlighted, disabled): the Keepvault, a drive with a red cross, in 16, 32 and 48 pixels, and the
archive file in 16. Drawn on a 16 x 16 grid and scaled, so that the sizes agree."""

from svg import circle, group, path, rect, strip

NORMAL = {"metal": "#b8c4d2", "edge": "#3d5f8f", "slot": "#55606e", "led": "#2fa84f",
          "cross": "#d8352a", "crossedge": "#7a130c", "paper": "#fff6d8", "band": "#c8902a"}
BRIGHT = {"metal": "#d2dceb", "edge": "#1f55b8", "slot": "#3c4a5c", "led": "#3cc860",
          "cross": "#f04438", "crossedge": "#8a1a10", "paper": "#fffbea", "band": "#e0a838"}
GREY = {"metal": "#d0d0d0", "edge": "#9a9a9a", "slot": "#a8a8a8", "led": "#b8b8b8",
        "cross": "#b0b0b0", "crossedge": "#909090", "paper": "#f2f2f2", "band": "#c0c0c0"}


def keepvault(c):
    cross = ("M8.5 1.5 L10 0 L12 2 L14 0 L15.5 1.5 L13.5 3.5 L15.5 5.5 L14 7 L12 5 L10 7 L8.5 5.5 "
             "L10.5 3.5 Z")
    return group(rect(0.5, 6.5, 15, 7, rx=1, fill=c["metal"], stroke=c["edge"]),
                 rect(1.5, 11, 13, 1.5, fill=c["slot"]), circle(13, 9, 0.9, fill=c["led"]),
                 path(cross, fill=c["cross"], stroke=c["crossedge"], stroke_width=0.6))


def archive(c):
    return group(rect(2.5, 1.5, 11, 13, rx=1, fill=c["paper"], stroke=c["edge"]),
                 rect(2.5, 6, 11, 3, fill=c["band"]),
                 path("M6 6 V9 M10 6 V9", stroke=c["edge"]),
                 path("M5 3.5 H11 M5 11.5 H11 M5 13 H9", stroke=c["slot"], stroke_width=0.8))


def icon(draw, size):
    scale = size / 16
    return strip(size, size, [group(draw(palette), transform=f"scale({scale})")
                              for palette in (NORMAL, BRIGHT, GREY)])


PICTURES = {f"keepvault_{size}": icon(keepvault, size) for size in (16, 32, 48)}
PICTURES["archive_16"] = icon(archive, 16)
