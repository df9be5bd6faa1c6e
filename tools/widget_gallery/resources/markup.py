"""The pictures of the gallery's markup page: a disk as an image, and a folder icon in three states
(normal, hot, disabled) stacked downwards."""

from svg import element, gradient, group, path, picture, rect, strip


def disk():
    return picture(48, 32,
                   element("defs", gradient("body", "#f4f6fa", "#aab4c4")),
                   rect(2.5, 6.5, 43, 20, rx=3, fill="url(#body)", stroke="#44506a"),
                   rect(6, 20, 26, 3, fill="#5a6b8c"),
                   rect(37, 20, 4, 3, fill="#2fbf46"))


def folder(state):
    body, edge = [("#f7d674", "#a57a12"), ("#ffe9a6", "#c28f17"), ("#d8d6cf", "#9a988f")][state]
    return group(path("M1.5 4.5h5l2 2h7v8h-14z", fill=body, stroke=edge),
                 path("M1.5 7.5h14", stroke=edge, fill="none"))


PICTURES = {
    "gallery_disk": disk(),
    "gallery_folder": strip(17, 17, [folder(state) for state in range(3)]),
}
