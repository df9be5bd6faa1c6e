"""The pictures of the product's file lists: the closed and the open folder of a user category.

Each is a strip of three 16 x 16 frames: normal, highlighted, disabled. A drawing takes a palette
(paper, edge, accent) so that the highlighted frame is brighter and the disabled one grey.
"""

from svg import group, path, polygon, strip

NORMAL = ("#ffffff", "#8a6a10", "#f2c94c")
BRIGHT = ("#fffdf4", "#a67c00", "#ffdb6e")
GREY = ("#f0f0f0", "#a0a0a0", "#c8c8c8")


def three(draw):
    return strip(16, 16, [draw(*NORMAL), draw(*BRIGHT), draw(*GREY)])


def closed_folder(paper, edge, accent):
    # A yellow folder with its tab and a lighter front.
    return group(path("M1.5 3.5 H6 L7.5 5 H14.5 V13.5 H1.5 Z", fill=accent, stroke=edge),
                 path("M1.5 6.5 H14.5", stroke=edge, stroke_opacity=0.5))


def open_folder(paper, edge, accent):
    return group(path("M1.5 3.5 H6 L7.5 5 H13.5 V7 H1.5 Z", fill=accent, stroke=edge),
                 polygon([(1.5, 13.5), (3.5, 7.5), (15.5, 7.5), (13.5, 13.5)], fill=paper,
                         stroke=edge))


PICTURES = {
    "user_category_closed": three(closed_folder),
    "user_category_open": three(open_folder),
}
