"""The help window's own icons: the contents tree's closed book, open book and page, the window's
large and small icon, and the six navigation buttons. The tree's and the buttons' icons are strips of
three states, one above the other: normal, under the pointer and disabled."""

from svg import element, group, path, picture, polygon, rect, strip

GREYED = element("filter", element("feColorMatrix", type="saturate", values="0"),
                 element("feComponentTransfer",
                         element("feFuncA", type="linear", slope="0.45")), id="greyed")


def three_states(size, drawing):
    return strip(size, size, [drawing, group(drawing, opacity=0.8),
                              element("defs", GREYED) + group(drawing, filter="url(#greyed)")])


def closed_book():
    return group(rect(3, 1.5, 10, 13, rx=1, fill="#3a74e8", stroke="#1d3f8a"),
                 rect(4.5, 2.5, 1, 11, fill="#1d49a1"),
                 rect(7, 5, 4, 1.5, fill="#d5dfff"))


def open_book():
    return group(path("M1 3.5 C3.5 2.5 6 2.5 8 4 V14 C6 12.5 3.5 12.5 1 13.5 Z", fill="#ffffff",
                      stroke="#1d3f8a"),
                 path("M15 3.5 C12.5 2.5 10 2.5 8 4 V14 C10 12.5 12.5 12.5 15 13.5 Z",
                      fill="#e8eefc", stroke="#1d3f8a"),
                 path("M3 6 H6.5 M3 8.5 H6.5 M9.5 6 H13 M9.5 8.5 H13", stroke="#7d9bc7"))


def page():
    return group(path("M3 1.5 H10 L13 4.5 V14.5 H3 Z", fill="#ffffff", stroke="#4a6fa5"),
                 path("M10 1.5 V4.5 H13", fill="none", stroke="#4a6fa5"),
                 rect(4.5, 6, 7, 3, fill="#3a74e8"),
                 path("M4.5 11 H11.5 M4.5 13 H9", stroke="#7d9bc7"))


def help_book(size):
    # The window's icon: a blue book with a question mark.
    return picture(size, size, group(
        rect(5, 2, 22, 28, rx=2, fill="#3a74e8", stroke="#1d3f8a", stroke_width=1.5),
        rect(8, 2, 2, 28, fill="#1d49a1"),
        path("M13 12 C13 6 23 6 23 11.5 C23 15.5 18.5 15.5 18.5 20", stroke="#ffffff",
             stroke_width=3, stroke_linecap="round", fill="none"),
        rect(17, 23, 3, 3, rx=1.5, fill="#ffffff"), transform=f"scale({size / 32})"))


def arrow(direction):
    # A round button with an arrow: left, right, up or down.
    shapes = {"left": [(14, 5), (14, 9), (19, 9), (19, 15), (14, 15), (14, 19), (6, 12)],
              "right": [(10, 5), (10, 9), (5, 9), (5, 15), (10, 15), (10, 19), (18, 12)],
              "up": [(5, 14), (9, 14), (9, 19), (15, 19), (15, 14), (19, 14), (12, 6)],
              "down": [(5, 10), (9, 10), (9, 5), (15, 5), (15, 10), (19, 10), (12, 18)]}
    return group(element("circle", cx=12, cy=12, r=10.5, fill="#3a9a3a", stroke="#1f5a1f"),
                 polygon(shapes[direction], fill="#ffffff"))


def home():
    return group(polygon([(12, 3), (22, 12), (19, 12), (19, 21), (5, 21), (5, 12), (2, 12)],
                         fill="#f0c040", stroke="#8a6a10", stroke_linejoin="round"),
                 rect(10, 14, 4, 7, fill="#8a4a10"))


def hide():
    # A panel closing to the left.
    return group(rect(2, 4, 20, 16, fill="#ffffff", stroke="#4a6fa5"),
                 rect(2, 4, 7, 16, fill="#c9d8f5", stroke="#4a6fa5"),
                 polygon([(17, 8), (17, 16), (12, 12)], fill="#1d49a1"))


PICTURES = {
    "closed_book": three_states(16, closed_book()),
    "open_book": three_states(16, open_book()),
    "page": three_states(16, page()),
    "window_32": help_book(32),
    "window_16": help_book(16),
    "hide": three_states(24, hide()),
    "home": three_states(24, home()),
    "back": three_states(24, arrow("left")),
    "forward": three_states(24, arrow("right")),
    "previous": three_states(24, arrow("up")),
    "next": three_states(24, arrow("down")),
}
