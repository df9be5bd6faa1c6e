"""The built-in theme's progress bar: its trough, and the chunk that fills it step by step.

The theme stretches both by repeating their middle row and column.
"""

from svg import element, gradient, group, picture, rect

PICTURES = {
    "progress_trough": picture(
        12, 18,
        rect(0.5, 0.5, 11, 17, rx=3, fill="#ffffff", stroke="#7f9db9", stroke_width=1),
        rect(1.5, 1.5, 9, 1, fill="#e4eaf5")),
    # The two columns on the right keep the trough's white between the chunks.
    "progress_chunk": picture(
        10, 12,
        element("defs", gradient("chunk", "#b5eeb0", "#4fcc48", "#2ca626", "#6ad464")),
        rect(0, 0, 10, 12, fill="#ffffff"),
        group(rect(0, 0, 8, 12, fill="url(#chunk)"))),
}
