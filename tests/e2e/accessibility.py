"""The accessibility bus of a session, and the message boxes it shows, for tests that read and
answer a native dialog as a user would.

    accessibility.start_bus(session)                # before the client starts
    box = accessibility.wait_for_box(session)       # {"labels": [...], "buttons": [...], ...}
    accessibility.click(session, box, "Yes")        # a real pointer click (xdotool)

GTK applications publish their widgets on the accessibility bus (AT-SPI) when one is reachable
through the session bus; the label texts and the buttons' places are read there.
"""
import json
import os
import subprocess

import desktop
from harness import wait_until

BUS_NAME = "org.a11y.Bus"
TREE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "a11y_tree.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with the AT-SPI bindings


def start_bus(session, timeout: float = 15):
    """Starts the accessibility bus launcher on the session's bus (stopped with the session)."""
    launcher = session.start_client(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=session.user_env())
    wait_until(lambda: desktop.has_owner(session, BUS_NAME), timeout, what="the accessibility bus")
    return launcher


def boxes(session) -> list[dict]:
    """The message boxes shown now."""
    result = subprocess.run([SYSTEM_PYTHON, TREE_SCRIPT], env=session.user_env(), capture_output=True,
                            text=True, timeout=30, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise RuntimeError(f"reading the accessibility tree failed: {result.stderr}")
    return json.loads(result.stdout)


def wait_for_box(session, timeout: float = 60) -> dict:
    """The first message box shown. A read that fails (an application that joined the bus a moment
    ago may not answer yet) counts as none shown, until the time is up."""
    failures = []

    def first_box():
        try:
            return next(iter(boxes(session)), None)
        except RuntimeError as e:
            failures.append(str(e))
            return None
    try:
        return wait_until(first_box, timeout, interval=0.3, what="a message box")
    except TimeoutError as e:
        raise TimeoutError(f"{e}; last failed read: {failures[-1] if failures else 'none'}") from None


def wait_for_no_box(session, timeout: float = 15) -> None:
    wait_until(lambda: not boxes(session), timeout, interval=0.3, what="the message box to close")


def click(session, box: dict, button: str) -> None:
    """Clicks the middle of the named button with the pointer."""
    place = next(b for b in box["buttons"] if b["name"] == button)
    x, y = place["x"] + place["width"] // 2, place["y"] + place["height"] // 2
    env = dict(os.environ, DISPLAY=session.display.name)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=env, check=True,
                   timeout=15, stdin=subprocess.DEVNULL, capture_output=True)
