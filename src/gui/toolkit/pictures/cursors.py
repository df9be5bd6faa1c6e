"""The pointer shapes: smooth ones, two-colour ones, and the fallbacks for 16-colour screens."""

from svg import circle, element, group, moved, path, picture, pixels, polygon, rect

INK = "#101820"


def smooth(width, height, *shapes):
    """White with a dark outline and a soft shadow. Whole coordinates are the middles of pixels."""
    blur = element("filter", element("feGaussianBlur", stdDeviation=0.8), id="blur",
                   filterUnits="userSpaceOnUse", x=-4, y=-4, width=40, height=40)
    shadow = group(*shapes, fill="black", stroke="black", opacity=0.3, filter="url(#blur)")
    face = group(*shapes, fill="white", stroke=INK, stroke_linejoin="round", stroke_linecap="round")
    return picture(width, height, blur, moved(1.5, 1.7, shadow), moved(0.5, 0.5, face))


def crisp(width, height, *shapes):
    """The same in pure black and white, without the shadow."""
    steps = (element(f"feFunc{channel}", type="discrete", tableValues="0 1") for channel in "RGBA")
    sharpen = element("filter", element("feComponentTransfer", *steps), id="sharpen",
                      filterUnits="userSpaceOnUse", x=0, y=0, color_interpolation_filters="sRGB")
    face = group(*shapes, fill="white", stroke="black", stroke_linejoin="round",
                 stroke_linecap="square")
    return picture(width, height, sharpen, group(moved(0.5, 0.5, face), filter="url(#sharpen)"))


def turned(degrees, x, y, *shapes):
    """Shapes drawn around the origin, turned clockwise and put at (x, y)."""
    return group(*shapes, transform=f"translate({x} {y}) rotate({degrees})")


def four_times(quarter):
    """The outline that repeats the points of one quarter around the origin."""
    points = []
    for _ in range(4):
        points += quarter
        quarter = [(-y, x) for x, y in quarter]
    return polygon(points)


ARROW = polygon([(0, 0), (0, 15), (3, 12), (6, 18), (8, 17), (6, 11), (10, 11), (10, 10)])
PAGE = path("M12 13 h8 l3 3 v11 h-11 z M20 13 v3 h3")
POINTING_HAND = path(
    "M5 14 V3.5 a1.5 1.5 0 0 1 3 0 V10 a2 1.6 0 0 1 4 0.5 a2 1.6 0 0 1 4 1 a1.5 1.6 0 0 1 3 1"
    " V19 q0 3 -2 5 v2 H7 v-2 q-2 -2 -6 -8 q-0.5 -3 2 -2.5 l2 2.5 z M8 10 v4 M12 11 v3 M16 12 v3")
CLOSED_HAND = path(
    "M5 11 V7 a1.5 1.6 0 0 1 3 -1 a2 1.6 0 0 1 4 0 a1.5 1.6 0 0 1 3 1 a1.5 1.6 0 0 1 3 1"
    " V14 q0 3 -2 5 v2 H7 v-2 q-5 -4 -5 -7 q0.5 -2 3 -2 z M8 6 v3 M12 6 v3 M15 7 v3 M5 10 v3")


def double_arrow(reach, head=4):
    """Horizontal, around the origin."""
    neck = reach - head
    half = [(neck, -1), (neck, -head), (reach, 0), (neck, head), (neck, 1)]
    return polygon(half + [(-x, -y) for x, y in half])


def four_arrows(reach, head=4):
    neck = reach - head
    return four_times([(1, -1), (neck, -1), (neck, -head), (reach, 0), (neck, head), (neck, 1)])


def cross(reach):
    return four_times([(1, -1), (reach, -1), (reach, 1)])


def splitter(reach):
    """Two upright bars with an arrow to either side, around the origin."""
    return double_arrow(reach) + rect(-2, -9, 2, 18) + rect(0, -9, 2, 18)


def beam(x, top, bottom, serif):
    """A dark text beam with a light rim."""
    outline = f"M{x} {top} V{bottom} M{x - serif} {top} h{2 * serif} M{x - serif} {bottom} h{2 * serif}"
    return group(path(outline, stroke="white", stroke_width=3), path(outline), fill="none")


def hourglass():
    """13 by 22 pixels."""
    return (path("M1 2 V6 L5 10 V11 L1 15 V19 H11 V15 L7 11 V10 L11 6 V2 z")
            + path("M3.5 6 h5 L6 9 z M3 18 l3 -3 l3 3 z", fill="#44546a", stroke="none")
            + rect(0, 0, 12, 2) + rect(0, 19, 12, 2))


def prohibition(x, y, radius):
    sign = circle(0, 0, radius) + path(f"M{1 - radius} 0 H{radius - 1}")
    return turned(45, x, y, group(sign, fill="none", stroke="white", stroke_width=4),
                  group(sign, fill="none", stroke_width=2))


def corner(degrees, x, y):
    """Points at the top left corner before it is turned."""
    return crisp(16, 16, turned(degrees, x, y, path("M-2 -2 h12 v2 h-10 v10 h-2 z"),
                                path("M2 2 h7 l-2 2 l4 4 l-3 3 l-4 -4 l-2 2 z")))


def dragged_page(*badge):
    return crisp(32, 32, PAGE, moved(3, 2, ARROW), *badge)


TURNING_ARROW = path("M-8 -1 A8 8 0 0 1 5 -6 L7 -8 V-1 H0 L3 -4 A5 5 0 0 0 -5 -1 z")

RISING_ARROW = [
    "        %%%%%#",
    "         %++*#",
    "          %**#",
    "         %*#*#",
    "        %*# ##",
    "       %*#   #",
    "      %*#     ",
    "     %*#      ",
    "%   %*#       ",
    "%% %*#        ",
    "%+%*#         ",
    "%+*#          ",
    "%***#         ",
    "%#####        ",
]
GREYS = {"#": "black", "%": "#7f7f7f", "*": "#c0c0c0", "+": "white"}

PICTURES = {
    "arrow": smooth(15, 22, ARROW),
    "hand": smooth(26, 30, POINTING_HAND),
    "text": smooth(10, 25, beam(3, 2, 18, 2)),
    "column_splitter": smooth(29, 25, moved(13, 12, splitter(11))),
    "closed_hand": smooth(23, 26, CLOSED_HAND),
    "vertical_arrows": smooth(16, 23, turned(90, 6, 10, double_arrow(10))),
    "horizontal_arrows": smooth(26, 15, moved(12, 7, double_arrow(11))),
    "falling_arrows": smooth(21, 19, turned(45, 9, 8, double_arrow(10))),
    "prohibited": smooth(21, 19, prohibition(8, 8, 6)),
    "busy_arrow": smooth(28, 26, ARROW, moved(13, 1, hourglass())),
    "hourglass": smooth(20, 26, moved(1, 1, hourglass())),

    "row_splitter": crisp(32, 32, turned(90, 11, 11, splitter(11))),
    "cross_splitter": crisp(32, 32, moved(11, 11, four_arrows(11, 3), cross(5))),
    "boxed_arrow": crisp(32, 32, rect(1, 1, 19, 25), moved(5, 5, ARROW)),
    "drag_copy": dragged_page(rect(20, 22, 8, 8), path("M22 26 h4 M24 24 v4")),
    "drag_move": dragged_page(),
    "drag_link": dragged_page(rect(20, 22, 8, 8), rect(23, 25, 2, 2)),
    "move": crisp(32, 32, moved(15, 15, four_arrows(13))),
    "corner_top_right": corner(90, 12, 3),
    "corner_top_left": corner(0, 3, 3),
    "corner_bottom_right": corner(180, 12, 12),
    "corner_bottom_left": corner(270, 3, 12),
    "rotate": crisp(32, 32, turned(0, 9, 9, TURNING_ARROW), turned(180, 9, 9, TURNING_ARROW)),

    "plain_arrow": crisp(11, 19, ARROW),
    "plain_text": crisp(9, 17, beam(4, 1, 15, 3)),
    "plain_hourglass": crisp(13, 22, hourglass()),
    "plain_cross": crisp(17, 17, moved(8, 8, cross(8))),
    "plain_vertical_arrows": crisp(9, 21, turned(90, 4, 10, double_arrow(10))),
    "plain_horizontal_arrows": crisp(21, 9, moved(10, 4, double_arrow(10))),
    "plain_move": crisp(23, 23, moved(11, 11, four_arrows(11))),
    "plain_prohibited": crisp(20, 20, prohibition(9.5, 9.5, 8)),
    "plain_rising_arrows": picture(14, 14, pixels(RISING_ARROW, GREYS)),
    "plain_falling_arrows": picture(14, 14, pixels([row[::-1] for row in RISING_ARROW], GREYS)),
}
