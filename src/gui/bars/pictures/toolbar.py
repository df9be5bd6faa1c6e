"""The tab that collapses a tool bar."""

from svg import picture, polygon, rect, strip

# Face, edge and arrow when normal, hot, pressed and disabled.
STATES = [("#f4f3ee", "#c5c2b2", "#4d6185"), ("#c1d2ee", "#316ac5", "#003c74"),
          ("#98b5e2", "#316ac5", "#003c74"), ("#f4f3ee", "#dedbce", "#c9c7ba")]


def states(width, height, arrow):
    return strip(width, height, [
        rect(0.5, 0.5, width - 1, height - 1, rx=2, fill=face, stroke=edge) + polygon(arrow, fill=ink)
        for face, edge, ink in STATES])


PICTURES = {
    "expanded_tab": states(9, 23, [(2, 3), (7, 3), (4.5, 6)]),
    "collapsed_tab": states(23, 9, [(3, 2), (3, 7), (6, 4.5)]),
    "grip_dot": picture(3, 3, rect(1, 1, 2, 2, fill="#ffffff"), rect(0, 0, 2, 2, fill="#a7a497")),
}
