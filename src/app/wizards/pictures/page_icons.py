"""The icons of the wizards' pages: the buttons of the exclusion mask list and the entries of the
option sheets. A 16 pixel icon holds three stacked states (normal, highlighted, disabled); a 32
pixel one is a single picture drawn at the scale of two."""

from svg import circle, group, path, picture, rect, strip

# ink, paper and accent of each state: normal, highlighted, disabled
STATES = [("#2f5f9f", "#f4f7fb", None), ("#3f7fcf", "#ffffff", None),
          ("#8c8c8c", "#e6e6e6", "#a0a0a0")]
GREEN, RED, GOLD = "#2e9a3e", "#c8281e", "#e0a830"


def accent(colour, disabled_colour):
    return disabled_colour if disabled_colour else colour


def states(draw):
    return strip(16, 16, [draw(ink, paper, off) for ink, paper, off in STATES])


def large(draw):
    ink, paper, off = STATES[0]
    return picture(32, 32, group(draw(ink, paper, off), transform="scale(2)"))


def sheet(ink, paper):
    return (path("M3.5 1.5 h6 l3 3 v10 h-9 z", fill=paper, stroke=ink) +
            path("M9.5 1.5 v3 h3", fill="none", stroke=ink))


def mask_lines(ink):
    return rect(5, 7, 5, 1, fill=ink) + rect(5, 9.5, 4, 1, fill=ink)


def add_mask(ink, paper, off):
    green = accent(GREEN, off)
    return (sheet(ink, paper) + mask_lines(ink) + circle(11.5, 11.5, 3.8, fill=green) +
            path("M11.5 9.3 v4.4 M9.3 11.5 h4.4", stroke="#ffffff", stroke_width=1.4))


def edit_mask(ink, paper, off):
    gold = accent(GOLD, off)
    return (sheet(ink, paper) + mask_lines(ink) +
            path("M8 14.5 l0.6 -2.6 l5.2 -5.2 l2 2 l-5.2 5.2 z", fill=gold, stroke=ink,
                 stroke_width=0.8))


def remove_mask(ink, paper, off):
    red = accent(RED, off)
    return (sheet(ink, paper) + mask_lines(ink) +
            path("M9 9 l5.5 5.5 M14.5 9 l-5.5 5.5", stroke=red, stroke_width=2,
                 stroke_linecap="round"))


def remove_all_masks(ink, paper, off):
    red = accent(RED, off)
    back = path("M1.5 0.5 h5 l2 2 v8 h-7 z", fill=paper, stroke=ink)
    return (back + group(sheet(ink, paper), transform="translate(1.5 0)") +
            path("M9 9 l5.5 5.5 M14.5 9 l-5.5 5.5", stroke=red, stroke_width=2,
                 stroke_linecap="round"))


def password(ink, paper, off):
    gold = accent(GOLD, off)
    return (path("M5 7.5 v-2.5 a3 3 0 0 1 6 0 v2.5", fill="none", stroke=ink, stroke_width=1.6) +
            rect(3, 7.5, 10, 7, rx=1, fill=gold, stroke=ink) +
            rect(7.3, 9.5, 1.4, 3, fill=ink))


def compress(ink, paper, off):
    green = accent(GREEN, off)
    return (rect(4.5, 5.5, 7, 5, fill=paper, stroke=ink) +
            path("M8 0.5 v4 M6 2.8 l2 2 l2 -2 M8 15.5 v-4 M6 13.2 l2 -2 l2 2", fill="none",
                 stroke=green, stroke_width=1.4))


def split(ink, paper, off):
    return (rect(1.5, 3.5, 5.5, 9, fill=paper, stroke=ink) +
            rect(9, 3.5, 5.5, 9, fill=paper, stroke=ink) +
            path("M8 1 v14", stroke=accent(RED, off), stroke_dasharray="2 1"))


def additional(ink, paper, off):
    gold = accent(GOLD, off)
    teeth = "".join(rect(7, 0.8, 2, 3, fill=ink, transform=f"rotate({angle} 8 8)")
                    for angle in range(0, 360, 45))
    return (teeth + circle(8, 8, 5, fill=gold, stroke=ink) + circle(8, 8, 2, fill=paper,
                                                                    stroke=ink))


def security(ink, paper, off):
    green = accent(GREEN, off)
    return (path("M8 1 l6 2.5 v4 c0 4 -3 6.5 -6 7.5 c-3 -1 -6 -3.5 -6 -7.5 v-4 z", fill=green,
                 stroke=ink) +
            path("M5 8 l2.2 2.2 l4 -4.2", fill="none", stroke="#ffffff", stroke_width=1.6))


PICTURES = {
    "icon_add_mask_16": states(add_mask),
    "icon_add_mask_32": large(add_mask),
    "icon_edit_mask_16": states(edit_mask),
    "icon_edit_mask_32": large(edit_mask),
    "icon_remove_mask_16": states(remove_mask),
    "icon_remove_all_masks_16": states(remove_all_masks),
}
for name, draw in (("password", password), ("compress", compress), ("split", split),
                   ("additional", additional), ("security", security)):
    PICTURES[f"icon_property_{name}_16"] = states(draw)
    PICTURES[f"icon_property_{name}_32"] = large(draw)
