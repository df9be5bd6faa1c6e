"""The tabs of a tab book, and the sheet of its pages."""

from svg import gradient, path, picture, rect, strip

EDGE, FAINT_EDGE, ACCENT, PAGE = "#919b9c", "#c9c7ba", "#f0a030", "#fcfcfe"
OUTLINE = "M0.5,18 V3 Q0.5,0.5 3,0.5 H15 Q17.5,0.5 17.5,3 V18"
TOP_BAND = "M0,3 Q0,0 3,0 H15 Q18,0 18,3 Z"


def tab(face, edge, accent=False, open_below=False):
    return (path(OUTLINE, fill=face, stroke=edge)
            + (path(TOP_BAND, fill=ACCENT) if accent else "")
            + ("" if open_below else rect(0, 16, 18, 1, fill=EDGE) + rect(0, 17, 18, 1, fill=PAGE)))


FACE = gradient("face", "#ffffff", (0.4, "#f4f3ee"), (0.6, "#f4f3ee"), "#e6e4d8")

PICTURES = {
    # Normal, hot, current, disabled.
    "tab": strip(18, 18, [FACE + tab("url(#face)", EDGE), tab("url(#face)", EDGE, accent=True),
                          tab(PAGE, EDGE, accent=True, open_below=True), tab("#f4f3ee", FAINT_EDGE)]),
    "tab_page": picture(48, 48, rect(2, 2, 46, 46, fill="#000000", opacity=0.12),
                        rect(0.5, 0.5, 45, 45, fill=PAGE, stroke=EDGE)),
}
