#!/usr/bin/python3
"""Reads a running program's window as a screen reader does, through AT-SPI.

Usage: accessible_tree.py PID dump
           one line per object that shows, depth first, fields split by tabs:
           depth, role, name, text (Text interface) or "-", value (Value interface) or "-",
           description, then "focusable" / "focused" / "busy" when the object says so
       accessible_tree.py PID follow
           stays up as a screen reader does, holding the objects it found first: prints
           "ready" once it has walked the window, then for each line read from standard input
           walks the window again from the objects it holds and prints the dump followed by
           "end"
       accessible_tree.py PID press NAME
           calls the first action of the push button named NAME
       accessible_tree.py PID listen NAME VALUE SECONDS
           waits for a name-change event that gives an object the name NAME and a value-change
           event that gives one the value VALUE; prints "name" and "value" for those that came
           within SECONDS
"""
import sys

import pyatspi
from gi.repository import GLib


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    raise SystemExit("no application with process id %d on the accessibility bus" % pid)


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def describe(accessible, depth):
    fields = [str(depth), accessible.getRoleName(), accessible.name]
    try:
        text = accessible.queryText()
        fields.append(text.getText(0, -1))
    except NotImplementedError:
        fields.append("-")
    try:
        value = accessible.queryValue()
        fields.append("%g" % value.currentValue)
    except NotImplementedError:
        fields.append("-")
    fields.append(accessible.description or "")
    states = accessible.getState()
    if states.contains(pyatspi.STATE_FOCUSABLE):
        fields.append("focusable")
    if states.contains(pyatspi.STATE_FOCUSED):
        fields.append("focused")
    if states.contains(pyatspi.STATE_BUSY):
        fields.append("busy")
    return "\t".join(fields)


def walk(accessible, depth, visit):
    visit(accessible, depth)
    for child in accessible:
        if child is not None and showing(child):
            walk(child, depth + 1, visit)


def main():
    pid = int(sys.argv[1])
    command = sys.argv[2]
    app = application(pid)
    if command == "dump":
        walk(app, 0, lambda accessible, depth: print(describe(accessible, depth)))
        return
    if command == "press":
        found = []

        def visit(accessible, _depth):
            if accessible.getRole() == pyatspi.ROLE_PUSH_BUTTON and accessible.name == sys.argv[3]:
                found.append(accessible)

        walk(app, 0, visit)
        if not found:
            raise SystemExit("no push button named %r shows" % sys.argv[3])
        action = found[0].queryAction()
        if not action.doAction(0):
            raise SystemExit("the action of %r failed" % sys.argv[3])
        return
    if command == "follow":
        follow(app)
        return
    if command == "listen":
        listen(app, sys.argv[3], float(sys.argv[4]), float(sys.argv[5]))
        return
    raise SystemExit("unknown command " + command)


def follow(app):
    # As a screen reader: listening for changes of the tree runs AT-SPI's main loop, under
    # which the library keeps what it has read of the tree and changes it only as events say.
    def on_line(source, _condition):
        if not source.readline():
            pyatspi.Registry.stop()
            return False
        walk(app, 0, lambda accessible, depth: print(describe(accessible, depth)))
        print("end", flush=True)
        return True

    def ready():
        walk(app, 0, lambda accessible, depth: None)
        print("ready", flush=True)
        return False

    pyatspi.Registry.registerEventListener(lambda event: None, "object:children-changed",
                                           "object:state-changed:showing")
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
    GLib.idle_add(ready)
    pyatspi.Registry.start()


def listen(app, name, value, seconds):
    seen = set()

    def on_event(event):
        if event.source is None or event.source.getApplication() != app:
            return
        if event.type.endswith("accessible-name") and event.source.name == name:
            seen.add("name")
        if event.type.endswith("accessible-value"):
            try:
                if event.source.queryValue().currentValue == value:
                    seen.add("value")
            except NotImplementedError:
                pass
        if len(seen) == 2:
            pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(
        on_event, "object:property-change:accessible-name", "object:property-change:accessible-value")
    GLib.timeout_add(int(seconds * 1000), give_up)
    pyatspi.Registry.start()
    print(" ".join(sorted(seen)))


main()
