"""The picture under the busy display before the main window is up."""

from svg import element, gradient, picture, rect

SPLASH = picture(
    420, 260,
    element("defs", gradient("sky", "#24457f", "#5c86c9"), gradient("band", "#ffffff", "#dfe6f3")),
    rect(0, 0, 420, 260, fill="url(#sky)"),
    element("text", "Stelvarin", x=32, y=92, font_family="DejaVu Sans", font_size=46,
            font_weight="bold", fill="#ffffff"),
    element("text", "Corvane", x=34, y=124, font_family="DejaVu Sans", font_size=18,
            fill="#c8d6f0"),
    rect(0, 196, 420, 64, fill="url(#band)"),
    rect(0, 196, 420, 1, fill="#9fb3d6"))

PICTURES = {"splash": SPLASH}
