#!/usr/bin/python3
"""Answers GNOME's remote-desktop consent dialog as an owner would: switches on "Allow remote
interaction" (left as it is with --leave-off) and presses Share, through the dialog's
accessibility interface. Waits for the dialog up to the given number of seconds (default 60);
exit status 1 when none came."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def find(node, role, name, depth=0):
    if depth > 16:
        return None
    try:
        if node.get_role_name() == role and name in (node.get_name() or ""):
            return node
        for i in range(node.get_child_count()):
            hit = find(node.get_child_at_index(i), role, name, depth + 1)
            if hit:
                return hit
    except gi.repository.GLib.Error:
        pass
    return None


def dialog():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app and (app.get_name() or "") == "xdg-desktop-portal-gnome":
            frame = find(app, "frame", "Remote desktop")
            if frame:
                return frame
    return None


def press(node):
    action = node.get_action_iface()
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("activate", "click", "press", "toggle"):
            return action.do_action(i)
    return action.do_action(0)


def main():
    args = [a for a in sys.argv[1:] if a != "--leave-off"]
    leave_off = "--leave-off" in sys.argv[1:]
    deadline = time.monotonic() + (float(args[0]) if args else 60)
    while time.monotonic() < deadline:
        frame = dialog()
        if frame:
            switch = find(frame, "check box", "Allow remote interaction")
            share = find(frame, "push button", "Share")
            if switch and share:
                if not leave_off and not switch.get_state_set().contains(Atspi.StateType.CHECKED):
                    press(switch)
                time.sleep(0.2)
                press(share)
                print("answered")
                return 0
        time.sleep(0.2)
    print("no consent dialog")
    return 1


sys.exit(main())
