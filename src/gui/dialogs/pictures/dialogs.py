"""The icons of the message boxes and the error dialog, and the copy and Help buttons."""

from svg import circle, element, gradient, group, path, picture, polygon, rect, strip


def round_sign(name, light, dark, mark):
    return picture(60, 60, element("defs", gradient(name, light, dark)),
                   circle(31, 32, 26, fill="#000000", fill_opacity="0.18"),
                   circle(30, 30, 26, fill=f"url(#{name})", stroke=dark, stroke_width=1.5),
                   mark)


def error_icon():
    cross = path("M20 20 L40 40 M40 20 L20 40", stroke="#ffffff", stroke_width=6,
                 stroke_linecap="round", fill="none")
    return round_sign("error", "#f36b5a", "#b5160b", cross)


def information_icon():
    mark = group(circle(30, 17, 4, fill="#ffffff"),
                 path("M25 25 H33 V44 H37 V47 H23 V44 H27 V28 H25 Z", fill="#ffffff"))
    return round_sign("information", "#6fa2ef", "#1f55b8", mark)


def question_icon():
    mark = group(path("M21 23 C21 12 39 12 39 22 C39 29 31 29 31 36 V38", stroke="#ffffff",
                      stroke_width=5.5, stroke_linecap="round", fill="none"),
                 circle(31, 46, 3.5, fill="#ffffff"))
    return round_sign("question", "#5b8ff0", "#173f9c", mark)


def warning_icon():
    return picture(60, 60, element("defs", gradient("warning", "#ffe27a", "#e8a700")),
                   polygon([(31, 6), (58, 54), (4, 54)], fill="#000000", fill_opacity="0.18"),
                   polygon([(30, 4), (57, 52), (3, 52)], fill="url(#warning)", stroke="#9a6b00",
                           stroke_width=1.5, stroke_linejoin="round"),
                   rect(27, 18, 6, 20, rx=2, fill="#302000"),
                   circle(30, 45, 3.5, fill="#302000"))


def copy_icon():
    # Two sheets, the front one with lines: normal, under the pointer, pressed.
    def sheets(back, front, edge):
        return group(rect(1.5, 1.5, 9, 11, fill=back, stroke=edge),
                     rect(5.5, 3.5, 9, 11, fill=front, stroke=edge),
                     path("M7.5 7 H12.5 M7.5 9.5 H12.5 M7.5 12 H11", stroke=edge))
    return strip(16, 16, [sheets("#e8eef8", "#ffffff", "#4a6fa5"),
                          sheets("#d5e3fb", "#f4f8ff", "#1f55b8"),
                          sheets("#b8cdf0", "#dce8fb", "#173f9c")])


def help_icon():
    def sign(light, dark):
        return group(element("defs", gradient(f"help{light[1:]}", light, dark)),
                     circle(12, 12, 10.5, fill=f"url(#help{light[1:]})", stroke=dark),
                     path("M8.5 9.5 C8.5 5 15.5 5 15.5 9 C15.5 12 12.5 12 12.5 15", stroke="#ffffff",
                          stroke_width=2.4, stroke_linecap="round", fill="none"),
                     circle(12.5, 18.5, 1.6, fill="#ffffff"))
    return strip(24, 24, [sign("#6fa2ef", "#1f55b8"), sign("#8fbaf7", "#2f65c8"),
                          sign("#4f82d8", "#123a8a")])


PICTURES = {
    "error_icon": error_icon(),
    "information_icon": information_icon(),
    "question_icon": question_icon(),
    "warning_icon": warning_icon(),
    "copy_icon": copy_icon(),
    "help_icon": help_icon(),
}
