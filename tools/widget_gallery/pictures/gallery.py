"""Icons for the gallery's explorer tool bar, at 16, 24 and 32 pixels."""

from svg import circle, picture, polygon, rect


def disk(size):
    s = size / 16
    return picture(size, size,
                   rect(1 * s, 3 * s, 14 * s, 10 * s, rx=1.5 * s, fill="#8a96a8", stroke="#4c5666"),
                   rect(3 * s, 5 * s, 10 * s, 3 * s, fill="#d4dae3"),
                   circle(12 * s, 11 * s, 1 * s, fill="#3cc24a"))


def arrow(size):
    s = size / 16
    return picture(size, size,
                   polygon([(2 * s, 6 * s), (9 * s, 6 * s), (9 * s, 2 * s), (15 * s, 8 * s),
                            (9 * s, 14 * s), (9 * s, 10 * s), (2 * s, 10 * s)],
                           fill="#3a78d8", stroke="#1c4a96"))


def check(size):
    s = size / 16
    return picture(size, size,
                   circle(8 * s, 8 * s, 7 * s, fill="#f0c232", stroke="#a07c10"),
                   polygon([(4 * s, 8 * s), (7 * s, 11 * s), (12 * s, 5 * s), (12 * s, 7 * s),
                            (7 * s, 13 * s), (4 * s, 10 * s)], fill="#5a3c00"))


PICTURES = {f"{name}_{size}": draw(size)
            for name, draw in (("disk", disk), ("arrow", arrow), ("check", check))
            for size in (16, 24, 32)}
