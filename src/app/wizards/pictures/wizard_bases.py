"""The icon of the Keepvault in the archive wizards' file selector, a drive with a red cross, in
16, 32 and 48 pixels: each a strip of three squares, normal, highlighted and disabled.
Drawn on a 16 x 16 grid and scaled, so that the sizes agree."""

from svg import circle, group, path, rect, strip

NORMAL = {"metal": "#b8c4d2", "edge": "#3d5f8f", "slot": "#55606e", "led": "#2fa84f",
          "cross": "#d8352a", "crossedge": "#7a130c"}
BRIGHT = {"metal": "#d2dceb", "edge": "#1f55b8", "slot": "#3c4a5c", "led": "#3cc860",
          "cross": "#f04438", "crossedge": "#8a1a10"}
GREY = {"metal": "#d0d0d0", "edge": "#9a9a9a", "slot": "#a8a8a8", "led": "#b8b8b8",
        "cross": "#b0b0b0", "crossedge": "#909090"}


def keepvault(c):
    cross = ("M8.5 1.5 L10 0 L12 2 L14 0 L15.5 1.5 L13.5 3.5 L15.5 5.5 L14 7 L12 5 L10 7 L8.5 5.5 "
             "L10.5 3.5 Z")
    return group(rect(0.5, 6.5, 15, 7, rx=1, fill=c["metal"], stroke=c["edge"]),
                 rect(1.5, 11, 13, 1.5, fill=c["slot"]), circle(13, 9, 0.9, fill=c["led"]),
                 path(cross, fill=c["cross"], stroke=c["crossedge"], stroke_width=0.6))


def icon(draw, size):
    scale = size / 16
    return strip(size, size, [group(draw(palette), transform=f"scale({scale})")
                              for palette in (NORMAL, BRIGHT, GREY)])


PICTURES = {f"keepvault_{size}": icon(keepvault, size) for size in (16, 32, 48)}
