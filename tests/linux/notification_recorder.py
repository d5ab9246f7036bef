#!/usr/bin/python3
"""A desktop notification server for tests: owns org.freedesktop.Notifications on the session bus
and appends each Notify call it receives to a file, one JSON object a line. With --questions it
appends a line to another file for each GetCapabilities call; with --hold-capabilities it answers
those only once the named file exists, as a server that hangs would not."""
import argparse
import json
import os

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--body-markup", action="store_true", help="announce the body-markup capability")
    parser.add_argument("--questions", help="file that receives a line for each GetCapabilities call")
    parser.add_argument("--hold-capabilities", metavar="RELEASE_FILE",
                        help="answer GetCapabilities only once this file exists")
    args = parser.parse_args()
    capabilities = ["body"] + (["body-markup"] if args.body_markup else [])
    counter = [0]
    held = []

    def answer_held():
        if os.path.exists(args.hold_capabilities):
            for invocation in held:
                invocation.return_value(GLib.Variant("(as)", (capabilities,)))
            held.clear()
        return GLib.SOURCE_CONTINUE

    if args.hold_capabilities:
        GLib.timeout_add(50, answer_held)

    def on_call(_conn, _sender, _path, _iface, method, params, invocation):
        if method == "GetCapabilities":
            if args.questions:
                with open(args.questions, "a", encoding="utf-8") as out:
                    out.write("GetCapabilities\n")
            if args.hold_capabilities and not os.path.exists(args.hold_capabilities):
                held.append(invocation)
            else:
                invocation.return_value(GLib.Variant("(as)", (capabilities,)))
        elif method == "Notify":
            app_name, replaces_id, icon, summary, body, actions, hints, timeout = params.unpack()
            counter[0] += 1
            record = {"app_name": app_name, "replaces_id": replaces_id, "app_icon": icon, "summary": summary,
                      "body": body, "actions": actions, "hints": hints, "expire_timeout": timeout}
            with open(args.out, "a", encoding="utf-8") as out:
                out.write(json.dumps(record) + "\n")
            invocation.return_value(GLib.Variant("(u)", (counter[0],)))
        elif method == "CloseNotification":
            invocation.return_value(None)
        else:
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "orvalia-tests", "1", "1.2")))

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    loop = GLib.MainLoop()

    def on_bus(conn, _name):
        conn.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                     on_bus, None, lambda *_: loop.quit())
    loop.run()


if __name__ == "__main__":
    main()
