"""The Help button of the wizards and the two banners of the sample pages."""

from svg import circle, element, gradient, group, path, picture, rect, strip


def help_icon():
    # A question sign: normal, under the pointer, pressed.
    def sign(light, dark):
        return group(element("defs", gradient(f"wizhelp{light[1:]}", light, dark)),
                     circle(8, 8, 7, fill=f"url(#wizhelp{light[1:]})", stroke=dark),
                     path("M5.6 6.2 C5.6 3.2 10.4 3.2 10.4 6 C10.4 8 8.3 8 8.3 10.2",
                          stroke="#ffffff", stroke_width=1.8, stroke_linecap="round", fill="none"),
                     circle(8.3, 12.4, 1.1, fill="#ffffff"))
    return strip(16, 16, [sign("#6fa2ef", "#1f55b8"), sign("#8fbaf7", "#2f65c8"),
                          sign("#4f82d8", "#123a8a")])


def banner(name, body, accent):
    # A disk under a wand: the picture right of a page's title.
    def frame(light, dark):
        return group(element("defs", gradient(f"{name}{light[1:]}", light, dark)),
                     rect(3, 14, 26, 12, rx=3, fill=f"url(#{name}{light[1:]})", stroke=dark),
                     circle(24, 20, 1.8, fill=accent),
                     path("M6 11 L17 3", stroke=dark, stroke_width=2.2, stroke_linecap="round"),
                     circle(18, 3, 2, fill=accent))
    return strip(32, 32, [frame(body, "#34495e"), frame("#d5e3fb", "#1f55b8"),
                          frame("#b8cdf0", "#173f9c")])


PICTURES = {
    "help_icon": help_icon(),
    "banner_backup": banner("bb", "#e8eef8", "#f0a020"),
    "banner_restore": banner("br", "#eef8e8", "#20a040"),
}
