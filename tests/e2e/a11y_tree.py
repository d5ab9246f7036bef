#!/usr/bin/python3
"""Prints, as JSON, the message boxes that applications show on the accessibility bus: for each,
its role and name, its label texts and its buttons with their places on the screen.

Run with the system Python, which has the GObject bindings of AT-SPI (gir1.2-atspi-2.0), in an
environment whose session bus carries the accessibility bus (see accessibility.py).
"""
import json

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

BOX_ROLES = {Atspi.Role.ALERT, Atspi.Role.DIALOG}


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child
            yield from descendants(child)


def describe(box) -> dict:
    labels, buttons = [], []
    for node in descendants(box):
        role = node.get_role()
        if role == Atspi.Role.LABEL:
            labels.append(node.get_name())
        elif role == Atspi.Role.PUSH_BUTTON:
            extents = node.get_extents(Atspi.CoordType.SCREEN)
            buttons.append({"name": node.get_name(), "x": extents.x, "y": extents.y,
                            "width": extents.width, "height": extents.height})
    return {"role": box.get_role_name(), "name": box.get_name(), "labels": labels, "buttons": buttons}


def main() -> None:
    desktop = Atspi.get_desktop(0)
    boxes = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        for node in descendants(app):
            if node.get_role() in BOX_ROLES:
                boxes.append({"application": app.get_name(), **describe(node)})
    print(json.dumps(boxes))


if __name__ == "__main__":
    main()
