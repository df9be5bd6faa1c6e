"""The pictures that the help pages name: the banner's logo and backgrounds, the page's watermark,
the bullets of notes and lists, the web-link button's large icon and the document's own figure."""

from svg import circle, element, gradient, group, path, picture, polygon, rect, strip

BLUE = "#1d49a1"
LIGHT = "#d5dfff"


def logo():
    # Discs of a disk and the maker's wing, light on the banner's dark end.
    return picture(120, 40,
                   circle(20, 20, 15, fill="none", stroke=LIGHT, stroke_width=2),
                   circle(20, 20, 9, fill="none", stroke=LIGHT, stroke_opacity="0.6"),
                   circle(20, 20, 3, fill=LIGHT),
                   path("M44 30 C52 12 70 10 80 15 C71 17 64 22 61 30 Z", fill=LIGHT),
                   path("M64 30 C72 17 90 15 104 20 C92 22 84 25 80 30 Z", fill=LIGHT,
                        fill_opacity="0.7"),
                   rect(44, 32, 60, 2, fill=LIGHT))


def watermark():
    # A pale disk in the page's bottom right corner.
    return picture(200, 160,
                   element("defs", gradient("fade", "#ffffff00", "#dfe8f8")),
                   circle(150, 120, 70, fill="url(#fade)"),
                   circle(150, 120, 45, fill="none", stroke="#e4ebf7", stroke_width=6),
                   circle(150, 120, 12, fill="#e4ebf7"))


def top_left():
    # The banner's shade running out into the page at the left.
    return picture(60, 24, element("defs", gradient("corner", "#b9c8ea", "#ffffff00")),
                   rect(0, 0, 60, 24, fill="url(#corner)"))


def shadow_stripe():
    # The shadow under the banner.
    return picture(1600, 6, element("defs", gradient("shadow", "#8090b0", "#ffffff00")),
                   rect(0, 0, 1600, 6, fill="url(#shadow)", fill_opacity="0.5"))


def sign(colour, dark, mark):
    return picture(18, 18, circle(9, 9, 8, fill=colour, stroke=dark), mark)


def bullet_note():
    return sign("#5b8ff0", "#173f9c", group(circle(9, 5, 1.5, fill="#ffffff"),
                                             rect(8, 8, 2, 6, fill="#ffffff")))


def bullet_tip():
    # A lamp.
    return sign("#5fbf5a", "#2a7a2a", group(circle(9, 7.5, 3.5, fill="#fff6a0"),
                                             rect(7.5, 11, 3, 3, fill="#ffffff")))


def bullet_important():
    return sign("#f0b030", "#9a6b00", group(rect(8, 4, 2, 6, fill="#302000"),
                                             circle(9, 13, 1.3, fill="#302000")))


def bullet_warning():
    return picture(18, 18, polygon([(9, 1), (17, 16), (1, 16)], fill="#e8483a", stroke="#8a1a10",
                                   stroke_linejoin="round"),
                   rect(8, 6, 2, 5, fill="#ffffff"), circle(9, 13.5, 1.2, fill="#ffffff"))


def bullet_page():
    # A page with a folded corner.
    return picture(14, 16, path("M2 1 H9 L12 4 V15 H2 Z", fill="#ffffff", stroke="#4a6fa5"),
                   path("M9 1 V4 H12", fill="none", stroke="#4a6fa5"),
                   path("M4 7 H10 M4 9.5 H10 M4 12 H8", stroke="#7d9bc7"))


def corvane_link():
    # The maker's wing on a globe: normal, under the pointer, disabled.
    def frame(ring, wing):
        return group(circle(12, 12, 10, fill="#ffffff", stroke=ring, stroke_width=1.5),
                     path("M2 12 H22 M12 2 C7 7 7 17 12 22 C17 17 17 7 12 2", stroke=ring,
                          fill="none", stroke_width=0.8),
                     path("M5 16 C8 9 14 8 19 10 C14 11 11 13 10 16 Z", fill=wing))
    return strip(24, 24, [frame("#2f5fb3", "#1f3f7a"), frame("#4f82d8", "#2f5fb3"),
                          frame("#a0a8b4", "#808890")])


def wizard_buttons():
    # The button row of a wizard, as the page about wizards shows it.
    def button(x, width, label_width, default=False):
        edge = "#1f55b8" if default else "#7a8698"
        return group(rect(x, 8, width, 24, rx=3, fill="#f4f6fa", stroke=edge,
                          stroke_width=2 if default else 1),
                     rect(x + (width - label_width) / 2, 18, label_width, 4, rx=2, fill="#505a68"))
    return picture(420, 40, rect(0, 0, 420, 40, fill="#e9edf3"),
                   rect(0, 0, 420, 1, fill="#b8c0cc"),
                   button(10, 76, 44), button(158, 76, 40), button(240, 76, 40, default=True),
                   button(334, 76, 46))


PICTURES = {
    "top_right_product_logo": logo(),
    "bottom_right_background": watermark(),
    "top_left_background": top_left(),
    "shadow_stripe_background": shadow_stripe(),
    "bullet_note": bullet_note(),
    "bullet_tip": bullet_tip(),
    "bullet_important": bullet_important(),
    "bullet_warning": bullet_warning(),
    "bullet_page": bullet_page(),
    "corvane_link": corvane_link(),
    "help_wizard_buttons": wizard_buttons(),
}
