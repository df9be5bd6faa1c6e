"""The banners of the file selector's two dialogs: a new folder, and an entry being deleted.

Each is a strip of three 32 x 32 frames: normal, highlighted, disabled.
"""

from svg import circle, group, path, polygon, rect, strip

NORMAL = ("#ffffff", "#4a6fa5", "#e0b030")
BRIGHT = ("#f4f8ff", "#1f55b8", "#f5c842")
GREY = ("#f0f0f0", "#a0a0a0", "#c8c8c8")


def folder(paper, edge, accent):
    return group(path("M2.5 7.5 H12 L15 10.5 H29.5 V27.5 H2.5 Z", fill=accent, stroke=edge),
                 path("M2.5 13.5 H29.5", stroke=edge))


def new_folder(paper, edge, accent):
    # A folder with a spark at its corner.
    return group(folder(paper, edge, accent),
                 circle(25, 8, 5, fill=paper, stroke=edge),
                 path("M25 5 V11 M22 8 H28", stroke=edge, stroke_width=1.5))


def delete(paper, edge, accent):
    # A sheet crossed out.
    return group(path("M7.5 3.5 H20 L25.5 9 V28.5 H7.5 Z", fill=paper, stroke=edge),
                 path("M20 3.5 V9 H25.5", fill="none", stroke=edge),
                 path("M11 14 L25 28 M25 14 L11 28", stroke="#c0392b", stroke_width=3,
                      stroke_linecap="round"))


def three(draw):
    return strip(32, 32, [draw(*NORMAL), draw(*BRIGHT), draw(*GREY)])


PICTURES = {"new_folder_banner": three(new_folder), "delete_banner": three(delete)}
