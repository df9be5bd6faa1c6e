"""The pictures of the browsers: the properties command."""

from svg import group, path, rect, strip


def properties_icon():
    # A card with lines and a tick: normal, highlighted, disabled.
    def card(paper, edge, tick):
        return group(rect(2.5, 1.5, 11, 13, rx=1, fill=paper, stroke=edge),
                     path("M5 5 H11 M5 8 H11 M5 11 H8", stroke=edge),
                     path("M9 11.5 L10.5 13 L14 9", stroke=tick, stroke_width=1.6, fill="none",
                          stroke_linecap="round"))
    return strip(16, 16, [card("#ffffff", "#4a6fa5", "#2e8b2e"),
                          card("#eef4ff", "#1f55b8", "#1f9a1f"),
                          card("#f0f0f0", "#a0a0a0", "#a0a0a0")])


PICTURES = {"properties": properties_icon()}
