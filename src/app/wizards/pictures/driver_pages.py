"""The pictures of the restore's driver pages: the question for a missing driver or file, the
warning beside it, the storage dialog's header for adding and editing, its key, and the entry of
the driver sources in the option sheet."""

from svg import circle, group, path, picture, rect, strip

# ink, paper and accent of each state: normal, highlighted, disabled; as the other page icons
STATES = [("#2f5f9f", "#f4f7fb", None), ("#3f7fcf", "#ffffff", None),
          ("#8c8c8c", "#e6e6e6", "#a0a0a0")]
GREEN, GOLD = "#2e9a3e", "#e0a830"


def states(draw):
    return strip(16, 16, [draw(ink, paper, off) for ink, paper, off in STATES])


def large(draw):
    ink, paper, off = STATES[0]
    return picture(32, 32, group(draw(ink, paper, off), transform="scale(2)"))


def chip(ink, paper, off):
    """A controller card with its contacts."""
    return (rect(2.5, 3.5, 11, 8, rx=1, fill=paper, stroke=ink) +
            rect(5, 5.5, 6, 4, fill=ink) +
            "".join(rect(3.5 + 2 * i, 11.5, 1, 2.5, fill=off or GOLD) for i in range(5)))


def storage(ink, paper, off):
    """A folder with a disk in front of it."""
    return (path("M1.5 3.5 h4 l1.5 1.5 h7.5 v8.5 h-13 z", fill=off or GOLD, stroke=ink) +
            rect(6.5, 8.5, 8, 5, rx=1, fill=paper, stroke=ink) +
            circle(12.5, 11, 0.9, fill=off or GREEN))


def magnifier(ink):
    return (circle(23, 22, 5.5, fill="#ffffff", fill_opacity="0.6", stroke=ink, stroke_width=2) +
            path("M27 26 l4 4", stroke=ink, stroke_width=3, stroke_linecap="round"))


def find_driver():
    ink, paper, _ = STATES[0]
    return picture(32, 32, group(chip(ink, paper, None), transform="scale(1.6)"), magnifier(ink))


def attention():
    return picture(32, 32,
                   path("M16 2 L30.5 28.5 H1.5 Z", fill="#f2c230", stroke="#7a5a00",
                        stroke_width=1.5, stroke_linejoin="round"),
                   rect(14.5, 10, 3, 11, rx=1, fill="#202020"),
                   circle(16, 24.5, 1.8, fill="#202020"))


def storage_header(mark):
    ink, paper, _ = STATES[0]
    return picture(48, 48, group(storage(ink, paper, None), transform="scale(2.6)"), mark)


ADD_MARK = (circle(38, 38, 8.5, fill=GREEN, stroke="#ffffff", stroke_width=1.5) +
            path("M38 33 v10 M33 38 h10", stroke="#ffffff", stroke_width=2.6))
EDIT_MARK = path("M29 46 l1.5 -6 l12 -12 l4.5 4.5 l-12 12 z", fill=GOLD, stroke="#303030",
                 stroke_width=1.2)


def key():
    ink = STATES[0][0]
    return picture(32, 32,
                   circle(10, 16, 6.5, fill=GOLD, stroke=ink, stroke_width=1.6),
                   circle(8.5, 16, 2, fill="#ffffff", stroke=ink),
                   path("M16.5 14.5 h13 v3 h-2 v3.5 h-3 v-3.5 h-2 v2.5 h-3 v-2.5 h-3 z", fill=GOLD,
                        stroke=ink, stroke_width=1.2, stroke_linejoin="round"))


PICTURES = {
    "icon_file_driver_find_dialog_32": find_driver(),
    "attention_ico_32": attention(),
    "icon_add_path_df_48": storage_header(ADD_MARK),
    "icon_edit_path_df_48": storage_header(EDIT_MARK),
    "icon_key_32": key(),
    "icon_trestore_storage_location_16": states(storage),
    "icon_trestore_storage_location_32": large(storage),
}
