#!/usr/bin/python3
"""A window to drag from in tests: all of it is one drag source that offers the URIs given (as
text/uri-list) and the text given (as text/plain and the other text targets).

    /usr/bin/python3 tests/e2e/drag_source.py --title NAME [--uri URI]... [--text TEXT]
"""
import argparse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

URIS, TEXT = 1, 2


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", required=True)
    parser.add_argument("--uri", action="append", default=[])
    parser.add_argument("--text")
    args = parser.parse_args()

    window = Gtk.Window(title=args.title)
    window.set_default_size(240, 140)
    window.connect("destroy", Gtk.main_quit)
    area = Gtk.EventBox()
    area.add(Gtk.Label(label="drag me"))
    window.add(area)

    targets = Gtk.TargetList.new([])
    if args.uri:
        targets.add_uri_targets(URIS)
    if args.text is not None:
        targets.add_text_targets(TEXT)
    area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.LINK)
    area.drag_source_set_target_list(targets)

    def on_get(_widget, _context, data, info, _time):
        if info == URIS:
            data.set_uris(args.uri)
        else:
            data.set_text(args.text, -1)

    area.connect("drag-data-get", on_get)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
