"""The pictures of the disk property sheets and the selection page: the four page icons of the
sheet's tree and the three tool-bar buttons of the partition table, each of three stacked 16 pixel
states (normal, highlighted, disabled), and the 32 pixel icon of the properties dialog, in three
states likewise."""

from svg import circle, group, path, picture, rect, strip

# normal, highlighted, disabled
STATES = [("#2f5f9f", "#e9f0fa"), ("#3f7fcf", "#ffffff"), ("#8c8c8c", "#e6e6e6")]


def states(draw):
    return strip(16, 16, [draw(ink, paper, index == 2) for index, (ink, paper) in
                          enumerate(STATES)])


def general(ink, paper, disabled):
    return (rect(2.5, 1.5, 11, 13, fill=paper, stroke=ink) +
            rect(4.5, 4, 7, 1.5, fill=ink) + rect(4.5, 7, 7, 1, fill=ink) +
            rect(4.5, 9.5, 5, 1, fill=ink) + rect(4.5, 12, 6, 1, fill=ink))


def details(ink, paper, disabled):
    rows = "".join(rect(2, y, 3, 2, fill=ink) + rect(6, y, 8, 2, fill=paper, stroke=ink,
                                                          stroke_width=0.6)
                   for y in (2.5, 7, 11.5))
    return rows


def file_system(ink, paper, disabled):
    folder = "#8c8c8c" if disabled else "#e0b040"
    return (path("M1.5 4.5 h5 l1.5 1.5 h6.5 v8 h-13 z", fill=folder, stroke=ink) +
            rect(4, 8, 8, 1, fill=ink) + rect(4, 10.5, 6, 1, fill=ink))


def errors(ink, paper, disabled):
    red = "#8c8c8c" if disabled else ("#e03030" if ink == "#3f7fcf" else "#c81e1e")
    return (circle(8, 8, 6.5, fill=red, stroke="#5a0a0a" if not disabled else "#606060") +
            path("M5.2 5.2 L10.8 10.8 M10.8 5.2 L5.2 10.8", stroke="#ffffff", stroke_width=1.8,
                 stroke_linecap="round"))


def arrange(ink, paper, disabled):
    bars = "".join(rect(2, y, w, 2, fill=ink) for y, w in ((2.5, 4), (6.5, 7), (10.5, 10)))
    return bars + path("M13.5 2.5 v10 M11.5 10.5 l2 2.5 l2 -2.5", stroke=ink, fill="none",
                       stroke_width=1.2)


def columns(ink, paper, disabled):
    return (rect(1.5, 2.5, 13, 11, fill=paper, stroke=ink) + rect(1.5, 2.5, 13, 2.5, fill=ink) +
            rect(5.5, 5, 1, 8.5, fill=ink) + rect(10, 5, 1, 8.5, fill=ink))


def properties(ink, paper, disabled):
    return (rect(2.5, 1.5, 11, 13, fill=paper, stroke=ink) +
            rect(4.5, 4, 3, 2, fill=ink) + rect(8.5, 4.5, 3.5, 1, fill=ink) +
            rect(4.5, 7.5, 3, 2, fill=ink) + rect(8.5, 8, 3.5, 1, fill=ink) +
            rect(4.5, 11, 3, 2, fill=ink) + rect(8.5, 11.5, 3.5, 1, fill=ink))


def properties_32():
    """Three stacked 32 pixel states, as the application takes an icon by name."""
    def one(ink, paper, disabled):
        marks = ("#8c8c8c", "#8c8c8c", "#8c8c8c") if disabled else ("#2f5f9f", "#3a9a4a",
                                                                      "#e0b040")
        return group(rect(5, 3, 22, 26, rx=2, fill=paper, stroke=ink, stroke_width=1.5),
                     rect(8.5, 8, 5, 4, fill=marks[0]), rect(15.5, 9, 8, 2, fill=ink),
                     rect(8.5, 14.5, 5, 4, fill=marks[1]), rect(15.5, 15.5, 8, 2, fill=ink),
                     rect(8.5, 21, 5, 4, fill=marks[2]), rect(15.5, 22, 8, 2, fill=ink))
    return strip(32, 32, [one(ink, paper, index == 2) for index, (ink, paper) in
                          enumerate(STATES)])


PICTURES = {
    "page_general": states(general),
    "page_details": states(details),
    "page_file_system": states(file_system),
    "page_errors": states(errors),
    "tool_arrange": states(arrange),
    "tool_columns": states(columns),
    "tool_properties": states(properties),
    "icon_operation_show_properties_32": properties_32(),
}
