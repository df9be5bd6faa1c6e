"""The pictures of the browsers: the kinds of file-layer entries, and the commands of their menus.

Each is a strip of three 16 x 16 frames: normal, highlighted, disabled. A drawing takes a palette
(paper, edge, accent) so that the highlighted frame is brighter and the disabled one grey.
"""

from svg import circle, group, path, polygon, rect, strip

NORMAL = ("#ffffff", "#4a6fa5", "#e0b030")
BRIGHT = ("#f4f8ff", "#1f55b8", "#f5c842")
GREY = ("#f0f0f0", "#a0a0a0", "#c8c8c8")


def three(draw):
    return strip(16, 16, [draw(*NORMAL), draw(*BRIGHT), draw(*GREY)])


def sheet(paper, edge, accent, lines=True):
    parts = [path("M3.5 1.5 H10 L13.5 5 V14.5 H3.5 Z", fill=paper, stroke=edge),
             path("M10 1.5 V5 H13.5", fill="none", stroke=edge)]
    if lines:
        parts.append(path("M5.5 8 H11.5 M5.5 10.5 H11.5 M5.5 13 H9.5", stroke=accent))
    return group(*parts)


def program(paper, edge, accent):
    return group(rect(1.5, 2.5, 13, 11, fill=paper, stroke=edge),
                 rect(2, 3, 12, 2.5, fill=edge), rect(4, 7.5, 4, 4, fill=accent))


def folder(paper, edge, accent):
    return group(path("M1.5 3.5 H6 L7.5 5 H14.5 V13.5 H1.5 Z", fill=accent, stroke=edge))


def open_folder(paper, edge, accent):
    return group(path("M1.5 3.5 H6 L7.5 5 H13.5 V7 H1.5 Z", fill=accent, stroke=edge),
                 polygon([(1.5, 13.5), (3.5, 7.5), (15.5, 7.5), (13.5, 13.5)], fill=paper,
                         stroke=edge))


def computer(paper, edge, accent):
    return group(rect(2.5, 1.5, 11, 8, fill=paper, stroke=edge),
                 rect(4, 3, 8, 5, fill=accent),
                 path("M8 9.5 V12 M4.5 13.5 H11.5", stroke=edge, stroke_width=1.5))


def network(paper, edge, accent):
    return group(circle(8, 8, 6, fill=paper, stroke=edge),
                 path("M2 8 H14 M8 2 C5 5 5 11 8 14 C11 11 11 5 8 2", fill="none", stroke=edge))


def domain(paper, edge, accent):
    return group(computer(paper, edge, accent), circle(12.5, 12.5, 3, fill=accent, stroke=edge))


def network_computer(paper, edge, accent):
    return group(computer(paper, edge, accent), path("M1 15 H15", stroke=edge, stroke_width=1.5))


def share(paper, edge, accent):
    return group(folder(paper, edge, accent), path("M4 15 C6 11 10 11 12 15", fill="none",
                                                   stroke=edge, stroke_width=1.5))


def drive(paper, edge, accent, slot=False):
    parts = [rect(1.5, 5.5, 13, 6, rx=1, fill=paper, stroke=edge),
             circle(12, 8.5, 1, fill=accent)]
    if slot:
        parts.append(path("M3.5 7.5 H9.5", stroke=edge))
    return group(*parts)


def floppy(paper, edge, accent):
    return group(rect(2.5, 2.5, 11, 11, fill=edge), rect(5, 3, 6, 4, fill=paper),
                 rect(4, 9, 8, 4, fill=accent))


def net_drive(paper, edge, accent):
    return group(drive(paper, edge, accent), path("M8 11.5 V15 M4 15 H12", stroke=edge))


def optical(paper, edge, accent):
    return group(circle(8, 8, 6.5, fill=paper, stroke=edge), circle(8, 8, 2, fill=accent,
                                                                    stroke=edge))


def unknown(paper, edge, accent):
    return group(drive(paper, edge, accent),
                 path("M6.5 2.5 C6.5 0.5 10 0.5 10 2.5 C10 4 8 4 8 5", fill="none", stroke=edge))


def new_folder(paper, edge, accent):
    return group(folder(paper, edge, accent), path("M12 1 V6 M9.5 3.5 H14.5", stroke=edge,
                                                   stroke_width=1.5))


def delete(paper, edge, accent):
    return group(path("M3.5 3.5 L12.5 12.5 M12.5 3.5 L3.5 12.5", stroke=edge, stroke_width=2.5,
                      stroke_linecap="round"))


def delete_file(paper, edge, accent):
    return group(sheet(paper, edge, accent, lines=False),
                 path("M6 8 L11 13 M11 8 L6 13", stroke=edge, stroke_width=1.5))


def edit(paper, edge, accent):
    return group(sheet(paper, edge, accent), path("M14 4 L7 11 L6 13 L8 12 L15 5 Z", fill=accent,
                                                  stroke=edge))


def rename(paper, edge, accent):
    return group(rect(1.5, 4.5, 13, 7, fill=paper, stroke=edge),
                 path("M4 6.5 V9.5 M3 6 H5 M3 10 H5", stroke=edge),
                 path("M7 8 H12", stroke=accent, stroke_width=1.5))


def new_document(paper, edge, accent):
    return group(sheet(paper, edge, accent), circle(12.5, 3.5, 2.5, fill=accent, stroke=edge))


def copy(paper, edge, accent):
    return group(rect(1.5, 1.5, 8, 10, fill=paper, stroke=edge),
                 rect(6.5, 4.5, 8, 10, fill=paper, stroke=edge))


def paste(paper, edge, accent):
    return group(rect(2.5, 2.5, 10, 12, fill=accent, stroke=edge),
                 rect(5.5, 1.5, 4, 2.5, fill=paper, stroke=edge),
                 rect(6.5, 6.5, 7, 8, fill=paper, stroke=edge))


def properties(paper, edge, accent):
    return group(rect(2.5, 1.5, 11, 13, rx=1, fill=paper, stroke=edge),
                 path("M5 5 H11 M5 8 H11 M5 11 H8", stroke=edge),
                 path("M9 11.5 L10.5 13 L14 9", stroke=accent, stroke_width=1.6, fill="none",
                      stroke_linecap="round"))


def check_box(state, look):
    """One check box: state 0 empty, 1 ticked, 2 partly; look 0 plain, 1 focused, 3 disabled."""
    paper, edge, mark = {0: ("#ffffff", "#4a6fa5", "#1f3f70"), 1: ("#eaf1ff", "#1f55b8", "#1f3f70"),
                         2: ("#ffffff", "#4a6fa5", "#1f3f70"),
                         3: ("#f0f0f0", "#a0a0a0", "#a0a0a0")}[look]
    parts = [rect(2.5, 2.5, 11, 11, fill=paper, stroke=edge)]
    if state == 1:
        parts.append(path("M4.5 8 L7 10.5 L11.5 5", fill="none", stroke=mark, stroke_width=2))
    elif state == 2:
        parts.append(rect(5, 5, 6, 6, fill=mark))
    return group(*parts)


def glyph(sign):
    parts = [rect(0.5, 0.5, 8, 8, fill="#ffffff", stroke="#4a6fa5"),
             path("M2 4.5 H7", stroke="#1f3f70")]
    if sign == "+":
        parts.append(path("M4.5 2 V7", stroke="#1f3f70"))
    return group(*parts)


CHECKS = {"check_strip": strip(16, 16, [check_box(state, look)
                                        for state in range(3) for look in range(4)]),
          "group_strip": strip(9, 9, [glyph("+"), glyph("-"), glyph("")])}

PICTURES = {name: three(draw) for name, draw in {
    "computer": computer, "network": network, "domain": domain,
    "network_computer": network_computer, "file": sheet, "program": program, "folder": folder,
    "open_folder": open_folder, "share": share, "floppy": floppy, "hard_disk": drive,
    "network_drive": net_drive, "optical": optical, "unknown_drive": unknown,
    "new_folder": new_folder, "delete_file": delete_file, "delete": delete, "edit": edit,
    "rename": rename, "new_document": new_document, "copy": copy, "paste": paste,
    "properties": properties}.items()}

PICTURES.update(CHECKS)
