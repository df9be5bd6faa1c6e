"""The green check mark drawn over a disk or partition that the restore wizard has chosen: three
stacked 16 pixel states (normal, highlighted, disabled)."""

from svg import path, strip

STATES = [("#1f8a2e", "#0a4a14"), ("#2fb040", "#0a5a18"), ("#9a9a9a", "#606060")]


def mark(fill, edge):
    return path("M2 8.5 l2.5 -2.5 l2.5 2.5 l5 -6 l2.5 2.5 l-7.5 8.5 z", fill=fill, stroke=edge,
                stroke_width=0.8, stroke_linejoin="round")


PICTURES = {"check_mark": strip(16, 16, [mark(fill, edge) for fill, edge in STATES])}
