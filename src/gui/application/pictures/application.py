"""The pictures of the busy displays and of the task pane's groups."""

import math

from svg import circle, element, gradient, group, path, picture, rect, strip


def busy_animation():
    """Twelve square frames in which a ring of dots turns by one dot a frame."""
    frames = []
    for frame in range(12):
        dots = []
        for dot in range(12):
            angle = math.radians(dot * 30 - 90)
            age = (frame - dot) % 12
            opacity = max(0.15, 1 - age / 8)
            dots.append(circle(16 + 11 * math.cos(angle), 16 + 11 * math.sin(angle), 2.6,
                               fill="#2f5fb3", fill_opacity=f"{opacity:.2f}"))
        frames.append(element("svg", *dots, x=frame * 32, width=32, height=32))
    return picture(384, 32, *frames)


def group_header():
    return picture(111, 21, element("defs", gradient("head", "#ffffff", "#c6d3f7", horizontal=True)),
                   rect(0, 0, 111, 21, rx=3, fill="url(#head)"),
                   rect(0, 20, 111, 1, fill="#ffffff"))


def chevrons(up):
    # Two chevrons, pointing up or down, in the middle of a 19 pixel button.
    lines = []
    for top in (5, 9):
        if up:
            lines.append(f"M6 {top + 4} L9.5 {top + 0.5} L13 {top + 4}")
        else:
            lines.append(f"M6 {top} L9.5 {top + 3.5} L13 {top}")
    return path(" ".join(lines), fill="none", stroke="#215dc6", stroke_width=1.6)


def button_states(up):
    faces = [("#ffffff", "#c6d3f7"), ("#ffffff", "#8fb0ee"), ("#c6d3f7", "#5d86dc")]
    return strip(19, 19, [
        circle(9.5, 9.5, 8.5, fill=face, stroke=edge) + chevrons(up) for face, edge in faces])


def body_gradient():
    return picture(4, 5, element("defs", gradient("body", "#f0f3fd", "#d6dff7")),
                   rect(0, 0, 4, 5, fill="url(#body)"))


PICTURES = {
    "busy_animation": busy_animation(),
    "group_header": group_header(),
    "collapse_button": button_states(up=True),
    "expand_button": button_states(up=False),
    "group_body": body_gradient(),
}
