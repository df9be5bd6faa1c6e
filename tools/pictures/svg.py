"""Helpers for scripts that draw pictures. Each returns SVG text; `stroke_width` is `stroke-width`."""


def element(tag, *children, **attributes):
    listed = "".join(f' {key.replace("_", "-")}="{value}"' for key, value in attributes.items())
    return f"<{tag}{listed}>{''.join(children)}</{tag}>"


def picture(width, height, *children):
    return element("svg", *children, xmlns="http://www.w3.org/2000/svg", width=width, height=height)


def group(*children, **style):
    return element("g", *children, **style)


def moved(x, y, *children):
    return group(*children, transform=f"translate({x} {y})")


def rect(x, y, width, height, **style):
    return element("rect", x=x, y=y, width=width, height=height, **style)


def circle(x, y, radius, **style):
    return element("circle", cx=x, cy=y, r=radius, **style)


def path(outline, **style):
    return element("path", d=outline, **style)


def polygon(points, **style):
    return element("polygon", points=" ".join(f"{x},{y}" for x, y in points), **style)


def gradient(name, *colors, horizontal=False):
    """Defines the paint "url(#name)". A colour may be an (offset, colour) pair; others are spread."""
    stops = (color if isinstance(color, tuple) else (index / (len(colors) - 1), color)
             for index, color in enumerate(colors))
    return element("linearGradient",
                   *(element("stop", offset=offset, stop_color=color) for offset, color in stops),
                   id=name, x2=int(horizontal), y2=int(not horizontal))


def strip(width, frame_height, frames):
    """A picture of frames stacked downwards, each drawn from its own corner and cut to its size."""
    return picture(width, frame_height * len(frames),
                   *(element("svg", frame, y=index * frame_height, width=width, height=frame_height)
                     for index, frame in enumerate(frames)))


def pixels(rows, palette):
    """One pixel for each character of the rows; those missing from the palette stay transparent."""
    return "".join(rect(x, y, 1, 1, fill=palette[character])
                   for y, row in enumerate(rows)
                   for x, character in enumerate(row) if character in palette)
