#!/usr/bin/env python3
"""The local demo: the demo servers and the client, run inside the sandbox by scripts/demo.sh.

    python3 demo/sandbox.py --xvfb -- python3 demo/run.py CLIENT [--out DIR]

On a desktop (DISPLAY set) the client opens there and the demo runs until the client ends ("Salir"
in its tray menu) or Ctrl-C. The update host offers a signed update (demo/update_offer.py; scripts/demo.sh
gives it a release made by scripts/release.sh), so the client asks at start-up whether to install it; on Linux an accepted offer is downloaded,
verified and staged, and the page then shows why its Windows installer cannot start. Without a display the sandbox provides an Xvfb: the demo waits for
the login page to be shown, saves a screenshot of the window into DIR, says where, and stops.
The client runs as a user would run it, with the user's own profile folder.
"""
import argparse
import os
import shutil
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
import harness  # noqa: E402
import update_offer  # noqa: E402


def show_headless(servers: harness.Servers, client: harness.Client, out: str) -> None:
    servers.wait_for_page(client, "login", timeout=90)
    display = harness.Display(os.environ["DISPLAY"])
    window = display.wait_for_window("Orvalia")
    display.wait_for_content(window)
    path = display.screenshot(os.path.join(out, "orvalia-demo.png"), window)
    print(f"The client loaded the demo login page; screenshot of its window: {path}")
    # The start-up check finds the offer and asks (on a desktop, Yes downloads and verifies it).
    question = display.wait_for_window("A new version of Orvalia Zezuzir is available! ", timeout=60)
    path = display.screenshot(os.path.join(out, "orvalia-demo-update.png"), question)
    print(f"The client offers the update; screenshot of its question: {path}")


def run_on_desktop(client: harness.Client) -> None:
    print(f"The client runs on display {os.environ['DISPLAY']}. End it with \"Salir\" in its tray menu, "
          "or press Ctrl-C here.", flush=True)
    while client.running():
        time.sleep(0.2)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("client", help="path of the orvalia-desktop binary")
    parser.add_argument("--out", default=os.path.join(REPO, "build", "demo"), help="folder for logs and the screenshot")
    parser.add_argument("--release", help="offer this release folder of scripts/release.sh (default: a demo package)")
    args = parser.parse_args()
    if not harness.sandbox.inside():
        parser.error("run me inside demo/sandbox.py (see scripts/demo.sh)")

    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    # The update host offers a signed update: the client asks at start-up.
    if args.release:
        offer = update_offer.release_offer(os.path.abspath(args.release))
        print(f"The update host offers release {offer.manifest['version']}: {os.path.basename(offer.package)}")
    else:
        offer = update_offer.make_offer(os.path.join(args.out, "update-offer"))
    servers = harness.Servers(args.out, pages=[offer.folder])
    servers.set_routes(offer.routes)
    client = None
    try:
        client = harness.Client([os.path.abspath(args.client)], dict(os.environ), os.path.join(args.out, "client"))
        if os.environ.get("ORVALIA_VIRTUAL_DISPLAY") == "1":
            show_headless(servers, client, args.out)
        else:
            run_on_desktop(client)
        return 0
    except KeyboardInterrupt:
        return 130
    finally:
        if client:
            client.stop()
        servers.stop()
        print(f"Demo stopped; logs in {args.out}")


if __name__ == "__main__":
    sys.exit(main())
