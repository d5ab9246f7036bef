#!/usr/bin/env python3
"""Drags onto the window, made with the mouse (xdotool): one that carries files becomes the
window's file-drop events and the page sees no drag; any other (a link or text from another
program, a link dragged inside the page) is the page's own, with its dragover and drop.

    python3 tests/e2e/test_file_drop.py [TestClass]      (root; enters the sandbox by itself)
"""
import os
import time

import desktop
import harness
from desktop import xdo

harness.enter_sandbox()

DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")
WINDOW_AT = (300, 0)        # where the client's window is put
SOURCE_AT = (20, 840)       # where a drag source window is put, below the client's window
ZONE = (700, 400)           # a point of the page's drop zone, in the window
PAGE_LINK = (40, 30)        # a point of the page's link, in the window
SETTLE = 1.0                # seconds of room for an event that should not come
FILE_EVENTS = {"kovra://file-drop-hover", "kovra://file-drop", "kovra://file-drop-cancelled"}


class FileDropTest(harness.SessionTest):
    session_name = "file-drop"

    @classmethod
    def prepare(cls):
        session = cls.session
        desktop.start_window_manager(session)
        session.servers.set_routes([{"path": "/login", "file": "e2e/file_drop.html"}])
        cls.client = session.start_client()
        cls.window = session.display.wait_for_window("Orvalia")
        xdo(session.display, "windowmove", "--sync", str(cls.window), *map(str, WINDOW_AT))
        session.servers.wait_for_report("drop-ready", timeout=60)
        cls.dropped_file = os.path.join(session.home, "dropped file.txt")
        with open(cls.dropped_file, "w", encoding="utf-8") as f:
            f.write("dropped")
        cls.sources = 0

    def log(self) -> list[dict]:
        return sorted((r["body"]["data"] for r in self.session.servers.reports()
                       if isinstance(r["body"], dict) and r["body"].get("name") == "drop-log"),
                      key=lambda entry: entry["seq"])

    def drag(self, start: tuple, end: tuple, until: str, come_back: bool = False) -> list[dict]:
        """Drags with the left button from one point of the screen to another, in small steps as a
        hand does, and drops there, or back at the start when told to come back; returns what the
        page logged once it has logged `until`, and a moment more."""
        display = self.session.display
        seen = len(self.log())

        def move(a, b):
            steps = 12
            for i in range(1, steps + 1):
                xdo(display, "mousemove", str(a[0] + (b[0] - a[0]) * i // steps),
                    str(a[1] + (b[1] - a[1]) * i // steps))
                time.sleep(0.05)

        xdo(display, "mousemove", *map(str, start), "mousedown", "1")
        move(start, end)
        for wiggle in (3, 0, 3, 0):  # motions over the target once it knows what the drag carries
            time.sleep(0.15)
            xdo(display, "mousemove", str(end[0] + wiggle), str(end[1]))
        if come_back:
            move(end, start)
        xdo(display, "mouseup", "1")
        harness.wait_until(lambda: any(e["kind"] == until for e in self.log()[seen:]), 15,
                           what=f"the page to log {until!r}")
        time.sleep(SETTLE)
        return self.log()[seen:]

    def drag_from_source(self, until: str, uris=(), text=None, come_back: bool = False) -> list[dict]:
        """Drags from a window of another program that offers the URIs and the text."""
        self.__class__.sources += 1
        title = f"drag source {self.sources}"
        argv = ["/usr/bin/python3", DRAG_SOURCE, "--title", title]
        for uri in uris:
            argv += ["--uri", uri]
        if text is not None:
            argv += ["--text", text]
        source = self.session.start_client(argv)
        try:
            window = self.session.display.wait_for_window(title)
            xdo(self.session.display, "windowmove", "--sync", str(window), *map(str, SOURCE_AT))
            where = self.session.display.geometry(window)
            start = (where["x"] + where["width"] // 2, where["y"] + where["height"] // 2)
            return self.drag(start, (WINDOW_AT[0] + ZONE[0], WINDOW_AT[1] + ZONE[1]), until, come_back)
        finally:
            source.stop()

    def kinds(self, entries: list[dict]) -> set:
        return {entry["kind"] for entry in entries}

    def test_files_become_file_drop_events_and_the_page_sees_no_drag(self):
        file_uri = "file://" + self.dropped_file.replace(" ", "%20")
        cases = {
            "a file": [file_uri],
            "a file and a link": ["https://example.org/beside-the-file", file_uri],
        }
        for name, uris in cases.items():
            with self.subTest(name):
                entries = self.drag_from_source("kovra://file-drop", uris=uris)
                self.assertEqual(self.kinds(entries), {"kovra://file-drop-hover", "kovra://file-drop"}, entries)
                for entry in entries:
                    self.assertEqual(entry["data"], [self.dropped_file], entry)

    def test_files_taken_away_again_cancel_the_drop(self):
        entries = self.drag_from_source("kovra://file-drop-cancelled", uris=["file://" + self.session.home],
                                        come_back=True)
        self.assertEqual([e["kind"] for e in entries if e["kind"] != "kovra://file-drop-hover"],
                         ["kovra://file-drop-cancelled"], entries)
        self.assertIn({"kind": "kovra://file-drop-hover", "data": [self.session.home]},
                      [{"kind": e["kind"], "data": e["data"]} for e in entries])

    def test_links_and_text_from_another_program_are_the_pages(self):
        cases = {
            "a link": ({"uris": ["https://example.org/a-link"]}, "https://example.org/a-link"),
            "text": ({"text": "hola, texto"}, "hola, texto"),
        }
        for name, (offer, expected) in cases.items():
            with self.subTest(name):
                entries = self.drag_from_source("drop", **offer)
                self.assertFalse(self.kinds(entries) & FILE_EVENTS, entries)
                self.assertIn("dragover", self.kinds(entries))
                drop = next(e for e in entries if e["kind"] == "drop")["data"]
                self.assertIn(expected, drop["uris"] if "uris" in offer else drop["text"])

    def test_a_link_dragged_inside_the_page_is_the_pages(self):
        start = (WINDOW_AT[0] + PAGE_LINK[0], WINDOW_AT[1] + PAGE_LINK[1])
        entries = self.drag(start, (WINDOW_AT[0] + ZONE[0], WINDOW_AT[1] + ZONE[1]), "drop")
        self.assertFalse(self.kinds(entries) & FILE_EVENTS, entries)
        drop = next(e for e in entries if e["kind"] == "drop")["data"]
        self.assertIn("https://app.orvalia.test/dragged-link", drop["uris"])


if __name__ == "__main__":
    import unittest
    unittest.main(verbosity=2)
