"""The banner column of the About and pending-operations dialogs, and the maker's logo at its foot."""

from svg import circle, element, gradient, path, picture, rect

WIDTH = 110


def banner():
    # Discs of a disk and a sweep of light over the banner colour, fading out downwards.
    return picture(WIDTH, 220,
                   element("defs", gradient("fade", "#ffffff", "#ffffff00"),
                           gradient("disc", "#ffffff", "#9fc1ee")),
                   rect(0, 0, WIDTH, 220, fill="url(#fade)", fill_opacity="0.35"),
                   circle(55, 70, 38, fill="url(#disc)", stroke="#2f5fb3", stroke_width=2),
                   circle(55, 70, 26, fill="none", stroke="#2f5fb3", stroke_opacity="0.5"),
                   circle(55, 70, 8, fill="#2f5fb3"),
                   path("M14 150 C40 130 70 170 96 150", stroke="#2f5fb3", stroke_width=3,
                        fill="none"),
                   path("M14 165 C40 145 70 185 96 165", stroke="#2f5fb3", stroke_width=3,
                        fill="none", stroke_opacity="0.6"))


def corvane():
    # A bird's wing over the maker's initial.
    return picture(WIDTH, 40,
                   path("M20 30 C30 8 50 6 62 12 C52 14 44 20 40 30 Z", fill="#1f3f7a"),
                   path("M44 30 C54 14 74 12 90 18 C76 20 66 24 60 30 Z", fill="#2f5fb3"),
                   rect(20, 32, 70, 2, fill="#1f3f7a"))


PICTURES = {"banner": banner(), "corvane": corvane()}
